// Long runs (not run by CI).
//
//   soak [--songs N] [--seconds S]             (default 200 songs of 180 s: about 10 hours)
// A render: the list with smart mix, loudness match and beat mix on, played by the real player on
// virtual time through the engine's manual backend, as sonodrive-render does. Samples the resident
// memory at each song's start and measures each song's first heard frame against its mix point
// (the previous song's audible end less the mix start). Exit status 1 when a transition is off
// by more than 5 ms or the memory grew by more than 4 MB after the first 10 songs.
//
//   soak --live [--minutes M] [--songs N] [--seconds S]   (default 60 min, 300 songs of 4 s)
// Live on the sound server (scripts/with-sound-server): Random with loop on, ticked every 100 ms
// of wall time. Counts the songs started against the mix points that passed, samples the
// resident memory each minute, and counts file descriptors and threads before the first start
// and after the stop. Exit status 1 on a missed start, growth over 4 MB after the first minute,
// or a descriptor or thread left behind.
#include <dirent.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "library/file_list.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/manual_engine.h"
#include "platform/audio/song_analysis.h"
#include "platform/random.h"
#include "platform/virtual_timers.h"
#include "player/player.h"
#include "render/offline_session.h"
#include "render/render_source.h"
#include "tests/fakes/fake_dialogs.h"
#include "tests/fakes/fake_settings_store.h"
#include "tests/fakes/wav_fixture.h"

namespace {

constexpr int kRate = 44100;
constexpr int kDistinctSongs = 8;  // the list names each in turn

long residentKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int entriesIn(const char* folder) {
    int n = 0;
    if (DIR* d = opendir(folder)) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

// Song `k`: silence, a tone at its own level in one channel (even songs left, odd right, so each
// onset can be read off the mix), silence.
QString writeSong(const QString& folder, int k, double seconds) {
    const QString path = folder + QStringLiteral("/song%1.wav").arg(k);
    const double lead = 0.3 + 0.1 * k, trail = 0.5 + 0.15 * k;
    const double amp = 3000.0 + 2500.0 * k;
    const double hz = 220.0 + 55.0 * k;
    const int frames = static_cast<int>(std::lround(seconds * kRate));
    const int first = static_cast<int>(lead * kRate),
              last = frames - static_cast<int>(trail * kRate);
    fakes::writeWav16(path, kRate, 2, frames, [=](int i, int c) {
        if (c != k % 2 || i < first || i >= last) return 0;
        return static_cast<int>(std::lround(amp * std::sin(2 * std::numbers::pi * hz * i / kRate)));
    });
    return path;
}

int live(int songs, double seconds, double minutes) {
    QTemporaryDir dir;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath("cache")));
    constexpr float kMixStart = 1, kMixLength = 0.5;
    QStringList names;
    for (int i = 0; i < songs; ++i) {
        names << QStringLiteral("t%1.wav").arg(i);
        const double hz = 200.0 + 7.0 * i;
        fakes::writeWav16(dir.filePath(names.back()), 48000, 1,
                          static_cast<int>(std::lround(seconds * 48000)), [=](int f, int) {
                              return static_cast<int>(std::lround(
                                  6000 * std::sin(2 * std::numbers::pi * hz * f / 48000)));
                          });
    }
    fakes::FakeSettingsStore settings;
    auto system = platform::audio::openAudioSystem(settings, platform::audio::Backend::device);
    if (!system->statusMessage().isEmpty()) {
        std::printf("no sound: %s\n", system->statusMessage().toUtf8().constData());
        return 1;
    }
    platform::FastRandom random;
    fakes::FakeDialogs dialogs;
    platform::VirtualTime clock;
    library::FileList list;
    list.folder = dir.path() + "/";
    list.setEntries(names);
    std::optional<player::Player> p;
    p.emplace(list, *system, random, dialogs, clock);
    p->restoreDisplayDefaults();
    p->resetDeckA();
    p->resetDeckB();
    p->setMix(kMixStart, kMixLength);
    p->selectMode(player::PlayMode::Random);
    p->setLoop(true);

