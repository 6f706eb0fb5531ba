#pragma once
// AudioGraph on the mixing engine: a voice with its own decode thread feeding a ring that the
// output drains. The decode thread starts when the file is rendered and decodes one block
// ahead (the pre-roll), so a Run sounds at once; the rest is decoded once the voice runs.
#include <atomic>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/audio/audio_graph.h"
#include "platform/audio/crossover.h"
#include "platform/audio/duration_probe.h"
#include "platform/audio/engine.h"
#include "platform/audio/spsc_ring.h"

namespace platform::audio {

// Linear gain of a volume in hundredths of a decibel; -10000 and below are silence.
float gainOfVolume(std::int32_t hundredthsDb);

// Decode threads still running, those of stopped voices included (they end on their own).
int decodeThreadsRunning();

// Shared by the graph and the voice's decode thread: a stop never waits for the thread, which
// ends at its next read and lets go of the voice (and its decoder) itself.
class Voice final : public MixSource, public std::enable_shared_from_this<Voice> {
  public:
    Voice(std::shared_ptr<Engine> engine, std::string path, MediaKind kind, std::string soundfont,
          double durationSeconds);
    ~Voice() override;

    // Starts decoding the first block on the voice's own thread.
    void preroll();
    // False when the engine has no free slot. The first frame is mixed at output frame
    // `atFrame`, or at once when that has passed (the default).
    bool run(std::int64_t atFrame = kNow, bool joined = false);
    void pause();
    // Ramps out, leaves the mix and tells the decode thread to end, without waiting for it.
    void stop();
    void setGain(float gain) { targetGain_.store(gain, std::memory_order_relaxed); }
    // The gain curve on top of the gain; read by the output for every sample.
    void setFade(FadeShape shape, std::int64_t startFrame, std::int64_t lengthFrames);
    // The low band's curve; read by the output for every sample while set.
    void setBassFade(const BassFade& fade);
    // Decodes afresh from the position the next run starts from, stretched to the plan.
    void setTempo(const TempoPlan& plan);
    // A seek after the first run drops the tempo plan.
    void seek(double seconds);
    double positionSeconds() const;
    // The output frame at which the file frame at `seconds` is mixed, playing on as now;
    // false while the voice is not running or a seek is still on its way.
    bool frameAt(double seconds, std::int64_t* frame) const;

    static constexpr std::int64_t kNow = INT64_MIN;

    void mixInto(float* out, std::size_t frames) noexcept override;
    bool sounding() const noexcept override;
    bool starved() const noexcept override;

  private:
    // `outFrame`: the output frame of out[0].
    void mixFrom(float* out, std::size_t frames, std::int64_t outFrame) noexcept;
    void decodeLoop();
    void kick();
    std::size_t mixAvailable(float* out, std::size_t frames, std::int64_t outFrame) noexcept;
    // One frame of the gain ramp; false when the ramp has ended a pause here instead.
    bool stepRamp() noexcept;
    // Ramped out for a pause: the rest of the ring stays where it is.
    bool rampedOutForPause() const noexcept;
    // The fade curve's gain at an output frame.
    float fadeAt(FadeShape shape, std::int64_t frame) const noexcept;
    // The bass swap's path: every frame through the crossover, under the fade curve `shape`.
    std::size_t mixBassFaded(const float* in, float* o, std::size_t n, FadeShape shape,
                             std::int64_t outFrame) noexcept;
    bool adoptGeneration() noexcept;
    // A new decode from file frame `frame`, under `plan`.
    void request(std::int64_t frame, const TempoPlan& plan);
    // Where the next run starts, in file frames.
    std::int64_t nextFileFrame() const;
    // Ring positions (file frames while nothing is stretched) to file frames and back.
    std::int64_t fileFrameOf(std::int64_t ringFrame) const;
    std::int64_t ringFrameOf(double seconds) const;
    bool waitForDecoder(std::size_t wanted);

    // Kept alive by the graph while it uses the voice, and by the output while it mixes it; the
    // decode thread never touches it, so a stopped voice's thread never holds the engine open.
    Engine* const engine_;
    const std::string path_, soundfont_;
    const MediaKind kind_;
    const double duration_;
    const int rate_;
    SpscRing ring_;

