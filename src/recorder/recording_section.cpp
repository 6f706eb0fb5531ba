#include "recorder/recording_section.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cmath>
#include <numbers>

#include "platform/dialogs.h"
#include "platform/rounding.h"
#include "platform/settings_store.h"
#include "platform/settings_values.h"
#include "platform/timers.h"

namespace recorder {

namespace {

constexpr double kBytesPerMb = 1048576.0;
constexpr double kBytesPerSecond = kCaptureBytesPerSecond;
// Room kept below the WAV size limit when a recording is faded out at it: the fade-out wait
// (MixLength + 0.5 s), up to one 2-second block not yet written, and half a second to spare.
constexpr double kSizeLimitMarginSeconds = 3.0;

const QString kApp = QStringLiteral("Blendwave");
const QString kSection = QStringLiteral("Setting");
const QString kAdjustKey = QStringLiteral("adjust");
const QString kCalibrate = QStringLiteral("Calibrate Sound levels");

QString lines(std::initializer_list<const char*> l) {
    QStringList out;
    for (const char* s : l) out << QString::fromUtf8(s);
    return out.join(u'\n');
}

// The text of a number as the limit boxes show it: "700", "7.5".
QString numberText(double v) {
    if (v == 0) return QStringLiteral("0");
    return QString::number(v, 'g', 15);
}

constexpr double kLargestLimit = 9007199254740992.0;  // 2^53: beyond it the box reads "0"

}  // namespace

QString captureMessage() {
    return lines({"Error implementing Sound Recorder.", "",
                  "A running sound server (PulseAudio or PipeWire) must be available,",
                  "in order to be able to do sound recording", "and automatic volume correction.",
                  "Check it with 'pactl info' or your desktop's sound settings.", "",
                  "On top of that the sound server must offer a capture source,",
                  "such as the monitor of your output device."});
}

QString recordingHelpText() {
    return lines({
        "First, give a name to the file you want to create for this recording.  ",
        "'Select Filename for Recording'",
        "Create a playlistfile from the music you selected. 'options-playlist actions'",
        "Now import this playlist file, and select all songs.",
        "Go to in the 'options-seletion functions-total duration selected files',",
        "so you can see the total duration of the songs in your playlist. Fill your playlist with "
        "music from",
        "different directories (if you want) until you have the correct duration (e.g. playtime "
        "of 74 min.).",
        "You can also fill the playlist with 1 song at the time, so you can create the playing",
        "order you want to hear the songs. In this case, select 'auto-next' and ",
        "unselect 'loop' so the music stops when the last song is completed. Import this "
        "playlist,",
        "select the song on top of the playlist, press 'Start playing and record the sound to the "
        "selected file'",
        "The Sound you hear will now be recorded to a WAV file.",
        "When the last song is played, the recording stops.",
    });
}

QString volumeHelpText() {
    return lines({
        "From your volume control box, choose 'Options' > 'Properties' > 'Recording'.",
        "Make sure 'Wave', 'Mixed Out' or 'Wave Out Mix' or 'Stereo Mixed' (differs per system)",
        "is selected from the 'Show the following volume controls:' box below and click 'OK'.",
        "Now select that volume slider for the 'Mixed Output' as the only",
        "recording source and slide the slider to the maximum level. (See 'Calibrate Sound "
        "levels')",
        "From the Blendwave's recording box, you should be able to see the",
        "volume indicator change, indicating there is sound. (Volume adjust must be enabled)",
        "To enable the volume adjust, just click on it once.",
        "",
        "",
        "The WAV file you are about to record is directly usable to make an",
        "audio CD of, with your standard burning software.",
    });
}

QString calibrationText() {
    return lines({
        "Open your Volume controls and set the slider of your wave-out to max.",
        "Open the recording properties of your Volume controles.",
        "Make sure 'Wave', 'Mixed Out' or 'Wave Out Mix' or 'Stereo Mixed' (differs per system)",
        "is selected, and adjust the slider so that the volume Peak-meter in the",
        "Blendwave recording section, is just turning Orange.",
        "",
        "Some systems may need additional calibration, regardless of the orange indiactor.",
        "In these rare cases, position the recording slider to your own satisfaction.",
    });
}

platform::Rgb lampColour(std::int32_t peak) {
    if (peak > 30000) return kLampRed;
    if (peak >= 21500) return kLampOrange;
    return kLampGreen;
}

QString filesizeText(std::int32_t bytes) {
    return QStringLiteral("Filesize: ") + QString::number(bytes / kBytesPerMb, 'f', 1) +
           QStringLiteral(" MB");
}

double leadingNumber(const QString& text) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    QString digits;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) digits += t[i++];
    bool any = false;
    while (i < t.size() && t[i].isDigit()) digits += t[i++], any = true;
    if (i < t.size() && t[i] == u'.') {
        digits += t[i++];
        while (i < t.size() && t[i].isDigit()) digits += t[i++], any = true;
    }
    if (!any) return 0;
    if (i + 1 < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        qsizetype j = i + 1;
        QString exp = QStringLiteral("e");
        if (j < t.size() && (t[j] == u'+' || t[j] == u'-')) exp += t[j++];
        bool expDigits = false;
        while (j < t.size() && t[j].isDigit()) exp += t[j++], expDigits = true;
        if (expDigits) digits += exp;
    }
    bool ok = false;
    const double v = digits.toDouble(&ok);
    return ok ? v : 0;
}

