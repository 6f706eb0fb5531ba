// Single and Random play, the transport buttons and the skin's hit areas.
#include "tests/player/player_fixture.h"

namespace playertest {
namespace {

using platform::kGreen;
using platform::kGrey;
using platform::kRed;
using platform::kYellow;

// Plays songs through in Single and Random mode and works the transport buttons, checking which
// entry follows, on which deck, and what the view and recorder are told. A choice flows from the
// mode, the loop switch and the played tags to a list index, and from there to a render on the
// free deck while the other one fades. Flags in the player state carry decisions between calls:
// AllPlayed ends random play, SuppressAdvance swallows one advance after Stop, and the seek
// latches hold until a tick has run. Many checks therefore depend on whether a tick comes between
// two calls.
TEST_F(PlayerTest, SingleWithoutLoop_SongEndsAndNothingFollows) {
    songs(3, 20);
    p->selectMode(player::PlayMode::Single);
    start(0);
    // In Single the mix point lies at the very end, so the slider covers all 20 s instead of 17.
    EXPECT_EQ(p->state().positionSlider.max, 20);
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
    // 19.3 s is one tick before the 0.6 s lead in which the repeat is prepared, hence still one
    // render.
    tick(193);
    EXPECT_EQ(renders(path(1)), 1);
    // Prepared on the other deck ahead of the end, to start on the end's frame.
    tick(6);
    EXPECT_EQ(renders(path(1)), 2);
    EXPECT_EQ(deckB()->scheduledFrame, 20000 * fakes::FakeAudioGraphFactory::kFramesPerMs);
    EXPECT_TRUE(p->state().CurrentDeckIsA);
    // Tick 200 reaches the end: the prepared graph is taken over, so the render count stays at 2
    // while the decks change places.
    tick();
    EXPECT_EQ(renders(path(1)), 2);
    EXPECT_FALSE(p->state().CurrentDeckIsA) << "the repeat plays on the other deck";
    EXPECT_EQ(playing(), path(1));
    EXPECT_TRUE(p->state().A.Fading);
    // The repeat runs its own 200 ticks and is followed by a third render of the same entry.
    tick(200);
    EXPECT_EQ(renders(path(1)), 3);
    EXPECT_EQ(renders(path(2)), 0);
}

TEST_F(PlayerTest, PlayNextInSingle_StartsFollowingEntryWhichPlaysToItsEnd) {
    songs(3, 20);
    p->selectMode(player::PlayMode::Single);
    start(0);
    tick(10);
    p->press(player::TransportButton::PlayNext);
    EXPECT_EQ(playing(), path(1));
    EXPECT_FALSE(p->state().NextRequested);
    // 25 s runs past the end of the 20 s song. NextRequested is already clear, so the one press
    // does not lead on to a third song.
    tick(250);
    EXPECT_EQ(playing(), path(1));
    EXPECT_EQ(renders(path(2)), 0);
}

// Loop in Single outranks the button: Play Next renders the selected entry again and the cursor's
// neighbour is never rendered.
TEST_F(PlayerTest, PlayNextInSingleWithLoop_RestartsSelectedEntry) {
    songs(3, 20);
    p->selectMode(player::PlayMode::Single);
    p->setLoop(true);
    start(0);
    tick(10);
    p->press(player::TransportButton::PlayNext);
    EXPECT_EQ(renders(path(0)), 2);
    EXPECT_EQ(renders(path(1)), 0);
    EXPECT_EQ(playing(), path(0));
}

TEST_F(PlayerTest, RandomOneEntryWithoutLoop_PlaysThenRandomPlayEnds) {
    songs(1, 20);
    p->selectMode(player::PlayMode::Random);
    p->playNext();
    EXPECT_EQ(playing(), path(0));
    const auto max = p->state().positionSlider.max;
    // The single entry was tagged as played when it started, so nothing is left to choose at 17 s.
    // AllPlayed is set, and the slider range grows by the 3 s mix start because the song now plays
    // out to 20 s.
    tick(170);  // mix point
    EXPECT_TRUE(p->state().AllPlayed);
    EXPECT_EQ(p->state().positionSlider.max, max + 3);
    EXPECT_EQ(renders(path(0)), 1);
    tick(30);
    EXPECT_EQ(p->state().positionSlider.value, 20) << "the slider follows the song to its end";
}

TEST_F(PlayerTest, RandomOneEntryWithLoop_PlaysAgain) {
    songs(1, 20);
    p->selectMode(player::PlayMode::Random);
    p->setLoop(true);
    p->playNext();
    tick(170);
    EXPECT_FALSE(p->state().AllPlayed);
    EXPECT_EQ(renders(path(0)), 2);
    // Exactly one deck is fading: the old copy goes down while the new one plays.
    EXPECT_TRUE(p->state().B.Fading != p->state().A.Fading);
}

TEST_F(PlayerTest, EndOfRandomPlay_FadesOutRecordingAndTriggersNoMore) {
    songs(2, 20);
    p->setRecordingSection(&rec);
    rec.writing = true;
    // An index is the value times the entry count, rounded down: 0.7 of 2 gives entry 1, then 0.2
    // of 2 gives entry 0.
    random.values = {0.7, 0.2};
    p->selectMode(player::PlayMode::Random);
    p->playNext();
    EXPECT_EQ(playing(), path(1));
    tick(170);
    EXPECT_EQ(playing(), path(0));
    EXPECT_EQ(p->state().positionSlider.max, 17);
    EXPECT_EQ(rec.fadeOuts, 0);
    tick(170);  // mix point of the last unplayed entry
    EXPECT_TRUE(p->state().AllPlayed);
    EXPECT_EQ(p->state().positionSlider.max, 20);
    EXPECT_EQ(rec.fadeOuts, 1);
    // The song still has 3 s to run. Unchanged draws over the next 10 s show that the trigger does
    // not keep looking for a song on each tick, and the recorder is told to fade out just once.
    const long draws = random.draws;
    tick(100);
    EXPECT_EQ(random.draws, draws) << "no further trigger";
    EXPECT_EQ(rec.fadeOuts, 1);
    EXPECT_EQ(playing(), path(0));
    // Play Next starts random play over.
    p->press(player::TransportButton::PlayNext);
    EXPECT_FALSE(p->state().AllPlayed);
    EXPECT_EQ(renders(path(0)) + renders(path(1)), 3);
}

TEST_F(PlayerTest, EndOfRandomPlay_RecorderNotWriting_NotStopped) {
    songs(1, 20);
    p->setRecordingSection(&rec);
    p->selectMode(player::PlayMode::Random);
    p->playNext();
    // The end of random play is reached as usual, but rec.writing was not set, so the recorder
    // gets no fade-out call.
    tick(170);
    EXPECT_TRUE(p->state().AllPlayed);
    EXPECT_EQ(rec.fadeOuts, 0);
}

TEST_F(PlayerTest, RandomSkipsTaggedEntries) {
    songs(5, 20);
    list.setPlayed(0, true);
    list.setPlayed(1, true);
    list.setPlayed(2, true);
    // Of five entries, 0.0, 0.2 and 0.5 give 0, 1 and 2, which are refused and redrawn within the
    // first pick; 0.9 gives 4. The second pick continues with 0.6, which gives 3.
    random.values = {0.0, 0.2, 0.5, 0.9, 0.6};  // 0, 1, 2 are tagged; 4 then 3
    p->selectMode(player::PlayMode::Random);
    p->playNext();
    EXPECT_EQ(playing(), path(4));
    EXPECT_EQ(p->state().RandomIndex, 4);
    tick(170);
    EXPECT_EQ(playing(), path(3));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(renders(path(i)), 0);
}

// With loop on, a fully tagged list has its tags cleared before the draw, so any entry may come
// up, even the one heard last. 0.5 of 3 is 1.5, entry 1; the other two are left untagged.
TEST_F(PlayerTest, RandomAllPlayedWithLoop_StartsOverPossiblyWithSameSong) {
    songs(3, 20);
    for (int i = 0; i < 3; ++i) list.setPlayed(i, true);
    p->setLoop(true);
    p->selectMode(player::PlayMode::Random);
    random.values = {0.5};
    p->playNext();
    EXPECT_EQ(playing(), path(1));
    EXPECT_FALSE(list.played(0));
    EXPECT_FALSE(list.played(2));
}

TEST_F(PlayerTest, StopDuringMix_SilencesBothDecksAndSuppressesNextAdvance) {
    songs(3, 20);
    p->setRecordingSection(&rec);
    rec.writing = true;
    start(0);
    // The mix began on tick 170, so five ticks into it both graphs are running and Stop has two
    // decks to silence.
    tick(175);  // mixing: s0 fades, s1 plays
    auto outgoing = graphs.lastFor(path(0));
    auto incoming = graphs.lastFor(path(1));
    ASSERT_TRUE(outgoing->running);
    ASSERT_TRUE(incoming->running);
    p->stop();
    EXPECT_FALSE(outgoing->running);
    EXPECT_FALSE(incoming->running);
    EXPECT_TRUE(graphs.runningGraphs().empty());
    EXPECT_FALSE(p->state().A.Fading);
    EXPECT_FALSE(p->state().B.Fading);
    EXPECT_TRUE(p->state().SuppressAdvance);
    EXPECT_EQ(view().transportLamps[player::TransportButton::Play], kGrey);
    EXPECT_EQ(rec.finishes, 1);
    tick(50);
    EXPECT_TRUE(graphs.runningGraphs().empty());
    p->startNextSong();  // an advance after Stop starts nothing, once
    EXPECT_TRUE(graphs.runningGraphs().empty());
    EXPECT_FALSE(p->state().SuppressAdvance);
    // SuppressAdvance was used up by the call before. The cursor still stands on entry 1, where
    // the mix had put it, so this advance starts entry 2.
    p->startNextSong();
    EXPECT_EQ(playing(), path(2));
}

TEST_F(PlayerTest, PauseResume_CaptionsLampAndVolume) {
    songs(2, 100);
    int focus = 0;
    p->setFocusFileList([&] { ++focus; });
    start(0);
    tick(10);
    p->togglePause();
    EXPECT_TRUE(p->state().Paused);
    EXPECT_EQ(view().pauseCaption, "&Resume");
    EXPECT_EQ(view().transportLamps[player::TransportButton::Pause], kYellow);
    EXPECT_FALSE(deckA()->running);
    tick(30);
    deckA()->volume = -300;  // resume puts the start volume again
    p->togglePause();
    EXPECT_FALSE(p->state().Paused);
    EXPECT_EQ(view().pauseCaption, "&Pause");
    EXPECT_EQ(view().transportLamps[player::TransportButton::Pause], kGrey);
    EXPECT_TRUE(deckA()->running);
    EXPECT_EQ(deckA()->volume, 0);
    tick();
    // 1.0 s was played before the pause and one tick after it; the 30 paused ticks add nothing.
    EXPECT_NEAR(p->state().A.PlayPos, 1.1, 1e-9);
    // The file list gets the focus back on both the pause and the resume.
    EXPECT_EQ(focus, 2);
}

TEST_F(PlayerTest, ResumeWithNoSelection_DeckStaysPausedButCaptionResets) {
    songs(2, 100);
    start(0);
    tick(10);
    p->togglePause();
    // With no entry selected, resuming clears the flag and the caption but does not run the graph.
    // The next call therefore sees an unpaused player and pauses the same graph a second time;
    // once an entry is selected again, a resume runs it.
    list.setListIndex(-1);
    p->togglePause();
    EXPECT_FALSE(p->state().Paused);
    EXPECT_EQ(view().pauseCaption, "&Pause");
    EXPECT_FALSE(deckA()->running);
    p->togglePause();  // Pause again pauses the paused deck
    EXPECT_TRUE(p->state().Paused);
    EXPECT_EQ(deckA()->pauses, 2);
    list.setListIndex(0);
    p->togglePause();
    EXPECT_TRUE(deckA()->running);
}

TEST_F(PlayerTest, PlayNextWhilePaused_NextSongStartsAndPausedDeckFades) {
    songs(2, 100);
    start(0);
    tick(10);
    p->togglePause();
    // Starting another song ends the pause: flag and caption are reset, and the paused song
    // becomes the fading deck instead of being resumed.
    p->press(player::TransportButton::PlayNext);
    EXPECT_FALSE(p->state().Paused);
    EXPECT_EQ(view().pauseCaption, "&Pause");
    EXPECT_EQ(playing(), path(1));
    EXPECT_TRUE(p->state().A.Fading);
}

// A seek counts only when the latches are clear and the slider is armed. The first three attempts
// are ignored, so the position just grows by 0.1 s a tick; the tick after the mode change releases
// the latches and the last seek lands, 40 plus one tick.
TEST_F(PlayerTest, Seek_BlockedWhileLatchSetAndWhenMovedByTick) {
    songs(2, 100);
    start(0);
    p->seek(40);  // latches still set by the start
    tick();
    EXPECT_NEAR(p->state().A.PlayPos, 0.1, 1e-9);
    raw().SliderArmed = false;  // a change made by the tick itself
    p->seek(40);
    raw().SliderArmed = true;
    tick();
    EXPECT_NEAR(p->state().A.PlayPos, 0.2, 1e-9);
    p->selectMode(player::PlayMode::Random);  // a mode change latches again
    p->seek(40);
    tick();
    EXPECT_NEAR(p->state().A.PlayPos, 0.3, 1e-9);
    p->seek(40);
    tick();
    EXPECT_NEAR(p->state().A.PlayPos, 40.1, 1e-9);
}

TEST_F(PlayerTest, ChooseSingle_SliderCoversWholeSongAndAdvanceAllowed) {
    songs(2, 100);
    start(0);
    EXPECT_EQ(p->state().positionSlider.max, 97);
    // Both flags are set by hand to show that choosing Single clears them, so neither a past Stop
    // nor a pending request affects the next advance.
    raw().SuppressAdvance = true;
    raw().NextRequested = true;
    p->selectMode(player::PlayMode::Single);
    EXPECT_EQ(p->state().positionSlider.max, 100);
    EXPECT_FALSE(p->state().SuppressAdvance);
    EXPECT_FALSE(p->state().NextRequested);
}

TEST_F(PlayerTest, KeyPress_SpaceStartsOtherKeysDoNot) {
    songs(2);
    list.setListIndex(1);
    p->listKeyPressed('a');
    EXPECT_EQ(renders(path(1)), 0);
    p->listKeyPressed(32);
    EXPECT_EQ(playing(), path(1));
}

TEST_F(PlayerTest, HitAreas_PlayPicksFirstEntryAndModesAndLoopToggle) {
    songs(3, 100);
    // No entry has been selected yet, so Play falls back to the first one.
    p->press(player::TransportButton::Play);
    EXPECT_EQ(playing(), path(0));
    p->press(player::TransportButton::PlayNext);
    EXPECT_EQ(playing(), path(1));
    p->press(player::TransportButton::Pause);
    EXPECT_TRUE(p->state().Paused);
    p->press(player::TransportButton::Stop);
    EXPECT_TRUE(graphs.runningGraphs().empty());
    int refresh = 0, options = 0;
    p->setRefreshHook([&] { ++refresh; });
    p->setOptionsHook([&] { ++options; });
    p->press(player::TransportButton::Refresh);
    p->press(player::TransportButton::Options);
    EXPECT_EQ(refresh, 1);
    EXPECT_EQ(options, 1);

    p->press(player::ModeButton::Single);
    // The stored text is 1 for Single, 2 for Auto next and 3 for Random. Loop is not part of it
    // and toggles independently of the mode.
    EXPECT_EQ(p->storedModeText(), "1");
    p->press(player::ModeButton::Random);
    EXPECT_EQ(p->storedModeText(), "3");
    p->press(player::ModeButton::Loop);
    EXPECT_TRUE(p->state().LoopOn);
    EXPECT_FALSE(view().playtimeEnabled);
    // The mode lamps are read after a tick, while the stored text and the playtime state are read
    // straight after the press.
    tick();
    EXPECT_EQ(view().modeLamps[player::ModeButton::Random], kRed);
    EXPECT_EQ(view().modeLamps[player::ModeButton::Loop], kRed);
    EXPECT_EQ(view().modeLamps[player::ModeButton::Single], kGrey);
    p->press(player::ModeButton::Loop);
    EXPECT_FALSE(p->state().LoopOn);
    EXPECT_TRUE(view().playtimeEnabled);
    p->press(player::ModeButton::AutoNext);
    tick();
    EXPECT_EQ(p->storedModeText(), "2");
    EXPECT_EQ(view().modeLamps[player::ModeButton::AutoNext], kRed);
    EXPECT_EQ(view().modeLamps[player::ModeButton::Loop], kGrey);
}

TEST_F(PlayerTest, PlayOnEmptyList_RunsStartWhichFails) {
    p->selectMode(player::PlayMode::Single);
    p->play();
    // Start runs even without an entry and counts one failure; in Single no further entry is
    // tried.
    EXPECT_EQ(p->state().failedStarts, 1);
    EXPECT_EQ(list.listIndex(), -1);
    EXPECT_EQ(view().transportLamps[player::TransportButton::Play], kGrey);
}

TEST_F(PlayerTest, FirstStart_LampGreenAfterStopGrey) {
    songs(1);
    start(0);
    EXPECT_EQ(view().transportLamps[player::TransportButton::Play], kGreen);
    p->stop();
    EXPECT_EQ(view().transportLamps[player::TransportButton::Play], kGrey);
}

}  // namespace
}  // namespace playertest
