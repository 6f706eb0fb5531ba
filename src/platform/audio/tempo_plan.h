#pragma once
// A song's tempo plan and the clock it gives: what its output seconds are in its own time.
#include <algorithm>
#include <cmath>

namespace platform::audio {

// A tempo for a song, in the song's own time (seconds of its file): it plays `ratio` times as
// fast as written (song seconds per output second: above 1 faster, below 1 slower; the pitch
// stays), from its start up to file second `holdUntil`, then the ratio moves linearly back to 1
// over the next `easeSeconds` of the file, and stays 1. A ratio of 1 is no plan.
struct TempoPlan {
    double ratio = 1.0;
    double holdUntil = 0.0;
    double easeSeconds = 0.0;
    bool operator==(const TempoPlan&) const = default;
};

// The file second where the plan is back at ratio 1.
inline double tempoPlanEnd(const TempoPlan& plan) {
    return plan.holdUntil + std::max(0.0, plan.easeSeconds);
}

// The plan's tempo ratio at file second `s`.
inline double tempoRatioAt(const TempoPlan& plan, double s) {
    if (plan.ratio == 1.0 || s >= tempoPlanEnd(plan)) return 1.0;
    if (s < plan.holdUntil) return plan.ratio;
    return plan.ratio + (1.0 - plan.ratio) * (s - plan.holdUntil) / plan.easeSeconds;
}

// Output seconds the file seconds [from, to] take under the plan: the integral of ds / ratio.
inline double tempoOutputSeconds(const TempoPlan& plan, double from, double to) {
    if (plan.ratio == 1.0) return to - from;
    if (to < from) return -tempoOutputSeconds(plan, to, from);
    const double hold = plan.holdUntil, end = tempoPlanEnd(plan);
    double sum = 0;
    if (std::min(to, hold) > from) sum += (std::min(to, hold) - from) / plan.ratio;
    const double easeFrom = std::max(from, hold), easeTo = std::min(to, end);
    if (easeTo > easeFrom) {
        // The ratio is linear in file time here: the integral of 1 / (a + k s) is ln / k.
        const double k = (1.0 - plan.ratio) / plan.easeSeconds;
        sum += std::log(tempoRatioAt(plan, easeTo) / tempoRatioAt(plan, easeFrom)) / k;
    }
    if (to > std::max(from, end)) sum += to - std::max(from, end);
    return sum;
}

// The file second reached `outputSeconds` after file second `from`: the inverse of the above.
inline double tempoFileSeconds(const TempoPlan& plan, double from, double outputSeconds) {
    double t = outputSeconds, s = from;
    if (plan.ratio == 1.0) return s + t;
    if (t < 0) return s + t * tempoRatioAt(plan, s);
    if (s < plan.holdUntil) {
        const double held = (plan.holdUntil - s) / plan.ratio;
        if (t <= held) return s + t * plan.ratio;
        t -= held;
        s = plan.holdUntil;
    }
    const double end = tempoPlanEnd(plan);
    if (s < end) {
        const double k = (1.0 - plan.ratio) / plan.easeSeconds;
        const double r = tempoRatioAt(plan, s);
        const double eased = std::log(1.0 / r) / k;
        if (t <= eased) return plan.holdUntil + (r * std::exp(k * t) - plan.ratio) / k;
        t -= eased;
        s = end;
    }
    return s + t;
}

}  // namespace platform::audio
