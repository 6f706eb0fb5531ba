// Gain curves and trims on top of a graph's volume, computed per sample on the output clock:
// the mixes' power, S and equal-power fades and the loudness match ride on them.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <cstdint>

#include "platform/audio/manual_engine.h"
#include "tests/platform/audio/audio_test_support.h"

using namespace platform::audio;
using namespace audiotest;

namespace {

// Plays generated WAV files through a manually stepped engine and measures the gain in the samples
// that come out. A fade is scheduled by output frame, taken from the graph's own clock, and its
// effect is looked for the engine's latency later in the rendered sound. The levels are compared
// either with a stretch rendered before the fade or with the known value of a constant signal.
constexpr int kRate = 48000;

// White noise of a fixed seed, the same on both channels, at about -12 dBFS RMS.
QString noise(const QString& path, double seconds, std::uint32_t seed) {
    std::uint32_t x = seed;
    writeWav16(path, kRate, 2, static_cast<int>(seconds * kRate), [&x](int, int channel) {
        // Carries the left channel's value over to the right, so the writer has to ask for channel
        // 0 of a frame before channel 1.
        static int held = 0;
        if (channel == 0) {
            // An xorshift step: a seed of 0 would stay 0 and give silence, any other seed never
            // reaches 0.
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            held = static_cast<int>(x % 16001) - 8000;
        }
        return held;
    });
    return path;
}

QString constant(const QString& path, double seconds, int value) {
    writeWav16(path, kRate, 2, static_cast<int>(seconds * kRate),
               [value](int, int) { return value; });
    return path;
}

TEST(FadeGain, ShapesAtTheirEnds) {
    // Times outside 0 to 1 hold the curve's end values: SOut gives 1 at -3 and 0 at 7. Halfway,
    // the power shapes give 0.707 each, whose squares add up to 1.
    struct Case {
        FadeShape shape;
        double t;
        float want;
    } cases[] = {
        {FadeShape::PowerOut, 0, 1},
        {FadeShape::PowerOut, 0.5, std::sqrt(0.5f)},
        {FadeShape::PowerOut, 1, 0},
        {FadeShape::PowerIn, 0, 0},
        {FadeShape::PowerIn, 0.5, std::sqrt(0.5f)},
        {FadeShape::PowerIn, 1, 1},
        {FadeShape::SOut, 0, 1},
        {FadeShape::SOut, 0.5, 0.5f},
        {FadeShape::SOut, 1, 0},
        {FadeShape::SOut, -3, 1},
        {FadeShape::SOut, 7, 0},
        {FadeShape::None, 0.5, 1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(fadeGain(c.shape, c.t), c.want, 1e-6)
            << static_cast<int>(c.shape) << " " << c.t;
}

TEST(FadeCurveEngine, PowerCrossfadeOfUnrelatedNoiseKeepsItsPower) {
    QTemporaryDir dir;
    fakes::FakeSettingsStore settings;
    auto e = openManualEngine(settings, kRate);
    const std::size_t delay = e->latencyFrames();
    auto out = e->create(), in = e->create();
    out->open(noise(dir.filePath("a.wav"), 6, 12345));
    in->open(noise(dir.filePath("b.wav"), 6, 987654));
    out->run();
    std::vector<float> sound = render(*e, kRate);  // 1 s of the outgoing song alone
    // The output frame at which the outgoing song reaches 2 s. It still lies ahead after the one
    // second rendered so far, so both fades and the second song's start can be set on the same
    // frame.
    const std::int64_t mix = out->outputFrameAt(2.0);
    const double length = 2.0;
    out->setFade(FadeShape::PowerOut, mix, length);
    in->setFade(FadeShape::PowerIn, mix, length);
    in->runAt(mix);
    const auto rest = render(*e, 5 * kRate);  // the overlap, then a second of the new song
    sound.insert(sound.end(), rest.begin(), rest.end());

    const std::size_t from = static_cast<std::size_t>(mix) + delay;
    ASSERT_LE(from + 3 * kRate, sound.size() / 2);
    // The reference level skips the first quarter second, where the latency leaves silence.
    const double alone = rms(sound, kRate / 4, kRate);
    double low = 1e9, high = -1e9;
    constexpr std::size_t kWindow = kRate / 20;
    // Steps through the 2 s overlap in 50 ms windows, 40 in all, so a short dip or bump cannot
    // hide in an average over the whole fade.
    for (std::size_t w = from; w + kWindow <= from + 2 * kRate; w += kWindow) {
        const double level = dB(rms(sound, w, w + kWindow) / alone);
        low = std::min(low, level);
        high = std::max(high, level);
    }
    // Powers of unrelated signals add: halfway, 0.5 + 0.5 = 1, or 0 dB. Linear gains of 0.5 each
    // would give 0.25 + 0.25, a dip of 3 dB, and fail here.
    EXPECT_GT(low, -1.0);
    EXPECT_LT(high, 1.0);
    // After the fade only the incoming song is heard, at its full level.
    EXPECT_NEAR(dB(rms(sound, from + 2 * kRate + kWindow, from + 3 * kRate) / alone), 0, 0.5);
    EXPECT_NEAR(out->volume(), kVolumeFull, 0) << "the curve is on top of the volume";
}

TEST(FadeCurveEngine, SFadeFollowsItsCurveFromItsFrame) {
    QTemporaryDir dir;
    fakes::FakeSettingsStore settings;
    auto e = openManualEngine(settings, kRate);
    const std::size_t delay = e->latencyFrames();
    auto g = e->create();
    g->open(constant(dir.filePath("c.wav"), 4, 8000));
    g->run();
    render(*e, kRate / 10);
    const std::int64_t at = g->outputFrameAt(1.0);
    g->setFade(FadeShape::SOut, at, 1.0);
    const auto sound = render(*e, 3 * kRate);
    const std::size_t base = static_cast<std::size_t>(kRate / 10);
    // The first tenth of a second was rendered and dropped, so the buffer starts at output frame
    // 4,800, and base is taken off after the latency is added. Dividing by the constant input
    // leaves the gain alone.
    auto gainAt = [&](std::int64_t frame) {
        return sound[2 * (static_cast<std::size_t>(frame) + delay - base)] / (8000.0f / 32768.0f);
    };
    EXPECT_NEAR(gainAt(at - 10), 1.0, 1e-3);
    EXPECT_NEAR(gainAt(at + kRate / 2), 0.5, 1e-3);
    EXPECT_NEAR(gainAt(at + kRate / 4), fadeGain(FadeShape::SOut, 0.25), 1e-3);
    EXPECT_NEAR(gainAt(at + kRate + 10), 0.0, 1e-6);
}

TEST(FadeCurveEngine, TrimRaisesAndLowersOnTopOfTheVolume) {
    QTemporaryDir dir;
    fakes::FakeSettingsStore settings;
    const QString file = constant(dir.filePath("c.wav"), 2, 4000);
    // Volume and trim are in hundredths of a decibel and add up: -500 with +500 is 0 dB. The input
    // of 4000 leaves headroom, as +6 dB brings it only to about 7,981 of 32,768.
    struct Case {
        std::int32_t volume, trim;
        double wantDb;
    } cases[] = {{0, 600, 6}, {0, -1200, -12}, {-500, 500, 0}, {-300, 0, -3}};
    for (const Case& c : cases) {
        auto e = openManualEngine(settings, kRate);
        auto g = e->create();
        g->open(file);
        g->setVolume(c.volume);
        g->setTrim(c.trim);
        g->run();
        const auto sound = render(*e, kRate / 2);
        EXPECT_NEAR(dB(rms(sound, kRate / 4, kRate / 2) / (4000.0 / 32768.0)), c.wantDb, 0.05)
            << c.volume << " " << c.trim;
    }
    auto e = openManualEngine(settings, kRate);
    auto g = e->create();
    // The limit itself is not tested, only that one step beyond it is refused on either side.
    EXPECT_THROW(g->setTrim(kTrimLimit + 1), AudioError);
    EXPECT_THROW(g->setTrim(-kTrimLimit - 1), AudioError);
}

}  // namespace
