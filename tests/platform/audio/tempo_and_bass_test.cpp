// A graph's tempo plan and bass swap on the manual backend: a stretched song keeps its pitch,
// its beats land where the plan and OutputFrameAt say, its start stays on its frame, and the
// bass swap moves the lows alone. Without either the sound is the same bit for bit.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/audio/audio_system.h"
#include "platform/audio/manual_engine.h"
#include "tests/platform/audio/audio_test_support.h"

using namespace platform::audio;
using namespace audiotest;

namespace {

constexpr int kRate = 48000;
constexpr double kTwoPi = 2.0 * M_PI;

int tone(int frame, double hz, double amplitude) {
    return static_cast<int>(std::lround(amplitude * 32767 * std::sin(kTwoPi * hz * frame / kRate)));
}

// The first beat of a click train, in seconds.
constexpr double kFirstBeat = 0.25;

// A click on every beat from kFirstBeat on: 15 ms of a 2 kHz tone, decaying.
int clickAt(int frame, double bpm) {
    const int beat = static_cast<int>(std::lround(60.0 / bpm * kRate));
    frame -= static_cast<int>(kFirstBeat * kRate);
    if (frame < 0) return 0;
    const int into = frame % beat;
    if (into >= kRate * 15 / 1000) return 0;
    return static_cast<int>(0.5 * 32767 * std::exp(-into / 150.0) *
                            std::sin(kTwoPi * 2000.0 * into / kRate));
}

class TempoAndBassTest : public ::testing::Test {
  protected:
    QString file(const char* name, double seconds, const std::function<int(int, int)>& sample) {
        const QString path = dir.filePath(name);
        writeWav16(path, kRate, 2, static_cast<int>(seconds * kRate), sample);
        return path;
    }
    // Renders the graph (run at `at`, or at once) until it has played out, plus a second.
    std::vector<float> play(ManualEngine& e, AudioGraph& g, std::int64_t at = -1) {
        at < 0 ? g.run() : g.runAt(at);
        std::vector<float> out;
        while (g.position() < g.duration()) {
            const auto block = render(e, 1000);
            out.insert(out.end(), block.begin(), block.end());
        }
        const auto tail = render(e, kRate);
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    }
    // Output frames (before the look-ahead) where a click begins: the left channel rising above
    // a quarter of the click's peak after at least 100 ms below it.
    std::vector<double> onsets(const std::vector<float>& out) const {
        std::vector<double> at;
        std::int64_t quietSince = -kRate;
        for (std::size_t i = 0; i < out.size() / 2; ++i) {
            const auto frame = static_cast<std::int64_t>(i);
            if (std::fabs(out[2 * i]) < 0.125f) continue;
            if (frame - quietSince > kRate / 10) at.push_back(double(frame) - double(delay));
            quietSince = frame;
        }
        return at;
    }
    // The left channel's frequency over [from, to) frames, from its rising zero crossings.
    static double frequency(const std::vector<float>& out, std::size_t from, std::size_t to) {
        double first = -1, last = -1;
        int crossings = 0;
        for (std::size_t i = from + 1; i < to; ++i) {
            const float a = out[2 * (i - 1)], b = out[2 * i];
            if (a < 0 && b >= 0) {
                const double t = double(i - 1) + a / (a - b);
                if (first < 0) first = t;
                last = t;
                ++crossings;
            }
        }
        return crossings > 1 ? (crossings - 1) * kRate / (last - first) : 0.0;
    }
    // The strongest frequency of the left channel in [low, high] Hz over [from, to) frames:
    // the peak of its Hann-windowed spectrum, found to a hundredth of a hertz.
    static double peakFrequency(const std::vector<float>& out, std::size_t from, std::size_t to,
                                double low, double high) {
        auto power = [&](double hz) {
            double re = 0, im = 0;
            const double n = double(to - from);
            for (std::size_t i = from; i < to; ++i) {
                const double w = 0.5 - 0.5 * std::cos(kTwoPi * double(i - from) / n);
                re += w * out[2 * i] * std::cos(kTwoPi * hz * double(i) / kRate);
                im += w * out[2 * i] * std::sin(kTwoPi * hz * double(i) / kRate);
            }
            return re * re + im * im;
        };
        double best = 0.5 * (low + high);
        for (double step : {1.0, 0.1, 0.01}) {
            const double a = step == 1.0 ? low : std::max(low, best - 10 * step);
            const double b = step == 1.0 ? high : std::min(high, best + 10 * step);
            double bestPower = -1;
            for (double hz = a; hz <= b; hz += step)
                if (const double p = power(hz); p > bestPower) bestPower = p, best = hz;
        }
        return best;
    }
    // The level of `hz` in the left channel over [from, to) frames, as a sine's amplitude.
    static double levelAt(const std::vector<float>& out, std::size_t from, std::size_t to,
                          double hz) {
        double re = 0, im = 0;
        for (std::size_t i = from; i < to; ++i) {
            re += out[2 * i] * std::cos(kTwoPi * hz * double(i) / kRate);
            im += out[2 * i] * std::sin(kTwoPi * hz * double(i) / kRate);
        }
        return 2.0 * std::hypot(re, im) / double(to - from);
    }
    // The last frame (before the look-ahead) above a tenth of full scale.
    std::size_t lastSound(const std::vector<float>& out) const {
        std::size_t last = 0;
        for (std::size_t i = 0; i < out.size() / 2; ++i)
            if (std::fabs(out[2 * i]) > 0.1f) last = i;
        return last - delay;
    }
    std::size_t firstSound(const std::vector<float>& out) const {
        for (std::size_t i = 0; i < out.size() / 2; ++i)
            if (std::fabs(out[2 * i]) > 0.1f) return i - delay;
        return out.size() / 2;
    }

