#include "recorder/recording_section.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "platform/settings_values.h"
#include "platform/skip_on_failure.h"
#include "platform/timers.h"

namespace recorder {

namespace {

constexpr double kBytesPerSecond = kCaptureBytesPerSecond;
// Room kept below the WAV size limit when a recording is faded out at it: the fade-out wait
// (MixLength + 0.5 s), up to one 2-second block not yet written, and half a second to spare.
constexpr double kSizeLimitMarginSeconds = 3.0;
// What the fade-out adds beyond MixLength: the half second its wait lasts longer, and one level
// tick before the check sees the capture.
constexpr double kFadeOutLeadSeconds = 0.5 + 0.1;

const QString kApp = QStringLiteral("Blendwave");
const QString kSection = QStringLiteral("Setting");
const QString kAdjustKey = QStringLiteral("adjust");

}  // namespace

platform::Rgb lampColour(std::int32_t peak) {
    if (peak > 30000) return kLampRed;
    if (peak >= 21500) return kLampOrange;
    return kLampGreen;
}

QString filesizeText(std::int32_t bytes) {
    return QStringLiteral("Filesize: ") + QString::number(bytes / kBytesPerMb, 'f', 1) +
           QStringLiteral(" MB");
}

RecordingSection::RecordingSection(platform::audio::CaptureDevice& device, platform::Timers& timers,
                                   platform::Dialogs& dialogs, platform::SettingsStore& settings)
    : device_(device), timers_(timers), dialogs_(dialogs), settings_(settings) {}

RecordingSection::~RecordingSection() {
    changed = nullptr;
    timer1_.reset();
    timer2_.reset();
    stopTone();
    recorder_.reset();  // finishes a running recording
}

void RecordingSection::load() {
    if (recorder_) return;
    // Creation: the recorder and its capture.
    recorder_ = std::make_unique<recordsound2file>(device_);
    captureOK_ = platform::succeeds([&] { recorder_->StartSoundCapture(); });
    if (!captureOK_) Visible = false;
    // Loading: the volume adjust as stored; anything but true switches it off.
    adjustEnabled_ = true;
    if (!storedAdjustOn()) Label4_Click();
    timer1_ = timers_.periodic(100, [this] { Timer1_Timer(); });
    timer2_ = timers_.periodic(500, [this] { Timer2_Timer(); });
    timer2_->setEnabled(false);
    notify();
}

bool RecordingSection::storedAdjustOn() const {
    QString stored;
    platform::skipOnFailure(
        [&] { stored = settings_.get(kApp, kSection, kAdjustKey, QStringLiteral("0")); });
    const auto on = platform::readBoolean(stored);
    return on && *on;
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
    const bool wasLoaded = loaded();
    load();
    if (mainWindow.geometry) {
        const QRect r = mainWindow.geometry();
        // The main tick docks every 100 ms; the window follows only when there is a move.
        if (wasLoaded && Left == r.x() + r.width() && Top == r.y()) return;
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
    platform::skipOnFailure([&] { recorder_->Stop_Recording(); });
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
    captureOK_ = platform::succeeds([&] { recorder_->StartSoundCapture(); });
    if (!captureOK_) {
        Visible = false;
        dialogs_.message(captureMessage(), platform::kAppTitle, platform::MessageIcon::Information);
    }
    notify();
}

void RecordingSection::mnuRecord_Click() {
    const bool opened = platform::succeeds([&] {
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
    });
    if (!opened) {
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
    // A failure ends the action; the window still shows what it left.
    platform::skipOnFailure([&] {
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
    });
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
    // The file first: one that cannot be had (a full disk) is told before the player's Stop,
    // so the song plays on, and no empty file is left.
    try {
        recorder_->OpenRecordingFile();
    } catch (const std::exception& e) {
        dialogs_.message(
            QStringLiteral("The recording cannot start.\n\n%1").arg(QString::fromUtf8(e.what())),
            platform::kAppTitle, platform::MessageIcon::Critical);
        return;
    }
    applySizeLimit();
    stopPlayback();
    try {
        recorder_->Start_Recording();
    } catch (const std::exception& e) {
        dialogs_.message(
            QStringLiteral("The recording cannot start.\n\n%1").arg(QString::fromUtf8(e.what())),
            platform::kAppTitle, platform::MessageIcon::Critical);
        platform::skipOnFailure([&] {
            if (adjustEnabled_) recorder_->StartSoundCapture();
        });
        return;
    }
    timer2_->setEnabled(true);
    startPlayback();
    RecordingStarted = true;
}

void RecordingSection::applySizeLimit() {
    const double mb = leadingNumber(Text1[0]);
    recorder_->setFileSizeLimit(mb > 0 ? static_cast<std::int64_t>(mb * kBytesPerMb) : 0);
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
    stopPlayback();  // finishes the recording itself while it is being written
    platform::skipOnFailure([&] { recorder_->Stop_Recording(); });
    timer2_->setEnabled(false);
    platform::skipOnFailure([&] {
        if (adjustEnabled_)
            recorder_->StartSoundCapture();
        else
            recorder_->StopSoundCapture();
    });
    reportRecorderFailure();
}

void RecordingSection::Label4_Click() {
    platform::skipOnFailure([&] {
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
    });
    platform::skipOnFailure([&] {
        settings_.save(kApp, kSection, kAdjustKey, platform::writeBoolean(adjustEnabled_));
    });
    notify();
}

void RecordingSection::Label1_Click() {
    Visible = false;
    platform::skipOnFailure([&] {
        if (writingtofile()) {
            platform::skipOnFailure([&] { recorder_->Stop_Recording(); });
            // A recording left without its window is not polled any more.
            if (timer2_) timer2_->setEnabled(false);
            RecordingStarted = false;
        }
        RecordWindowOpen = false;
        if (calibrating()) endCalibration();
    });
    reportRecorderFailure();
    notify();
}

void RecordingSection::Text1_Change(int index, const QString& text) {
    if (index < 0 || index > 1 || LimitSyncBusy) return;
    LimitSyncBusy = true;
    if (!platform::succeeds([&] { Text1 = syncedLimitBoxes(Text1, index, text); }))
        Text1[index] = QStringLiteral("0");
    LimitSyncBusy = false;
    notify();
}

void RecordingSection::Timer1_Timer() {
    if (!recorder_) return;
    // A failure ends the tick; the next one starts afresh.
    platform::skipOnFailure([&] { showLevelAndCheckLimits(); });
    notify();
}

void RecordingSection::showLevelAndCheckLimits() {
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
    if (!RecordingStarted) {
        Text1Background = kLimitBoxIdle;
        return;
    }
    Text1Background = kLimitBoxRecording;
    const std::int32_t size = recorder_->Filesize();
    // The file grows in 2-second blocks behind the capture: judged on what is captured by now
    // and what the rest of the fade-out's wait adds, the fade ends within the limit. The
    // recorder itself never passes it.
    applySizeLimit();
    const double captured = static_cast<double>(recorder_->capturedBytes());
    const bool userLimit = sizeLimitReached(
        Text1[0], mixLength(),
        static_cast<std::int32_t>(std::min(captured + kFadeOutLeadSeconds * kBytesPerSecond,
                                           double{recorder::kMaxDataBytes})));
    const bool wavLimit =
        size > recorder_->maxDataBytes - (mixLength() + kSizeLimitMarginSeconds) * kBytesPerSecond;
    if (!userLimit && !wavLimit) return;
    ProgressBar1Value = 0;
    Label5Colour = kLampGreen;
    notify();
    Label2_Click(3);
    if (wavLimit && !userLimit)
        dialogs_.message(QStringLiteral("Recording stopped at %1 MB: a WAV file cannot hold more "
                                        "than %2 MB of sound.")
                             .arg(QString::number(size / kBytesPerMb, 'f', 1))
                             .arg(std::floor(recorder_->maxDataBytes / kBytesPerMb)),
                         platform::kAppTitle, platform::MessageIcon::Information);
}

void RecordingSection::Timer2_Timer() {
    if (!recorder_) return;
    platform::skipOnFailure([&] { recorder_->timer_Event500ms(); });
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
