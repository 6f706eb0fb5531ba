/*
 * Checks how names are matched against a lister pattern and how a folder becomes the sorted
 * entries of a FileList. matchesPattern judges single names, listAudioFiles reads a folder, and
 * fillListFromFolder puts the result into the list, clears its flags and reselects the picked
 * entry. A listing made ahead is kept between calls until a listing of the same folder and pattern
 * takes it, so the order of calls matters in the last two tests.
 */
#include <gtest/gtest.h>
#include <QSignalSpy>

#include "library/file_list.h"
#include "library/folder_scan.h"
#include "tests/library/temp_files.h"

using library::FileList;
using testutil::TempFolder;

TEST(ListerPattern, TableOfNames_ClassicAndDefault) {
    struct Case {
        const char* name;
        bool classic;   // listed by the pattern of the first versions
        bool standard;  // listed by the default pattern
    } cases[] = {
        {"a.MP3", true, true},    {"b.wma", true, true},
        {"c.xwma", true, true},   {"d.txt", false, false},
        {"e.mp1", true, true},    {"f.mp2", true, true},
        {"g.mpc", true, true},    {"h.mp", false, false},
        {"i.mp33", false, false}, {"j.WAV", true, true},
        {"kwma", true, true},     {"l.wma.bak", false, false},
        {"m.asf", true, true},    {"n.MID", true, true},
        {"o.midi", false, false}, {"p.aif", true, true},
        {"q.AIFF", false, true},  {"r.aic", true, true},
        {"s.ai", false, false},   {"song.mp3.txt", false, false},
        {"x.y.mp3", true, true},  {"Mix.Vol.2.mp3", true, true},
        {"", false, false},       {"t.flac", false, true},
        {"u.OGG", false, true},   {"v.oga", false, true},
        {"w.opus", false, true},  {"x.m4a", false, true},
        {"y.aac", false, true},   {"z.aifc", false, true},
        {"za.wv", false, true},   {"zb.flac.part", false, false},
        {"zc.wvc", false, false}, {"zd.m4b", false, false},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(library::matchesPattern(name, library::kClassicListerPattern), c.classic)
            << c.name;
        EXPECT_EQ(library::matchesPattern(name), c.standard) << c.name;
    }
}

TEST(ListerPattern, WildcardsBacktrack) {
    // The star first stops at the leading "ab", where "?" takes "c" and "abd" is left over. The
    // match succeeds only by going back and letting the star take "abc", so that "?" takes "d".
    EXPECT_TRUE(library::matchesPattern("abcabd", "*ab?"));
    EXPECT_TRUE(library::matchesPattern("ab", "a*b*"));
    EXPECT_FALSE(library::matchesPattern("abc", "a*d"));
    EXPECT_TRUE(library::matchesPattern("ÉTÉ.Mp3", "*.mp?"));
    // An empty pattern matches nothing, not everything.
    EXPECT_FALSE(library::matchesPattern("a.mp3", ""));
}

// With case set aside, a.MP3 comes before A1.wav because a dot sorts before a digit. B.wma and
// b.wma must exist side by side, so the temporary folder has to be on a file system that tells
// case apart.
TEST(FolderScan, ListsMatchingFilesSortedWithoutCase) {
    TempFolder dir;
    dir.touch({"d.txt", "c.xwma", "b.wma", "a.MP3", "B2.mp3", "A1.wav", ".hidden.mp3", "B.wma",
               "\u00c9t\u00e9.mp3", "\u00e9t\u00e9.mp3", "E.mp3"});
    QDir().mkpath(dir.file("folder.mp3"));  // a folder is not a file
    // Names that differ only in case come in plain order, whatever the disk's.
    EXPECT_EQ(library::listAudioFiles(dir.path()),
              (QStringList{"a.MP3", "A1.wav", "B.wma", "b.wma", "B2.mp3", "c.xwma", "E.mp3",
                           "\u00c9t\u00e9.mp3", "\u00e9t\u00e9.mp3"}));
}

