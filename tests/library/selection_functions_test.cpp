/*
 * Tests the functions that work on the selection and played flags of a FileList: selecting
 * unplayed entries, tagging, removing entries and selecting by key. Selecting unplayed entries
 * waits on virtual time, so timers can run and even change the list before the result is applied.
 * Removing takes its list, dialogs, settings and marked files from a RemoveContext. If the setting
 * is on, it first asks whether the files should also be marked for deletion, and then removes the
 * entries with their flags.
 */
#include <gtest/gtest.h>

#include "library/file_list.h"
#include "library/marked_files.h"
#include "library/selection_functions.h"
#include "platform/virtual_timers.h"
#include "tests/fakes/fake_dialogs.h"
#include "tests/fakes/fake_settings_store.h"

using namespace library;

namespace {

// Entries "f0.mp3", "f1.mp3", ...
void fill(FileList& list, int n) {
    QStringList t;
    for (int i = 0; i < n; ++i) t << "f" + QString::number(i) + ".mp3";
    list.setEntries(t);
}

std::vector<bool> playedFlags(const FileList& list) {
    std::vector<bool> out;
    for (int i = 0; i < list.count(); ++i) out.push_back(list.played(i));
    return out;
}

void setPlayedFlags(FileList& list, const std::vector<bool>& flags) {
    for (std::size_t i = 0; i < flags.size(); ++i) list.setPlayed(static_cast<int>(i), flags[i]);
}

struct RemoveTest : ::testing::Test {
    FileList list;
    fakes::FakeDialogs dialogs;
    fakes::FakeSettingsStore store;
    MarkedFiles marked;
    // Has to follow the four members it is built from.
    RemoveContext ctx{list, dialogs, store, marked};
    void markingOn() { store.values[{"Blendwave", "Setting", "mark_for_deletion"}] = "1"; }
};

}  // namespace

TEST(SelectUnplayed, SelectsExactlyUnplayedAfterPause) {
    FileList list;
    list.setEntries({"a", "b", "c", "d"});
    setPlayedFlags(list, {true, false, true, false});
    list.setSelected(0, true);
    list.setListIndex(2);
    platform::VirtualTime time;
    bool hiddenDuringPause = false;
    auto timer = time.periodic(50, [&] { hiddenDuringPause = !list.visible; });
    bool done = false;
    selectUnplayed(list, time, [&] { done = true; });
    EXPECT_FALSE(list.visible);
    // The pause lasts 100 ms. One millisecond before its end the old selection must still stand
    // and the callback must not have run.
    time.advance(99.0);
    EXPECT_FALSE(done);
    EXPECT_EQ(list.selectedIndices(), (std::vector<int>{0}));
    time.advance(1.0);
    EXPECT_TRUE(done);
    EXPECT_TRUE(hiddenDuringPause);  // timers ran during the pause, with the list hidden
    EXPECT_TRUE(list.visible);
    // The result replaces the old selection: entry 0 was selected but is played, so it drops out.
    // The current entry stays at 2.
    EXPECT_EQ(list.selectedIndices(), (std::vector<int>{1, 3}));
    EXPECT_EQ(list.listIndex(), 2);
}

// The timer removes two entries at 50 ms, in the middle of the pause, so the count must be taken
// afterwards. The current index 4 then lies past the end of the three entries left, all of which
// are unplayed and get selected.
TEST(SelectUnplayed, ListShrunkDuringPauseIsHandled) {
    FileList list;
    fill(list, 5);
    platform::VirtualTime time;
    auto timer = time.periodic(50, [&] {
        // The mask fits five entries only; the check keeps later ticks from removing again.
        if (list.count() == 5) list.removeWhere({true, true, false, false, false});
    });
    list.setListIndex(4);
    selectUnplayed(list, time);
    time.advance(100.0);
    EXPECT_EQ(list.selectedCount(), 3);
}

