// The automatic volume correction: one tick's change and label per level.
#include "tests/player/player_fixture.h"

namespace playertest {
namespace {

const QString kUnchanged = QStringLiteral("(label before the tick)");

class VolumeCorrectionTest : public PlayerTest {
  protected:
    VolumeCorrectionTest() {
        p->setRecordingSection(&rec);
        rec.adjust = true;
        songs(2, 600);
        start(0);         // deck A at BaseVolume -500
        p->resetDeckB();  // the empty deck B would fade for a while; no mix under way
    }
    // One correction from `volume`; returns the change.
    std::int32_t correct(std::int32_t level, bool loudSeen, std::int32_t volume = -500) {
        deckA()->volume = volume;
        rec.peak = level;
        rec.label = kUnchanged;
        raw().LoudSeen = loudSeen;
        p->correctVolume();
        return deckA()->volume - volume;
    }
};

struct LevelCase {
    std::int32_t level;
    bool loudSeen;
    std::int32_t change;
    const char* label;  // nullptr: unchanged
    bool loudSeenAfter;
};

TEST_F(VolumeCorrectionTest, LevelTable_ChangeAndLabel) {
    const LevelCase cases[] = {
        // no loud level seen: raised by 6 up to 20000, held in the band, lowered from 22000
        {0, false, 6, "Volume adjust >", false},
        {2000, false, 6, "Volume adjust >", false},
        {2001, false, 6, "Volume adjust >", false},
        {7999, false, 6, "Volume adjust >", false},
        {8000, false, 6, "Volume adjust >", false},
        {18999, false, 6, "Volume adjust >", false},
        {19000, false, 6, "Volume adjust >", false},
        {19999, false, 6, "Volume adjust >", false},
        {20000, false, 6, "Volume adjust >", false},
        {20001, false, 0, "Volume adjust |", false},
        {21000, false, 0, "Volume adjust |", false},
        {21999, false, 0, "Volume adjust |", false},
        {22000, false, -20, "Volume adjust <", false},
        {22001, false, -20, "Volume adjust <", true},
        {32768, false, -235, "Volume adjust <", true},
        // after a loud level: 1.5 (rounded, here to -498) above 2000, 1 from 19000
        {0, true, 6, nullptr, true},
        {2000, true, 6, nullptr, true},
        {2001, true, 2, "Volume adjust |", true},
        {7999, true, 2, "Volume adjust |", true},
        {8000, true, 2, "Volume adjust |", true},
        {18999, true, 2, "Volume adjust |", true},
        {19000, true, 1, "Volume adjust |", true},
        {19999, true, 1, "Volume adjust |", true},
        {20000, true, 6, nullptr, true},
        {20001, true, 0, "Volume adjust |", true},
        {21000, true, 0, "Volume adjust |", true},
        {21999, true, 0, "Volume adjust |", true},
        {22000, true, -20, "Volume adjust <", true},
        {22001, true, -20, "Volume adjust <", true},
        {32768, true, -235, "Volume adjust <", true},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " loudSeen " << c.loudSeen);
        EXPECT_EQ(correct(c.level, c.loudSeen), c.change);
        EXPECT_EQ(rec.label, c.label ? QString::fromLatin1(c.label) : kUnchanged);
        EXPECT_EQ(p->state().LoudSeen, c.loudSeenAfter);
        EXPECT_EQ(p->state().MeasuredLevel, c.level);
        EXPECT_EQ(p->state().TooLoud, c.level >= 21000);
    }
}

TEST_F(VolumeCorrectionTest, QuietAboveBaseVolume_NotRaised) {
    EXPECT_EQ(correct(7999, false, -400), 0);
    EXPECT_EQ(rec.label, "Volume adjust");
    EXPECT_EQ(correct(0, true, -499), 0);
    EXPECT_EQ(rec.label, "Volume adjust");
    EXPECT_EQ(correct(8000, false, -400), 6);
    EXPECT_EQ(correct(7999, false, -500), 6) << "at BaseVolume it may still rise";
    // 1.5 rounds to even: from an odd volume it is 1.
    EXPECT_EQ(correct(2001, true, -501), 1);
}

TEST_F(VolumeCorrectionTest, SwitchOffOrNoCapture_NoChange) {
    rec.adjust = false;
    EXPECT_EQ(correct(32768, false), 0);
    EXPECT_EQ(rec.label, "Volume adjust");
    rec.captureOK = false;
    EXPECT_EQ(correct(32768, false), 0);
    EXPECT_EQ(rec.label, "Error Volume adjust");
    rec.adjust = true;
    EXPECT_EQ(correct(0, false), 0);
    EXPECT_EQ(rec.label, "Error Volume adjust");
    p->setRecordingSection(nullptr);  // no recording section: as without capture
    EXPECT_EQ(correct(32768, false), 0);
}

TEST_F(VolumeCorrectionTest, StepLeavingVolumeRange_ShowsHold) {
    EXPECT_EQ(correct(32768, false, -9900), 0);
    EXPECT_EQ(rec.label, "Volume adjust |");
    EXPECT_EQ(correct(10000, false, -3), 0);
    EXPECT_EQ(rec.label, "Volume adjust |");
    graphs.failVolume = true;
    EXPECT_EQ(correct(0, false), 0);
    EXPECT_EQ(rec.label, "Volume adjust |");
}

TEST_F(VolumeCorrectionTest, FadingDeckNeverCorrected_IncomingIsAndLoudSeenCleared) {
    rec.peak = 32768;
    start(1);  // deck A fades, deck B plays at -500
    auto outgoing = deckA();
    for (int t = 1; t <= 5; ++t) {
        raw().LoudSeen = true;
        tick();
        SCOPED_TRACE(t);
        // The outgoing deck only follows its ramp (2 s: 238 a tick).
        ASSERT_EQ(outgoing->volume, -500 - 238 * t);
        ASSERT_EQ(deckB()->volume, -500 - 235 * t);
        ASSERT_TRUE(p->state().LoudSeen) << "set again by this tick's loud level";
    }
    rec.peak = 10000;
    raw().LoudSeen = true;
    tick();
    EXPECT_FALSE(p->state().LoudSeen) << "cleared while a deck fades";
    EXPECT_EQ(rec.label, "Volume adjust >");
    // The current deck itself fading (a fade-out of the whole program) is left alone.
    p->fadeOutCurrent();
    const auto before = deckB()->volume;
    rec.label = kUnchanged;
    p->correctVolume();
    EXPECT_EQ(deckB()->volume, before);
    EXPECT_EQ(rec.label, kUnchanged);
}

}  // namespace
}  // namespace playertest
