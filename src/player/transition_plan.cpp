#include "player/transition_plan.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "player/smart_mix.h"

namespace player {

namespace audio = platform::audio;

namespace {

// A skip over less silence than this is not worth a seek (as the decks do it).
constexpr double kShortestSkipSeconds = 0.05;
constexpr double kLeadStepSeconds = 0.1;
constexpr double kCoarseStepSeconds = 0.5;
constexpr double kGoalMarginDb = 1;  // the envelopes are 400 ms windows: keep clear of the goal
constexpr double kFadeFloorDb = -50;
constexpr int kEaseBeats = 8;
constexpr double kLocalTempoSeconds = 20;  // the beats that tell the tempo around a point

double powerOf(double lufs) {
    return std::pow(10.0, lufs / 10.0);
}

// Where the classic smart mix starts the incoming song.
double classicStartOf(const TransitionSong& song, double mixStart) {
    const auto span = smartSpanOf(song.analysis, song.durationSeconds, mixStart);
    return span && span->startSeconds > kShortestSkipSeconds ? span->startSeconds : 0.0;
}

TransitionPlan classicPlan(const TransitionSong& outgoing, const TransitionSong& incoming,
                           const MixBounds& b) {
    const auto span = smartSpanOf(outgoing.analysis, outgoing.durationSeconds, b.mixStartSeconds);
    const double end =
        span ? std::min(span->endSeconds, outgoing.durationSeconds) : outgoing.durationSeconds;
    TransitionPlan p;
    p.outgoingMixSeconds = end - b.mixStartSeconds;
    p.incomingStartSeconds = classicStartOf(incoming, b.mixStartSeconds);
    p.fadeStartSeconds = p.outgoingMixSeconds;
    p.fadeLengthSeconds = b.mixLengthSeconds;
    return p;
}

// Level and intro/outro that can be planned on: measured, and fitting the file.
bool hasLevel(const TransitionSong& song, double mixStart) {
    if (!smartSpanOf(song.analysis, song.durationSeconds, mixStart)) return false;
    const audio::SongAnalysis& a = *song.analysis;
    const double hops = a.durationSeconds / audio::kEnvelopeHopSeconds;
    return std::isfinite(a.loudnessLufs) && std::isfinite(a.introSeconds) &&
           std::isfinite(a.outroSeconds) && !a.envelope.lufs.empty() &&
           static_cast<double>(a.envelope.lufs.size()) >= hops - 1;
}

bool goalsHold(const MixLoudness& m) {
    return m.deepestDipDb <= kMaxDipDb - kGoalMarginDb &&
           m.quietestLufs >= kQuietestLufs + kGoalMarginDb;
}

// The outgoing's fade begins once the incoming has reached its intro, heard at `rate`.
void placeFade(TransitionPlan& p, const audio::SongAnalysis& out, const audio::SongAnalysis& in,
               double rate, double mixLength) {
    const double rise = std::max(0.0, in.introSeconds - p.incomingStartSeconds) / rate;
    p.fadeStartSeconds = std::min(p.outgoingMixSeconds + rise,
                                  std::max(p.outgoingMixSeconds, out.audibleEndSeconds));
    p.fadeLengthSeconds = mixLength;
}

TransitionPlan levelPlan(const TransitionSong& outgoing, const TransitionSong& incoming,
                         const MixBounds& b) {
    const audio::SongAnalysis& out = *outgoing.analysis;
    const audio::SongAnalysis& in = *incoming.analysis;
    TransitionPlan p;
    p.kind = TransitionKind::Level;
    p.incomingStartSeconds = classicStartOf(incoming, b.mixStartSeconds);
    // The incoming starts MixStart before the outro, earlier where its intro needs the time.
    const double shortest = std::max(0.0, b.mixStartSeconds);
    const double longest = std::max(
        shortest, std::min(kLongestLeadSeconds, out.outroSeconds - out.audibleStartSeconds));
    TransitionPlan best = p;
    double bestMiss = INFINITY;
    // True when `c` meets the goals; else remembered if it comes nearest to them so far.
    auto meets = [&](const TransitionPlan& c) {
        const MixLoudness m = simulateMix(out, in, c);
        if (goalsHold(m)) return true;
        const double miss = std::max(m.deepestDipDb - kMaxDipDb, kQuietestLufs - m.quietestLufs);
        if (miss < bestMiss) bestMiss = miss, best = c;
        return false;
    };
    for (double lead = shortest; lead <= longest + 1e-9; lead += kLeadStepSeconds) {
        TransitionPlan c = p;
        c.outgoingMixSeconds = std::max(out.outroSeconds - lead, out.audibleStartSeconds);
        placeFade(c, out, in, 1.0, b.mixLengthSeconds);
        if (meets(c)) return c;
    }
    // An intro that stays quiet after it first comes near its level: the outgoing holds on
    // under it, its fade later, up to its outro.
    for (double lead = shortest; lead <= longest + 1e-9; lead += kCoarseStepSeconds) {
        TransitionPlan c = p;
        c.outgoingMixSeconds = std::max(out.outroSeconds - lead, out.audibleStartSeconds);
        placeFade(c, out, in, 1.0, b.mixLengthSeconds);
        const double earliest = c.fadeStartSeconds;
        for (double fade = earliest + kCoarseStepSeconds; fade <= out.outroSeconds + 1e-9;
             fade += kCoarseStepSeconds) {
            c.fadeStartSeconds = fade;
            if (meets(c)) return c;
        }
    }
    return best;  // nothing meets the goals: the plan nearest to them
}

bool hasBeat(const audio::SongAnalysis& a) {
    return a.beat.bpm > 0 && a.beat.confidence >= kMinBeatConfidence &&
           a.beat.beatsSeconds.size() >= 8;
}

// The song's beat period around `seconds`: the median interval of the beats near it.
double periodNear(const audio::BeatGrid& g, double seconds) {
    std::vector<double> intervals;
    for (std::size_t i = 1; i < g.beatsSeconds.size(); ++i)
        if (std::abs(g.beatsSeconds[i] - seconds) <= kLocalTempoSeconds)
            intervals.push_back(g.beatsSeconds[i] - g.beatsSeconds[i - 1]);
    if (intervals.size() < 4) return 60.0 / g.bpm;
    const auto mid = intervals.begin() + static_cast<std::ptrdiff_t>(intervals.size() / 2);
    std::nth_element(intervals.begin(), mid, intervals.end());
    return *mid;
}

// Beat `k` of the song's grid, carried on past its last beat at the period there.
double beatAt(const audio::BeatGrid& g, long k) {
    const auto n = static_cast<long>(g.beatsSeconds.size());
    if (k < n) return g.beatsSeconds[static_cast<std::size_t>(std::max(0L, k))];
    const double last = g.beatsSeconds.back();
    return last + static_cast<double>(k - n + 1) * periodNear(g, last);
}

// Beat index `k` begins a phrase of `beats` (counted from the first downbeat).
bool beginsPhrase(const audio::BeatGrid& g, long k, int beats) {
    if (beats <= 1) return true;
    if (g.firstDownbeat < 0 || k < g.firstDownbeat) return false;
    return (k - g.firstDownbeat) % beats == 0;
}

// The nearest beat at or after `seconds`, or the last one.
long beatFrom(const audio::BeatGrid& g, double seconds) {
    const auto it = std::lower_bound(g.beatsSeconds.begin(), g.beatsSeconds.end(), seconds);
    return static_cast<long>(it - g.beatsSeconds.begin());
}

long nearestBeat(const audio::BeatGrid& g, double seconds) {
    long k = beatFrom(g, seconds);
    if (k > 0 && std::abs(beatAt(g, k - 1) - seconds) < std::abs(beatAt(g, k) - seconds)) --k;
    return k;
}

// The bass changes hands on the bar's first beat nearest `middle`, within two beats of it, or
// else on the nearest beat.
double swapBeat(const audio::BeatGrid& g, double middle, double period) {
    const long near = nearestBeat(g, middle);
    long best = near;
    for (long k = std::max(0L, near - 2); k <= near + 2; ++k)
        if (beginsPhrase(g, k, g.beatsPerBar) && std::abs(beatAt(g, k) - middle) <= 2 * period &&
            (!beginsPhrase(g, best, g.beatsPerBar) ||
             std::abs(beatAt(g, k) - middle) < std::abs(beatAt(g, best) - middle)))
            best = k;
    return beatAt(g, best);
}

std::optional<TransitionPlan> beatPlan(const TransitionSong& outgoing,
                                       const TransitionSong& incoming, const MixBounds& b,
                                       const TransitionPlan& level) {
    const audio::SongAnalysis& out = *outgoing.analysis;
    const audio::SongAnalysis& in = *incoming.analysis;
    if (!hasBeat(out) || !hasBeat(in)) return std::nullopt;
    const audio::BeatGrid& og = out.beat;
    const audio::BeatGrid& ig = in.beat;
    const double start = level.incomingStartSeconds;

    // The incoming's first downbeat (or beat) after its start, and its period there.
    long first = beatFrom(ig, start);
    const bool bars = og.firstDownbeat >= 0 && ig.firstDownbeat >= 0;
    while (bars && first < static_cast<long>(ig.beatsSeconds.size()) && !ig.isDownbeat(first))
        ++first;
    if (first >= static_cast<long>(ig.beatsSeconds.size())) return std::nullopt;
    const double landing = ig.beatsSeconds[static_cast<std::size_t>(first)];
    const double inPeriod = periodNear(ig, landing);
    const double outPeriod = periodNear(og, level.outgoingMixSeconds);

    // The incoming's beats on the outgoing's, or on every other one, or twice per one.
    double rate = 0;
    for (double beatsPerBeat : {1.0, 2.0, 0.5}) {
        const double r = inPeriod / (outPeriod * beatsPerBeat);
        if (rate == 0 || std::abs(r - 1) < std::abs(rate - 1)) rate = r;
    }
    if (std::abs(rate - 1) > kMaxTempoGap) return std::nullopt;

    // The anchor: an outgoing beat beginning the longest phrase found near the level's mix point,
    // the incoming started so that its first downbeat lands on it. Earlier rather than later:
    // the level plan's point is the latest at which the incoming's intro is there in time.
    const double lead = (landing - start) / rate;
    const double target = level.outgoingMixSeconds + lead;
    for (int phrase : bars ? std::vector<int>{16, 8, 4} : std::vector<int>{1}) {
        const double reach = (phrase >= 8 ? 8 : phrase) * outPeriod;
        for (long k = nearestBeat(og, target) + 1; k >= 0; --k) {
            const double anchor = beatAt(og, k);
            if (anchor > target + 0.5 * outPeriod) continue;
            if (anchor < target - reach) break;
            if (!beginsPhrase(og, k, phrase)) continue;
            TransitionPlan p = level;
            p.kind = TransitionKind::Beat;
            p.outgoingMixSeconds = anchor - lead;
            if (p.outgoingMixSeconds < out.audibleStartSeconds) break;
            // The fade as long after the start as in the level plan (at least the intro's rise
            // at this rate), on a beat of the outgoing's.
            placeFade(p, out, in, rate, b.mixLengthSeconds);
            p.fadeStartSeconds = std::max(
                p.fadeStartSeconds,
                std::min(p.outgoingMixSeconds + level.fadeStartSeconds - level.outgoingMixSeconds,
                         out.outroSeconds));
            p.fadeStartSeconds = beatAt(og, beatFrom(og, p.fadeStartSeconds - 1e-6));
            if (!goalsHold(simulateMix(out, in, p)) && goalsHold(simulateMix(out, in, level)))
                continue;
            BeatMatch m;
            m.tempoRatio = rate;
            m.anchorSeconds = anchor;
            m.phraseBeats = phrase;
            const double gone =
                std::min(p.fadeStartSeconds + p.fadeLengthSeconds, out.audibleEndSeconds);
            const double overlapEnd = std::max(gone, p.outgoingMixSeconds);
            m.bassSwapSeconds = swapBeat(og, (p.outgoingMixSeconds + overlapEnd) / 2, outPeriod);
            m.easeStartSeconds = start + (overlapEnd - p.outgoingMixSeconds) * rate;
            m.easeLengthSeconds = kEaseBeats * inPeriod;
            p.beat = m;
            return p;
        }
    }
    return std::nullopt;
}

}  // namespace

TransitionPlan planTransition(const TransitionSong& outgoing, const TransitionSong& incoming,
                              const MixBounds& bounds, bool beatMix) {
    if (!hasLevel(outgoing, bounds.mixStartSeconds) || !hasLevel(incoming, bounds.mixStartSeconds))
        return classicPlan(outgoing, incoming, bounds);
    const TransitionPlan level = levelPlan(outgoing, incoming, bounds);
    if (beatMix)
        if (auto beat = beatPlan(outgoing, incoming, bounds, level)) return *beat;
    return level;
}

MixLoudness simulateMix(const audio::SongAnalysis& out, const audio::SongAnalysis& in,
                        const TransitionPlan& p) {
    const double rate = p.beat ? p.beat->tempoRatio : 1.0;
    const double from = p.outgoingMixSeconds;
    const double introAt = from + std::max(0.0, in.introSeconds - p.incomingStartSeconds) / rate;
    const double to = std::max(p.fadeStartSeconds + p.fadeLengthSeconds, introAt);
    const double reference = std::min(out.loudnessLufs, in.loudnessLufs);
    MixLoudness m;
    for (double t = from; t <= to + 1e-9; t += audio::kEnvelopeHopSeconds) {
        double gainDb = 0;
        if (t >= p.fadeStartSeconds + p.fadeLengthSeconds)
            gainDb = -INFINITY;
        else if (t > p.fadeStartSeconds)
            gainDb = kFadeFloorDb * (t - p.fadeStartSeconds) / p.fadeLengthSeconds;
        const double outPower = std::isinf(gainDb) ? 0 : powerOf(out.envelope.at(t) + gainDb);
        const double inPower = powerOf(in.envelope.at(p.incomingStartSeconds + (t - from) * rate));
        const double lufs = 10 * std::log10(std::max(outPower + inPower, 1e-30));
        m.quietestLufs = std::min(m.quietestLufs, lufs);
        m.deepestDipDb = std::max(m.deepestDipDb, reference - lufs);
    }
    return m;
}

}  // namespace player
