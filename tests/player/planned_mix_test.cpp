// The mix planned on the music, stepped on virtual time: the next song starts where the
// transition plan puts it, the outgoing fades where the plan begins its fade, and a beat mix
// runs the incoming to the plan's tempo from the frame that puts its first downbeat on the
// outgoing's anchor, with a bass swap on both decks.
#include "player/transition_plan.h"
#include "tests/fakes/fake_song_analyses.h"
#include "tests/player/player_fixture.h"
#include "tests/player/shaped_analyses.h"

using namespace playertest;
using platform::audio::FadeShape;
using player::FadeCurve;
using player::MixOptions;

namespace {

// Holds the player to the plan that planTransition makes for the same two songs, so a wrong number
// in the plan itself would not show here. A test shapes `out` and `in`, hands them over with
// give(), sets the mix options and starts s0. incoming() then ticks until s1 has been rendered,
// and the fake graphs' records of start frame, tempo and fades are compared with expected(),
// seconds of s0 being turned into output frames by frameOf(). The last test uses three shorter
// songs to see how a deck is freed.
constexpr double kSeconds = 60;
constexpr double kFramesPerSecond = 1000.0 * fakes::FakeAudioGraphFactory::kFramesPerMs;

class PlannedMixTest : public PlayerTest {
  protected:
    // s0 starts falling at 40 s from -12 LUFS at 3 dB/s and passes the -50 limit of audibility
    // about 12.7 s later, so its audible end is near 52.7 s, not 60. s1 climbs 6 dB/s from -60 and
    // becomes audible after about 1.7 s.
    PlannedMixTest() {
        songs(2, kSeconds);
        p->setMix(5, 3);
        p->setSongAnalyses(&analyses);
        // s0 falls away slowly for its last 20 s; s1 rises over 8 s.
        out = shaped::song({.seconds = kSeconds, .fallDbPerSecond = 3, .tailSeconds = 20});
        in = shaped::song({.seconds = kSeconds, .riseSeconds = 8});
    }
    // Stores copies, so giveBeat() has to come first: a later change to `out` or `in` would reach
    // expected() but not the player.
    void give() {
        analyses.known.insert(path(0), out);
        analyses.known.insert(path(1), in);
        analyses.ready << path(0) << path(1);
    }
    // The {5, 3} repeats the constructor's setMix(5, 3) and must change with it.
    player::TransitionPlan expected(bool beat) const {
        const std::optional<platform::audio::SongAnalysis> a = out, b = in;
        return player::planTransition({a, kSeconds}, {b, kSeconds}, {5, 3}, beat);
    }
    // The fake output clock's frame of second `s` of s0.
    std::int64_t frameOf(double s) const {
        // Needs s0 started already, and holds only while s0 plays from its beginning without a
        // seek.
        return std::llround((graphs.lastFor(path(0))->startedAtMs + s * 1000) *
                            fakes::FakeAudioGraphFactory::kFramesPerMs);
    }
    // Ticks until s1 is scheduled.
    std::shared_ptr<fakes::GraphRecord> incoming() {
        // 700 ticks are 70 s, longer than s0, so a song that is never scheduled ends the loop and
        // gives null instead of hanging.
        for (int i = 0; i < 700 && renders(path(1)) == 0; ++i) tick();
        return graphs.lastFor(path(1));
    }

