// The recording section's handlers and timers: loading, the volume adjust, the menu, the
// recording's start, limits, fade-out and failures.
#include "recorder/recording_section.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <cstdlib>

#include "tests/recorder/file_size_cap.h"
#include "tests/recorder/section_fixture.h"

namespace {

using platform::Rgb;
using recorder::RecordingAction;
using recorder::RecordingSection;
using recorder_test::kAdjust;
using recorder_test::kApp;
using recorder_test::kSec;
using recorder_test::SectionTest;
using Call = recorder_test::StandInPlayer::Call;

// ---- the meter ----

TEST(Lamp, Thresholds) {
    // Red begins above 30000, orange covers 21500 to 30000 with both ends included, and everything
    // below is green.
    EXPECT_EQ(recorder::lampColour(32768), (Rgb{255, 0, 0}));
    EXPECT_EQ(recorder::lampColour(30001), (Rgb{255, 0, 0}));
    EXPECT_EQ(recorder::lampColour(30000), (Rgb{255, 128, 0}));
    EXPECT_EQ(recorder::lampColour(21500), (Rgb{255, 128, 0}));
    EXPECT_EQ(recorder::lampColour(21499), (Rgb{0, 192, 0}));
    EXPECT_EQ(recorder::lampColour(0), (Rgb{0, 192, 0}));
}

TEST(Texts, FilesizeFormat) {
    EXPECT_EQ(recorder::fileSizeText(0), "Filesize: 0.0 MB");
    EXPECT_EQ(recorder::fileSizeText(352800), "Filesize: 0.3 MB");
    // Just over 1234.5 MB: one decimal and no separator between the thousands.
    EXPECT_EQ(recorder::fileSizeText(1048576 * 1234 + 524288 + 1), "Filesize: 1234.5 MB");
}

// ---- loading and the volume adjust ----

TEST_F(SectionTest, DockFirstTime_LoadsHiddenBesideTheMainWindow) {
    section.dock();
    EXPECT_TRUE(section.loaded());
    EXPECT_TRUE(section.captureOk());
    EXPECT_FALSE(section.visible);
    EXPECT_EQ(section.left, 500);
    EXPECT_EQ(section.top, 50);
    mainRect.moveTo(10, 20);
    section.dock();
    // The section stands 400 to the right of the main window's left edge and level with its top:
    // 10 + 400 = 410. Moving the main window alone does nothing here; dock() takes over the new
    // place.
    EXPECT_EQ(section.left, 410);
    EXPECT_EQ(section.top, 20);
    EXPECT_EQ(device.buffersCreated, 1) << "docking again does not reload";
}

// The comparison ignores case, and any value other than "true" counts as off, a missing one too.
// Loading with the adjust off stores "False" even if that is already there, while loading with it
// on stores nothing.
TEST_F(SectionTest, StoredAdjust_OnlyTrueKeepsTheCorrectionOn_AlsoAskedBeforeTheLoad) {
    struct Case {
        const char* stored;  // nullptr: missing
        bool on;
    } cases[] = {{"True", true}, {"true", true},   {"False", false}, {"", false},
                 {"yes", false}, {nullptr, false}, {"0", false}};
    for (const auto& c : cases) {
        fakes::FakeCaptureDevice dev;
        fakes::FakeSettingsStore store;
        if (c.stored) store.save(kApp, kSec, kAdjust, c.stored);
        // Drops the record of the save that set up the case, so that only the section's own saves
        // are counted below.
        store.saved.clear();
        RecordingSection s(dev, time, dialogs, store);
        // Asked before the load (the first song of start-up), it answers what the load will
        // make of it, without opening the capture or storing anything.
        EXPECT_EQ(s.adjustEnabled(), c.on) << (c.stored ? c.stored : "(missing)");
        EXPECT_FALSE(s.loaded());
        EXPECT_EQ(dev.buffersCreated, 0);
        EXPECT_TRUE(store.saved.empty());
        s.load();
        EXPECT_EQ(s.adjustEnabled(), c.on) << (c.stored ? c.stored : "(missing)");
        if (c.on) {
            EXPECT_TRUE(store.saved.empty());
            EXPECT_EQ(s.volumeAdjustState, "enabled");
            EXPECT_TRUE(dev.current()->running);
        } else {
            ASSERT_EQ(store.saved.size(), 1u);
            EXPECT_EQ(store.get(kApp, kSec, kAdjust, "(none)"), "False");
            EXPECT_EQ(s.volumeAdjustState, "disabled");
            EXPECT_FALSE(dev.current()->running) << "capture stopped";
        }
    }
}

// Each switch changes three things together: the stored setting, the displayed state and the
// capture. LoudSeen is cleared only on the way to on.
TEST_F(SectionTest, VolumeAdjustToggle_StoresAndClearsLoudSeenWhenSwitchedOn) {
    section.load();
    section.toggleVolumeAdjust();
    EXPECT_FALSE(section.adjustEnabled());
    EXPECT_EQ(section.volumeAdjustState, "disabled");
    EXPECT_EQ(settings.get(kApp, kSec, kAdjust, "(none)"), "False");
    EXPECT_FALSE(device.current()->running);
    EXPECT_TRUE(player.loudSeen) << "switching off leaves LoudSeen";

    section.toggleVolumeAdjust();
    EXPECT_TRUE(section.adjustEnabled());
    EXPECT_EQ(section.volumeAdjustState, "enabled");
    EXPECT_EQ(settings.get(kApp, kSec, kAdjust, "(none)"), "True");
    EXPECT_TRUE(device.current()->running);
    EXPECT_FALSE(player.loudSeen);
}

TEST_F(SectionTest, NoCapture_MenuShowsTheCaptureMessageOnceAndStaysHidden) {
    device.failCapture = true;
    // Docking loads the section and meets the failed capture without a word; the message waits
    // until the user asks for the window.
    section.dock();
    EXPECT_FALSE(section.captureOk());
    section.openWindow();
    EXPECT_FALSE(section.visible);
    EXPECT_FALSE(section.windowOpen);
    ASSERT_EQ(dialogs.count("message"), 1);
    EXPECT_EQ(dialogs.shown[0].text, recorder::captureMessage());
    EXPECT_EQ(dialogs.shown[0].caption, "Blendwave");
    // The meter reads nothing and no tick fails.
    time.advance(1000);
    EXPECT_EQ(section.peakLevel(), 0);
}

TEST_F(SectionTest, CaptureBackLater_MenuOpensTheWindow) {
    device.failCapture = true;
    section.dock();
    device.failCapture = false;
    // Opening the window tries the capture again, so a failure at load time is not final.
    section.openWindow();
    EXPECT_TRUE(section.captureOk());
    EXPECT_TRUE(section.visible);
    EXPECT_TRUE(section.windowOpen);
    EXPECT_EQ(dialogs.count("message"), 0);
}

// ---- the 100 ms timer ----

TEST_F(SectionTest, LevelTimer_MeterLampAndVisibilityFollowTheMainWindow) {
    loadAndOpen();
    time.advance(300);
    // The stream's bytes are loud noise.
    EXPECT_GT(section.peakLevel(), 0);
    // Dividing by 32769 keeps the highest possible peak, 32768, just under 100 percent.
    EXPECT_DOUBLE_EQ(section.meterPercent, section.peakLevel() / 32769.0 * 100.0);
    EXPECT_EQ(section.levelLamp, recorder::lampColour(section.peakLevel()));
    EXPECT_TRUE(section.calibrateShown);
    EXPECT_FALSE(section.fileSizeShown);
    EXPECT_EQ(section.limitBoxColour, (Rgb{64, 64, 64}));

    // The section does not notice the main window's change by itself; the next 100 ms tick reads
    // it and hides or shows the section to match.
    mainVisible = false;
    time.advance(100);
    EXPECT_FALSE(section.visible);
    mainVisible = true;
    time.advance(100);
    EXPECT_TRUE(section.visible);

    // Following depends on the window being open, so after this the ticks leave the section hidden
    // although the main window is visible.
    section.closeWindow();  // Exit: no longer follows
    time.advance(100);
    EXPECT_FALSE(section.visible);
}

TEST_F(SectionTest, LevelTimer_SilenceShowsGreenAndZero) {
    loadAndOpen();
    // No more bytes arrive, so the probes find nothing new and the level is 0.
    soundCard->setEnabled(false);
    time.advance(200);
    EXPECT_EQ(section.peakLevel(), 0);
    EXPECT_EQ(section.meterPercent, 0);
    EXPECT_EQ(section.levelLamp, (Rgb{0, 192, 0}));
}

// ---- choosing the file and starting ----

TEST_F(SectionTest, StartWithNoFile_OpensTheDialogAndCancelStartsNothing) {
    loadAndOpen();
    // No file name is queued for the dialog, which makes it a Cancel. The player must stay
    // untouched, since it is stopped only once there is a file to record to.
    section.perform(RecordingAction::Start);
    ASSERT_EQ(dialogs.count("save"), 1);
    EXPECT_EQ(dialogs.shown[0].text, "Select Filename to record to");
    EXPECT_EQ(dialogs.shown[0].filter, "*.wav|*.wav");
    EXPECT_TRUE(player.calls.empty());
    EXPECT_FALSE(section.isRecording());
    EXPECT_FALSE(section.recordingActive);
    EXPECT_FALSE(section.pollEnabled());
    EXPECT_FALSE(section.fileChoiceCancelled) << "the start action clears it";
}

TEST_F(SectionTest, ExistingFile_AskedAndNoKeepsIt) {
    loadAndOpen();
    putFile("keep me");
    dialogs.files.push_back(wavPath());
    dialogs.answers.push_back(false);
    section.perform(RecordingAction::Start);
    ASSERT_EQ(dialogs.count("question"), 1);
    // The first dialog shown is the one for the file name, the second is this question.
    EXPECT_EQ(dialogs.shown[1].text, "File already exists. Overwrite file?");
    EXPECT_TRUE(player.calls.empty());
    // The 7 bytes of "keep me" are still there, so the file was not opened for writing before the
    // answer came.
    EXPECT_EQ(QFileInfo(wavPath()).size(), 7);
}

TEST_F(SectionTest, ExistingReadOnlyFile_YesReplacesItAndRecords) {
    loadAndOpen();
    putFile("old");
    // Without the owner's write permission a plain open for writing can fail, yet a Yes still has
    // to replace the file.
    QFile(wavPath()).setPermissions(QFileDevice::ReadOwner);
    dialogs.answers.push_back(true);
    startRecording();
    EXPECT_EQ(player.calls, (std::vector{Call::Stop, Call::Start})) << "Stop, then Play";
    EXPECT_TRUE(section.recordingActive);
    EXPECT_TRUE(section.pollEnabled());
    EXPECT_TRUE(section.isRecording());
    // Only the header: no time has passed, so no sound has been captured.
    EXPECT_EQ(QFileInfo(wavPath()).size(), 44);
}

TEST_F(SectionTest, StartDuringCalibration_EndsItFirst) {
    loadAndOpen();
    section.toggleCalibration();
    ASSERT_TRUE(section.calibrating());
    ASSERT_EQ(device.tones.size(), 1u);
    ASSERT_TRUE(device.tones[0]->playing);
    startRecording();
    EXPECT_FALSE(device.tones[0]->playing);
    EXPECT_EQ(section.calibrateCaption, "Calibrate Sound levels");
    EXPECT_TRUE(section.isRecording());
}

// Help is held back from the moment the recording starts, before any block is written, so no
// message box comes up over a running recording.
TEST_F(SectionTest, HelpTexts_ShownWhenIdleAndNothingWhileWriting) {
    loadAndOpen();
    section.perform(RecordingAction::RecordingHelp);
    section.perform(RecordingAction::VolumeHelp);
    ASSERT_EQ(dialogs.count("message"), 2);
    EXPECT_EQ(dialogs.shown[0].text, recorder::recordingHelpText());
    EXPECT_EQ(dialogs.shown[1].text, recorder::volumeHelpText());
    startRecording();
    // Taken after the start, so that dialogs belonging to the start itself are not counted against
    // the two help actions.
    const auto before = dialogs.shown.size();
    section.perform(RecordingAction::RecordingHelp);
    section.perform(RecordingAction::VolumeHelp);
    EXPECT_EQ(dialogs.shown.size(), before);
}

// ---- recording, limits, stop ----

TEST_F(SectionTest, Recording_FileSizeShownAndLimitBoxesRed) {
    loadAndOpen();
    startRecording();
    time.advance(2500);
    EXPECT_FALSE(section.calibrateShown);
    EXPECT_TRUE(section.fileSizeShown);
    // The caption follows the bytes written, not those captured: one block of 352,800 bytes is
    // 0.34 MB, while the 441,000 captured by now would read 0.4.
    EXPECT_EQ(section.fileSizeCaption, "Filesize: 0.3 MB");
    EXPECT_EQ(section.limitBoxColour, (Rgb{153, 0, 0}));
    EXPECT_EQ(section.captureRecorder()->bytesWritten(), 352800);
}

// The fade has to begin early enough for its whole length to fit in the file. The tightest case is
// 1 MB with MixLength 5: the file holds 5.9 s, and the fade with its half second takes 5.5 s, so
// it must begin within the first half second.
TEST_F(SectionTest, MbLimit_FadesOutAndTheFinishedFileStaysWithinIt) {
    struct Case {
        const char* mb;
        float mixLength;
    } cases[] = {{"3", 5}, {"1", 5}, {"2", 0}, {"1", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mb) + " MB, mix " + std::to_string(c.mixLength));
        section.editLimitBox(0, c.mb);
        player.mixLength = c.mixLength;
        // Only the first pass opens the section; the window stays open for the others.
        if (!section.visible) loadAndOpen();
        // The file of the pass before would bring up the overwrite question.
        QFile::remove(wavPath());
        startRecording();
        time.advance(40000);
        EXPECT_FALSE(section.recordingActive);
        EXPECT_FALSE(section.isRecording());
        EXPECT_EQ(player.calls.back(), Call::Stop) << "faded out and stopped";
        const double limit = std::atof(c.mb) * 1048576;
        const qint64 size = QFileInfo(wavPath()).size();
        EXPECT_LE(size, limit) << "the finished file stays within the limit";
        // 1.5 x 176,400 bytes are a second and a half of sound, the most that may be given away.
        EXPECT_GT(size, limit - 1.5 * 176400) << "and does not stop far short of it";
        // The recorder's own cut at the limit would end the sound abruptly in mid-fade; it is
        // there only as a last resort and must not have been needed.
        EXPECT_FALSE(section.captureRecorder()->stoppedAtSizeLimit()) << "the fade ended first";
        const auto wav = recorder_test::readWav(wavPath());
        ASSERT_TRUE(wav.valid);
        EXPECT_EQ(wav.data, recorder_test::stream(0, wav.data.size()));
        // The next pass must find its own Stop at the end of the list, not this one.
        player.calls.clear();
    }
}

