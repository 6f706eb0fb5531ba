#pragma once
// Uniform choice of an acceptable list position by rejection, with a bounded number of draws.
//
// Values consumed from the generator: the caller has already drawn `first` as Int(r × n).
// While the candidate is refused, up to kMaxRedraws further candidates Int(r × n) are drawn,
// one value each. If all of them are refused, one last value r picks the Int(r × accepted)-th
// acceptable position in list order. Each stage is uniform over the acceptable positions, so
// the result is too, and a list where almost every entry is refused costs one pass over it
// instead of about n draws.
#include <algorithm>

#include "platform/random.h"
#include "platform/rounding.h"

namespace player {

inline constexpr int kMaxRedraws = 32;

// Int(r × n) for a fresh r, kept inside [0, n).
inline int drawListIndex(platform::Random& random, int n) {
    const auto i = platform::wholePart(random.next() * static_cast<double>(n));
    return static_cast<int>(std::clamp<std::int64_t>(i, 0, n - 1));
}

// `accepted` is the number of positions in [0, n) that `accept` takes; it must be above 0.
template <class Accept>
int pickAccepted(platform::Random& random, int n, int first, int accepted, Accept&& accept) {
    int candidate = first;
    for (int redraw = 0; !accept(candidate); ++redraw) {
        if (redraw == kMaxRedraws) {
            int k = drawListIndex(random, accepted);
            int last = candidate;
            for (int i = 0; i < n; ++i) {
                if (!accept(i)) continue;
                if (k-- == 0) return i;
                last = i;
            }
            return last;  // only when `accepted` overstates the count
        }
        candidate = drawListIndex(random, n);
    }
    return candidate;
}

}  // namespace player
