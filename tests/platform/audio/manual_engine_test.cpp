// The engine through the manual backend, on WAV files the tests write: mixing, gain ramps,
// the master limiter, positions, seeks, pause and resume.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/audio/manual_engine.h"
#include "tests/platform/audio/audio_test_support.h"

using namespace platform::audio;
using namespace audiotest;

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// Left carries the frame number (modulo kPeriod), right a constant: left / right tells which
// frame of the file is heard whatever the gain.
constexpr int kPeriod = 32000;
constexpr int kMark = 16000;
int markerSample(int frame, int channel) {
    return channel == 0 ? frame % kPeriod - kMark : kMark;
}
// The file frame (modulo kPeriod) in output frame i, or -1 where it is too quiet to tell.
int markerAt(const std::vector<float>& s, std::size_t i) {
    const float r = s[2 * i + 1];
    if (std::fabs(r) < 1e-3f) return -1;
    return static_cast<int>(std::lround(s[2 * i] / r * kMark)) + kMark;
}

class ManualEngineTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString sine(const char* name, double hz, double amplitude, double seconds, int rate = kRate) {
        const QString path = dir.filePath(name);
        writeWav16(path, rate, 2, static_cast<int>(seconds * rate), [&](int f, int) {
            return static_cast<int>(
                std::lround(amplitude * 32767 * std::sin(2 * kPi * hz * f / rate)));
        });
        return path;
    }
    QString markers(const char* name, double seconds) {
        const QString path = dir.filePath(name);
        writeWav16(path, kRate, 2, static_cast<int>(seconds * kRate), markerSample);
        return path;
    }
    std::unique_ptr<AudioGraph> play(const QString& path, std::int32_t volume = 0) {
        auto g = engine->create();
        g->open(path);
        g->setVolume(volume);
        g->run();
        return g;
    }

    QTemporaryDir dir;
    fakes::FakeSettingsStore settings;
    std::unique_ptr<ManualEngine> engine = openManualEngine(settings, kRate);
    const std::size_t ramp = kRate / 200;  // the engine's gain ramp
    // The master stage's look-ahead: frame i of what runs from the start leaves at i + delay.
    const std::size_t delay = engine->latencyFrames();
};

TEST_F(ManualEngineTest, TwoGraphs_MixedWithTheirVolumes) {
    const QString a = sine("a.wav", 441, 0.25, 1.0);
    const QString b = sine("b.wav", 1102.5, 0.3, 1.0);
    auto ga = play(a, 0);
    auto gb = play(b, -600);  // 6 dB down: gain 10^(-0.3)
    const auto out = render(*engine, kRate / 2 + delay);

    const double gainB = std::pow(10.0, -0.3);
    double worst = 0;
    for (std::size_t i = ramp; i < kRate / 2; ++i) {
        const double sa = std::lround(0.25 * 32767 * std::sin(2 * kPi * 441 * i / kRate)) / 32768.0;
        const double sb =
            std::lround(0.3 * 32767 * std::sin(2 * kPi * 1102.5 * i / kRate)) / 32768.0;
        worst = std::max(worst, std::fabs(out[2 * (i + delay)] - (sa + gainB * sb)));
        worst = std::max(worst, std::fabs(out[2 * (i + delay) + 1] - (sa + gainB * sb)));
    }
    EXPECT_LT(worst, 1e-6);
}

