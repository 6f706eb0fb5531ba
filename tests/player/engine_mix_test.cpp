// Three generated songs in Auto next on the real engine, rendered by its manual backend one
// timer tick at a time: each next song starts right after its mix point at full volume, and the
// outgoing one follows the fade ramp down and stops on the tick the ramp predicts.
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

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = kRate / 10;   // one timer tick of sound
constexpr int kSkip = kRate / 100;   // past the engine's 5 ms gain ramp
constexpr double kAmplitude = 0.25;  // of each generated tone
// The mix points fall between ticks (5.05 s into each song), so a start's few frames of output
// latency never move them to another tick.
constexpr double kSongSeconds = 8.05;
constexpr int kTicksPerSong = 51;  // from one start to the next
// Whole cycles in the measured 90 ms, so the three tones do not leak into each other.
constexpr double kPitches[3] = {400, 600, 900};

// A 16-bit stereo WAV file holding one sine tone.
void writeTone(const QString& path, double hz) {
    const int frames = static_cast<int>(kSongSeconds * kRate);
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
    list.Text2 = dir.path() + "/";
    list.setEntries({"t0.wav", "t1.wav", "t2.wav"});
    player::Player p(list, *engine, random, dialogs, time);
    p.restoreDisplayDefaults();  // the slider's minimum 1, as start-up sets it
    p.setMix(3, 2);              // 21 steps of 5000 / 21: 2.38 dB a tick
    p.ResetDeckA();
    p.ResetDeckB();
    p.selectMode(player::PlayMode::AutoNext);
    list.setListIndex(0);
    p.list1_DblClick();
    ASSERT_DOUBLE_EQ(p.state().A.Duration, kSongSeconds);

    // levels[k][s]: song s in the block rendered after tick k - 1 (block 1 follows the start).
    const int blocks = 185;
    std::vector<std::array<double, 3>> levels(blocks + 1);
    std::vector<bool> fadingA(blocks + 1), fadingB(blocks + 1);
    std::vector<float> block(2 * kBlock);
    // What the master stage's look-ahead holds first, so each block is one tick as heard.
    std::vector<float> lead(2 * static_cast<std::size_t>(engine->latencyFrames()));
    engine->render(lead.data(), lead.size() / 2);
    for (int k = 1; k <= blocks; ++k) {
        std::fill(block.begin(), block.end(), 0.0f);
        engine->render(block.data(), kBlock);
        for (int s = 0; s < 3; ++s)
            levels[k][static_cast<std::size_t>(s)] = levelDb(block, kPitches[s]);
        time.advance(100);
        p.Timer1_Timer();
        fadingA[k] = p.state().A.Fading;
        fadingB[k] = p.state().B.Fading;
    }

    // Song s starts on the tick 51 s (the first after 5.05 s = 8.05 - MixStart into the song
    // before), is heard from the next block at full volume, and fades from the tick after.
    for (int s = 0; s < 3; ++s) {
        const int startTick = kTicksPerSong * s;
        SCOPED_TRACE(testing::Message() << "song " << s);
        if (s > 0) {
            EXPECT_LT(levels[startTick][s], -80) << "not before its mix point";
        }
        // Full volume from the first block after its start until the tick after its own mix
        // point (the last song: to its end).
        const int fullUntil = s < 2 ? kTicksPerSong * (s + 1) + 1 : 182;
        for (int k = startTick + 1; k <= fullUntil; ++k)
            ASSERT_NEAR(levels[k][s], 0.0, 0.2) << "block " << k;
        if (s == 2) continue;
        // Fading: the ramp 0, -238, ... -4998 reaches -5236 on the 22nd tick, which stops it.
        const int mix = kTicksPerSong * (s + 1);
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
    // The last song has no next one and plays to its end, 8.05 s after tick 102.
    EXPECT_LT(levels[184][2], -80);
    EXPECT_LT(levels[184][0], -80);
    EXPECT_LT(levels[184][1], -80);
}

}  // namespace
