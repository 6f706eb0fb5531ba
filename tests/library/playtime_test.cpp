/*
 * Checks how the total playtime of the selected files is added up and turned into text. The
 * counter gets each duration from a fake audio graph, which looks it up by full path, so the tests
 * also cover how folder and entry are joined. Except in single mode, the overlap is taken off for
 * each song, and given back once for the last song when loop is off.
 */
#include <gtest/gtest.h>

#include "library/file_list.h"
#include "library/playtime.h"
#include "tests/fakes/fake_audio_graph.h"

using namespace library;

// Halves round to the even second: 0.5 gives 0, while 1.5 and 2.5 both give 2. Hours and days
// appear only when reached, and days are not padded. Negative values show as zero, and huge ones
// are capped: the last text equals 1e15 seconds.
TEST(PlaytimeFormat, Table) {
    const std::pair<double, const char*> cases[] = {
        {0, "00:00"},
        {65.4, "01:05"},
        {3725, "01:02:05"},
        {90061, "1:01:01:01"},
        {86400 + 300, "1:00:05:00"},
        {59.5, "01:00"},
        {0.5, "00:00"},
        {1.5, "00:02"},
        {2.5, "00:02"},
        {-5, "00:00"},
        {460, "07:40"},
        {3600, "01:00:00"},
        {86400 * 12 + 3599, "12:00:59:59"},
        {1e300, "11574074074:01:46:40"},
    };
    for (auto [s, text] : cases) EXPECT_EQ(formatTotalPlaytime(s), text) << s;
}

namespace {

// The order of the members matters: graphs refers to time and counter to graphs.
struct PlaytimeTest : ::testing::Test {
    platform::VirtualTime time;
    fakes::FakeAudioGraphFactory graphs{time};
    PlaytimeCounter counter{graphs};
    FileList list;
    void SetUp() override {
        list.setEntries({"a.mp3", "b.mp3", "c.mp3", "skip.mp3"});
        list.folder = "/m/";
        graphs.durations["/m/a.mp3"] = 200;
        graphs.durations["/m/b.mp3"] = 180;
        graphs.durations["/m/c.mp3"] = 100;
        for (int i = 0; i < 3; ++i) list.setSelected(i, true);
    }
};

}  // namespace

// The durations add up to 200 + 180 + 100 = 480. Three overlaps of 10 leave 450 with loop on; with
// loop off the last song plays out, which gives 460. Single mode has no overlap, so loop makes no
// difference.
TEST_F(PlaytimeTest, ModesAndLoop) {
    struct Case {
        PlayRun run;
        const char* text;
        double seconds;
    } cases[] = {
        {{false, 10, false}, "07:40", 460},  // auto next / random, loop off
        {{false, 10, true}, "07:30", 450},   // loop on
        {{true, 10, false}, "08:00", 480},   // single
        {{true, 10, true}, "08:00", 480},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(counter.countPlaytime(list, c.run), c.text);
        EXPECT_DOUBLE_EQ(counter.totalSeconds, c.seconds);
    }
}

TEST_F(PlaytimeTest, ShowsCountingFirstAndKeepsCurrentEntry) {
    list.setListIndex(3);
    QString shown;
    bool visibleWhileCounting = true;
    const QString text = counter.countPlaytime(list, {true, 10, false}, [&](const QString& s) {
        shown = s;
        visibleWhileCounting = list.visible;
    });
    EXPECT_EQ(shown, "Counting");
    EXPECT_EQ(text, "08:00");
    EXPECT_EQ(list.listIndex(), 3);
    EXPECT_TRUE(list.visible);
    EXPECT_EQ(graphs.graphs.size(), 3u);  // one probe per selected file
}

// Counting ends at b.mp3, so c.mp3 is not added although it is readable. The 10 seconds for the
// last song are not given back either, hence 190 and not 200.
TEST_F(PlaytimeTest, UnreadableFileStopsCountWithoutLastSongBonus) {
    graphs.unreadable.insert("/m/b.mp3");
    EXPECT_EQ(counter.countPlaytime(list, {false, 10, false}), "03:10");  // 200 - 10
    EXPECT_EQ(counter.countPlaytime(list, {true, 10, false}), "03:20");
}

// An absolute entry is used as it stands, a relative one is put behind playlistFolder. Counting in
// this mode also clears list.folder.
TEST_F(PlaytimeTest, PlaylistModeUsesEntriesAsPaths) {
    list.setEntries({"/x/a.mp3", "rel.mp3"});
    list.playlistMode = true;
    list.playlistFolder = "/lists/";
    list.setAllSelected(true);
    graphs.durations["/x/a.mp3"] = 30;
    graphs.durations["/lists/rel.mp3"] = 29.5;
    EXPECT_EQ(counter.countPlaytime(list, {true, 10, false}), "01:00");  // 59.5 rounds to 60
    EXPECT_EQ(list.folder, "");
}

TEST_F(PlaytimeTest, ShortSelectionShowsZeroNotNegative) {
    list.setAllSelected(false);
    list.setSelected(0, true);
    graphs.durations["/m/a.mp3"] = 3;
    EXPECT_EQ(counter.countPlaytime(list, {false, 10, true}), "00:00");  // 3 - 10
    // Only the text is held at zero; totalSeconds keeps the negative sum.
    EXPECT_DOUBLE_EQ(counter.totalSeconds, -7);
    list.setAllSelected(false);
    // With loop off, an empty selection must not earn the last song's 10 seconds, or this would
    // show 00:10.
    EXPECT_EQ(counter.countPlaytime(list, {false, 10, false}), "00:00");  // nothing selected
}