// The file is opened before the player is touched, so a start that fails at the file costs the
// user neither the song nor the measuring.
TEST_F(SectionTest, FullDiskAtStart_SongPlaysOnNoFileIsLeftAndTheMessageSaysWhy) {
    loadAndOpen();
    player.playing = true;  // a song plays when the user starts the recording
    {
        const recorder_test::FileSizeCap full(10);  // not even the header fits
        startRecording();
    }

    EXPECT_FALSE(QFileInfo::exists(wavPath()));
    EXPECT_TRUE(player.calls.empty()) << "the player is neither stopped nor restarted";
    EXPECT_TRUE(player.playing);
    EXPECT_FALSE(section.isRecording());
    EXPECT_FALSE(section.pollEnabled());
    ASSERT_EQ(dialogs.count("message"), 1);
    EXPECT_TRUE(dialogs.shown.back().text.startsWith("The recording cannot start."));
    // The size cap and a disk that is really full give different system errors, so either text
    // will do.
    EXPECT_TRUE(dialogs.shown.back().text.contains("File too large") ||
                dialogs.shown.back().text.contains("No space left"))
        << dialogs.shown.back().text.toStdString();
    EXPECT_TRUE(device.current()->running) << "measuring goes on";
}

TEST_F(SectionTest, FadeOutAndStop_FadesTheCurrentDeckAndStopsMixLengthAndAHalfSecondLater) {
    loadAndOpen();
    startRecording();
    time.advance(1000);
    // Makes deck B the current one, so that fading a fixed deck A would be noticed.
    player.currentDeckIsA = false;
    section.fadeOutAndStop();
    time.advance(0);  // it starts once the asking handler has returned
    EXPECT_TRUE(player.fadingB) << "the current deck fades";
    EXPECT_TRUE(section.stopPending());
    EXPECT_EQ(player.calls.size(), 2u) << "not stopped yet";
    // MixLength 3 plus half a second is 3500 ms. One millisecond short of it the recording is
    // still running, and the next advance reaches the stop.
    time.advance(3499);  // MixLength 3 + 0.5 s
    EXPECT_TRUE(section.isRecording());
    EXPECT_EQ(player.calls.size(), 2u);
    time.advance(1);
    EXPECT_TRUE(player.calls.size() == 3 && player.calls.back() == Call::Stop);
    EXPECT_FALSE(section.stopPending());
    EXPECT_FALSE(section.isRecording());
    const auto wav = recorder_test::readWav(wavPath());
    ASSERT_TRUE(wav.valid);
    // The poll ran during the fade (4.5 s: two blocks) and the stop wrote the rest.
    EXPECT_EQ(wav.data.size(), 45 * 17640);
    EXPECT_TRUE(device.current()->running) << "measuring goes on with the adjust on";
}

