// The texts of the recording window's message boxes.
#include "recorder/recording_texts.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// split() keeps empty parts by default, so a blank line in a text counts as an element and is
// compared with "". Each size check is an ASSERT: on a shorter list it leaves the test before a
// later index could run past the end. The two spaces that end rec[0] and the one that ends rec[8]
// are part of the expected text.
TEST(Texts, MessagesKeepTheirLines) {
    const QStringList rec = recorder::recordingHelpText().split('\n');
    ASSERT_EQ(rec.size(), 13);
    EXPECT_EQ(rec[0], "First, give a name to the file you want to create for this recording.  ");
    EXPECT_EQ(rec[8], "order you want to hear the songs. In this case, select 'auto-next' and ");
    EXPECT_EQ(rec[12], "When the last song is played, the recording stops.");
    const QStringList vol = recorder::volumeHelpText().split('\n');
    ASSERT_EQ(vol.size(), 12);
    EXPECT_EQ(vol[5], "From the Blendwave's recording box, you should be able to see the");
    EXPECT_EQ(vol[7], "To enable the volume adjust, just click on it once.");
    EXPECT_EQ(vol[8], "");
    EXPECT_EQ(vol[9], "");
    EXPECT_EQ(vol[11], "audio CD of, with your standard burning software.");
    const QStringList cal = recorder::calibrationText().split('\n');
    ASSERT_EQ(cal.size(), 8);
    EXPECT_EQ(cal[4], "Blendwave recording section, is just turning Orange.");
    EXPECT_EQ(cal[5], "");
    const QStringList cap = recorder::captureMessage().split('\n');
    ASSERT_EQ(cap.size(), 9);
    EXPECT_EQ(cap[0], "Error implementing Sound Recorder.");
    EXPECT_EQ(cap[1], "");
    EXPECT_EQ(cap[6], "");
    // These two searches cover the whole message and respect case, so the words may not turn up in
    // any of the nine lines.
    EXPECT_FALSE(recorder::captureMessage().contains("DirectX"));
    EXPECT_FALSE(recorder::captureMessage().contains("Full Duplex"));
}

// The recorder takes the output's monitor (or the "capturedevice" source): the help tells where
// the level is set here and names none of another system's mixer dialogs.
TEST(Texts, VolumeHelpAndCalibration_DescribeTheMonitorAndTheSoundServersMixer) {
    const struct {
        const char* name;
        QString text;
    } texts[] = {
        {"volume help", recorder::volumeHelpText()},
        {"calibration", recorder::calibrationText()},
    };
    // Both texts must pass the same checks, and the trace adds the text's name to a failure inside
    // the loop.
    for (const auto& t : texts) {
        SCOPED_TRACE(t.name);
        EXPECT_TRUE(t.text.contains("monitor")) << t.text.toStdString();
        EXPECT_TRUE(t.text.contains("'capturedevice'"));
        EXPECT_TRUE(t.text.contains("pavucontrol"));
        EXPECT_TRUE(t.text.contains("'Recording' tab"));
        // Each phrase is looked for on its own, so a failure names the one that was found.
        for (const char* foreign :
             {"Wave Out Mix", "Stereo Mixed", "'Options' > 'Properties'", "wave-out"})
            EXPECT_FALSE(t.text.contains(foreign)) << foreign;
    }
}

}  // namespace
