// aubio's tempo tracker on a mono copy at about 11 kHz finds the beats; each beat is then put on
// the attack it belongs to (an energy envelope at 3 ms), gaps are filled, and the tempo is the
// slope of the beats against their count. The confidence asks the signal, not the tracker (which
// ticks on even through noise): how periodic the attacks are at the beat's period, and how many
// intervals keep it. The bar begins on the beat of four with the strongest attacks.
#include "platform/audio/beat_tracker.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include "platform/audio/aubio_api.h"

namespace platform::audio {

namespace {

constexpr double kTrackerRate = 11025;
constexpr unsigned kTrackerWindow = 512, kTrackerHop = 64;
constexpr std::size_t kEnvelopeHop = 32;  // samples at the tracker's rate
constexpr double kSnapSeconds = 0.035;    // how far an attack may be from the tracker's beat
constexpr double kStrongAttack = 3;       // times the mean rise: an attack worth snapping to
constexpr int kMinBeats = 8;

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

}  // namespace

struct BeatTracker::State {
    const AubioApi* api = nullptr;
    aubio_tempo_t* tempo = nullptr;
    fvec_t* in = nullptr;
    fvec_t* out = nullptr;
    std::size_t decimation = 1;
    double rate = kTrackerRate;  // of the mono copy
    float sum = 0;
    std::size_t summed = 0, filled = 0;
    double energy = 0;
    std::size_t inEnvelope = 0, pushed = 0;
    std::vector<float> amplitude;   // RMS per kEnvelopeHop samples
    double low = 0, lowEnergy = 0;  // the same below about 150 Hz: kick and bass
    double lowCoefficient = 0;
    std::vector<float> lowAmplitude;
    std::vector<double> beats;  // as the tracker gives them

    ~State() {
        if (!api) return;
        if (tempo) api->del_aubio_tempo(tempo);
        if (in) api->del_fvec(in);
        if (out) api->del_fvec(out);
    }

    void push(float x) {
        ++pushed;
        energy += static_cast<double>(x) * x;
        low += lowCoefficient * (x - low);
        lowEnergy += low * low;
        if (++inEnvelope == kEnvelopeHop) {
            amplitude.push_back(static_cast<float>(std::sqrt(energy / kEnvelopeHop)));
            lowAmplitude.push_back(static_cast<float>(std::sqrt(lowEnergy / kEnvelopeHop)));
            energy = 0;
            lowEnergy = 0;
            inEnvelope = 0;
        }
        if (!tempo) return;
        in->data[filled++] = x;
        if (filled < kTrackerHop) return;
        filled = 0;
        api->aubio_tempo_do(tempo, in, out);
        if (out->data[0] != 0) beats.push_back(api->aubio_tempo_get_last_s(tempo));
    }