std::vector<std::int16_t> testToneSamples() {
    std::vector<std::int16_t> s(176400);
    for (std::size_t n = 0; n < s.size(); ++n)
        s[n] = static_cast<std::int16_t>(platform::roundToInt(
            17000.0 * std::sin(static_cast<double>(n) * std::numbers::pi / 180.0)));
    return s;
}

bool sizeLimitReached(const QString& mbText, double mixLength, std::int32_t filesize) {
    const double mb = leadingNumber(mbText);
    return mb > 0 && mb * kBytesPerMb - mixLength * kBytesPerSecond < filesize;
}

RecordingSection::RecordingSection(platform::audio::CaptureDevice& device, platform::Timers& timers,
                                   platform::Dialogs& dialogs, platform::SettingsStore& settings)
    : device_(device), timers_(timers), dialogs_(dialogs), settings_(settings) {}

RecordingSection::~RecordingSection() {
    changed = nullptr;
    timer1_.reset();
    timer2_.reset();
    try {
        if (toneBuffer_) toneBuffer_->stop();
    } catch (...) {
    }
    toneBuffer_.reset();
    recorder_.reset();  // finishes a running recording
}

void RecordingSection::load() {
    if (recorder_) return;
    // Creation: the recorder and its capture.
    recorder_ = std::make_unique<recordsound2file>(device_);
    try {
        recorder_->StartSoundCapture();
        captureOK_ = true;
    } catch (...) {
        captureOK_ = false;
        Visible = false;
    }
    // Loading: the volume adjust as stored; anything but true switches it off.
    adjustEnabled_ = true;
    QString stored;
    try {
        stored = settings_.get(kApp, kSection, kAdjustKey, QStringLiteral("0"));
    } catch (...) {
    }
    const auto on = platform::readBoolean(stored);
    if (!(on && *on)) Label4_Click();
    timer1_ = timers_.periodic(100, [this] { Timer1_Timer(); });
    timer2_ = timers_.periodic(500, [this] { Timer2_Timer(); });
    timer2_->setEnabled(false);
    notify();
}

bool RecordingSection::Timer2Enabled() const {
    return timer2_ && timer2_->enabled();
}

std::int32_t RecordingSection::Peaklevel() const {
    return recorder_ ? recorder_->Peaklevel() : 0;
}

bool RecordingSection::writingtofile() const {
    return recorder_ && recorder_->recording();
}

void RecordingSection::dock() {
    load();
    if (mainWindow.geometry) {
        const QRect r = mainWindow.geometry();
        Left = r.x() + r.width();
        Top = r.y();
    }
    notify();
}

void RecordingSection::setVolumeAdjustLabel(const QString& text) {
    if (Label4Text == text) return;
    Label4Text = text;
    notify();
}

void RecordingSection::finishFromStop() {
    if (!recorder_) return;
    try {
        recorder_->Stop_Recording();
    } catch (...) {
    }
    RecordingStarted = false;
    if (timer2_) timer2_->setEnabled(false);
    reportRecorderFailure();
    notify();
}

void RecordingSection::reportRecorderFailure() {
    if (!recorder_) return;
    const auto why = recorder_->takeFailure();
    if (!why) return;
    dialogs_.message(QStringLiteral("Recording stopped.\n\n%1\n\nThe WAV file holds everything "
                                    "recorded up to that moment.")
                         .arg(*why),
                     platform::kAppTitle, platform::MessageIcon::Critical);
}

void RecordingSection::startcapture() {
    load();
    try {
        recorder_->StartSoundCapture();
        captureOK_ = true;
    } catch (...) {
        Visible = false;
        captureOK_ = false;
        dialogs_.message(captureMessage(), platform::kAppTitle, platform::MessageIcon::Information);
    }
    notify();
}