TEST_F(ManualEngineTest, VolumeStep_NoJumpLargerThanTheSignalsOwn) {
    struct Step {
        std::int32_t from, to;
    };
    const Step steps[] = {{0, -100}, {-500, -600}, {0, -2000}, {0, -10000}, {-5000, 0}};
    const QString path = sine("s.wav", 1000, 0.5, 2.0);
    // The steepest slope of the sine itself at full gain.
    const double own = 2 * kPi * 1000 / kRate * 0.5;
    for (const Step& s : steps) {
        auto g = play(path, s.from);
        auto before = render(*engine, kRate / 10);
        g->setVolume(s.to);
        auto after = render(*engine, kRate / 10);
        before.insert(before.end(), after.begin(), after.end());
        double jump = 0;
        for (std::size_t i = ramp + 1; i < before.size() / 2; ++i)
            jump = std::max(jump, double(std::fabs(before[2 * i] - before[2 * i - 2])));
        EXPECT_LE(jump, own * 1.001) << s.from << " -> " << s.to;
        // The new volume holds once the ramp is over.
        const double level = rms(after, delay + ramp + 100, after.size() / 2);
        if (s.to > kVolumeSilent)
            EXPECT_NEAR(dB(level / (0.5 / std::sqrt(2.0))), s.to / 100.0, 0.05)
                << s.from << " -> " << s.to;
        else
            EXPECT_EQ(level, 0.0);
        g->stop();
    }
}

TEST_F(ManualEngineTest, VolumeMinus5000_Is50DbDown) {
    const QString path = sine("s.wav", 1000, 0.5, 1.0);
    auto loud = play(path, 0);
    const auto full = render(*engine, kRate / 2);
    loud->stop();
    auto quiet = play(path, -5000);
    const auto down = render(*engine, kRate / 2);
    EXPECT_NEAR(dB(rms(down, ramp, kRate / 2) / rms(full, ramp, kRate / 2)), -50.0, 0.01);
}

TEST_F(ManualEngineTest, Volume_OutsideRangeIsAnErrorAndKeepsTheLastValue) {
    auto g = engine->create();
    for (std::int32_t good : {0, -1, -5000, -10000}) {
        g->setVolume(good);
        EXPECT_EQ(g->volume(), good);
    }
    for (std::int32_t bad : {1, 100, -10001, INT_MIN, INT_MAX})
        EXPECT_THROW(g->setVolume(bad), AudioError) << bad;
    EXPECT_EQ(g->volume(), -10000);
}

