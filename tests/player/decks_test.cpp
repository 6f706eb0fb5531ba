// Starts, the fade-out ramp and the error path of a start.
#include "tests/player/player_fixture.h"

namespace playertest {
namespace {

using platform::kGreen;
using platform::kGrey;

TEST_F(PlayerTest, FirstStart_PlaysOnDeckA) {
    songs(3);
    start(1);
    EXPECT_TRUE(p->state().CurrentDeckIsA);
    EXPECT_EQ(deckA()->file, path(1));
    EXPECT_TRUE(deckA()->running);
    // Volumes are in hundredths of a decibel: 0 is full and -10000 is silence.
    EXPECT_EQ(deckA()->volume, 0);
    EXPECT_EQ(p->state().A.Duration, 20);
    EXPECT_TRUE(list.played(1));
    EXPECT_TRUE(list.isSelected(1));
    EXPECT_EQ(list.pickedEntry, "s1.mp3");
    EXPECT_EQ(p->state().title, "s1");
    EXPECT_EQ(p->state().CurrentPath, path(1));
    EXPECT_EQ(view().transportLamps[player::TransportButton::Play], kGreen);
    EXPECT_EQ(view().transportLamps[player::TransportButton::Pause], kGrey);
    EXPECT_TRUE(p->state().buttonEnabled[player::TransportButton::PlayNext]);
    // Auto next: the slider ends at the mix point, 20 - 3 s; steps of 17 / 25 + 1.
    EXPECT_EQ(p->state().positionSlider.max, 17);
    EXPECT_EQ(p->state().positionSlider.largeChange, 2);
    EXPECT_EQ(p->state().positionSlider.smallChange, 2);
    // The other deck was marked fading although it holds nothing.
    EXPECT_TRUE(p->state().B.Fading);
    EXPECT_TRUE(deckB()->file.isEmpty());
}

TEST_F(PlayerTest, PlaylistEntry_PathIsTheEntryAndTitleFollowsLastSlash) {
    // In playlist mode an entry is a whole path and is not joined to the list's folder.
    list.setEntries({"/other/Artist - Title.mp3", "/my.music/track"});
    list.playlistMode = true;
    start(0);
    EXPECT_EQ(p->state().CurrentPath, "/other/Artist - Title.mp3");
    EXPECT_EQ(p->state().title, "Artist - Title");
    EXPECT_EQ(playing(), "/other/Artist - Title.mp3");
    start(1);  // a dotted folder and a name without "."
    // The extension must be looked for after the last slash, or the dot in "my.music" would cut
    // the title.
    EXPECT_EQ(p->state().title, "track");
    EXPECT_EQ(playing(), "/my.music/track");
}

struct RampCase {
    const char* name;
    float fadeLength;
    bool adjust;           // start volume -500 instead of 0
    int stopTick;          // tick on which the outgoing deck is reset
    // A drop of 5000 spread over ten ticks a second plus one. Length 2 gives 21 steps of 5000 / 21
    // = 238, length 5 gives 51 steps of 98, and length 0 a single step of 5000.
    std::int32_t perTick;  // volume drop per tick before that
};

class FadeRamp : public PlayerTest, public ::testing::WithParamInterface<RampCase> {};

TEST_P(FadeRamp, StopsOnPredictedTick) {
    const RampCase c = GetParam();
    rec.captureOK = false;  // no correction, but the switch sets the start volume
    rec.adjust = c.adjust;
    p->setRecordingSection(&rec);
    p->setMixLength(c.fadeLength);
    p->resetDeckA();
    p->resetDeckB();
    // Songs of 600 s keep the mix point far beyond the ramp, at most 52 ticks or 5.2 s, so
    // start(1) makes the only switch.
    songs(2, 600);
    start(0);
    // Keeps hold of the graph itself, since deckA() returns a fresh, empty one once the deck is
    // reset.
    auto outgoing = deckA();
    const std::int32_t startVolume = c.adjust ? -500 : 0;
    ASSERT_EQ(outgoing->volume, startVolume);
    start(1);
    ASSERT_TRUE(p->state().A.Fading);
    for (int t = 1; t < c.stopTick; ++t) {
        tick();
        SCOPED_TRACE(t);
        ASSERT_TRUE(outgoing->running);
        ASSERT_TRUE(p->state().A.Fading);
        ASSERT_EQ(outgoing->volume, startVolume - c.perTick * t);
    }
    // The step that takes the volume below -5000 also stops the deck.
    tick();
    EXPECT_TRUE(outgoing->stopped);
    EXPECT_FALSE(outgoing->running);
    EXPECT_FALSE(p->state().A.Fading);
    EXPECT_TRUE(deckA()->file.isEmpty()) << "a fresh empty graph replaces it";
    EXPECT_LT(outgoing->volume, -5000);
    EXPECT_TRUE(deckB()->running);
    // Only the outgoing deck is ramped; the new song has its start volume throughout.
    EXPECT_EQ(deckB()->volume, startVolume);
}

// The stop tick is the first with a volume strictly below -5000. From 0 in steps of 98, tick 51
// reaches -4998 and tick 52 reaches -5096. From -500, tick 46 reaches -5008. With one step of 5000
// from 0, tick 1 lands exactly on -5000, so it takes a second tick.
INSTANTIATE_TEST_SUITE_P(Ramps, FadeRamp,
                         ::testing::Values(RampCase{"From0Length5", 5, false, 52, 98},
                                           RampCase{"FromMinus500Length5", 5, true, 46, 98},
                                           RampCase{"From0Length0", 0, false, 2, 5000},
                                           RampCase{"FromMinus500Length0", 0, true, 1, 5000},
                                           RampCase{"From0Length2", 2, false, 22, 238},
                                           // Negative lengths (the settings dialog lets
                                           // them through) fade in one step, as 0 does.
                                           RampCase{"From0LengthMinusTenth", -0.1f, false, 2, 5000},
                                           RampCase{"From0LengthMinusOne", -1, false, 2, 5000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerTest, StartDuringFade_CutsFadingDeckAtOnce) {
    songs(3, 600);
    start(0);
    start(1);
    // Three ticks are only a small part of the ramp, so deck A is still sounding when the third
    // song needs it.
    tick(3);
    auto first = deckA();
    auto second = deckB();
    ASSERT_TRUE(first->running);
    ASSERT_TRUE(p->state().A.Fading);
    start(2);  // deck A is still fading: it is cut off and takes the new song
    EXPECT_TRUE(first->stopped);
    EXPECT_FALSE(first->running);
    EXPECT_EQ(deckA()->file, path(2));
    EXPECT_TRUE(deckA()->running);
    EXPECT_TRUE(p->state().CurrentDeckIsA);
    EXPECT_TRUE(p->state().B.Fading);
    EXPECT_TRUE(second->running);
    tick();
    EXPECT_LT(second->volume, 0) << "the song that was current fades now";
    EXPECT_EQ(deckA()->volume, 0);
}

TEST_F(PlayerTest, UnplayableFiles_TwentyFiveGiveOneMessageAndNoMoreRetries) {
    songs(30);
    for (int i = 0; i < 30; ++i) graphs.unreadable.insert(path(i));
    // The whole chain of retries runs inside this one call, before any tick: a failed start moves
    // on to the next entry until 25 have failed in a row.
    start(0);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "Error playing selected file");
    EXPECT_EQ(dialogs.shown[0].caption, "Blendwave");
    EXPECT_EQ(dialogs.shown[0].icon, platform::MessageIcon::Critical);
    for (int i = 0; i < 25; ++i) EXPECT_TRUE(list.played(i)) << i;
    for (int i = 25; i < 30; ++i) EXPECT_FALSE(list.played(i)) << i;
    // The count goes back to 0 with the message, so a later start has its full number of tries
    // again.
    EXPECT_EQ(p->state().failedStarts, 0);
    EXPECT_TRUE(p->state().buttonEnabled[player::TransportButton::PlayNext]);
    // Five seconds of ticks show that Auto next does not take up the retries again from the timer.
    tick(50);
    EXPECT_EQ(dialogs.shown.size(), 1u);
    for (int i = 25; i < 30; ++i) EXPECT_FALSE(list.played(i)) << "tried later: " << i;
    EXPECT_EQ(p->state().failedStarts, 0);
}

TEST_F(PlayerTest, VanishedFile_StillMarkedPlayedAndNextOneStarts) {
    songs(3);
    graphs.unreadable.insert(path(1));
    start(1);
    EXPECT_TRUE(list.played(1));
    EXPECT_EQ(playing(), path(2));
    // The start that succeeds clears the count its predecessor raised.
    EXPECT_EQ(p->state().failedStarts, 0);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(PlayerTest, UnplayableInSingle_NoRetry) {
    songs(3);
    p->selectMode(player::PlayMode::Single);
    graphs.unreadable.insert(path(0));
    start(0);
    // The count stays at 1 because no further start follows to clear it, yet the button is enabled
    // again, so the user can go on by hand.
    EXPECT_EQ(p->state().failedStarts, 1);
    EXPECT_TRUE(p->state().buttonEnabled[player::TransportButton::PlayNext]);
    EXPECT_EQ(renders(path(1)), 0);
    EXPECT_FALSE(list.played(1));
}

TEST_F(PlayerTest, StartWithoutSelection_FailsAndAutoNextStartsFirstEntry) {
    songs(3);
    // With nothing selected the start fails like that of an unreadable file, and the retry moves
    // on from -1 to entry 0.
    p->playSelected();  // list index -1
    EXPECT_EQ(playing(), path(0));
    EXPECT_EQ(p->state().failedStarts, 0);
}

TEST_F(PlayerTest, StartWhileStartUnderWay_Ignored) {
    songs(2);
    // The disabled button doubles as the mark of a start under way. A start that finds it so
    // returns before it renders anything or marks the entry played.
    raw().buttonEnabled[player::TransportButton::PlayNext] = false;
    start(0);
    EXPECT_EQ(renders(path(0)), 0);
    EXPECT_FALSE(list.played(0));
}

TEST_F(PlayerTest, ShortSong_SwitchesToSingle) {
    songs(2, 2.5);  // shorter than MixStart 3
    start(0);
    // The mix point would lie at 2.5 - 3 = -0.5 s, before the song begins, so Auto next cannot
    // work for it.
    EXPECT_EQ(p->state().Mode, player::PlayMode::Single);
    EXPECT_EQ(p->storedModeText(), "1");
    EXPECT_EQ(p->state().positionSlider.max, 2);  // the whole song, 2.5 rounded to even
    // Single without loop: at its end nothing follows.
    tick(40);
    // Forty ticks are 4 s, well past the end at 2.5 s.
    EXPECT_EQ(renders(path(1)), 0);
    EXPECT_EQ(playing(), path(0));
}

TEST_F(PlayerTest, LongSong_SliderCoversItWhole) {
    songs(2, 40000.0);  // beyond a 16-bit slider
    start(0);
    EXPECT_TRUE(deckA()->running);
    EXPECT_EQ(p->state().positionSlider.max, 39997);
    // 39997 / 25 + 1 = 1600.88, rounded to 1601.
    EXPECT_EQ(p->state().positionSlider.largeChange, 1601);
    tick();
    p->seek(39000);
    tick();
    // One tick after the seek the song is 0.1 s further, while the slider shows whole seconds.
    EXPECT_NEAR(p->state().A.PlayPos, 39000.1, 1e-6);
    EXPECT_EQ(p->state().positionSlider.value, 39000);
}

}  // namespace
}  // namespace playertest

namespace playertest {
namespace {

TEST_F(PlayerTest, FailedFadeStep_DeckPlaysOnUntilItsNextStartCutsIt) {
    songs(3, 600);
    start(0);
    start(1);
    auto stuck = deckA();
    // Volume changes fail for a single tick only. That is enough to end the fade for good, as the
    // step is not tried again.
    graphs.failVolume = true;
    tick();
    graphs.failVolume = false;
    EXPECT_FALSE(p->state().A.Fading);
    EXPECT_TRUE(stuck->running) << "goes on at the volume it had";
    tick(5);
    EXPECT_EQ(stuck->volumes.size(), 1u) << "no more ramp steps";
    // Deck A is no longer marked fading but still holds a running graph, so the start has to stop
    // that one before it puts a new one in its place.
    start(2);  // lands on deck A, which still holds the old song
    EXPECT_TRUE(stuck->stopped);
    EXPECT_NE(deckA(), stuck);
    EXPECT_EQ(deckA()->file, path(2));
    EXPECT_EQ(stuck->file, path(0));
}

TEST_F(PlayerTest, FadeStepBelowVolumeRange_LandsOnSilenceAndResets) {
    songs(2, 600);
    start(0);
    deckA()->volume = -9950;  // a loud song the correction pulled far down
    start(1);
    // Looked up by path, because after the reset deckA() would return the fresh graph instead of
    // the one that faded.
    auto outgoing = graphs.lastFor(path(0));
    tick();  // -9950 - 98 would leave the volume range
    // -10048 is held at -10000. That is also below -5000, so the deck is stopped and reset on the
    // same tick.
    EXPECT_EQ(outgoing->volume, -10000);
    EXPECT_TRUE(outgoing->stopped);
    EXPECT_FALSE(p->state().A.Fading);
}

}  // namespace
}  // namespace playertest
