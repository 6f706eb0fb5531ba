// The looping tone buffer mixed with the graphs, and seeking in compressed and MIDI files.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio/manual_engine.h"
#include "tests/platform/audio/audio_test_support.h"

using namespace platform::audio;
using namespace audiotest;

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<std::int16_t> calibrationTone() {
    // As the recorder's calibration writes it: 17000 x sin(n degrees), 490 whole periods.
    std::vector<std::int16_t> s(176400);
    for (std::size_t n = 0; n < s.size(); ++n)
        s[n] = static_cast<std::int16_t>(std::nearbyint(17000 * std::sin(n * kPi / 180)));
    return s;
}

TEST(ToneBuffer, LoopsWithoutASeam_AtTheEngineRate) {
    for (int rate : {44100, 48000}) {
        SCOPED_TRACE(rate);
        fakes::FakeSettingsStore settings;
        auto engine = openManualEngine(settings, rate);
        auto tone = engine->createToneBuffer(PcmFormat{44100, 1, 16}, 352800);
        const auto samples = calibrationTone();
        tone->write(samples.data(), 352800);
        EXPECT_EQ(rms(render(*engine, 1000), 0, 1000), 0.0);  // not playing yet
        tone->playLooping();
        // Past the loop point at 4 s: the sine goes on with no jump bigger than its own slope.
        const auto out = render(*engine, static_cast<std::size_t>(rate) * 9 / 2);
        const double amplitude = 17000 / 32768.0;
        const double slope = 2 * kPi * 122.5 / rate * amplitude;
        double jump = 0, peak = 0;
        for (std::size_t i = 1; i < out.size() / 2; ++i) {
            jump = std::max(jump, double(std::fabs(out[2 * i] - out[2 * i - 2])));
            peak = std::max(peak, double(std::fabs(out[2 * i])));
        }
        EXPECT_LE(jump, slope * 1.01);
        EXPECT_NEAR(peak, amplitude, 0.002);
        EXPECT_EQ(out[0], out[1]);  // mono on both sides
        tone->stop();
        // Silent once the master stage's look-ahead has passed.
        const std::size_t delay = engine->latencyFrames();
        EXPECT_EQ(rms(render(*engine, 1000), delay, 1000), 0.0);
    }
}

TEST(ToneBuffer, MixedWithAPlayingGraph) {
    fakes::FakeSettingsStore settings;
    auto engine = openManualEngine(settings, 44100);
    auto g = engine->create();
    g->open(fixture("tone_1k.wav"));
    g->setVolume(-600);
    g->run();
    auto tone = engine->createToneBuffer(PcmFormat{44100, 1, 16}, 352800);
    const auto samples = calibrationTone();
    tone->write(samples.data(), 352800);
    tone->playLooping();
    const auto out = render(*engine, 44100);
    // Both are there: 0.5 x 10^-0.3 of 1 kHz plus the 17000 tone, summed as uncorrelated.
    const double expected =
        std::sqrt(std::pow(0.5 * std::pow(10, -0.3), 2) / 2 + std::pow(17000 / 32768.0, 2) / 2);
    EXPECT_NEAR(rms(out, 4410, 44100), expected, expected * 0.02);
}

TEST(ToneBuffer, UnsupportedFormatIsACaptureError) {
    fakes::FakeSettingsStore settings;
    auto engine = openManualEngine(settings, 44100);
    EXPECT_THROW(engine->createToneBuffer(PcmFormat{44100, 1, 12}, 1000), CaptureError);
    EXPECT_THROW(engine->createToneBuffer(PcmFormat{44100, 0, 16}, 1000), CaptureError);
    EXPECT_THROW(engine->createToneBuffer(PcmFormat{44100, 1, 16}, 0), CaptureError);
    EXPECT_THROW(engine->createCaptureBuffer(PcmFormat{}, 705600), CaptureError);
}

// After a seek the position reads the target, and the sound then runs out where the rest of
// the file says.
TEST(EngineSeek, CompressedAndMidiFiles_PlayOnFromTheTarget) {
    struct Case {
        const char* file;
        double to;
    };
    const Case cases[] = {{"mp3_vbr_noheader.mp3", 2}, {"mp3_cbr_info.mp3", 3},
                          {"wma_v2.wma", 1},           {"mp4_aac.m4a", 2},
                          {"midi_scale.mid", 4},       {"wav_adpcm_ms.wav", 2}};
    fakes::FakeSettingsStore settings;
    auto engine = openManualEngine(settings, 48000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto g = engine->create();
        g->open(fixture(c.file));
        g->run();
        render(*engine, 24000);
        g->seek(c.to);
        EXPECT_DOUBLE_EQ(g->position(), c.to);
        const auto first = render(*engine, 4800);
        // The position counts what has left the engine: the look-ahead is still inside.
        const double delay = double(engine->latencyFrames()) / 48000;
        EXPECT_NEAR(g->position(), c.to + 0.1 - delay, 1e-9);
        EXPECT_GT(rms(first, 2400, 4800), 0.01);
        std::size_t frames = 4800 - engine->latencyFrames();
        while (g->position() < g->duration() && frames < 48000 * 10) {
            render(*engine, 480);
            frames += 480;
        }
        EXPECT_NEAR(frames / 48000.0, g->duration() - c.to, 0.05);
        g->stop();
    }
}

TEST(EngineSeek, PastTheEnd_ReadsTheDurationAtOnce) {
    fakes::FakeSettingsStore settings;
    auto engine = openManualEngine(settings, 48000);
    auto g = engine->create();
    g->open(fixture("mp3_cbr_noheader.mp3"));
    g->run();
    g->seek(99);
    render(*engine, 4800);
    EXPECT_GE(g->position(), g->duration());
    // And back into the file.
    g->seek(1);
    render(*engine, 4800 + engine->latencyFrames());
    EXPECT_NEAR(g->position(), 1.1, 1e-9);
}

}  // namespace
