// The calibration: "Calibrate Sound levels" plays a looping test tone and starts the capture so
// the meter shows it; "Stop Calibrate" stops the tone and the capture unless the volume adjust
// needs it.
#include "recorder/calibration.h"

#include <cmath>
#include <numbers>

#include "platform/audio/capture_buffer.h"
#include "platform/dialogs.h"
#include "platform/rounding.h"
#include "platform/skip_on_failure.h"
#include "recorder/recording_section.h"
#include "recorder/recording_texts.h"

namespace recorder {

std::vector<std::int16_t> testToneSamples() {
    std::vector<std::int16_t> s(176400);
    for (std::size_t n = 0; n < s.size(); ++n)
        s[n] = static_cast<std::int16_t>(platform::roundToInt(
            17000.0 * std::sin(static_cast<double>(n) * std::numbers::pi / 180.0)));
    return s;
}

void RecordingSection::toggleCalibration() {
    load();
    if (calibrating()) {
        endCalibration();
    } else {
        calibrateCaption = kStopCalibrate;
        stopPlayback();
        dialogs_.message(calibrationText());
        try {
            playTestTone();
        } catch (const std::exception& e) {
            toneBuffer_.reset();
            calibrateCaption = kCalibrate;
            dialogs_.message(QStringLiteral("The test tone cannot be played.\n\n%1")
                                 .arg(QString::fromUtf8(e.what())),
                             platform::kAppTitle, platform::MessageIcon::Critical);
        }
    }
    notify();
}

void RecordingSection::playTestTone() {
    toneBuffer_.reset();
    const platform::audio::PcmFormat mono{44100, 1, 16};      // block align 2, 88,200 bytes/s
    const std::int32_t bytes = 4 * mono.avgBytesPerSecond();  // 352,800
    toneBuffer_ = device_.createToneBuffer(mono, bytes);
    recorder_->startCapture();  // so the meter shows the tone
    const std::vector<std::int16_t> samples = testToneSamples();
    toneBuffer_->write(samples.data(), bytes);
    toneBuffer_->playLooping();
}

void RecordingSection::endCalibration() {
    calibrateCaption = kCalibrate;
    stopTone();
    platform::skipOnFailure([&] {
        if (!adjustEnabled_ && recorder_) recorder_->stopCapture();
    });
}

void RecordingSection::stopTone() noexcept {
    platform::skipOnFailure([&] {
        if (toneBuffer_) toneBuffer_->stop();
    });
    toneBuffer_.reset();
}

}  // namespace recorder
