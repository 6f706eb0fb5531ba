#include "platform/random.h"

namespace platform {

FastRandom::FastRandom(std::uint64_t seed) {
    // splitmix64 of the seed: nearby seeds give unrelated states, and the state is never 0
    // (xorshift would stay at 0 for ever).
    std::uint64_t z = seed + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    state_ = (z ^ (z >> 31)) | 1;
}

double FastRandom::next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    const std::uint64_t v = state_ * 0x2545F4914F6CDD1Dull;
    return static_cast<double>(v >> 11) * (1.0 / 9007199254740992.0);  // 53 bits -> [0, 1)
}

}  // namespace platform
