// The recording section's handlers and timers: loading, the volume adjust, the menu, the
// recording's start, limits, fade-out and failures.
#include "recorder/recording_section.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <cstdlib>

#include "tests/recorder/section_fixture.h"

namespace {

using platform::Rgb;
using recorder::RecordingSection;
using recorder_test::kAdjust;
using recorder_test::kApp;
using recorder_test::kSec;
using recorder_test::SectionTest;
using Call = recorder_test::StandInPlayer::Call;

// ---- the meter ----

TEST(Lamp, Thresholds) {
    EXPECT_EQ(recorder::lampColour(32768), (Rgb{255, 0, 0}));
    EXPECT_EQ(recorder::lampColour(30001), (Rgb{255, 0, 0}));
    EXPECT_EQ(recorder::lampColour(30000), (Rgb{255, 128, 0}));
    EXPECT_EQ(recorder::lampColour(21500), (Rgb{255, 128, 0}));
    EXPECT_EQ(recorder::lampColour(21499), (Rgb{0, 192, 0}));
    EXPECT_EQ(recorder::lampColour(0), (Rgb{0, 192, 0}));
}

TEST(Texts, FilesizeFormat) {
    EXPECT_EQ(recorder::filesizeText(0), "Filesize: 0.0 MB");
    EXPECT_EQ(recorder::filesizeText(352800), "Filesize: 0.3 MB");
    EXPECT_EQ(recorder::filesizeText(1048576 * 1234 + 524288 + 1), "Filesize: 1234.5 MB");
}

// ---- loading and the volume adjust ----

TEST_F(SectionTest, DockFirstTime_LoadsHiddenBesideTheMainWindow) {
    section.dock();
    EXPECT_TRUE(section.loaded());
    EXPECT_TRUE(section.CaptureOK());
    EXPECT_FALSE(section.Visible);
    EXPECT_EQ(section.Left, 500);
    EXPECT_EQ(section.Top, 50);
    mainRect.moveTo(10, 20);
    section.dock();
    EXPECT_EQ(section.Left, 410);
    EXPECT_EQ(section.Top, 20);
    EXPECT_EQ(device.buffersCreated, 1) << "docking again does not reload";
}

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
        store.saved.clear();
        RecordingSection s(dev, time, dialogs, store);
        // Asked before the load (the first song of start-up), it answers what the load will
        // make of it, without opening the capture or storing anything.
        EXPECT_EQ(s.AdjustEnabled(), c.on) << (c.stored ? c.stored : "(missing)");
        EXPECT_FALSE(s.loaded());
        EXPECT_EQ(dev.buffersCreated, 0);
        EXPECT_TRUE(store.saved.empty());
        s.load();
        EXPECT_EQ(s.AdjustEnabled(), c.on) << (c.stored ? c.stored : "(missing)");
        if (c.on) {
            EXPECT_TRUE(store.saved.empty());
            EXPECT_EQ(s.Label8Text, "enabled");
            EXPECT_TRUE(dev.current()->running);
        } else {
            ASSERT_EQ(store.saved.size(), 1u);
            EXPECT_EQ(store.get(kApp, kSec, kAdjust, "(none)"), "False");
            EXPECT_EQ(s.Label8Text, "disabled");
            EXPECT_FALSE(dev.current()->running) << "capture stopped";
        }
    }
}

TEST_F(SectionTest, VolumeAdjustToggle_StoresAndClearsLoudSeenWhenSwitchedOn) {
    section.load();
    section.Label4_Click();
    EXPECT_FALSE(section.AdjustEnabled());
    EXPECT_EQ(section.Label8Text, "disabled");
    EXPECT_EQ(settings.get(kApp, kSec, kAdjust, "(none)"), "False");
    EXPECT_FALSE(device.current()->running);
    EXPECT_TRUE(player.loudSeen) << "switching off leaves LoudSeen";

    section.Label8_Click();
    EXPECT_TRUE(section.AdjustEnabled());
    EXPECT_EQ(section.Label8Text, "enabled");
    EXPECT_EQ(settings.get(kApp, kSec, kAdjust, "(none)"), "True");
    EXPECT_TRUE(device.current()->running);
    EXPECT_FALSE(player.loudSeen);
}

TEST_F(SectionTest, NoCapture_MenuShowsTheCaptureMessageOnceAndStaysHidden) {
    device.failCapture = true;
    section.dock();
    EXPECT_FALSE(section.CaptureOK());
    section.mnuRecord_Click();
    EXPECT_FALSE(section.Visible);
    EXPECT_FALSE(section.RecordWindowOpen);
    ASSERT_EQ(dialogs.count("message"), 1);
    EXPECT_EQ(dialogs.shown[0].text, recorder::captureMessage());
    EXPECT_EQ(dialogs.shown[0].caption, "Blendwave");
    // The meter reads nothing and no tick fails.
    time.advance(1000);
    EXPECT_EQ(section.Peaklevel(), 0);
}

