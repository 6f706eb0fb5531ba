// One instance per user: the lock, a stale lock, and the program as a process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "app/display_check.h"
#include "app/single_instance.h"

namespace {

// The first lock is held through a pointer so that it can be destroyed in mid-test, which releases
// it. The refused second object is still alive when the third acquires, so a failed attempt must
// hold nothing.
TEST(SingleInstance, SecondIsRefusedUntilTheFirstEnds) {
    QTemporaryDir dir;
    auto first = std::make_unique<app::SingleInstance>(dir.path());
    EXPECT_TRUE(first->acquire());
    app::SingleInstance second(dir.path());
    EXPECT_FALSE(second.acquire());
    first.reset();
    app::SingleInstance third(dir.path());
    EXPECT_TRUE(third.acquire());
}

TEST(SingleInstance, LockOfADeadProcess_DoesNotBlock) {
    QTemporaryDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not return into the test runner, so it leaves through _exit, which skips
    // destructors and with them the release of the lock. Its exit status tells the parent whether
    // it really got the lock.
    if (child == 0) {
        app::SingleInstance held(dir.path());
        ::_exit(held.acquire() ? 0 : 1);  // dies holding the lock: the file stays
    }
    // Waiting also reaps the child. Until then it would remain as a zombie whose process id still
    // exists, and its lock could pass for one in use.
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(QFile::exists(dir.path() + "/sonodrive.lock"));
    app::SingleInstance next(dir.path());
    EXPECT_TRUE(next.acquire());
}

// An existing runtime folder is used as it is; if the variable names one that does not exist, the
// folder is a private one with the user id in its name.
TEST(SingleInstance, DefaultFolder_RuntimeDirOrAPrivateFolder) {
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    EXPECT_EQ(app::SingleInstance::defaultFolder(), runtime.path());
    qputenv("XDG_RUNTIME_DIR", "/no/such/runtime/dir");
    const QString own = app::SingleInstance::defaultFolder();
    EXPECT_TRUE(own.endsWith(QStringLiteral("/blendwave-%1").arg(::getuid())));
    // Qt's permission flags are hexadecimal digits, so 0x0077 covers read, write and execute for
    // group and others.
    EXPECT_EQ(QFile::permissions(own) & 0x0077, 0);  // nobody else may enter
    qunsetenv("XDG_RUNTIME_DIR");
}

// The built program, run as a user runs it.
class Program : public ::testing::Test {
  protected:
    // Gives each test its own configuration and lock folder, so the program neither sees the
    // user's settings nor meets an instance that is already running.
    void SetUp() override {
        exe = QStringLiteral(BLENDWAVE_BINARY_DIR "/sonodrive");
        if (!QFile::exists(exe)) GTEST_SKIP() << "sonodrive is not built";
        env.insert("XDG_CONFIG_HOME", home.path() + "/config");
        env.insert("XDG_RUNTIME_DIR", home.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("BLENDWAVE_AUDIO", "null");
        env.insert("BLENDWAVE_TIMING", "1");  // "window shown" on standard error
    }
    // The caller owns the returned process and wraps it in a unique_ptr; destroying a QProcess
    // that still runs kills it, so a failed test leaves no program behind.
    QProcess* start(const QStringList& args = {}) {
        auto* p = new QProcess;
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(home.path());
        p->start(exe, args);
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }
    // A signal closes the program as "X" does once its window runs; before that it only ends it.
    static bool waitUntilShown(QProcess& p) {
        QByteArray said;
        QElapsedTimer t;
        t.start();
        // Output is collected across reads because the message may arrive in pieces. What is read
        // here is gone from the process's buffer for later checks.
        while (!said.contains("window shown") && t.elapsed() < 20000) {
            p.waitForReadyRead(20);
            said += p.readAllStandardError();
        }
        return said.contains("window shown");
    }
    // Gives an empty string for a file that does not exist, so isEmpty() in the tests also covers
    // settings never written.
    QString ini(const QString& app) const {
        QFile f(home.path() + "/config/blendwave/" + app + ".ini");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QString exe;
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

TEST_F(Program, NoDisplay_SaysSoAndFails) {
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    std::unique_ptr<QProcess> p(start());
    ASSERT_TRUE(p->waitForFinished(10000));
    // A normal exit with a non-zero code means the program ended by its own decision; an abort
    // inside the toolkit would count as a crash.
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_NE(p->exitCode(), 0);
    EXPECT_TRUE(p->readAllStandardError().contains("no display"));
    EXPECT_TRUE(ini("Sonodrive").isEmpty());
}

TEST_F(Program, SecondInstanceEndsAtOnce_TermSignalClosesTheFirstWithItsShutdown) {
    std::unique_ptr<QProcess> first(start());
    ASSERT_TRUE(waitUntilShown(*first));
    ASSERT_TRUE(ini("Microsoft Visual Basic AddIns").contains("color=2"));
    // Removed while the first instance runs, so anything found in it before the signal would come
    // from the second instance, and anything found after it from the first one's shutdown.
    QFile::remove(home.path() + "/config/blendwave/Sonodrive.ini");

    std::unique_ptr<QProcess> second(start({"3"}));
    ASSERT_TRUE(second->waitForFinished(5000));
    EXPECT_EQ(second->exitCode(), 0);
    // The timing switch is on for this instance too, so silence here also means that it showed no
    // window.
    EXPECT_TRUE(second->readAllStandardError().isEmpty());
    EXPECT_TRUE(ini("Sonodrive").isEmpty()) << "the second instance stored nothing";
    EXPECT_EQ(first->state(), QProcess::Running);

    ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
    ASSERT_TRUE(first->waitForFinished(15000));
    // A process killed by the signal's default action would be reported as CrashExit, so
    // NormalExit shows that the signal was handled.
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    // The shutdown stored the folder and the playlist name.
    EXPECT_TRUE(ini("Sonodrive").contains("plname=")) << ini("Sonodrive").toStdString();
    EXPECT_TRUE(ini("Sonodrive").contains("path=" + home.path()));
}

TEST_F(Program, InterruptAndHangUp_CloseLikeTerminate) {
    QDir().mkpath(home.path() + "/config/blendwave");
    {
        QFile f(home.path() + "/config/blendwave/Microsoft Visual Basic AddIns.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A fade length of 0 keeps the wait of the close short. The stored mode 1 differs from the
        // argument 2 given below, so "setting=2" has to come from the program.
        f.write("[Setting]\ncolor=2\nfadelen=0\nsetting=1\n");
    }
    for (int sig : {SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        // Removed for each signal, so that "plname=" must have been written by the close now being
        // tested and not by the pass before.
        QFile::remove(home.path() + "/config/blendwave/Sonodrive.ini");
        std::unique_ptr<QProcess> p(start({"2"}));
        ASSERT_TRUE(waitUntilShown(*p));
        ASSERT_EQ(p->state(), QProcess::Running);
        ::kill(static_cast<pid_t>(p->processId()), sig);
        ASSERT_TRUE(p->waitForFinished(10000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
        EXPECT_TRUE(ini("Sonodrive").contains("plname=")) << ini("Sonodrive").toStdString();
        EXPECT_TRUE(ini("Microsoft Visual Basic AddIns").contains("setting=2"));
    }
}

TEST(DisplayCheck, ExplainsAMissingDisplay) {
    // The environment belongs to the whole test process, so the old values are kept and put back.
    // An unset variable reads as a null array, which the loop at the end tells apart from one set
    // to nothing.
    const QByteArray saved[] = {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"),
                                qgetenv("WAYLAND_DISPLAY")};
    qunsetenv("QT_QPA_PLATFORM");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("DISPLAY");
    EXPECT_FALSE(app::checkDisplay().ok);
    qputenv("DISPLAY", ":987");  // no such server
    const auto unreachable = app::checkDisplay();
    EXPECT_FALSE(unreachable.ok);
    EXPECT_TRUE(unreachable.message.contains("DISPLAY=:987"));
    // DISPLAY still names the unreachable server here, so the offscreen platform must be accepted
    // without a look at the display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    EXPECT_TRUE(app::checkDisplay().ok);
    const char* names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    for (int i = 0; i < 3; ++i) {
        if (saved[i].isNull())
            qunsetenv(names[i]);
        else
            qputenv(names[i], saved[i]);
    }
}

}  // namespace
