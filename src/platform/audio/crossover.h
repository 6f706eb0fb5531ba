#pragma once
// A stereo Linkwitz-Riley crossover of the 4th order: the low band through two Butterworth
// low-pass sections, the high band through two high-pass ones; the two bands add up to a flat
// response (an all-pass). Its state is fixed in size, so the audio callback may run it.
#include <cmath>

namespace platform::audio {

class Crossover {
  public:
    Crossover(double frequency, int rate) {
        const double w = 2.0 * M_PI * frequency / rate;
        const double c = std::cos(w), alpha = std::sin(w) / std::sqrt(2.0);
        const double a0 = 1.0 + alpha;
        a1_ = -2.0 * c / a0;
        a2_ = (1.0 - alpha) / a0;
        low_ = {(1.0 - c) / 2.0 / a0, (1.0 - c) / a0, (1.0 - c) / 2.0 / a0};
        high_ = {(1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0};
    }

    void reset() noexcept {
        for (State& s : lowState_) s = {};
        for (State& s : highState_) s = {};
    }

    // Splits a frame: `low` and `high` get each channel's bands.
    void split(float left, float right, float* low, float* high) noexcept {
        low[0] = static_cast<float>(run(low_, lowState_[0], run(low_, lowState_[1], left)));
        low[1] = static_cast<float>(run(low_, lowState_[2], run(low_, lowState_[3], right)));
        high[0] = static_cast<float>(run(high_, highState_[0], run(high_, highState_[1], left)));
        high[1] = static_cast<float>(run(high_, highState_[2], run(high_, highState_[3], right)));
    }

  private:
    struct Numerator {
        double b0, b1, b2;
    };
    struct State {
        double s1 = 0, s2 = 0;
    };
    // One section, transposed direct form II.
    double run(const Numerator& b, State& s, double x) const noexcept {
        const double y = b.b0 * x + s.s1;
        s.s1 = b.b1 * x - a1_ * y + s.s2;
        s.s2 = b.b2 * x - a2_ * y;
        return y;
    }

    double a1_ = 0, a2_ = 0;
    Numerator low_{}, high_{};
    State lowState_[4], highState_[4];
};

}  // namespace platform::audio
