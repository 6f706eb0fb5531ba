// The random choice's uniformity and bounded draws, and the recent-file rule on real files.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <array>

#include "platform/random.h"
#include "player/random_pick.h"
#include "tests/player/player_fixture.h"

namespace playertest {
namespace {

// Checks how a random song is chosen, first on the bare pick functions and then through the
// player. A pick redraws while the index is refused and, after a bounded number of redraws, draws
// directly among the accepted entries. The player tests decide what is accepted from played tags
// and from recent flags, which a scan sets from the modification times of real files in a
// temporary folder. Scripted random values make each choice traceable, and picksSinceRecent
// carries the rule's count from one playNext() to the next.
TEST(RandomPick, EveryAcceptedIndexEquallyLikely_ByRejectionAndByDirectDraw) {
    struct Case {
        int n;
        std::vector<int> accepted;
    };
    // Few refusals: rejection decides. Almost all refused: the direct draw decides.
    const Case cases[] = {{10, {2, 5, 7}}, {1000, {0, 500, 999}}};
    for (const Case& c : cases) {
        platform::FastRandom random;
        std::vector<bool> ok(static_cast<std::size_t>(c.n), false);
        for (int i : c.accepted) ok[static_cast<std::size_t>(i)] = true;
        std::map<int, int> hits;
        const int picks = 30000;
        for (int k = 0; k < picks; ++k) {
            // The first index is drawn by the caller and handed in, along with the number of
            // accepted entries that the direct draw needs.
            const int first = player::drawListIndex(random, c.n);
            const int i =
                player::pickAccepted(random, c.n, first, static_cast<int>(c.accepted.size()),
                                     [&](int j) { return ok[static_cast<std::size_t>(j)]; });
            ASSERT_TRUE(ok[static_cast<std::size_t>(i)]);
            ++hits[i];
        }
        const double expected = double(picks) / double(c.accepted.size());
        // Three accepted entries share 30000 picks, so 10000 each with a tolerance of 400. The
        // standard deviation is about 82, which leaves nearly five of them before chance alone
        // fails the test.
        for (int i : c.accepted) EXPECT_NEAR(hits[i], expected, expected * 0.04) << c.n << ":" << i;
    }
}

TEST(RandomPick, GeneratorStuckOnRefusedIndex_DirectDrawAfterBoundedRedraws) {
    fakes::FakeRandom random({0.0});
    const int i = player::pickAccepted(random, 5, 0, 1, [](int j) { return j == 3; });
    EXPECT_EQ(i, 3);
    // Index 0 was passed in, so it is not counted here: all the redraws give 0 again and are
    // refused, then one last draw picks among the accepted.
    EXPECT_EQ(random.draws, player::kMaxRedraws + 1);
}

TEST_F(PlayerTest, RandomAlmostAllPlayed_PicksTheUnplayedOne) {
    songs(100, 20);
    for (int i = 0; i < 100; ++i)
        if (i != 37) list.setPlayed(i, true);
    // Every redraw gives 0, which is played; the direct draw has a single candidate, 37, so even a
    // stuck generator finds it.
    random.values = {0.0};
    p->selectMode(player::PlayMode::Random);
    p->playNext();
    EXPECT_EQ(playing(), path(37));
    EXPECT_EQ(p->state().RandomIndex, 37);
}

// Entries in a temporary folder, some modified recently.
class RecentRuleTest : public PlayerTest {
  protected:
    RecentRuleTest() {
        // File times come from the real system clock, so the player's clock must stand on today's
        // date too: noon, with the day counted from 30 December 1899.
        time.setClock(12 * 3600.0,
                      static_cast<int>(QDate(1899, 12, 30).daysTo(QDate::currentDate())));
        list.folder = dir.path() + "/";
        p->setRecentMaxAgeDays(30);
        p->selectMode(player::PlayMode::Random);
    }
    // Files "f0.mp3".. with the given ages in days; a negative age leaves the file out.
    void files(const std::vector<int>& ages) {
        QStringList names;
        for (std::size_t i = 0; i < ages.size(); ++i) {
            const QString name = QStringLiteral("f%1.mp3").arg(i);
            names << name;
            // The name is already in the list, so the entry exists without a file on disk.
            if (ages[i] < 0) continue;
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
            f.flush();  // a later flush would move the time again
            ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-ages[i]),
                                      QFileDevice::FileModificationTime));
        }
        list.setEntries(names);
    }
    QString file(int i) const { return dir.filePath(QStringLiteral("f%1.mp3").arg(i)); }
    QTemporaryDir dir;
};

