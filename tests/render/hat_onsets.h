#pragma once
// Where a generated beat song's hi-hats start in a rendered or recorded channel.
#include <cmath>
#include <cstddef>
#include <vector>

#include "tests/platform/audio/generated_songs.h"

namespace generated {

// Seconds at which channel `c` starts a hi-hat: the energy of its first difference in 1 ms
// frames, rising far above that of the 10 to 40 ms before.
inline std::vector<double> onsets(const std::vector<float>& sound, int c) {
    const std::size_t frame = kRate / 1000, frames = sound.size() / 2 / frame;
    std::vector<double> energy(frames, 0.0);
    std::vector<bool> starting(frames, false);  // within 40 ms of sound after 10 ms of silence
    std::size_t silent = 0, since = 0;
    for (std::size_t j = 0; j < frames; ++j)
        for (std::size_t f = j * frame; f < (j + 1) * frame; ++f) {
            silent = std::abs(sound[2 * f + c]) < 1e-6f ? silent + 1 : 0;
            if (silent >= kRate / 100) since = f;
            starting[j] = starting[j] || f - since < kRate * 40 / 1000;
            if (f > 0) energy[j] += std::pow(sound[2 * f + c] - sound[2 * f - 2 + c], 2);
        }
    std::vector<double> out;
    std::size_t last = 0;
    for (std::size_t j = 40; j < frames; ++j) {
        if (starting[j] || energy[j] < 1e-9 || (!out.empty() && j - last < 60)) continue;
        double before = 0;
        for (std::size_t k = j - 40; k < j - 10; ++k) before += energy[k];
        if (energy[j] > 10 * before / 30) {
            out.push_back(static_cast<double>(j * frame) / kRate);
            last = j;
        }
    }
    return out;
}

}  // namespace generated
