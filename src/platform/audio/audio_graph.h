#pragma once
// One playable sound: the deck's and the duration probe's view of the engine.
// Every failure is an AudioError thrown to the caller.
#include <QString>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "platform/audio/tempo_plan.h"

namespace platform::audio {

struct AudioError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Volumes are hundredths of a decibel: 0 full, -10000 silent.
inline constexpr std::int32_t kVolumeFull = 0;
inline constexpr std::int32_t kVolumeSilent = -10000;
// A trim, on top of the volume, in hundredths of a decibel.
inline constexpr std::int32_t kTrimLimit = 1200;

// Gain curves a graph can follow on top of its volume, computed for every sample.
enum class FadeShape {
    None,      // gain 1
    PowerOut,  // cos of a quarter turn: 1 to 0
    PowerIn,   // sin of a quarter turn: 0 to 1; with PowerOut the summed power stays
    SOut,      // raised cosine: 1 to 0, flat at both ends
};
// The curve's gain at `t` in [0, 1] of its length (clamped outside).
float fadeGain(FadeShape shape, double t);

// The low band's gain curve of a bass swap, on the output clock: below the crossover (about
// 150 Hz) the sound follows `shape` (PowerOut hands the bass over, PowerIn takes it) from frame
// `startFrame` for `lengthFrames`, holding its first gain before and its last after; above it
// only the graph's volume and fade apply. None: no crossover at all.
struct BassFade {
    FadeShape shape = FadeShape::None;
    std::int64_t startFrame = 0;
    std::int64_t lengthFrames = 0;
    bool operator==(const BassFade&) const = default;
};

class AudioGraph {
  public:
    virtual ~AudioGraph() = default;
    // Ready to play the file from 0, or AudioError. The start of the file is decoded ahead
    // (pre-rolled), so a Run sounds within one output period.
    virtual void open(const QString& path) = 0;
    // Returns at once; plays from the current position, or resumes a paused graph.
    virtual void run() = 0;
    // Like Run, but the first frame is mixed at frame `outputFrame` of the engine's output
    // clock (at once when that has passed): a start exact to the sample. The position put
    // before it is where the sound begins. Pause or Stop before that frame cancels it; until
    // then the graph is silent and its position stays.
    virtual void runAt(std::int64_t outputFrame) = 0;
    // Like RunAt, for a sound that continues another one ending on that frame: its first frame
    // sounds at the graph's full gain, without the ramp in from silence that keeps any other
    // start from clicking.
    virtual void runJoined(std::int64_t outputFrame) { runAt(outputFrame); }
    // The output frame at which this running graph, playing on without a gap, mixes the frame
    // `seconds` from the start of its file: the frame to give another graph's RunAt so that
    // it sounds at that point of this one. AudioError when the graph is not playing.
    virtual std::int64_t outputFrameAt(double seconds) const = 0;
    // Sound stops, position kept.
    virtual void pause() = 0;
    // Sound stops; the graph is discarded afterwards.
    virtual void stop() = 0;
    // Seconds.
    virtual double duration() const = 0;
    // Seconds from the start as heard; at least the duration once the file has played out.
    virtual double position() const = 0;
    virtual void seek(double seconds) = 0;
    // Outside [-10000, 0] is an AudioError. Takes effect at once (ramped, never clicks).
    virtual void setVolume(std::int32_t hundredthsDb) = 0;
    virtual std::int32_t volume() const = 0;
    // A gain curve starting at frame `outputFrame` of the output clock and lasting `seconds`:
    // before it the curve's first gain holds, after it its last. None takes it away.
    virtual void setFade(FadeShape shape, std::int64_t outputFrame, double seconds) = 0;
    // A gain on top of the volume, in hundredths of a decibel; outside [-kTrimLimit,
    // kTrimLimit] is an AudioError. Ramped like the volume.
    virtual void setTrim(std::int32_t hundredthsDb) = 0;
    // Put before Run or RunAt: from its position the song plays to the plan, time-stretched
    // without a change of pitch, its first frame still heard first; Position and OutputFrameAt
    // stay in the song's own seconds (exact to a millisecond). Open, or a seek after a run,
    // drops it; a seek before the run keeps it. Ignored where a graph cannot stretch.
    virtual void setTempo(const TempoPlan& plan) { (void)plan; }
    // The bass swap's low-band curve, put at any time (with None, taken away). Ignored where a
    // graph has no crossover.
    virtual void setBassFade(const BassFade& fade) { (void)fade; }
};

class AudioGraphFactory {
  public:
    virtual ~AudioGraphFactory() = default;
    // An empty graph: position 0 until a file is rendered.
    virtual std::unique_ptr<AudioGraph> create() = 0;
};

}  // namespace platform::audio
