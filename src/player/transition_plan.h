#pragma once
// How one song hands over to the next, planned on their analyses: where the incoming song
// starts under the outgoing one, when and how long the outgoing fades, and, for two songs with a
// steady beat, how the incoming is tempo-matched onto the outgoing's bars and where the bass
// changes hands. Pure rules; the player and the render carry the plan out.
#include <optional>

#include "platform/audio/song_analysis.h"

namespace player {

// One side of a transition: the song's analysis, if there is one, and its length as the deck
// knows it.
struct TransitionSong {
    const std::optional<platform::audio::SongAnalysis>& analysis;
    double durationSeconds = 0;
};

// The user's bounds: MixStart and MixLength.
struct MixBounds {
    double mixStartSeconds = 10;  // how long before the outgoing's end the incoming starts
    double mixLengthSeconds = 3;  // how long the outgoing's fade lasts
};

enum class TransitionKind {
    Classic,  // on the audible ends, as without level or beat: no usable analysis
    Level,    // on the outgoing's outro and the incoming's intro
    Beat,     // on the level, and tempo-matched onto the outgoing's bars
};

struct BeatMatch {
    double tempoRatio = 1;         // the incoming's playing rate through the overlap
    double anchorSeconds = 0;      // into the outgoing: where the incoming's first downbeat lands
    int phraseBeats = 4;           // the anchor begins a phrase of 16, 8 or 4 beats (1: on a beat)
    double bassSwapSeconds = 0;    // into the outgoing, on one of its beats
    double easeStartSeconds = 0;   // into the incoming: the outgoing has gone, the rate eases to 1
    double easeLengthSeconds = 0;  // of the incoming's own time
};

struct TransitionPlan {
    TransitionKind kind = TransitionKind::Classic;
    double outgoingMixSeconds = 0;    // into the outgoing: the incoming starts here
    double incomingStartSeconds = 0;  // into the incoming: where it starts (its audible start)
    double fadeStartSeconds = 0;      // into the outgoing
    double fadeLengthSeconds = 0;
    std::optional<BeatMatch> beat;  // for Beat only
};

// The beat mix needs a beat this sure on both songs...
inline constexpr double kMinBeatConfidence = 0.5;
// ...and tempi this close (after doubling or halving one).
inline constexpr double kMaxTempoGap = 0.08;
// The mix's goals: never this far below the quieter song's integrated loudness, never quieter.
inline constexpr double kMaxDipDb = 10;
inline constexpr double kQuietestLufs = -50;
// How far the incoming may be started before the outgoing's outro for its intro to be there.
inline constexpr double kLongestLeadSeconds = 30;

// `beatMix`: plan a beat mix where both songs allow it.
TransitionPlan planTransition(const TransitionSong& outgoing, const TransitionSong& incoming,
                              const MixBounds& bounds, bool beatMix);

// The mix's loudness through a plan, simulated on the songs' loudness envelopes: the outgoing
// falls in equal decibel steps to -50 dB over the fade, the incoming plays at full level (at
// the plan's rate through the overlap).
struct MixLoudness {
    double deepestDipDb = 0;         // the quieter song's integrated loudness less the quietest
    double quietestLufs = INFINITY;  // window of the mix, from the incoming's start to the end
                                     // of the fade or of the incoming's intro
};
MixLoudness simulateMix(const platform::audio::SongAnalysis& outgoing,
                        const platform::audio::SongAnalysis& incoming, const TransitionPlan& plan);

}  // namespace player
