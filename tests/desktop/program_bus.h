#pragma once
// The built program run as a user runs it, on a session bus of its own (a dbus-daemon started
// here), so `playerctl -p blendwave` finds exactly this program and no other test's.
#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <functional>
#include <memory>

#include "tests/fakes/program_home.h"
#include "tests/fakes/wav_fixture.h"

namespace desktoptest {

class PrivateSessionBus {
  public:
    PrivateSessionBus() {
        // With --nofork the daemon stays the direct child of this QProcess, so the kill() in the
        // destructor reaches it; its address comes on standard output, where readLine() picks it
        // up.
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        if (!daemon_.waitForStarted(5000)) return;
        // Gives the daemon about five seconds (100 waits of at most 50 ms) to print a whole line.
        // If none comes, or the start failed, the address stays empty and SetUp reports it.
        for (int i = 0; i < 100 && !daemon_.canReadLine(); ++i) daemon_.waitForReadyRead(50);
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateSessionBus() {
        daemon_.kill();
        daemon_.waitForFinished(2000);
    }
    QString address() const { return address_; }

  private:
    QProcess daemon_;
    QString address_;
};

class ProgramOnBus : public ::testing::Test {
  protected:
    void SetUp() override {
        exe = QStringLiteral(BLENDWAVE_BINARY_DIR "/sonodrive");
        if (!QFile::exists(exe)) GTEST_SKIP() << "sonodrive is not built";
        for (const char* tool : {"dbus-daemon", "playerctl"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps)";
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon gave no address";
        music = home.path() + "/music";
        QDir().mkpath(music);
        QDir().mkpath(fakes::programSettingsFolder(home.path()));
        env = fakes::programEnvironment(home.path(), "null");
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    }
    void TearDown() override {
        for (auto& p : programs)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
    }

    // A quiet tone of `seconds`, so the null engine plays it for that long.
    void song(const QString& name, double seconds) {
        const int rate = 8000;
        ASSERT_TRUE(fakes::writeWav16(
            music + "/" + name, rate, 1, static_cast<int>(rate * seconds),
            [](int i, int) { return static_cast<int>(800 * std::sin(i * 0.3)); }));
    }
    void settings(const QByteArray& ini) {
        ASSERT_TRUE(fakes::writeMainSettings(home.path(), "[Setting]\ncolor=2\n" + ini));
    }
    QString ini(const QString& app) const {
        QFile f(home.path() + "/config/blendwave/" + app + ".ini");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QProcess* start(const QStringList& args = {}) {
        programs.push_back(std::make_unique<QProcess>());
        QProcess* p = programs.back().get();
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(music);
        p->start(exe, args);
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }
    // `playerctl -p blendwave ARGS`: its standard output, trimmed.
    QString playerctl(const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("playerctl"), QStringList{"-p", "blendwave"} + args);
        p.waitForFinished(5000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // A method of the root interface, as a desktop's media widget calls it.
    void callRoot(const QString& method) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("dbus-send"),
                {"--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.blendwave",
                 "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2." + method});
        p.waitForFinished(5000);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().data();
    }
    // Asks until `want` answers or `ms` pass; the last answer. The deadline is generous: a
    // program starting on a loaded machine may take seconds to answer, and the wait ends at
    // the first good answer.
    QString waitFor(const QStringList& args, const QString& want, int ms = 15000) {
        return waitUntil(
            args, [&](const QString& got) { return got == want; }, ms);
    }
    QString waitUntil(const QStringList& args, const std::function<bool(const QString&)>& good,
                      int ms = 15000) {
        QElapsedTimer t;
        t.start();
        QString got;
        while (!good(got = playerctl(args)) && t.elapsed() < ms) QThread::msleep(50);
        return got;
    }

    QString exe, music;
    QTemporaryDir home;
    PrivateSessionBus bus;
    QProcessEnvironment env;
    std::vector<std::unique_ptr<QProcess>> programs;
};

}  // namespace desktoptest
