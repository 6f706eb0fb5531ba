#include "platform/audio/master_limiter.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

namespace {

constexpr double kLookaheadSeconds = 0.005;
// Longer than the period of any bass note, so the peaks of one loud sound all meet the same
// gain instead of pumping between them.
constexpr double kHoldSeconds = 0.05;
constexpr double kReleaseDbPerSecond = 40.0;

}  // namespace

MasterLimiter::MasterLimiter(int rate)
    : lookahead_(std::max(2, static_cast<int>(std::lround(rate * kLookaheadSeconds)))),
      delay_(lookahead_ - 1),
      window_(lookahead_ + static_cast<int>(std::lround(rate * kHoldSeconds))),
      releasePerFrame_(static_cast<float>(std::pow(10.0, kReleaseDbPerSecond / 20.0 / rate))),
      delayLine_(static_cast<std::size_t>(delay_) * 2, 0.0f),
      queue_(static_cast<std::size_t>(window_)),
      recent_(static_cast<std::size_t>(lookahead_), 1.0f),
      recentSum_(lookahead_) {}

void MasterLimiter::process(float* samples, std::size_t frames) noexcept {
    const std::size_t ring = queue_.size();
    for (std::size_t i = 0; i < frames; ++i, ++frame_) {
        float l = samples[2 * i];
        float r = samples[2 * i + 1];
        if (!std::isfinite(l)) l = 0;
        if (!std::isfinite(r)) r = 0;

        // The gain this frame asks for, queued as the lowest of the window.
        const float peak = std::max(std::fabs(l), std::fabs(r));
        if (peak > kCeiling) {
            const float asked = kCeiling / peak;
            while (queueSize_ > 0 && queue_[(queueHead_ + queueSize_ - 1) % ring].gain >= asked)
                --queueSize_;
            queue_[(queueHead_ + queueSize_) % ring] = {frame_, asked};
            ++queueSize_;
        }
        while (queueSize_ > 0 && queue_[queueHead_].frame <= frame_ - window_) {
            queueHead_ = (queueHead_ + 1) % ring;
            --queueSize_;
        }
        const float lowest = queueSize_ > 0 ? queue_[queueHead_].gain : 1.0f;

        // Its moving average: reaches any asked gain by the time that frame leaves the delay.
        const float old = recent_[recentPos_];
        if (old < 1.0f) --recentBelowUnity_;
        if (lowest < 1.0f) ++recentBelowUnity_;
        recentSum_ += double(lowest) - double(old);
        recent_[recentPos_] = lowest;
        recentPos_ = (recentPos_ + 1) % recent_.size();
        float target = 1.0f;
        if (recentBelowUnity_ > 0) {
            target = static_cast<float>(recentSum_ / lookahead_);
        } else {
            recentSum_ = lookahead_;  // exact again, so unity stays exactly 1
        }

        // Down as fast as the average asks, up no faster than the release.
        float g = gain_ * releasePerFrame_;
        if (target < g) g = target;
        if (g >= 1.0f) g = 1.0f;
        gain_ = g;

        float* slot = delayLine_.data() + delayPos_ * 2;
        float outL = slot[0], outR = slot[1];
        slot[0] = l;
        slot[1] = r;
        delayPos_ = (delayPos_ + 1) % static_cast<std::size_t>(delay_);
        if (g != 1.0f) {
            // Rounding of the average may leave a sample an ulp above the ceiling.
            outL = std::clamp(outL * g, -kCeiling, kCeiling);
            outR = std::clamp(outR * g, -kCeiling, kCeiling);
        }
        samples[2 * i] = outL;
        samples[2 * i + 1] = outR;
    }
}

}  // namespace platform::audio
