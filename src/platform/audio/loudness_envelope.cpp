/*
 * Turns stereo frames into one loudness value per hop, then finds the intro and outro by comparing
 * those values with the song's integrated loudness. LoudnessMeter feeds libebur128 and appends to
 * the envelope as each hop fills. Take the envelope only after the last `add`, since that closes a
 * partial hop and moves the values out.
 */
#include "platform/audio/loudness_envelope.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/audio/audio_graph.h"

namespace platform::audio {

double LoudnessEnvelope::at(double seconds) const {
    // Inverse of `centreSeconds`: 1.0 s gives round(1.2 / 0.1) - 1 = 11, whose centre is 1.2 - 0.2
    // = 1.0 s.
    const double i = std::round((seconds + kShortTermSeconds / 2) / kEnvelopeHopSeconds) - 1;
    // Written as !(i >= 0) so that NaN is caught too, before the cast to an index.
    if (!(i >= 0) || i >= static_cast<double>(lufs.size())) return kEnvelopeFloorLufs;
    return lufs[static_cast<std::size_t>(i)];
}

struct LoudnessMeter::State {
    ebur128_state* meter = nullptr;
    std::size_t hopFrames = 0, inHop = 0;
    LoudnessEnvelope envelope;
    ~State() {
        if (meter) ebur128_destroy(&meter);
    }
    void closeHop() {
        double st = 0;
        const bool ok = ebur128_loudness_momentary(meter, &st) == EBUR128_SUCCESS;
        // Digital silence measures as minus infinity, so it is stored as the floor.
        envelope.lufs.push_back(ok && std::isfinite(st)
                                    ? std::max(kEnvelopeFloorLufs, static_cast<float>(st))
                                    : kEnvelopeFloorLufs);
        inHop = 0;
    }
};

LoudnessMeter::LoudnessMeter(int sampleRate) : s_(std::make_unique<State>()) {
    s_->meter =
        ebur128_init(2, static_cast<unsigned long>(sampleRate), EBUR128_MODE_I | EBUR128_MODE_M);
    if (!s_->meter) throw AudioError("Out of memory");
    s_->hopFrames = static_cast<std::size_t>(std::lround(sampleRate * kEnvelopeHopSeconds));
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add(const float* frames, std::size_t count) {
    State& s = *s_;
    while (count > 0) {
        // Never crosses a hop's end: with 4800-frame hops and 4000 already in, a block of 1000 is
        // split into 800 and 200.
        const std::size_t n = std::min(count, s.hopFrames - s.inHop);
        ebur128_add_frames_float(s.meter, frames, n);
        frames += 2 * n;
        count -= n;
        if ((s.inHop += n) == s.hopFrames) s.closeHop();
    }
}

double LoudnessMeter::integratedLufs() const {
    double lufs = 0;
    if (ebur128_loudness_global(s_->meter, &lufs) == EBUR128_SUCCESS && std::isfinite(lufs))
        return lufs;
    return NAN;
}

LoudnessEnvelope LoudnessMeter::takeEnvelope() {
    if (s_->inHop > 0) s_->closeHop();  // the last, shorter hop
    return std::move(s_->envelope);
}

namespace {

// The first (or last) window at or above `lufs`.
std::optional<std::size_t> windowAtOrAbove(const LoudnessEnvelope& e, double lufs, bool last) {
    const std::size_t n = e.lufs.size();
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = last ? n - 1 - k : k;
        if (e.lufs[i] >= lufs) return i;
    }
    return std::nullopt;
}

}  // namespace

double introSecondsOf(const LoudnessEnvelope& e, double integratedLufs, double audibleStartSeconds,
                      double audibleEndSeconds) {
    double t = audibleStartSeconds;
    if (std::isfinite(integratedLufs))
        if (const auto i = windowAtOrAbove(e, integratedLufs - kIntroBelowDb, false))
            t = LoudnessEnvelope::centreSeconds(*i);
    // The inner max keeps the bounds ordered, which std::clamp requires. It also lifts the first
    // window's centre, -0.1 s, to the audible start.
    t = std::clamp(t, audibleStartSeconds, std::max(audibleStartSeconds, audibleEndSeconds));
    return t - audibleStartSeconds < kPlainEdgeSeconds ? audibleStartSeconds : t;
}

double outroSecondsOf(const LoudnessEnvelope& e, double integratedLufs, double introSeconds,
                      double audibleEndSeconds) {
    double t = audibleEndSeconds;
    // Searched from the back, so a quiet passage mid-song is not taken for the outro. At -10 LUFS
    // integrated, the last window at or above -22 decides.
    if (std::isfinite(integratedLufs))
        if (const auto i = windowAtOrAbove(e, integratedLufs - kOutroBelowDb, true))
            t = LoudnessEnvelope::centreSeconds(*i) + kEnvelopeHopSeconds / 2;
    t = std::clamp(t, std::min(introSeconds, audibleEndSeconds), audibleEndSeconds);
    return audibleEndSeconds - t < kPlainEdgeSeconds ? audibleEndSeconds : t;
}

}  // namespace platform::audio