TEST_F(RecentRuleTest, Scan_FlagsRecentFilesAndKeepsCursor) {
    // The limit is 30 days. The real time of day may differ from the fixed noon by up to 12 hours,
    // and 29 and 31 keep clear of the limit even so. Entry 2 has no file and must not be flagged.
    files({1, 100, -1, 29, 31});
    list.setListIndex(1);
    p->scanRecentFiles();
    const std::array<bool, 5> expected{true, false, false, true, false};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list.recent(i), expected[static_cast<std::size_t>(i)]) << i;
    EXPECT_TRUE(p->state().RecentFilesExist);
    EXPECT_EQ(list.listIndex(), 1);
    EXPECT_TRUE(list.visible);
}

TEST_F(RecentRuleTest, Refill_RescansOnlyWhileRuleOn) {
    files({1, 100});
    p->listRefilled();
    EXPECT_FALSE(p->state().RecentFilesExist) << "rule off";
    EXPECT_FALSE(list.recent(0));
    // Switching the rule on scans at once, without waiting for a refill.
    p->setRecentRuleEnabled(true);
    EXPECT_TRUE(p->state().RecentFilesExist);
    EXPECT_TRUE(list.recent(0));
    // f0 and f1 are written again with old times, so the flag found earlier must be dropped by the
    // rescan.
    files({100, 100});  // refilled with old files only
    p->listRefilled();
    EXPECT_FALSE(p->state().RecentFilesExist);
    p->setRecentRuleEnabled(false);
    files({1});
    p->listRefilled();
    EXPECT_FALSE(p->state().RecentFilesExist);
}

TEST_F(RecentRuleTest, AfterCountFreePicks_NextPickIsRecentAndUnplayed) {
    files({100, 100, 100, 100, 1, 1});
    // After two free picks the next one must be recent; that pick sets the count back to 0.
    p->setRecentAfterCount(2);
    p->setRecentRuleEnabled(true);
    // Free picks 0 and 1; the third draw (2) is refused, 3 too, 4 is recent.
    random.values = {0.0, 0.2, 0.4, 0.55, 0.7};
    p->playNext();
    EXPECT_EQ(playing(), file(0));
    EXPECT_EQ(p->state().picksSinceRecent, 1);
    p->playNext();
    EXPECT_EQ(playing(), file(1));
    EXPECT_EQ(p->state().picksSinceRecent, 2);
    p->playNext();
    EXPECT_EQ(playing(), file(4));
    EXPECT_EQ(p->state().picksSinceRecent, 0);
    // An index refused during a draw is not tagged as played and stays available.
    EXPECT_FALSE(list.played(2));
    // Free again: 0 and 1 are played, so the draw of 2 stands and counts 1.
    p->playNext();
    // The five values start over here: 0.0 and 0.2 give the played entries 0 and 1, and 0.4 of 6
    // gives 2.
    EXPECT_EQ(playing(), file(2));
    EXPECT_EQ(p->state().picksSinceRecent, 1);
}

TEST_F(RecentRuleTest, RecentPlayedOnly_ForcedPickMayRepeatIt) {
    files({100, 1, 100});
    // A count of 0 forces a recent entry on the very first pick. The one recent entry is already
    // played, yet it is taken before the unplayed old ones: 0.0 gives 0, refused as old, and 0.5
    // gives 1.
    p->setRecentAfterCount(0);
    p->setRecentRuleEnabled(true);
    list.setPlayed(1, true);
    random.values = {0.0, 0.5};
    p->playNext();
    EXPECT_EQ(playing(), file(1));
}

TEST_F(RecentRuleTest, StaleRecentFilesExist_FallsBackToFreePick) {
    files({100, 100, 100});
    raw().RecentRuleEnabled = true;
    raw().RecentFilesExist = true;  // as if a scan had found a file no longer listed
    // The forced pick finds no flagged entry, so the choice is made as a free one instead of
    // failing: 0.5 of 3 gives entry 1, and the count still reads 0.
    p->setRecentAfterCount(0);
    random.values = {0.5};
    p->playNext();
    EXPECT_EQ(playing(), file(1));
    EXPECT_EQ(p->state().picksSinceRecent, 0);
}

}  // namespace
}  // namespace playertest
