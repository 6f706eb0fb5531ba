#pragma once
// The mix on the music: where a song's sound really begins and ends, the shape of the fades and
// the level that matches songs in loudness. Pure rules over a song's analysis; a song without
// one mixes on its file's ends at its own level.
#include <QString>
#include <cstdint>
#include <optional>

#include "platform/audio/song_analysis.h"

namespace player {

enum class FadeCurve {
    Db,     // the outgoing song falls in equal decibel steps on the ticks
    Power,  // quarter-sine out, matching curve in: two unrelated songs keep their summed power
    S,      // a smooth S-shaped fade out; the incoming song at full volume
};

// Stored as "db", "power", "s"; anything else is nothing (the caller keeps the default).
std::optional<FadeCurve> fadeCurveFromText(const QString& text);
QString fadeCurveText(FadeCurve curve);

struct MixOptions {
    bool smartMix = false;
    FadeCurve curve = FadeCurve::Db;
    bool loudnessMatch = false;
    // With the smart mix: two songs with a steady beat are joined on it, tempo-matched, with a
    // bass swap.
    bool beatMix = false;
    // An album's next track starts on the frame where the track before it ends.
    bool gapless = false;
};

inline constexpr double kTargetLufs = -18;
inline constexpr double kMaxLoudnessOffsetDb = 12;
// A raised song's highest sample may go this far over full scale; the master limiter holds it.
inline constexpr double kLimiterHeadroomDb = 3;

struct AudibleSpan {
    double startSeconds = 0;
    double endSeconds = 0;
};

// The span the smart mix times a song on; nothing when the file's own ends apply: no analysis,
// a silent file, an analysis that does not fit the file, or audible sound shorter than the mix.
std::optional<AudibleSpan> smartSpanOf(const std::optional<platform::audio::SongAnalysis>& a,
                                       double durationSeconds, double mixStartSeconds);

// The volume offset in hundredths of a decibel that brings the song to kTargetLufs: its
// ReplayGain track gain when the tags have one, else the analysis; within ±kMaxLoudnessOffsetDb
// and never raising its peak past kLimiterHeadroomDb over full scale. 0 when unknown.
std::int32_t loudnessOffsetOf(const std::optional<platform::audio::SongAnalysis>& a);

}  // namespace player