TEST_F(SectionTest, CaptureBackLater_MenuOpensTheWindow) {
    device.failCapture = true;
    section.dock();
    device.failCapture = false;
    section.mnuRecord_Click();
    EXPECT_TRUE(section.CaptureOK());
    EXPECT_TRUE(section.Visible);
    EXPECT_TRUE(section.RecordWindowOpen);
    EXPECT_EQ(dialogs.count("message"), 0);
}

// ---- the 100 ms timer ----

TEST_F(SectionTest, LevelTimer_MeterLampAndVisibilityFollowTheMainWindow) {
    loadAndOpen();
    time.advance(300);
    // The stream's bytes are loud noise.
    EXPECT_GT(section.Peaklevel(), 0);
    EXPECT_DOUBLE_EQ(section.ProgressBar1Value, section.Peaklevel() / 32769.0 * 100.0);
    EXPECT_EQ(section.Label5Colour, recorder::lampColour(section.Peaklevel()));
    EXPECT_TRUE(section.Label7Visible);
    EXPECT_FALSE(section.Label3Visible);
    EXPECT_EQ(section.Text1Background, (Rgb{64, 64, 64}));

    mainVisible = false;
    time.advance(100);
    EXPECT_FALSE(section.Visible);
    mainVisible = true;
    time.advance(100);
    EXPECT_TRUE(section.Visible);

    section.Label1_Click();  // Exit: no longer follows
    time.advance(100);
    EXPECT_FALSE(section.Visible);
}

TEST_F(SectionTest, LevelTimer_SilenceShowsGreenAndZero) {
    loadAndOpen();
    soundCard->setEnabled(false);
    time.advance(200);
    EXPECT_EQ(section.Peaklevel(), 0);
    EXPECT_EQ(section.ProgressBar1Value, 0);
    EXPECT_EQ(section.Label5Colour, (Rgb{0, 192, 0}));
}

// ---- choosing the file and starting ----

TEST_F(SectionTest, StartWithNoFile_OpensTheDialogAndCancelStartsNothing) {
    loadAndOpen();
    section.Label2_Click(2);
    ASSERT_EQ(dialogs.count("save"), 1);
    EXPECT_EQ(dialogs.shown[0].text, "Select Filename to record to");
    EXPECT_EQ(dialogs.shown[0].filter, "*.wav|*.wav");
    EXPECT_TRUE(player.calls.empty());
    EXPECT_FALSE(section.writingtofile());
    EXPECT_FALSE(section.RecordingStarted);
    EXPECT_FALSE(section.Timer2Enabled());
    EXPECT_FALSE(section.SelectionCancelled) << "the start action clears it";
}