    QTemporaryDir dir;
    fakes::FakeSettingsStore settings;
    std::unique_ptr<ManualEngine> engine = openManualEngine(settings, kRate);
    const std::size_t delay = engine->latencyFrames();
};

TEST_F(TempoAndBassTest, StretchedTone_KeepsItsPitchWhileItsLengthFollowsTheRatio) {
    const QString song = file("tone.wav", 4.0, [](int f, int) { return tone(f, 440.0, 0.5); });
    for (const double ratio : {124.0 / 120.0, 1.25, 0.8}) {
        SCOPED_TRACE(ratio);
        auto e = openManualEngine(settings, kRate);
        auto g = e->create();
        g->open(song);
        g->setTempo(TempoPlan{ratio, 100.0, 0.0});
        const auto out = play(*e, *g);
        const double length = double(lastSound(out) + 1) / kRate;
        EXPECT_NEAR(length, 4.0 / ratio, 0.01);
        const double hz = frequency(out, kRate / 2, static_cast<std::size_t>(3.0 / ratio * kRate));
        std::printf("ratio %.4f: length %.4f s (plan %.4f s), pitch %.3f Hz (%.3f %% off)\n", ratio,
                    length, 4.0 / ratio, hz, 100.0 * (hz / 440.0 - 1.0));
        EXPECT_NEAR(hz / 440.0, 1.0, 0.005);
    }
}

TEST_F(TempoAndBassTest, StretchedBeatSong_ItsToneKeepsItsPitchThroughTheHoldAndTheEase) {
    // A kick on every beat (a decaying 55 Hz thump), a hi-hat between (a noise burst) and a
    // steady 440 Hz tone.
    const QString song = file("beat.wav", 12.0, [](int f, int) {
        const int beat = kRate / 2, into = f % beat, half = (f + beat / 2) % beat;
        const double kick = into < kRate / 10 ? 0.4 * std::exp(-into / 1500.0) *
                                                    std::sin(kTwoPi * 55.0 * into / kRate)
                                              : 0.0;
        const double hat = half < kRate / 50
                               ? 0.1 * std::exp(-half / 200.0) *
                                     (((f * 1103515245u + 12345u) >> 16 & 0x7fff) / 16384.0 - 1.0)
                               : 0.0;
        return static_cast<int>(32767 * (kick + hat)) + tone(f, 440.0, 0.2);
    });
    const TempoPlan plan{124.0 / 120.0, 4.0, 4.0};
    auto g = engine->create();
    g->open(song);
    g->setTempo(plan);
    const auto out = play(*engine, *g);
    // Half-second windows in the hold, the ease and after it, in output seconds.
    for (const double at : {1.0, 3.0, 5.0, 6.5, 9.5}) {
        const auto from = static_cast<std::size_t>(at * kRate) + delay;
        const double hz = peakFrequency(out, from, from + kRate / 2, 420.0, 460.0);
        std::printf("at %.1f s (tempo ratio %.4f): tone at %.2f Hz (%+.3f %%)\n", at,
                    tempoRatioAt(plan, tempoFileSeconds(plan, 0, at + 0.25)), hz,
                    100.0 * (hz / 440.0 - 1.0));
        EXPECT_NEAR(hz / 440.0, 1.0, 0.005) << at;
    }
}

TEST_F(TempoAndBassTest, ClickTrainAt124_ClicksOnTheFasterBeatThroughTheHoldThenEasesBack) {
    const QString song = file("clicks.wav", 20.0, [](int f, int) { return clickAt(f, 120.0); });
    const TempoPlan plan{124.0 / 120.0, 8.0, 4.0};
    auto g = engine->create();
    g->open(song);
    g->setTempo(plan);
    const auto out = play(*engine, *g, 2400);
    const std::vector<double> heard = onsets(out);
    ASSERT_EQ(heard.size(), 40u);
    double worst = 0;
    for (std::size_t k = 0; k < heard.size(); ++k) {
        const double beat = kFirstBeat + 0.5 * double(k);
        const double planned = 2400 + tempoOutputSeconds(plan, 0.0, beat) * kRate;
        worst = std::max(worst, std::fabs(heard[k] - planned));
        EXPECT_NEAR(heard[k], planned, 0.010 * kRate) << "beat " << k;
        if (k == 0) continue;
        const double interval = (heard[k] - heard[k - 1]) / kRate;
        if (beat <= plan.holdUntil) {
            EXPECT_NEAR(interval, 60.0 / 124.0, 0.010) << "beat " << k;
        }
        if (beat > tempoPlanEnd(plan) + 0.5) {
            EXPECT_NEAR(interval, 0.5, 0.010) << "beat " << k;
        }
    }
    std::printf("clicks: worst %.2f ms from the plan\n", 1000.0 * worst / kRate);
}

TEST_F(TempoAndBassTest, OutputFrameAt_PredictsWhereALaterClickOfAStretchedSongIsHeard) {
    const QString song = file("clicks.wav", 20.0, [](int f, int) { return clickAt(f, 120.0); });
    struct Case {
        TempoPlan plan;
        double from;  // seeked to before the run (the plan kept); -1 for none
    };
    for (const Case& c : {Case{{124.0 / 120.0, 8.0, 4.0}, -1}, Case{{0.95, 3.0, 6.0}, -1},
                          Case{{124.0 / 120.0, 10.0, 3.0}, 1.1}}) {
        SCOPED_TRACE(c.plan.ratio);
        auto e = openManualEngine(settings, kRate);
        auto g = e->create();
        g->open(song);
        g->setTempo(c.plan);
        if (c.from >= 0) g->seek(c.from);
        g->run();
        std::vector<float> out = render(*e, kRate);
        const double beats[] = {2.25, 7.75, 9.25, 11.25, 15.25};
        std::vector<std::int64_t> predicted;
        for (const double beat : beats) predicted.push_back(g->outputFrameAt(beat));
        while (g->position() < g->duration()) {
            const auto block = render(*e, 1000);
            out.insert(out.end(), block.begin(), block.end());
        }
        const std::vector<double> heard = onsets(out);
        // Seeked past the first beats: those are not heard.
        const std::size_t skipped =
            c.from < 0 ? 0 : std::size_t(std::ceil((c.from - kFirstBeat) * 2));
        ASSERT_EQ(heard.size(), 40u - skipped);
        for (std::size_t i = 0; i < predicted.size(); ++i) {
            const auto k =
                static_cast<std::size_t>(std::lround((beats[i] - kFirstBeat) * 2)) - skipped;
            EXPECT_NEAR(heard[k], double(predicted[i]), 0.002 * kRate) << "beat " << k;
        }
    }
}

TEST_F(TempoAndBassTest, StretchedStart_SoundsOnItsFrame) {
    // Heard from the frame an unstretched start is heard from (after its ramp in).
    const QString song = file("tone.wav", 2.0, [](int f, int) { return tone(f, 440.0, 0.5); });
    auto firstAt = [&](double ratio) {
        auto e = openManualEngine(settings, kRate);
        render(*e, 1000);
        auto g = e->create();
        g->open(song);
        g->setTempo(TempoPlan{ratio, 100.0, 0.0});
        return double(firstSound(play(*e, *g, 6000))) + 1000;
    };
    const double plain = firstAt(1.0);
    EXPECT_NEAR(plain, 6000.0, 0.002 * kRate);
    for (const double ratio : {124.0 / 120.0, 1.25, 0.9}) {
        SCOPED_TRACE(ratio);
        const double first = firstAt(ratio);
        EXPECT_NEAR(first, plain, 0.001 * kRate);
        std::printf("ratio %.4f: first sound %+.3f ms from the unstretched start's\n", ratio,
                    1000.0 * (first - plain) / kRate);
    }
}

TEST_F(TempoAndBassTest, BackAtItsOwnTempo_ThePlainDecodeTakesOverWithoutADip) {
    const QString song = file("tone.wav", 5.0, [](int f, int) { return tone(f, 440.0, 0.5); });
    const TempoPlan plan{0.92, 1.0, 1.0};
    auto g = engine->create();
    g->open(song);
    g->setTempo(plan);
    const auto out = play(*engine, *g);
    // 10 ms windows from half a second in to half a second before the end.
    double low = 1, high = 0;
    const std::size_t window = kRate / 100;
    const auto end = static_cast<std::size_t>(tempoOutputSeconds(plan, 0, 4.5) * kRate);
    for (std::size_t at = delay + kRate / 2; at + window < delay + end; at += window) {
        const double level = rms(out, at, at + window) * std::sqrt(2.0) / 0.5;
        low = std::min(low, level);
        high = std::max(high, level);
    }
    std::printf("level through the stretch and the hand-over: %.3f to %.3f\n", low, high);
    EXPECT_GT(dB(low), -1.0);
    EXPECT_LT(dB(high), 1.0);
    // After the hand-over the song's own frames play, where the plan puts them.
    EXPECT_NEAR(double(lastSound(out) + 1) / kRate, tempoOutputSeconds(plan, 0, 5.0), 0.002);
}

TEST_F(TempoAndBassTest, StretchedPosition_IsTheSongsOwnTime) {
    const QString song = file("tone.wav", 10.0, [](int f, int) { return tone(f, 440.0, 0.5); });
    const TempoPlan plan{1.25, 3.0, 2.0};
    auto g = engine->create();
    g->open(song);
    g->setTempo(plan);
    g->run();
    // Rendered up to `heard` seconds of sound (after the look-ahead): the song's second that
    // the plan puts there.
    std::size_t rendered = 0;
    for (const double heard : {1.0, 2.5, 4.0, 6.0}) {
        const auto until = static_cast<std::size_t>(heard * kRate) + delay;
        render(*engine, until - rendered);
        rendered = until;
        EXPECT_NEAR(g->position(), tempoFileSeconds(plan, 0.0, heard), 1.0 / kRate) << heard;
    }
    // A seek after the run drops the plan: the song plays on at its own tempo.
    g->seek(2.0);
    render(*engine, kRate);
    EXPECT_NEAR(g->position(), 3.0, 0.05);
}

TEST_F(TempoAndBassTest, StretchedRender_IsTheSameEveryTime) {
    const QString song = file("mix.wav", 6.0, [](int f, int c) {
        return clickAt(f, 120.0) / 2 + tone(f, c == 0 ? 60.0 : 330.0, 0.2);
    });
    auto once = [&] {
        auto e = openManualEngine(settings, kRate);
        auto g = e->create();
        g->open(song);
        g->setTempo(TempoPlan{124.0 / 120.0, 2.0, 2.0});
        g->setBassFade(BassFade{FadeShape::PowerIn, 24000, 24000});
        return play(*e, *g, 1234);
    };
    const auto a = once(), b = once();
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b);
}

