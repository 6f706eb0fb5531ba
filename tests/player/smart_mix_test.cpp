// The rules of the mix on the music: which span a song is timed on and the loudness offset.
#include <gtest/gtest.h>

#include <cmath>

#include "player/smart_mix.h"

using namespace player;
using platform::audio::SongAnalysis;

namespace {

// Runs three sets of rules through small tables, with no audio opened. smartSpanOf turns an
// analysis, the file's duration and the mix length into the span to play, or nothing;
// loudnessOffsetOf turns an analysis into a volume change in hundredths of a dB; the fade curve
// names go to text and back. The helper builds a non-silent analysis, so a row gives only the
// values its rule depends on.
SongAnalysis analysed(double start, double end, double duration, double lufs = -14,
                      double peak = -1) {
    SongAnalysis a;
    a.audibleStartSeconds = start;
    a.audibleEndSeconds = end;
    a.durationSeconds = duration;
    a.silent = false;
    a.loudnessLufs = lufs;
    a.peakDbfs = peak;
    return a;
}

TEST(SmartSpan, FallsBackToTheFileWhereTheMusicCannotBeTrusted) {
    SongAnalysis silent = analysed(0, 0, 30);
    silent.silent = true;
    struct Case {
        const char* name;
        std::optional<SongAnalysis> a;
        double duration, mixStart;
        std::optional<double> start, end;
    } cases[] = {
        {"silences trimmed", analysed(3, 22, 30), 30, 5, 3, 22},
        {"no analysis yet", std::nullopt, 30, 5, {}, {}},
        {"silent file", silent, 30, 5, {}, {}},
        {"audible part shorter than the mix", analysed(10, 14, 30), 30, 5, {}, {}},
        {"analysis longer than the file", analysed(0, 40, 30), 30, 5, {}, {}},
        {"end before start", analysed(9, 8, 30), 30, 5, {}, {}},
        {"end a little past the file is clamped", analysed(1, 30.2, 30), 30, 5, 1, 30},
    };
    for (const Case& c : cases) {
        // The audible part must hold the mix: 3 to 22 leaves 19 s for a mix of 5, but 10 to 14
        // leaves 4 s and gives no span. An end of 30.2 in a 30 s file is cut to 30, while 40
        // discards the analysis.
        const auto span = smartSpanOf(c.a, c.duration, c.mixStart);
        ASSERT_EQ(span.has_value(), c.start.has_value()) << c.name;
        if (!span) continue;
        EXPECT_DOUBLE_EQ(span->startSeconds, *c.start) << c.name;
        EXPECT_DOUBLE_EQ(span->endSeconds, *c.end) << c.name;
    }
}

TEST(LoudnessOffset, BringsSongsToTheTargetWithinBounds) {
    SongAnalysis tagged = analysed(0, 10, 10, -8, -1);
    // By its -8 LUFS this song would get -1000, as the first row does, so -450 can only come from
    // the tag.
    tagged.replayGainTrackDb = -4.5;
    // The peak of -10 would leave room for a raise, yet without a loudness the offset stays 0.
    SongAnalysis unmeasured = analysed(0, 10, 10, NAN, -10);
    struct Case {
        const char* name;
        std::optional<SongAnalysis> a;
        std::int32_t want;
    } cases[] = {
        {"loud song lowered", analysed(0, 10, 10, -8, -0.1), -1000},
        {"quiet song raised", analysed(0, 10, 10, -24, -12), 600},
        {"raise limited by the peak", analysed(0, 10, 10, -24, -1), 400},
        {"raise limited to 12 dB", analysed(0, 10, 10, -40, -30), 1200},
        {"cut limited to 12 dB", analysed(0, 10, 10, 0, 0), -1200},
        {"ReplayGain wins over the measurement", tagged, -450},
        {"unknown loudness", unmeasured, 0},
        {"no analysis", std::nullopt, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(loudnessOffsetOf(c.a), c.want) << c.name;
}

TEST(FadeCurveText, StoredNamesRoundTrip) {
    for (FadeCurve c : {FadeCurve::Db, FadeCurve::Power, FadeCurve::S})
        EXPECT_EQ(fadeCurveFromText(fadeCurveText(c)), c);
    // Spaces around a stored name are ignored; an unknown or empty name gives no curve rather than
    // a default.
    EXPECT_EQ(fadeCurveFromText(" Power "), FadeCurve::Power);
    EXPECT_EQ(fadeCurveFromText("linear"), std::nullopt);
    EXPECT_EQ(fadeCurveFromText(""), std::nullopt);
}

}  // namespace
