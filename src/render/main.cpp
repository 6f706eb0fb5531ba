// sonodrive-render: a list's mix rendered to a WAV or FLAC file faster than real time, with an
// optional cue sheet. No window, no display, no sound card.
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>

#include "library/file_list.h"
#include "library/folder_scan.h"
#include "platform/audio/duration_probe.h"
#include "platform/audio/manual_engine.h"
#include "platform/ini_settings_store.h"
#include "platform/random.h"
#include "platform/settings_table.h"
#include "platform/settings_values.h"
#include "render/mix_file.h"
#include "render/offline_session.h"
#include "render/progress.h"
#include "render/render_options.h"
#include "render/render_source.h"

namespace {

// The rate of the file, as the recorder writes.
constexpr int kRate = 44100;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// 128 plus 2, the number of SIGINT, as shells report a program ended by Ctrl+C. SIGTERM and SIGHUP
// end with this code as well, since the handler doesn't record which signal came.
constexpr int kExitInterrupted = 130;

// Set once and never cleared. It is polled between songs while the length is estimated, once
// before the session is built, and then after each 100 ms tick of rendered time.
std::atomic<bool> stopAsked{false};

// Stores a flag and nothing more: a signal can land in the middle of an allocation or a stdio
// call, so cleaning up and printing are left to renderMix.
extern "C" void askStop(int) {
    stopAsked.store(true);
}

// For messages before the Progress object exists; from then on renderMix reports through
// progress.note.
void say(const QString& line) {
    std::fputs(("sonodrive-render: " + line + u'\n').toLocal8Bit().constData(), stderr);
}

// MixStart and MixLength as start-up reads them: the built-in values, replaced by the stored
// ones that convert.
render::MixSettings storedMix(const platform::SettingsStore& store) {
    namespace settings = platform::settings;
    render::MixSettings m;
    m.mixStart = settings::kBuiltInMixStart;
    m.mixLength = settings::kBuiltInMixLength;
    // An empty optional means the stored text did not convert, and the built-in value set above
    // stays.
    if (auto v = platform::readDecimal(settings::readText(store, settings::kMixStart)))
        m.mixStart = *v;
    if (auto v = platform::readDecimal(settings::readText(store, settings::kMixLength)))
        m.mixLength = *v;
    // The mix on the music as the player reads it.
    m.music.smartMix = settings::read(store, settings::kSmartMix).value_or(false);
    // Falls back to Db twice over: when nothing is stored and when the stored text names no known
    // curve.
    m.music.curve = player::fadeCurveFromText(settings::read(store, settings::kFadeCurve))
                        .value_or(player::FadeCurve::Db);
    m.music.loudnessMatch = settings::read(store, settings::kLoudnessMatch).value_or(false);
    m.music.beatMix = settings::read(store, settings::kBeatMix).value_or(false);
    m.music.gapless = settings::read(store, settings::kGapless).value_or(false);
    return m;
}

// The mix's length if every song plays: each up to its mix point, the last one whole.
double expectedSeconds(const library::FileList& list, float mixStart) {
    // With mixStart 10 and songs of 200 and 180 seconds, total grows to 190 and then 360, last
    // ends as 10, and the result is 370: the final song gets back the tail that was taken off it.
    double total = 0, last = 0;
    for (int i = 0; i < list.count() && !stopAsked.load(); ++i) {
        try {
            const double d = platform::audio::probeDuration(list.pathOf(i));
            // A song shorter than mixStart adds nothing here rather than a negative length. If it
            // is the last one, its whole duration comes back through `last`.
            total += std::max(0.0, d - mixStart);
            last = std::min<double>(d, mixStart);
        } catch (const std::exception&) {
            // Reported when the player comes to it.
        }
    }
    return total + last;
}

std::uint64_t freshSeed() {
    // The process id goes into the upper half, so two renders started on the same clock tick still
    // get different seeds.
    const auto t = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<std::uint64_t>(t) ^ (static_cast<std::uint64_t>(getpid()) << 32);
}

// Returns the process's exit code. The steps run from cheap to costly: settings, song list, output
// paths, then the render, so a bad argument is reported before any sound is made.
int renderMix(const render::Options& o) {
    platform::IniSettingsStore store(platform::IniSettingsStore::defaultFolder());
    render::MixSettings mix = storedMix(store);
    mix.order = o.order;
    mix.loop = o.loop;
    // These test whether an option was given, not its value: an explicit "off" also overrides a
    // stored "on".
    if (o.mixStart) mix.mixStart = *o.mixStart;
    if (o.mixLength) mix.mixLength = *o.mixLength;
    if (o.smart) mix.music.smartMix = *o.smart;
    if (o.curve) mix.music.curve = *o.curve;
    if (o.loudness) mix.music.loudnessMatch = *o.loudness;
    if (o.beat) mix.music.beatMix = *o.beat;
    if (o.gapless) mix.music.gapless = *o.gapless;

    // Appended to the full name, so party.wav gets party.wav.cue.
    const QString cuePath = o.output + QStringLiteral(".cue");
    render::MixFile file(o.output, o.kind, kRate);

    library::FileList list;
    // A folder is listed with the player's lister pattern, stored or default.
    list.listerPattern = platform::settings::read(store, platform::settings::kListerPattern,
                                                  library::kDefaultListerPattern);
    // Done before file.open(), so a source that fails leaves nothing on disk to remove.
    try {
        render::fillList(list, o.sources, {o.output, file.temporaryPath(), cuePath});
    } catch (const render::SourceError& e) {
        say(QString::fromUtf8(e.what()));
        return kExitFailure;
    }

    try {
        file.open();
        // Checked now rather than after a long render. On this return the destructor of `file`
        // removes the temporary file just created.
        if (const QString problem = render::outputPathProblem(cuePath); o.cue && !problem.isEmpty())
            throw render::OutputError((cuePath + ": " + problem).toStdString());
    } catch (const render::OutputError& e) {
        say(QString::fromUtf8(e.what()));
        return kExitFailure;
    }

    const std::uint64_t seed = o.seed.value_or(freshSeed());
    platform::FastRandom random(seed);
    auto engine = platform::audio::openManualEngine(store, kRate);
    const bool terminal = isatty(STDERR_FILENO) == 1;
    // The estimate opens every file once; only the progress needs it.
    render::Progress progress(stderr, !o.quiet, terminal, kRate,
                              o.quiet ? 0.0 : expectedSeconds(list, mix.mixStart), list.count());
    // Printed so that the same random order can be asked for again; a seed given by the user is
    // already known to them.
    if (!o.quiet && o.order == render::Order::random && !o.seed)
        progress.note(QStringLiteral("random order from --seed %1").arg(seed));

    // The callbacks hold references to `progress`, which must therefore outlive the session.
    render::SessionEvents events;
    events.songStarted = [&](const render::CueTrack& t) { progress.songStarted(t); };
    events.unplayable = [&](const QString& file, const QString& reason) {
        progress.note(QStringLiteral("sonodrive-render: skipped %1: %2").arg(file, reason));
    };
    events.message = [&](const QString& text) {
        progress.note(QStringLiteral("sonodrive-render: %1").arg(text));
    };
    events.progress = [&](std::int64_t frames) { progress.update(frames); };
    events.stopRequested = [] { return stopAsked.load(); };

    std::vector<render::CueTrack> tracks;
    try {
        // A signal during the estimate only cuts its loop short. Without this check the session
        // would start and render a first tick before noticing.
        if (stopAsked.load()) throw render::Interrupted();
        render::OfflineSession session(list, *engine, random, mix, events);
        tracks = session.run(
            [&](const float* stereo, std::size_t frames) { file.write(stereo, frames); });
    } catch (const render::Interrupted&) {
        // An existing file at OUTPUT is untouched, because only commit() renames onto it.
        file.discard();
        progress.note(
            QStringLiteral("sonodrive-render: interrupted; %1 not written").arg(o.output));
        return kExitInterrupted;
    } catch (const render::OutputError& e) {
        file.discard();
        progress.note(QStringLiteral("sonodrive-render: %1").arg(QString::fromUtf8(e.what())));
        return kExitFailure;
    }
    // The session can end normally without a song having been heard, for instance when each file
    // failed to open.
    if (tracks.empty()) {
        file.discard();
        progress.note(QStringLiteral("sonodrive-render: %1: nothing could be played")
                          .arg(o.sources.join(QLatin1String(", "))));
        return kExitFailure;
    }

    // The cue sheet goes through a temporary file too, and only after the sound is in place.
    QSaveFile cue(cuePath);
    try {
        if (o.cue) {
            if (!cue.open(QIODevice::WriteOnly))
                throw render::OutputError((cuePath + ": " + cue.errorString()).toStdString());
            const auto inFile = render::tracksWithin(tracks, file.framesWritten());
            // The result isn't tested here: QSaveFile remembers a write error and makes commit()
            // return false. The sheet names the sound file without its folder, as both lie side by
            // side.
            cue.write(render::cueSheet(QFileInfo(o.output).fileName(), kRate, inFile).toUtf8());
        }
        // If this throws, the cue sheet is cancelled and neither file is replaced. If the cue's
        // own commit fails afterwards, the finished sound file stays, though the exit code is
        // still a failure.
        file.commit();
        if (o.cue && !cue.commit())
            throw render::OutputError((cuePath + ": " + cue.errorString()).toStdString());
    } catch (const render::OutputError& e) {
        cue.cancelWriting();
        progress.note(QStringLiteral("sonodrive-render: %1").arg(QString::fromUtf8(e.what())));
        return kExitFailure;
    }
    // Read after commit(), which writes out the last partial block, so the count covers the whole
    // file.
    progress.finish(file.framesWritten(), o.output);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);

    const render::ParseResult parsed = render::parseOptions(args);
    if (std::holds_alternative<render::HelpWanted>(parsed)) {
        std::fputs(render::usageText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (const auto* e = std::get_if<render::UsageError>(&parsed)) {
        say(e->message);
        std::fputs(("\n" + render::usageText()).toLocal8Bit().constData(), stderr);
        return kExitUsage;
    }

    // Installed only once the arguments are good; until then a signal ends the program at once,
    // with nothing to clean up. The handler stays in place, so a second Ctrl+C just sets the flag
    // again.
    struct sigaction sa = {};
    sa.sa_handler = askStop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // A file-size limit reached is a write error to report, not a reason to die.
    std::signal(SIGXFSZ, SIG_IGN);

    // std::get throws if the variant holds something else; the help and error results have already
    // returned above.
    return renderMix(std::get<render::Options>(parsed));
}
