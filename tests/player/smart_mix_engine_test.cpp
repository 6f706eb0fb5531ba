// The mix on the music on the real engine, rendered by its manual backend one tick at a time,
// with songs analysed by the real worker: silent ends and starts are mixed over with no dead
// air, exact to the frame, and songs of uneven loudness are heard at the same loudness.
#include <gtest/gtest.h>

#include <ebur128.h>

#include <QTemporaryDir>
#include <cmath>
#include <numbers>
#include <vector>

#include "app/song_analyses_worker.h"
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
constexpr int kBlock = kRate / 10;  // one timer tick of sound

// Silence, a sine at `peakDbfs` on both channels, silence.
void writeSong(const QString& path, double leadS, double toneS, double trailS, double hz,
               double peakDbfs = -12) {
    const int lead = static_cast<int>(leadS * kRate), tone = static_cast<int>(toneS * kRate);
    const double amp = 32767 * std::pow(10.0, peakDbfs / 20);
    ASSERT_TRUE(fakes::writeWav16(
        path, kRate, 2, lead + tone + static_cast<int>(trailS * kRate), [&](int i, int) {
            if (i < lead || i >= lead + tone) return 0;
            return static_cast<int>(
                std::lround(amp * std::sin(2 * std::numbers::pi * hz * i / kRate)));
        }));
}

// A player in Auto next over the folder's songs on the manual engine, its songs analysed ahead.
class SmartMixEngine : public ::testing::Test {
  protected:
    void play(const QStringList& names, float mixStart, float mixLength,
              const player::MixOptions& options, double seconds) {
        list.folder = dir.path() + "/";
        list.setEntries(names);
        for (const QString& n : names) analyses.request(dir.filePath(n));
        analyses.waitIdle();
        player::Player p(list, *engine, random, dialogs, time);
        p.restoreDisplayDefaults();
        p.setMix(mixStart, mixLength);
        p.setSongAnalyses(&analyses);
        p.setMixOptions(options);
        p.resetDeckA();
        p.resetDeckB();
        p.selectMode(player::PlayMode::AutoNext);
        list.setListIndex(0);
        p.playSelected();
        std::vector<float> block(2 * kBlock);
        std::vector<float> lead(2 * static_cast<std::size_t>(engine->latencyFrames()));
        engine->render(lead.data(), lead.size() / 2);
        for (int k = 0; k < seconds * 10; ++k) {
            std::fill(block.begin(), block.end(), 0.0f);
            engine->render(block.data(), kBlock);
            sound.insert(sound.end(), block.begin(), block.end());
            time.advance(100);
            p.tick();
        }
    }
    std::vector<double> left() const {
        std::vector<double> x(kRate / 100, 0.0);  // measured as every later onset is
        for (std::size_t i = 0; i < sound.size() / 2; ++i) x.push_back(sound[2 * i]);
        return x;
    }
    // Integrated EBU R128 loudness of [from, to) seconds of what was rendered.
    double loudness(double from, double to) const {
        ebur128_state* st = ebur128_init(2, kRate, EBUR128_MODE_I);
        const auto a = static_cast<std::size_t>(from * kRate),
                   b = static_cast<std::size_t>(to * kRate);
        ebur128_add_frames_float(st, sound.data() + 2 * a, b - a);
        double lufs = 0;
        ebur128_loudness_global(st, &lufs);
        ebur128_destroy(&st);
        return lufs;
    }

    QTemporaryDir dir;
    fakes::FakeSettingsStore settings;
    std::unique_ptr<platform::audio::ManualEngine> engine =
        platform::audio::openManualEngine(settings, kRate);
    platform::VirtualTime time;
    fakes::FakeRandom random;
    fakes::FakeDialogs dialogs;
    library::FileList list;
    app::WorkerAnalyses analyses{platform::audio::AnalysisCache(dir.filePath("cache"))};
    std::vector<float> sound;
};

TEST_F(SmartMixEngine, SilentEndAndStart_MixedOnTheMusicToTheFrame) {
    // 8 s of silence after the first song's sound, 3 s before the second's; MixStart 5.
    writeSong(dir.filePath("a.wav"), 0, 10, 8, 400);
    writeSong(dir.filePath("b.wav"), 3, 6, 0, 600);
    play({"a.wav", "b.wav"}, 5, 3, {true, player::FadeCurve::Db, false}, 8);
    const auto x = left();
    const double amp = std::pow(10.0, -12 / 20.0);
    const std::size_t first = audiotest::toneOnset(x, kRate, 400, amp);
    const std::size_t second = audiotest::toneOnset(x, kRate, 600, amp);
    // Its first sound where the first song's sound ends less MixStart: 10 - 5 s.
    EXPECT_NEAR((double(second) - double(first)) / kRate, 5.0, 0.005);
}

TEST_F(SmartMixEngine, SmartMixOff_TheFilesEndsAndTheirSilence) {
    writeSong(dir.filePath("a.wav"), 0, 10, 8, 400);
    writeSong(dir.filePath("b.wav"), 3, 6, 0, 600);
    play({"a.wav", "b.wav"}, 5, 3, {false, player::FadeCurve::Db, false}, 17);
    const auto x = left();
    const double amp = std::pow(10.0, -12 / 20.0);
    const std::size_t first = audiotest::toneOnset(x, kRate, 400, amp);
    const std::size_t second = audiotest::toneOnset(x, kRate, 600, amp);
    // At 18 - 5 s, then its own 3 s of silence: 6 s of dead air after the first song's sound.
    EXPECT_NEAR((double(second) - double(first)) / kRate, 16.0, 0.005);
}

TEST_F(SmartMixEngine, LoudnessMatch_LoudThenQuietBothHeardAtTheTarget) {
    writeSong(dir.filePath("loud.wav"), 0, 6, 0, 1000, -8);
    writeSong(dir.filePath("quiet.wav"), 0, 6, 0, 1000, -24);
    play({"loud.wav", "quiet.wav"}, 1, 0.5, {false, player::FadeCurve::Db, true}, 11);
    EXPECT_NEAR(loudness(0.5, 4.5), -18, 1.0);
    EXPECT_NEAR(loudness(6.0, 10.5), -18, 1.0);
}

TEST_F(SmartMixEngine, LoudnessMatchOff_SongsKeepTheirOwnLevels) {
    writeSong(dir.filePath("loud.wav"), 0, 6, 0, 1000, -8);
    writeSong(dir.filePath("quiet.wav"), 0, 6, 0, 1000, -24);
    play({"loud.wav", "quiet.wav"}, 1, 0.5, {false, player::FadeCurve::Db, false}, 11);
    EXPECT_NEAR(loudness(0.5, 4.5), -8, 1.0);
    EXPECT_NEAR(loudness(6.0, 10.5), -24, 1.0);
}

}  // namespace
