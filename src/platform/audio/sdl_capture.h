#pragma once
// CaptureBuffer over SDL2 capture: the device callback copies into a looping byte buffer.
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/capture_buffer.h"

namespace platform::audio {

class SdlAudioRef;

// The capture device names SDL offers (monitor sources included).
std::vector<std::string> captureDeviceNames();

// The device a capture buffer opens: `wanted` when one of that name (or containing it)
// exists; else the monitor of the default output when there is one; else "" (the default
// input).
std::string chooseCaptureDevice(const std::string& wanted);

// CaptureError when no capture device opens.
std::unique_ptr<CaptureBuffer> openSdlCaptureBuffer(const PcmFormat& format, std::int32_t bytes,
                                                    const std::string& wantedDevice);

// SDL's audio subsystem started and the device a first buffer would open chosen, ahead of
// that buffer: starting SDL's audio connects to the sound server, lists its devices and
// starts a thread of SDL's own, which is better done off the thread that then asks for
// capture. Holds the subsystem while it lives.
class SdlCaptureStart {
  public:
    explicit SdlCaptureStart(const std::string& wantedDevice);
    ~SdlCaptureStart();
    SdlCaptureStart(const SdlCaptureStart&) = delete;
    SdlCaptureStart& operator=(const SdlCaptureStart&) = delete;

    // The same as openSdlCaptureBuffer(format, bytes, wantedDevice), on the device chosen here.
    std::unique_ptr<CaptureBuffer> openBuffer(const PcmFormat& format, std::int32_t bytes) const;

  private:
    std::unique_ptr<SdlAudioRef> audio_;
    std::string device_;
};

}  // namespace platform::audio