    // Control, set by the graph's thread.
    std::atomic<float> targetGain_{1.0f};
    // The fade: shape last, so the output sees a whole curve once it sees the shape.
    std::atomic<std::int64_t> fadeStart_{0}, fadeLength_{1};
    std::atomic<int> fadeShape_{static_cast<int>(FadeShape::None)};
    std::atomic<std::int64_t> bassStart_{0}, bassLength_{1};
    std::atomic<int> bassShape_{static_cast<int>(FadeShape::None)};
    std::atomic<bool> paused_{true};
    std::atomic<bool> released_{false};           // run once: decode past the pre-roll
    std::atomic<std::int64_t> startFrame_{kNow};  // output frame of the (next) start
    std::atomic<std::uint32_t> requestGen_{0};    // bumped by every seek
    std::atomic<std::int64_t> requestFrame_{0};   // the latest seek's target

    // Published by the decode thread.
    std::atomic<std::uint32_t> producedGen_{0};  // the seek the ring's new data answers
    std::atomic<std::uint64_t> genStart_{0};     // ring index where that data begins
    std::atomic<std::int64_t> genBase_{0};       // frame position of that data's first frame
    std::atomic<std::uint32_t> endGen_{~0u};     // the decoder reached the end in this seek

    // Published by the output.
    std::atomic<std::uint32_t> consumedGen_{0};
    std::atomic<std::int64_t> playedFrames_{0};  // position of the next frame to be mixed
    std::atomic<std::int64_t> baseFrames_{0};    // where the current seek began
    std::atomic<std::int64_t> endFrame_{-1};     // position where the file ran out
    std::atomic<bool> silent_{true};             // gain at 0 and staying there
    std::atomic<bool> joined_{false};  // the next first frame sounds at its gain, not ramped
    std::atomic<std::int64_t> silentSinceNs_{0};  // when it last fell silent (steadyNanoseconds)
    // The position last reported, in its seek, so that a report never goes back: the queue's
    // estimate starts afresh at each mix and when the voice falls silent.
    mutable std::atomic<std::int64_t> reportedFrames_{0};
    mutable std::atomic<std::uint32_t> reportedGen_{~0u};
    // Output frame minus file frame while playing on: where each file frame is mixed. The
    // output measures it as it mixes (clockOffset_, in the run offsetRun_ counts); until it has
    // mixed in the latest run, that run's plan stands (startOffset_, written by run only).
    std::atomic<std::int64_t> clockOffset_{0};
    std::atomic<std::uint32_t> offsetRun_{0};
    std::atomic<std::int64_t> startOffset_{0};
    std::atomic<std::uint32_t> runs_{0};

    // The tempo plan of the latest request and the file frame it starts from (the graph's
    // thread), and the plan handed to the decode thread (under mutex_).
    TempoPlan plan_;
    std::int64_t planFrom_ = 0;
    bool stretched_ = false;
    TempoPlan requestPlan_;

    // Output-thread state.
    std::uint32_t outGen_ = 0;
    Crossover crossover_;
    float bassWet_ = 0;  // from the plain sound (0) to the crossover's (1), ramped
    float gain_ = 0, rampTarget_ = 0, rampStep_ = 0;
    int rampLeft_ = 0;

    // Decode thread.
    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false, kicked_ = false;
    std::atomic<bool> cancel_{false};  // set with quit_; ends the decoder's reads
    std::thread thread_;
    bool inMix_ = false;
};

class EngineGraph : public AudioGraph {
  public:
    // `soundfont` empty: MIDI files are refused, with `soundfontProblem` as the reason.
    EngineGraph(std::shared_ptr<Engine> engine, std::string soundfont,
                std::string soundfontProblem);
    ~EngineGraph() override;

    void open(const QString& path) override;
    void run() override;
    void runAt(std::int64_t outputFrame) override;
    void runJoined(std::int64_t outputFrame) override;
    std::int64_t outputFrameAt(double seconds) const override;
    void pause() override;
    void stop() override;
    double duration() const override { return duration_; }
    double position() const override;
    void seek(double seconds) override;
    void setVolume(std::int32_t hundredthsDb) override;
    std::int32_t volume() const override { return volume_; }
    void setFade(FadeShape shape, std::int64_t outputFrame, double seconds) override;
    void setTrim(std::int32_t hundredthsDb) override;
    void setTempo(const TempoPlan& plan) override;
    void setBassFade(const BassFade& fade) override;

  private:
    std::shared_ptr<Engine> engine_;
    std::string soundfont_, soundfontProblem_;
    std::shared_ptr<Voice> voice_;
    double duration_ = 0;
    void applyGain();

    std::int32_t volume_ = kVolumeFull, trim_ = 0;
    FadeShape fadeShape_ = FadeShape::None;
    std::int64_t fadeStart_ = 0, fadeLength_ = 1;
    BassFade bassFade_;
};

}  // namespace platform::audio
