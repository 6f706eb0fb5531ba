#pragma once
// The texts of the recording window's message boxes: the capture failure, the help on
// recording, the help on the volume settings and the calibration instructions. Each is a list
// of lines joined by "\n", written to be shown as they stand.
#include <QString>

namespace recorder {

QString captureMessage();
QString recordingHelpText();
QString volumeHelpText();
QString calibrationText();

}  // namespace recorder