    fakes::FakeSongAnalyses analyses;
    platform::audio::SongAnalysis out, in;
};

TEST_F(PlannedMixTest, Level_StartsWhereThePlanSays_FadesFromItsFadeStart) {
    give();
    p->setMixOptions(MixOptions{.smartMix = true});
    start(0);
    const player::TransitionPlan plan = expected(false);
    ASSERT_EQ(plan.kind, player::TransitionKind::Level);
    // Keeps the test telling: if the plan fell on the classic point, the checks below could not
    // tell the two apart.
    ASSERT_LT(plan.outgoingMixSeconds, out.audibleEndSeconds - 5) << "earlier than on the ends";
    const auto s1 = incoming();
    ASSERT_NE(s1, nullptr);
    const auto s0 = graphs.lastFor(path(0));
    EXPECT_EQ(s1->scheduledFrame, frameOf(plan.outgoingMixSeconds));
    EXPECT_DOUBLE_EQ(s1->positionAtStart, plan.incomingStartSeconds);
    EXPECT_TRUE(s1->tempos.empty());
    EXPECT_TRUE(s0->bassFades.empty() && s1->bassFades.empty());
    // The outgoing keeps its level until the plan's fade start, then falls in steps.
    while (time.nowMs() < plan.fadeStartSeconds * 1000 - 50) tick();
    // The loop ends between 50 ms before the fade start and 50 ms after it, as a tick is 100 ms.
    EXPECT_EQ(s0->volume, 0);
    EXPECT_TRUE(s0->running);
    for (int i = 0; i < 5; ++i) tick();
    EXPECT_LT(s0->volume, 0);
}

TEST_F(PlannedMixTest, SCurve_TheOutgoingsCurveOnItsFadeStartsFrame) {
    give();
    p->setMixOptions(MixOptions{.smartMix = true, .curve = FadeCurve::S});
    start(0);
    const player::TransitionPlan plan = expected(false);
    const auto s1 = incoming();
    ASSERT_NE(s1, nullptr);
    while (time.nowMs() < plan.outgoingMixSeconds * 1000 + 200) tick();
    const auto s0 = graphs.lastFor(path(0));
    EXPECT_EQ(s0->fade, FadeShape::SOut);
    // Compared as a frame, so a curve begun on the nearest 100 ms tick would fail.
    EXPECT_EQ(s0->fadeFrame, frameOf(plan.fadeStartSeconds));
}

TEST_F(PlannedMixTest, Beat_FirstDownbeatOnTheAnchorsFrame_TempoPlanAndBassSwap) {
    shaped::giveBeat(out, 120, 0.3, 2);
    shaped::giveBeat(in, 124, 0.2, 1);
    give();
    p->setMixOptions(MixOptions{.smartMix = true, .beatMix = true});
    start(0);
    const player::TransitionPlan plan = expected(true);
    // Has to stop the test here, since plan.beat is dereferenced next.
    ASSERT_EQ(plan.kind, player::TransitionKind::Beat);
    const player::BeatMatch& m = *plan.beat;
    const auto s1 = incoming();
    ASSERT_NE(s1, nullptr);
    const auto s0 = graphs.lastFor(path(0));
    ASSERT_EQ(s1->tempos.size(), 1u);
    EXPECT_EQ(s1->tempo,
              (platform::audio::TempoPlan{m.tempoRatio, m.easeStartSeconds, m.easeLengthSeconds}));
    // The incoming's first downbeat after its start, heard on the outgoing's anchor.
    const auto& beats = in.beat.beatsSeconds;
    // The search has no bound of its own; it ends because giveBeat() lays beats up to the end of
    // the song.
    std::size_t first = 0;
    while (beats[first] < plan.incomingStartSeconds || !in.beat.isDownbeat(first)) ++first;
    // Under a tempo plan a second of the song is not a second of output, so the distance to the
    // downbeat is converted, not just subtracted.
    const double heard =
        platform::audio::tempoOutputSeconds(s1->tempo, s1->positionAtStart, beats[first]);
    // One frame of tolerance, because both frames are rounded to whole numbers while `heard` is
    // not.
    EXPECT_NEAR(static_cast<double>(s1->scheduledFrame) + heard * kFramesPerSecond,
                static_cast<double>(frameOf(m.anchorSeconds)), 1.0);
    // The bass hands over on the beat around the swap, out of the outgoing, into the incoming.
    ASSERT_EQ(s0->bassFades.size(), 1u);
    ASSERT_EQ(s1->bassFades.size(), 1u);
    EXPECT_EQ(s0->bassFade.shape, FadeShape::PowerOut);
    EXPECT_EQ(s1->bassFade.shape, FadeShape::PowerIn);
    EXPECT_EQ(s0->bassFade.startFrame, s1->bassFade.startFrame);
    EXPECT_EQ(s0->bassFade.lengthFrames, s1->bassFade.lengthFrames);
    // At 120 bpm a beat lasts 0.5 s, and the swap lies in its middle: a swap at 45 s would run
    // from 44.75 to 45.25 s.
    EXPECT_EQ(s0->bassFade.startFrame, frameOf(m.bassSwapSeconds - 0.25));
    EXPECT_NEAR(static_cast<double>(s0->bassFade.lengthFrames) / kFramesPerSecond, 0.5, 1e-3);
}

TEST_F(PlannedMixTest, BeatMixOff_OrTempiTooFarApart_TheLevelPlanUnchanged) {
    shaped::giveBeat(out, 120, 0.3, 2);
    // Beat mix is on and both songs have a beat, so only the tempi decide: 135 is 12.5% above 120,
    // while the 124 that matched above is 3.3% over.
    shaped::giveBeat(in, 135, 0.2, 1);
    give();
    p->setMixOptions(MixOptions{.smartMix = true, .beatMix = true});
    start(0);
    const player::TransitionPlan plan = expected(false);
    const auto s1 = incoming();
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(s1->scheduledFrame, frameOf(plan.outgoingMixSeconds));
    EXPECT_TRUE(s1->tempos.empty());
    EXPECT_TRUE(graphs.lastFor(path(0))->bassFades.empty());
}

TEST_F(PlannedMixTest, SeekBeforeTheMix_TheBassSwapTakenAwayWithThePreparedStart) {
    shaped::giveBeat(out, 120, 0.3, 2);
    shaped::giveBeat(in, 124, 0.2, 1);
    give();
    p->setMixOptions(MixOptions{.smartMix = true, .beatMix = true});
    start(0);
    ASSERT_NE(incoming(), nullptr);
    const auto s0 = graphs.lastFor(path(0));
    // Shows the swap was set, so that None below means it was removed.
    ASSERT_EQ(s0->bassFades.size(), 1u);
    tick(10);  // past a start's refusal of a seek
    p->seek(1);
    // A swap left behind would take the bass out of s0 with no s1 coming in to replace it.
    EXPECT_EQ(s0->bassFade.shape, FadeShape::None);
}

}  // namespace