TEST_F(ManualEngineTest, Seek_To7Seconds_Reads7000AndPlaysFromThere) {
    auto g = play(markers("m.wav", 10.0));
    render(*engine, kRate + delay);
    EXPECT_NEAR(g->position(), 1.0, 1e-9);

    g->seek(7);
    EXPECT_NEAR(g->position(), 7.000, 1e-9);
    render(*engine, delay);  // what was mixed before the seek
    const auto out = render(*engine, kRate / 10);
    EXPECT_NEAR(g->position(), 7.100, 1e-9);
    // Every frame heard after the seek is the file's, in order from 7 s.
    int checked = 0, wrong = 0;
    for (std::size_t i = 0; i < kRate / 10; ++i) {
        const int m = markerAt(out, i);
        if (m < 0) continue;
        ++checked;
        if (m != (7 * kRate + static_cast<int>(i)) % kPeriod) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(checked, kRate / 10 - 10);
}

TEST_F(ManualEngineTest, SeekBeforeRun_StartsThere) {
    auto g = engine->create();
    g->open(markers("m.wav", 5.0));
    g->seek(2);
    EXPECT_NEAR(g->position(), 2.0, 1e-9);
    g->run();
    const auto out = render(*engine, 1000);
    EXPECT_EQ(markerAt(out, 500 + delay), (2 * kRate + 500) % kPeriod);
}

TEST_F(ManualEngineTest, PauseAndResume_LoseAndRepeatNoFrame) {
    auto g = play(markers("m.wav", 3.0));
    std::vector<float> all = render(*engine, kRate / 2);
    g->pause();
    const double pausedAt = g->position();
    auto paused = render(*engine, kRate / 4);
    // Sound stops after the ramp-out; the position stays put while paused.
    EXPECT_EQ(rms(paused, delay + ramp + 1, kRate / 4), 0.0);
    const double heldAt = g->position();
    EXPECT_NEAR(heldAt, pausedAt, double(delay + ramp + 1) / kRate);
    render(*engine, kRate / 4);
    EXPECT_EQ(g->position(), heldAt);
    g->run();
    auto resumed = render(*engine, kRate / 2 + delay);
    EXPECT_NEAR(g->position(), heldAt + 0.5 + double(delay) / kRate, 1e-9);

    all.insert(all.end(), paused.begin(), paused.end());
    all.insert(all.end(), resumed.begin(), resumed.end());
    int expected = 0, heard = 0;
    for (std::size_t i = delay; i < all.size() / 2; ++i) {
        if (std::fabs(all[2 * i + 1]) == 0.0f) continue;  // the pause
        const int m = markerAt(all, i);
        if (m < 0) {  // too quiet to read at the very edge of a ramp: still one frame
            expected = (expected + 1) % kPeriod;
            continue;
        }
        ASSERT_EQ(m, expected) << "output frame " << i;
        expected = (expected + 1) % kPeriod;
        ++heard;
    }
    EXPECT_EQ(expected, static_cast<int>(std::lround(g->position() * kRate)) % kPeriod);
    EXPECT_GT(heard, kRate - 100);
}

TEST_F(ManualEngineTest, EndOfFile_PositionReachesTheDuration) {
    auto g = play(sine("s.wav", 440, 0.5, 1.0));
    EXPECT_DOUBLE_EQ(g->duration(), 1.0);
    render(*engine, kRate / 2);
    EXPECT_LT(g->position(), g->duration());
    const auto tail = render(*engine, kRate);
    EXPECT_GE(g->position(), g->duration());
    EXPECT_EQ(rms(tail, kRate / 2 + delay + 10, kRate), 0.0);  // nothing after the end
}

TEST_F(ManualEngineTest, EmptyGraph_PositionZeroAndRunIsAnError) {
    auto g = engine->create();
    EXPECT_EQ(g->position(), 0.0);
    EXPECT_EQ(g->duration(), 0.0);
    EXPECT_THROW(g->run(), AudioError);
    g->pause();
    g->stop();
}

TEST_F(ManualEngineTest, OverlappingFullScaleSongs_LimitedSmoothlyNotClipped) {
    const QString path = sine("s.wav", 100, 1.0, 2.0);
    auto a = play(path);
    auto b = play(path);  // in phase: the sum peaks at twice full scale
    const auto out = render(*engine, kRate);
    double peak = 0;
    int atFullScale = 0;
    for (float v : out) {
        peak = std::max(peak, double(std::fabs(v)));
        if (std::fabs(v) >= 0.9999f) ++atFullScale;
    }
    // Scaled by the look-ahead master stage: never at full scale, not even on the first peak.
    EXPECT_LT(peak, 0.99);
    EXPECT_EQ(atFullScale, 0);
    // The shape stays a sine: after the first peak, the level is about half the sum's.
    EXPECT_NEAR(rms(out, kRate / 2, kRate), 1.0 / std::sqrt(2.0), 0.05);
}

TEST_F(ManualEngineTest, Rendering_IsRepeatableBitForBit) {
    const QString mp3 = fixture("mp3_vbr_xing.mp3");
    std::vector<float> runs[2];
    for (auto& run : runs) {
        auto e = openManualEngine(settings, 48000);
        auto a = e->create();
        a->open(mp3);
        a->run();
        auto b = e->create();
        b->open(mp3);
        b->setVolume(-700);
        b->seek(1);
        b->run();
        run.resize(48000 * 2 * 3);
        for (int i = 0; i < 3 * 48; ++i) {
            e->render(run.data() + i * 2000, 1000);
            if (i == 50) a->setVolume(-300);
        }
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    EXPECT_EQ(std::memcmp(runs[0].data(), runs[1].data(), runs[0].size() * sizeof(float)), 0);
    EXPECT_GT(rms(runs[0], 0, 48000 * 3), 0.05);
}

}  // namespace
