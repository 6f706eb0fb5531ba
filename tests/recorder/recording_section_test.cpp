// The recording section's logic on a fake capture device, virtual time, scripted dialogs and
// settings in memory, with a stand-in for the main window's player.
#include "recorder/recording_section.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>

#include "platform/virtual_timers.h"
#include "tests/fakes/fake_capture_device.h"
#include "tests/fakes/fake_dialogs.h"
#include "tests/fakes/fake_settings_store.h"
#include "tests/recorder/wav_check.h"

namespace {

using platform::Rgb;
using recorder::RecordingSection;

const QString kApp = "Blendwave", kSec = "Setting", kAdjust = "adjust";

// What the section sees of the main window's player; its Stop finishes a recording as the
// real one does.
struct StandInPlayer {
    bool currentDeckIsA = true;
    bool fadingA = false, fadingB = false;
    double mixLength = 3;
    bool loudSeen = true;
    bool playing = false;
    std::vector<int> clicks;
    RecordingSection* section = nullptr;

    recorder::PlayerHooks hooks() {
        recorder::PlayerHooks h;
        h.currentDeckIsA = [this] { return currentDeckIsA; };
        h.startFading = [this](bool a) { (a ? fadingA : fadingB) = true; };
        h.mixLength = [this] { return mixLength; };
        h.clearLoudSeen = [this] { loudSeen = false; };
        h.label8Click = [this](int i) {
            clicks.push_back(i);
            if (i == 0) playing = true;
            if (i == 3) {
                playing = false;
                fadingA = fadingB = false;
                if (section->CaptureOK() && section->writingtofile()) section->finishFromStop();
            }
        };
        return h;
    }
};

class SectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        settings.save(kApp, kSec, kAdjust, "True");
        settings.saved.clear();
        // The sound card: 100 ms of sound into whatever capture buffer runs.
        soundCard = time.periodic(100, [this] {
            auto* b = device.current();
            if (!b || !b->running) return;
            const QByteArray s = recorder_test::stream(fed, 17640);
            b->capture(s.constData(), s.size());
            fed += s.size();
        });
        player.section = &section;
        section.player = player.hooks();
        section.mainWindow.geometry = [this] { return mainRect; };
        section.mainWindow.visible = [this] { return mainVisible; };
    }

    void loadAndOpen() {
        section.dock();
        section.mnuRecord_Click();
        ASSERT_TRUE(section.Visible);
        section.Recorder()->setSyncEachBlock(false);
    }
    QString wavPath() const { return dir.filePath("mix.wav"); }
    void startRecording() {
        dialogs.files.push_back(wavPath());
        section.Label2_Click(2);
        fed = 0;  // the recording's buffer starts empty
    }

    QTemporaryDir dir;
    fakes::FakeCaptureDevice device;
    platform::VirtualTime time;
    fakes::FakeDialogs dialogs;
    fakes::FakeSettingsStore settings;
    StandInPlayer player;
    std::unique_ptr<platform::Timer> soundCard;
    std::int64_t fed = 0;
    QRect mainRect{100, 50, 400, 300};
    bool mainVisible = true;
    RecordingSection section{device, time, dialogs, settings};
};

// ---- pure pieces ----

TEST(LimitBoxes, TypedNumber_KeepsTheOtherBoxInStep) {
    struct Case {
        int box;
        const char* typed;
        const char* mb;
        const char* minutes;
    } cases[] = {
        {0, "700", "700", "69"}, {1, "74", "746", "74"},  {0, "1", "1", "0"},
        {0, "12abc", "12", "1"}, {1, "abc", "0", "0"},    {0, "", "0", "0"},
        {0, " 050", "50", "4"},  {1, "7.5", "75", "7.5"}, {0, "-5", "-5", "-1"},
        {0, "1e400", "0", "0"},
    };
    for (const auto& c : cases) {
        fakes::FakeCaptureDevice device;
        platform::VirtualTime time;
        fakes::FakeDialogs dialogs;
        fakes::FakeSettingsStore settings;
        RecordingSection s(device, time, dialogs, settings);
        s.Text1_Change(c.box, c.typed);
        EXPECT_EQ(s.Text1[0], c.mb) << c.typed;
        EXPECT_EQ(s.Text1[1], c.minutes) << c.typed;
        EXPECT_FALSE(s.LimitSyncBusy);
    }
}

