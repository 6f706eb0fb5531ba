// The beat and the loudness over time, found on generated songs: a kick on every beat (louder on
// the bar's first), a hi-hat on the eighths and a steady tone; noise with no beat; a song that
// fades in slowly and out on a long exponential tail.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <vector>

#include "platform/audio/song_analysis.h"
#include "tests/platform/audio/generated_songs.h"

using namespace platform::audio;

namespace {

using namespace generated;

SongAnalysis analyse(const std::vector<float>& samples) {
    QTemporaryDir dir;
    return analyseSong(QFile::encodeName(writeMono(dir.filePath("s.wav"), samples)).toStdString());
}

class BeatTempo : public testing::TestWithParam<double> {};

TEST_P(BeatTempo, TempoWithinOnePercentBeatsWithinTenMs) {
    BeatSong s;
    s.bpm = GetParam();
    s.downbeatOffset = 1;
    const SongAnalysis a = analyse(beatSong(s));
    const BeatGrid& g = a.beat;
    ASSERT_GT(g.bpm, 0);
    EXPECT_NEAR(g.bpm, s.bpm, 0.01 * s.bpm);
    EXPECT_GT(g.confidence, 0.6);
    ASSERT_GT(g.beatsSeconds.size(), 20u);
    const double period = 60.0 / s.bpm;
    int far = 0;
    std::size_t firstTrue = 0;
    for (std::size_t i = 0; i < g.beatsSeconds.size(); ++i) {
        const double b = g.beatsSeconds[i];
        const double k = std::round((b - s.firstBeatSeconds) / period);
        if (std::abs(b - (s.firstBeatSeconds + k * period)) > 0.010) ++far;
        if (i == 0) firstTrue = static_cast<std::size_t>(k);
    }
    // The tracker needs a few beats to lock on; after that every beat is on a kick.
    EXPECT_LE(far, 2) << "beats off their kick";
    // Every beat is one period after the one before: its count is its place in the song.
    ASSERT_GE(g.firstDownbeat, 0);
    const std::size_t downbeatKick = firstTrue + static_cast<std::size_t>(g.firstDownbeat);
    EXPECT_EQ((downbeatKick + 4 - 1) % 4, 0u) << "the bar begins on the accented kick";
}

INSTANTIATE_TEST_SUITE_P(Tempi, BeatTempo, testing::Values(120.0, 124.0, 87.0, 174.0),
                         [](const auto& info) {
                             return std::to_string(static_cast<int>(info.param)) + "Bpm";
                         });

TEST(BeatTracker, NoiseHasLowConfidence) {
    std::vector<float> noise(static_cast<std::size_t>(30 * kRate));
    Noise n;
    // Noise whose level wanders slowly, with no period to it.
    for (std::size_t f = 0; f < noise.size(); ++f)
        noise[f] = static_cast<float>(0.2 * n.next() * (0.6 + 0.4 * std::sin(f * 0.00003)));
    const SongAnalysis a = analyse(noise);
    EXPECT_LT(a.beat.confidence, 0.2);
}

TEST(BeatTracker, AttacksAtRandomHaveLowConfidence) {
    // Struck notes at no steady spacing (0.2 to 0.9 s apart), over a steady tone.
    std::vector<float> song(static_cast<std::size_t>(30 * kRate));
    Noise n;
    for (std::size_t f = 0; f < song.size(); ++f)
        song[f] = static_cast<float>(0.08 * std::sin(2 * M_PI * 440.0 * f / kRate));
    for (double t = 0.5; t < 29; t += 0.55 + 0.35 * n.next()) {
        const auto start = static_cast<std::size_t>(t * kRate);
        for (std::size_t i = 0; i < static_cast<std::size_t>(0.2 * kRate); ++i) {
            const double u = static_cast<double>(i) / kRate;
            song[start + i] +=
                static_cast<float>(0.5 * std::sin(2 * M_PI * 80 * u) * std::exp(-u / 0.08));
        }
    }
    EXPECT_LT(analyse(song).beat.confidence, 0.3);
}

TEST(BeatTracker, SteadyToneHasNoBeat) {
    std::vector<float> tone(static_cast<std::size_t>(20 * kRate));
    for (std::size_t f = 0; f < tone.size(); ++f)
        tone[f] = static_cast<float>(0.3 * std::sin(2 * M_PI * 440.0 * f / kRate));
    EXPECT_LT(analyse(tone).beat.confidence, 0.3);
}

TEST(LoudnessEnvelope, EveryHundredMsOfTheSong) {
    const SongAnalysis a = analyse(beatSong({}));
    EXPECT_NEAR(static_cast<double>(a.envelope.lufs.size()), 300, 1);
    // The middle of the song is at its own loudness.
    EXPECT_NEAR(a.envelope.at(15), a.loudnessLufs, 2);
}

TEST(LoudnessEnvelope, ToneThatStopsHasItsOutroAtItsEnd) {
    std::vector<float> tone(static_cast<std::size_t>(12 * kRate), 0.0f);
    for (std::size_t f = kRate; f < static_cast<std::size_t>(10 * kRate); ++f)
        tone[f] = static_cast<float>(0.3 * std::sin(2 * M_PI * 440.0 * f / kRate));
    const SongAnalysis a = analyse(tone);
    EXPECT_EQ(a.introSeconds, a.audibleStartSeconds);
    EXPECT_EQ(a.outroSeconds, a.audibleEndSeconds);
    EXPECT_NEAR(a.outroSeconds, 10, 0.06);
}

TEST(LoudnessEnvelope, SlowIntroAndLongTail) {
    // 8 s rising from -60 dB, 10 s at its level, then falling 3 dB a second for 20 s.
    std::vector<float> song(static_cast<std::size_t>(38 * kRate));
    Noise n;
    for (std::size_t f = 0; f < song.size(); ++f) {
        const double t = static_cast<double>(f) / kRate;
        const double db = t < 8 ? -60 + 60 * t / 8 : t < 18 ? 0 : -3 * (t - 18);
        song[f] = static_cast<float>(0.25 * n.next() * std::pow(10, db / 20));
    }
    const SongAnalysis a = analyse(song);
    // Where the ramps cross 8 dB and 12 dB under its integrated loudness, within a window.
    const double plateau = a.envelope.at(13);
    const double rise = 60 / 8.0, fall = 3;  // dB per second
    EXPECT_NEAR(a.introSeconds, 8 - (plateau - (a.loudnessLufs - 8)) / rise, 0.25);
    EXPECT_NEAR(a.outroSeconds, 18 + (plateau - (a.loudnessLufs - 12)) / fall, 0.25);
    EXPECT_GT(a.audibleEndSeconds, a.outroSeconds + 5);
}

}  // namespace
