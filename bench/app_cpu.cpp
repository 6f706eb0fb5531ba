// What the whole program costs in CPU time, read from its own counters (/proc/PID/stat, user
// plus system time, all its threads; beside it the scheduler's exact per-thread counts, which
// the 10 ms ticks behind /proc/PID/stat only sample), as CPU-seconds per minute: idle with the
// window shown and a 10,000-entry folder restored (target at most 0.05), one song playing (at most
// 0.4), two songs overlapping in a crossfade (at most 0.5), and the same overlap mixed on the beat
// (one song stretched: at most 0.3 more than the crossfade). mpv and Audacious (no window) play
// the same song beside it, when installed. Under the idle figure lies what waking every 100 ms
// costs here at all (bench/tick_floor.cpp): a Qt program with a window and one empty 100 ms
// timer, and a loop that only sleeps. Beside each figure, what the sound server spent over the
// same seconds (its processes are named by BLENDWAVE_SOUND_SERVER_PIDS) and the two together:
// a player that asks the server for too little latency saves its own time and costs the
// server more.
//
// Run with a display (Xvfb) inside the test sound server and a session bus, without the test
// server's keep-alive stream (it would hold the sink at its own small latency for every player):
//   Xvfb :79 & export DISPLAY=:79 BLENDWAVE_SOUND_KEEPALIVE=0
//   scripts/with-session-bus scripts/with-sound-server build/bench/app_cpu
//   or on PipeWire: DISPLAY=:79 scripts/with-session-bus scripts/with-pipewire build/bench/app_cpu
//   (optional argument: seconds per figure, default 30)
#include <signal.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>

#include "tests/fakes/wav_fixture.h"

namespace {

constexpr int kFiles = 10000;

bool writeText(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// A song as players meet them: an MP3 (from a tone with some movement), `seconds` long.
bool writeSong(const QString& mp3, double hz, int seconds) {
    const QString wav = mp3 + ".wav";
    const int rate = 44100;
    if (!fakes::writeWav16(wav, rate, 2, rate * seconds, [=](int i, int c) {
            const double t = double(i) / rate;
            return static_cast<int>(9000 * std::sin(2 * M_PI * hz * (c ? 1.5 : 1.0) * t) *
                                    (0.6 + 0.4 * std::sin(2 * M_PI * 0.5 * t)));
        }))
        return false;
    const int rc = QProcess::execute("ffmpeg", {"-loglevel", "error", "-y", "-i", wav, "-codec:a",
                                                "libmp3lame", "-b:a", "192k", mp3});
    QFile::remove(wav);
    return rc == 0;
}

// A song with a steady beat at `bpm`: a low thump on every beat over a tone, as an MP3.
bool writeBeatSong(const QString& mp3, double bpm, int seconds) {
    const QString wav = mp3 + ".wav";
    const int rate = 44100;
    const double period = 60.0 / bpm;
    if (!fakes::writeWav16(wav, rate, 2, rate * seconds, [=](int i, int) {
            const double t = double(i) / rate, since = std::fmod(t, period);
            const double thump = std::sin(2 * M_PI * 60 * since) * std::exp(-since / 0.08);
            return static_cast<int>(12000 * thump + 4000 * std::sin(2 * M_PI * 523.25 * t));
        }))
        return false;
    const int rc = QProcess::execute("ffmpeg", {"-loglevel", "error", "-y", "-i", wav, "-codec:a",
                                                "libmp3lame", "-b:a", "192k", mp3});
    QFile::remove(wav);
    return rc == 0;
}

// User plus system time of a process so far, in seconds.
std::optional<double> cpuSeconds(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray stat = f.readAll();
    // Fields after the command name (which may hold spaces) in its parentheses.
    const QList<QByteArray> rest = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (rest.size() < 13) return std::nullopt;
    const double ticks = double(::sysconf(_SC_CLK_TCK));
    return (rest[11].toDouble() + rest[12].toDouble()) / ticks;  // utime, stime
}

// The same from the scheduler's own nanosecond counts, by thread name (/proc/PID/task/TID/
// schedstat and comm): exact where the 10 ms ticks of /proc/PID/stat only sample a program that
// runs for a fraction of a millisecond at a time.
QMap<QString, double> schedulerSecondsByThread(qint64 pid) {
    QMap<QString, double> seconds;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(tid + "/schedstat")), comm(tasks.filePath(tid + "/comm"));
        if (!stat.open(QIODevice::ReadOnly) || !comm.open(QIODevice::ReadOnly)) continue;
        const QString name = QString::fromLocal8Bit(comm.readAll().trimmed());
        seconds[name] += stat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return seconds;
}

// The sound server's processes, from the environment the test servers export.
QList<qint64> soundServerPids() {
    QList<qint64> pids;
    for (const QString& pid :
         qEnvironmentVariable("BLENDWAVE_SOUND_SERVER_PIDS").split(' ', Qt::SkipEmptyParts))
        pids.append(pid.toLongLong());
    return pids;
}

// What the sound server has spent so far by both counts, in seconds: {stat, scheduler}.
std::pair<double, double> soundServerSeconds(const QList<qint64>& pids) {
    double stat = 0, scheduler = 0;
    for (const qint64 pid : pids) {
        stat += cpuSeconds(pid).value_or(0);
        for (const double s : schedulerSecondsByThread(pid)) scheduler += s;
    }
    return {stat, scheduler};
}

struct Cpu {
    double stat = -1;                  // CPU-s/min from /proc/PID/stat
    double scheduler = -1;             // from the scheduler's counts
    QMap<QString, double> byThread{};  // the same by thread name
    double serverStat = -1;            // the sound server's over the same seconds
    double serverScheduler = -1;
};

// Starts `program`, lets it settle for `warmupMs`, then returns its CPU-seconds per minute over
// `seconds` by both counts; -1 where it did not run.
Cpu cpuPerMinute(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                 int warmupMs, int seconds) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForStarted()) return {};
    QThread::msleep(static_cast<unsigned long>(warmupMs));
    const QList<qint64> server = soundServerPids();
    const auto before = cpuSeconds(p.processId());
    const auto threadsBefore = schedulerSecondsByThread(p.processId());
    const auto serverBefore = soundServerSeconds(server);
    QThread::msleep(static_cast<unsigned long>(seconds) * 1000);
    const auto after = cpuSeconds(p.processId());
    const auto threadsAfter = schedulerSecondsByThread(p.processId());
    const auto serverAfter = soundServerSeconds(server);
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    Cpu cpu;
    if (before && after) cpu.stat = (*after - *before) * 60.0 / seconds;
    if (!server.isEmpty()) {
        cpu.serverStat = (serverAfter.first - serverBefore.first) * 60.0 / seconds;
        cpu.serverScheduler = (serverAfter.second - serverBefore.second) * 60.0 / seconds;
    }
    if (!threadsAfter.isEmpty()) {
        cpu.scheduler = 0;
        // A thread that started meanwhile ran only within the window.
        for (auto t = threadsAfter.begin(); t != threadsAfter.end(); ++t) {
            const double perMinute = (t.value() - threadsBefore.value(t.key())) * 60.0 / seconds;
            cpu.byThread[t.key()] = perMinute;
            cpu.scheduler += perMinute;
        }
    }
    return cpu;
}

