// Three generated songs in Auto next on the real engine, rendered by its manual backend one
// timer tick at a time: each next song starts on the very frame of its mix point at full
// volume, and the outgoing one follows the fade ramp down and stops on the tick the ramp
// predicts.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "library/file_list.h"
#include "platform/audio/manual_engine.h"
#include "platform/virtual_timers.h"
#include "player/player.h"
#include "tests/fakes/fake_dialogs.h"
#include "tests/fakes/fake_random.h"
#include "tests/fakes/fake_settings_store.h"
#include "tests/fakes/wav_fixture.h"
#include "tests/platform/audio/monitor_recording.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = kRate / 10;   // one timer tick of sound
constexpr int kSkip = kRate / 100;   // past the engine's 5 ms gain ramp
constexpr double kAmplitude = 0.25;  // of each generated tone
// Each song starts 5.03 s into the one before (8.03 - MixStart): between two ticks.
constexpr double kSongSeconds = 8.03;
constexpr double kStartEvery = kSongSeconds - 3;
// The tick that makes song s current: the first at or after its start.
int adoptTick(int s) {
    return static_cast<int>(std::ceil(kStartEvery * s * 10 - 1e-6));
}
// Whole cycles in the measured 90 ms, so the three tones do not leak into each other.
constexpr double kPitches[3] = {400, 600, 900};

// A 16-bit stereo WAV file holding one sine tone.
void writeTone(const QString& path, double hz) {
    const int frames = static_cast<int>(std::lround(kSongSeconds * kRate));
    ASSERT_TRUE(fakes::writeWav16(path, kRate, 2, frames, [hz](int i, int) {
        const double x = kAmplitude * std::sin(2 * std::numbers::pi * hz * i / kRate);
        return static_cast<int>(std::lround(x * 32767));
    }));
}

// Level of one tone in a block (left channel, after the ramp), in dB against the generated tone.
double levelDb(const std::vector<float>& block, double hz) {
    double re = 0, im = 0;
    const int n = kBlock - kSkip;
    for (int i = 0; i < n; ++i) {
        const double x = block[static_cast<std::size_t>(2 * (kSkip + i))];
        const double ph = 2 * std::numbers::pi * hz * i / kRate;
        re += x * std::cos(ph);
        im += x * std::sin(ph);
    }
    const double amplitude = 2 * std::hypot(re, im) / n;
    return 20 * std::log10(std::max(amplitude, 1e-12) / kAmplitude);
}

// The first frame where the tone at `hz` reaches half its level over the 10 ms before it: the
// same lag after every onset. Over 10 ms the tones (multiples of 100 Hz) do not see each other.
std::size_t onset(const std::vector<double>& x, double hz) {
    return audiotest::toneOnset(x, kRate, hz, kAmplitude);
}

TEST(PlayerEngine, AutoNextThreeSongs_MixPointsAndRampsInRenderedSound) {
    QTemporaryDir dir;
    for (int i = 0; i < 3; ++i)
        writeTone(dir.filePath(QStringLiteral("t%1.wav").arg(i)), kPitches[i]);

    fakes::FakeSettingsStore settings;
    auto engine = platform::audio::openManualEngine(settings, kRate);
    platform::VirtualTime time;
    fakes::FakeRandom random;
    fakes::FakeDialogs dialogs;
    library::FileList list;
    list.folder = dir.path() + "/";
    list.setEntries({"t0.wav", "t1.wav", "t2.wav"});
    player::Player p(list, *engine, random, dialogs, time);
    p.restoreDisplayDefaults();  // the slider's minimum 1, as start-up sets it
    p.setMix(3, 2);              // 21 steps of 5000 / 21: 2.38 dB a tick
    p.resetDeckA();
    p.resetDeckB();
    p.selectMode(player::PlayMode::AutoNext);
    list.setListIndex(0);
    p.playSelected();
    ASSERT_DOUBLE_EQ(p.state().A.Duration, kSongSeconds);

    // levels[k][s]: song s in the block rendered after tick k - 1 (block 1 follows the start).
    const int blocks = 185;
    std::vector<std::array<double, 3>> levels(blocks + 1);
    std::vector<bool> fadingA(blocks + 1), fadingB(blocks + 1);
    std::vector<float> block(2 * kBlock);
    // Left channel of every block, after 10 ms of silence so the first onset is measured as
    // the others are.
    std::vector<double> heard(kRate / 100, 0.0);
    // What the master stage's look-ahead holds first, so each block is one tick as heard.
    std::vector<float> lead(2 * static_cast<std::size_t>(engine->latencyFrames()));
    engine->render(lead.data(), lead.size() / 2);
    for (int k = 1; k <= blocks; ++k) {
        std::fill(block.begin(), block.end(), 0.0f);
        engine->render(block.data(), kBlock);
        for (int i = 0; i < kBlock; ++i) heard.push_back(block[static_cast<std::size_t>(2 * i)]);
        for (int s = 0; s < 3; ++s)
            levels[k][static_cast<std::size_t>(s)] = levelDb(block, kPitches[s]);
        time.advance(100);
        p.tick();
        fadingA[k] = p.state().A.Fading;
        fadingB[k] = p.state().B.Fading;
    }

    // Song s is heard from 5.03 s x s on: its first frame is mixed where the song before reaches
    // its mix point (a tick-late start would be up to 4800 frames out; the onset measure itself
    // moves a few frames with what else sounds).
    const std::size_t first = onset(heard, kPitches[0]);
    for (int s = 1; s < 3; ++s)
        EXPECT_NEAR(double(onset(heard, kPitches[s])) - double(first), kStartEvery * s * kRate,
                    10.0)
            << "song " << s;

    // Silent in the blocks before its start, at full volume in those after until the tick
    // after the next song's start (the last song: to its end), and fading from that tick.
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(testing::Message() << "song " << s);
        const int startBlock = static_cast<int>(kStartEvery * s * 10 + 1e-6) + 1;  // begins in it
        for (int k = 1; k < startBlock; ++k)
            ASSERT_LT(levels[k][s], -40) << "not before its mix point: block " << k;
        const int fullUntil = s < 2 ? adoptTick(s + 1) + 1 : 180;
        for (int k = startBlock + 1; k <= fullUntil; ++k)
            ASSERT_NEAR(levels[k][s], 0.0, 0.2) << "block " << k;
        if (s == 2) continue;
        // Fading: the ramp 0, -238, ... -4998 reaches -5236 on the 22nd tick, which stops it.
        const int mix = adoptTick(s + 1);
        auto& fading = s % 2 == 0 ? fadingA : fadingB;
        if (getenv("PLAYER_ENGINE_LEVELS"))
            for (int k = mix - 1; k <= mix + 24; ++k)
                std::printf("song %d block %d: %.2f dB\n", s, k, levels[k][s]);
        for (int t = 1; t <= 21; ++t) {
            ASSERT_TRUE(fading[mix + t]) << "tick " << mix + t;
            ASSERT_NEAR(levels[mix + 1 + t][s], -2.38 * t, 0.2) << "block " << mix + 1 + t;
        }
        EXPECT_FALSE(fading[mix + 22]);
        EXPECT_NEAR(levels[mix + 22][s], -49.98, 0.2);
        EXPECT_LT(levels[mix + 23][s], -80) << "stopped on the 22nd tick of its fade";
    }
    // The last song has no next one and plays to its end, 8.03 s after 10.06 s.
    EXPECT_LT(levels[183][2], -80);
    EXPECT_LT(levels[183][0], -80);
    EXPECT_LT(levels[183][1], -80);
}

}  // namespace
