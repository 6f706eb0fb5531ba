#pragma once
// A song's frames time-stretched to a tempo plan with its pitch kept, made on the decode thread
// (never in the audio callback): overlap-add of short Hann windows at a fixed output hop, each
// window taken from where the plan puts its output time, moved by a few milliseconds to where it
// best continues the window before it (searched on a decimated mono copy). The first frame out is
// the file frame the stretch starts from. Once the plan is back at ratio 1 the output crosses over
// to the plain decode, placed where the plan puts it (within a millisecond, where it best matches
// the stretched sound), and the stretcher rests: a stretch costs only while it stretches.
#include <cstdint>
#include <vector>

#include "platform/audio/audio_graph.h"
#include "platform/audio/decoder.h"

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
    // Feeds until the file frames before `frame` are in, or the song has ended.
    void feedUntil(std::int64_t frame);
    // Both channels of file frame `frame`, silence past the song's end.
    const float* frameAt(std::int64_t frame) const;
    // Overlap-adds the next window into hopOut_.
    void makeHop();
    // Where, within the search around `target`, a window best continues the one before it.
    std::int64_t bestStart(std::int64_t target, std::int64_t continuation);
    // The crossfade into the plain decode, once the output has reached handOverOutput_.
    void handOver();
    std::size_t readStretched(float* out, std::size_t frames);

    const int rate_;
    const std::size_t hop_;     // output frames per window step; the windows are twice as long
    const std::size_t search_;  // how far from the plan's frame a window may start
    Decoder* source_ = nullptr;
    TempoPlan plan_;
    Phase phase_ = Phase::Plain;
    std::int64_t from_ = 0;
    std::int64_t fed_ = 0;         // the next file frame to read from the source
    std::int64_t emitted_ = 0;     // frames given out since the start
    std::int64_t endOutput_ = -1;  // frames out in all, once the song's end is fed
    bool fedAll_ = false;
    std::vector<float> input_;  // the file frames from inputStart_ up to fed_, interleaved
    std::int64_t inputStart_ = 0;
    std::int64_t windowStart_ = 0;  // the file frame the last window began at
    std::int64_t hops_ = 0;         // windows placed since the start
    std::vector<float> rise_;       // the first half of the Hann window
    std::vector<float> hopOut_;
    std::size_t hopRead_ = 0;
    std::vector<float> continuation_, candidates_;
    // The hand-over: from output frame handOverOutput_ (counted from the start) the stretched
    // sound crossfades into the plain decode (fade_), which then plays on.
    std::int64_t handOverOutput_ = 0;
    std::vector<float> plain_;  // what was fed since the hand-over began, interleaved
    std::size_t plainRead_ = 0;
    std::vector<float> fade_;
    std::size_t fadeRead_ = 0;
    std::vector<float> block_;
};

}  // namespace platform::audio
