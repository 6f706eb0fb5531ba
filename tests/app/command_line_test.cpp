// The command line: "file,mode", split at every comma, "/" the folder separator; "?" the usage.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "tests/app/form_fixture.h"

namespace {

using apptest::FormWorld;

// Empty parts, spaces and quotation marks all survive the split: "x,,3" gives three parts with an
// empty one in the middle, and a quoted path keeps its quotes.
TEST(CommandLineSplit, CommasOnlyNothingTrimmed) {
    EXPECT_EQ(app::splitCommandLine("a b,c, d"), (QStringList{"a b", "c", " d"}));
    EXPECT_EQ(app::splitCommandLine("x,,3"), (QStringList{"x", "", "3"}));
    EXPECT_EQ(app::splitCommandLine("\"/m d/s.mp3\""), QStringList{"\"/m d/s.mp3\""});
}

// The whole text has to read as a number, with spaces around it allowed, so "2x" fails. Both
// bounds are excluded, but fractions between them pass: 0.5 and 2.5 count as mode arguments.
TEST(CommandLineSplit, ModeIsANumberAboveZeroBelowFour) {
    for (const char* yes : {"1", "2", "3", " 2", "2.5", "3 ", "0.5"})
        EXPECT_TRUE(app::isModeArgument(yes)) << yes;
    for (const char* no : {"0", "4", "-1", "", "x", "2x", "?"})
        EXPECT_FALSE(app::isModeArgument(no)) << no;
}

// PrintTo uses the values of these two enums as indexes into its name tables, so adding or
// reordering a value means changing the tables too.
enum class Folder { Music, Restored, Cwd };
enum class Plays { Nothing, Named, First, AnyOfFolder };

// Rows are filled by position. The last three fields may be left out, but a row that sets a later
// one has to write those before it, hence the -2 in the usage rows.
struct Row {
    const char* line;  // "{m}" is the music folder
    Folder listed;
    player::PlayMode mode;  // the selected play mode
    Plays plays;
    int listIndex = -2;  // -2: not checked
    bool usage = false;
    bool emptyRestored = false;
};

using M = player::PlayMode;

// A failing row names its command line and what it expected.
void PrintTo(const Row& r, std::ostream* os) {
    static const char* const folders[] = {"music", "restored", "cwd"};
    static const char* const plays[] = {"nothing", "the named file", "the first file",
                                        "a file of the folder"};
    // Indexed by the play mode's numeric value, which this table takes to be 1 to 3 for the three
    // named modes.
    static const char* const modes[] = {"none", "Single", "Auto next", "Random"};
    *os << "command line \"" << r.line << "\": lists " << folders[static_cast<int>(r.listed)]
        << ", mode " << modes[static_cast<int>(r.mode)] << ", plays "
        << plays[static_cast<int>(r.plays)];
    if (r.listIndex != -2) *os << ", cursor " << r.listIndex;
    if (r.usage) *os << ", usage shown";
    if (r.emptyRestored) *os << ", restored folder empty";
}

class CommandLineTable : public ::testing::TestWithParam<Row> {};

// Each row loads a fresh world whose stored mode is "1". An expected Single can therefore mean
// that the command line left the mode alone, as with "0" and "4", which are out of range.
TEST_P(CommandLineTable, Row) {
    const Row& r = GetParam();
    FormWorld w;
    w.storeOrdinary("1");
    if (r.emptyRestored) {
        // Emptied and made again before the load, so the restored folder exists but has no song to
        // offer.
        QDir(w.restored).removeRecursively();
        QDir().mkpath(w.restored);
    }
    // The music folder belongs to this test's own world, so its path is not known when the rows
    // are written.
    const QString line = QString::fromUtf8(r.line).replace("{m}", w.music);
    const auto result = w.load(line);

    EXPECT_EQ(result, r.usage ? app::LoadResult::Quit : app::LoadResult::Show);
    EXPECT_TRUE(w.store.saved.empty()) << "a command line stores nothing at start-up";
    if (r.usage) {
        // ASSERT rather than EXPECT, because the lines below read element 0.
        ASSERT_EQ(w.dialogs.shown.size(), 1u);
        EXPECT_EQ(w.dialogs.shown[0].kind, "message");
        EXPECT_EQ(w.dialogs.shown[0].text, "sonodrive [filename] [1,2,3]");
        EXPECT_EQ(w.dialogs.shown[0].caption, "Blendwave");
        EXPECT_EQ(w.dialogs.shown[0].icon, platform::MessageIcon::None);
    } else {
        EXPECT_TRUE(w.dialogs.shown.empty());
    }
    const QString folder = r.listed == Folder::Music      ? w.music
                           : r.listed == Folder::Restored ? w.restored
                                                          : w.cwd;
    EXPECT_EQ(w.list.folderOfLister, folder);
    EXPECT_EQ(w.player->state().Mode, r.mode);
    switch (r.plays) {
        case Plays::Nothing:
            EXPECT_TRUE(w.playing().isEmpty()) << w.playing().join(",").toStdString();
            break;
        case Plays::Named:
            EXPECT_EQ(w.playing(), QStringList{w.music + "/song.mp3"});
            break;
        case Plays::First:
            EXPECT_EQ(w.playing(), QStringList{w.music + "/a.mp3"});
            break;
        // Random may choose any file, so only the folder of the one playing song is checked.
        case Plays::AnyOfFolder:
            ASSERT_EQ(w.playing().size(), 1);
            EXPECT_TRUE(w.playing()[0].startsWith(folder + "/"));
            break;
    }
    if (r.listIndex != -2) {
        EXPECT_EQ(w.list.listIndex(), r.listIndex);
    }
    // The failure path puts the drive selector back on the current directory's volume.
    EXPECT_EQ(w.browser->volumeRoot, library::FolderBrowser::volumeOf(w.cwd));
}

// Some rows differ by one character. Without a comma, "song.mp3 2" is all file name, so the folder
// is listed but nothing plays. With ", 2" the song plays, yet the mode stays Single although
// isModeArgument accepts " 2". "Song.MP3" plays nothing because the name must match in case. A
// missing file with mode 2 starts the folder's first song instead.
INSTANTIATE_TEST_SUITE_P(
    Rows, CommandLineTable,
    ::testing::Values(Row{"{m}/song.mp3", Folder::Music, M::Single, Plays::Named},
                      Row{"{m}/song.mp3,3", Folder::Music, M::Random, Plays::Named},
                      Row{"{m}/missing.mp3,2", Folder::Music, M::AutoNext, Plays::First},
                      Row{"3", Folder::Restored, M::Random, Plays::AnyOfFolder},
                      Row{"1", Folder::Restored, M::Single, Plays::Nothing, 0},
                      Row{"{m}/song.mp3 2", Folder::Music, M::Single, Plays::Nothing},
                      Row{"{m}/song.mp3, 2", Folder::Music, M::Single, Plays::Named},
                      Row{"{m}/Song.MP3", Folder::Music, M::Single, Plays::Nothing},
                      Row{"?", Folder::Restored, M::Single, Plays::Nothing, -2, true},
                      Row{"?,3", Folder::Restored, M::Random, Plays::Nothing, -2, true},
                      Row{"\"{m}/my music/song.mp3\"", Folder::Restored, M::Single, Plays::Nothing},
                      Row{"0", Folder::Restored, M::Single, Plays::Nothing, 0},
                      Row{"4", Folder::Restored, M::Single, Plays::Nothing, 0},
                      Row{"3", Folder::Restored, M::Random, Plays::Nothing, -1, false, true}),
    [](const ::testing::TestParamInfo<Row>& info) {
        // The command line as a test name: letters and digits kept, the rest spelled out.
        std::string name;
        // Test names may hold only letters, digits and underscores, so other characters, such as
        // braces and dots, are dropped: "{m}/song.mp3,3" at index 1 becomes "m_songmp3_comma_3_1".
        for (const char* c = info.param.line; *c; ++c) {
            // The cast matters because isalnum is undefined for negative values, which a plain
            // char can hold for bytes above 127.
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += *c;
            else if (*c == '/')
                name += "_";
            else if (*c == ',')
                name += "_comma_";
            else if (*c == ' ')
                name += "_space_";
            else if (*c == '?')
                name += "question";
            else if (*c == '"')
                name += "_quote_";
        }
        if (info.param.emptyRestored) name += "_emptyList";
        // The index keeps names unique even if two lines reduce to the same text.
        return name + "_" + std::to_string(info.index);
    });

// Here the folder with spaces does exist, so the quotation marks alone make the first load fall
// back to the restored folder. The second half uses a world of its own, so nothing carries over
// from the failed load.
TEST(CommandLine, QuotedPathFails_EvenWhenTheFolderWithSpacesExists) {
    FormWorld w;
    w.storeOrdinary("1");
    w.make("music/my music", {"song.mp3"});
    w.load("\"" + w.music + "/my music/song.mp3\"");
    EXPECT_EQ(w.list.folderOfLister, w.restored);
    EXPECT_TRUE(w.playing().isEmpty());
    // Without the quotation marks the same path plays.
    FormWorld plain;
    plain.storeOrdinary("1");
    plain.make("music/my music", {"song.mp3"});
    plain.load(plain.music + "/my music/song.mp3");
    EXPECT_EQ(plain.playing(), QStringList{plain.music + "/my music/song.mp3"});
}

TEST(CommandLine, UsageStoresNothingAtAll) {
    FormWorld w;  // empty store: even a first start stores nothing
    EXPECT_EQ(w.load("?"), app::LoadResult::Quit);
    EXPECT_TRUE(w.store.saved.empty());
    EXPECT_TRUE(w.store.values.isEmpty());
}

}  // namespace
