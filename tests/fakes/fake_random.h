#pragma once
// A scripted sequence of values in [0, 1); when it runs out it repeats from the start.
#include <vector>

#include "platform/random.h"

namespace fakes {

class FakeRandom : public platform::Random {
  public:
    FakeRandom() = default;
    explicit FakeRandom(std::vector<double> v) : values(std::move(v)) {}
    double next() override {
        ++draws;
        if (values.empty()) return 0.0;
        double v = values[pos % values.size()];
        ++pos;
        return v;
    }
    std::vector<double> values;
    std::size_t pos = 0;
    long draws = 0;
};

}  // namespace fakes
