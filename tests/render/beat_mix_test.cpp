// Joins made on the music, rendered offline and measured on the rendered samples: songs with a
// kick on every beat mixed on the beat (each song in its own channel, so each one's onsets are
// read apart), songs without a steady beat or too far apart in tempo mixed as the level alone
// mixes them, a long fading tail into a slow intro mixed without a hole.
#include <gtest/gtest.h>

#include <ebur128.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "library/file_list.h"
#include "platform/audio/manual_engine.h"
#include "platform/random.h"
#include "render/offline_session.h"
#include "tests/fakes/fake_settings_store.h"
#include "tests/fakes/wav_fixture.h"
#include "tests/platform/audio/generated_songs.h"
#include "tests/render/hat_onsets.h"

using namespace render;

namespace {

using generated::kRate;
using generated::onsets;

class BeatMixRender : public ::testing::Test {
  protected:
    // `samples` in channel `channel` alone.
    QString write(const QString& name, const std::vector<float>& samples, int channel) {
        EXPECT_TRUE(fakes::writeWav16(
            dir.filePath(name), kRate, 2, static_cast<int>(samples.size()), [&](int f, int c) {
                if (c != channel) return 0;
                return static_cast<int>(std::lround(32767.0 * std::clamp(samples[f], -1.0f, 1.0f)));
            }));
        return name;
    }

    std::vector<float> render(const QStringList& names, bool beat, float mixStart = 8,
                              float mixLength = 4) {
        list.folder = dir.path() + "/";
        list.folderOfLister = list.folder;
        list.setEntries(names);
        MixSettings mix;
        mix.mixStart = mixStart;
        mix.mixLength = mixLength;
        mix.music.smartMix = true;
        mix.music.beatMix = beat;
        fakes::FakeSettingsStore settings;
        auto engine = platform::audio::openManualEngine(settings, kRate);
        platform::FastRandom random(7);
        OfflineSession session(list, *engine, random, mix, {});
        std::vector<float> sound;
        cues = session.run(
            [&](const float* s, std::size_t n) { sound.insert(sound.end(), s, s + 2 * n); });
        return sound;
    }

    QTemporaryDir dir;
    library::FileList list;
    std::vector<CueTrack> cues;
};

// The energy of channel `c` below about 120 Hz (two one-pole low-passes) in [from, to) seconds.
double lowEnergy(const std::vector<float>& sound, int c, double from, double to) {
    const double k = 1 - std::exp(-2 * std::numbers::pi * 120.0 / kRate);
    double y1 = 0, y2 = 0, sum = 0;
    const auto a = static_cast<std::size_t>(std::max(0.0, from - 0.05) * kRate);
    for (std::size_t f = a; f < static_cast<std::size_t>(to * kRate); ++f) {
        y1 += k * (sound[2 * f + c] - y1);
        y2 += k * (y1 - y2);
        if (f >= static_cast<std::size_t>(from * kRate)) sum += y2 * y2;
    }
    return sum;
}

double nearest(const std::vector<double>& xs, double t) {
    double best = INFINITY;
    for (double x : xs) best = std::abs(x - t) < std::abs(best - t) ? x : best;
    return best;
}

// The strongest frequency of channel `c` in [from, to) seconds near `hz` (within 3 %).
double pitchNear(const std::vector<float>& sound, int c, double from, double to, double hz) {
    const auto a = static_cast<std::size_t>(from * kRate), b = static_cast<std::size_t>(to * kRate);
    double bestHz = 0, bestPower = -1;
    for (double f = hz * 0.97; f <= hz * 1.03; f += hz * 0.0005) {
        double re = 0, im = 0;
        for (std::size_t i = a; i < b; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i - a) / (b - a));
            const double phase = 2 * std::numbers::pi * f * static_cast<double>(i) / kRate;
            re += w * sound[2 * i + c] * std::cos(phase);
            im += w * sound[2 * i + c] * std::sin(phase);
        }
        if (re * re + im * im > bestPower) bestPower = re * re + im * im, bestHz = f;
    }
    return bestHz;
}