TEST_F(SectionTest, FadeOutAndStop_AskedAgainWhileTheStopIsPending_StopsOnce) {
    loadAndOpen();
    startRecording();
    // The timer is kept off for the first 500 ms, so that its ticks fall at 1.5, 2.5 and 3.5 s,
    // all inside the wait for the stop.
    auto again = time.periodic(1000, [this] { section.fadeOutAndStop(); });
    again->setEnabled(false);
    time.advance(500);
    again->setEnabled(true);
    section.fadeOutAndStop();
    // The stop stays at 0.5 + 3.5 = 4 s. If a repeated request started the wait anew, the
    // recording would still be running at the end of this advance.
    time.advance(3500);  // asked again at 1.5, 2.5 and 3.5 s; the stop comes at 4 s
    again.reset();
    EXPECT_EQ(player.calls, (std::vector{Call::Stop, Call::Start, Call::Stop})) << "one stop";
    EXPECT_FALSE(section.isRecording());
}

// With the adjust off, capture runs for the recording alone, so it has to end with it. With the
// adjust on it would go on measuring.
TEST_F(SectionTest, FadeOutWithAdjustOff_StopsCaptureAfterwards) {
    loadAndOpen();
    section.toggleVolumeAdjust();
    startRecording();
    time.advance(1000);
    section.perform(RecordingAction::FadeOutAndStop);
    time.advance(3500);  // MixLength 3 + 0.5 s
    EXPECT_FALSE(device.current()->running);
}

