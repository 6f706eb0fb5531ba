/*
 * Models a looping capture buffer as a plain byte array with wrapping offsets. A test feeds it
 * through capture(), and the code under test collects the bytes through currentPosition() and
 * read(). Nothing arrives by itself, and capture() works whether or not the buffer was started.
 */
#pragma once
// A capture buffer the test writes samples into and whose cursors it moves.
#include <cstring>
#include <vector>

#include "platform/audio/capture_buffer.h"

namespace fakes {

class FakeCaptureBuffer : public platform::audio::CaptureBuffer {
  public:
    explicit FakeCaptureBuffer(std::int32_t bytes) : data(static_cast<std::size_t>(bytes), 0) {}
    std::int32_t size() const override { return static_cast<std::int32_t>(data.size()); }
    void startLooping() override {
        running = true;
        ++starts;
    }
    void stop() override {
        running = false;
        ++stops;
    }
    platform::audio::CaptureCursors currentPosition() const override {
        if (failCursors) throw platform::audio::CaptureError("cursor");
        return cursors;
    }
    void read(std::int32_t offset, std::int32_t count, void* dest) const override {
        // Thrown before any byte is copied, so `dest` is left untouched on a scripted failure.
        if (failRead) throw platform::audio::CaptureError("read");
        auto* out = static_cast<char*>(dest);
        for (std::int32_t i = 0; i < count; ++i) out[i] = data[(offset + i) % data.size()];
    }

    // Captures `bytes` at the read cursor (wrapping) and moves both cursors past them.
    void capture(const void* bytes, std::int32_t n) {
        auto* in = static_cast<const char*>(bytes);
        // With 8 bytes and the read cursor at 6, four new bytes go to 6, 7, 0 and 1, and both
        // cursors end at 2. The size must not be zero, as it is the divisor.
        for (std::int32_t i = 0; i < n; ++i) data[(cursors.read + i) % data.size()] = in[i];
        cursors.read = static_cast<std::int32_t>((cursors.read + n) % data.size());
        cursors.capture = cursors.read;
    }

    std::vector<char> data;
    platform::audio::CaptureCursors cursors;
    bool running = false;
    bool failCursors = false, failRead = false;
    int starts = 0, stops = 0;
};

}  // namespace fakes
