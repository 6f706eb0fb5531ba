// The plan of a transition, on analyses built here: songs that simply start and stop, songs with
// a slow fade-in and a long exponential tail, songs with a steady beat at 120, 124, 87 and 174
// BPM. The plan's loudness is checked by simulating the mix on the songs' envelopes.
#include "player/transition_plan.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include "player/smart_mix.h"
#include "tests/platform/audio/generated_songs.h"

using namespace player;
namespace audio = platform::audio;

namespace {

struct Shape {
    double seconds = 180;
    double lufs = -12;
    double riseSeconds = 0;      // from -60 LUFS up to its level
    double fallDbPerSecond = 0;  // 0: stops dead; else the tail falls this fast
    double tailSeconds = 0;      // how long before the end the tail begins
    double quietSeconds = 0;     // after the rise, a second and then this long 13 dB under
};

// An analysis as the analyser makes it, from an envelope drawn to `s`.
audio::SongAnalysis song(const Shape& s) {
    audio::SongAnalysis a;
    a.durationSeconds = s.seconds;
    a.silent = false;
    a.loudnessLufs = s.lufs;
    const auto hops = static_cast<std::size_t>(std::ceil(s.seconds / audio::kEnvelopeHopSeconds));
    const double tailFrom = s.seconds - s.tailSeconds;
    bool started = false;
    for (std::size_t i = 0; i < hops; ++i) {
        const double t = audio::LoudnessEnvelope::centreSeconds(i);
        double v = s.lufs;
        if (t < s.riseSeconds) v = -60 + (s.lufs + 60) * std::max(0.0, t) / s.riseSeconds;
        if (t > s.riseSeconds + 1 && t < s.riseSeconds + 1 + s.quietSeconds) v = s.lufs - 13;
        if (s.fallDbPerSecond > 0 && t > tailFrom) v = s.lufs - s.fallDbPerSecond * (t - tailFrom);
        v = std::max(v, static_cast<double>(audio::kEnvelopeFloorLufs));
        a.envelope.lufs.push_back(static_cast<float>(v));
        if (v > -50 && !started) a.audibleStartSeconds = std::max(0.0, t), started = true;
        if (v > -50) a.audibleEndSeconds = std::min(s.seconds, t + audio::kEnvelopeHopSeconds);
    }
    if (s.fallDbPerSecond == 0) a.audibleEndSeconds = s.seconds;
    a.introSeconds = audio::introSecondsOf(a.envelope, a.loudnessLufs, a.audibleStartSeconds,
                                           a.audibleEndSeconds);
    a.outroSeconds =
        audio::outroSecondsOf(a.envelope, a.loudnessLufs, a.introSeconds, a.audibleEndSeconds);
    return a;
}

// A steady beat from `firstBeat` to the song's end; the bar begins on beat `downbeat`.
void giveBeat(audio::SongAnalysis& a, double bpm, double firstBeat = 0.25, int downbeat = 1,
              double confidence = 0.9) {
    a.beat.bpm = bpm;
    a.beat.confidence = confidence;
    a.beat.firstDownbeat = downbeat;
    for (double t = firstBeat; t < a.durationSeconds; t += 60.0 / bpm)
        a.beat.beatsSeconds.push_back(t);
}

TransitionPlan plan(const std::optional<audio::SongAnalysis>& out,
                    const std::optional<audio::SongAnalysis>& in, MixBounds b = {5, 3},
                    bool beatMix = false, double outSeconds = 180, double inSeconds = 180) {
    return planTransition({out, outSeconds}, {in, inSeconds}, b, beatMix);
}

void expectSame(const TransitionPlan& a, const TransitionPlan& b) {
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_DOUBLE_EQ(a.outgoingMixSeconds, b.outgoingMixSeconds);
    EXPECT_DOUBLE_EQ(a.incomingStartSeconds, b.incomingStartSeconds);
    EXPECT_DOUBLE_EQ(a.fadeStartSeconds, b.fadeStartSeconds);
    EXPECT_DOUBLE_EQ(a.fadeLengthSeconds, b.fadeLengthSeconds);
    EXPECT_EQ(a.beat.has_value(), b.beat.has_value());
}

TEST(TransitionPlan, WithoutAnalysesMixesOnTheFilesEnds) {
    const TransitionPlan p = plan(std::nullopt, std::nullopt, {5, 3}, true, 200, 150);
    EXPECT_EQ(p.kind, TransitionKind::Classic);
    EXPECT_DOUBLE_EQ(p.outgoingMixSeconds, 195);
    EXPECT_DOUBLE_EQ(p.incomingStartSeconds, 0);
    EXPECT_DOUBLE_EQ(p.fadeStartSeconds, 195);
    EXPECT_DOUBLE_EQ(p.fadeLengthSeconds, 3);
}

TEST(TransitionPlan, WithoutLevelMixesOnTheAudibleEndsAsTheSmartMixDoes) {
    // An analysis with no envelope: the audible span only.
    audio::SongAnalysis out, in;
    out.silent = in.silent = false;
    out.durationSeconds = in.durationSeconds = 180;
    out.audibleStartSeconds = 1, out.audibleEndSeconds = 170;
    in.audibleStartSeconds = 2.5, in.audibleEndSeconds = 175;
    for (bool beatMix : {false, true}) {
        const TransitionPlan p = plan(out, in, {5, 3}, beatMix);
        EXPECT_EQ(p.kind, TransitionKind::Classic);
        const auto outSpan = smartSpanOf(out, 180, 5), inSpan = smartSpanOf(in, 180, 5);
        EXPECT_DOUBLE_EQ(p.outgoingMixSeconds, outSpan->endSeconds - 5);
        EXPECT_DOUBLE_EQ(p.incomingStartSeconds, inSpan->startSeconds);
        EXPECT_DOUBLE_EQ(p.fadeStartSeconds, p.outgoingMixSeconds);
        EXPECT_DOUBLE_EQ(p.fadeLengthSeconds, 3);
    }
    // A silent song, or one shorter than MixStart: the file's end.
    in.silent = true;
    EXPECT_DOUBLE_EQ(plan(out, in).incomingStartSeconds, 0);
    EXPECT_EQ(plan(out, in).kind, TransitionKind::Classic);
    const audio::SongAnalysis shortSong = song({.seconds = 4});
    EXPECT_EQ(plan(song({}), shortSong, {5, 3}, false, 180, 4).kind, TransitionKind::Classic);
}

TEST(TransitionPlan, SongsThatSimplyStopMixAsTheSmartMixDoes) {
    const audio::SongAnalysis out = song({}), in = song({});
    audio::SongAnalysis outPlain = out, inPlain = in;
    outPlain.introSeconds = outPlain.outroSeconds = NAN;  // no level: the classic plan
    inPlain.introSeconds = inPlain.outroSeconds = NAN;
    const TransitionPlan level = plan(out, in), classic = plan(outPlain, inPlain);
    EXPECT_EQ(level.kind, TransitionKind::Level);
    EXPECT_EQ(classic.kind, TransitionKind::Classic);
    EXPECT_DOUBLE_EQ(level.outgoingMixSeconds, classic.outgoingMixSeconds);
    EXPECT_DOUBLE_EQ(level.incomingStartSeconds, classic.incomingStartSeconds);
    EXPECT_DOUBLE_EQ(level.fadeStartSeconds, classic.fadeStartSeconds);
    EXPECT_DOUBLE_EQ(level.fadeLengthSeconds, classic.fadeLengthSeconds);
}

struct LevelCase {
    const char* name;
    Shape out, in;
    MixBounds bounds;
};

class LevelMix : public testing::TestWithParam<LevelCase> {};

TEST_P(LevelMix, NeverFarBelowTheQuieterSong) {
    const LevelCase& c = GetParam();
    const audio::SongAnalysis out = song(c.out), in = song(c.in);
    const TransitionPlan p = plan(out, in, c.bounds);
    ASSERT_EQ(p.kind, TransitionKind::Level);
    const MixLoudness m = simulateMix(out, in, p);
    EXPECT_LE(m.deepestDipDb, kMaxDipDb);
    EXPECT_GE(m.quietestLufs, kQuietestLufs);
    // The incoming starts at its audible start, at or before the outgoing's outro, and the
    // outgoing fades only once the incoming is at its intro level.
    EXPECT_DOUBLE_EQ(p.incomingStartSeconds, in.audibleStartSeconds);
    EXPECT_LE(p.outgoingMixSeconds, out.outroSeconds - c.bounds.mixStartSeconds + 1e-9);
    EXPECT_GE(p.fadeStartSeconds + 1e-9,
              std::min(p.outgoingMixSeconds + in.introSeconds - in.audibleStartSeconds,
                       out.audibleEndSeconds));
    EXPECT_DOUBLE_EQ(p.fadeLengthSeconds, c.bounds.mixLengthSeconds);
}

const LevelCase kLevelCases[] = {
    LevelCase{"LongTailIntoSlowIntro",
              {.fallDbPerSecond = 3, .tailSeconds = 30},
              {.riseSeconds = 10},
              {5, 3}},
    LevelCase{"LongTailIntoPlainStart", {.fallDbPerSecond = 2, .tailSeconds = 40}, {}, {5, 3}},
    LevelCase{"PlainEndIntoSlowIntro", {}, {.riseSeconds = 12}, {5, 3}},
    LevelCase{"QuietSongIntoLoudOne",
              {.lufs = -24, .fallDbPerSecond = 4, .tailSeconds = 20},
              {.lufs = -9, .riseSeconds = 6},
              {5, 3}},
    LevelCase{"IntroThatStaysQuiet",
              {.fallDbPerSecond = 4, .tailSeconds = 15},
              {.riseSeconds = 2, .quietSeconds = 8},
              {5, 3}},
    LevelCase{"ShortBounds", {.fallDbPerSecond = 3, .tailSeconds = 30}, {.riseSeconds = 8}, {1, 1}},
    LevelCase{
        "LongBounds", {.fallDbPerSecond = 1.5, .tailSeconds = 60}, {.riseSeconds = 15}, {10, 8}},
};

INSTANTIATE_TEST_SUITE_P(Songs, LevelMix, testing::ValuesIn(kLevelCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LevelMix, TheAudibleEndsAloneDipFarther) {
    // What the level plan is for: the same songs joined on their audible ends sink below the
    // goals where the incoming song rises slowly (a plain start covers any tail at once).
    for (const LevelCase& c : kLevelCases) {
        if (c.in.riseSeconds < 4) continue;
        const audio::SongAnalysis out = song(c.out), in = song(c.in);
        TransitionPlan classic;
        classic.outgoingMixSeconds = out.audibleEndSeconds - c.bounds.mixStartSeconds;
        classic.incomingStartSeconds = in.audibleStartSeconds;
        classic.fadeStartSeconds = classic.outgoingMixSeconds;
        classic.fadeLengthSeconds = c.bounds.mixLengthSeconds;
        const MixLoudness m = simulateMix(out, in, classic);
        EXPECT_TRUE(m.deepestDipDb > kMaxDipDb || m.quietestLufs < kQuietestLufs) << c.name;
    }
}

// Where each beat of the incoming lands in the outgoing's time, through the overlap.
double landsAt(const TransitionPlan& p, double incomingSeconds) {
    return p.outgoingMixSeconds + (incomingSeconds - p.incomingStartSeconds) / p.beat->tempoRatio;
}

double nearestBeat(const audio::BeatGrid& g, double t) {
    double best = INFINITY;
    for (double b : g.beatsSeconds) best = std::abs(b - t) < std::abs(best - t) ? b : best;
    return best;
}

struct TempoPair {
    double out, in;
};

class BeatMix : public testing::TestWithParam<TempoPair> {};

TEST_P(BeatMix, IncomingBeatsLandOnTheOutgoingsBarsAndTheLevelHolds) {
    const TempoPair tempi = GetParam();
    audio::SongAnalysis out = song({.fallDbPerSecond = 3, .tailSeconds = 20});
    audio::SongAnalysis in = song({.riseSeconds = 4});
    giveBeat(out, tempi.out, 0.3, 2);
    giveBeat(in, tempi.in, in.audibleStartSeconds + 0.4, 3);
    const TransitionPlan p = plan(out, in, {5, 3}, true);
    ASSERT_EQ(p.kind, TransitionKind::Beat);
    ASSERT_TRUE(p.beat);
    const BeatMatch& m = *p.beat;

    // The rate brings the incoming's tempo onto the outgoing's (or twice or half of it).
    const double heard = tempi.in * m.tempoRatio;
    EXPECT_TRUE(std::abs(heard - tempi.out) < 0.01 || std::abs(heard - 2 * tempi.out) < 0.01 ||
                std::abs(heard - tempi.out / 2) < 0.01)
        << heard;
    EXPECT_LE(std::abs(m.tempoRatio - 1), kMaxTempoGap);
    EXPECT_DOUBLE_EQ(p.incomingStartSeconds, in.audibleStartSeconds);

    // Its first downbeat lands on a downbeat of the outgoing that begins a phrase.
    std::size_t first = 0;
    while (!in.beat.isDownbeat(first)) ++first;
    EXPECT_NEAR(landsAt(p, in.beat.beatsSeconds[first]), m.anchorSeconds, 1e-6);
    const auto anchor = static_cast<std::size_t>(
        std::lround((m.anchorSeconds - out.beat.beatsSeconds[0]) * tempi.out / 60));
    EXPECT_TRUE(out.beat.isDownbeat(anchor));
    ASSERT_TRUE(m.phraseBeats == 16 || m.phraseBeats == 8 || m.phraseBeats == 4);
    EXPECT_EQ((anchor - static_cast<std::size_t>(out.beat.firstDownbeat)) % m.phraseBeats, 0u);

    // Through the overlap every incoming beat is within 10 ms of an outgoing one (of its half
    // beats, where the incoming counts two beats to the outgoing's one).
    audio::BeatGrid grid = out.beat;
    if (heard > 1.5 * tempi.out)
        for (double b : out.beat.beatsSeconds) grid.beatsSeconds.push_back(b + 30 / tempi.out);
    const double overlapEnd =
        std::min(p.fadeStartSeconds + p.fadeLengthSeconds, out.audibleEndSeconds);
    int checked = 0;
    for (double b : in.beat.beatsSeconds) {
        const double t = landsAt(p, b);
        if (t < p.outgoingMixSeconds || t > overlapEnd) continue;
        EXPECT_NEAR(nearestBeat(grid, t), t, 0.010) << "incoming beat at " << b;
        ++checked;
    }
    EXPECT_GE(checked, 8);

    // The bass changes hands on a bar's first beat, inside the overlap; the tempo eases back
    // once the outgoing has gone, over a couple of bars.
    EXPECT_NEAR(nearestBeat(out.beat, m.bassSwapSeconds), m.bassSwapSeconds, 1e-9);
    EXPECT_TRUE(out.beat.isDownbeat(static_cast<std::size_t>(
        std::lround((m.bassSwapSeconds - out.beat.beatsSeconds[0]) * tempi.out / 60))));
    EXPECT_GT(m.bassSwapSeconds, p.outgoingMixSeconds);
    EXPECT_LT(m.bassSwapSeconds, overlapEnd);
    EXPECT_NEAR(landsAt(p, m.easeStartSeconds), overlapEnd, 1e-6);
    EXPECT_NEAR(m.easeLengthSeconds, 8 * 60 / tempi.in, 1e-3);

    const MixLoudness level = simulateMix(out, in, p);
    EXPECT_LE(level.deepestDipDb, kMaxDipDb);
    EXPECT_GE(level.quietestLufs, kQuietestLufs);
}

INSTANTIATE_TEST_SUITE_P(Tempi, BeatMix,
                         testing::Values(TempoPair{120, 124}, TempoPair{124, 120},
                                         TempoPair{87, 174}, TempoPair{174, 87},
                                         TempoPair{128, 128}),
                         [](const auto& info) {
                             return std::to_string(static_cast<int>(info.param.out)) + "To" +
                                    std::to_string(static_cast<int>(info.param.in));
                         });

class NoBeatMix : public testing::TestWithParam<TempoPair> {};

TEST_P(NoBeatMix, FallsBackToTheLevelPlanUnchanged) {
    const TempoPair tempi = GetParam();
    audio::SongAnalysis out = song({.fallDbPerSecond = 3, .tailSeconds = 20});
    audio::SongAnalysis in = song({.riseSeconds = 4});
    giveBeat(out, tempi.out);
    giveBeat(in, tempi.in);
    const TransitionPlan level = plan(out, in, {5, 3}, false);
    EXPECT_EQ(level.kind, TransitionKind::Level);
    expectSame(plan(out, in, {5, 3}, true), level);
}

INSTANTIATE_TEST_SUITE_P(TempoGaps, NoBeatMix,
                         testing::Values(TempoPair{120, 131}, TempoPair{120, 110},
                                         TempoPair{87, 160}, TempoPair{100, 150}),
                         [](const auto& info) {
                             return std::to_string(static_cast<int>(info.param.out)) + "To" +
                                    std::to_string(static_cast<int>(info.param.in));
                         });

TEST(NoBeatMix, UnsteadyBeatFallsBackToTheLevelPlanUnchanged) {
    audio::SongAnalysis out = song({.fallDbPerSecond = 3, .tailSeconds = 20});
    audio::SongAnalysis in = song({.riseSeconds = 4});
    giveBeat(out, 120);
    giveBeat(in, 120, 0.25, 1, 0.2);
    expectSame(plan(out, in, {5, 3}, true), plan(out, in, {5, 3}, false));
    in.beat = {};
    expectSame(plan(out, in, {5, 3}, true), plan(out, in, {5, 3}, false));
}

// The same on songs the analyser measured: generated audio, written and analysed.
audio::SongAnalysis analysed(const std::vector<float>& samples) {
    QTemporaryDir dir;
    const QString path = generated::writeMono(dir.filePath("s.wav"), samples);
    return audio::analyseSong(QFile::encodeName(path).toStdString());
}

TEST(AnalysedSongs, LongTailIntoSlowIntroKeepsTheLevel) {
    using generated::kRate;
    generated::Noise noise;
    // 30 s at its level, then an exponential tail falling 3 dB a second for 25 s.
    std::vector<float> out(static_cast<std::size_t>(55 * kRate));
    for (std::size_t f = 0; f < out.size(); ++f) {
        const double t = static_cast<double>(f) / kRate;
        const double db = t < 30 ? 0 : -3 * (t - 30);
        out[f] = static_cast<float>((0.15 * noise.next() + 0.1 * std::sin(0.0627 * f)) *
                                    std::pow(10, db / 20));
    }
    // Rising from -60 dB over 12 s, then 30 s at its level.
    std::vector<float> in(static_cast<std::size_t>(42 * kRate));
    for (std::size_t f = 0; f < in.size(); ++f) {
        const double t = static_cast<double>(f) / kRate;
        const double db = t < 12 ? -60 + 5 * t : 0;
        in[f] = static_cast<float>(0.2 * noise.next() * std::pow(10, db / 20));
    }
    const audio::SongAnalysis a = analysed(out), b = analysed(in);
    const TransitionPlan p = plan(a, b, {5, 3}, true, a.durationSeconds, b.durationSeconds);
    ASSERT_EQ(p.kind, TransitionKind::Level);
    const MixLoudness m = simulateMix(a, b, p);
    EXPECT_LE(m.deepestDipDb, kMaxDipDb);
    EXPECT_GE(m.quietestLufs, kQuietestLufs);
    TransitionPlan classic = p;
    classic.outgoingMixSeconds = classic.fadeStartSeconds = a.audibleEndSeconds - 5;
    const MixLoudness onEnds = simulateMix(a, b, classic);
    EXPECT_TRUE(onEnds.deepestDipDb > kMaxDipDb || onEnds.quietestLufs < kQuietestLufs);
}

TEST(AnalysedSongs, BeatSongsMixOnTheKicks) {
    for (const TempoPair tempi : {TempoPair{120, 124}, TempoPair{174, 87}}) {
        generated::BeatSong outSong{.bpm = tempi.out, .seconds = 40, .downbeatOffset = 1};
        generated::BeatSong inSong{.bpm = tempi.in, .seconds = 40, .downbeatOffset = 2};
        const audio::SongAnalysis a = analysed(generated::beatSong(outSong));
        const audio::SongAnalysis b = analysed(generated::beatSong(inSong));
        const TransitionPlan p = plan(a, b, {8, 4}, true, a.durationSeconds, b.durationSeconds);
        ASSERT_EQ(p.kind, TransitionKind::Beat) << tempi.out << " to " << tempi.in;
        // Each kick of the incoming, where it is heard, against the outgoing's kicks as made.
        const double overlapEnd = p.fadeStartSeconds + p.fadeLengthSeconds;
        int checked = 0;
        for (double k = inSong.firstBeatSeconds; k < inSong.seconds; k += 60 / tempi.in) {
            const double t = landsAt(p, k);
            if (t < p.outgoingMixSeconds || t > std::min(overlapEnd, a.audibleEndSeconds)) continue;
            const double period = 60 / tempi.out;
            const double beats = (t - outSong.firstBeatSeconds) / period;
            EXPECT_NEAR(beats, std::round(beats), 0.010 / period) << "kick at " << k;
            ++checked;
        }
        EXPECT_GE(checked, 5);  // four seconds of fade
        // The first shared kick is the outgoing's bar's first (the accented one).
        const double anchorBeat =
            (p.beat->anchorSeconds - outSong.firstBeatSeconds) * tempi.out / 60;
        EXPECT_EQ((std::lround(anchorBeat) - outSong.downbeatOffset) % 4, 0);
        const MixLoudness m = simulateMix(a, b, p);
        EXPECT_LE(m.deepestDipDb, kMaxDipDb);
    }
}

}  // namespace