TEST_F(SectionTest, PlayerStop_FinishesTheRecordingBeforeItsFirstBlock) {
    loadAndOpen();
    startRecording();
    time.advance(1000);
    // The player's own stop reaches the section through this hook, and the recording must end with
    // the playback.
    player.hooks().stopPlayback();
    EXPECT_FALSE(section.isRecording());
    EXPECT_FALSE(section.recordingActive);
    EXPECT_FALSE(section.pollEnabled());
    // One second is less than a half buffer, so all of it was written by the stop.
    EXPECT_EQ(recorder_test::readWav(wavPath()).data.size(), 10 * 17640);
}

TEST_F(SectionTest, ExitDuringRecording_FinishesTheFileAndStopsThePoll) {
    loadAndOpen();
    startRecording();
    time.advance(2500);
    // Closing the window ends the recording at once, without a fade and without stopping the
    // player.
    section.closeWindow();
    EXPECT_FALSE(section.visible);
    EXPECT_FALSE(section.windowOpen);
    EXPECT_FALSE(section.recordingActive);
    EXPECT_FALSE(section.pollEnabled());
    EXPECT_FALSE(section.isRecording());
    EXPECT_TRUE(player.playing) << "playback goes on";
    // One block from the poll at 2 s, plus the 88,200 bytes that closing wrote.
    EXPECT_EQ(recorder_test::readWav(wavPath()).data.size(), 25 * 17640);
}

