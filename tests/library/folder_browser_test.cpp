/*
 * Drives a FolderBrowser over a small temporary folder tree and checks what it leaves in the
 * FileList they share. Opening a folder, changing the volume, focusing the drive selector and
 * refreshing are judged mostly by the list's entries, mode, flags and selection. The fake settings
 * store supplies the folder that the drive selector goes back to in playlist mode.
 */
#include <gtest/gtest.h>

#include "library/file_list.h"
#include "library/folder_browser.h"
#include "tests/fakes/fake_settings_store.h"
#include "tests/library/temp_files.h"

using namespace library;
using testutil::TempFolder;

namespace {

// The browser is built from list and store, so both must stay declared before it.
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
        root.touch({"music/a.mp3", "music/b.wav", "music/notes.txt", "other/x.mid"});
        music = root.file("music");
        other = root.file("other");
        browser.currentDirectory = root.path();
    }
    // Sets the playlist fields by hand, without an import; nothing under /p has to exist. The
    // folderOfLister field is left alone, so the browser can still find its way back to the last
    // folder.
    void enterPlaylistMode() {
        list.setEntries({"/p/1.mp3", "/p/2.mp3"});
        list.playlistMode = true;
        list.importedPlaylist = "/p/list.m3u";
        list.playlistFolder = "/p/";
    }
};

}  // namespace

TEST_F(FolderBrowserTest, FolderChangeListsFolderAndLeavesPlaylistMode) {
    enterPlaylistMode();
    browser.openFolder(music);
    EXPECT_EQ(list.entries(), (QStringList{"a.mp3", "b.wav"}));
    EXPECT_FALSE(list.playlistMode);
    EXPECT_EQ(list.importedPlaylist, "");
    EXPECT_EQ(list.folder, music + "/");
    EXPECT_EQ(list.folderOfLister, music);
    EXPECT_EQ(browser.currentDirectory, music);  // listerFolderChanged
    EXPECT_EQ(browser.folderBoxPath, music);
    EXPECT_EQ(list.pathOf(1), music + "/b.wav");
}

// A match by exact text selects the row. With "B.WAV" nothing matches, so nothing is selected and
// the first row becomes current instead.
TEST_F(FolderBrowserTest, FolderChangeReselectsPickedEntryCaseSensitive) {
    list.pickedEntry = "b.wav";
    browser.openFolder(music);
    EXPECT_EQ(list.selectedIndices(), std::vector<int>{1});
    list.pickedEntry = "B.WAV";
    browser.openFolder(music);
    EXPECT_TRUE(list.selectedIndices().empty());
    EXPECT_EQ(list.listIndex(), 0);
}

TEST_F(FolderBrowserTest, RelativeFolderIsTakenFromCurrentDirectory) {
    browser.openFolder("music");
    EXPECT_EQ(list.folderOfLister, music);
}

TEST_F(FolderBrowserTest, InaccessibleFolderListsCurrentDirectoryAndHidesBox) {
    browser.openFolder(other);  // current directory is now "other"
    enterPlaylistMode();
    browser.folderBoxVisible = true;
    browser.openFolder(root.file("missing"));
    EXPECT_EQ(list.entries(), QStringList{"x.mid"});
    EXPECT_EQ(browser.folderBoxPath, other);
    EXPECT_FALSE(browser.folderBoxVisible);
    EXPECT_FALSE(list.playlistMode);
}

// The fallback for a missing folder is the current directory, which is the same missing folder
// here. The call has to give up after that and leave the old entries in place.
TEST_F(FolderBrowserTest, InaccessibleCurrentDirectoryDoesNotLoop) {
    browser.currentDirectory = root.file("gone");
    list.setEntries({"kept.mp3"});
    browser.openFolder(root.file("gone"));
    EXPECT_EQ(list.entries(), QStringList{"kept.mp3"});
    EXPECT_FALSE(browser.folderBoxVisible);
}

TEST_F(FolderBrowserTest, SettingSameFolderDoesNotRelist) {
    browser.openFolder(music);
    // The flag serves as a marker: listing a folder again clears the flags, so a flag that
    // survives shows that no listing took place. The trailing slash in the next call must not make
    // the path count as another folder.
    list.setPlayed(0, true);
    browser.setFolderBoxPath(music + "/");
    EXPECT_TRUE(list.played(0));
    browser.setFolderBoxPath(other);
    EXPECT_EQ(list.entries(), QStringList{"x.mid"});
}

TEST_F(FolderBrowserTest, SingleClickInPlaylistModeBringsBackListerFolder) {
    browser.openFolder(music);
    enterPlaylistMode();
    // Assigned directly and not through setFolderBoxPath, so nothing is listed yet. The click then
    // has to list music, the folder last shown, and not the one the box points to.
    browser.folderBoxPath = other;  // the user clicked another folder once
    browser.folderBoxClicked();
    EXPECT_EQ(list.entries(), (QStringList{"a.mp3", "b.wav"}));
    EXPECT_FALSE(list.playlistMode);
    EXPECT_EQ(list.importedPlaylist, "");
}

TEST_F(FolderBrowserTest, DriveSelectorFocusInPlaylistModeReturnsToStoredFolder) {
    browser.openFolder(other);
    // Differs from the open folder, so the entries listed afterwards show that the stored path was
    // used and not the last one shown.
    store.values[{"Sonodrive", "Path", "path"}] = music;
    enterPlaylistMode();
    browser.volumeBoxFocused();
    EXPECT_TRUE(browser.folderBoxVisible);
    EXPECT_FALSE(list.playlistMode);
    EXPECT_EQ(list.entries(), (QStringList{"a.mp3", "b.wav"}));
    EXPECT_EQ(browser.volumeRoot, FolderBrowser::volumeOf(music));
}

