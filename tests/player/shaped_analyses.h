#pragma once
// Analyses as the analyser makes them, from loudness envelopes drawn here: songs that simply
// start and stop, songs with a slow fade-in and a long exponential tail, with a steady beat.
#include <algorithm>
#include <cmath>

#include "platform/audio/song_analysis.h"

namespace shaped {

namespace audio = platform::audio;

struct Shape {
    double seconds = 180;
    double lufs = -12;
    double riseSeconds = 0;      // from -60 LUFS up to its level
    double fallDbPerSecond = 0;  // 0: stops dead; else the tail falls this fast
    double tailSeconds = 0;      // how long before the end the tail begins
    double quietSeconds = 0;     // after the rise, a second and then this long 13 dB under
};

// An analysis as the analyser makes it, from an envelope drawn to `s`.
inline audio::SongAnalysis song(const Shape& s) {
    audio::SongAnalysis a;
    a.durationSeconds = s.seconds;
    a.silent = false;
    a.loudnessLufs = s.lufs;
    const auto hops = static_cast<std::size_t>(std::ceil(s.seconds / audio::kEnvelopeHopSeconds));
    const double tailFrom = s.seconds - s.tailSeconds;
    bool started = false;
    for (std::size_t i = 0; i < hops; ++i) {
        const double t = audio::LoudnessEnvelope::centreSeconds(i);
        double v = s.lufs;
        if (t < s.riseSeconds) v = -60 + (s.lufs + 60) * std::max(0.0, t) / s.riseSeconds;
        if (t > s.riseSeconds + 1 && t < s.riseSeconds + 1 + s.quietSeconds) v = s.lufs - 13;
        if (s.fallDbPerSecond > 0 && t > tailFrom) v = s.lufs - s.fallDbPerSecond * (t - tailFrom);
        v = std::max(v, static_cast<double>(audio::kEnvelopeFloorLufs));
        a.envelope.lufs.push_back(static_cast<float>(v));
        if (v > -50 && !started) a.audibleStartSeconds = std::max(0.0, t), started = true;
        if (v > -50) a.audibleEndSeconds = std::min(s.seconds, t + audio::kEnvelopeHopSeconds);
    }
    if (s.fallDbPerSecond == 0) a.audibleEndSeconds = s.seconds;
    a.introSeconds = audio::introSecondsOf(a.envelope, a.loudnessLufs, a.audibleStartSeconds,
                                           a.audibleEndSeconds);
    a.outroSeconds =
        audio::outroSecondsOf(a.envelope, a.loudnessLufs, a.introSeconds, a.audibleEndSeconds);
    return a;
}

// A steady beat from `firstBeat` to the song's end; the bar begins on beat `downbeat`.
inline void giveBeat(audio::SongAnalysis& a, double bpm, double firstBeat = 0.25, int downbeat = 1,
                     double confidence = 0.9) {
    a.beat.bpm = bpm;
    a.beat.confidence = confidence;
    a.beat.firstDownbeat = downbeat;
    for (double t = firstBeat; t < a.durationSeconds; t += 60.0 / bpm)
        a.beat.beatsSeconds.push_back(t);
}

}  // namespace shaped
