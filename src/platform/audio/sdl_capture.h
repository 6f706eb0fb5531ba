#pragma once
// CaptureBuffer over SDL2 capture: the device callback copies into a looping byte buffer.
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/capture_buffer.h"

namespace platform::audio {

// The capture device names SDL offers (monitor sources included).
std::vector<std::string> captureDeviceNames();

// The device a capture buffer opens: `wanted` when one of that name (or containing it)
// exists; else the monitor of the default output when there is one; else "" (the default
// input).
std::string chooseCaptureDevice(const std::string& wanted);

// CaptureError when no capture device opens.
std::unique_ptr<CaptureBuffer> openSdlCaptureBuffer(const PcmFormat& format, std::int32_t bytes,
                                                    const std::string& wantedDevice);

}  // namespace platform::audio
