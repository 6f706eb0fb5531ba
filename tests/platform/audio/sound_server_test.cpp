// The sdl backend on the test sound server (scripts/with-sound-server): what it plays appears on
// the null sink's monitor; capture reads it back. And the null backend when there is no server.
#include <gtest/gtest.h>

#include <signal.h>
#include <algorithm>

#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <thread>

#include "platform/audio/audio_system.h"
#include "platform/audio/sdl_capture.h"
#include "tests/platform/audio/audio_test_support.h"
#include "tests/platform/audio/monitor_recording.h"

using namespace platform::audio;
using namespace audiotest;
using namespace std::chrono_literals;

namespace {

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Waits until `g` has played `seconds`, however long a loaded machine takes.
void waitForPosition(const AudioGraph& g, double seconds) {
    const auto t0 = std::chrono::steady_clock::now();
    while (g.position() < seconds && secondsSince(t0) < seconds + 10)
        std::this_thread::sleep_for(5ms);
}

// Plays through the sdl backend while parec records the monitor.
class SoundServerPlayback : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveSoundServer()) GTEST_SKIP() << "needs scripts/with-sound-server";
        lock.emplace();
        rec.emplace(dir.filePath("heard.raw"));
        ASSERT_TRUE(rec->started());
        ASSERT_TRUE(rec->waitUntilListening());
        system = openAudioSystem(settings, Backend::device);
        ASSERT_TRUE(system->statusMessage().isEmpty()) << system->statusMessage().toStdString();
        // The WAVs' lengths come without FFmpeg; the timings here start at a Run that can
        // decode at once.
        system->waitForDecoderOf(fixture("tone_1k.wav"));
    }

    std::optional<SoundServerLock> lock;
    QTemporaryDir dir;
    std::optional<MonitorRecording> rec;
    fakes::FakeSettingsStore settings;
    std::unique_ptr<AudioSystem> system;
};

TEST_F(SoundServerPlayback, ToneOnTheMonitorAtItsLevel_SecondGraphMixedIn2sLater) {
    auto first = system->create();
    first->open(fixture("tone_1k.wav"));  // 1 kHz at half scale
    const auto ranAt = std::chrono::steady_clock::now();
    first->run();
    std::this_thread::sleep_for(1000ms);
    // The position counts what has been heard: a second of wall time, less the start-up. The
    // wall time is the one that passed, which a loaded machine may make longer than asked.
    const double at1s = first->position();
    const double wall = secondsSince(ranAt) - 1.0;
    EXPECT_GT(at1s, 0.75);
    EXPECT_LT(at1s, 1.02 + wall);
    waitForPosition(*first, 2.0);
    auto second = system->create();
    second->open(fixture("tone_440.wav"));
    second->setVolume(-600);  // half the amplitude
    second->run();
    waitForPosition(*second, 0.8);
    first->stop();
    second->stop();
    const auto x = rec->finish();

    // Each measured from where it is first heard.
    const int rate = 8000;
    const std::size_t start = firstSound(x, 0.1);
    ASSERT_LT(start + rate * 17 / 10, x.size()) << "too little heard: " << x.size() << " samples";
    // Alone: 1 kHz at half scale (-6 dBFS), nothing at 440 Hz.
    const std::size_t a0 = start + rate * 3 / 10, a1 = start + rate * 17 / 10;
    EXPECT_NEAR(dB(amplitudeAt(x, a0, a1, 1000, rate)), dB(0.5), 0.5);
    EXPECT_LT(amplitudeAt(x, a0, a1, 440, rate), 0.005);
    // From 0.3 s after the second is heard: both, the second 6 dB down.
    const std::size_t mixed = toneOnset(x, rate, 440, 0.25, a1);
    ASSERT_LT(mixed + rate * 7 / 10, x.size()) << "the second graph was not heard long enough";
    const std::size_t b0 = mixed + rate * 3 / 10, b1 = mixed + rate * 7 / 10;
    EXPECT_NEAR(dB(amplitudeAt(x, b0, b1, 1000, rate)), dB(0.5), 0.5);
    EXPECT_NEAR(dB(amplitudeAt(x, b0, b1, 440, rate)), dB(0.25), 0.5);
}

