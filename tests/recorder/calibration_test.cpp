// The calibration: the test tone's samples, playing it and stopping it.
#include "recorder/calibration.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/recorder/section_fixture.h"

namespace {

using recorder_test::SectionTest;
using Call = recorder_test::StandInPlayer::Call;

// The tone has one sample per degree, so a period is 360 samples and 176,400 / 360 = 490 periods,
// which last 4 s at 44,100 Hz. At 45 degrees 17000 x 0.70711 = 12020.81 rounds to 12021.
TEST(TestTone, Is17000SinOfNDegreesRoundedHalfEven) {
    const auto s = recorder::testToneSamples();
    ASSERT_EQ(s.size(), 176400u);
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s[30], 8500);   // 17000 x 0.5
    EXPECT_EQ(s[45], 12021);  // 12020.81
    EXPECT_EQ(s[90], 17000);
    EXPECT_EQ(s[270], -17000);
    // 490 whole periods: the loop has no seam.
    for (std::size_t n = 0; n < 360; ++n) EXPECT_EQ(s[176400 - 360 + n], s[n]);
}

TEST_F(SectionTest, Calibration_PlaysTheToneAndStopsIt) {
    loadAndOpen();
    section.toggleVolumeAdjust();  // adjust off: capture runs only for the calibration
    // One toggle serves both ways: the first starts the calibration, stopping the player and
    // showing a single message, and the second ends it.
    section.toggleCalibration();
    EXPECT_EQ(section.calibrateCaption, "Stop Calibrate");
    EXPECT_EQ(player.calls, (std::vector{Call::Stop}));
    ASSERT_EQ(dialogs.count("message"), 1);
    EXPECT_EQ(dialogs.shown[0].text, recorder::calibrationText());
    ASSERT_EQ(device.tones.size(), 1u);
    const auto& tone = *device.tones[0];
    EXPECT_EQ(tone.format.samplesPerSecond, 44100);
    EXPECT_EQ(tone.format.channels, 1);
    EXPECT_EQ(tone.format.bitsPerSample, 16);
    // The size is in bytes: 176,400 mono samples of 2 bytes each.
    EXPECT_EQ(tone.size, 352800);
    ASSERT_EQ(tone.bytes.size(), 352800u);
    const auto expected = recorder::testToneSamples();
    EXPECT_EQ(std::memcmp(tone.bytes.data(), expected.data(), 352800), 0);
    EXPECT_TRUE(tone.playing);
    EXPECT_TRUE(device.current()->running) << "the meter shows the tone";

    section.toggleCalibration();
    EXPECT_EQ(section.calibrateCaption, "Calibrate Sound levels");
    EXPECT_FALSE(tone.playing);
    EXPECT_FALSE(device.current()->running) << "adjust off: capture stops again";
}

TEST_F(SectionTest, NoToneDevice_CalibrationTellsWhy) {
    loadAndOpen();
    device.failTone = true;
    section.toggleCalibration();
    EXPECT_EQ(section.calibrateCaption, "Calibrate Sound levels");
    // A start that works shows one message, the calibration text, so the second one here comes
    // from the tone that could not be made. The caption has to read as idle again, because no tone
    // is playing.
    EXPECT_EQ(dialogs.count("message"), 2);
}

}  // namespace