TEST_F(TempoAndBassTest, NoPlanAndNoBassFade_TheSameBitsAsNeverAsked) {
    const QString song = file("mix.wav", 2.0, [](int f, int c) {
        return clickAt(f, 120.0) / 2 + tone(f, c == 0 ? 60.0 : 2000.0, 0.2);
    });
    auto once = [&](bool ask) {
        auto e = openManualEngine(settings, kRate);
        auto g = e->create();
        g->open(song);
        if (ask) {
            g->setTempo(TempoPlan{});
            g->setBassFade(BassFade{});
        }
        return play(*e, *g);
    };
    EXPECT_TRUE(once(false) == once(true));
}

TEST_F(TempoAndBassTest, BassFade_MovesTheLowsAloneOnTheOutputClock) {
    const QString low = file("low.wav", 3.0, [](int f, int) { return tone(f, 60.0, 0.4); });
    const QString high = file("high.wav", 3.0, [](int f, int) { return tone(f, 2000.0, 0.4); });
    struct Case {
        FadeShape shape;
        double before, after;  // the low band's gain
    };
    for (const Case& c :
         {Case{FadeShape::PowerOut, 1.0, 0.0}, Case{FadeShape::PowerIn, 0.0, 1.0}}) {
        for (const QString& song : {low, high}) {
            const bool isLow = song == low;
            SCOPED_TRACE(std::string(isLow ? "60 Hz" : "2 kHz") +
                         (c.shape == FadeShape::PowerOut ? ", out" : ", in"));
            auto e = openManualEngine(settings, kRate);
            auto g = e->create();
            g->open(song);
            g->setBassFade(BassFade{c.shape, kRate, kRate / 2});  // from 1 s to 1.5 s
            const auto out = play(*e, *g);
            const double before =
                levelAt(out, delay + kRate / 4, delay + 3 * kRate / 4, isLow ? 60.0 : 2000.0);
            const double after =
                levelAt(out, delay + 2 * kRate, delay + 5 * kRate / 2, isLow ? 60.0 : 2000.0);
            std::printf("%s: %.4f before, %.4f after\n", isLow ? "60 Hz" : "2 kHz", before / 0.4,
                        after / 0.4);
            if (isLow) {
                EXPECT_NEAR(before / 0.4, c.before, 0.03);
                EXPECT_NEAR(after / 0.4, c.after, 0.03);
            } else {
                EXPECT_NEAR(dB(before / 0.4), 0.0, 0.2);
                EXPECT_NEAR(dB(after / 0.4), 0.0, 0.2);
            }
        }
    }
}

}  // namespace