TEST(FolderScan, PatternTableFolderGivesThreeEntries) {
    TempFolder dir;
    dir.touch({"a.MP3", "b.wma", "c.xwma", "d.txt"});
    FileList list;
    // The folder to read is taken from this field, so it must be set before the fill.
    list.folderOfLister = dir.path();
    library::fillListFromFolder(list);
    EXPECT_EQ(list.entries(), (QStringList{"a.MP3", "b.wma", "c.xwma"}));
    EXPECT_EQ(list.count(), 3);
    EXPECT_TRUE(list.visible);
}

TEST(FolderScan, TheListsPatternDecidesWhatIsListed) {
    TempFolder dir;
    dir.touch({"a.mp3", "b.flac", "c.opus", "d.txt"});
    FileList list;
    list.folderOfLister = dir.path();
    library::fillListFromFolder(list);
    EXPECT_EQ(list.entries(), (QStringList{"a.mp3", "b.flac", "c.opus"}));
    // A new pattern has no effect on the entries until the next fill.
    list.listerPattern = library::kClassicListerPattern;
    library::fillListFromFolder(list);
    EXPECT_EQ(list.entries(), QStringList{"a.mp3"});
    // Patterns are separated by semicolons and ignore case on both sides, so "*.OPUS" lists
    // c.opus. The result is in name order, not in the order of the patterns.
    list.listerPattern = "*.txt;*.OPUS";
    library::fillListFromFolder(list);
    EXPECT_EQ(list.entries(), (QStringList{"c.opus", "d.txt"}));
}

// The error must come before the list is touched, so that a failed fill keeps what was shown.
TEST(FolderScan, MissingFolderThrowsAndLeavesListAlone) {
    FileList list;
    list.setEntries({"keep.mp3"});
    list.folderOfLister = "/nonexistent/blendwave-test";
    EXPECT_THROW(library::fillListFromFolder(list), library::FolderError);
    EXPECT_EQ(list.entries(), QStringList{"keep.mp3"});
}

TEST(FolderScan, EmptyFolderGivesEmptyListWithoutCurrentEntry) {
    TempFolder dir;
    dir.touch({"notes.txt"});
    FileList list;
    list.setEntries({"old.mp3"});
    list.setPlayed(0, true);
    list.folderOfLister = dir.path();
    library::fillListFromFolder(list);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.listIndex(), -1);
    // Row 0 no longer exists; asking for the flag of a missing row gives false.
    EXPECT_FALSE(list.played(0));
}

// A match selects its row and leaves the current row at -1. Without a match nothing is selected
// and row 0 becomes current. So in each case just one of the two numbers is not -1.
TEST(ReselectCurrentFile, MatchesTextExactly) {
    struct Case {
        const char* picked;
        int selected;  // -1: none
        int current;
    } cases[] = {
        {"song.mp3", 1, -1},
        {"SONG.mp3", -1, 0},  // case-sensitive: no match, first entry becomes current
        {"other.mp3", -1, 0},
        {"Song.mp3", 2, -1},
    };
    for (const Case& c : cases) {
        FileList list;
        list.setEntries({"a.mp3", "song.mp3", "Song.mp3"});
        list.pickedEntry = c.picked;
        library::reselectCurrentFile(list);
        const std::vector<int> expected =
            c.selected < 0 ? std::vector<int>{} : std::vector<int>{c.selected};
        EXPECT_EQ(list.selectedIndices(), expected) << c.picked;
        EXPECT_EQ(list.listIndex(), c.current) << c.picked;
    }
}

// Without a match the first row would become current, but an empty list has none, so the index
// stays at -1.
TEST(ReselectCurrentFile, EmptyListDoesNothing) {
    FileList list;
    library::reselectCurrentFile(list);
    EXPECT_EQ(list.listIndex(), -1);
    EXPECT_EQ(list.count(), 0);
}