void RecordingSection::mnuRecord_Click() {
    try {
        load();
        bool told = false;
        if (adjustEnabled_) {
            startcapture();
            told = !captureOK_;  // startcapture has shown the capture message already
        }
        if (captureOK_) {
            Visible = true;
            RecordWindowOpen = true;
        } else {
            Visible = false;
            if (!told)
                dialogs_.message(captureMessage(), platform::kAppTitle,
                                 platform::MessageIcon::Information);
        }
    } catch (...) {
        RecordWindowOpen = false;
        Visible = false;
    }
    notify();
}

void RecordingSection::fadeOutAndStop() {
    std::weak_ptr<bool> alive = alive_;
    timers_.later([this, alive] {
        if (alive.lock()) Label2_Click(3);
    });
}

void RecordingSection::Label2_Click(int index) {
    try {
        load();
        switch (index) {
            case 0:
                chooseFile();
                break;
            case 1:
                if (!writingtofile()) dialogs_.message(recordingHelpText());
                break;
            case 2:
                startRecording();
                break;
            case 3:
                fadeOutAndStopRecording();
                break;
            case 4:
                if (!writingtofile()) dialogs_.message(volumeHelpText());
                break;
            default:
                break;
        }
    } catch (...) {
    }
    notify();
}

void RecordingSection::chooseFile() {
    const auto chosen = dialogs_.saveFile(QStringLiteral("Select Filename to record to"),
                                          QStringLiteral("*.wav|*.wav"), QString(), QString());
    if (!chosen || chosen->isEmpty()) {
        SelectionCancelled = true;
        return;
    }
    const QString path = *chosen;
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        if (!dialogs_.askYesNo(QStringLiteral("File already exists. Overwrite file?"))) {
            SelectionCancelled = true;
            return;
        }
        QFile file(path);
        if (!file.remove()) {
            // Also a read-only file.
            file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
            if (!file.remove()) {
                SelectionCancelled = true;
                dialogs_.message(QStringLiteral("The file \"%1\" cannot be replaced: %2")
                                     .arg(path, file.errorString()),
                                 platform::kAppTitle, platform::MessageIcon::Critical);
                return;
            }
        }
    }
    recorder_->setFilename(path);
}

void RecordingSection::startRecording() {
    // One recording at a time: a second start would end this one and lose its file name.
    if (writingtofile()) return;
    if (calibrating()) endCalibration();
    if (recorder_->filename().isEmpty()) chooseFile();
    if (SelectionCancelled) {
        SelectionCancelled = false;
        return;
    }
    if (recorder_->filename().isEmpty()) return;
    playerClick(3);
    try {
        recorder_->Start_Recording();
    } catch (const std::exception& e) {
        dialogs_.message(
            QStringLiteral("The recording cannot start.\n\n%1").arg(QString::fromUtf8(e.what())),
            platform::kAppTitle, platform::MessageIcon::Critical);
        try {
            if (adjustEnabled_) recorder_->StartSoundCapture();
        } catch (...) {
        }
        return;
    }
    timer2_->setEnabled(true);
    playerClick(0);
    RecordingStarted = true;
}

void RecordingSection::fadeOutAndStopRecording() {
    // The wait below runs the timers; the end of random play may ask again meanwhile.
    if (fadingOut_) return;
    fadingOut_ = true;
    struct Clear {
        bool& f;
        ~Clear() { f = false; }
    } clear{fadingOut_};

    RecordingStarted = false;  // first, so the limit check cannot start this a second time
    if (player.currentDeckIsA && player.startFading) player.startFading(player.currentDeckIsA());
    notify();
    timers_.wait(mixLength() + 0.5);
    playerClick(3);  // finishes the recording itself while it is being written
    try {
        recorder_->Stop_Recording();
    } catch (...) {
    }
    timer2_->setEnabled(false);
    try {
        if (adjustEnabled_)
            recorder_->StartSoundCapture();
        else
            recorder_->StopSoundCapture();
    } catch (...) {
    }
    reportRecorderFailure();
}

void RecordingSection::Label4_Click() {
    try {
        if (adjustEnabled_) {
            adjustEnabled_ = false;
            Label8Text = QStringLiteral("disabled");
            if (recorder_) recorder_->StopSoundCapture();
        } else {
            adjustEnabled_ = true;
            if (player.clearLoudSeen) player.clearLoudSeen();
            Label8Text = QStringLiteral("enabled");
            if (recorder_) recorder_->StartSoundCapture();
        }
    } catch (...) {
    }
    try {
        settings_.save(kApp, kSection, kAdjustKey, platform::writeBoolean(adjustEnabled_));
    } catch (...) {
    }
    notify();
}