TEST(LimitBoxes, WhileBusy_ChangeIsIgnored) {
    fakes::FakeCaptureDevice device;
    platform::VirtualTime time;
    fakes::FakeDialogs dialogs;
    fakes::FakeSettingsStore settings;
    RecordingSection s(device, time, dialogs, settings);
    s.LimitSyncBusy = true;
    s.Text1_Change(0, "700");
    EXPECT_EQ(s.Text1[1], "0");
}

TEST(Lamp, Thresholds) {
    EXPECT_EQ(recorder::lampColour(32768), (Rgb{255, 0, 0}));
    EXPECT_EQ(recorder::lampColour(30001), (Rgb{255, 0, 0}));
    EXPECT_EQ(recorder::lampColour(30000), (Rgb{255, 128, 0}));
    EXPECT_EQ(recorder::lampColour(21500), (Rgb{255, 128, 0}));
    EXPECT_EQ(recorder::lampColour(21499), (Rgb{0, 192, 0}));
    EXPECT_EQ(recorder::lampColour(0), (Rgb{0, 192, 0}));
}

TEST(SizeLimit, StopsMixLengthSecondsEarly) {
    // MixLength 5, 1 MB: 1,048,576 - 882,000 = 166,576.
    EXPECT_FALSE(recorder::sizeLimitReached("1", 5, 166576));
    EXPECT_TRUE(recorder::sizeLimitReached("1", 5, 166577));
    EXPECT_FALSE(recorder::sizeLimitReached("0", 5, 2000000000));
    EXPECT_FALSE(recorder::sizeLimitReached("", 5, 2000000000));
    EXPECT_TRUE(recorder::sizeLimitReached("700 MB", 3, 700 * 1048576 - 3 * 176400 + 1));
}

TEST(Texts, FilesizeFormat) {
    EXPECT_EQ(recorder::filesizeText(0), "Filesize: 0.0 MB");
    EXPECT_EQ(recorder::filesizeText(352800), "Filesize: 0.3 MB");
    EXPECT_EQ(recorder::filesizeText(1048576 * 1234 + 524288 + 1), "Filesize: 1234.5 MB");
}

TEST(Texts, MessagesKeepTheirLines) {
    const QStringList rec = recorder::recordingHelpText().split('\n');
    ASSERT_EQ(rec.size(), 13);
    EXPECT_EQ(rec[0], "First, give a name to the file you want to create for this recording.  ");
    EXPECT_EQ(rec[8], "order you want to hear the songs. In this case, select 'auto-next' and ");
    EXPECT_EQ(rec[12], "When the last song is played, the recording stops.");
    const QStringList vol = recorder::volumeHelpText().split('\n');
    ASSERT_EQ(vol.size(), 12);
    EXPECT_EQ(vol[8], "");
    EXPECT_EQ(vol[9], "");
    EXPECT_EQ(vol[11], "audio CD of, with your standard burning software.");
    const QStringList cal = recorder::calibrationText().split('\n');
    ASSERT_EQ(cal.size(), 8);
    EXPECT_EQ(cal[5], "");
    const QStringList cap = recorder::captureMessage().split('\n');
    ASSERT_EQ(cap.size(), 9);
    EXPECT_EQ(cap[0], "Error implementing Sound Recorder.");
    EXPECT_EQ(cap[1], "");
    EXPECT_EQ(cap[6], "");
    EXPECT_FALSE(recorder::captureMessage().contains("DirectX"));
    EXPECT_FALSE(recorder::captureMessage().contains("Full Duplex"));
}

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

