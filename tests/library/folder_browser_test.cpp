/*
 * Drives the folder browser through its event handlers and checks what ends up in the shared
 * FileList: entries, mode, folder fields, flags and selection. The tests come back to one
 * question, which folder is listed when playlist mode ends: the one asked for, the current
 * directory, the one listed before or the one in the settings store. The others cover folders and
 * volumes that cannot be read, and the refresh button, which must keep the user's place while
 * clearing the flags. Real files in a temporary folder stand behind it.
 */
#include <gtest/gtest.h>

#include "library/file_list.h"
#include "library/folder_browser.h"
#include "tests/fakes/fake_settings_store.h"
#include "tests/library/temp_files.h"

using namespace library;
using testutil::TempFolder;

namespace {

// The browser is built from `list` and `store`, so both are declared before it. Each test gets a
// fresh set.
struct FolderBrowserTest : ::testing::Test {
    TempFolder root;
    FileList list;
    fakes::FakeSettingsStore store;
    FolderBrowser browser{list, store};
    QString music, other;
    int focusRequests = 0;

    void SetUp() override {
        browser.followProcessDirectory = false;
        QObject::connect(&list, &FileList::focusRequested, [this] { ++focusRequests; });
        // The text file must never show up in a listing; that leaves two entries for "music" and
        // one for "other".
        root.touch({"music/a.mp3", "music/b.wav", "music/notes.txt", "other/x.mid"});
        music = root.file("music");
        other = root.file("other");
        // Relative folders and the fallback for an unreadable folder both start from here.
        browser.currentDirectory = root.path();
    }
    // Sets the fields by hand, with no playlist read. Tests that need a listed folder behind the
    // playlist call Dir1_Change first, since that call would leave the mode again.
    void enterPlaylistMode() {
        list.setEntries({"/p/1.mp3", "/p/2.mp3"});
        list.PlaylistMode = true;
        list.ImportedPlaylist = "/p/list.m3u";
        list.playlistFolder = "/p/";
    }
};

}  // namespace

TEST_F(FolderBrowserTest, FolderChangeListsFolderAndLeavesPlaylistMode) {
    enterPlaylistMode();
    browser.Dir1_Change(music);
    EXPECT_EQ(list.entries(), (QStringList{"a.mp3", "b.wav"}));
    EXPECT_FALSE(list.PlaylistMode);
    EXPECT_EQ(list.ImportedPlaylist, "");
    // `Text2` carries the trailing slash that pathOf() needs for joining, while `folderOfLister`
    // goes without it.
    EXPECT_EQ(list.Text2, music + "/");
    EXPECT_EQ(list.folderOfLister, music);
    EXPECT_EQ(browser.currentDirectory, music);  // File1_PathChange
    EXPECT_EQ(browser.Dir1Path, music);
    EXPECT_EQ(list.pathOf(1), music + "/b.wav");
}

TEST_F(FolderBrowserTest, FolderChangeReselectsText1CaseSensitive) {
    list.Text1 = "b.wav";
    browser.Dir1_Change(music);
    EXPECT_EQ(list.selectedIndices(), std::vector<int>{1});
    // The case differs, so nothing is selected and the first entry only becomes current.
    list.Text1 = "B.WAV";
    browser.Dir1_Change(music);
    EXPECT_TRUE(list.selectedIndices().empty());
    EXPECT_EQ(list.listIndex(), 0);
}

TEST_F(FolderBrowserTest, RelativeFolderIsTakenFromCurrentDirectory) {
    browser.Dir1_Change("music");
    EXPECT_EQ(list.folderOfLister, music);
}

TEST_F(FolderBrowserTest, InaccessibleFolderListsCurrentDirectoryAndHidesBox) {
    browser.Dir1_Change(other);  // current directory is now "other"
    enterPlaylistMode();
    browser.Dir1Visible = true;
    browser.Dir1_Change(root.file("missing"));
    // The entries come from "other", the fallback, and the playlist is given up although the
    // requested folder could not be listed.
    EXPECT_EQ(list.entries(), QStringList{"x.mid"});
    EXPECT_EQ(browser.Dir1Path, other);
    EXPECT_FALSE(browser.Dir1Visible);
    EXPECT_FALSE(list.PlaylistMode);
}