struct TempoPair {
    double out, in;
};

class BeatMixTempi : public BeatMixRender, public testing::WithParamInterface<TempoPair> {};

TEST_P(BeatMixTempi, IncomingKicksOnTheOutgoingsFromItsBar_PitchKept_OwnTempoAfter) {
    const TempoPair tempi = GetParam();
    const generated::BeatSong out{.bpm = tempi.out, .seconds = 40, .downbeatOffset = 1};
    const generated::BeatSong in{.bpm = tempi.in, .seconds = 40, .downbeatOffset = 2};
    std::vector<float> inSamples = generated::beatSong(in);
    // The incoming's tone a fifth up, so its pitch is told from the outgoing's.
    for (std::size_t f = 0; f < inSamples.size(); ++f)
        inSamples[f] += static_cast<float>(0.08 * std::sin(2 * M_PI * 660.0 * f / kRate) -
                                           0.08 * std::sin(2 * M_PI * 440.0 * f / kRate));
    const QString a = write("a.wav", generated::beatSong(out), 0);
    const QString b = write("b.wav", inSamples, 1);
    const std::vector<float> sound = render({a, b}, true);
    ASSERT_EQ(cues.size(), 2u);
    const double inStart = static_cast<double>(cues[1].startFrame) / kRate;
    const std::vector<double> outHats = onsets(sound, 0), inHats = onsets(sound, 1);
    ASSERT_GT(outHats.size(), 50u);
    ASSERT_GT(inHats.size(), 50u);
    // The outgoing plays at its own tempo from the start: its eighths, counted from the first.
    const double outFirst = outHats.front(), outEighth = 30 / tempi.out, inEighth = 30 / tempi.in;
    auto outEighthOf = [&](double t) { return std::lround((t - outFirst) / outEighth); };

    // Through the overlap the incoming plays at one rate from its start (file second 0): the
    // rate its eighths come at there tells each hi-hat's eighth in its own song.
    const double outLast = outHats.back();
    std::vector<double> steps;
    for (std::size_t i = 1; i < inHats.size() && inHats[i] <= outLast; ++i)
        if (inHats[i] - inHats[i - 1] < 1.5 * inEighth) steps.push_back(inHats[i] - inHats[i - 1]);
    ASSERT_GE(steps.size(), 8u);
    std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2),
                     steps.end());
    const double rate = inEighth / steps[steps.size() / 2];
    EXPECT_NEAR(rate, 1, 0.08);
    auto inEighthOf = [&](double t) {
        return std::lround(((t - inStart) * rate - in.firstBeatSeconds) / inEighth);
    };

    // Every kick of the incoming on a kick of the outgoing; its first downbeat (its bar begins
    // on its beat 2) on the first kick of one of the outgoing's bars. At twice the outgoing's
    // tempo every other kick is on one of the outgoing's, the others on its hi-hats between, and
    // the incoming's bars, half as long, begin on the first or the third beat of the outgoing's:
    // the plan lands its first downbeat the tracker found on a bar of the outgoing, but the
    // tracker's grid begins a bar after the song's first downbeat, which comes on a third beat.
    const bool doubleTime = tempi.in > 1.5 * tempi.out;
    int shared = 0;
    bool landed = false, onABar = false;
    for (double h : inHats) {
        if (h > outLast) break;
        const long e = inEighthOf(h);
        if (e % 2 != 0) continue;
        const double o = nearest(outHats, h);
        EXPECT_NEAR(h, o, 0.010) << "incoming kick at " << h;
        const bool inStep = !doubleTime || (e / 2 - in.downbeatOffset) % 2 == 0;
        EXPECT_EQ(outEighthOf(o) % 2 == 0, inStep) << "on a kick of the outgoing, at " << h;
        ++shared;
        if (e / 2 >= in.downbeatOffset && (e / 2 - in.downbeatOffset) % 4 == 0) {
            const long outBeat = outEighthOf(o) / 2 - out.downbeatOffset;
            if (doubleTime) {
                EXPECT_EQ(outBeat % 2, 0) << "a downbeat on beat 1 or 3, at " << h;
            } else if (!landed) {
                EXPECT_EQ(outBeat % 4, 0) << "the first downbeat on the bar's first beat, at " << h;
            }
            landed = true;
            onABar = onABar || outBeat % 4 == 0;
        }
    }
    EXPECT_TRUE(landed && onABar);
    EXPECT_GE(shared, 4);

    // The bass: the incoming's held back while the outgoing's plays, then handed over on a beat;
    // never both at full weight. Measured a beat (of the slower song) at a time, each song's
    // against its own over a bar (an accented beat is louder): the outgoing's before the
    // overlap, the incoming's after it.
    const double beat = 60 / std::min(tempi.out, tempi.in);
    const double outOwn = lowEnergy(sound, 0, inStart - 4 * beat, inStart) / 4;
    const double inOwn = lowEnergy(sound, 1, outLast + 2, outLast + 2 + 4 * beat) / 4;
    ASSERT_GT(outOwn, 0);
    ASSERT_GT(inOwn, 0);
    EXPECT_LT(lowEnergy(sound, 1, inStart, inStart + beat) / inOwn, 0.05) << "held back";
    double handedAt = -1;
    for (double t = inStart; t + beat <= outLast; t += beat) {
        const double o = lowEnergy(sound, 0, t, t + beat) / outOwn;
        const double i = lowEnergy(sound, 1, t, t + beat) / inOwn;
        EXPECT_LT(std::min(o, i), 0.35) << "both basses at " << t;
        if (handedAt < 0 && i > 0.5) handedAt = t;
    }
    EXPECT_GT(handedAt, inStart) << "the incoming's bass taken over within the overlap";

    // Its tone at its own pitch while stretched; its own tempo once the outgoing has gone.
    EXPECT_NEAR(pitchNear(sound, 1, inStart + 0.1, std::min(outLast, inStart + 2.1), 660), 660,
                660 * 0.005);
    const double lastSecond = static_cast<double>(sound.size() / 2) / kRate;
    std::vector<double> late;
    for (std::size_t i = 1; i < inHats.size(); ++i)
        if (inHats[i - 1] > lastSecond - 12 && inHats[i] < lastSecond - 2)
            late.push_back(inHats[i] - inHats[i - 1]);
    ASSERT_GE(late.size(), 20u);
    std::nth_element(late.begin(), late.begin() + static_cast<std::ptrdiff_t>(late.size() / 2),
                     late.end());
    EXPECT_NEAR(late[late.size() / 2], inEighth, inEighth * 0.005);
}

