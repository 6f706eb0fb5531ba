// Start-up of the whole program, as a user meets it: the time from starting the process to the
// window on the screen and to the first sound on the sound server's monitor, and the peak
// resident memory while it plays with the window shown. Two starts: a folder of 10,000 files
// restored in Random mode, and one file given on the command line (`sonodrive /folder/one.wav`,
// a folder of its own, no settings yet). mpv and qmmp playing one file are measured beside it,
// in the same runs, when installed.
//
// Run inside the test sound server, with a display (Xvfb) or Qt's offscreen platform:
//   Xvfb :78 & DISPLAY=:78 scripts/with-session-bus scripts/with-sound-server
//     build/bench/app_startup [runs]   (one command line)
#include <signal.h>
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
};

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
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(cwd);
    QElapsedTimer clock;
    clock.start();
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

    std::vector<double> shown, sound, peak, oneShown, oneSound, onePeak, mpvSound, mpvPeak,
        qmmpSound, qmmpPeak;
    for (int i = 0; i < runs; ++i) {
        const Run r = measure(exe, {}, env, empty, true);
        std::printf(
            "sonodrive, %d restored, run %d: window %.0f ms, first sound %.0f ms, "
            "peak RSS %.1f MB\n",
            kFiles, i + 1, r.shownMs, r.soundMs, r.peakKb / 1024.0);
        shown.push_back(r.shownMs), sound.push_back(r.soundMs), peak.push_back(r.peakKb / 1024.0);
        QDir(tmp.path() + "/config-one").removeRecursively();
        const Run o = measure(exe, {oneFile}, oneEnv, empty, true);
        std::printf(
            "sonodrive, one file, run %d: window %.0f ms, first sound %.0f ms, "
            "peak RSS %.1f MB\n",
            i + 1, o.shownMs, o.soundMs, o.peakKb / 1024.0);
        oneShown.push_back(o.shownMs), oneSound.push_back(o.soundMs);
        onePeak.push_back(o.peakKb / 1024.0);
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
    std::printf(
        "  sonodrive, %d files restored in Random mode: window shown %.0f ms, first "
        "sound %.0f ms, peak RSS %.1f MB\n",
        kFiles, median(shown), median(sound), median(peak));
    std::printf(
        "  sonodrive, one file on the command line: window shown %.0f ms, first sound "
        "%.0f ms, peak RSS %.1f MB\n",
        median(oneShown), median(oneSound), median(onePeak));
    if (!qmmpSound.empty())
        std::printf("  qmmp (one file, window): first sound %.0f ms, peak RSS %.1f MB\n",
                    median(qmmpSound), median(qmmpPeak));
    if (!mpvSound.empty())
        std::printf("  mpv (one file, no window): first sound %.0f ms, peak RSS %.1f MB\n",
                    median(mpvSound), median(mpvPeak));
    if (qmmpSound.empty()) std::printf("  qmmp: not installed here, not measured\n");
    if (!mpvSound.empty())
        std::printf("  first sound beside mpv: %+.0f ms restored, %+.0f ms one file\n",
                    median(sound) - median(mpvSound), median(oneSound) - median(mpvSound));
    std::printf("command: %s %d (inside scripts/with-session-bus scripts/with-sound-server)\n",
                argv[0], runs);
    return 0;
}
