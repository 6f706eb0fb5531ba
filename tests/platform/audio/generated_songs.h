#pragma once
// Songs made for the tests of the beat and the level: a kick on every beat (louder on the bar's
// first), a hi-hat on the eighths and a steady tone; a repeatable noise; a WAV writer for them.
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/fakes/wav_fixture.h"

namespace generated {

inline constexpr int kRate = 44100;

// A repeatable noise in [-1, 1).
struct Noise {
    std::uint32_t state = 12345;
    double next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
};

struct BeatSong {
    double bpm = 120;
    double firstBeatSeconds = 0.5;
    double seconds = 30;
    int downbeatOffset = 0;  // which beat of four the first bar begins on
};

// Kick: a falling sine from 150 to 50 Hz under a 120 ms decay.
inline std::vector<float> beatSong(const BeatSong& s) {
    const auto frames = static_cast<std::size_t>(s.seconds * kRate);
    std::vector<float> out(frames, 0.0f);
    Noise noise;
    const double period = 60.0 / s.bpm;
    for (std::size_t f = 0; f < frames; ++f)
        out[f] = static_cast<float>(0.08 * std::sin(2 * M_PI * 440.0 * f / kRate));
    for (int k = 0;; ++k) {
        const double t0 = s.firstBeatSeconds + k * period / 2;
        if (t0 >= s.seconds) break;
        const auto start = static_cast<std::size_t>(std::lround(t0 * kRate));
        const bool onBeat = k % 2 == 0;
        const bool downbeat = onBeat && (k / 2 - s.downbeatOffset) % 4 == 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(0.3 * kRate) && start + i < frames;
             ++i) {
            const double t = static_cast<double>(i) / kRate;
            double v = 0.05 * noise.next() * std::exp(-t / 0.015);  // hi-hat
            if (onBeat) {
                const double phase = 2 * M_PI * (50 * t + 100 * 0.04 * (1 - std::exp(-t / 0.04)));
                v += (downbeat ? 0.7 : 0.4) * std::sin(phase) * std::exp(-t / 0.12);
            }
            out[start + i] += static_cast<float>(v);
        }
    }
    return out;
}

// Both channels the same.
inline QString writeMono(const QString& path, const std::vector<float>& samples) {
    EXPECT_TRUE(
        fakes::writeWav16(path, kRate, 2, static_cast<int>(samples.size()), [&](int f, int) {
            return static_cast<int>(std::lround(32767.0 * std::clamp(samples[f], -1.0f, 1.0f)));
        }));
    return path;
}

}  // namespace generated