    const int fdsBefore = entriesIn("/proc/self/fd"), threadsBefore = entriesIn("/proc/self/task");
    std::vector<long> rss{residentKb()};
    list.setListIndex(0);
    p->playSelected();
    int starts = 1;
    QString playing = p->state().CurrentPath;
    bool deckA = p->state().CurrentDeckIsA;
    const int ticks = static_cast<int>(minutes * 600);
    auto next = std::chrono::steady_clock::now();
    const auto t0 = next;
    for (int tick = 1; tick <= ticks; ++tick) {
        next += std::chrono::milliseconds(100);
        std::this_thread::sleep_until(next);
        p->tick();
        if (p->state().CurrentDeckIsA != deckA || p->state().CurrentPath != playing) {
            ++starts;
            deckA = p->state().CurrentDeckIsA;
            playing = p->state().CurrentPath;
        }
        if (tick % 600 == 0) rss.push_back(residentKb());
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    p->stop();
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the stop's fade and the decks' release
    p->tick();
    const int fdsAfter = entriesIn("/proc/self/fd"), threadsAfter = entriesIn("/proc/self/task");
    // A song every (length - mix start) seconds: the mix points that passed, and the first.
    const int expected = 1 + static_cast<int>(wall / (seconds - kMixStart));
    const long first = rss.size() > 1 ? rss[1] : rss[0];
    const long most = *std::max_element(rss.begin(), rss.end());
    std::printf("command: soak --live --minutes %g --songs %d --seconds %g\n", minutes, songs,
                seconds);
    std::printf(
        "%.0f s live, Random with loop over %d songs of %g s: %d songs started, %d mix "
        "points passed\n",
        wall, songs, seconds, starts, expected);
    std::printf(
        "resident memory: %ld kB before, %ld kB after a minute, at most %ld kB, %ld kB at "
        "the end\n",
        rss.front(), first, most, rss.back());
    std::printf("file descriptors %d -> %d, threads %d -> %d\n", fdsBefore, fdsAfter, threadsBefore,
                threadsAfter);
    const bool ok = std::abs(starts - expected) <= 1 && most - first <= 4096 &&
                    fdsAfter <= fdsBefore && threadsAfter <= threadsBefore;
    std::printf("%s\n", ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    bool liveMode = false;
    int songs = -1;
    double seconds = -1, minutes = 60;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--live")) liveMode = true;
        if (i + 1 >= argc) continue;
        if (!std::strcmp(argv[i], "--songs")) songs = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[i + 1]);
        if (!std::strcmp(argv[i], "--minutes")) minutes = std::atof(argv[i + 1]);
    }
    if (liveMode) return live(songs > 0 ? songs : 300, seconds > 0 ? seconds : 4, minutes);
    if (songs <= 0) songs = 200;
    if (seconds <= 0) seconds = 180;
    QTemporaryDir dir;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath("cache")));
    const int fdsBefore = entriesIn("/proc/self/fd"), threadsBefore = entriesIn("/proc/self/task");

    std::vector<QString> files;
    std::vector<platform::audio::SongAnalysis> spans;
    for (int k = 0; k < kDistinctSongs; ++k) {
        files.push_back(writeSong(dir.path(), k, seconds));
        spans.push_back(
            platform::audio::analyseSong(QFile::encodeName(files.back()).toStdString()));
    }
    const QString m3u = dir.filePath("soak.m3u");
    {
        QFile f(m3u);
        f.open(QIODevice::WriteOnly);
        for (int i = 0; i < songs; ++i)
            f.write(QFile::encodeName(files[i % kDistinctSongs]) + "\n");
    }

    library::FileList list;
    render::fillList(list, {m3u});
    fakes::FakeSettingsStore settings;
    auto engine = platform::audio::openManualEngine(settings, kRate);
    platform::FastRandom random(1);
    render::MixSettings mix;
    mix.mixStart = 5;
    mix.mixLength = 3;
    mix.music.smartMix = true;
    mix.music.loudnessMatch = true;
    mix.music.beatMix = true;

    std::vector<long> rss;
    render::SessionEvents events;
    events.songStarted = [&](const render::CueTrack&) { rss.push_back(residentKb()); };
    // Onsets: a channel that sounds after 0.1 s of silence.
    std::vector<std::int64_t> onsets;
    std::int64_t frame = 0, quiet[2] = {kRate, kRate};
    const auto w0 = std::chrono::steady_clock::now();
    render::OfflineSession session(list, *engine, random, mix, events);
    const auto tracks = session.run([&](const float* s, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, ++frame)
            for (int c = 0; c < 2; ++c) {
                const bool sounds = std::abs(s[2 * i + static_cast<std::size_t>(c)]) > 1e-6f;
                if (sounds && quiet[c] >= kRate / 10) onsets.push_back(frame);
                quiet[c] = sounds ? 0 : quiet[c] + 1;
            }
    });
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();

    double worstMs = 0;
    int worstSong = -1;
    const std::size_t n = std::min(onsets.size(), tracks.size());
    for (std::size_t i = 1; i < n; ++i) {
        const auto& a = spans[(i - 1) % kDistinctSongs];
        const double expected =
            static_cast<double>(onsets[i - 1]) +
            (a.audibleEndSeconds - a.audibleStartSeconds - mix.mixStart) * kRate;
        const double offMs = 1000.0 * (static_cast<double>(onsets[i]) - expected) / kRate;
        if (std::abs(offMs) > std::abs(worstMs)) worstMs = offMs, worstSong = static_cast<int>(i);
    }
    const long rssAfterTen = rss.size() > 10 ? rss[10] : 0;
    const long rssMax =
        rss.empty()
            ? 0
            : *std::max_element(rss.begin() + std::min<std::size_t>(10, rss.size()), rss.end());
    const long rssLast = rss.empty() ? 0 : rss.back();
    const double music = static_cast<double>(frame) / kRate;

    std::printf("command: %s --songs %d --seconds %g\n", argv[0], songs, seconds);
    std::printf("songs started %zu of %d, onsets heard %zu; %.0f s of mix (%.2f h) in %.1f s\n",
                tracks.size(), songs, onsets.size(), music, music / 3600, wall);
    std::printf("worst transition: song %d, %+.3f ms from its mix point\n", worstSong, worstMs);
    std::printf(
        "resident memory: %ld kB at song 10, at most %ld kB after, %ld kB at the last song\n",
        rssAfterTen, rssMax, rssLast);
    const int fdsAfter = entriesIn("/proc/self/fd"), threadsAfter = entriesIn("/proc/self/task");
    std::printf("file descriptors %d -> %d, threads %d -> %d (the engine still open)\n", fdsBefore,
                fdsAfter, threadsBefore, threadsAfter);
    const bool ok = static_cast<int>(tracks.size()) == songs && onsets.size() == tracks.size() &&
                    std::abs(worstMs) <= 5 && rssMax - rssAfterTen <= 4096;
    std::printf("%s\n", ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
