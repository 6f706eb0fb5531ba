#pragma once
// The calibration's test tone. Calibrating plays it looping while the meter shows the level
// captured; the user sets the recording level until the lamp just turns orange. The handlers
// (RecordingSection::toggleCalibration and its helpers) are in calibration.cpp.
#include <cstdint>
#include <vector>

namespace recorder {

// The 176,400 samples of the calibration tone: 17000 sin(n degrees), 490 whole periods of
// 360 samples (122.5 Hz at 44,100 samples a second), so the loop has no seam.
std::vector<std::int16_t> testToneSamples();

}  // namespace recorder