// Twelve tones of distinct pitches, each started on the output clock at half a second into the
// one before: on the monitor each begins exactly half a second after the one before it, with
// nothing lost to the device's period or to the start-up of its decoder.
TEST_F(SoundServerPlayback, ScheduledStarts_OnTheMonitorExactlyWhereAsked) {
    constexpr int kSongs = 12;
    constexpr double kAmplitude = 0.3, kGap = 0.5;
    std::vector<QString> files;
    for (int k = 0; k < kSongs; ++k) {
        files.push_back(dir.filePath(QStringLiteral("t%1.wav").arg(k)));
        const double hz = 500 + 200 * k;
        writeWav16(files.back(), 48000, 2, 48000, [hz](int f, int) {
            return static_cast<int>(
                std::lround(kAmplitude * 32767 * std::sin(2 * kPi * hz * f / 48000)));
        });
    }
    std::vector<std::unique_ptr<AudioGraph>> graphs;
    for (int k = 0; k < kSongs; ++k) {
        auto g = system->create();
        g->open(files[static_cast<std::size_t>(k)]);
        if (k == 0) {
            g->run();
        } else {
            // Scheduled ahead, as the player does about a tick ahead: as soon as the one before
            // is heard, so that a test thread held up for some hundred milliseconds on a
            // loaded machine still asks before the frame is mixed.
            AudioGraph& before = *graphs.back();
            waitForPosition(before, 0.01);
            g->runAt(before.outputFrameAt(kGap));
        }
        graphs.push_back(std::move(g));
        if (graphs.size() > 2) graphs[graphs.size() - 3]->stop();
    }
    std::this_thread::sleep_for(1200ms);
    graphs.clear();
    const auto x = rec->finish();

    const std::size_t first = toneOnset(x, rec->rate(), 500, kAmplitude);
    ASSERT_LT(first, x.size()) << "the first tone was not heard";
    for (int k = 1; k < kSongs; ++k) {
        const std::size_t at = toneOnset(x, rec->rate(), 500 + 200 * k, kAmplitude, first);
        ASSERT_LT(at, x.size()) << "tone " << k << " was not heard";
        const double late = double(at - first) / rec->rate() - k * kGap;
        EXPECT_NEAR(late, 0.0, 0.002) << "tone " << k;
    }
}

// Stop leaves at once and is heard ramping out over a few milliseconds, never cut off in the
// middle of a wave (a click), however long the output takes until it next mixes.
TEST_F(SoundServerPlayback, Stop_HeardRampingOutNotCut) {
    constexpr int kStops = 4;
    for (int k = 0; k < kStops; ++k) {
        auto g = system->create();
        g->open(fixture("tone_1k.wav"));  // 1 kHz at half scale
        g->run();
        // Stops land at different moments between two of the output's mixes.
        std::this_thread::sleep_for(std::chrono::milliseconds(400 + 23 * k));
        const auto before = std::chrono::steady_clock::now();
        g->stop();
        EXPECT_LT(std::chrono::steady_clock::now() - before, 20ms) << "Stop waited for the output";
        std::this_thread::sleep_for(400ms);
    }
    const auto x = rec->finish();

    // The loudest sample of each millisecond (8 samples: one cycle of the tone).
    const int rate = rec->rate(), perMs = rate / 1000;
    std::vector<double> peak;
    for (std::size_t i = 0; i + perMs <= x.size(); i += perMs) {
        double m = 0;
        for (int j = 0; j < perMs; ++j) m = std::max(m, std::abs(x[i + j]));
        peak.push_back(m);
    }
    // Each end: after the last millisecond at full level (the tone not back within 20 ms; the
    // capture may splice a millisecond now and then), some in between before silence.
    int ends = 0;
    for (std::size_t i = 1; i + 20 < peak.size(); ++i) {
        if (!(peak[i - 1] > 0.4 && peak[i] <= 0.4)) continue;
        if (std::any_of(peak.begin() + long(i), peak.begin() + long(i) + 20,
                        [](double p) { return p > 0.4; }))
            continue;
        std::size_t quiet = i;
        while (quiet < peak.size() && peak[quiet] > 0.02) ++quiet;
        EXPECT_GE(quiet - i, 3u) << "end " << ends << " fell silent within " << quiet - i << " ms";
        ++ends;
    }
    EXPECT_EQ(ends, kStops);
}

TEST(SoundServerCapture, DefaultsToTheMonitorOfTheDefaultOutput) {
    if (!haveSoundServer()) GTEST_SKIP() << "needs scripts/with-sound-server";
    SoundServerLock lock;
    EXPECT_EQ(chooseCaptureDevice(""), "Monitor of Null Output");
    EXPECT_EQ(chooseCaptureDevice("no such device"), "Monitor of Null Output");
    EXPECT_EQ(chooseCaptureDevice("monitor of null"), "Monitor of Null Output");
}

// As the program has it (capture prepared when the system opens) and without the preparation.
class SoundServerCaptureBuffer : public ::testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(Prepared, SoundServerCaptureBuffer, ::testing::Bool());

