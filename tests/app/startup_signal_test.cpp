// The real program given a termination signal at several moments of its start-up: it always
// ends with status 0, soon. Before its window runs nothing is stored; once it does, the signal
// closes it as "X" does (which stores the settings).
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <map>

#include "tests/fakes/wav_fixture.h"

namespace {

// Every file under `folder` with its contents.
std::map<QString, QByteArray> snapshot(const QString& folder) {
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly)) files[f.fileName()] = f.readAll();
    }
    return files;
}

// Whether the process catches SIGTERM (its handler is installed: main has begun).
bool catchesSigterm(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

QString names(const std::map<QString, QByteArray>& files) {
    QStringList n;
    for (const auto& [name, bytes] : files) n << name + ": " + QString::fromUtf8(bytes);
    return n.join('\n');
}

class StartupSignal : public ::testing::TestWithParam<int> {};

// The parameter: milliseconds after main began (before it the kernel's default action ends
// the process); -1 once the window is shown.
TEST_P(StartupSignal, EndsWithStatus0_StoresNothingBeforeTheWindow) {
    const QString exe = QStringLiteral(BLENDWAVE_BINARY_DIR "/sonodrive");
    if (!QFile::exists(exe)) GTEST_SKIP() << "sonodrive is not built";
    QTemporaryDir tmp;
    const QString music = tmp.path() + "/music", config = tmp.path() + "/config/blendwave";
    QDir().mkpath(music);
    QDir().mkpath(config);
    ASSERT_TRUE(fakes::writeWav16(music + "/a.wav", 44100, 2, 44100 * 5,
                                  [](int i, int) { return (i / 50) % 2 ? 3000 : -3000; }));
    {
        QFile f(config + "/Microsoft Visual Basic AddIns.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Setting]\nsetting=1\ncolor=2\nfadem=3\nfadelen=1\n");
    }
    const auto before = snapshot(tmp.path() + "/config");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", tmp.path() + "/config");
    env.insert("XDG_RUNTIME_DIR", tmp.path());  // its own instance lock
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("BLENDWAVE_AUDIO", "sdl");  // the sound library's own start-up included
    env.insert("BLENDWAVE_TIMING", "1");   // "window shown" on standard error
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(music);
    program.start(exe, {music + "/a.wav"});
    ASSERT_TRUE(program.waitForStarted(5000));
    QByteArray said;
    QElapsedTimer waited;
    waited.start();
    while (!catchesSigterm(program.processId()) && waited.elapsed() < 10000) QThread::usleep(200);
    ASSERT_TRUE(catchesSigterm(program.processId()));
    if (GetParam() >= 0) {
        QThread::msleep(static_cast<unsigned long>(GetParam()));
    } else {
        QElapsedTimer t;
        t.start();
        while (!said.contains("window shown") && t.elapsed() < 20000) {
            program.waitForReadyRead(20);
            said += program.readAllStandardError();
        }
        ASSERT_TRUE(said.contains("window shown")) << said.toStdString();
    }
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(10000)) << "still running after the signal";
    said += program.readAllStandardError();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // Either the close stored nothing (the signal came before the window ran) or the whole close
    // ran (it stores "lo", which the file did not have). Start-up itself may store the volume
    // correction's switch in Blendwave.ini; the close's own files are these two.
    // Files other libraries keep under the configuration folder (the sound server's cookie) are
    // not the program's.
    auto closeFiles = [&](std::map<QString, QByteArray> files) {
        files.erase(config + "/Blendwave.ini");
        std::erase_if(files, [&](const auto& f) { return !f.first.startsWith(config + "/"); });
        return files;
    };
    const auto after = snapshot(tmp.path() + "/config");
    const QByteArray settings = after.count(config + "/Microsoft Visual Basic AddIns.ini")
                                    ? after.at(config + "/Microsoft Visual Basic AddIns.ini")
                                    : QByteArray();
    const bool closed = settings.contains("\nlo=");
    if (GetParam() < 0)
        EXPECT_TRUE(closed) << settings.toStdString();
    else
        EXPECT_TRUE(closeFiles(after) == closeFiles(before) || closed)
            << names(after).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Moments, StartupSignal,
                         ::testing::Values(0, 10, 20, 35, 50, 70, 90, 110, 150, 250, 500, -1),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return p.param < 0 ? std::string("WindowShown")
                                                : "At" + std::to_string(p.param) + "ms";
                         });

}  // namespace
