// Starts prepared ahead of the mix point: the tick before it renders the next song on the free
// deck and schedules it on the mix point's frame; the tick that reaches the mix point makes it
// the current song as any start does. Everything that changes what the mix point would do
// drops the prepared start, and no scheduled graph is left behind.
#include <gtest/gtest.h>

#include <functional>

#include "tests/player/player_fixture.h"

using namespace playertest;

namespace {

constexpr std::int64_t kFramesPerMs = fakes::FakeAudioGraphFactory::kFramesPerMs;

class MixAheadTest : public PlayerTest {};

TEST_F(MixAheadTest, AutoNext_NextSongScheduledOnTheMixPointsFrameAndAdoptedThere) {
    songs(3, 20);  // mix points 17 s into each song
    start(0);
    tick(163);
    EXPECT_EQ(renders(path(1)), 0) << "not yet 0.6 s before the mix point";
    tick();  // 16.4 s
    ASSERT_EQ(renders(path(1)), 1);
    auto next = graphs.lastFor(path(1));
    EXPECT_EQ(next->scheduledFrame, 17000 * kFramesPerMs);
    EXPECT_EQ(next->volume, 0);
    // Nothing of the start shows before the mix point.
    EXPECT_TRUE(p->state().CurrentDeckIsA);
    EXPECT_FALSE(p->state().A.Fading);
    EXPECT_EQ(list.listIndex(), 0);
    EXPECT_FALSE(list.played(1));
    tick(5);
    EXPECT_TRUE(p->state().CurrentDeckIsA);

    tick();  // 17.0 s: the mix point
    EXPECT_FALSE(p->state().CurrentDeckIsA);
    EXPECT_EQ(playing(), path(1));
    EXPECT_TRUE(p->state().A.Fading);
    EXPECT_EQ(list.listIndex(), 1);
    EXPECT_TRUE(list.played(1));
    EXPECT_EQ(p->state().title, "s1");
    EXPECT_EQ(p->state().positionSlider.max, 17);
    EXPECT_EQ(p->state().FadeLength, p->state().MixLength);
    EXPECT_EQ(next->runs, 1) << "run once, from its frame";
    EXPECT_EQ(renders(path(1)), 1);
    EXPECT_DOUBLE_EQ(p->current().graph->position(), 0.0) << "starts exactly now";
    // The fade runs on the ticks after, as from any start.
    tick();
    EXPECT_LT(deckA()->volume, 0);
    // And the next one again on its own mix point.
    tick(168);
    EXPECT_EQ(graphs.lastFor(path(2))->scheduledFrame, 34000 * kFramesPerMs);
}

TEST_F(MixAheadTest, RandomMode_TheSongPreparedIsTheOneChosenWithOneSetOfDraws) {
    songs(5, 20);
    random.values = {0.1, 0.5, 0.7, 0.9};
    p->selectMode(player::PlayMode::Random);
    start(0);
    tick(169);
    const long drawn = random.draws;
    ASSERT_EQ(p->state().A.Loaded && p->state().B.Loaded, true);
    const QString prepared = deckB()->file;
    tick();
    EXPECT_EQ(playing(), prepared);
    EXPECT_EQ(random.draws, drawn) << "the mix point draws nothing more";
    EXPECT_EQ(list.listIndex(), p->state().RandomIndex);
    EXPECT_EQ(list.pathOf(list.listIndex()), prepared);
}

// A schedule that fails once (here the volume cannot be set) is tried again on the next tick
// with the random choice already drawn, so the song still starts on the mix point's frame.
TEST_F(MixAheadTest, RandomMode_AFailedScheduleIsTriedAgainWithTheSameChoice) {
    songs(5, 20);
    random.values = {0.1, 0.5, 0.7, 0.9};
    p->selectMode(player::PlayMode::Random);
    start(0);
    tick(163);
    graphs.failVolume = true;
    tick();  // 16.4 s: the choice is drawn, its schedule fails
    EXPECT_TRUE(graphs.runningGraphs().size() == 1) << "nothing scheduled";
    const long drawn = random.draws;
    graphs.failVolume = false;
    tick();  // 16.5 s: scheduled now
    ASSERT_EQ(deckB()->scheduledFrame, 17000 * kFramesPerMs);
    const QString prepared = deckB()->file;
    tick(5);  // 17.0 s: the mix point
    EXPECT_FALSE(p->state().CurrentDeckIsA);
    EXPECT_EQ(playing(), prepared);
    EXPECT_EQ(deckB()->scheduledFrame, 17000 * kFramesPerMs) << "adopted, not started anew";
    EXPECT_EQ(deckB()->runs, 1);
    EXPECT_EQ(random.draws, drawn) << "the choice is drawn once";
    EXPECT_EQ(list.pathOf(list.listIndex()), prepared);
}

struct CancelCase {
    const char* name;
    std::function<void(player::Player&)> act;
    int playingAfter;  // the song heard half a second later: -1 nothing
};
std::ostream& operator<<(std::ostream& os, const CancelCase& c) {
    return os << c.name;
}

class PreparedStartCancelled : public MixAheadTest,
                               public ::testing::WithParamInterface<CancelCase> {};

TEST_P(PreparedStartCancelled, NoScheduledGraphIsLeft) {
    songs(3, 20);
    start(0);
    tick(169);  // 16.9 s: s1 scheduled for 17.0 s
    auto scheduled = graphs.lastFor(path(1));
    ASSERT_TRUE(scheduled && scheduled->scheduledFrame > 0);
    GetParam().act(*p);
    EXPECT_TRUE(scheduled->stopped);
    EXPECT_FALSE(scheduled->running);
    tick(5);
    const int heard = GetParam().playingAfter;
    if (heard < 0)
        EXPECT_TRUE(graphs.runningGraphs().empty());
    else
        EXPECT_EQ(playing(), path(heard));
    // No second copy of s1: at most the one Play Next started, and that one at once.
    int s1 = 0;
    for (auto& g : graphs.runningGraphs()) {
        if (g->file != path(1)) continue;
        ++s1;
        EXPECT_EQ(g->scheduledFrame, -1);
    }
    EXPECT_LE(s1, 1);
}

INSTANTIATE_TEST_SUITE_P(
    MixAhead, PreparedStartCancelled,
    ::testing::Values(
        CancelCase{"Stop", [](player::Player& p) { p.stop(); }, -1},
        CancelCase{"PlayNext_TheNextSongAtOnce",
                   [](player::Player& p) { p.press(player::TransportButton::PlayNext); }, 1},
        CancelCase{"SingleChosen_PlaysToItsEnd",
                   [](player::Player& p) { p.selectMode(player::PlayMode::Single); }, 0},
        CancelCase{"SeekBack", [](player::Player& p) { p.seek(5); }, 0},
        CancelCase{"Pause", [](player::Player& p) { p.togglePause(); }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MixAheadTest, SeekAfterCancel_PreparedAgainOnTheNewMixPoint) {
    songs(3, 20);
    start(0);
    tick(169);
    p->seek(10);  // 16.9 s -> 10 s: the mix point is now 7 s away
    tick(63);
    EXPECT_EQ(renders(path(1)), 1) << "only the cancelled one so far";
    tick(2);
    ASSERT_EQ(renders(path(1)), 2);
    EXPECT_EQ(graphs.lastFor(path(1))->scheduledFrame, (16900 + 7000) * kFramesPerMs);
}

TEST_F(MixAheadTest, SongShorterThanOneTick_StartsOnItsFrameAndTheNextOnItsMixPoint) {
    songs(3, 20);
    graphs.durations[path(1)] = 0.05;
    p->setMix(0.02f, 0);  // s1's mix point 30 ms after it starts
    start(0);
    tick(199);  // s0's mix point at 19.98 s
    ASSERT_EQ(graphs.lastFor(path(1))->scheduledFrame, 19980 * kFramesPerMs);
    tick();  // 20.0 s: s1 adopted, and s2 prepared at once on s1's mix point
    EXPECT_EQ(playing(), path(1));
    EXPECT_EQ(p->state().Mode, player::PlayMode::AutoNext);
    ASSERT_EQ(renders(path(2)), 1);
    EXPECT_EQ(graphs.lastFor(path(2))->scheduledFrame, 20010 * kFramesPerMs);
    tick();
    EXPECT_EQ(playing(), path(2));
    EXPECT_EQ(graphs.lastFor(path(2))->runs, 1);
}

TEST_F(MixAheadTest, SongShorterThanMixStart_SwitchesToSingleWhenAdopted) {
    songs(3, 20);
    graphs.durations[path(1)] = 0.05;
    start(0);
    tick(170);
    EXPECT_EQ(playing(), path(1));
    EXPECT_EQ(graphs.lastFor(path(1))->scheduledFrame, 17000 * kFramesPerMs);
    EXPECT_EQ(p->state().Mode, player::PlayMode::Single);
    tick(50);
    EXPECT_EQ(renders(path(2)), 0);
}

TEST_F(MixAheadTest, PreparedSongFailsToRender_TheMixPointTakesTheErrorPathAsEver) {
    songs(30, 20);
    for (int i = 1; i < 30; ++i) graphs.unreadable.insert(path(i));
    start(0);
    tick(169);
    EXPECT_TRUE(dialogs.shown.empty()) << "the prepared render failing says nothing";
    EXPECT_FALSE(p->state().B.Loaded);
    tick();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "Error playing selected file");
    for (int i = 1; i <= 25; ++i) EXPECT_TRUE(list.played(i)) << i;
    EXPECT_FALSE(list.played(26));
    EXPECT_EQ(p->state().failedStarts, 0);
    EXPECT_TRUE(p->state().A.Fading) << "the first song fades out, as at any failed start";
    tick(50);
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(graphs.runningGraphs().empty());
}

}  // namespace
