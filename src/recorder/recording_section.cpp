#include "recorder/recording_section.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "platform/dialogs.h"
#include "platform/settings_table.h"
#include "platform/skip_on_failure.h"
#include "platform/timers.h"

namespace recorder {

namespace {

constexpr double kBytesPerSecond = kCaptureBytesPerSecond;
// Room kept below the WAV size limit when a recording is faded out at it: the fade-out
// (MixLength + 0.5 s), up to one 2-second block not yet written, and half a second to spare.
constexpr double kSizeLimitMarginSeconds = 3.0;
// What the fade-out adds beyond MixLength: the half second its stop comes later, and one level
// tick before the check sees the capture.
constexpr double kFadeOutLeadSeconds = 0.5 + 0.1;

}  // namespace

platform::Rgb lampColour(std::int32_t peak) {
    if (peak > 30000) return kLampRed;
    if (peak >= 21500) return kLampOrange;
    return kLampGreen;
}

QString fileSizeText(std::int32_t bytes) {
    return QStringLiteral("Filesize: ") + QString::number(bytes / kBytesPerMb, 'f', 1) +
           QStringLiteral(" MB");
}

RecordingSection::RecordingSection(platform::audio::CaptureDevice& device, platform::Timers& timers,
                                   platform::Dialogs& dialogs, platform::SettingsStore& settings)
    : device_(device), timers_(timers), dialogs_(dialogs), settings_(settings) {}

RecordingSection::~RecordingSection() {
    changed = nullptr;
    levelTimer_.reset();
    pollTimer_.reset();
    stopTone();
    recorder_.reset();  // finishes a running recording
}

void RecordingSection::load() {
    if (recorder_) return;
    // Creation: the recorder and its capture.
    recorder_ = std::make_unique<CaptureRecorder>(device_);
    captureOk_ = platform::succeeds([&] { recorder_->startCapture(); });
    if (!captureOk_) visible = false;
    // Loading: the volume adjust as stored; anything but true switches it off.
    adjustEnabled_ = true;
    if (!storedAdjustOn()) toggleVolumeAdjust();
    levelTimer_ = timers_.periodic(100, [this] { levelTick(); });
    pollTimer_ = timers_.periodic(500, [this] { pollTick(); });
    pollTimer_->setEnabled(false);
    notify();
}

bool RecordingSection::storedAdjustOn() const {
    std::optional<bool> on;
    platform::skipOnFailure(
        [&] { on = platform::settings::read(settings_, platform::settings::kVolumeAdjust); });
    return on && *on;
}

bool RecordingSection::pollEnabled() const {
    return pollTimer_ && pollTimer_->enabled();
}

std::int32_t RecordingSection::peakLevel() const {
    return recorder_ ? recorder_->peakLevel() : 0;
}

bool RecordingSection::isRecording() const {
    return recorder_ && recorder_->isRecording();
}

void RecordingSection::dock() {
    const bool wasLoaded = loaded();
    load();
    if (mainWindow.geometry) {
        const QRect r = mainWindow.geometry();
        // The main tick docks every 100 ms; the window follows only when there is a move.
        if (wasLoaded && left == r.x() + r.width() && top == r.y()) return;
        left = r.x() + r.width();
        top = r.y();
    }
    notify();
}

void RecordingSection::setVolumeAdjustLabel(const QString& text) {
    if (volumeAdjustCaption == text) return;
    volumeAdjustCaption = text;
    notify();
}

void RecordingSection::finishFromStop() {
    if (!recorder_) return;
    platform::skipOnFailure([&] { recorder_->stopRecording(); });
    recordingActive = false;
    if (pollTimer_) pollTimer_->setEnabled(false);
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

void RecordingSection::startCapture() {
    load();
    captureOk_ = platform::succeeds([&] { recorder_->startCapture(); });
    if (!captureOk_) {
        visible = false;
        dialogs_.message(captureMessage(), platform::kAppTitle, platform::MessageIcon::Information);
    }
    notify();
}

void RecordingSection::openWindow() {
    const bool opened = platform::succeeds([&] {
        load();
        bool told = false;
        if (adjustEnabled_) {
            startCapture();
            told = !captureOk_;  // startCapture has shown the capture message already
        }
        if (captureOk_) {
            visible = true;
            windowOpen = true;
        } else {
            visible = false;
            if (!told)
                dialogs_.message(captureMessage(), platform::kAppTitle,
                                 platform::MessageIcon::Information);
        }
    });
    if (!opened) {
        windowOpen = false;
        visible = false;
    }
    notify();
}

void RecordingSection::fadeOutAndStop() {
    std::weak_ptr<bool> alive = alive_;
    timers_.later([this, alive] {
        if (alive.lock()) perform(RecordingAction::FadeOutAndStop);
    });
}

void RecordingSection::perform(RecordingAction action) {
    // A failure ends the action; the window still shows what it left.
    platform::skipOnFailure([&] {
        load();
        switch (action) {
            case RecordingAction::ChooseFile:
                chooseFile();
                break;
            case RecordingAction::RecordingHelp:
                if (!isRecording()) dialogs_.message(recordingHelpText());
                break;
            case RecordingAction::Start:
                startRecording();
                break;
            case RecordingAction::FadeOutAndStop:
                fadeOutAndStopRecording();
                break;
            case RecordingAction::VolumeHelp:
                if (!isRecording()) dialogs_.message(volumeHelpText());
                break;
        }
    });
    notify();
}

void RecordingSection::chooseFile() {
    const auto chosen = dialogs_.saveFile(QStringLiteral("Select Filename to record to"),
                                          QStringLiteral("*.wav|*.wav"), QString(), QString());
    if (!chosen || chosen->isEmpty()) {
        fileChoiceCancelled = true;
        return;
    }
    const QString path = *chosen;
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        if (!dialogs_.askYesNo(QStringLiteral("File already exists. Overwrite file?"))) {
            fileChoiceCancelled = true;
            return;
        }
        QFile file(path);
        if (!file.remove()) {
            // Also a read-only file.
            file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
            if (!file.remove()) {
                fileChoiceCancelled = true;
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
    if (isRecording()) return;
    if (calibrating()) endCalibration();
    if (recorder_->filename().isEmpty()) chooseFile();
    if (fileChoiceCancelled) {
        fileChoiceCancelled = false;
        return;
    }
    if (recorder_->filename().isEmpty()) return;
    auto tellCannotStart = [this](const std::exception& e) {
        dialogs_.message(
            QStringLiteral("The recording cannot start.\n\n%1").arg(QString::fromUtf8(e.what())),
            platform::kAppTitle, platform::MessageIcon::Critical);
    };
    // The file first: one that cannot be had (a full disk) is told before the player's Stop,
    // so the song plays on, and no empty file is left.
    try {
        recorder_->openRecordingFile();
    } catch (const std::exception& e) {
        tellCannotStart(e);
        return;
    }
    applySizeLimit();
    stopPlayback();
    try {
        recorder_->startRecording();
    } catch (const std::exception& e) {
        tellCannotStart(e);
        platform::skipOnFailure([&] {
            if (adjustEnabled_) recorder_->startCapture();
        });
        return;
    }
    pollTimer_->setEnabled(true);
    startPlayback();
    recordingActive = true;
}

void RecordingSection::applySizeLimit() {
    const double mb = leadingNumber(limitBoxes[kMbBox]);
    recorder_->setFileSizeLimit(mb > 0 ? static_cast<std::int64_t>(mb * kBytesPerMb) : 0);
}

void RecordingSection::fadeOutAndStopRecording(std::function<void()> done) {
    // The end of random play or a second click may ask again while the stop is pending.
    if (stopPending_) return;
    recordingActive = false;  // first, so the limit check cannot start this a second time
    if (player.currentDeckIsA && player.startFading) player.startFading(player.currentDeckIsA());
    notify();
    stopPending_ = true;
    std::weak_ptr<bool> alive = alive_;
    timers_.after(mixLength() + 0.5, [this, alive, done = std::move(done)] {
        if (alive.lock()) stopAfterFadeOut(done);
    });
}

void RecordingSection::stopAfterFadeOut(const std::function<void()>& done) {
    stopPending_ = false;
    // A failure ends the step; the window still shows what it left.
    platform::skipOnFailure([&] {
        stopPlayback();  // finishes the recording itself while it is being written
        platform::skipOnFailure([&] { recorder_->stopRecording(); });
        pollTimer_->setEnabled(false);
        platform::skipOnFailure([&] {
            if (adjustEnabled_)
                recorder_->startCapture();
            else
                recorder_->stopCapture();
        });
        reportRecorderFailure();
    });
    notify();
    if (done) done();
}

void RecordingSection::toggleVolumeAdjust() {
    platform::skipOnFailure([&] {
        if (adjustEnabled_) {
            adjustEnabled_ = false;
            volumeAdjustState = QStringLiteral("disabled");
            if (recorder_) recorder_->stopCapture();
        } else {
            adjustEnabled_ = true;
            if (player.clearLoudSeen) player.clearLoudSeen();
            volumeAdjustState = QStringLiteral("enabled");
            if (recorder_) recorder_->startCapture();
        }
    });
    platform::skipOnFailure([&] {
        platform::settings::write(settings_, platform::settings::kVolumeAdjust, adjustEnabled_);
    });
    notify();
}

void RecordingSection::closeWindow() {
    visible = false;
    platform::skipOnFailure([&] {
        if (isRecording()) {
            platform::skipOnFailure([&] { recorder_->stopRecording(); });
            // A recording left without its window is not polled any more.
            if (pollTimer_) pollTimer_->setEnabled(false);
            recordingActive = false;
        }
        windowOpen = false;
        if (calibrating()) endCalibration();
    });
    reportRecorderFailure();
    notify();
}

void RecordingSection::editLimitBox(int box, const QString& text) {
    if (box < kMbBox || box > kMinutesBox || syncingLimitBoxes) return;
    syncingLimitBoxes = true;
    if (!platform::succeeds([&] { limitBoxes = syncedLimitBoxes(limitBoxes, box, text); }))
        limitBoxes[box] = QStringLiteral("0");
    syncingLimitBoxes = false;
    notify();
}

void RecordingSection::levelTick() {
    if (!recorder_) return;
    // A failure ends the tick; the next one starts afresh.
    platform::skipOnFailure([&] { showLevelAndCheckLimits(); });
    notify();
}

void RecordingSection::showLevelAndCheckLimits() {
    if (windowOpen && mainWindow.visible) visible = mainWindow.visible();
    recorder_->probeLevel();
    const std::int32_t peak = recorder_->peakLevel();
    meterPercent = peak / 32769.0 * 100.0;
    levelLamp = lampColour(peak);
    if (pollEnabled()) {
        calibrateShown = false;
        fileSizeCaption = fileSizeText(recorder_->bytesWritten());
    } else {
        calibrateShown = true;
        fileSizeCaption.clear();
    }
    fileSizeShown = !calibrateShown;
    if (!recordingActive) {
        limitBoxColour = kLimitBoxIdle;
        return;
    }
    limitBoxColour = kLimitBoxRecording;
    const std::int32_t size = recorder_->bytesWritten();
    // The file grows in 2-second blocks behind the capture: judged on what is captured by now
    // and what the rest of the fade-out adds, the fade ends within the limit. The recorder
    // itself never passes it.
    applySizeLimit();
    const double captured = static_cast<double>(recorder_->capturedBytes());
    const bool userLimit = sizeLimitReached(
        limitBoxes[kMbBox], mixLength(),
        static_cast<std::int32_t>(std::min(captured + kFadeOutLeadSeconds * kBytesPerSecond,
                                           double{recorder::kMaxDataBytes})));
    const bool wavLimit =
        size > recorder_->maxDataBytes - (mixLength() + kSizeLimitMarginSeconds) * kBytesPerSecond;
    if (!userLimit && !wavLimit) return;
    meterPercent = 0;
    levelLamp = kLampGreen;
    notify();
    std::function<void()> tellWhy;
    if (wavLimit && !userLimit)
        tellWhy = [this, size] {
            dialogs_.message(
                QStringLiteral("Recording stopped at %1 MB: a WAV file cannot hold more "
                               "than %2 MB of sound.")
                    .arg(QString::number(size / kBytesPerMb, 'f', 1))
                    .arg(std::floor(recorder_->maxDataBytes / kBytesPerMb)),
                platform::kAppTitle, platform::MessageIcon::Information);
        };
    platform::skipOnFailure([&] { fadeOutAndStopRecording(std::move(tellWhy)); });
    notify();
}

void RecordingSection::pollTick() {
    if (!recorder_) return;
    platform::skipOnFailure([&] { recorder_->poll(); });
    if (!recorder_->isRecording() && pollEnabled()) {
        // The recording ended on its own (write failure, capture failure, size limit);
        // playback goes on.
        pollTimer_->setEnabled(false);
        recordingActive = false;
        reportRecorderFailure();
        notify();
    }
}

}  // namespace recorder
