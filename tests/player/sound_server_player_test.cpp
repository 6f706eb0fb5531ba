// The player on the test sound server, ticking in real time: tone songs in Auto next and Random
// each heard on the monitor exactly at their mix point, a loud overlap limited without a
// flattened peak, and an album cut from one recording heard as that recording with gapless on.
#include <gtest/gtest.h>

#include <QHash>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>
#include <thread>

#include "library/file_list.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/song_tags.h"
#include "platform/random.h"
#include "platform/virtual_timers.h"
#include "player/player.h"
#include "tests/fakes/continuous_signal.h"
#include "tests/fakes/fake_dialogs.h"
#include "tests/fakes/fake_settings_store.h"
#include "tests/fakes/wav_fixture.h"
#include "tests/platform/audio/audio_test_support.h"
#include "tests/platform/audio/monitor_recording.h"

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 48000;

struct Tone {
    double hz, amplitude;
};

// A player on the sdl backend with songs of two summed sines, ticked every 100 ms of wall time
// while parec records the monitor.
class SoundServerPlayer : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!audiotest::haveSoundServer()) GTEST_SKIP() << "needs scripts/with-sound-server";
        lock.emplace();
        system = platform::audio::openAudioSystem(settings, platform::audio::Backend::device);
        ASSERT_TRUE(system->statusMessage().isEmpty()) << system->statusMessage().toStdString();
        list.folder = dir.path() + "/";
        p.emplace(list, *system, random, dialogs, clock);
        p->restoreDisplayDefaults();
        p->resetDeckA();
        p->resetDeckB();
    }

    void songs(const std::vector<std::pair<Tone, Tone>>& tones, double seconds) {
        QStringList names;
        for (std::size_t i = 0; i < tones.size(); ++i) {
            names << QStringLiteral("t%1.wav").arg(i);
            const auto [a, b] = tones[i];
            fakes::writeWav16(dir.filePath(names.back()), kRate, 2,
                              static_cast<int>(std::lround(seconds * kRate)), [=](int f, int) {
                                  const double t = double(f) / kRate;
                                  const double x =
                                      a.amplitude * std::sin(2 * std::numbers::pi * a.hz * t) +
                                      b.amplitude * std::sin(2 * std::numbers::pi * b.hz * t);
                                  return static_cast<int>(std::lround(x * 32767));
                              });
        }
        list.setEntries(names);
    }

    // Starts the first entry, then ticks for `seconds` and returns what the monitor heard.
    // Every `lateEvery`-th tick comes `lateBy` late, as on a busy machine: the starts are
    // scheduled on the output's frames, so a late tick must not move what is heard.
    std::vector<double> play(double seconds, int captureRate, int lateEvery = 0,
                             std::chrono::milliseconds lateBy = 0ms) {
        audiotest::MonitorRecording rec(dir.filePath("heard.raw"), captureRate);
        EXPECT_TRUE(rec.started());
        EXPECT_TRUE(rec.waitUntilListening());
        list.setListIndex(0);
        p->playSelected();
        auto next = std::chrono::steady_clock::now();
        for (int tick = 0; tick < seconds * 10; ++tick) {
            next += 100ms;
            const bool late = lateEvery > 0 && tick % lateEvery == lateEvery - 1;
            std::this_thread::sleep_until(late ? next + lateBy : next);
            p->tick();
        }
        p->stop();
        std::this_thread::sleep_for(100ms);
        return rec.finish();
    }

    std::optional<audiotest::SoundServerLock> lock;
    QTemporaryDir dir;
    fakes::FakeSettingsStore settings;
    std::unique_ptr<platform::audio::AudioSystem> system;
    platform::FastRandom random;
    fakes::FakeDialogs dialogs;
    platform::VirtualTime clock;
    library::FileList list;
    std::optional<player::Player> p;
};