namespace {

// Played live on the null backend's real-time output: the stretch keeps up with the clock.
TEST(TempoLive, StretchedSong_PlaysOutInItsStretchedLength) {
    QTemporaryDir dir;
    const QString song = dir.filePath("tone.wav");
    writeWav16(song, kRate, 2, 2 * kRate, [](int f, int) { return tone(f, 440.0, 0.3); });
    fakes::FakeSettingsStore settings;
    auto system = openAudioSystem(settings, Backend::null);
    auto playedOut = [&](double ratio) {
        auto g = system->create();
        g->open(song);
        g->setTempo(TempoPlan{ratio, 100.0, 0.0});
        // From the first frame heard, so the start-up of the output and the decoder (slow on
        // a loaded machine) is not counted, to the last.
        using clock = std::chrono::steady_clock;
        const auto ran = clock::now();
        g->run();
        auto since = [](clock::time_point t) {
            return std::chrono::duration<double>(clock::now() - t).count();
        };
        while (g->position() <= 0 && since(ran) < 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto heard = clock::now();
        while (g->position() < g->duration() && since(ran) < 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const double seconds = since(heard);
        g->stop();
        return seconds;
    };
    const double plain = playedOut(1.0), stretched = playedOut(1.25);
    std::printf("played out in %.3f s plain, %.3f s at 1.25\n", plain, stretched);
    EXPECT_NEAR(plain - stretched, 2.0 - 2.0 / 1.25, 0.1);
}

}  // namespace