TEST_F(SectionTest, ExistingFile_AskedAndNoKeepsIt) {
    loadAndOpen();
    QFile f(wavPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep me");
    f.close();
    dialogs.files.push_back(wavPath());
    dialogs.answers.push_back(false);
    section.Label2_Click(2);
    ASSERT_EQ(dialogs.count("question"), 1);
    EXPECT_EQ(dialogs.shown[1].text, "File already exists. Overwrite file?");
    EXPECT_TRUE(player.calls.empty());
    EXPECT_EQ(QFileInfo(wavPath()).size(), 7);
}

TEST_F(SectionTest, ExistingReadOnlyFile_YesReplacesItAndRecords) {
    loadAndOpen();
    QFile f(wavPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner);
    dialogs.answers.push_back(true);
    startRecording();
    EXPECT_EQ(player.calls, (std::vector{Call::Stop, Call::Start})) << "Stop, then Play";
    EXPECT_TRUE(section.RecordingStarted);
    EXPECT_TRUE(section.Timer2Enabled());
    EXPECT_TRUE(section.writingtofile());
    EXPECT_EQ(QFileInfo(wavPath()).size(), 44);
}

TEST_F(SectionTest, StartDuringCalibration_EndsItFirst) {
    loadAndOpen();
    section.Label7_Click();
    ASSERT_TRUE(section.calibrating());
    ASSERT_EQ(device.tones.size(), 1u);
    ASSERT_TRUE(device.tones[0]->playing);
    startRecording();
    EXPECT_FALSE(device.tones[0]->playing);
    EXPECT_EQ(section.Label7Text, "Calibrate Sound levels");
    EXPECT_TRUE(section.writingtofile());
}

TEST_F(SectionTest, HelpTexts_ShownWhenIdleAndNothingWhileWriting) {
    loadAndOpen();
    section.Label2_Click(1);
    section.Label2_Click(4);
    ASSERT_EQ(dialogs.count("message"), 2);
    EXPECT_EQ(dialogs.shown[0].text, recorder::recordingHelpText());
    EXPECT_EQ(dialogs.shown[1].text, recorder::volumeHelpText());
    startRecording();
    const auto before = dialogs.shown.size();
    section.Label2_Click(1);
    section.Label2_Click(4);
    EXPECT_EQ(dialogs.shown.size(), before);
}

// ---- recording, limits, stop ----

TEST_F(SectionTest, Recording_FileSizeShownAndLimitBoxesRed) {
    loadAndOpen();
    startRecording();
    time.advance(2500);
    EXPECT_FALSE(section.Label7Visible);
    EXPECT_TRUE(section.Label3Visible);
    EXPECT_EQ(section.Label3Text, "Filesize: 0.3 MB");
    EXPECT_EQ(section.Text1Background, (Rgb{153, 0, 0}));
    EXPECT_EQ(section.Recorder()->Filesize(), 352800);
}

TEST_F(SectionTest, MbLimit_FadesOutAndTheFinishedFileStaysWithinIt) {
    struct Case {
        const char* mb;
        float mixLength;
    } cases[] = {{"3", 5}, {"1", 5}, {"2", 0}, {"1", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mb) + " MB, mix " + std::to_string(c.mixLength));
        section.Text1_Change(0, c.mb);
        player.mixLength = c.mixLength;
        if (!section.Visible) loadAndOpen();
        QFile::remove(wavPath());
        startRecording();
        time.advance(40000);
        EXPECT_FALSE(section.RecordingStarted);
        EXPECT_FALSE(section.writingtofile());
        EXPECT_EQ(player.calls.back(), Call::Stop) << "faded out and stopped";
        const double limit = std::atof(c.mb) * 1048576;
        const qint64 size = QFileInfo(wavPath()).size();
        EXPECT_LE(size, limit) << "the finished file stays within the limit";
        EXPECT_GT(size, limit - 1.5 * 176400) << "and does not stop far short of it";
        EXPECT_FALSE(section.Recorder()->stoppedAtSizeLimit()) << "the fade ended first";
        const auto wav = recorder_test::readWav(wavPath());
        ASSERT_TRUE(wav.valid);
        EXPECT_EQ(wav.data, recorder_test::stream(0, wav.data.size()));
        player.calls.clear();
    }
}

TEST_F(SectionTest, FullDiskAtStart_SongPlaysOnNoFileIsLeftAndTheMessageSaysWhy) {
    loadAndOpen();
    player.playing = true;  // a song plays when the user starts the recording
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit full = old;
    full.rlim_cur = 10;  // not even the header fits
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    startRecording();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(QFileInfo::exists(wavPath()));
    EXPECT_TRUE(player.calls.empty()) << "the player is neither stopped nor restarted";
    EXPECT_TRUE(player.playing);
    EXPECT_FALSE(section.writingtofile());
    EXPECT_FALSE(section.Timer2Enabled());
    ASSERT_EQ(dialogs.count("message"), 1);
    EXPECT_TRUE(dialogs.shown.back().text.startsWith("The recording cannot start."));
    EXPECT_TRUE(dialogs.shown.back().text.contains("File too large") ||
                dialogs.shown.back().text.contains("No space left"))
        << dialogs.shown.back().text.toStdString();
    EXPECT_TRUE(device.current()->running) << "measuring goes on";
}

TEST_F(SectionTest, FadeOutAndStop_FadesTheCurrentDeckAndRunsTimersDuringTheWait) {
    loadAndOpen();
    startRecording();
    time.advance(1000);
    player.currentDeckIsA = false;
    section.fadeOutAndStop();
    time.advance(0);  // it runs once the asking handler has returned
    EXPECT_TRUE(player.calls.size() == 3 && player.calls.back() == Call::Stop);
    EXPECT_DOUBLE_EQ(time.waitedMs(), 3500);  // MixLength 3 + 0.5 s
    const auto wav = recorder_test::readWav(wavPath());
    ASSERT_TRUE(wav.valid);
    // The poll ran during the wait (4.5 s: two blocks) and the stop wrote the rest.
    EXPECT_EQ(wav.data.size(), 45 * 17640);
    EXPECT_TRUE(device.current()->running) << "measuring goes on with the adjust on";
}

TEST_F(SectionTest, FadeOutAndStop_AskedAgainDuringTheWait_RunsOnce) {
    loadAndOpen();
    startRecording();
    auto again = time.periodic(1000, [this] { section.fadeOutAndStop(); });
    again->setEnabled(false);
    time.advance(500);
    again->setEnabled(true);
    section.fadeOutAndStop();
    time.advance(0);
    again.reset();
    EXPECT_EQ(time.waits(), 1);
    EXPECT_FALSE(section.writingtofile());
}

