#pragma once
// Helpers shared by the player's handlers: the "skip a failing step" idiom and the checked
// conversion of a length in seconds to a whole number of slider seconds.
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "platform/rounding.h"
#include "platform/skip_on_failure.h"

namespace player::detail {

using platform::skipOnFailure;

// Nearest whole number, halves to even; a value outside the 64-bit range (or not a number)
// is a failure of the step that needs it.
inline std::int64_t toWhole(double x) {
    const double r = platform::roundHalfEven(x);
    if (!(r >= -9.2e18 && r <= 9.2e18)) throw std::range_error("not a whole number of seconds");
    return static_cast<std::int64_t>(r);
}

}  // namespace player::detail