void RecordingSection::Label7_Click() {
    load();
    if (calibrating()) {
        endCalibration();
    } else {
        Label7Text = kStopCalibrate;
        playerClick(3);
        dialogs_.message(calibrationText());
        try {
            PlayTestTone();
        } catch (const std::exception& e) {
            toneBuffer_.reset();
            Label7Text = kCalibrate;
            dialogs_.message(QStringLiteral("The test tone cannot be played.\n\n%1")
                                 .arg(QString::fromUtf8(e.what())),
                             platform::kAppTitle, platform::MessageIcon::Critical);
        }
    }
    notify();
}

void RecordingSection::PlayTestTone() {
    toneBuffer_.reset();
    const platform::audio::PcmFormat mono{44100, 1, 16};      // block align 2, 88,200 bytes/s
    const std::int32_t bytes = 4 * mono.avgBytesPerSecond();  // 352,800
    toneBuffer_ = device_.createToneBuffer(mono, bytes);
    recorder_->StartSoundCapture();  // so the meter shows the tone
    const std::vector<std::int16_t> samples = testToneSamples();
    toneBuffer_->write(samples.data(), bytes);
    toneBuffer_->playLooping();
}

void RecordingSection::endCalibration() {
    Label7Text = kCalibrate;
    try {
        if (toneBuffer_) toneBuffer_->stop();
    } catch (...) {
    }
    toneBuffer_.reset();
    try {
        if (!adjustEnabled_ && recorder_) recorder_->StopSoundCapture();
    } catch (...) {
    }
}

void RecordingSection::Label1_Click() {
    Visible = false;
    try {
        if (writingtofile()) {
            try {
                recorder_->Stop_Recording();
            } catch (...) {
            }
            // A recording left without its window is not polled any more.
            if (timer2_) timer2_->setEnabled(false);
            RecordingStarted = false;
        }
        RecordWindowOpen = false;
        if (calibrating()) endCalibration();
    } catch (...) {
    }
    reportRecorderFailure();
    notify();
}

void RecordingSection::Text1_Change(int index, const QString& text) {
    if (index < 0 || index > 1 || LimitSyncBusy) return;
    LimitSyncBusy = true;
    try {
        const double v = leadingNumber(text);
        const double other = index == 0 ? std::floor(v * kBytesPerMb / kBytesPerSecond / 60.0)
                                        : std::floor(v * kBytesPerSecond * 60.0 / kBytesPerMb);
        if (!std::isfinite(v) || std::fabs(v) > kLargestLimit || std::fabs(other) > kLargestLimit)
            throw std::range_error("limit");
        Text1[index] = numberText(v);
        Text1[1 - index] = numberText(other);
    } catch (...) {
        Text1[index] = QStringLiteral("0");
    }
    LimitSyncBusy = false;
    notify();
}

void RecordingSection::Timer1_Timer() {
    if (!recorder_) return;
    try {
        if (RecordWindowOpen && mainWindow.visible) Visible = mainWindow.visible();
        recorder_->probesound();
        const std::int32_t peak = recorder_->Peaklevel();
        ProgressBar1Value = peak / 32769.0 * 100.0;
        Label5Colour = lampColour(peak);
        if (Timer2Enabled()) {
            Label7Visible = false;
            Label3Text = filesizeText(recorder_->Filesize());
        } else {
            Label7Visible = true;
            Label3Text.clear();
        }
        Label3Visible = !Label7Visible;
        if (RecordingStarted) {
            Text1Background = kLimitBoxRecording;
            const std::int32_t size = recorder_->Filesize();
            const bool userLimit = sizeLimitReached(Text1[0], mixLength(), size);
            const bool wavLimit =
                size >
                recorder_->maxDataBytes - (mixLength() + kSizeLimitMarginSeconds) * kBytesPerSecond;
            if (userLimit || wavLimit) {
                ProgressBar1Value = 0;
                Label5Colour = kLampGreen;
                notify();
                Label2_Click(3);
                if (wavLimit && !userLimit)
                    dialogs_.message(
                        QStringLiteral("Recording stopped at %1 MB: a WAV file cannot hold more "
                                       "than %2 MB of sound.")
                            .arg(QString::number(size / kBytesPerMb, 'f', 1))
                            .arg(std::floor(recorder_->maxDataBytes / kBytesPerMb)),
                        platform::kAppTitle, platform::MessageIcon::Information);
            }
        } else {
            Text1Background = kLimitBoxIdle;
        }
    } catch (...) {
    }
    notify();
}

void RecordingSection::Timer2_Timer() {
    if (!recorder_) return;
    try {
        recorder_->timer_Event500ms();
    } catch (...) {
    }
    if (!recorder_->recording() && Timer2Enabled()) {
        // The recording ended on its own (write failure, capture failure, size limit);
        // playback goes on.
        timer2_->setEnabled(false);
        RecordingStarted = false;
        reportRecorderFailure();
        notify();
    }
}

}  // namespace recorder
