#pragma once
// Uniform values in [0, 1) from a fixed initial state: the program never seeds it,
// it discards a time-dependent number of values at start-up instead.
#include <cstdint>

namespace platform {

class Random {
  public:
    virtual ~Random() = default;
    virtual double next() = 0;
};

// xorshift64* from a fixed state: a few nanoseconds a value, so the start-up warm-up stays cheap.
class FastRandom : public Random {
  public:
    FastRandom() = default;
    // Another fixed initial state, for a sequence that can be asked for again by its seed.
    explicit FastRandom(std::uint64_t seed);
    double next() override;

  private:
    std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

}  // namespace platform
