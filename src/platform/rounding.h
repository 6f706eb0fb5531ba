#pragma once
// The two ways this program turns a fraction into a whole number.
#include <cmath>
#include <cstdint>

namespace platform {

// Nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
inline double roundHalfEven(double x) {
    return std::nearbyint(x);
}  // default FE_TONEAREST
inline std::int64_t roundToInt(double x) {
    return static_cast<std::int64_t>(std::nearbyint(x));
}

// Whole part, rounded down (-0.5 -> -1).
inline std::int64_t wholePart(double x) {
    return static_cast<std::int64_t>(std::floor(x));
}

}  // namespace platform