// Twelve 3 s songs, MixStart 1: each song's onset 2 s after the one before, measured from the
// first song's onset, the last as exact as the first, with every seventh tick 150 ms late.
void expectOnsetsOnTheMixPoints(const std::vector<double>& heard, int songs, double every,
                                double amplitude) {
    const int rate = 8000;
    std::vector<std::size_t> onsets;
    for (int k = 0; k < songs; ++k) {
        onsets.push_back(audiotest::toneOnset(heard, rate, 500 + 200 * k, amplitude));
        ASSERT_LT(onsets.back(), heard.size()) << "song " << k << " was not heard";
    }
    std::sort(onsets.begin(), onsets.end());  // the order the songs were played in
    double worst = 0;
    for (int j = 1; j < songs; ++j) {
        const double late = double(onsets[j] - onsets[0]) / rate - j * every;
        worst = std::max(worst, std::fabs(late));
        EXPECT_NEAR(late, 0.0, 0.005) << "transition " << j;
    }
    std::printf("worst onset off its mix point: %.2f ms over %d transitions\n", worst * 1000,
                songs - 1);
}

std::vector<std::pair<Tone, Tone>> twelveTones(double amplitude) {
    std::vector<std::pair<Tone, Tone>> t;
    for (int k = 0; k < 12; ++k) t.push_back({{500.0 + 200 * k, amplitude}, {1, 0}});
    return t;
}

class SoundServerPlayerModes : public SoundServerPlayer,
                               public ::testing::WithParamInterface<player::PlayMode> {};

TEST_P(SoundServerPlayerModes, TwelveToneSongs_EachHeardOnItsMixPoint) {
    songs(twelveTones(0.3), 3);
    p->setMix(1, 0.5);
    p->selectMode(GetParam());
    const auto heard = play(12 * 2 + 1.5, 8000, 7, 150ms);
    expectOnsetsOnTheMixPoints(heard, 12, 2.0, 0.3);
}

INSTANTIATE_TEST_SUITE_P(Modes, SoundServerPlayerModes,
                         ::testing::Values(player::PlayMode::AutoNext, player::PlayMode::Random),
                         [](const auto& info) {
                             return std::string(
                                 info.param == player::PlayMode::Random ? "Random" : "AutoNext");
                         });

// 47 Hz then 61 Hz, 0.9 of full scale each, overlapping for the 2 s fade: the sum would reach
// 1.8. Limited: never at -0.1 dBFS, no step steeper than the sines' own, and after the
// outgoing song has gone the incoming one at its own level.
TEST_F(SoundServerPlayer, LoudOverlap_LimitedNeverFlattenedBackToUnity) {
    songs({{{47, 0.9}, {1, 0}}, {{61, 0.9}, {1, 0}}}, 8);
    p->setMix(3, 2);
    p->selectMode(player::PlayMode::AutoNext);
    const int rate = 44100;  // the test server's rate: no resampling before the check
    const auto heard = play(5 + 3.5, rate);
    const std::size_t first =
        std::find_if(heard.begin(), heard.end(), [](double v) { return std::fabs(v) > 0.1; }) -
        heard.begin();
    ASSERT_LT(first + rate * 8, heard.size());

    const double minus01dB = std::pow(10.0, -0.1 / 20);
    const double ownSlope = 2 * std::numbers::pi * (47 + 61) * 0.9 / rate + 2.0 / 32768;
    double peak = 0, step = 0;
    for (std::size_t i = first + 1; i < first + rate * 8; ++i) {
        peak = std::max(peak, std::fabs(heard[i]));
        step = std::max(step, std::fabs(heard[i] - heard[i - 1]));
    }
    std::printf("loud overlap: peak %.2f dBFS, steepest step %.5f (the sines' own %.5f)\n",
                audiotest::dB(peak), step, ownSlope);
    EXPECT_LT(peak, minus01dB);
    EXPECT_GT(peak, 0.95) << "the overlap reached the limiter";
    EXPECT_LE(step, ownSlope);
    // The overlap ends when the outgoing deck stops, 22 ticks after 5 s; from 300 ms later the
    // 61 Hz song alone at 0.9, unscaled.
    const std::size_t from = first + static_cast<std::size_t>((5 + 2.3 + 0.3) * rate);
    double alone = 0;
    for (std::size_t i = from; i < first + rate * 8; ++i)
        alone = std::max(alone, std::fabs(heard[i]));
    EXPECT_NEAR(alone, 0.9, 0.002);
}

