#pragma once
// A looping capture buffer of PCM bytes, and a looping output buffer for a test tone.
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace platform::audio {

struct CaptureError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct PcmFormat {
    std::int32_t samplesPerSecond = 44100;
    std::int16_t channels = 2;
    std::int16_t bitsPerSample = 16;
    std::int16_t blockAlign() const {
        return static_cast<std::int16_t>(channels * bitsPerSample / 8);
    }
    std::int32_t avgBytesPerSecond() const { return blockAlign() * samplesPerSecond; }
};

struct CaptureCursors {
    std::int32_t capture = 0;  // where the device writes next
    std::int32_t read = 0;     // everything before it (going back around the buffer) may be read
};

class CaptureBuffer {
  public:
    virtual ~CaptureBuffer() = default;
    virtual std::int32_t size() const = 0;
    // Capture runs continuously, wrapping from the end of the buffer to its start.
    virtual void startLooping() = 0;
    // Capture stops; the cursors stay where they are.
    virtual void stop() = 0;
    virtual CaptureCursors currentPosition() const = 0;
    // Copies `count` bytes from `offset`; a region past the end continues at the start.
    virtual void read(std::int32_t offset, std::int32_t count, void* dest) const = 0;
};

class ToneBuffer {
  public:
    virtual ~ToneBuffer() = default;
    // Replaces the whole buffer with these bytes (PCM of the buffer's format).
    virtual void write(const void* bytes, std::int32_t count) = 0;
    virtual void playLooping() = 0;
    virtual void stop() = 0;
};

class CaptureDevice {
  public:
    virtual ~CaptureDevice() = default;
    // A new, stopped buffer of `bytes` bytes. CaptureError when no capture device can be had.
    virtual std::unique_ptr<CaptureBuffer> createCaptureBuffer(const PcmFormat& format,
                                                               std::int32_t bytes) = 0;
    // A looping output buffer mixed with the decks.
    virtual std::unique_ptr<ToneBuffer> createToneBuffer(const PcmFormat& format,
                                                         std::int32_t bytes) = 0;
};

}  // namespace platform::audio
