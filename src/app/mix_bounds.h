#pragma once
// The bounds the settings dialog keeps the mix timing in: the mix length 0 to 30 seconds, the
// mix start 0 to 60 seconds, and the length not above the start.
#include <algorithm>

namespace app {

inline constexpr float kMixLengthLimit = 30;
inline constexpr float kMixStartLimit = 60;

struct MixTiming {
    float start, length;
};

// Stored values within those bounds: each out-of-range value takes its nearest bound, the start
// first, then the length, which is at most the start.
inline MixTiming boundedMix(double start, double length) {
    MixTiming m;
    m.start = static_cast<float>(std::clamp(start, 0.0, double{kMixStartLimit}));
    m.length = static_cast<float>(
        std::clamp(length, 0.0, std::min(double{kMixLengthLimit}, double{m.start})));
    return m;
}

}  // namespace app