INSTANTIATE_TEST_SUITE_P(Tempi, BeatMixTempi,
                         testing::Values(TempoPair{120, 124}, TempoPair{124, 120},
                                         TempoPair{174, 87}, TempoPair{87, 174}),
                         [](const auto& info) {
                             return "From" + std::to_string(int(info.param.out)) + "To" +
                                    std::to_string(int(info.param.in));
                         });

TEST_F(BeatMixRender, SameSeedSameFile) {
    const QString a = write("a.wav", generated::beatSong({.bpm = 120, .seconds = 30}), 0);
    const QString b = write("b.wav", generated::beatSong({.bpm = 124, .seconds = 30}), 1);
    const std::vector<float> first = render({a, b}, true);
    EXPECT_TRUE(first == render({a, b}, true));
}

// Attacks at random times over a tone: no steady beat.
std::vector<float> unsteady(double seconds) {
    generated::Noise noise;
    std::vector<float> out(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t f = 0; f < out.size(); ++f)
        out[f] = static_cast<float>(0.08 * std::sin(2 * M_PI * 330.0 * f / kRate));
    for (double t = 0.3; t < seconds - 0.5; t += 0.15 + 0.6 * (noise.next() + 1) / 2) {
        const auto s = static_cast<std::size_t>(t * kRate);
        for (std::size_t i = 0; i < static_cast<std::size_t>(0.2 * kRate); ++i)
            out[s + i] += static_cast<float>(0.4 * std::sin(2 * M_PI * 80.0 * i / kRate) *
                                             std::exp(-static_cast<double>(i) / kRate / 0.1));
    }
    return out;
}

