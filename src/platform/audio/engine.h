#pragma once
// The mixing engine: a fixed table of sources that the output pulls from, summed and passed
// through the look-ahead master limiter. Backends (SDL device, null clock, manual pull) drive
// `mix`. The engine counts the frames it mixes: that output clock is what sources schedule
// their starts on.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/master_limiter.h"

namespace platform::audio {

// The steady clock in nanoseconds: a clock read, no system call, so the output thread may.
inline std::int64_t steadyNanoseconds() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Something the output mixes in: a graph's voice, the tone buffer.
class MixSource {
  public:
    virtual ~MixSource() = default;
    // Adds `frames` interleaved stereo frames into `out`; the first is output frame
    // `Engine::outputFrame()`. Runs on the output thread: no locks, allocation, I/O or
    // logging, except where `Engine::realtime()` is false.
    virtual void mixInto(float* out, std::size_t frames) noexcept = 0;
    // False while it adds nothing and will not until it is started again (paused and ramped
    // out, stopped, played to its end): an output with no sounding source may rest. Read on
    // any thread.
    virtual bool sounding() const noexcept { return true; }
    // True while it is started but has too little decoded yet for a device's first fill (its
    // first frames are on their way). Read on the output thread.
    virtual bool starved() const noexcept { return false; }
};

class Engine {
  public:
    virtual ~Engine() = default;

    int sampleRate() const { return rate_; }
    // False for the manual backend: sources then wait for their decoders instead of dropping
    // out, so rendering is repeatable bit for bit.
    bool realtime() const { return realtime_; }
    // Frames between the mixer and the ear at most: the master stage's look-ahead plus the
    // device's buffering.
    int latencyFrames() const {
        return limiter_.delayFrames() + latency_.load(std::memory_order_relaxed);
    }
    // Frames mixed and not yet heard, now. A device queue is full right after a mix and drains
    // in real time until the next, so this falls from `latencyFrames()` by as much as the
    // device takes between two mixes (never below what stays queued), and positions move
    // smoothly rather than in steps of a mix.
    int lagFrames() const;
    // Frames still to be heard of what was mixed up to a mix at `mixedAtNs`
    // (steadyNanoseconds) were nothing mixed since: the queue drains to nothing.
    int lagSince(std::int64_t mixedAtNs) const;
    // The output clock: frames mixed since the engine opened. During a mix call, the output
    // frame of the call's first frame. A frame mixed at output frame F is heard
    // `latencyFrames()` later.
    std::int64_t outputFrame() const { return outputFrame_.load(std::memory_order_acquire); }
    // Frames of the gain ramp that every volume, run and pause change takes.
    int rampFrames() const { return rate_ / 200; }

    // False when the table is full.
    bool add(MixSource* source);
    // After it returns the output no longer touches `source`.
    void remove(MixSource* source);
    // As `remove`, but on a realtime output what `source` gives over the next `rampFrames()`
    // is taken first and played by the next mix: a source told to ramp out (paused) is heard
    // ramping out without its caller waiting for the output to mix the ramp.
    void removeAfterRamp(MixSource* source);
    // A source was started or resumed: an output resting for want of sound comes back.
    virtual void sourceStarted() {}
    // False while the output has no device: resting, or lost and not yet back.
    virtual bool deviceOpen() const { return true; }
    // Runs `f` while the output is not mixing (to swap data a source reads).
    template <class F>
    void withOutputHeld(F&& f) {
        lockOutput();
        f();
        unlockOutput();
    }

  protected:
    Engine(int rate, bool realtime)
        : rate_(rate),
          realtime_(realtime),
          tail_(static_cast<std::size_t>(2 * std::max(1, rate / 200))),
          limiter_(rate) {}
    // Sums every source into `out` and limits it. Called by the backend's output thread.
    void mix(float* out, std::size_t frames) noexcept;
    // Excludes `mix` while held.
    virtual void lockOutput() = 0;
    virtual void unlockOutput() = 0;
    // The device's buffering, in frames: what it holds right after a mix, and how much of it
    // it plays before it asks for the next (0: positions step by whole mixes).
    void setLatencyFrames(int frames, int drainedBetweenMixes = 0) {
        drained_.store(std::clamp(drainedBetweenMixes, 0, frames), std::memory_order_relaxed);
        latency_.store(frames, std::memory_order_relaxed);
    }
    // Whether any source sounds; while the output is held.
    bool anySourceSounding() const noexcept;
    // Whether a started source still waits for its first frames; on the output thread.
    bool anySourceStarved() const noexcept;
    // Whether the last `frames` frames mixed were mixed with no source sounding: silence a
    // device may drop from its queue without anything heard going missing. While the output
    // is held.
    bool idleForLast(std::int64_t frames) const noexcept {
        return outputFrame_.load(std::memory_order_relaxed) -
                   busyUntil_.load(std::memory_order_relaxed) >=
               frames;
    }

  private:
    // While the output is held: `source` leaves the table.
    void dropFromTable(MixSource* source);

    static constexpr std::size_t kMaxSources = 32;
    int rate_;
    bool realtime_;
    std::atomic<int> latency_{0};
    std::atomic<int> drained_{0};
    // When the last mix ended, in steady-clock nanoseconds; realtime outputs only.
    std::atomic<std::int64_t> mixedAtNs_{0};
    std::array<std::atomic<MixSource*>, kMaxSources> sources_{};
    std::atomic<std::int64_t> outputFrame_{0};  // written by the output thread only
    // The output frame after the last mix in which a source sounded; output thread only.
    std::atomic<std::int64_t> busyUntil_{0};
    // Ramps of removed sources still to be played, from the next mix's first frame: interleaved
    // stereo, one ramp long; changed only while the output is held.
    std::vector<float> tail_;
    std::size_t tailFrames_ = 0;
    MasterLimiter limiter_;  // output thread only
};

// How a device's output rests and comes back.
struct OutputTiming {
    // After this long with no sounding source the device is closed; the next start opens it.
    std::chrono::milliseconds restAfter{3000};
    // While the device is lost (its sound server went away), how often it is opened again.
    std::chrono::milliseconds retryEvery{1000};
};

// Backends. The device ones (a stream on the PulseAudio server, which PipeWire serves too, or
// SDL's output) return null when no output device opens (the reason in `error`). They reopen
// their device on a thread of their own when it goes away, and meanwhile keep real time as the
// null one does.
std::shared_ptr<Engine> openPulseEngine(std::string* error, OutputTiming timing = {});
std::shared_ptr<Engine> openSdlEngine(std::string* error, OutputTiming timing = {});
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