namespace {

TEST_F(PlannedMixTest, NextSongsAnalysisLate_WaitedForWhileTheClassicPointIsAhead) {
    give();
    // Known but not ready: the player can ask for the analysis without getting it yet.
    analyses.ready.remove(path(1));
    p->setMixOptions(MixOptions{.smartMix = true});
    start(0);
    const player::TransitionPlan plan = expected(false);
    while (time.nowMs() < plan.outgoingMixSeconds * 1000 - 3000) tick();
    EXPECT_EQ(renders(path(1)), 0) << "not scheduled on the classic point meanwhile";
    EXPECT_TRUE(analyses.requested.contains(path(1)));
    // Arrives about 3 s before the planned mix, still early enough for the exact frame.
    analyses.ready << path(1);
    const auto s1 = incoming();
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(s1->scheduledFrame, frameOf(plan.outgoingMixSeconds));
}

TEST_F(PlannedMixTest, NextSongNeverAnalysed_StartsOnTheClassicPoint) {
    give();
    analyses.ready.remove(path(1));
    p->setMixOptions(MixOptions{.smartMix = true});
    start(0);
    const auto s1 = incoming();
    ASSERT_NE(s1, nullptr);
    // s0's own analysis is there, so the point counts from its audible end: about 52.7 - 5 = 47.7
    // s, not 55.
    EXPECT_EQ(s1->scheduledFrame, frameOf(out.audibleEndSeconds - 5));
}

}  // namespace

namespace {

TEST_F(PlannedMixTest, ShortNextSong_TheOneBeforeFadesOutBeforeTheSongAfterIsPrepared) {
    songs(3, 30);
    for (int i = 0; i < 3; ++i) analyses.known.insert(path(i), shaped::song({.seconds = 30}));
    // Replaces the plain s0 from the loop. Its tail only gets down to about -42 LUFS, so it stays
    // audible to the end.
    analyses.known.insert(path(0),
                          shaped::song({.seconds = 30, .fallDbPerSecond = 3, .tailSeconds = 10}));
    analyses.ready << path(0) << path(1) << path(2);
    p->setMixOptions(MixOptions{.smartMix = true});
    start(0);
    // Stops on the tick that renders s2. The player has two decks, so s2 needs the one s0 was on,
    // and s0's record shows how far it had faded by then.
    for (int i = 0; i < 400 && renders(path(2)) == 0; ++i) tick();
    const auto s0 = graphs.lastFor(path(0)), s1 = graphs.lastFor(path(1));
    ASSERT_NE(graphs.lastFor(path(2)), nullptr);
    EXPECT_LT(s0->volume, -5000) << "s0 faded out to its end, not cut off";
    EXPECT_TRUE(s1->running);
}

}  // namespace
