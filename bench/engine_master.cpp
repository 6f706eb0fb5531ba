// The master stage's cost per second of stereo audio at 48 kHz: quiet music (the stage passes
// it through), and two loud low songs overlapping (the stage limits every peak).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "platform/audio/master_limiter.h"

namespace {

constexpr int kRate = 48000;
constexpr std::size_t kPeriod = 2048;  // the device period at 48 kHz
constexpr int kSeconds = 60;

std::vector<float> sines(double a1, double f1, double a2, double f2) {
    std::vector<float> s(static_cast<std::size_t>(kRate) * kSeconds * 2);
    for (std::size_t i = 0; i < s.size() / 2; ++i) {
        const double t = double(i) / kRate;
        const double v = a1 * std::sin(2 * std::numbers::pi * f1 * t) +
                         a2 * std::sin(2 * std::numbers::pi * f2 * t);
        s[2 * i] = static_cast<float>(v);
        s[2 * i + 1] = static_cast<float>(0.9 * v);
    }
    return s;
}

// Microseconds of CPU per second of audio, the best of five passes.
double costPerSecond(const std::vector<float>& input) {
    double best = 1e18;
    for (int pass = 0; pass < 5; ++pass) {
        std::vector<float> buf = input;
        platform::audio::MasterLimiter m(kRate);
        const auto t0 = std::chrono::steady_clock::now();
        for (std::size_t f = 0; f < buf.size() / 2; f += kPeriod)
            m.process(buf.data() + 2 * f, std::min(kPeriod, buf.size() / 2 - f));
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::micro>(t1 - t0).count());
        if (buf[1000] == 12345.0f) std::printf(" ");  // keep the work
    }
    return best / kSeconds;
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("command: ");
    for (int i = 0; i < argc; ++i) std::printf("%s%s", i ? " " : "", argv[i]);
    std::printf("\n");
    const double quiet = costPerSecond(sines(0.4, 440, 0.3, 660));
    const double loud = costPerSecond(sines(0.9, 47, 0.9, 61));
    std::printf("master stage, 48 kHz stereo, %zu-frame periods, best of 5 over %d s:\n", kPeriod,
                kSeconds);
    std::printf(
        "  below the ceiling (passed through): %.1f us per second of audio (%.4f%% of a "
        "core)\n",
        quiet, quiet / 1e4);
    std::printf(
        "  47 + 61 Hz at 0.9 each (limited):   %.1f us per second of audio (%.4f%% of a "
        "core)\n",
        loud, loud / 1e4);
    return 0;
}