TEST_F(FolderBrowserTest, DriveSelectorFocusInFolderModeOnlyShowsBox) {
    browser.openFolder(other);
    // The same stored path as in playlist mode, but here it must be ignored: x.mid stays listed.
    store.values[{"Sonodrive", "Path", "path"}] = music;
    browser.volumeBoxFocused();
    EXPECT_TRUE(browser.folderBoxVisible);
    EXPECT_EQ(list.entries(), QStringList{"x.mid"});
    browser.pointerOverList();
    EXPECT_FALSE(browser.folderBoxVisible);
}

TEST_F(FolderBrowserTest, DriveChangeListsLastFolderOnThatVolume) {
    browser.openFolder(music);
    enterPlaylistMode();
    const QString volume = FolderBrowser::volumeOf(music);
    browser.changeVolume(volume);
    EXPECT_EQ(list.folderOfLister, music);  // last folder shown on that volume
    EXPECT_FALSE(list.playlistMode);
    EXPECT_GE(focusRequests, 1);
}

TEST_F(FolderBrowserTest, UnreadableDriveChangesNothing) {
    browser.openFolder(music);
    enterPlaylistMode();
    // Stands for a selector that has already moved to the new volume. The failed change must move
    // it back to the volume of the listed folder and keep the playlist.
    browser.volumeRoot = "/nonexistent-volume";
    browser.changeVolume("/nonexistent-volume");
    EXPECT_EQ(browser.volumeRoot, FolderBrowser::volumeOf(music));
    EXPECT_TRUE(list.playlistMode);
    EXPECT_EQ(list.count(), 2);
}

TEST_F(FolderBrowserTest, MountedVolumesIncludeRoot) {
    const QStringList v = FolderBrowser::mountedVolumes();
    ASSERT_FALSE(v.isEmpty());
    EXPECT_EQ(v.first(), "/");
    EXPECT_TRUE(v.contains(FolderBrowser::volumeOf(music)));
    // A path that does not exist still gets the volume it would lie on.
    EXPECT_EQ(FolderBrowser::volumeOf(root.file("no/such/file")), FolderBrowser::volumeOf(music));
}

TEST_F(FolderBrowserTest, RefreshInFolderModeRereadsFolderAndKeepsCurrentEntry) {
    browser.openFolder(music);
    bool clearedAllPlayed = false;
    QString title;
    // The hook only notes that it was called and leaves the list's flags alone, so the flags found
    // clear at the end were cleared by the refresh itself.
    browser.clearAllPlayed = [&] { clearedAllPlayed = true; };
    browser.showTitle = [&](const QString& t) { title = t; };
    list.setListIndex(1);
    list.setPlayed(0, true);
    list.setRecent(1, true);
    // Moves b.wav from row 1 to row 2, so the saved row and the saved name now point to different
    // entries.
    root.touch({"music/0new.mp3"});  // sorts first
    browser.refresh();
    EXPECT_TRUE(clearedAllPlayed);
    EXPECT_EQ(list.entries(), (QStringList{"0new.mp3", "a.mp3", "b.wav"}));
    EXPECT_EQ(list.pickedEntry, "b.wav");
    EXPECT_EQ(title, "b");
    // b.wav reselected by name; the saved position 1 is current and selected again.
    EXPECT_EQ(list.listIndex(), 1);
    // Row 2 is b.wav, found by name; row 1 is a.mp3, which now stands at the saved position.
    EXPECT_EQ(list.selectedIndices(), (std::vector<int>{1, 2}));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(list.played(i) || list.recent(i));
    EXPECT_GE(focusRequests, 1);
}

TEST_F(FolderBrowserTest, RefreshWithNoCurrentEntryBlanksTheTitle) {
    browser.openFolder(music);
    QString title = "still playing";
    browser.showTitle = [&](const QString& t) { title = t; };
    // A leftover pick. The refresh takes the picked entry from the current row, and with no
    // current row it must blank both the pick and the title.
    list.pickedEntry = "a.mp3";
    list.setListIndex(-1);
    browser.refresh();
    EXPECT_EQ(title, "");
    EXPECT_EQ(list.pickedEntry, "");
    EXPECT_EQ(list.listIndex(), -1);
}

// The /p files do not exist, yet their entries stay: in playlist mode a refresh clears the flags
// without dropping entries that are not on disk.
TEST_F(FolderBrowserTest, RefreshInPlaylistModeKeepsEntriesClearsFlags) {
    enterPlaylistMode();
    list.setPlayed(0, true);
    list.setPlayed(1, true);
    list.setListIndex(0);
    browser.refresh();
    EXPECT_EQ(list.entries(), (QStringList{"/p/1.mp3", "/p/2.mp3"}));
    EXPECT_FALSE(list.played(0));
    EXPECT_FALSE(list.played(1));
    EXPECT_EQ(list.listIndex(), 0);
    EXPECT_TRUE(list.isSelected(0));
    EXPECT_TRUE(list.playlistMode);
}

TEST_F(FolderBrowserTest, RefreshOfVanishedFolderKeepsList) {
    browser.openFolder(music);
    list.setPlayed(0, true);
    QDir(music).removeRecursively();
    browser.refresh();
    EXPECT_EQ(list.count(), 2);
    EXPECT_FALSE(list.played(0));  // flags were cleared before the reread failed
    EXPECT_GE(focusRequests, 1);
}
