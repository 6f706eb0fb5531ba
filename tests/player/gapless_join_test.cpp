// Gapless joins: with gapless on, the next track of the same album is scheduled on the frame
// where the playing one's audio ends, with no fade, no overlap and no leading silence skipped;
// every other join mixes on the mix point as before.
#include <gtest/gtest.h>

#include <QHash>

#include "tests/fakes/fake_song_analyses.h"
#include "tests/player/player_fixture.h"

using namespace playertest;

namespace {

constexpr std::int64_t kFramesPerMs = fakes::FakeAudioGraphFactory::kFramesPerMs;

// Tags a test hands out at once.
class FakeTags : public player::SongTagsSource {
  public:
    void request(const QString& path) override { requested << path; }
    std::optional<platform::audio::SongTags> result(const QString& path) const override {
        if (!known.contains(path)) return std::nullopt;
        return known.value(path);
    }
    QHash<QString, platform::audio::SongTags> known;
    QStringList requested;
};

class GaplessJoinTest : public PlayerTest {
  protected:
    // Entry i as track `tracks[i]` of the album "Live" (0: no album).
    void album(const std::vector<int>& tracks) {
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            platform::audio::SongTags t;
            if (tracks[i] > 0) t.album = QStringLiteral("Live");
            t.trackNumber = tracks[i];
            tags.known.insert(path(int(i)), t);
        }
        p->setSongTags(&tags);
    }
    void gapless(bool on, bool smart = false) {
        player::MixOptions o;
        o.gapless = on;
        o.smartMix = smart;
        p->setMixOptions(o);
    }
    FakeTags tags;
};

TEST_F(GaplessJoinTest, AutoNext_TheAlbumsNextTrackStartsWhereTheTrackEnds) {
    songs(3, 20);
    album({1, 2, 3});
    gapless(true);
    start(0);
    EXPECT_TRUE(tags.requested.contains(path(1))) << "the next entry's tags asked for early";
    tick(193);
    EXPECT_EQ(renders(path(1)), 0) << "no start at the mix point";
    EXPECT_TRUE(p->state().CurrentDeckIsA);
    tick();  // 19.4 s
    ASSERT_EQ(renders(path(1)), 1);
    auto next = graphs.lastFor(path(1));
    EXPECT_EQ(next->scheduledFrame, 20000 * kFramesPerMs) << "on the frame where s0 ends";
    EXPECT_EQ(next->fade, platform::audio::FadeShape::None);
    tick(6);  // 20.0 s: s0 has ended
    EXPECT_EQ(playing(), path(1));
    EXPECT_EQ(deckA()->fade, platform::audio::FadeShape::None) << "no fade drawn on s0";
    EXPECT_EQ(next->runs, 1);
    // And the third on the frame where the second ends.
    tick(200);
    EXPECT_EQ(graphs.lastFor(path(2))->scheduledFrame, 40000 * kFramesPerMs);
}

TEST_F(GaplessJoinTest, AnythingButTheNextTrackMixesOnTheMixPoint) {
    songs(3, 20);
    album({1, 3, 4});  // track 2 left out
    gapless(true);
    start(0);
    tick(164);
    ASSERT_EQ(renders(path(1)), 1);
    EXPECT_EQ(graphs.lastFor(path(1))->scheduledFrame, 17000 * kFramesPerMs);
}

TEST_F(GaplessJoinTest, GaplessOffMixesAsBefore) {
    songs(3, 20);
    album({1, 2, 3});
    gapless(false);
    start(0);
    tick(164);
    ASSERT_EQ(renders(path(1)), 1);
    EXPECT_EQ(graphs.lastFor(path(1))->scheduledFrame, 17000 * kFramesPerMs);
    tick(6);
    EXPECT_TRUE(p->state().A.Fading);
}

TEST_F(GaplessJoinTest, WithoutTagsYetTheJoinMixes) {
    songs(3, 20);
    p->setSongTags(&tags);  // nothing known
    gapless(true);
    start(0);
    tick(164);
    ASSERT_EQ(renders(path(1)), 1);
    EXPECT_EQ(graphs.lastFor(path(1))->scheduledFrame, 17000 * kFramesPerMs);
}

TEST_F(GaplessJoinTest, SmartMix_TheNextTracksLeadingSilenceIsKept_TheTrackPlaysToItsEnd) {
    songs(3, 20);
    album({1, 2, 3});
    fakes::FakeSongAnalyses analyses;
    for (int i = 0; i < 3; ++i) analyses.add(path(i), 1.5, 15, 20);
    p->setSongAnalyses(&analyses);
    gapless(true, true);
    start(0);  // the album's first track starts where its sound starts, 1.5 s in
    tick(179);
    auto next = graphs.lastFor(path(1));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->scheduledFrame, 18500 * kFramesPerMs) << "at its file's end, not at 15 s";
    EXPECT_DOUBLE_EQ(next->positionAtStart, 0.0) << "from its first frame";
}

TEST_F(GaplessJoinTest, Random_ADrawOnTheNextTrackJoinsGapless_LoopOff) {
    songs(5, 20);
    album({1, 2, 3, 4, 5});
    gapless(true);
    random.values = {0.3};  // entry 1
    p->selectMode(player::PlayMode::Random);
    start(0);
    tick(164);  // where a mix would be prepared: the draw is made, the start waits
    EXPECT_EQ(renders(path(1)), 0);
    tick(30);  // 19.4 s
    ASSERT_EQ(renders(path(1)), 1);
    EXPECT_EQ(graphs.lastFor(path(1))->scheduledFrame, 20000 * kFramesPerMs);
    tick(6);
    EXPECT_EQ(playing(), path(1));
}

TEST_F(GaplessJoinTest, Random_WithTheLoopOnEveryJoinMixes) {
    songs(5, 20);
    album({1, 2, 3, 4, 5});
    gapless(true);
    random.values = {0.3};
    p->selectMode(player::PlayMode::Random);
    p->setLoop(true);
    start(0);
    tick(164);
    ASSERT_EQ(renders(path(1)), 1);
    EXPECT_EQ(graphs.lastFor(path(1))->scheduledFrame, 17000 * kFramesPerMs);
}

}  // namespace