// The tags read when asked for.
class TagsReadNow : public player::SongTagsSource {
  public:
    void request(const QString& path) override {
        if (!known_.contains(path))
            known_.insert(
                path, platform::audio::readSongTags(path).value_or(platform::audio::SongTags{}));
    }
    std::optional<platform::audio::SongTags> result(const QString& path) const override {
        const auto it = known_.constFind(path);
        if (it == known_.cend()) return std::nullopt;
        return *it;
    }

  private:
    QHash<QString, platform::audio::SongTags> known_;
};

// A chirp under a tone cut into the four FLAC tracks of one album: with gapless on the monitor
// hears the uncut recording, as long as it is and with no step it does not have.
TEST_F(SoundServerPlayer, AlbumCutFromOneRecording_HeardGapless) {
    const int rate = 44100;  // the test server's rate: no resampling before the check
    const int cuts[] = {97'213, 120'077, 88'301, 131'009};
    int total = 0;
    for (int n : cuts) total += n;
    QStringList names;
    int start = 0;
    for (int t = 0; t < 4; ++t) {
        const QString wav = dir.filePath(QString("cut%1.wav").arg(t));
        ASSERT_TRUE(fakes::writeWav16(wav, rate, 2, cuts[t], [&](int i, int) {
            return static_cast<int>(
                std::lround(fakes::signalAt(start + i, rate, total) * 32767.0 / 2));
        }));
        names << QString("%1.flac").arg(t + 1);
        if (!fakes::runTool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", wav, "-metadata",
                                       "album=Continuous", "-metadata",
                                       QString("track=%1").arg(t + 1), dir.filePath(names.back())}))
            GTEST_SKIP() << "ffmpeg missing or failed";
        start += cuts[t];
    }
    list.setEntries(names);
    TagsReadNow tags;
    p->setSongTags(&tags);
    player::MixOptions o;
    o.gapless = true;
    p->setMixOptions(o);
    p->setMix(1, 1);
    p->selectMode(player::PlayMode::AutoNext);
    const auto heard = play(double(total) / rate + 1.0, rate);

    // The recording's first and last sample above a threshold, heard and as written.
    const double threshold = 0.01;
    auto above = [&](double v) { return std::fabs(v) > threshold; };
    const auto first = std::find_if(heard.begin(), heard.end(), above) - heard.begin();
    const auto last = heard.rend() - std::find_if(heard.rbegin(), heard.rend(), above);
    ASSERT_LT(first, last);
    int ownFirst = 0, ownLast = total;
    while (!above(fakes::signalAt(ownFirst, rate, total) * 0.5)) ++ownFirst;
    while (!above(fakes::signalAt(ownLast - 1, rate, total) * 0.5)) --ownLast;
    const double lengthErrorMs = double((last - first) - (ownLast - ownFirst)) * 1000 / rate;
    double ownStep = 0, step = 0;
    for (int i = 1; i < total; ++i)
        ownStep = std::max(
            ownStep,
            std::fabs(fakes::signalAt(i, rate, total) - fakes::signalAt(i - 1, rate, total)) * 0.5);
    for (auto i = first + 1; i < last; ++i)
        step = std::max(step, std::fabs(heard[i] - heard[i - 1]));
    std::printf(
        "gapless album on the monitor: length %+.3f ms, largest step %.5f (the signal's "
        "%.5f)\n",
        lengthErrorMs, step, ownStep);
    // The rendered album is held to a millisecond (GaplessAlbum.*). Heard live, an idle machine
    // gives about 0.3 ms; on a loaded one the heard album came out up to 4 ms short, with no
    // step the recording does not have: the bound here is what holds under load.
    EXPECT_LE(std::fabs(lengthErrorMs), 5.0);
    EXPECT_LE(step, ownStep + 3.0 / 32768);
}

}  // namespace
