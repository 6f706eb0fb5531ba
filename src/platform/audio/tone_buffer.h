#pragma once
// A looping PCM buffer mixed with the graphs (the recorder's calibration tone).
#include <atomic>
#include <memory>
#include <vector>

#include "platform/audio/capture_buffer.h"
#include "platform/audio/engine.h"

namespace platform::audio {

class EngineToneBuffer final : public ToneBuffer, public MixSource {
  public:
    // CaptureError for a format it cannot play (8, 16, 24 or 32-bit integer PCM, 1-8 channels).
    EngineToneBuffer(std::shared_ptr<Engine> engine, const PcmFormat& format, std::int32_t bytes);
    ~EngineToneBuffer() override;

    void write(const void* bytes, std::int32_t count) override;
    void playLooping() override;
    void stop() override;

    void mixInto(float* out, std::size_t frames) noexcept override;
    bool sounding() const noexcept override { return playing_.load(std::memory_order_acquire); }

  private:
    std::vector<float> convert() const;

    std::shared_ptr<Engine> engine_;
    PcmFormat format_;
    std::vector<std::uint8_t> raw_;
    std::vector<float> loop_;  // mono at the engine's rate; read by the output
    std::size_t pos_ = 0;      // output thread
    std::atomic<bool> playing_{false};
    bool inMix_ = false;
};

}  // namespace platform::audio