// The requested folder and the fallback are the same missing one, so falling back cannot help. The
// call must end there and leave the old entries in place.
TEST_F(FolderBrowserTest, InaccessibleCurrentDirectoryDoesNotLoop) {
    browser.currentDirectory = root.file("gone");
    list.setEntries({"kept.mp3"});
    browser.Dir1_Change(root.file("gone"));
    EXPECT_EQ(list.entries(), QStringList{"kept.mp3"});
    EXPECT_FALSE(browser.Dir1Visible);
}

TEST_F(FolderBrowserTest, SettingSameFolderDoesNotRelist) {
    browser.Dir1_Change(music);
    // The flag is the probe: listing a folder clears it, so its survival shows that nothing was
    // relisted. The trailing slash in the next call must not count as a different folder.
    list.setPlayed(0, kYes);
    browser.setDir1Path(music + "/");
    EXPECT_EQ(list.played(0), kYes);
    browser.setDir1Path(other);
    EXPECT_EQ(list.entries(), QStringList{"x.mid"});
}

TEST_F(FolderBrowserTest, SingleClickInPlaylistModeBringsBackListerFolder) {
    browser.Dir1_Change(music);
    enterPlaylistMode();
    // Assigned directly, so no change handler runs: the box now points at "other" while
    // `folderOfLister` still holds "music", and the click goes by the latter.
    browser.Dir1Path = other;  // the user clicked another folder once
    browser.Dir1_Click();
    EXPECT_EQ(list.entries(), (QStringList{"a.mp3", "b.wav"}));
    EXPECT_FALSE(list.PlaylistMode);
    EXPECT_EQ(list.ImportedPlaylist, "");
}

TEST_F(FolderBrowserTest, DriveSelectorFocusInPlaylistModeReturnsToStoredFolder) {
    browser.Dir1_Change(other);
    // Preset in the store, and different from the folder listed last, so the result shows which of
    // the two was used.
    store.values[{"Sonodrive", "Path", "path"}] = music;
    enterPlaylistMode();
    browser.Drive1_GotFocus();
    EXPECT_TRUE(browser.Dir1Visible);
    EXPECT_FALSE(list.PlaylistMode);
    EXPECT_EQ(list.entries(), (QStringList{"a.mp3", "b.wav"}));
    EXPECT_EQ(browser.Drive1, FolderBrowser::volumeOf(music));
}

TEST_F(FolderBrowserTest, DriveSelectorFocusInFolderModeOnlyShowsBox) {
    browser.Dir1_Change(other);
    // The same stored folder as in the test before, but outside playlist mode it must not be
    // fetched.
    store.values[{"Sonodrive", "Path", "path"}] = music;
    browser.Drive1_GotFocus();
    EXPECT_TRUE(browser.Dir1Visible);
    EXPECT_EQ(list.entries(), QStringList{"x.mid"});
    browser.List1_MouseMove();
    EXPECT_FALSE(browser.Dir1Visible);
}

TEST_F(FolderBrowserTest, DriveChangeListsLastFolderOnThatVolume) {
    // Makes "music" the folder remembered for its volume, to which the drive change below returns.
    browser.Dir1_Change(music);
    enterPlaylistMode();
    const QString volume = FolderBrowser::volumeOf(music);
    browser.Drive1_Change(volume);
    EXPECT_EQ(list.folderOfLister, music);  // last folder shown on that volume
    EXPECT_FALSE(list.PlaylistMode);
    EXPECT_GE(focusRequests, 1);
}

TEST_F(FolderBrowserTest, UnreadableDriveChangesNothing) {
    browser.Dir1_Change(music);
    enterPlaylistMode();
    // The selector already shows the bad volume, as after a user's pick; the handler has to set it
    // back to the volume of the folder in use and keep the playlist.
    browser.Drive1 = "/nonexistent-volume";
    browser.Drive1_Change("/nonexistent-volume");
    EXPECT_EQ(browser.Drive1, FolderBrowser::volumeOf(music));
    EXPECT_TRUE(list.PlaylistMode);
    EXPECT_EQ(list.count(), 2);
}