void row(const char* what, const Cpu& figure, const char* target) {
    if (figure.stat < 0) {
        std::printf("  %-50s did not run\n", what);
        return;
    }
    std::printf("  %-50s %.3f CPU-s/min (scheduler: %.3f)%s\n", what, figure.stat, figure.scheduler,
                target);
    if (figure.serverStat >= 0)
        std::printf("  %-50s %.3f (scheduler: %.3f); together %.3f (scheduler: %.3f)\n",
                    "    the sound server meanwhile:", figure.serverStat, figure.serverScheduler,
                    figure.stat + figure.serverStat, figure.scheduler + figure.serverScheduler);
}

// The player, the sound server and the two together, by the scheduler's counts.
void togetherTable(const QList<std::pair<const char*, const Cpu*>>& figures) {
    std::printf(
        "\n| CPU-s/min (scheduler) | the player | the sound server | together |\n"
        "|---|---|---|---|\n");
    for (const auto& [what, figure] : figures) {
        if (figure->scheduler < 0) continue;
        if (figure->serverScheduler < 0)
            std::printf("| %s | %.3f | - | - |\n", what, figure->scheduler);
        else
            std::printf("| %s | %.3f | %.3f | %.3f |\n", what, figure->scheduler,
                        figure->serverScheduler, figure->scheduler + figure->serverScheduler);
    }
    std::printf("\n");
}

// `values` by thread name, the largest first, those of at least `least` either way.
void printByThread(const QMap<QString, double>& values, double least, const char* format) {
    QList<std::pair<double, QString>> sorted;
    for (auto t = values.begin(); t != values.end(); ++t)
        if (std::fabs(t.value()) >= least) sorted.append({t.value(), t.key()});
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    std::printf("  %-50s", "    by thread:");
    for (const auto& [value, name] : sorted) std::printf(format, qPrintable(name), value);
    std::printf("\n");
}

// Where the scheduler's time went, by thread name.
void threads(const Cpu& figure) {
    if (!figure.byThread.isEmpty()) printByThread(figure.byThread, 0.0005, " %s %.3f;");
}

