/*
 * Creates fake capture and tone buffers for the code under test, which owns them, while the device
 * keeps a way for the test to look in. A capture buffer is reached by a plain pointer that its
 * destructor clears, so it can be inspected only while it lives. A tone buffer writes into a
 * shared record that remains in `tones` after it is gone.
 */
#pragma once
// A capture device handing out FakeCaptureBuffers the test can reach while they live, and tone
// buffers that keep what was written to them.
#include <cstring>
#include <memory>
#include <vector>

#include "platform/audio/capture_buffer.h"
#include "tests/fakes/fake_capture_buffer.h"

namespace fakes {

class FakeCaptureDevice;

class FakeToneBuffer : public platform::audio::ToneBuffer {
  public:
    struct Record {
        platform::audio::PcmFormat format;
        std::int32_t size = 0;
        std::vector<char> bytes;
        bool playing = false;
        int plays = 0, stops = 0;
    };
    explicit FakeToneBuffer(std::shared_ptr<Record> r) : r_(std::move(r)) {}
    void write(const void* bytes, std::int32_t count) override {
        // Each write replaces the earlier content entirely, whatever `size` the buffer was created
        // with.
        r_->bytes.assign(static_cast<const char*>(bytes), static_cast<const char*>(bytes) + count);
    }
    void playLooping() override {
        r_->playing = true;
        ++r_->plays;
    }
    void stop() override {
        r_->playing = false;
        ++r_->stops;
    }
    // Destruction silences the tone without counting a stop, so `stops` shows explicit calls only.
    ~FakeToneBuffer() override { r_->playing = false; }

  private:
    std::shared_ptr<Record> r_;
};

class FakeCaptureDevice : public platform::audio::CaptureDevice {
  public:
    class Buffer : public FakeCaptureBuffer {
      public:
        Buffer(FakeCaptureDevice& d, std::int32_t bytes) : FakeCaptureBuffer(bytes), d_(d) {}
        ~Buffer() override {
            // The comparison matters when a replacement is created before the old buffer is
            // destroyed: the old one must not clear the pointer to the new one. The device has to
            // outlive its buffers for this access.
            if (d_.current_ == this) d_.current_ = nullptr;
        }

      private:
        FakeCaptureDevice& d_;
    };

    std::unique_ptr<platform::audio::CaptureBuffer> createCaptureBuffer(
        const platform::audio::PcmFormat& format, std::int32_t bytes) override {
        // A scripted failure leaves `lastFormat`, `buffersCreated` and `current_` unchanged, so
        // the count covers successful creations only.
        if (failCapture) throw platform::audio::CaptureError("no capture device");
        lastFormat = format;
        ++buffersCreated;
        auto b = std::make_unique<Buffer>(*this, bytes);
        current_ = b.get();
        return b;
    }
    std::unique_ptr<platform::audio::ToneBuffer> createToneBuffer(
        const platform::audio::PcmFormat& format, std::int32_t bytes) override {
        if (failTone) throw platform::audio::CaptureError("no output device");
        auto r = std::make_shared<FakeToneBuffer::Record>();
        r->format = format;
        r->size = bytes;
        tones.push_back(r);
        return std::make_unique<FakeToneBuffer>(r);
    }

    // The newest capture buffer while it lives, else null.
    FakeCaptureBuffer* current() const { return current_; }

    bool failCapture = false, failTone = false;
    int buffersCreated = 0;
    platform::audio::PcmFormat lastFormat;
    std::vector<std::shared_ptr<FakeToneBuffer::Record>> tones;

  private:
    FakeCaptureBuffer* current_ = nullptr;
};

}  // namespace fakes
