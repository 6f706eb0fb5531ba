#pragma once
// The mixing engine: a fixed table of sources that the output pulls from, summed and passed
// through a clip-safe limiter. Backends (SDL device, null clock, manual pull) drive `mix`.
#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace platform::audio {

// Something the output mixes in: a graph's voice, the tone buffer.
class MixSource {
  public:
    virtual ~MixSource() = default;
    // Adds `frames` interleaved stereo frames into `out`. Runs on the output thread: no locks,
    // allocation, I/O or logging, except where `Engine::realtime()` is false.
    virtual void mixInto(float* out, std::size_t frames) noexcept = 0;
};

class Engine {
  public:
    virtual ~Engine() = default;

    int sampleRate() const { return rate_; }
    // False for the manual backend: sources then wait for their decoders instead of dropping
    // out, so rendering is repeatable bit for bit.
    bool realtime() const { return realtime_; }
    // Frames between the mixer and the ear (device buffering).
    int latencyFrames() const { return latency_.load(std::memory_order_relaxed); }
    // Frames of the gain ramp that every volume, run and pause change takes.
    int rampFrames() const { return rate_ / 200; }

    // False when the table is full.
    bool add(MixSource* source);
    // After it returns the output no longer touches `source`.
    void remove(MixSource* source);
    // Runs `f` while the output is not mixing (to swap data a source reads).
    template <class F>
    void withOutputHeld(F&& f) {
        lockOutput();
        f();
        unlockOutput();
    }

  protected:
    Engine(int rate, bool realtime) : rate_(rate), realtime_(realtime) {}
    // Sums every source into `out` and limits it. Called by the backend's output thread.
    void mix(float* out, std::size_t frames) noexcept;
    // Excludes `mix` while held.
    virtual void lockOutput() = 0;
    virtual void unlockOutput() = 0;
    void setLatencyFrames(int frames) { latency_.store(frames, std::memory_order_relaxed); }

  private:
    static constexpr std::size_t kMaxSources = 32;
    int rate_;
    bool realtime_;
    std::atomic<int> latency_{0};
    std::array<std::atomic<MixSource*>, kMaxSources> sources_{};
    float limiterGain_ = 1.0f;  // output thread only
    int limiterHold_ = 0;
};

// Backends. The SDL one returns null when no output device opens (the reason in `error`).
std::shared_ptr<Engine> openSdlEngine(std::string* error);
std::shared_ptr<Engine> openNullEngine(int rate = 48000);

// Pulled by the caller: `render` mixes the next frames on the calling thread.
class ManualOutput : public Engine {
  public:
    explicit ManualOutput(int rate) : Engine(rate, false) {}
    void render(float* out, std::size_t frames) {
        std::lock_guard lock(mutex_);
        mix(out, frames);
    }

  protected:
    void lockOutput() override { mutex_.lock(); }
    void unlockOutput() override { mutex_.unlock(); }

  private:
    std::mutex mutex_;
};

}  // namespace platform::audio
