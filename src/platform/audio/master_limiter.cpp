#include "platform/audio/master_limiter.h"

#include <algorithm>
#include <bit>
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
      scratch_(delayLine_.size()),
      queue_(static_cast<std::size_t>(window_)),
      recent_(static_cast<std::size_t>(lookahead_), 1.0f),
      recentSum_(lookahead_) {}

void MasterLimiter::process(float* samples, std::size_t frames) noexcept {
    if (transparent(samples, frames))
        delayOnly(samples, frames);
    else
        limit(samples, frames);
}

bool MasterLimiter::transparent(const float* samples, std::size_t frames) const noexcept {
    if (gain_ != 1.0f || queueSize_ > 0 || recentBelowUnity_ > 0) return false;
    // On the bit patterns, so it vectorises: a magnitude's bits grow with it, and infinities and
    // NaNs lie above every finite value.
    std::uint32_t worst = 0;
    for (std::size_t i = 0; i < frames * 2; ++i)
        worst = std::max(worst, std::bit_cast<std::uint32_t>(samples[i]) & 0x7fffffffu);
    return worst <= std::bit_cast<std::uint32_t>(kCeiling);
}

void MasterLimiter::delayOnly(float* samples, std::size_t frames) noexcept {
    const std::size_t d = static_cast<std::size_t>(delay_);
    if (frames < d) {
        for (std::size_t i = 0; i < frames; ++i) {
            float* slot = delayLine_.data() + delayPos_ * 2;
            std::swap(slot[0], samples[2 * i]);
            std::swap(slot[1], samples[2 * i + 1]);
            delayPos_ = (delayPos_ + 1) % d;
        }
    } else {
        // out = [delay line, oldest first] + the block less its last d frames; those stay.
        std::copy(samples + 2 * (frames - d), samples + 2 * frames, scratch_.begin());
        std::copy_backward(samples, samples + 2 * (frames - d), samples + 2 * frames);
        const auto oldest = delayLine_.begin() + static_cast<std::ptrdiff_t>(delayPos_ * 2);
        const auto rest = std::copy(oldest, delayLine_.end(), samples);
        std::copy(delayLine_.begin(), oldest, rest);
        delayLine_.swap(scratch_);
        delayPos_ = 0;
    }
    frame_ += static_cast<std::int64_t>(frames);
}

void MasterLimiter::limit(float* samples, std::size_t frames) noexcept {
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
