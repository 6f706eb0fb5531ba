#pragma once
// The master stage: a look-ahead peak limiter on the summed stereo output.
//
// Each frame's peak (the louder channel) asks for a gain that keeps it at the ceiling. The
// signal is delayed by `delayFrames()` so that this gain is known before the peak leaves:
// the lowest gain asked for within the look-ahead is held for a while after it passes, then
// smoothed by a moving average as long as the look-ahead (so the gain is down in time and
// never steps), and released slowly. The waveform is scaled, never flattened, and no sample
// leaves above the ceiling. A signal whose peaks stay at or below the ceiling passes bit for
// bit, only delayed. Non-finite samples (a damaged float file) are muted.
//
// Storage is fixed at construction: `process` runs on the output thread (no locks, allocation,
// I/O or logging).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::audio {

class MasterLimiter {
  public:
    // The highest sample value that leaves the stage: -0.15 dBFS.
    static constexpr float kCeiling = 0.98288f;

    explicit MasterLimiter(int rate);

    // Frames between a frame entering `process` and the same frame leaving it.
    int delayFrames() const { return delay_; }
    // The gain applied to the frame that left last (1 when the stage is transparent).
    float gain() const { return gain_; }

    // Limits `frames` interleaved stereo frames in place; they come out `delayFrames()` late.
    void process(float* samples, std::size_t frames) noexcept;

  private:
    // True when nothing is being limited and no sample of the block needs it: the block then
    // only moves through the delay.
    bool transparent(const float* samples, std::size_t frames) const noexcept;
    void delayOnly(float* samples, std::size_t frames) noexcept;
    void limit(float* samples, std::size_t frames) noexcept;

    struct Asked {
        std::int64_t frame;
        float gain;
    };

    int lookahead_;  // frames of the attack: the moving average's length
    int delay_;      // lookahead_ - 1
    int window_;     // look-ahead plus hold: the span whose lowest gain is in force
    float releasePerFrame_;

    std::vector<float> delayLine_;  // delay_ stereo frames
    std::vector<float> scratch_;    // as large, for moving a whole block through it
    std::size_t delayPos_ = 0;

    // Lowest gain asked within the last `window_` frames: a monotonic queue (gains rising
    // from front to back) in a ring of `window_` entries. A gain of 1 is never queued.
    std::vector<Asked> queue_;
    std::size_t queueHead_ = 0, queueSize_ = 0;

    // Moving average of that lowest gain over the last `lookahead_` frames.
    std::vector<float> recent_;
    std::size_t recentPos_ = 0;
    double recentSum_ = 0;
    int recentBelowUnity_ = 0;

    std::int64_t frame_ = 0;
    float gain_ = 1.0f;
};

}  // namespace platform::audio