TEST_F(SectionTest, WriteFailure_StopsRecordingTellsTheUserAndPlaybackGoesOn) {
    loadAndOpen();
    startRecording();
    time.advance(2500);
    {
        // The first block is already in the file. The cap leaves room for 100 bytes of the second
        // one, whose write at 4 s therefore fails.
        const recorder_test::FileSizeCap full(44 + 352800 + 100);
        time.advance(2000);
    }

    EXPECT_FALSE(section.isRecording());
    EXPECT_FALSE(section.recordingActive);
    EXPECT_FALSE(section.pollEnabled());
    EXPECT_TRUE(player.playing);
    // Both calls belong to the start; the failure adds none, so the music is not interrupted.
    EXPECT_EQ(player.calls, (std::vector{Call::Stop, Call::Start}));
    ASSERT_EQ(dialogs.count("message"), 1);
    EXPECT_TRUE(dialogs.shown.back().text.startsWith("Recording stopped."))
        << dialogs.shown.back().text.toStdString();
    const auto wav = recorder_test::readWav(wavPath());
    ASSERT_TRUE(wav.valid);
    // The 100 bytes that did fit are gone again, and the file ends at the last complete block.
    EXPECT_EQ(wav.data.size(), 352800);
}

// The largest WAV size is handled like a limit the user typed, with a fade begun in time, but it
// also explains itself, because the user did not ask for it. With MixLength 3 the fade and its
// half second take 3.5 s, so it must begin by 6.5 s.
TEST_F(SectionTest, WavSizeLimit_FadesOutInTimeAndSaysWhy) {
    loadAndOpen();
    section.captureRecorder()->maxDataBytes = 10 * 176400;  // a 10-second "largest WAV"
    startRecording();
    time.advance(10000);
    EXPECT_FALSE(section.isRecording());
    ASSERT_GE(dialogs.count("message"), 1);
    EXPECT_TRUE(dialogs.shown.back().text.contains("a WAV file cannot hold more"))
        << dialogs.shown.back().text.toStdString();
    const auto wav = recorder_test::readWav(wavPath());
    ASSERT_TRUE(wav.valid);
    EXPECT_LE(wav.data.size(), 10 * 176400);
    EXPECT_FALSE(section.captureRecorder()->stoppedAtSizeLimit()) << "faded out before the cut";
}

