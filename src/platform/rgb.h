#pragma once
#include <cstdint>

namespace platform {

// A colour as the logic hands it to a window; windows turn it into their own type.
struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kGrey{128, 128, 128};
inline constexpr Rgb kGreen{0, 255, 0};
inline constexpr Rgb kYellow{255, 255, 0};
inline constexpr Rgb kRed{255, 0, 0};

}  // namespace platform
