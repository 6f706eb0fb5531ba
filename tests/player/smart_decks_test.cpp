// The mix on the music, stepped on virtual time: where songs start and mix once their analysis
// is known, the level they start at, and mix fades drawn on the engine's gain curves.
#include "tests/fakes/fake_song_analyses.h"
#include "tests/player/player_fixture.h"

using namespace playertest;
using platform::audio::FadeShape;
using player::FadeCurve;
using player::MixOptions;

namespace {

class SmartDecksTest : public PlayerTest {
  protected:
    SmartDecksTest() {
        songs(3, 20);
        p->setSongAnalyses(&analyses);
        // s0: 8 s of silence at its end; s1: 3 s of silence at its start.
        analyses.add(path(0), 0, 12, 20, -8);
        analyses.add(path(1), 3, 20, 20, -24);
        analyses.add(path(2), 0, 20, 20, -18);
    }
    void options(bool smart, FadeCurve curve = FadeCurve::Db, bool loudness = false) {
        p->setMixOptions(MixOptions{smart, curve, loudness});
    }
    // Ticks until `file` is rendered; the virtual time in seconds when it starts to sound.
    double secondsUntilStarted(const QString& file, int maxTicks = 300) {
        for (int i = 0; i < maxTicks && renders(file) == 0; ++i) tick();
        const auto g = graphs.lastFor(file);
        return g ? g->startedAtMs / 1000.0 : -1;
    }
    void tickUntil(double seconds) {
        while (time.nowMs() < seconds * 1000 - 1) tick();
    }

    fakes::FakeSongAnalyses analyses;
};

TEST_F(SmartDecksTest, SmartMix_MixesAtTheAudibleEndAndSkipsTheLeadingSilence) {
    options(true);
    start(0);
    // The mix point is the audible end (12 s) less MixStart (3 s), not the file's 17 s.
    EXPECT_NEAR(secondsUntilStarted(path(1)), 9.0, 0.001);
    const auto s1 = graphs.lastFor(path(1));
    EXPECT_DOUBLE_EQ(s1->positionAtStart, 3.0) << "sought to its sound before it ran";
    EXPECT_EQ(s1->runs, 1);
}

TEST_F(SmartDecksTest, SmartMixOff_MixesOnTheFilesEnds) {
    options(false);
    start(0);
    EXPECT_NEAR(secondsUntilStarted(path(1)), 17.0, 0.001);
    EXPECT_DOUBLE_EQ(graphs.lastFor(path(1))->positionAtStart, 0.0);
    EXPECT_TRUE(analyses.requested.isEmpty()) << "nothing is analysed while both are off";
}

TEST_F(SmartDecksTest, LateAnalysis_SkipsWhatIsLeftOfTheSilenceOnly) {
    options(true);
    analyses.ready.remove(path(0));
    analyses.ready.remove(path(1));
    start(0);
    tick(10);
    analyses.ready.insert(path(0));
    tick();
    // s0 has no leading silence: nothing to skip, but its mix point is now the audible end.
    EXPECT_NEAR(secondsUntilStarted(path(1)), 9.0, 0.001);

    // s1 started before its analysis was there; it comes 1 s into its 3 s of silence.
    tickUntil(9.0);
    const double s1Start = time.nowMs();
    EXPECT_DOUBLE_EQ(graphs.lastFor(path(1))->positionAtStart, 0.0);
    tick(10);
    analyses.ready.insert(path(1));
    tick();
    const auto s1 = graphs.lastFor(path(1));
    EXPECT_DOUBLE_EQ(s1->positionAtStart, 3.0);
    EXPECT_NEAR(s1->startedAtMs - s1Start, 1100, 1);

    // Past the silence a late analysis changes where the song is no more.
    analyses.ready.remove(path(2));
    const double s2At = secondsUntilStarted(path(2));
    EXPECT_GT(s2At, 10.0);
    tick(40);
    analyses.ready.insert(path(2));
    tick();
    EXPECT_DOUBLE_EQ(graphs.lastFor(path(2))->positionAtStart, 0.0);
}

TEST_F(SmartDecksTest, LoudnessMatch_StartsEachSongAtItsOffset) {
    options(false, FadeCurve::Db, true);
    start(0);
    EXPECT_EQ(deckA()->trim + deckB()->trim, -1000) << "-8 LUFS brought down to -18";
    secondsUntilStarted(path(1));
    EXPECT_EQ(graphs.lastFor(path(1))->trim, 600) << "-24 LUFS raised to -18";
    EXPECT_EQ(graphs.lastFor(path(1))->volumes.front(), p->state().BaseVolume)
        << "the volume itself stays the base volume";
}

TEST_F(SmartDecksTest, LoudnessMatch_LateAnalysisDoesNotJumpAPlayingSong) {
    options(false, FadeCurve::Db, true);
    analyses.ready.remove(path(0));
    start(0);
    tick(20);
    analyses.ready.insert(path(0));
    tick();
    EXPECT_EQ(graphs.lastFor(path(0))->trim, 0);
}

struct CurveCase {
    FadeCurve curve;
    FadeShape out, in;
};

class CurveFades : public SmartDecksTest, public testing::WithParamInterface<CurveCase> {};

TEST_P(CurveFades, DrawnByTheEngineFromTheMixFrame) {
    const CurveCase& c = GetParam();
    options(false, c.curve);
    start(0);
    EXPECT_NEAR(secondsUntilStarted(path(1)), 17.0, 0.001);
    tickUntil(17.1);
    const auto s0 = graphs.lastFor(path(0)), s1 = graphs.lastFor(path(1));
    EXPECT_EQ(s0->fade, c.out);
    EXPECT_EQ(s1->fade, c.in);
    EXPECT_DOUBLE_EQ(s0->fadeSeconds, 2.0);
    if (c.in != FadeShape::None) {
        EXPECT_EQ(s1->fadeFrame, s0->fadeFrame);
    }
    EXPECT_EQ(s0->fadeFrame, 17000 * fakes::FakeAudioGraphFactory::kFramesPerMs)
        << "from the mix point's frame";
    const std::size_t volumesAtMix = s0->volumes.size();
    tickUntil(18.9);
    EXPECT_FALSE(s0->stopped) << "still on its curve";
    tickUntil(19.2);
    EXPECT_TRUE(s0->stopped) << "reset once the curve has passed";
    EXPECT_EQ(s0->volumes.size(), volumesAtMix) << "no volume steps under a curve";
}

INSTANTIATE_TEST_SUITE_P(
    Curves, CurveFades,
    testing::Values(CurveCase{FadeCurve::Power, FadeShape::PowerOut, FadeShape::PowerIn},
                    CurveCase{FadeCurve::S, FadeShape::SOut, FadeShape::None}),
    [](const auto& info) { return player::fadeCurveText(info.param.curve).toStdString(); });

TEST_F(SmartDecksTest, Requests_ThePlayingSongAndTheNextInAutoNext) {
    options(true);
    start(0);
    EXPECT_EQ(analyses.requested, (QStringList{path(0), path(1)}));
}

}  // namespace