TEST_F(SectionTest, SecondStartWhileRecording_DoesNothing) {
    loadAndOpen();
    startRecording();
    time.advance(1000);
    // A second start may not stop and restart the player, which would be heard in the middle of
    // the recording.
    section.perform(RecordingAction::Start);
    EXPECT_EQ(player.calls, (std::vector{Call::Stop, Call::Start}));
    EXPECT_TRUE(section.isRecording());
}

TEST_F(SectionTest, UnwritableFile_StartTellsWhyAndMeasuringGoesOn) {
    loadAndOpen();
    // The folder does not exist, so the name passes the dialog and the failure comes only when the
    // file is opened.
    dialogs.files.push_back(dir.filePath("no/such/folder/x.wav"));
    section.perform(RecordingAction::Start);
    EXPECT_FALSE(section.isRecording());
    EXPECT_FALSE(section.pollEnabled());
    ASSERT_EQ(dialogs.count("message"), 1);
    EXPECT_TRUE(dialogs.shown.back().text.startsWith("The recording cannot start."));
    // The failed start must leave the measuring buffer as it was.
    EXPECT_TRUE(device.current()->running);
}

TEST_F(SectionTest, Unload_FinishesARunningRecording) {
    // A section of its own, so that the test can destroy it while it records.
    auto s = std::make_unique<RecordingSection>(device, time, dialogs, settings);
    s->player = player.hooks();
    // The player has to work with this section for the length of the test; it is pointed back
    // below, so that it does not keep the address of a destroyed one.
    player.section = s.get();
    s->openWindow();
    // The recorder can be reached here because openWindow() has loaded the section.
    s->captureRecorder()->setSyncEachBlock(false);
    dialogs.files.push_back(wavPath());
    s->perform(RecordingAction::Start);
    // The new recording has a new buffer, so the stream must begin again at its first byte to
    // match the comparison below.
    fed = 0;
    time.advance(3000);
    s.reset();
    player.section = &section;
    const auto wav = recorder_test::readWav(wavPath());
    ASSERT_TRUE(wav.valid);
    // The poll wrote one block at 2 s. The remaining 10 ticks, 176,400 bytes, reach the file only
    // if the destructor finishes the recording.
    EXPECT_EQ(wav.data, recorder_test::stream(0, 30 * 17640));
}

}  // namespace