TEST_F(SectionTest, StoredAdjust_OnlyTrueKeepsTheCorrectionOn) {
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
    EXPECT_TRUE(player.clicks.empty());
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
    EXPECT_TRUE(player.clicks.empty());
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
    EXPECT_EQ(player.clicks, (std::vector<int>{3, 0})) << "Stop, then Play";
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

TEST_F(SectionTest, MbLimit_FadesOutAndFinishesTheFile) {
    loadAndOpen();
    player.mixLength = 5;
    section.Text1_Change(0, "1");
    startRecording();
    time.advance(1900);
    EXPECT_TRUE(section.RecordingStarted) << "166,576 bytes not yet written";
    time.advance(500);  // the first block (352,800 bytes) lands; the next level tick fades
    EXPECT_FALSE(section.RecordingStarted);
    EXPECT_EQ(time.waits(), 1);
    EXPECT_DOUBLE_EQ(time.waitedMs(), 5500);
    EXPECT_EQ(player.clicks.back(), 3);
    EXPECT_FALSE(section.Timer2Enabled());
    EXPECT_FALSE(section.writingtofile());
    const auto wav = recorder_test::readWav(wavPath());
    ASSERT_TRUE(wav.valid);
    // Everything captured up to the stop: the fade began at the 2.1 s level tick, + 5.5 s.
    EXPECT_EQ(wav.data.size(), 76 * 17640);
    EXPECT_EQ(wav.data, recorder_test::stream(0, wav.data.size()));
}

TEST_F(SectionTest, FadeOutAndStop_FadesTheCurrentDeckAndRunsTimersDuringTheWait) {
    loadAndOpen();
    startRecording();
    time.advance(1000);
    player.currentDeckIsA = false;
    section.fadeOutAndStop();
    time.advance(0);  // it runs once the asking handler has returned
    EXPECT_TRUE(player.clicks.size() == 3 && player.clicks.back() == 3);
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
    player.hooks().label8Click(3);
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
    EXPECT_EQ(player.clicks, (std::vector<int>{3, 0}));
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
    EXPECT_EQ(player.clicks, (std::vector<int>{3, 0}));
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

// ---- calibration ----

TEST_F(SectionTest, Calibration_PlaysTheToneAndStopsIt) {
    loadAndOpen();
    section.Label4_Click();  // adjust off: capture runs only for the calibration
    section.Label7_Click();
    EXPECT_EQ(section.Label7Text, "Stop Calibrate");
    EXPECT_EQ(player.clicks, (std::vector<int>{3}));
    ASSERT_EQ(dialogs.count("message"), 1);
    EXPECT_EQ(dialogs.shown[0].text, recorder::calibrationText());
    ASSERT_EQ(device.tones.size(), 1u);
    const auto& tone = *device.tones[0];
    EXPECT_EQ(tone.format.samplesPerSecond, 44100);
    EXPECT_EQ(tone.format.channels, 1);
    EXPECT_EQ(tone.format.bitsPerSample, 16);
    EXPECT_EQ(tone.size, 352800);
    ASSERT_EQ(tone.bytes.size(), 352800u);
    const auto expected = recorder::testToneSamples();
    EXPECT_EQ(std::memcmp(tone.bytes.data(), expected.data(), 352800), 0);
    EXPECT_TRUE(tone.playing);
    EXPECT_TRUE(device.current()->running) << "the meter shows the tone";

    section.Label7_Click();
    EXPECT_EQ(section.Label7Text, "Calibrate Sound levels");
    EXPECT_FALSE(tone.playing);
    EXPECT_FALSE(device.current()->running) << "adjust off: capture stops again";
}

TEST_F(SectionTest, NoToneDevice_CalibrationTellsWhy) {
    loadAndOpen();
    device.failTone = true;
    section.Label7_Click();
    EXPECT_EQ(section.Label7Text, "Calibrate Sound levels");
    EXPECT_EQ(dialogs.count("message"), 2);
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