TEST_F(SectionTest, FadeOutWithAdjustOff_StopsCaptureAfterwards) {
    loadAndOpen();
    section.Label4_Click();
    startRecording();
    time.advance(1000);
    section.Label2_Click(3);
    EXPECT_FALSE(device.current()->running);
}

TEST_F(SectionTest, PlayerStop_FinishesTheRecordingBeforeItsFirstBlock) {
    loadAndOpen();
    startRecording();
    time.advance(1000);
    player.hooks().stopPlayback();
    EXPECT_FALSE(section.writingtofile());
    EXPECT_FALSE(section.RecordingStarted);
    EXPECT_FALSE(section.Timer2Enabled());
    EXPECT_EQ(recorder_test::readWav(wavPath()).data.size(), 10 * 17640);
}

TEST_F(SectionTest, ExitDuringRecording_FinishesTheFileAndStopsThePoll) {
    loadAndOpen();
    startRecording();
    time.advance(2500);
    section.Label1_Click();
    EXPECT_FALSE(section.Visible);
    EXPECT_FALSE(section.RecordWindowOpen);
    EXPECT_FALSE(section.RecordingStarted);
    EXPECT_FALSE(section.Timer2Enabled());
    EXPECT_FALSE(section.writingtofile());
    EXPECT_TRUE(player.playing) << "playback goes on";
    EXPECT_EQ(recorder_test::readWav(wavPath()).data.size(), 25 * 17640);
}

TEST_F(SectionTest, WriteFailure_StopsRecordingTellsTheUserAndPlaybackGoesOn) {
    loadAndOpen();
    startRecording();
    time.advance(2500);
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 44 + 352800 + 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    time.advance(2000);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(section.writingtofile());
    EXPECT_FALSE(section.RecordingStarted);
    EXPECT_FALSE(section.Timer2Enabled());
    EXPECT_TRUE(player.playing);
    EXPECT_EQ(player.calls, (std::vector{Call::Stop, Call::Start}));
    ASSERT_EQ(dialogs.count("message"), 1);
    EXPECT_TRUE(dialogs.shown.back().text.startsWith("Recording stopped."))
        << dialogs.shown.back().text.toStdString();
    const auto wav = recorder_test::readWav(wavPath());
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.data.size(), 352800);
}

TEST_F(SectionTest, WavSizeLimit_FadesOutInTimeAndSaysWhy) {
    loadAndOpen();
    section.Recorder()->maxDataBytes = 10 * 176400;  // a 10-second "largest WAV"
    startRecording();
    time.advance(8000);
    EXPECT_FALSE(section.writingtofile());
    ASSERT_GE(dialogs.count("message"), 1);
    EXPECT_TRUE(dialogs.shown.back().text.contains("a WAV file cannot hold more"))
        << dialogs.shown.back().text.toStdString();
    const auto wav = recorder_test::readWav(wavPath());
    ASSERT_TRUE(wav.valid);
    EXPECT_LE(wav.data.size(), 10 * 176400);
    EXPECT_FALSE(section.Recorder()->stoppedAtSizeLimit()) << "faded out before the cut";
}

TEST_F(SectionTest, SecondStartWhileRecording_DoesNothing) {
    loadAndOpen();
    startRecording();
    time.advance(1000);
    section.Label2_Click(2);
    EXPECT_EQ(player.calls, (std::vector{Call::Stop, Call::Start}));
    EXPECT_TRUE(section.writingtofile());
}

TEST_F(SectionTest, UnwritableFile_StartTellsWhyAndMeasuringGoesOn) {
    loadAndOpen();
    dialogs.files.push_back(dir.filePath("no/such/folder/x.wav"));
    section.Label2_Click(2);
    EXPECT_FALSE(section.writingtofile());
    EXPECT_FALSE(section.Timer2Enabled());
    ASSERT_EQ(dialogs.count("message"), 1);
    EXPECT_TRUE(dialogs.shown.back().text.startsWith("The recording cannot start."));
    EXPECT_TRUE(device.current()->running);
}

TEST_F(SectionTest, Unload_FinishesARunningRecording) {
    auto s = std::make_unique<RecordingSection>(device, time, dialogs, settings);
    s->player = player.hooks();
    player.section = s.get();
    s->mnuRecord_Click();
    s->Recorder()->setSyncEachBlock(false);
    dialogs.files.push_back(wavPath());
    s->Label2_Click(2);
    fed = 0;
    time.advance(3000);
    s.reset();
    player.section = &section;
    const auto wav = recorder_test::readWav(wavPath());
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.data, recorder_test::stream(0, 30 * 17640));
}

}  // namespace
