/*
 * Checks how a FileList turns its entries into paths, what prefix it gives to added names, how its
 * flags follow its size, and how a title is cut from a path. The tests set the list's public
 * fields by hand and read no disk.
 */
#include <gtest/gtest.h>

#include "library/file_list.h"

using library::FileList;

TEST(FileListPath, FolderModeJoinsFolder) {
    FileList list;
    list.setEntries({"Song 01.mp3"});
    list.folder = "/music/";
    EXPECT_EQ(list.pathOf(0), "/music/Song 01.mp3");
}

TEST(FileListPath, PlaylistModeResolvesRelativeEntriesAgainstPlaylistFolder) {
    FileList list;
    list.setEntries({"/abs/a.mp3", "sub/b.mp3", "../c.mp3"});
    list.playlistMode = true;
    list.folder = "/ignored/";
    list.playlistFolder = "/lists/";
    EXPECT_EQ(list.pathOf(0), "/abs/a.mp3");
    EXPECT_EQ(list.pathOf(1), "/lists/sub/b.mp3");
    // The join is plain text: ".." stays in the path and is not resolved.
    EXPECT_EQ(list.pathOf(2), "/lists/../c.mp3");
    EXPECT_EQ(list.entry(1), "sub/b.mp3");  // the text itself stays as written
}

TEST(FileListPath, AddPrefixByMode) {
    FileList list;
    list.folderOfLister = "/music";
    EXPECT_EQ(list.addPrefix(), "/music/");
    // A folder already ending in a slash gets no second one.
    list.folderOfLister = "/";
    EXPECT_EQ(list.addPrefix(), "/");
    list.playlistMode = true;
    EXPECT_EQ(list.addPrefix(), "");
}

TEST(FileListFlags, GrowWithTheListBeyondTenThousand) {
    FileList list;
    QStringList many;
    for (int i = 0; i < 10050; ++i) many << QString::number(i);
    list.setEntries(many);
    list.setPlayed(10040, true);
    list.setRecent(10049, true);
    EXPECT_TRUE(list.played(10040));
    EXPECT_TRUE(list.recent(10049));
    list.append("more");
    EXPECT_FALSE(list.played(10050));
    list.setPlayed(10050, true);
    EXPECT_TRUE(list.played(10050));
}

// Only the last extension goes, and a dot in a folder name does not count: my.music/track gives
// track.
TEST(Title, TableOfTexts) {
    const std::pair<const char*, const char*> cases[] = {
        {"Song 01.mp3", "Song 01"},  {"/music/Artist - Title.mp3", "Artist - Title"},
        {"track", "track"},          {"/music/Mix.Vol.2.mp3", "Mix.Vol.2"},
        {"my.music/track", "track"},
    };
    for (auto [text, title] : cases) EXPECT_EQ(library::titleOf(text), title) << text;
}
