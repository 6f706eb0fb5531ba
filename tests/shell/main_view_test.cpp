// The main window's view of the player: each text, lamp and flag from the state it follows.
#include <gtest/gtest.h>

#include "library/file_list.h"
#include "player/player.h"
#include "shell/main_view.h"

namespace {

using player::LampState;
using player::ModeButton;
using player::TransportButton;

// Checks how MainView::update turns a PlayerState and a FileList into what the window shows: lamp
// colours, captions, enabled flags and texts. The tests set the state's fields by hand, with no
// player running, call update and read the view. Several update the same view again, to see what
// changes and what it keeps between calls.
TEST(MainView, TransportLamps_PlayGreenPauseYellowHeldRed) {
    player::PlayerState s;
    library::FileList list;
    shell::MainView v;
    v.update(s, list);
    for (const platform::Rgb c : v.transportLamps) EXPECT_EQ(c, platform::kGrey);
    s.transportLamps[TransportButton::Play] = LampState::On;
    s.transportLamps[TransportButton::Pause] = LampState::On;
    s.transportLamps[TransportButton::Stop] = LampState::Held;
    v.update(s, list);
    EXPECT_EQ(v.transportLamps[TransportButton::Play], platform::kGreen);
    EXPECT_EQ(v.transportLamps[TransportButton::PlayNext], platform::kGrey);
    EXPECT_EQ(v.transportLamps[TransportButton::Pause], platform::kYellow);
    EXPECT_EQ(v.transportLamps[TransportButton::Stop], platform::kRed);
}

// Loop is a switch of its own beside the mode, so two lamps can be red at once.
TEST(MainView, ModeLamps_TheSelectedModeAndTheLoopRed) {
    player::PlayerState s;
    library::FileList list;
    shell::MainView v;
    s.Mode = player::PlayMode::AutoNext;
    s.LoopOn = true;
    v.update(s, list);
    EXPECT_EQ(v.modeLamps[ModeButton::Single], platform::kGrey);
    EXPECT_EQ(v.modeLamps[ModeButton::AutoNext], platform::kRed);
    EXPECT_EQ(v.modeLamps[ModeButton::Random], platform::kGrey);
    EXPECT_EQ(v.modeLamps[ModeButton::Loop], platform::kRed);
}

TEST(MainView, CaptionAndHitAreas_FollowPauseAndTheClose) {
    player::PlayerState s;
    library::FileList list;
    shell::MainView v;
    v.update(s, list);
    EXPECT_EQ(v.pauseCaption, "&Pause");
    for (bool on : v.hitAreaEnabled) EXPECT_TRUE(on);
    s.Paused = true;
    s.transportClosed = true;
    v.update(s, list);
    EXPECT_EQ(v.pauseCaption, "&Resume");
    for (bool on : v.hitAreaEnabled) EXPECT_FALSE(on);
}

TEST(MainView, TimeAndCounts_TextsKeptWhileTheFiguresStay) {
    player::PlayerState s;
    library::FileList list;
    list.setEntries({"a.mp3", "b.mp3", "c.mp3"});
    list.setSelected(2, true);
    shell::MainView v;
    // 75.5 s is one minute and 15 s; the fraction is dropped, not rounded, so 75.9 s reads the
    // same.
    s.DisplaySeconds = 75.5f;
    v.update(s, list);
    EXPECT_EQ(v.time, "01:15");
    EXPECT_EQ(v.selectCount, "1");
    EXPECT_EQ(v.listCount, "3");
    // These copies share the view's character buffers. Equal addresses after the next update prove
    // that the strings were not built again, and holding the copies keeps the old buffers from
    // being freed and reused at the same address.
    const QString time = v.time, count = v.listCount;
    s.DisplaySeconds = 75.9f;
    v.update(s, list);
    EXPECT_EQ(v.time.constData(), time.constData()) << "the same second keeps its text";
    EXPECT_EQ(v.listCount.constData(), count.constData());
    s.DisplaySeconds = 0;
    v.update(s, list);
    EXPECT_EQ(v.time, "00:00");
    // A time below zero is not clamped: half a second under gives -01 in both places.
    EXPECT_EQ(shell::timeText(-0.5f), "-01:-01");
}

TEST(MainView, TitleAndPlaytime_TheTitlePlayingTheTotalAsCounted) {
    player::PlayerState s;
    library::FileList list;
    shell::MainView v;
    s.title = "B Side";
    s.playtimeCurrent = false;
    // The total is set apart from update, which keeps the text and only marks it as out of date
    // through playtimeEnabled.
    v.showPlaytime("12:34");
    v.update(s, list);
    EXPECT_EQ(v.title, "B Side");
    EXPECT_EQ(v.playtime, "12:34");
    EXPECT_FALSE(v.playtimeEnabled);
}

}  // namespace
