// The 100 ms tick: the mix trigger and its latches, the displays, the slider follow.
#include "tests/player/player_fixture.h"

namespace playertest {
namespace {

using platform::kGrey;
using platform::kRed;

// Drives the player one 100 ms tick at a time and checks what the tick does unasked: starting the
// next song at the mix point, fading the old one, and refreshing times, counts, lamps and slider.
// songs() fills the list, start() sets one going, and the tick count then stands for the song
// position. MixLatch on the deck keeps a song from triggering twice, so it is read together with
// the render counts. Some tests write state through raw() to reach a case without playing up to
// it.
TEST_F(PlayerTest, AutoNext_MixTriggerFiresOncePerSongAtItsMixPoint) {
    songs(3, 20);  // mix point 20 - 3 = 17 s, tick 170 of each song
    start(0);
    for (int t = 1; t <= 169; ++t) {
        tick();
        ASSERT_EQ(playing(), path(0)) << "tick " << t;
    }
    tick();  // 17.0 s
    EXPECT_EQ(playing(), path(1));
    EXPECT_TRUE(p->state().A.Fading);
    auto first = graphs.lastFor(path(0));
    // The outgoing song falls 238 a tick (MixLength 2) and is reset on the 22nd tick.
    for (int t = 1; t <= 21; ++t) {
        tick();
        ASSERT_EQ(first->volume, -238 * t) << "tick " << t;
        ASSERT_TRUE(first->running);
    }
    tick();
    EXPECT_TRUE(first->stopped);
    // The second song started on the mix tick and has run 22 ticks of the fade; 147 more make 169,
    // one short of its own tick 170.
    tick(170 - 23);
    EXPECT_EQ(playing(), path(1)) << "one tick before the second mix point";
    tick();
    EXPECT_EQ(playing(), path(2));
    // 30 s carries the last song past both its mix point and its end, so a repeated trigger would
    // show up as a second render.
    tick(300);
    EXPECT_EQ(renders(path(0)), 1);
    EXPECT_EQ(renders(path(1)), 1);
    EXPECT_EQ(renders(path(2)), 1);
}

TEST_F(PlayerTest, ModeChangePastNewMixPoint_NoMixForThatSong) {
    songs(2, 20);
    p->selectMode(player::PlayMode::Single);
    start(0);
    tick(180);  // 18 s: past the Auto next mix point of 17 s
    // Auto next moves the mix point from 20 s back to 17 s, which the song has already passed at
    // 18 s. The mode change sets the latch, otherwise the next tick would start the second song
    // late.
    p->selectMode(player::PlayMode::AutoNext);
    EXPECT_TRUE(p->state().A.MixLatch);
    for (int t = 0; t < 40; ++t) {
        tick();
        ASSERT_EQ(renders(path(1)), 0) << "tick " << t;
        ASSERT_TRUE(p->state().A.MixLatch);
    }
    EXPECT_EQ(playing(), path(0));
    // 18 s plus 40 ticks would be 22 s; the position stops at the song's length.
    EXPECT_DOUBLE_EQ(p->state().A.PlayPos, 20.0);
}

struct LastEntryCase {
    const char* name;
    bool loop;
    int nextEntry;  // -1: nothing starts
};
class AutoNextLastEntry : public PlayerTest, public ::testing::WithParamInterface<LastEntryCase> {};

TEST_P(AutoNextLastEntry, LoopDecides) {
    songs(3, 20);
    p->setLoop(GetParam().loop);
    start(2);
    // Entry 2 is the last of three; 169 ticks end one tick before its mix point at 17 s.
    tick(169);
    EXPECT_EQ(playing(), path(2));
    tick();
    if (GetParam().nextEntry < 0) {
        EXPECT_EQ(playing(), path(2));
        EXPECT_TRUE(p->state().A.MixLatch) << "the trigger fired and latched";
        tick(100);  // plays on to its end; the latch keeps the trigger quiet
        EXPECT_EQ(playing(), path(2));
        EXPECT_EQ(renders(path(0)), 0);
        EXPECT_EQ(list.listIndex(), 2);
    } else {
        EXPECT_EQ(playing(), path(GetParam().nextEntry));
        EXPECT_EQ(list.listIndex(), GetParam().nextEntry);
    }
}

INSTANTIATE_TEST_SUITE_P(Loop, AutoNextLastEntry,
                         ::testing::Values(LastEntryCase{"WithoutLoop", false, -1},
                                           LastEntryCase{"WithLoop", true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// An advance with no entries shows no error dialog and loads neither deck, and the ticks after it
// must cope with two empty decks.
TEST_F(PlayerTest, AutoNextEmptyList_NothingHappens) {
    p->startNextSong();
    tick(5);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(tracking.of(p->state().A)->file.isEmpty());
    EXPECT_TRUE(tracking.of(p->state().B)->file.isEmpty());
}

TEST_F(PlayerTest, TimeDisplay_FromSliderInMinutesAndSeconds) {
    struct Case {
        bool elapsed;
        double duration;
        std::int64_t slider;
        const char* text;
        const char* label;
    };
    // Elapsed shows the slider itself, 3725 s being 62 min 5 s. Remaining is duration less slider
    // with the fraction dropped: 60.9 - 1 gives 59. For 0.5 - 1 the stored seconds stay negative
    // while the label shows 00:00.
    const Case cases[] = {
        {true, 4000, 3725, "62:05", "62:05"}, {false, 60.9, 1, "00:59", "00:59"},
        {false, 100, 1, "01:39", "01:39"},    {false, 1, 1, "00:00", "00:00"},
        {false, 0.5, 1, "-01:-01", "00:00"},
    };
    raw().positionSlider.max = 100000;
    for (const Case& c : cases) {
        p->setShowElapsed(c.elapsed);
        rawCurrent().Duration = c.duration;
        raw().positionSlider.value = c.slider;
        tick();  // both decks empty: the slider stays where it is
        EXPECT_EQ(shell::timeText(p->state().DisplaySeconds), c.text)
            << c.duration << " " << c.slider;
        EXPECT_EQ(view().time, c.label) << c.duration << " " << c.slider;
    }
}

TEST_F(PlayerTest, SliderFollow_LagsOneTickAndStopsWhileDragging) {
    songs(1, 100);
    start(0);
    tick(20);  // 2.0 s
    EXPECT_EQ(p->state().positionSlider.value, 2);
    // At 1.9 s the slider had already been rounded to 2, so the time left is 100 - 2 = 98 s.
    EXPECT_EQ(view().time, "01:38") << "remaining, from the slider of the previous tick";
    p->dragSlider(50);  // the user drags the thumb
    tick(10);
    EXPECT_EQ(p->state().positionSlider.value, 50);
    EXPECT_EQ(view().time, "00:50") << "shows the dragged time";
    p->seek(50);  // released: seeks
    EXPECT_FALSE(p->state().SliderDragging);
    tick();
    EXPECT_NEAR(p->state().A.PlayPos, 50.1, 1e-9);
    EXPECT_EQ(p->state().positionSlider.value, 50);
}

TEST_F(PlayerTest, SliderBelowMinimum_StaysWhereItWas) {
    songs(1, 100);
    raw().positionSlider.value = 7;
    start(0);
    // A rounded position below the minimum is not written at all, rather than raised to 1, so the
    // 7 survives until 0.6 s rounds to 1.
    tick(4);  // 0.4 s rounds to 0, below the minimum 1
    EXPECT_EQ(p->state().positionSlider.value, 7);
    tick(2);
    EXPECT_EQ(p->state().positionSlider.value, 1);
}

TEST_F(PlayerTest, Tick_CountsLampsAndTotalGreying) {
    songs(4);
    p->setRecordingSection(&rec);
    list.setSelected(1, true);
    list.setSelected(3, true);
    p->setLoop(true);
    p->selectMode(player::PlayMode::Random);
    raw().playtimeCurrent = true;
    tick();
    EXPECT_EQ(view().selectCount, "2");
    EXPECT_EQ(view().listCount, "4");
    EXPECT_EQ(view().modeLamps[player::ModeButton::Single], kGrey);
    EXPECT_EQ(view().modeLamps[player::ModeButton::AutoNext], kGrey);
    EXPECT_EQ(view().modeLamps[player::ModeButton::Random], kRed);
    EXPECT_EQ(view().modeLamps[player::ModeButton::Loop], kRed);
    EXPECT_TRUE(view().playtimeEnabled) << "the cursor has not moved";
    // Moving the cursor away from ShownListIndex is what greys the total; the same tick then
    // stores the new index.
    list.setListIndex(2);
    tick();
    EXPECT_FALSE(view().playtimeEnabled);
    EXPECT_EQ(p->state().ShownListIndex, 2);
}

}  // namespace
}  // namespace playertest