TEST_F(FolderBrowserTest, MountedVolumesIncludeRoot) {
    const QStringList v = FolderBrowser::mountedVolumes();
    ASSERT_FALSE(v.isEmpty());
    EXPECT_EQ(v.first(), "/");
    EXPECT_TRUE(v.contains(FolderBrowser::volumeOf(music)));
    // A path that does not exist still gets a volume, that of the folder it would lie in.
    EXPECT_EQ(FolderBrowser::volumeOf(root.file("no/such/file")), FolderBrowser::volumeOf(music));
}

TEST_F(FolderBrowserTest, RefreshInFolderModeRereadsFolderAndKeepsCurrentEntry) {
    browser.Dir1_Change(music);
    bool clearedAllPlayed = false;
    QString title;
    browser.clearAllPlayed = [&] { clearedAllPlayed = true; };
    browser.showTitle = [&](const QString& t) { title = t; };
    list.setListIndex(1);
    list.setPlayed(0, kYes);
    list.setRecent(1, kYes);
    root.touch({"music/0new.mp3"});  // sorts first
    browser.Command5_Click();
    EXPECT_TRUE(clearedAllPlayed);
    EXPECT_EQ(list.entries(), (QStringList{"0new.mp3", "a.mp3", "b.wav"}));
    EXPECT_EQ(list.Text1, "b.wav");
    EXPECT_EQ(title, "b");
    // b.wav reselected by name; the saved position 1 is current and selected again.
    EXPECT_EQ(list.listIndex(), 1);
    // "0new.mp3" pushes b.wav from row 1 to row 2. Row 2 is selected by name, and row 1, now
    // a.mp3, by the saved position.
    EXPECT_EQ(list.selectedIndices(), (std::vector<int>{1, 2}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list.played(i) | list.recent(i), kNo);
    EXPECT_GE(focusRequests, 1);
}

TEST_F(FolderBrowserTest, RefreshWithNoCurrentEntryBlanksTheTitle) {
    browser.Dir1_Change(music);
    QString title = "still playing";
    browser.showTitle = [&](const QString& t) { title = t; };
    list.Text1 = "a.mp3";
    // With no current entry there is nothing to name, so both the title and `Text1` are emptied.
    // The saved -1 also holds after the reread; the first entry does not become current.
    list.setListIndex(-1);
    browser.Command5_Click();
    EXPECT_EQ(title, "");
    EXPECT_EQ(list.Text1, "");
    EXPECT_EQ(list.listIndex(), -1);
}

TEST_F(FolderBrowserTest, RefreshInPlaylistModeKeepsEntriesClearsFlags) {
    enterPlaylistMode();
    list.setPlayed(0, kYes);
    list.setPlayed(1, kYes);
    list.setListIndex(0);
    browser.Command5_Click();
    // The folder "/p" is not set up on disk, so the entries can only stay if playlist mode skips
    // the reread.
    EXPECT_EQ(list.entries(), (QStringList{"/p/1.mp3", "/p/2.mp3"}));
    EXPECT_EQ(list.played(0), kNo);
    EXPECT_EQ(list.played(1), kNo);
    EXPECT_EQ(list.listIndex(), 0);
    EXPECT_TRUE(list.isSelected(0));
    EXPECT_TRUE(list.PlaylistMode);
}

TEST_F(FolderBrowserTest, RefreshOfVanishedFolderKeepsList) {
    browser.Dir1_Change(music);
    list.setPlayed(0, kYes);
    // The folder goes after it was listed, so only the refresh meets the error. It must keep the
    // two old entries and still ask for focus.
    QDir(music).removeRecursively();
    browser.Command5_Click();
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.played(0), kNo);  // flags were cleared before the reread failed
    EXPECT_GE(focusRequests, 1);
}