TEST_P(SoundServerCaptureBuffer, ToneBufferPlayedIsCapturedAtItsLevel) {
    if (!haveSoundServer()) GTEST_SKIP() << "needs scripts/with-sound-server";
    SoundServerLock lock;
    fakes::FakeSettingsStore settings;
    auto system = openAudioSystem(settings, Backend::device);
    ASSERT_TRUE(system->statusMessage().isEmpty());
    if (GetParam()) system->prepareCapture();

    // The calibration tone: 122.5 Hz at 17000, 44.1 kHz mono 16-bit, 490 whole periods.
    PcmFormat mono{44100, 1, 16};
    auto tone = system->createToneBuffer(mono, 4 * 88200);
    std::vector<std::int16_t> samples(176400);
    for (std::size_t n = 0; n < samples.size(); ++n)
        samples[n] = static_cast<std::int16_t>(std::nearbyint(17000 * std::sin(n * kPi / 180)));
    tone->write(samples.data(), static_cast<std::int32_t>(samples.size() * 2));

    PcmFormat stereo{44100, 2, 16};
    auto capture = system->createCaptureBuffer(stereo, 705600);
    EXPECT_EQ(capture->size(), 705600);
    EXPECT_EQ(capture->currentPosition().read, 0);
    const auto capturing = std::chrono::steady_clock::now();
    capture->startLooping();
    tone->playLooping();
    std::this_thread::sleep_for(1500ms);
    const CaptureCursors at = capture->currentPosition();
    // About 1.5 s of 176,400 bytes per second, in whole frames; a loaded machine may let more
    // time pass than asked.
    const double late = secondsSince(capturing) - 1.5;
    EXPECT_EQ(at.read % 4, 0);
    EXPECT_GT(at.read, 176400);
    EXPECT_LT(at.read, 352800 + late * 176400);

    // The last half second before the read cursor, read across the buffer's end when needed.
    const std::int32_t bytes = 88200;
    std::vector<std::int16_t> got(bytes / 2);
    capture->read((at.read - bytes + 705600) % 705600, bytes, got.data());
    std::vector<double> left;
    for (std::size_t i = 0; i < got.size(); i += 2) left.push_back(got[i] / 32768.0);
    EXPECT_NEAR(amplitudeAt(left, 0, left.size(), 122.5, 44100) * 32768, 17000, 17000 * 0.06);

    capture->stop();
    tone->stop();
    const CaptureCursors stopped = capture->currentPosition();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(capture->currentPosition().read, stopped.read);
}

TEST(SoundServerCapture, ReadRunningPastTheEnd_ContinuesAtTheStart) {
    if (!haveSoundServer()) GTEST_SKIP() << "needs scripts/with-sound-server";
    SoundServerLock lock;
    fakes::FakeSettingsStore settings;
    auto system = openAudioSystem(settings, Backend::device);
    auto capture = system->createCaptureBuffer(PcmFormat{44100, 2, 16}, 8820);  // 50 ms
    capture->startLooping();
    std::this_thread::sleep_for(300ms);  // wraps several times
    capture->stop();
    std::vector<std::uint8_t> whole(8820), wrapped(100);
    capture->read(0, 8820, whole.data());
    capture->read(8820 - 40, 100, wrapped.data());
    EXPECT_TRUE(std::equal(wrapped.begin(), wrapped.begin() + 40, whole.end() - 40));
    EXPECT_TRUE(std::equal(wrapped.begin() + 40, wrapped.end(), whole.begin()));
    EXPECT_THROW(capture->read(8820, 4, whole.data()), CaptureError);
    EXPECT_THROW(capture->read(0, 8821, whole.data()), CaptureError);
}

// Without a reachable server: silent, positions in real time, one sentence for the user.
TEST(NoSoundServer, FallsBackToNull_PositionsMoveInRealTime) {
    const QByteArray oldServer = qgetenv("PULSE_SERVER"), oldDriver = qgetenv("SDL_AUDIODRIVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/blendwave-test/native");
    qputenv("SDL_AUDIODRIVER", "pulseaudio");
    fakes::FakeSettingsStore settings;
    auto system = openAudioSystem(settings, Backend::device);
    auto restore = [&](const char* name, const QByteArray& old) {
        if (old.isNull())
            qunsetenv(name);
        else
            qputenv(name, old);
    };
    EXPECT_EQ(system->statusMessage().toStdString(), kNoAudioDeviceMessage);
    EXPECT_THROW(system->createCaptureBuffer(PcmFormat{}, 705600), CaptureError);
    system->prepareCapture();  // the first buffer after it meets the same failure
    EXPECT_THROW(system->createCaptureBuffer(PcmFormat{}, 705600), CaptureError);
    restore("PULSE_SERVER", oldServer);
    restore("SDL_AUDIODRIVER", oldDriver);
    auto g = system->create();
    g->open(fixture("tone_1k.wav"));
    // The WAV's length comes without FFmpeg: its decode waits for FFmpeg's load, not timed here.
    system->waitForDecoderOf(fixture("tone_1k.wav"));
    // Against the wall time that passed, which a loaded machine may make longer than asked.
    const auto ranAt = std::chrono::steady_clock::now();
    g->run();
    std::this_thread::sleep_for(500ms);
    const double before = secondsSince(ranAt);
    const double at = g->position();
    const double after = secondsSince(ranAt);
    EXPECT_GT(at, before - 0.1);
    EXPECT_LT(at, after + 0.1);
    const double beforePause = secondsSince(ranAt);
    g->pause();
    const double afterPause = secondsSince(ranAt);
    // What was mixed before the pause still plays out of the queue, and the position follows
    // it; then it rests (on a loaded machine the output may take longer to play it out).
    std::this_thread::sleep_for(150ms);
    double paused = g->position();
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(50ms);
        if (g->position() == paused) break;
        paused = g->position();
    }
    EXPECT_GT(paused, beforePause - 0.15);
    EXPECT_LT(paused, afterPause + 0.15);
    std::this_thread::sleep_for(200ms);
    EXPECT_NEAR(g->position(), paused, 0.01);
}

}  // namespace