// What the second song adds to one, in all and by thread name (decoding on the decoders, mixing
// on the output).
void secondDeck(const Cpu& one, const Cpu& mix) {
    if (one.scheduler <= 0 || mix.scheduler <= 0) return;
    const double extra = mix.scheduler - one.scheduler;
    std::printf("  %-50s %+.3f CPU-s/min, %+.0f %% of one song (target <= 10 %%)\n",
                "second deck's extra cost (scheduler)", extra, 100.0 * extra / one.scheduler);
    QMap<QString, double> added = mix.byThread;
    for (auto t = one.byThread.begin(); t != one.byThread.end(); ++t) added[t.key()] -= t.value();
    printByThread(added, 0.002, " %s %+.3f;");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 30;
    // Optional: only the figures named (idle, floor, one, mix, beat, peers), comma-separated.
    const QStringList only = argc > 2 ? QString::fromLocal8Bit(argv[2]).split(',') : QStringList();
    auto wanted = [&](const char* figure) { return only.isEmpty() || only.contains(figure); };
    const QString exe = QStringLiteral(BLENDWAVE_BINARY_DIR "/sonodrive");
    if (qEnvironmentVariableIsEmpty("BLENDWAVE_TEST_SOUND_SERVER")) {
        std::fprintf(stderr, "run inside scripts/with-sound-server\n");
        return 2;
    }
    QTemporaryDir tmp;
    const QString big = tmp.path() + "/big", songs = tmp.path() + "/songs",
                  beats = tmp.path() + "/beats";
    QDir().mkpath(big);
    QDir().mkpath(songs);
    QDir().mkpath(beats);
    // Two songs long enough for the whole measurement; with MixStart and MixLength at 30 s a
    // 40-second song has the next one overlapping it from its 10th second to its end.
    const int songSeconds = seconds + 15;
    if (!writeSong(songs + "/a.mp3", 440, songSeconds) ||
        !writeSong(songs + "/b.mp3", 330, songSeconds) || !writeSong(songs + "/c.mp3", 550, 40) ||
        !writeSong(songs + "/d.mp3", 660, 40) || !writeBeatSong(beats + "/e.mp3", 120, 40) ||
        !writeBeatSong(beats + "/f.mp3", 124, 40)) {
        std::fprintf(stderr, "ffmpeg with libmp3lame is needed to make the songs\n");
        return 1;
    }
    QFile::copy(songs + "/a.mp3", big + "/song00000.mp3");
    for (int i = 1; i < kFiles; ++i)  // hard links: 10,000 real files, one file's disk space
        ::link(qPrintable(big + "/song00000.mp3"),
               qPrintable(big + QStringLiteral("/song%1.mp3").arg(i, 5, 10, QChar('0'))));

    auto configure = [&](const QString& folder, const char* mode, int mixStart, int mixLength,
                         const QByteArray& music = {}) {
        const QString config = tmp.path() + "/config/blendwave/";
        QDir(config).removeRecursively();
        writeText(config + "Sonodrive.ini", "[Path]\npath=" + folder.toUtf8() + "\nplname=\n");
        writeText(config + "Microsoft Visual Basic AddIns.ini",
                  QStringLiteral("[Setting]\nsetting=%1\nfadem=%2\nfadelen=%3\nti=False\n"
                                 "color=2\nlo=False\n")
                      .arg(mode)
                      .arg(mixStart)
                      .arg(mixLength)
                      .toUtf8());
        writeText(config + "Blendwave.ini", "[Setting]\nadjust=False\n" + music);
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", tmp.path() + "/config");
    env.insert("XDG_CACHE_HOME", tmp.path() + "/cache");
    env.insert("XDG_RUNTIME_DIR", tmp.path());
    if (env.value("DISPLAY").isEmpty() && env.value("WAYLAND_DISPLAY").isEmpty())
        env.insert("QT_QPA_PLATFORM", "offscreen");
    const QString display = env.contains("QT_QPA_PLATFORM") ? env.value("QT_QPA_PLATFORM")
                                                            : "X11 " + env.value("DISPLAY");

    // Idle: Single mode restores the folder and plays nothing.
    Cpu idle, one, mix, beat;
    configure(big, "1", 10, 5);
    if (wanted("idle")) idle = cpuPerMinute(exe, {}, env, 6000, seconds);
    Cpu floorQt, floorSleep;
    const QString floor = QStringLiteral(BLENDWAVE_BINARY_DIR "/bench/tick_floor");
    if (wanted("floor")) {
        floorQt = cpuPerMinute(floor, {"qt"}, env, 3000, seconds);
        floorSleep = cpuPerMinute(floor, {"sleep"}, env, 1000, seconds);
    }
    // One song: the command line's file in Single mode.
    configure(songs, "1", 10, 5);
    if (wanted("one")) one = cpuPerMinute(exe, {songs + "/a.mp3"}, env, 3000, seconds);
    // A crossfade: Auto next, the next song starting 30 s before the end of a 40-second one and
    // the old one fading over those 30 s; measured while both play.
    configure(songs, "2", 30, 30);
    if (wanted("mix"))
        mix = cpuPerMinute(exe, {songs + "/c.mp3,2"}, env, 11000, std::min(seconds, 25));
    // The same overlap mixed on the beat: the next song (124 BPM) tempo-matched to the first
    // (120 BPM) all through it, the bass handed over in its middle. Played once first, so the
    // songs' analyses come from the cache and are not counted.
    configure(beats, "2", 30, 30, "smartmix=True\nbeatmix=True\n");
    if (wanted("beat")) {
        cpuPerMinute(exe, {beats + "/e.mp3,2"}, env, 3000, 1);
        beat = cpuPerMinute(exe, {beats + "/e.mp3,2"}, env, 11000, std::min(seconds, 25));
    }

    Cpu mpvIdle, mpvOne, audIdle, audOne;
    const QString mpv = wanted("peers") ? QStandardPaths::findExecutable("mpv") : QString();
    if (!mpv.isEmpty()) {
        const QStringList common{"--no-video", "--ao=pulse", "--no-config", "--really-quiet"};
        mpvIdle = cpuPerMinute(mpv, common + QStringList{"--idle=yes"}, env, 3000, seconds);
        mpvOne = cpuPerMinute(mpv, common + QStringList{songs + "/a.mp3"}, env, 3000, seconds);
    }
    const QString audacious =
        wanted("peers") ? QStandardPaths::findExecutable("audacious") : QString();
    if (!audacious.isEmpty()) {
        QProcessEnvironment aenv = env;
        aenv.insert("HOME", tmp.path() + "/audacious-home");
        aenv.insert("XDG_CONFIG_HOME", tmp.path() + "/audacious-home/.config");
        audIdle = cpuPerMinute(audacious, {"-H"}, aenv, 3000, seconds);
        audOne = cpuPerMinute(audacious, {"-H", songs + "/a.mp3"}, aenv, 3000, seconds);
    }

    std::printf(
        "CPU time from /proc/PID/stat (and the scheduler's counts), %d s per figure, "
        "display %s, MP3 192 kb/s:\n",
        seconds, qPrintable(display));
    row("sonodrive idle, window, 10,000 entries", idle, " (target <= 0.05)");
    threads(idle);
    if (wanted("floor")) {
        row("  floor: Qt, a window, one empty 100 ms timer", floorQt, "");
        row("  floor: a loop that sleeps 100 ms at a time", floorSleep, "");
    }
    row("sonodrive one song playing, window", one, " (target <= 0.4)");
    threads(one);
    row("sonodrive crossfade (two songs), window", mix, " (target <= 0.5)");
    threads(mix);
    if (wanted("beat")) {
        row("sonodrive beat mix (two songs, one stretched), window", beat, "");
        threads(beat);
        if (beat.stat >= 0 && mix.stat >= 0)
            std::printf(
                "  the stretch's cost over the crossfade: %+.3f CPU-s per minute (target "
                "<= 0.3)\n",
                beat.stat - mix.stat);
    }
    secondDeck(one, mix);
    if (!wanted("peers")) {
        std::printf("  mpv, audacious: not asked for\n");
    } else if (mpv.isEmpty()) {
        std::printf("  mpv: not installed here, not measured\n");
    } else {
        row("mpv idle (--idle, no window)", mpvIdle, "");
        row("mpv one song playing (no window)", mpvOne, "");
    }
    if (!wanted("peers")) {
    } else if (audacious.isEmpty()) {
        std::printf("  audacious: not installed here, not measured\n");
    } else {
        row("audacious idle (-H, no window)", audIdle, "");
        row("audacious one song playing (-H, no window)", audOne, "");
    }
    QProcess info;
    info.start("pactl", {"info"});
    info.waitForFinished(5000);
    for (const QByteArray& line : info.readAllStandardOutput().split('\n'))
        if (line.startsWith("Server Name:"))
            std::printf("  sound server: %s\n", line.mid(12).trimmed().constData());
    std::printf("  date: %s\n", qPrintable(QDateTime::currentDateTime().toString(Qt::ISODate)));
    if (soundServerPids().isEmpty())
        std::printf("  the sound server: its process ids are not given, not measured\n");
    togetherTable({{"sonodrive idle, window", &idle},
                   {"sonodrive one song, window", &one},
                   {"sonodrive crossfade, window", &mix},
                   {"sonodrive beat mix, window", &beat},
                   {"mpv idle", &mpvIdle},
                   {"mpv one song", &mpvOne},
                   {"audacious idle", &audIdle},
                   {"audacious one song", &audOne}});
    std::printf(
        "command: %s %d%s%s (under Xvfb, scripts/with-session-bus and "
        "scripts/with-sound-server or scripts/with-pipewire)\n",
        argv[0], seconds, argc > 2 ? " " : "", argc > 2 ? argv[2] : "");
    return 0;
}