    double envelopeSeconds() const { return kEnvelopeHop / rate; }
    BeatGrid grid() const;
};

BeatTracker::BeatTracker(int sampleRate) : s_(std::make_unique<State>()) {
    s_->decimation = static_cast<std::size_t>(std::max(1L, std::lround(sampleRate / kTrackerRate)));
    s_->rate = static_cast<double>(sampleRate) / static_cast<double>(s_->decimation);
    s_->lowCoefficient = 1 - std::exp(-2 * M_PI * 150 / s_->rate);
    s_->api = aubio();
    if (!s_->api) return;
    char method[] = "default";
    s_->tempo = s_->api->new_aubio_tempo(method, kTrackerWindow, kTrackerHop,
                                         static_cast<uint_t>(std::lround(s_->rate)));
    s_->in = s_->api->new_fvec(kTrackerHop);
    s_->out = s_->api->new_fvec(1);
    if (!s_->tempo || !s_->in || !s_->out) {
        if (s_->tempo) s_->api->del_aubio_tempo(s_->tempo);
        s_->tempo = nullptr;  // no beat; the envelope still fills
        return;
    }
    s_->api->aubio_tempo_set_silence(s_->tempo, -70);
}

BeatTracker::~BeatTracker() = default;

void BeatTracker::add(const float* frames, std::size_t count) {
    State& s = *s_;
    const float scale = 0.5f / static_cast<float>(s.decimation);
    for (std::size_t i = 0; i < count; ++i) {
        s.sum += frames[2 * i] + frames[2 * i + 1];
        if (++s.summed < s.decimation) continue;
        s.push(s.sum * scale);
        s.sum = 0;
        s.summed = 0;
    }
}

BeatGrid BeatTracker::finish() {
    return s_->grid();
}

BeatGrid BeatTracker::State::grid() const {
    BeatGrid g;
    if (beats.size() < static_cast<std::size_t>(kMinBeats)) return g;
    const double step = envelopeSeconds();
    const std::size_t n = amplitude.size();
    std::vector<float> rise(n, 0.0f);
    for (std::size_t j = 1; j < n; ++j) rise[j] = std::max(0.0f, amplitude[j] - amplitude[j - 1]);
    const double meanRise =
        n ? std::accumulate(rise.begin(), rise.end(), 0.0) / static_cast<double>(n) : 0.0;
    if (!(meanRise > 0)) return g;

    // The strongest rise near t, as its time; nothing when none is clearly an attack.
    auto attackNear = [&](double t, double reach, double* strength) -> std::optional<double> {
        const auto lo = static_cast<std::ptrdiff_t>(std::floor((t - reach) / step));
        const auto hi = static_cast<std::ptrdiff_t>(std::ceil((t + reach) / step));
        std::ptrdiff_t best = -1;
        for (std::ptrdiff_t j = std::max<std::ptrdiff_t>(1, lo);
             j <= std::min<std::ptrdiff_t>(hi, static_cast<std::ptrdiff_t>(n) - 1); ++j)
            if (best < 0 || rise[j] > rise[best]) best = j;
        if (strength) *strength = best < 0 ? 0.0 : rise[best];
        if (best < 0 || rise[best] < kStrongAttack * meanRise) return std::nullopt;
        // The rise is between the envelope steps best - 1 and best.
        return (static_cast<double>(best) - 0.5) * step;
    };

    // The tracker's beats come late or early by a constant: its median distance to the attacks.
    std::vector<double> offsets;
    for (double b : beats)
        if (auto a = attackNear(b, kSnapSeconds, nullptr)) offsets.push_back(*a - b);
    const double shift = median(offsets);
    std::vector<double> placed;
    for (double b : beats) {
        const double t = b + shift;
        const double at = attackNear(t, kSnapSeconds, nullptr).value_or(t);
        if (at >= 0 && (placed.empty() || at > placed.back())) placed.push_back(at);
    }
    if (placed.size() < static_cast<std::size_t>(kMinBeats)) return g;

    std::vector<double> intervals;
    for (std::size_t i = 1; i < placed.size(); ++i) intervals.push_back(placed[i] - placed[i - 1]);
    const double period = median(intervals);
    if (!(period > 0)) return g;
    // Doubled beats out, missed beats in, so that the count of a beat is its place in the grid.
    // A gap that is no whole number of beats is a change of phase (the tracker locking on, or a
    // break): a run of fewer than kMinBeats before or after it is dropped.
    std::vector<std::vector<double>> runs{{placed.front()}};
    for (std::size_t i = 1; i < placed.size(); ++i) {
        std::vector<double>& run = runs.back();
        const double gap = placed[i] - run.back();
        if (gap < 0.5 * period) continue;
        const long k = std::lround(gap / period);
        if (k > 16 || std::abs(gap - static_cast<double>(k) * period) >= 0.1 * period) {
            runs.push_back({placed[i]});
            continue;
        }
        for (long m = 1; m < k; ++m)
            run.push_back(run.back() + (placed[i] - run.back()) / static_cast<double>(k - m + 1));
        run.push_back(placed[i]);
    }
    // Tempo: the time the runs span over the beats they count; the regularity: how many of the
    // tracker's intervals are in a run and keep its period.
    std::vector<double> filledBeats;
    double spanned = 0, intervalsSpanned = 0;
    std::size_t longestRun = 0, longestRunStart = 0;
    int steady = 0;
    for (const std::vector<double>& run : runs) {
        if (run.size() < static_cast<std::size_t>(kMinBeats)) continue;
        // Each beat on the line through its neighbours: an attack taken for the wrong one, or
        // a beat the envelope placed a step off, moves to where the music's pulse has it.
        constexpr std::ptrdiff_t kReach = 4;
        const auto size = static_cast<std::ptrdiff_t>(run.size());
        const std::size_t first = filledBeats.size();
        if (run.size() > longestRun) longestRun = run.size(), longestRunStart = first;
        for (std::ptrdiff_t i = 0; i < size; ++i) {
            const std::ptrdiff_t lo = std::max<std::ptrdiff_t>(0, i - kReach);
            const std::ptrdiff_t hi = std::min(size - 1, i + kReach);
            const double perBeat = (run[hi] - run[lo]) / static_cast<double>(hi - lo);
            std::vector<double> predicted{run[i]};
            for (std::ptrdiff_t j = lo; j <= hi; ++j)
                if (j != i) predicted.push_back(run[j] + static_cast<double>(i - j) * perBeat);
            filledBeats.push_back(median(predicted));
        }
        spanned += filledBeats.back() - filledBeats[first];
        intervalsSpanned += static_cast<double>(run.size() - 1);
        for (std::size_t i = first + 1; i < filledBeats.size(); ++i)
            if (std::abs(filledBeats[i] - filledBeats[i - 1] - period) < 0.05 * period) ++steady;
    }
    // The line may reach a little past either end of the song.
    const double end = static_cast<double>(pushed) / rate;
    const auto before = static_cast<std::size_t>(
        std::count_if(filledBeats.begin(), filledBeats.end(), [](double b) { return b < 0; }));
    longestRunStart -= std::min(longestRunStart, before);
    std::erase_if(filledBeats, [&](double b) { return b < 0 || b > end; });
    if (filledBeats.size() < static_cast<std::size_t>(kMinBeats) || !(spanned > 0)) return g;
    const double fitted = spanned / intervalsSpanned;
    g.bpm = 60.0 / fitted;
    g.beatsSeconds = std::move(filledBeats);
    const double regularity =
        std::min(1.0, static_cast<double>(steady) /
                          static_cast<double>(std::max<std::size_t>(1, beats.size() - 1)));

    // Periodicity of the attacks at the beat's period, against their spread. The rises are
    // spread over 20 ms, as played music's beats waver by that much; each counts above the
    // rises around it (200 ms either side), so that a level that merely wanders is no pulse.
    double periodicity = 0;
    {
        std::vector<double> sums(n + 1, 0.0);
        for (std::size_t j = 0; j < n; ++j) sums[j + 1] = sums[j] + rise[j];
        auto meanOver = [&](std::size_t j, std::size_t reach) {
            const std::size_t lo = j > reach ? j - reach : 0, hi = std::min(n, j + reach + 1);
            return (sums[hi] - sums[lo]) / static_cast<double>(hi - lo);
        };
        const auto spread = static_cast<std::size_t>(std::lround(0.01 / step));
        const auto around = static_cast<std::size_t>(std::lround(0.2 / step));
        std::vector<double> centred(n);
        for (std::size_t j = 0; j < n; ++j) centred[j] = meanOver(j, spread) - meanOver(j, around);
        const double zero =
            std::inner_product(centred.begin(), centred.end(), centred.begin(), 0.0);
        const double lag0 = fitted / step;
        const auto lo = static_cast<std::ptrdiff_t>(std::floor(lag0 * 0.98));
        const auto hi = static_cast<std::ptrdiff_t>(std::ceil(lag0 * 1.02));
        for (std::ptrdiff_t lag = std::max<std::ptrdiff_t>(1, lo); lag <= hi; ++lag) {
            if (lag >= static_cast<std::ptrdiff_t>(n)) break;
            double r = 0;
            for (std::size_t j = static_cast<std::size_t>(lag); j < n; ++j)
                r += centred[j] * centred[j - static_cast<std::size_t>(lag)];
            if (zero > 0) periodicity = std::max(periodicity, r / zero);
        }
    }
    // Noise and attacks at random reach about 0.03; steady music 0.1 to 0.3, a drum machine 0.8.
    g.confidence = std::clamp((periodicity - 0.03) / 0.12, 0.0, 1.0) * regularity;

    // The bar's first beat: the one of four where the lows rise most on average (a bar's first
    // kick is the loudest, its bass note changes there), counted in the longest run of steady
    // beats (each change of phase may move the bar).
    auto lowRiseAt = [&](double t) {
        auto index = [&](double seconds) {
            return static_cast<std::size_t>(
                std::clamp(seconds / step, 0.0, static_cast<double>(n)));
        };
        float before = INFINITY, after = 0;
        for (std::size_t j = index(t - 0.06); j < index(t); ++j)
            before = std::min(before, lowAmplitude[j]);
        for (std::size_t j = index(t - 0.01); j < index(t + 0.06); ++j)
            after = std::max(after, lowAmplitude[j]);
        return std::isfinite(before) ? std::max(0.0, static_cast<double>(after - before)) : 0.0;
    };
    double accent[4] = {0, 0, 0, 0};
    int counted[4] = {0, 0, 0, 0};
    const std::size_t runEnd = std::min(g.beatsSeconds.size(), longestRunStart + longestRun);
    for (std::size_t i = longestRunStart; i < runEnd; ++i) {
        accent[(i - longestRunStart) % 4] += lowRiseAt(g.beatsSeconds[i]);
        ++counted[(i - longestRunStart) % 4];
    }
    int best = 0;
    for (int p = 0; p < 4; ++p) {
        accent[p] = counted[p] ? accent[p] / counted[p] : 0;
        if (accent[p] > accent[best]) best = p;
    }
    double second = 0;
    for (int p = 0; p < 4; ++p)
        if (p != best) second = std::max(second, accent[p]);
    if (accent[best] > 0 && (accent[best] - second) / accent[best] > 0.1)
        g.firstDownbeat = static_cast<int>((longestRunStart + static_cast<std::size_t>(best)) % 4);
    return g;
}

}  // namespace platform::audio
