#pragma once
// A song's frames time-stretched to a tempo plan with its pitch kept, made on the decode thread
// (Rubber Band in its real-time mode; never in the audio callback). The stretcher's start is
// padded and its delay trimmed, so the first frame out is the file frame the stretch starts
// from. Once the plan is back at ratio 1 the output crosses over to the plain decode, placed
// where the plan puts it (within a millisecond, where it best matches the stretched sound), and
// the stretcher rests: a stretch costs only while it stretches.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/audio_graph.h"
#include "platform/audio/decoder.h"

namespace RubberBand {
class RubberBandStretcher;
}

namespace platform::audio {

// Whether a song started at file frame `from` has anything to stretch under the plan.
bool tempoPlanStretches(const TempoPlan& plan, std::int64_t from, int rate);

class TempoStretch {
  public:
    explicit TempoStretch(int rate);
    ~TempoStretch();
    TempoStretch(const TempoStretch&) = delete;
    TempoStretch& operator=(const TempoStretch&) = delete;

    // Starts afresh at file frame `from` of `source`, which reads from there on.
    void start(Decoder* source, const TempoPlan& plan, std::int64_t from);
    // Up to `frames` interleaved stereo frames of the stretched song; 0 only at its end.
    std::size_t read(float* out, std::size_t frames);

  private:
    enum class Phase { Stretching, HandingOver, Fading, Plain };
    void feedBlock();
    // The crossfade into the plain decode, once the output has reached handOverOutput_.
    void handOver();
    std::size_t readStretched(float* out, std::size_t frames);

    const int rate_;
    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher_;
    Decoder* source_ = nullptr;
    TempoPlan plan_;
    Phase phase_ = Phase::Plain;
    std::int64_t from_ = 0;
    std::int64_t fed_ = 0;         // the next file frame to feed the stretcher
    std::int64_t emitted_ = 0;     // frames given out since the start
    std::size_t toDiscard_ = 0;    // of the stretcher's start delay
    std::int64_t endOutput_ = -1;  // frames out in all, once the song's end is fed
    bool fedAll_ = false;
    double timeRatio_ = 0;
    // The hand-over: from output frame handOverOutput_ (counted from the start) the stretched
    // sound crossfades into the plain decode (fade_), which then plays on.
    std::int64_t handOverOutput_ = 0;
    std::vector<float> plain_;  // what was fed since the hand-over began, interleaved
    std::size_t plainRead_ = 0;
    std::vector<float> fade_;
    std::size_t fadeRead_ = 0;
    std::vector<float> block_, left_, right_, outLeft_, outRight_;
};

}  // namespace platform::audio
