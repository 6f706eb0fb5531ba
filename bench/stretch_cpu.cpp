// What a tempo-matched overlap costs over a plain crossfade, in CPU-seconds per minute: one
// minute rendered through the manual backend (decode threads included), in which the second song
// comes in at 20 s under a crossfade of 10 s. Stretched, it plays at 124/120 until 16 s into it
// and eases back to its own tempo over 8 s, with the bass handed over; plain, neither. The best
// of three runs of each. Target: at most 0.3 CPU-s per minute more.
//   build/bench/stretch_cpu   (optional argument: runs, default 3)
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/engine_common.h"
#include "platform/audio/manual_engine.h"
#include "tests/fakes/fake_settings_store.h"

using namespace platform::audio;
using namespace enginebench;

namespace {

constexpr int kRate = 48000;
constexpr int kMinute = 60;
constexpr double kStartAt = 20.0, kFadeSeconds = 10.0;
constexpr TempoPlan kPlan{124.0 / 120.0, 16.0, 8.0};

enum class Mix { Plain, Bass, Stretched };

double minute(const std::string& a, const std::string& b, Mix mix) {
    fakes::FakeSettingsStore settings;
    auto engine = openManualEngine(settings, kRate);
    const double cpu0 = selfCpu();
    auto out = engine->create();
    out->open(QString::fromStdString(a));
    out->run();
    auto in = engine->create();
    const std::size_t block = 4096;
    std::vector<float> buffer(block * 2);
    double sink = 0;
    bool started = false;
    for (std::size_t done = 0; done < std::size_t(kMinute) * kRate; done += block) {
        if (!started && done >= std::size_t(kStartAt * kRate)) {
            const auto at = static_cast<std::int64_t>(done + block);
            in->open(QString::fromStdString(b));
            out->setFade(FadeShape::PowerOut, at, kFadeSeconds);
            in->setFade(FadeShape::PowerIn, at, kFadeSeconds);
            if (mix != Mix::Plain) {
                if (mix == Mix::Stretched) in->setTempo(kPlan);
                const auto middle = at + static_cast<std::int64_t>(kFadeSeconds / 2 * kRate);
                out->setBassFade(BassFade{FadeShape::PowerOut, middle, kRate / 2});
                in->setBassFade(BassFade{FadeShape::PowerIn, middle, kRate / 2});
            }
            in->runAt(at);
            started = true;
        }
        engine->render(buffer.data(), block);
        sink += buffer[0];
    }
    out->stop();
    in->stop();
    return selfCpu() - cpu0 + (sink == 12345.678 ? 1 : 0);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string a = song("render_a_cbr192.mp3", 600, "-b 192");
    const std::string b = song("render_b_vbr2.mp3", 600, "-V 2");
    double plain = 1e9, bass = 1e9, stretched = 1e9;
    for (int i = 0; i < runs; ++i) {
        plain = std::min(plain, minute(a, b, Mix::Plain));
        bass = std::min(bass, minute(a, b, Mix::Bass));
        stretched = std::min(stretched, minute(a, b, Mix::Stretched));
    }
    const double stretchSeconds = tempoOutputSeconds(kPlan, 0.0, tempoPlanEnd(kPlan));
    std::printf("command: %s %d\n", argv[0], runs);
    std::printf("one minute, the second song in at %.0f s under a %.0f s crossfade, %d Hz\n",
                kStartAt, kFadeSeconds, kRate);
    std::printf("plain crossfade:    %.3f CPU-s\n", plain);
    std::printf("bass swap alone:    %.3f CPU-s (the crossover on from the swap on)\n", bass);
    std::printf("stretched overlap:  %.3f CPU-s (%.1f s stretched, then the plain decode)\n",
                stretched, stretchSeconds);
    std::printf("extra: %.3f CPU-s per minute (target <= 0.3); %.4f CPU-s per stretched second\n",
                stretched - plain, (stretched - plain) / stretchSeconds);
    return 0;
}