TEST(Tagging, TagsSelectedAndSelectsCurrent) {
    FileList list;
    fill(list, 4);
    list.setSelected(1, true);
    list.setSelected(3, true);
    list.setPlayed(0, true);
    list.setListIndex(0);
    tagPlayed(list);
    EXPECT_EQ(playedFlags(list), (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(list.selectedIndices(), (std::vector<int>{0, 1, 3}));
    // The first call also selected the current entry 0, so this one clears its flag along with
    // those of 1 and 3.
    tagUnplayed(list);
    EXPECT_EQ(playedFlags(list), (std::vector<bool>{false, false, false, false}));
}

// The current entry is selected but not tagged: flag 1 stays false although entry 1 ends up
// selected. So the flags have to be set before the selection is extended.
TEST(Tagging, NothingSelectedChangesNoFlag) {
    FileList list;
    fill(list, 3);
    list.setPlayed(2, true);
    list.setListIndex(1);
    tagPlayed(list);
    EXPECT_EQ(playedFlags(list), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(list.selectedIndices(), std::vector<int>{1});
    FileList empty;
    tagPlayed(empty);  // nothing to do, no crash
}

// Tagging leaves 0 and 3 selected. They must drop out here, because selectUnplayed replaces the
// selection instead of adding to it.
TEST(Tagging, ThenSelectUnplayedSelectsTheOthers) {
    FileList list;
    fill(list, 5);
    list.setSelected(0, true);
    list.setSelected(3, true);
    tagPlayed(list);
    platform::VirtualTime time;
    selectUnplayed(list, time);
    time.advance(100.0);
    EXPECT_EQ(list.selectedIndices(), (std::vector<int>{1, 2, 4}));
}

TEST_F(RemoveTest, FlagsMoveUpWithTheirEntries) {
    fill(list, 5);
    setPlayedFlags(list, {true, false, true, false, true});
    list.setSelected(1, true);
    list.setSelected(3, true);
    removeSelectedEntries(ctx);
    EXPECT_EQ(list.entries(), (QStringList{"f0.mp3", "f2.mp3", "f4.mp3"}));
    // Entries 0, 2 and 4 were the played ones. Flags left at their old positions would read true,
    // false, true.
    EXPECT_EQ(playedFlags(list), (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(list.visible);
    EXPECT_EQ(dialogs.shown.size(), 0u);  // marking off: no question
    // The list of marked paths starts with two empty strings; marked files are appended behind
    // them.
    EXPECT_EQ(marked.paths, (QStringList{"", ""}));
}

TEST_F(RemoveTest, OnePassEqualsWalkFromTheEnd) {
    // A pseudo-random list, removed both ways.
    fill(list, 300);
    std::vector<bool> flags;
    std::vector<bool> sel;
    // The fixed seed gives the same list on every run, and unsigned overflow wraps by definition.
    // The flags are taken from higher bits because the low bits of such a generator repeat after
    // short periods.
    unsigned s = 12345;
    for (int i = 0; i < 300; ++i) {
        s = s * 1103515245u + 12345u;
        flags.push_back((s >> 16) & 1);
        sel.push_back((s >> 20) % 3 == 0);
    }
    setPlayedFlags(list, flags);
    list.setSelection(sel);
    QStringList texts = list.entries();
    std::vector<bool> ref = flags;
    // Going from the end keeps the indices still to be visited valid, since each removal shifts
    // only the entries behind it.
    for (int i = 299; i >= 0; --i) {
        if (!sel[static_cast<std::size_t>(i)]) continue;
        texts.removeAt(i);
        ref.erase(ref.begin() + i);
    }
    removeSelectedEntries(ctx);
    EXPECT_EQ(list.entries(), texts);
    EXPECT_EQ(playedFlags(list), ref);
}

TEST_F(RemoveTest, MarkingAskedOnceDefaultNo) {
    markingOn();
    fill(list, 3);
    list.folder = "/music/";
    list.setSelected(0, true);
    list.setSelected(2, true);
    // Only one answer is queued for two selected files: the question covers the whole selection.
    dialogs.answers.push_back(true);
    removeSelectedEntries(ctx);
    ASSERT_EQ(dialogs.count("question"), 1);
    EXPECT_EQ(dialogs.shown[0].text, "Mark selected files for deletion, when closing program?");
    EXPECT_EQ(dialogs.shown[0].caption, "Blendwave");
    EXPECT_TRUE(dialogs.shown[0].defaultNo);
    // Walked from the end: the last selected entry is marked first.
    EXPECT_EQ(marked.paths, (QStringList{"", "", "/music/f2.mp3", "/music/f0.mp3"}));
    EXPECT_EQ(list.entries(), QStringList{"f1.mp3"});
}

TEST_F(RemoveTest, AnswerNoRemovesWithoutMarking) {
    markingOn();
    fill(list, 2);
    list.setSelected(1, true);
    dialogs.answers.push_back(false);
    removeSelectedEntries(ctx);
    EXPECT_EQ(list.count(), 1);
    // Just the two empty strings from the start, so nothing was marked although the entry is gone.
    EXPECT_EQ(marked.paths.size(), 2);
}

// "True" switches the setting on just as "1" does. The question comes before any look at the
// selection, so it appears even when there is nothing to remove.
TEST_F(RemoveTest, QuestionAskedEvenWithNothingSelected) {
    store.values[{"Blendwave", "Setting", "mark_for_deletion"}] = "True";
    fill(list, 2);
    removeSelectedEntries(ctx);
    EXPECT_EQ(dialogs.count("question"), 1);
    EXPECT_EQ(list.count(), 2);
}

// The relative entry is joined to playlistFolder, the absolute one is kept, and folder plays no
// part in this mode. The order is again from the end of the list.
TEST_F(RemoveTest, MarkingInPlaylistModeUsesEntryPath) {
    markingOn();
    list.setEntries({"/songs/x.mp3", "rel/y.mp3", "/songs/z.mp3"});
    list.playlistMode = true;
    list.folder = "/whatever/";
    list.playlistFolder = "/lists/";
    list.setSelected(0, true);
    list.setSelected(1, true);
    dialogs.answers.push_back(true);
    removeSelectedEntries(ctx);
    EXPECT_EQ(marked.paths, (QStringList{"", "", "/lists/rel/y.mp3", "/songs/x.mp3"}));
    EXPECT_EQ(list.entries(), QStringList{"/songs/z.mp3"});
}

// A value that is neither on nor off counts as off, so the entry is removed without a question.
TEST_F(RemoveTest, UnreadableSettingMeansNoMarking) {
    store.values[{"Blendwave", "Setting", "mark_for_deletion"}] = "garbage";
    fill(list, 1);
    list.setSelected(0, true);
    removeSelectedEntries(ctx);
    EXPECT_EQ(dialogs.count("question"), 0);
    EXPECT_EQ(list.count(), 0);
}

// "Ab" adds entries 0, 2 and 4 to the one already selected, while "abba - y.mp3" differs in case
// and stays out. An empty key adds nothing; if it matched everything, the count would rise to 5.
TEST(FastKeys, AddsMatchingEntriesCaseSensitive) {
    FileList list;
    list.setEntries({"Abba - x.mp3", "abba - y.mp3", "Abc.mp3", "Zed.mp3", "Ab"});
    list.setSelected(3, true);
    selectByFastKey(list, "Ab");
    EXPECT_EQ(list.selectedIndices(), (std::vector<int>{0, 2, 3, 4}));
    selectByFastKey(list, "");
    EXPECT_EQ(list.selectedCount(), 4);
}
