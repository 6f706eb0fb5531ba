// Start-up of the whole program, as a user meets it: the time from starting the process to the
// window on the screen and to the first sound on the sound server's monitor, and the peak
// resident memory while it plays with the window shown. Two starts: a folder of 10,000 files
// restored in Random mode, and one file given on the command line (`sonodrive /folder/one.wav`,
// a folder of its own, no settings yet). mpv and qmmp playing one file are measured beside it,
// in the same runs, when installed.
//
// The moments the program passes on its way (BLENDWAVE_TIMING, src/app/startup_timing.h) are
// given too, as medians in milliseconds from the process start. BLENDWAVE_STARTUP_BASELINE=PATH
// measures a second build of sonodrive (another branch's) in the same runs, for a comparison
// on a machine whose speed varies from minute to minute.
//
// Run inside the test sound server, with a display (Xvfb) or Qt's offscreen platform:
//   Xvfb :78 & DISPLAY=:78 scripts/with-session-bus scripts/with-sound-server
//     build/bench/app_startup [runs]   (one command line)
#include <signal.h>
#include <time.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "tests/fakes/wav_fixture.h"

namespace {

constexpr int kFiles = 10000;

// A 20-second 440 Hz stereo 16-bit WAV.
bool writeTone(const QString& path) {
    const int rate = 44100, seconds = 20;
    return fakes::writeWav16(path, rate, 2, rate * seconds, [](int i, int) {
        return static_cast<int>(12000 * std::sin(2 * M_PI * 440 * i / rate));
    });
}

bool writeText(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

long peakRssKb(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

struct Run {
    double shownMs = -1, soundMs = -1;
    long peakKb = -1;
    std::map<QByteArray, double> moments;  // "Qt started" -> ms after the start
};

long long monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// "sonodrive: Qt started at 52.1 ms" lines.
void readMoments(const QByteArray& err, Run* r) {
    for (const QByteArray& line : err.split('\n')) {
        if (!line.startsWith("sonodrive: ") || !line.endsWith(" ms")) continue;
        const qsizetype at = line.lastIndexOf(" at ");
        if (at < 0) continue;
        bool ok = false;
        const double ms = line.mid(at + 4, line.size() - at - 7).toDouble(&ok);
        if (ok) r->moments[line.mid(11, at - 11)] = ms;
    }
}

// Starts `program`, listens on the monitor, and times the window line and the first sound.
Run measure(const QString& program, const QStringList& args, const QProcessEnvironment& env,
            const QString& cwd, bool expectWindow) {
    Run r;
    QProcess rec;
    rec.start("parec", {"--latency-msec=10", "--format=s16le", "--channels=1", "--rate=8000", "-d",
                        "out.monitor"});
    if (!rec.waitForStarted()) return r;
    QThread::msleep(300);
    rec.readAllStandardOutput();  // what came before the start

    QProcess p;
    QProcessEnvironment timed = env;
    p.setWorkingDirectory(cwd);
    QElapsedTimer clock;
    clock.start();
    timed.insert("BLENDWAVE_TIMING", QString::number(monotonicNs()));  // the moments' origin
    p.setProcessEnvironment(timed);
    p.start(program, args);
    if (!p.waitForStarted()) return r;
    QByteArray err;
    while (clock.elapsed() < 15000 && (r.soundMs < 0 || (expectWindow && r.shownMs < 0))) {
        if (rec.waitForReadyRead(2)) {
            const QByteArray pcm = rec.readAllStandardOutput();
            const auto* s = reinterpret_cast<const qint16*>(pcm.constData());
            for (qsizetype i = 0; i < pcm.size() / 2 && r.soundMs < 0; ++i)
                if (std::abs(s[i]) > 1000) r.soundMs = double(clock.nsecsElapsed()) / 1e6;
        }
        p.waitForReadyRead(0);
        err += p.readAllStandardError();
        if (r.shownMs < 0 && err.contains("window shown"))
            r.shownMs = double(clock.nsecsElapsed()) / 1e6;
        if (p.state() != QProcess::Running) break;
    }
    QThread::msleep(3000);  // playing, window shown
    r.peakKb = peakRssKb(p.processId());
    p.waitForReadyRead(0);
    readMoments(err + p.readAllStandardError(), &r);
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    if (!p.waitForFinished(20000)) p.kill();
    ::kill(static_cast<pid_t>(rec.processId()), SIGINT);
    rec.waitForFinished(2000);
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// The runs of one start: its figures' medians, and its moments' in the order they came.
struct Series {
    std::vector<Run> runs;
    void add(const Run& r) { runs.push_back(r); }
    double shown() const {
        return medianOf([](const Run& r) { return r.shownMs; });
    }
    double sound() const {
        return medianOf([](const Run& r) { return r.soundMs; });
    }
    double peakMb() const {
        return medianOf([](const Run& r) { return r.peakKb / 1024.0; });
    }
    template <class F>
    double medianOf(F f) const {
        std::vector<double> v;
        for (const Run& r : runs) v.push_back(f(r));
        return median(v);
    }
    QByteArray moments() const {
        std::map<QByteArray, std::vector<double>> at;
        for (const Run& r : runs)
            for (const auto& [name, ms] : r.moments) at[name].push_back(ms);
        std::vector<std::pair<double, QByteArray>> order;
        for (const auto& [name, v] : at) order.emplace_back(median(v), name);
        std::sort(order.begin(), order.end());
        QByteArray text;
        for (const auto& [ms, name] : order)
            text += (text.isEmpty() ? "" : ", ") + name + " " + QByteArray::number(ms, 'f', 0);
        return text;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QString exe = QStringLiteral(BLENDWAVE_BINARY_DIR "/sonodrive");
    if (qEnvironmentVariableIsEmpty("BLENDWAVE_TEST_SOUND_SERVER")) {
        std::fprintf(stderr,
                     "run inside scripts/with-sound-server (needs the null sink's monitor)\n");
        return 2;
    }
    QTemporaryDir tmp;
    const QString folder = tmp.path() + "/music", empty = tmp.path() + "/empty";
    QDir().mkpath(folder);
    QDir().mkpath(empty);
    if (!writeTone(folder + "/song00000.wav")) return 1;
    const QString oneFile = tmp.path() + "/one/song.wav";
    QDir().mkpath(tmp.path() + "/one");
    ::link(qPrintable(folder + "/song00000.wav"), qPrintable(oneFile));
    for (int i = 1; i < kFiles; ++i)  // hard links: 10,000 real files, one file's disk space
        ::link(qPrintable(folder + "/song00000.wav"),
               qPrintable(folder + QStringLiteral("/song%1.wav").arg(i, 5, 10, QChar('0'))));
    const QString config = tmp.path() + "/config/blendwave/";
    writeText(config + "Sonodrive.ini", "[Path]\npath=" + folder.toUtf8() + "\nplname=\n");
    writeText(config + "Microsoft Visual Basic AddIns.ini",
              "[Setting]\nsetting=3\nfadem=10\nfadelen=5\nti=False\ncolor=2\nlo=False\n");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", tmp.path() + "/config");
    env.insert("BLENDWAVE_TIMING", "1");
    if (env.value("DISPLAY").isEmpty() && env.value("WAYLAND_DISPLAY").isEmpty())
        env.insert("QT_QPA_PLATFORM", "offscreen");
    const QString platform = env.contains("QT_QPA_PLATFORM") ? env.value("QT_QPA_PLATFORM")
                                                             : "X11 " + env.value("DISPLAY");
    QProcessEnvironment oneEnv = env;  // nothing stored yet
    oneEnv.insert("XDG_CONFIG_HOME", tmp.path() + "/config-one");

    // This build, and the baseline when one is given: the two starts of each, in turn.
    struct Program {
        QString name, path;
        Series restored, one;
    };
    std::vector<Program> programs{{"sonodrive", exe, {}, {}}};
    const QString baseline = qEnvironmentVariable("BLENDWAVE_STARTUP_BASELINE");
    if (!baseline.isEmpty()) programs.push_back({"baseline", baseline, {}, {}});
    std::vector<double> mpvSound, mpvPeak, qmmpSound, qmmpPeak;
    for (int i = 0; i < runs; ++i) {
        for (Program& prog : programs) {
            const Run r = measure(prog.path, {}, env, empty, true);
            std::printf(
                "%s, %d restored, run %d: window %.0f ms, first sound %.0f ms, "
                "peak RSS %.1f MB\n",
                qPrintable(prog.name), kFiles, i + 1, r.shownMs, r.soundMs, r.peakKb / 1024.0);
            prog.restored.add(r);
            QDir(tmp.path() + "/config-one").removeRecursively();
            const Run o = measure(prog.path, {oneFile}, oneEnv, empty, true);
            std::printf(
                "%s, one file, run %d: window %.0f ms, first sound %.0f ms, "
                "peak RSS %.1f MB\n",
                qPrintable(prog.name), i + 1, o.shownMs, o.soundMs, o.peakKb / 1024.0);
            prog.one.add(o);
        }
        const QString mpv = QStandardPaths::findExecutable("mpv");
        if (!mpv.isEmpty()) {
            const Run m = measure(mpv,
                                  {"--no-video", "--ao=pulse", "--no-config", "--really-quiet",
                                   folder + "/song04242.wav"},
                                  env, empty, false);
            std::printf("mpv, one file, run %d: first sound %.0f ms\n", i + 1, m.soundMs);
            mpvSound.push_back(m.soundMs), mpvPeak.push_back(m.peakKb / 1024.0);
        }
        // qmmp, a desktop player with a window, given one file of the folder.
        const QString qmmp = QStandardPaths::findExecutable("qmmp");
        if (!qmmp.isEmpty()) {
            QProcessEnvironment qenv = env;
            qenv.insert("HOME", tmp.path() + "/qmmp-home");
            const Run q = measure(qmmp, {folder + "/song04242.wav"}, qenv, empty, false);
            qmmpSound.push_back(q.soundMs), qmmpPeak.push_back(q.peakKb / 1024.0);
        }
    }
    std::printf("\nDisplay %s, %d runs (median):\n", qPrintable(platform), runs);
    for (const Program& prog : programs) {
        std::printf(
            "  %s, %d files restored in Random mode: window shown %.0f ms, first "
            "sound %.0f ms, peak RSS %.1f MB\n",
            qPrintable(prog.name), kFiles, prog.restored.shown(), prog.restored.sound(),
            prog.restored.peakMb());
        std::printf("    moments (ms): %s\n", prog.restored.moments().constData());
        std::printf(
            "  %s, one file on the command line: window shown %.0f ms, first sound "
            "%.0f ms, peak RSS %.1f MB\n",
            qPrintable(prog.name), prog.one.shown(), prog.one.sound(), prog.one.peakMb());
        std::printf("    moments (ms): %s\n", prog.one.moments().constData());
    }
    if (!baseline.isEmpty()) std::printf("  baseline: %s\n", qPrintable(baseline));
    const double sound = programs[0].restored.sound(), oneSound = programs[0].one.sound();
    if (!qmmpSound.empty())
        std::printf("  qmmp (one file, window): first sound %.0f ms, peak RSS %.1f MB\n",
                    median(qmmpSound), median(qmmpPeak));
    if (!mpvSound.empty())
        std::printf("  mpv (one file, no window): first sound %.0f ms, peak RSS %.1f MB\n",
                    median(mpvSound), median(mpvPeak));
    if (qmmpSound.empty()) std::printf("  qmmp: not installed here, not measured\n");
    if (!mpvSound.empty())
        std::printf("  first sound beside mpv: %+.0f ms restored, %+.0f ms one file\n",
                    sound - median(mpvSound), oneSound - median(mpvSound));
    std::printf("command: %s %d (inside scripts/with-session-bus scripts/with-sound-server)\n",
                argv[0], runs);
    return 0;
}