TEST_F(BeatMixRender, NoSteadyBeatOrTempiTooFarApart_MixedAsTheLevelAloneMixes) {
    const QString beat = write("a.wav", generated::beatSong({.bpm = 120, .seconds = 30}), 0);
    const QString loose = write("b.wav", unsteady(30), 1);
    EXPECT_TRUE(render({beat, loose}, true) == render({beat, loose}, false));
    const QString far = write("c.wav", generated::beatSong({.bpm = 132, .seconds = 30}), 1);
    EXPECT_TRUE(render({beat, far}, true) == render({beat, far}, false));
}

// 100 ms windows of the mix below -50 dBFS (RMS of both channels), and the deepest fall of its
// loudness in 400 ms windows below `reference` LUFS, within [from, to) seconds.
struct Hole {
    int quietWindows = 0;
    double deepestDipDb = 0;
};
Hole holeIn(const std::vector<float>& sound, double from, double to, double reference) {
    Hole h;
    const std::size_t window = kRate / 10;
    ebur128_state* st = ebur128_init(2, kRate, EBUR128_MODE_M);
    for (auto f = static_cast<std::size_t>(from * kRate); f + window <= to * kRate; f += window) {
        double sum = 0;
        for (std::size_t i = 2 * f; i < 2 * (f + window); ++i) sum += sound[i] * sound[i];
        if (10 * std::log10(sum / (2 * window) + 1e-30) < -50) ++h.quietWindows;
        ebur128_add_frames_float(st, sound.data() + 2 * f, window);
        double m = 0;
        if (f >= static_cast<std::size_t>((from + 0.4) * kRate) &&
            ebur128_loudness_momentary(st, &m) == EBUR128_SUCCESS)
            h.deepestDipDb = std::max(h.deepestDipDb, reference - m);
    }
    ebur128_destroy(&st);
    return h;
}

double integratedLufs(const std::vector<float>& mono) {
    ebur128_state* st = ebur128_init(2, kRate, EBUR128_MODE_I);
    std::vector<float> stereo;
    for (float v : mono) stereo.insert(stereo.end(), {v, v});
    ebur128_add_frames_float(st, stereo.data(), mono.size());
    double lufs = 0;
    ebur128_loudness_global(st, &lufs);
    ebur128_destroy(&st);
    return lufs;
}

TEST_F(BeatMixRender, LongTailIntoSlowIntro_NoHoleAndNoDeepDip) {
    const auto [out, in] = generated::longTailAndSlowIntro();
    // The same song in both channels: measured as it would be heard.
    generated::writeMono(dir.filePath("a.wav"), out);
    generated::writeMono(dir.filePath("b.wav"), in);
    const QString a = "a.wav", b = "b.wav";
    const double quieter = std::min(integratedLufs(out), integratedLufs(in));
    for (const bool beat : {false, true}) {
        const std::vector<float> sound = render({a, b}, beat, 5, 3);
        ASSERT_EQ(cues.size(), 2u);
        const double inStart = static_cast<double>(cues[1].startFrame) / kRate;
        // From where the outgoing falls to where the incoming is at its level.
        const Hole h = holeIn(sound, 30, std::max(30.0, inStart) + 12, quieter);
        EXPECT_EQ(h.quietWindows, 0);
        EXPECT_LE(h.deepestDipDb, 10);
    }
}

}  // namespace