TEST(FolderScan, FillClearsFlagsAndReselectsPickedEntry) {
    TempFolder dir;
    dir.touch({"one.mp3", "two.mp3", "three.mp3"});
    FileList list;
    list.folderOfLister = dir.path();
    list.pickedEntry = "two.mp3";
    // Attached after the set-up, so it counts only the signals of the fill.
    QSignalSpy entries(&list, &FileList::entriesChanged);
    library::fillListFromFolder(list);
    EXPECT_EQ(entries.count(), 1);  // one rebuild, not one signal per file
    // In name order the files are one, three, two, which puts two.mp3 at row 2.
    EXPECT_EQ(list.selectedIndices(), std::vector<int>{2});
    for (int i = 0; i < list.count(); ++i) {
        EXPECT_FALSE(list.played(i));
        EXPECT_FALSE(list.recent(i));
    }
}

// A listing made ahead gives what listing then would have, serves only its own folder and
// pattern, and only once: the next listing sees the folder as it is by then.
TEST(FolderScan, ListingAheadServesItsFolderOnceAndCarriesItsError) {
    TempFolder dir;
    dir.touch({"b.mp3", "A.wav", "c.txt"});
    library::listAudioFilesAhead(dir.path(), "*.mp3");
    // The listing made ahead was for "*.mp3" and would hold b.mp3. Another pattern must not be
    // served from it, so the folder is read instead.
    EXPECT_EQ(library::listAudioFiles(dir.path(), "*.wav"), QStringList{"A.wav"});
    library::listAudioFilesAhead(dir.path(), library::kDefaultListerPattern);
    EXPECT_EQ(library::listAudioFiles(dir.path()), (QStringList{"A.wav", "b.mp3"}));
    // Added after the stored listing was taken; it appears in the next result only if the folder
    // is really read again.
    dir.touch({"a2.mp3"});
    EXPECT_EQ(library::listAudioFiles(dir.path()), (QStringList{"A.wav", "a2.mp3", "b.mp3"}));

    library::listAudioFilesAhead("/nonexistent/blendwave-test", library::kDefaultListerPattern);
    // A failed listing made ahead throws when it is asked for, not when it is made. The second
    // call has no stored result left and fails on the folder itself.
    EXPECT_THROW(library::listAudioFiles("/nonexistent/blendwave-test"), library::FolderError);
    EXPECT_THROW(library::listAudioFiles("/nonexistent/blendwave-test"), library::FolderError);
}

// Read before the load takes it, for the song the load will start: the load still gets it.
TEST(FolderScan, ListingAheadIsReadWithoutBeingTaken) {
    TempFolder dir;
    dir.touch({"b.mp3"});
    const QString all = library::kDefaultListerPattern;
    library::listAudioFilesAhead(dir.path(), all);
    EXPECT_EQ(library::listingAhead(dir.path(), all), QStringList{"b.mp3"});
    // Arrives after the listing was made, so its absence from the next results shows that they
    // come from the stored listing.
    dir.touch({"a.mp3"});
    // Asking with another pattern gives nothing, and must not discard the stored listing either.
    EXPECT_EQ(library::listingAhead(dir.path(), "*.wav"), std::nullopt);
    EXPECT_EQ(library::listingAhead(dir.path(), all), QStringList{"b.mp3"});
    EXPECT_EQ(library::listAudioFiles(dir.path()), QStringList{"b.mp3"});  // the one made ahead
    EXPECT_EQ(library::listingAhead(dir.path(), all), std::nullopt);       // taken
    EXPECT_EQ(library::listAudioFiles(dir.path()), (QStringList{"a.mp3", "b.mp3"}));

    library::listAudioFilesAhead("/nonexistent/blendwave-test", all);
    // A failed listing reads as none instead of throwing; the error comes when the folder is
    // listed.
    EXPECT_EQ(library::listingAhead("/nonexistent/blendwave-test", all), std::nullopt);
    EXPECT_THROW(library::listAudioFiles("/nonexistent/blendwave-test"), library::FolderError);
}
