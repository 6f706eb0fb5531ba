// The output when its sound server goes away and comes back (on a private server this
// test kills), and when nothing plays for a while (the output stream is released and comes
// back at the next Run).
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "platform/audio/audio_system.h"
#include "tests/platform/audio/audio_test_support.h"
#include "tests/platform/audio/monitor_recording.h"

using namespace platform::audio;
using namespace audiotest;
using namespace std::chrono_literals;

namespace {

// A PulseAudio server of the test's own, with a null sink "out" and a silent keep-alive stream
// (so new streams start at once), that the test can kill and start again on the same socket.
// PULSE_SERVER points at it while it lives, for this process and the tools it starts.
class PrivateSoundServer {
  public:
    PrivateSoundServer() : oldServer_(qgetenv("PULSE_SERVER")) {
        runtime_.setAutoRemove(true);
        QFile::setPermissions(runtime_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner);
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(runtime_.path()) + "/pulse/native");
    }
    ~PrivateSoundServer() {
        kill();
        if (oldServer_.isNull())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", oldServer_);
    }

    // `settle`: wait past the null sink's first block (it renders up to 2 s ahead before the
    // keep-alive stream has it running in small blocks).
    bool start(bool settle) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime_.path());
        env.remove("PULSE_SERVER");
        // Off the session bus, where the test environment's own server holds the name.
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        server_.setProcessEnvironment(env);
        server_.start("pulseaudio",
                      {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                       "--disable-shm=yes", "--realtime=no", "--high-priority=no",
                       "--log-target=file:" + runtime_.path() + "/pulse.log",
                       "--load=module-native-protocol-unix",
                       "--load=module-null-sink sink_name=out", "--load=module-always-sink"});
        if (!server_.waitForStarted(5000)) return false;
        // A loaded machine may take some seconds to bring a server up.
        for (int i = 0; i < 300 && pactl({"info"}) != 0; ++i) std::this_thread::sleep_for(50ms);
        if (pactl({"set-default-sink", "out"}) != 0) {
            QFile log(runtime_.path() + "/pulse.log");
            if (log.open(QIODevice::ReadOnly))
                ADD_FAILURE() << "the server did not start: " << log.readAll().toStdString();
            return false;
        }
        pactl({"set-default-source", "out.monitor"});
        keepAlive_.setStandardOutputFile(QProcess::nullDevice());
        keepAlive_.setStandardInputFile("/dev/zero");
        keepAlive_.start("pacat", {"--playback", "--latency-msec=40", "--raw", "--format=s16le",
                                   "--channels=2", "--rate=44100", "--stream-name=keepalive"});
        if (!keepAlive_.waitForStarted(5000)) return false;
        if (settle) std::this_thread::sleep_for(2200ms);
        return true;
    }

    // As a crash would: no goodbye to its clients.
    void kill() {
        for (QProcess* p : {&keepAlive_, &server_}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->kill();
            p->waitForFinished(5000);
        }
    }

  private:
    static int pactl(const QStringList& args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("pactl", args);
        p.waitForFinished(5000);
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QByteArray oldServer_;
    QTemporaryDir runtime_;
    QProcess server_, keepAlive_;
};

double secondsSince(const QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e9;
}

// Peak amplitude of `hz` over the last `seconds` of a monitor recording.
double lastLevel(const std::vector<double>& x, double seconds, double hz) {
    const auto n = static_cast<std::size_t>(seconds * 8000);
    if (x.size() < n) return 0;
    return amplitudeAt(x, x.size() - n, x.size(), hz, 8000);
}

// A private server of the test's own, and the output open on it.
class SoundServerRestart : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveSoundServer()) GTEST_SKIP() << "needs scripts/with-sound-server (and pulseaudio)";
        // A server of its own that will not come up is this machine's limit, not the program's.
        if (!server.start(true)) GTEST_SKIP() << "a private sound server could not be started here";
        system = openAudioSystem(settings, Backend::device);
        ASSERT_TRUE(system->statusMessage().isEmpty()) << system->statusMessage().toStdString();
    }

    QTemporaryDir dir;
    PrivateSoundServer server;
    fakes::FakeSettingsStore settings;
    std::unique_ptr<AudioSystem> system;
};

