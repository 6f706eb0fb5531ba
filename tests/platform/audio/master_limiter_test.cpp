// The master stage alone: transparent below its ceiling, and loud sums scaled smoothly, never
// flattened, with the gain back at unity soon after.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "platform/audio/master_limiter.h"

using platform::audio::MasterLimiter;

namespace {

constexpr int kRate = 48000;

std::vector<float> twoSines(double a1, double f1, double a2, double f2, std::size_t frames) {
    std::vector<float> s(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        const double v = a1 * std::sin(2 * std::numbers::pi * f1 * t) +
                         a2 * std::sin(2 * std::numbers::pi * f2 * t);
        s[2 * i] = s[2 * i + 1] = static_cast<float>(v);
    }
    return s;
}

// Runs the stage over `in` in device-sized blocks; returns what left it.
std::vector<float> limit(MasterLimiter& m, std::vector<float> in, std::size_t block = 1024) {
    for (std::size_t f = 0; f < in.size() / 2; f += block)
        m.process(in.data() + 2 * f, std::min(block, in.size() / 2 - f));
    return in;
}

TEST(MasterLimiter, BelowTheCeiling_BitForBitDelayedOnly) {
    const std::vector<float> quiet[] = {
        twoSines(0.5, 440, 0.45, 1000, kRate),                // peaks near 0.95
        twoSines(MasterLimiter::kCeiling, 100, 0, 1, kRate),  // at the ceiling exactly
        std::vector<float>(kRate * 2, -MasterLimiter::kCeiling),
    };
    for (const auto& in : quiet) {
        MasterLimiter m(kRate);
        const auto out = limit(m, in);
        const std::size_t d = m.delayFrames();
        ASSERT_GT(d, 0u);
        EXPECT_EQ(std::memcmp(out.data() + 2 * d, in.data(), (in.size() - 2 * d) * sizeof(float)),
                  0);
        for (std::size_t i = 0; i < 2 * d; ++i) EXPECT_EQ(out[i], 0.0f);
    }
}

TEST(MasterLimiter, LoudOverlap_ScaledNeverFlattenedAndBackToUnity) {
    // 47 Hz and 61 Hz at 0.9 each: the sum peaks near 1.8. Two seconds of overlap, then the
    // 61 Hz one alone.
    const std::size_t overlap = 2 * kRate, alone = kRate;
    auto in = twoSines(0.9, 47, 0.9, 61, overlap);
    const auto tail = twoSines(0, 47, 0.9, 61, overlap + alone);
    in.insert(in.end(), tail.begin() + 2 * overlap, tail.end());
    MasterLimiter m(kRate);
    const auto out = limit(m, in, 960);
    const std::size_t d = m.delayFrames();

    const float minus01dB = static_cast<float>(std::pow(10.0, -0.1 / 20));
    const double ownSlope = 2 * std::numbers::pi * (47 + 61) * 0.9 / kRate;
    double peak = 0, step = 0;
    for (std::size_t i = 1; i < out.size() / 2; ++i) {
        peak = std::max(peak, double(std::fabs(out[2 * i])));
        step = std::max(step, double(std::fabs(out[2 * i] - out[2 * i - 2])));
    }
    EXPECT_LT(peak, minus01dB);
    EXPECT_LE(step, ownSlope);
    // Scaled, not clipped: no run of equal samples at the top.
    int flat = 0;
    for (std::size_t i = 1; i < out.size() / 2; ++i)
        if (std::fabs(out[2 * i]) > 0.95f && out[2 * i] == out[2 * i - 2]) ++flat;
    EXPECT_EQ(flat, 0);
    // The gain is back at exactly 1 within 300 ms of the end of the overlap.
    const std::size_t back = overlap + d + static_cast<std::size_t>(0.3 * kRate);
    for (std::size_t i = back; i < out.size() / 2; ++i)
        ASSERT_EQ(out[2 * i], in[2 * (i - d)]) << "frame " << i;
}

TEST(MasterLimiter, NonFiniteSamples_AreMuted) {
    std::vector<float> in(2000, 0.25f);
    in[100] = std::nanf("");
    in[501] = INFINITY;
    MasterLimiter m(kRate);
    const auto out = limit(m, in);
    const std::size_t d = m.delayFrames();
    EXPECT_EQ(out[100 + 2 * d], 0.0f);
    EXPECT_EQ(out[501 + 2 * d], 0.0f);
    EXPECT_EQ(out[102 + 2 * d], 0.25f);
    EXPECT_EQ(m.gain(), 1.0f);
}

}  // namespace
