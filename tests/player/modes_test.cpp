// Single and Random play, the transport buttons and the skin's hit areas.
#include "tests/player/player_fixture.h"

namespace playertest {
namespace {

using platform::kGreen;
using platform::kGrey;
using platform::kRed;
using platform::kYellow;

TEST_F(PlayerTest, SingleWithoutLoop_SongEndsAndNothingFollows) {
    songs(3, 20);
    p->selectMode(player::PlayMode::Single);
    start(0);
    EXPECT_EQ(p->state().HScroll1.max, 20);
    tick(199);
    EXPECT_FALSE(p->state().A.MixLatch);
    tick();  // 20 s: the trigger fires at the very end
    EXPECT_TRUE(p->state().A.MixLatch);
    tick(50);
    EXPECT_EQ(playing(), path(0));
    EXPECT_EQ(renders(path(1)), 0);
}

TEST_F(PlayerTest, SingleWithLoop_RestartsSameEntryAtItsEnd) {
    songs(3, 20);
    p->selectMode(player::PlayMode::Single);
    p->setLoop(true);
    start(1);
    tick(193);
    EXPECT_EQ(renders(path(1)), 1);
    // Prepared on the other deck ahead of the end, to start on the end's frame.
    tick(6);
    EXPECT_EQ(renders(path(1)), 2);
    EXPECT_EQ(deckB()->scheduledFrame, 20000 * fakes::FakeAudioGraphFactory::kFramesPerMs);
    EXPECT_TRUE(p->state().CurrentDeckIsA);
    tick();
    EXPECT_EQ(renders(path(1)), 2);
    EXPECT_FALSE(p->state().CurrentDeckIsA) << "the repeat plays on the other deck";
    EXPECT_EQ(playing(), path(1));
    EXPECT_TRUE(p->state().A.Fading);
    tick(200);
    EXPECT_EQ(renders(path(1)), 3);
    EXPECT_EQ(renders(path(2)), 0);
}

TEST_F(PlayerTest, PlayNextInSingle_StartsFollowingEntryWhichPlaysToItsEnd) {
    songs(3, 20);
    p->selectMode(player::PlayMode::Single);
    start(0);
    tick(10);
    p->Command3_Click();
    EXPECT_EQ(playing(), path(1));
    EXPECT_FALSE(p->state().NextRequested);
    tick(250);
    EXPECT_EQ(playing(), path(1));
    EXPECT_EQ(renders(path(2)), 0);
}

TEST_F(PlayerTest, PlayNextInSingleWithLoop_RestartsSelectedEntry) {
    songs(3, 20);
    p->selectMode(player::PlayMode::Single);
    p->setLoop(true);
    start(0);
    tick(10);
    p->Command3_Click();
    EXPECT_EQ(renders(path(0)), 2);
    EXPECT_EQ(renders(path(1)), 0);
    EXPECT_EQ(playing(), path(0));
}

TEST_F(PlayerTest, RandomOneEntryWithoutLoop_PlaysThenRandomPlayEnds) {
    songs(1, 20);
    p->selectMode(player::PlayMode::Random);
    p->speelvolgendeknop();
    EXPECT_EQ(playing(), path(0));
    const auto max = p->state().HScroll1.max;
    tick(170);  // mix point
    EXPECT_TRUE(p->state().AllPlayed);
    EXPECT_EQ(p->state().HScroll1.max, max + 3);
    EXPECT_EQ(renders(path(0)), 1);
    tick(30);
    EXPECT_EQ(p->state().HScroll1.value, 20) << "the slider follows the song to its end";
}

TEST_F(PlayerTest, RandomOneEntryWithLoop_PlaysAgain) {
    songs(1, 20);
    p->selectMode(player::PlayMode::Random);
    p->setLoop(true);
    p->speelvolgendeknop();
    tick(170);
    EXPECT_FALSE(p->state().AllPlayed);
    EXPECT_EQ(renders(path(0)), 2);
    EXPECT_TRUE(p->state().B.Fading != p->state().A.Fading);
}

TEST_F(PlayerTest, EndOfRandomPlay_FadesOutRecordingAndTriggersNoMore) {
    songs(2, 20);
    p->setRecordingSection(&rec);
    rec.writing = true;
    random.values = {0.7, 0.2};
    p->selectMode(player::PlayMode::Random);
    p->speelvolgendeknop();
    EXPECT_EQ(playing(), path(1));
    tick(170);
    EXPECT_EQ(playing(), path(0));
    EXPECT_EQ(p->state().HScroll1.max, 17);
    EXPECT_EQ(rec.fadeOuts, 0);
    tick(170);  // mix point of the last unplayed entry
    EXPECT_TRUE(p->state().AllPlayed);
    EXPECT_EQ(p->state().HScroll1.max, 20);
    EXPECT_EQ(rec.fadeOuts, 1);
    const long draws = random.draws;
    tick(100);
    EXPECT_EQ(random.draws, draws) << "no further trigger";
    EXPECT_EQ(rec.fadeOuts, 1);
    EXPECT_EQ(playing(), path(0));
    // Play Next starts random play over.
    p->Command3_Click();
    EXPECT_FALSE(p->state().AllPlayed);
    EXPECT_EQ(renders(path(0)) + renders(path(1)), 3);
}

TEST_F(PlayerTest, EndOfRandomPlay_RecorderNotWriting_NotStopped) {
    songs(1, 20);
    p->setRecordingSection(&rec);
    p->selectMode(player::PlayMode::Random);
    p->speelvolgendeknop();
    tick(170);
    EXPECT_TRUE(p->state().AllPlayed);
    EXPECT_EQ(rec.fadeOuts, 0);
}

TEST_F(PlayerTest, RandomSkipsTaggedEntries) {
    songs(5, 20);
    list.setPlayed(0, true);
    list.setPlayed(1, true);
    list.setPlayed(2, true);
    random.values = {0.0, 0.2, 0.5, 0.9, 0.6};  // 0, 1, 2 are tagged; 4 then 3
    p->selectMode(player::PlayMode::Random);
    p->speelvolgendeknop();
    EXPECT_EQ(playing(), path(4));
    EXPECT_EQ(p->state().RandomIndex, 4);
    tick(170);
    EXPECT_EQ(playing(), path(3));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(renders(path(i)), 0);
}

TEST_F(PlayerTest, RandomAllPlayedWithLoop_StartsOverPossiblyWithSameSong) {
    songs(3, 20);
    for (int i = 0; i < 3; ++i) list.setPlayed(i, true);
    p->setLoop(true);
    p->selectMode(player::PlayMode::Random);
    random.values = {0.5};
    p->speelvolgendeknop();
    EXPECT_EQ(playing(), path(1));
    EXPECT_FALSE(list.played(0));
    EXPECT_FALSE(list.played(2));
}

TEST_F(PlayerTest, StopDuringMix_SilencesBothDecksAndSuppressesNextAdvance) {
    songs(3, 20);
    p->setRecordingSection(&rec);
    rec.writing = true;
    start(0);
    tick(175);  // mixing: s0 fades, s1 plays
    auto outgoing = graphs.lastFor(path(0));
    auto incoming = graphs.lastFor(path(1));
    ASSERT_TRUE(outgoing->running);
    ASSERT_TRUE(incoming->running);
    p->Command2_Click();
    EXPECT_FALSE(outgoing->running);
    EXPECT_FALSE(incoming->running);
    EXPECT_TRUE(graphs.runningGraphs().empty());
    EXPECT_FALSE(p->state().A.Fading);
    EXPECT_FALSE(p->state().B.Fading);
    EXPECT_TRUE(p->state().SuppressAdvance);
    EXPECT_EQ(p->state().Label10[0], kGrey);
    EXPECT_EQ(rec.finishes, 1);
    tick(50);
    EXPECT_TRUE(graphs.runningGraphs().empty());
    p->PlayNextSong();  // an advance after Stop starts nothing, once
    EXPECT_TRUE(graphs.runningGraphs().empty());
    EXPECT_FALSE(p->state().SuppressAdvance);
    p->PlayNextSong();
    EXPECT_EQ(playing(), path(2));
}

TEST_F(PlayerTest, PauseResume_CaptionsLampAndVolume) {
    songs(2, 100);
    int focus = 0;
    p->setFocusFileList([&] { ++focus; });
    start(0);
    tick(10);
    p->Command4_Click();
    EXPECT_TRUE(p->state().Paused);
    EXPECT_EQ(p->state().Command4Caption, "&Resume");
    EXPECT_EQ(p->state().Label10[2], kYellow);
    EXPECT_FALSE(deckA()->running);
    tick(30);
    deckA()->volume = -300;  // resume puts the start volume again
    p->Command4_Click();
    EXPECT_FALSE(p->state().Paused);
    EXPECT_EQ(p->state().Command4Caption, "&Pause");
    EXPECT_EQ(p->state().Label10[2], kGrey);
    EXPECT_TRUE(deckA()->running);
    EXPECT_EQ(deckA()->volume, 0);
    tick();
    EXPECT_NEAR(p->state().A.PlayPos, 1.1, 1e-9);
    EXPECT_EQ(focus, 2);
}

TEST_F(PlayerTest, ResumeWithNoSelection_DeckStaysPausedButCaptionResets) {
    songs(2, 100);
    start(0);
    tick(10);
    p->Command4_Click();
    list.setListIndex(-1);
    p->Command4_Click();
    EXPECT_FALSE(p->state().Paused);
    EXPECT_EQ(p->state().Command4Caption, "&Pause");
    EXPECT_FALSE(deckA()->running);
    p->Command4_Click();  // Pause again pauses the paused deck
    EXPECT_TRUE(p->state().Paused);
    EXPECT_EQ(deckA()->pauses, 2);
    list.setListIndex(0);
    p->Command4_Click();
    EXPECT_TRUE(deckA()->running);
}

TEST_F(PlayerTest, PlayNextWhilePaused_NextSongStartsAndPausedDeckFades) {
    songs(2, 100);
    start(0);
    tick(10);
    p->Command4_Click();
    p->Command3_Click();
    EXPECT_FALSE(p->state().Paused);
    EXPECT_EQ(p->state().Command4Caption, "&Pause");
    EXPECT_EQ(playing(), path(1));
    EXPECT_TRUE(p->state().A.Fading);
}

TEST_F(PlayerTest, Seek_BlockedWhileLatchSetAndWhenMovedByTick) {
    songs(2, 100);
    start(0);
    p->HScroll1_Change(40);  // latches still set by the start
    tick();
    EXPECT_NEAR(p->state().A.PlayPos, 0.1, 1e-9);
    raw().SliderArmed = false;  // a change made by the tick itself
    p->HScroll1_Change(40);
    raw().SliderArmed = true;
    tick();
    EXPECT_NEAR(p->state().A.PlayPos, 0.2, 1e-9);
    p->selectMode(player::PlayMode::Random);  // a mode change latches again
    p->HScroll1_Change(40);
    tick();
    EXPECT_NEAR(p->state().A.PlayPos, 0.3, 1e-9);
    p->HScroll1_Change(40);
    tick();
    EXPECT_NEAR(p->state().A.PlayPos, 40.1, 1e-9);
}

TEST_F(PlayerTest, ChooseSingle_SliderCoversWholeSongAndAdvanceAllowed) {
    songs(2, 100);
    start(0);
    EXPECT_EQ(p->state().HScroll1.max, 97);
    raw().SuppressAdvance = true;
    raw().NextRequested = true;
    p->Option1_Click();
    EXPECT_EQ(p->state().HScroll1.max, 100);
    EXPECT_FALSE(p->state().SuppressAdvance);
    EXPECT_FALSE(p->state().NextRequested);
}

TEST_F(PlayerTest, KeyPress_SpaceStartsOtherKeysDoNot) {
    songs(2);
    list.setListIndex(1);
    p->List1_KeyPress('a');
    EXPECT_EQ(renders(path(1)), 0);
    p->List1_KeyPress(32);
    EXPECT_EQ(playing(), path(1));
}

TEST_F(PlayerTest, HitAreas_PlayPicksFirstEntryAndModesAndLoopToggle) {
    songs(3, 100);
    p->Label8_Click(0);
    EXPECT_EQ(playing(), path(0));
    p->Label8_Click(1);
    EXPECT_EQ(playing(), path(1));
    p->Label8_Click(2);
    EXPECT_TRUE(p->state().Paused);
    p->Label8_Click(3);
    EXPECT_TRUE(graphs.runningGraphs().empty());
    int refresh = 0, options = 0;
    p->setRefreshHook([&] { ++refresh; });
    p->setOptionsHook([&] { ++options; });
    p->Label8_Click(4);
    p->Label8_Click(5);
    EXPECT_EQ(refresh, 1);
    EXPECT_EQ(options, 1);

    p->Label7_Click(0);
    EXPECT_EQ(p->storedModeText(), "1");
    p->Label7_Click(2);
    EXPECT_EQ(p->storedModeText(), "3");
    p->Label7_Click(3);
    EXPECT_TRUE(p->state().LoopOn);
    EXPECT_FALSE(p->state().Label4Enabled);
    tick();
    EXPECT_EQ(p->state().Label6[2], kRed);
    EXPECT_EQ(p->state().Label6[3], kRed);
    EXPECT_EQ(p->state().Label6[0], kGrey);
    p->Label7_Click(3);
    EXPECT_FALSE(p->state().LoopOn);
    EXPECT_TRUE(p->state().Label4Enabled);
    p->Label7_Click(1);
    tick();
    EXPECT_EQ(p->storedModeText(), "2");
    EXPECT_EQ(p->state().Label6[1], kRed);
    EXPECT_EQ(p->state().Label6[3], kGrey);
}

TEST_F(PlayerTest, PlayOnEmptyList_RunsStartWhichFails) {
    p->selectMode(player::PlayMode::Single);
    p->Label8_Click(0);
    EXPECT_EQ(p->state().ErrorCount, 1);
    EXPECT_EQ(list.listIndex(), -1);
    EXPECT_EQ(p->state().Label10[0], kGrey);
}

TEST_F(PlayerTest, FirstStart_LampGreenAfterStopGrey) {
    songs(1);
    start(0);
    EXPECT_EQ(p->state().Label10[0], kGreen);
    p->Command2_Click();
    EXPECT_EQ(p->state().Label10[0], kGrey);
}

}  // namespace
}  // namespace playertest