TEST_F(SoundServerRestart, OutputAndCaptureComeBackWithin3s_PositionsGoOnMeanwhile) {
    const QString song = dir.filePath("long.wav");
    ASSERT_TRUE(writeWav16(song, 44100, 2, 44100 * 30, [](int i, int) {
        return static_cast<int>(16000 * std::sin(2 * kPi * 1000 * i / 44100));
    }));
    auto graph = system->create();
    graph->open(song);
    const PcmFormat stereo{44100, 2, 16};
    auto capture = system->createCaptureBuffer(stereo, stereo.avgBytesPerSecond() * 4);
    capture->startLooping();
    graph->run();
    std::this_thread::sleep_for(1500ms);
    ASSERT_GT(graph->position(), 0.5);

    // The server goes away: the song's position goes on in real time, without a device.
    // Against the wall time that passed, which a loaded machine may make longer than asked.
    server.kill();
    std::this_thread::sleep_for(500ms);
    QElapsedTimer sinceGone;
    sinceGone.start();
    const double gone = graph->position();
    std::this_thread::sleep_for(1500ms);
    const double moved = graph->position() - gone;
    EXPECT_NEAR(moved, secondsSince(sinceGone), 0.25);

    // It comes back: three seconds later the song is heard again where it has got to, and
    // the capture buffer fills again with it.
    ASSERT_TRUE(server.start(false));
    QElapsedTimer back;
    back.start();
    MonitorRecording heard(dir.filePath("heard.raw"));
    ASSERT_TRUE(heard.started());
    const std::int32_t capturedBefore = capture->currentPosition().read;
    while (secondsSince(back) < 3.0) std::this_thread::sleep_for(10ms);
    const std::int32_t capturedAt3s = capture->currentPosition().read;
    const auto x = heard.finish();
    EXPECT_GT(lastLevel(x, 0.25, 1000), 0.3) << x.size() << " samples heard";
    EXPECT_NE(capturedAt3s, capturedBefore);
    const std::int32_t bytes = stereo.avgBytesPerSecond() / 4;
    const std::int32_t size = capture->size();
    std::vector<std::int16_t> got(static_cast<std::size_t>(bytes / 2));
    capture->read((capturedAt3s - bytes + size) % size, bytes, got.data());
    std::vector<double> left;
    for (std::size_t i = 0; i < got.size(); i += 2) left.push_back(got[i] / 32768.0);
    EXPECT_GT(amplitudeAt(left, 0, left.size(), 1000, 44100), 0.3);
    // 1.5 s before, 2 s without the server, then as far as the new stream has taken it.
    EXPECT_GT(graph->position(), 4.0);
    graph->stop();
}

// The server restarts while the output rests (nothing playing, its stream released): the next
// Run finds the new server and is heard.
TEST_F(SoundServerRestart, WhileTheOutputRests_TheNextRunIsHeardOnTheNewServer) {
    auto graph = system->create();
    graph->open(fixture("tone_1k.wav"));
    graph->run();
    std::this_thread::sleep_for(500ms);
    graph->pause();
    std::this_thread::sleep_for(3800ms);  // past the rest: the stream is released

    server.kill();
    ASSERT_TRUE(server.start(true));
    MonitorRecording heard(dir.filePath("heard.raw"));
    ASSERT_TRUE(heard.started());
    ASSERT_TRUE(heard.waitUntilListening());
    graph->run();
    std::this_thread::sleep_for(1500ms);
    const auto x = heard.finish();
    graph->stop();
    EXPECT_GT(lastLevel(x, 0.25, 1000), 0.3) << x.size() << " samples heard";
}

// Which streams of ours the server has.
int ourPlaybackStreams() {
    QProcess p;
    p.start("pactl", {"list", "sink-inputs"});
    p.waitForFinished(5000);
    return static_cast<int>(p.readAllStandardOutput().count("application.name = \"Blendwave\""));
}

// The sound server's own stream and SDL's output, which systems without that server get.
class SoundServerOutputRest : public ::testing::TestWithParam<Backend> {};

TEST_P(SoundServerOutputRest, StreamReleasedAfterTheRest_SoundsAgainAtTheNextRun) {
    if (!haveSoundServer()) GTEST_SKIP() << "needs scripts/with-sound-server";
    SoundServerLock lock;
    QTemporaryDir dir;
    fakes::FakeSettingsStore settings;
    auto system = openAudioSystem(settings, GetParam());
    ASSERT_TRUE(system->statusMessage().isEmpty());
    auto graph = system->create();
    graph->open(fixture("tone_1k.wav"));
    graph->run();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(ourPlaybackStreams(), 1);

    // The stream stays for a few seconds, then goes.
    // Paused: what was queued plays out and the position comes to rest where it was heard.
    graph->pause();
    std::this_thread::sleep_for(500ms);  // past the ramp out and the output's queue
    const double pausedAt = graph->position();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(ourPlaybackStreams(), 1);
    std::this_thread::sleep_for(3500ms);
    EXPECT_EQ(ourPlaybackStreams(), 0);
    EXPECT_NEAR(graph->position(), pausedAt, 0.001);

    // The next Run opens it again and goes on from where it paused, the position moving with
    // what is heard.
    MonitorRecording heard(dir.filePath("heard.raw"));
    ASSERT_TRUE(heard.started());
    ASSERT_TRUE(heard.waitUntilListening());
    const auto ranAt = std::chrono::steady_clock::now();
    graph->run();
    // However long a loaded machine takes to open the stream again.
    QElapsedTimer waited;
    waited.start();
    while (graph->position() <= pausedAt + 0.4 && waited.elapsed() < 10000)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(ourPlaybackStreams(), 1);
    const double resumed = graph->position();
    const std::chrono::duration<double> sinceRun = std::chrono::steady_clock::now() - ranAt;
    const auto x = heard.finish();
    graph->stop();
    EXPECT_GT(resumed, pausedAt + 0.4);
    EXPECT_LT(resumed, pausedAt + sinceRun.count() + 0.02) << "more than was heard since the Run";
    EXPECT_GT(lastLevel(x, 0.25, 1000), 0.3) << x.size() << " samples heard";
}

INSTANTIATE_TEST_SUITE_P(Outputs, SoundServerOutputRest,
                         ::testing::Values(Backend::pulse, Backend::sdl), [](const auto& info) {
                             return std::string(info.param == Backend::pulse ? "Pulse" : "Sdl");
                         });

}  // namespace
