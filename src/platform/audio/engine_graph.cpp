/*
 * Plays one media file through the mixing engine. EngineGraph checks its callers' arguments,
 * probes a file and makes a Voice for it. The voice's decode thread fills a ring, and the engine
 * drains that ring by calling mixInto, which applies ramps, fades and the bass crossover. A seek
 * or tempo change is a numbered request: requestGen_ is raised by the caller, producedGen_ follows
 * when the decoder answers, and consumedGen_ when the output takes the new data up. Until those
 * agree, the position is the request's target. A file must be opened before it is run.
 */
#include "platform/audio/engine_graph.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "platform/audio/decoder.h"
#include "platform/audio/tempo_stretch.h"
#include "platform/background_thread.h"

namespace platform::audio {

namespace {

// Frames asked of the decoder in one read. Frames are interleaved stereo, so the buffer holds
// twice as many floats: 8192.
constexpr std::size_t kDecodeChunkFrames = 4096;
// Decoded before the first Run: more than the output's first fill (its whole queue, about
// 8200 frames), so the first fill is whole and no gap follows it.
constexpr std::size_t kPrerollFrames = 3 * kDecodeChunkFrames;
// How long the manual backend waits for a decoder before it gives up on a stuck file.
constexpr auto kManualWaitLimit = std::chrono::seconds(10);
// Where the bass swap divides a song's lows from the rest.
constexpr double kCrossoverHz = 150.0;

}  // namespace

// Outside 0 to 1 a curve holds its end values. PowerOut and PowerIn are cosine and sine of the
// same angle, so their squares add up to 1: halfway both give about 0.707. SOut gives 0.5 halfway,
// and None gives 1 everywhere.
float fadeGain(FadeShape shape, double t) {
    t = std::clamp(t, 0.0, 1.0);
    constexpr double kQuarterTurn = M_PI / 2;
    switch (shape) {
        case FadeShape::PowerOut:
            return static_cast<float>(std::cos(t * kQuarterTurn));
        case FadeShape::PowerIn:
            return static_cast<float>(std::sin(t * kQuarterTurn));
        case FadeShape::SOut:
            return static_cast<float>(0.5 * (1.0 + std::cos(t * M_PI)));
        case FadeShape::None:
            break;
    }
    return 1.0f;
}

namespace {
// Counts across voices, which is why it lives outside Voice: a detached thread can outlast the
// graph that started it.
std::atomic<int> runningDecodeThreads{0};
}  // namespace

int decodeThreadsRunning() {
    return runningDecodeThreads.load(std::memory_order_acquire);
}

// 20 dB is a factor of ten in amplitude, and v counts hundredths of a decibel, hence the 2000:
// -2000 gives 0.1 and -600 about 0.5. The silent limit returns a true 0, which the power alone
// would never reach.
float gainOfVolume(std::int32_t v) {
    if (v <= kVolumeSilent) return 0.0f;
    return static_cast<float>(std::pow(10.0, v / 2000.0));
}

Voice::Voice(std::shared_ptr<Engine> engine, std::string path, MediaKind kind,
             std::string soundfont, double durationSeconds)
    : engine_(engine.get()),
      path_(std::move(path)),
      soundfont_(std::move(soundfont)),
      kind_(kind),
      duration_(durationSeconds),
      rate_(engine_->sampleRate()),
      ring_(static_cast<std::size_t>(engine_->sampleRate())),
      crossover_(kCrossoverHz, engine_->sampleRate()) {}

// The decode thread owns a share of the voice until it quits, and only stop() makes it quit. So
// this runs either after a stop() or for a voice that never started its thread, possibly on the
// decode thread itself, and must not wait for that thread.
Voice::~Voice() {
    stop();
}

// A repeated call does nothing, and a stopped voice does not start decoding again. The voice must
// already be held by a shared_ptr, because the thread takes its share through shared_from_this.
// The count goes up before the thread starts and down after its share is dropped, so a count of
// zero means no thread still holds a voice.
void Voice::preroll() {
    if (thread_.joinable() || quit_) return;
    runningDecodeThreads.fetch_add(1, std::memory_order_acq_rel);
    thread_ = startBackgroundThread("decoder", [self = shared_from_this()]() mutable {
        self->decodeLoop();
        self.reset();  // the last owner, once the graph has let go
        runningDecodeThreads.fetch_sub(1, std::memory_order_acq_rel);
    });
}

bool Voice::run(std::int64_t atFrame, bool joined) {
    preroll();
    joined_.store(joined, std::memory_order_relaxed);
    // Only the first run lifts the pre-roll limit; the kick wakes a decoder that is sleeping at
    // that limit.
    if (!released_.exchange(true, std::memory_order_acq_rel)) kick();
    // Where the file frames will be mixed until the output says otherwise.
    const bool seeking =
        requestGen_.load(std::memory_order_acquire) != consumedGen_.load(std::memory_order_acquire);
    const std::int64_t from = seeking ? requestFrame_.load(std::memory_order_relaxed)
                                      : playedFrames_.load(std::memory_order_relaxed);
    const std::int64_t now = engine_->outputFrame();
    // With the output at frame 1000, a start at 5000 and the file at 2000, the offset is 3000:
    // frameAt adds it to 2000 and gets 5000. A start already passed counts from now.
    startOffset_.store((atFrame == kNow ? now : std::max(now, atFrame)) - from,
                       std::memory_order_relaxed);
    // Raising the run count makes the offset measured in an earlier run stale, so frameAt falls
    // back on startOffset_ until the output has mixed in this run.
    runs_.store(runs_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    startFrame_.store(atFrame, std::memory_order_relaxed);
    if (!inMix_) {
        // On refusal paused_ has not been cleared yet, so the voice stays paused and a later run
        // can try again.
        if (!engine_->add(this)) return false;
        inMix_ = true;
    }
    // Cleared after the start frame and the joined flag are stored. The output reads paused_ with
    // acquire, so once it sees the voice running it also sees where and how to start.
    paused_.store(false, std::memory_order_release);
    silent_.store(false, std::memory_order_relaxed);
    engine_->sourceStarted();
    return true;
}

// Only raises a flag. The output ramps the gain down at its next mix and leaves the unheard frames
// in the ring for the next run.
void Voice::pause() {
    paused_.store(true, std::memory_order_release);
}

void Voice::stop() {
    if (inMix_) {
        // Leaves the mix ramping out, at once: the ramp is heard after the output's queue.
        paused_.store(true, std::memory_order_release);
        engine_->removeAfterRamp(this);
        inMix_ = false;
    }
    if (thread_.joinable()) {
        {
            // The lock keeps quit_ from being set between the decode thread's check and its wait,
            // where the notification would be lost and the thread would sleep out its timeout.
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        cancel_.store(true, std::memory_order_relaxed);
        wake_.notify_all();
        thread_.detach();  // it holds the voice until it has ended
    }
}

void Voice::seek(double seconds) {
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow.
    const double clamped = std::clamp(seconds, 0.0, std::max(0.0, duration_));
    const bool keepPlan = !released_.load(std::memory_order_acquire);
    request(static_cast<std::int64_t>(std::llround(clamped * rate_)),
            keepPlan ? plan_ : TempoPlan{});
}

// An equal plan returns early, as a request would throw away decoded sound and bring the voice in
// from silence. The current file frame is worked out before request() replaces plan_, because the
// conversion needs the old plan.
void Voice::setTempo(const TempoPlan& plan) {
    if (plan == plan_) return;
    request(nextFileFrame(), plan);
}

// The plan is kept twice: plan_ for position arithmetic on the caller's thread without a lock,
// requestPlan_ under the mutex for the decoder. Frame and plan are stored before the generation is
// raised, so a decoder that sees the new number finds its target and plan in place.
void Voice::request(std::int64_t frame, const TempoPlan& plan) {
    plan_ = plan;
    planFrom_ = frame;
    stretched_ = tempoPlanStretches(plan, frame, rate_);
    {
        std::lock_guard lock(mutex_);
        requestPlan_ = plan;
    }
    requestFrame_.store(frame, std::memory_order_relaxed);
    requestGen_.fetch_add(1, std::memory_order_release);
    kick();
}

// A pending request's target already is a file frame. playedFrames_ counts ring frames and has to
// go through the plan.
std::int64_t Voice::nextFileFrame() const {
    if (requestGen_.load(std::memory_order_acquire) != consumedGen_.load(std::memory_order_acquire))
        return requestFrame_.load(std::memory_order_relaxed);
    return fileFrameOf(playedFrames_.load(std::memory_order_relaxed));
}

// Ring positions start at planFrom_ and advance by one per output frame, whatever the tempo. At
// 48000 Hz with planFrom_ at 96000, ring frame 144000 is one second of output after file second 2,
// and the plan says how much of the file that second used up.
std::int64_t Voice::fileFrameOf(std::int64_t ringFrame) const {
    if (!stretched_) return ringFrame;
    const double from = static_cast<double>(planFrom_) / rate_;
    return std::llround(
        rate_ * tempoFileSeconds(plan_, from, static_cast<double>(ringFrame - planFrom_) / rate_));
}

// The inverse of fileFrameOf: the plan turns a file time into seconds of output since planFrom_.
std::int64_t Voice::ringFrameOf(double seconds) const {
    if (!stretched_) return std::llround(seconds * rate_);
    const double from = static_cast<double>(planFrom_) / rate_;
    return planFrom_ + std::llround(rate_ * tempoOutputSeconds(plan_, from, seconds));
}

double Voice::positionSeconds() const {
    const std::uint32_t requested = requestGen_.load(std::memory_order_acquire);
    if (requested != consumedGen_.load(std::memory_order_acquire))
        return double(requestFrame_.load(std::memory_order_relaxed)) / rate_;
    const std::int64_t base = baseFrames_.load(std::memory_order_relaxed);
    const std::int64_t played = playedFrames_.load(std::memory_order_relaxed);
    // The position follows the device's queue as it drains. Paused and ramped out, what was
    // mixed of the voice plays out of the queue and then is all heard, so the position comes
    // to rest where the resumed sound takes up.
    const bool rested = engine_->realtime() && paused_.load(std::memory_order_acquire) &&
                        silent_.load(std::memory_order_acquire);
    const int lag = rested ? engine_->lagSince(silentSinceNs_.load(std::memory_order_relaxed))
                           : engine_->lagFrames();
    // Takes the queued frames off, but never goes behind the start of the current seek. With 50000
    // played, a seek base of 48000 and a lag of 8000, the result is 48000, not 42000.
    std::int64_t heard = std::max(base, played - lag);
    if (reportedGen_.load(std::memory_order_relaxed) == requested)
        heard = std::max(heard, reportedFrames_.load(std::memory_order_relaxed));
    reportedFrames_.store(heard, std::memory_order_relaxed);
    reportedGen_.store(requested, std::memory_order_relaxed);
    const std::int64_t end = endFrame_.load(std::memory_order_relaxed);
    // The probed duration can be longer than what the decoder delivered. Taking the larger value
    // lets a file that has ended report its full length.
    if (end >= 0 && heard >= end) return std::max(double(fileFrameOf(end)) / rate_, duration_);
    return double(fileFrameOf(heard)) / rate_;
}

bool Voice::frameAt(double seconds, std::int64_t* frame) const {
    if (!inMix_ || paused_.load(std::memory_order_acquire)) return false;
    if (requestGen_.load(std::memory_order_acquire) != consumedGen_.load(std::memory_order_acquire))
        return false;
    // The measured offset counts only if it was taken in the latest run; one from before a pause
    // would place the frame too early.
    const bool measured =
        offsetRun_.load(std::memory_order_acquire) == runs_.load(std::memory_order_acquire);
    *frame = (measured ? clockOffset_ : startOffset_).load(std::memory_order_relaxed) +
             ringFrameOf(seconds);
    return true;
}

// A paused voice still sounds until its ramp has reached zero. At the end of the file mixFrom goes
// on counting silence for the latency: with the end at 480000 and a latency of 8000, the voice
// sounds until 488000 is counted.
bool Voice::sounding() const noexcept {
    if (paused_.load(std::memory_order_acquire)) return !silent_.load(std::memory_order_acquire);
    // Playing: until the end of the file has been heard (a seek after it plays on).
    if (requestGen_.load(std::memory_order_acquire) != consumedGen_.load(std::memory_order_acquire))
        return true;
    const std::int64_t end = endFrame_.load(std::memory_order_relaxed);
    return end < 0 ||
           playedFrames_.load(std::memory_order_relaxed) < end + engine_->latencyFrames();
}

// A file shorter than the pre-roll does not count as starved once its end has been decoded, and
// neither does a voice whose start still lies ahead.
bool Voice::starved() const noexcept {
    // Less than a pre-roll decoded, with more to come: a first fill now would mix what there
    // is and then a gap.
    return !paused_.load(std::memory_order_acquire) && ring_.availableFrames() < kPrerollFrames &&
           endGen_.load(std::memory_order_acquire) !=
               producedGen_.load(std::memory_order_acquire) &&
           endFrame_.load(std::memory_order_relaxed) < 0 &&
           startFrame_.load(std::memory_order_relaxed) <= engine_->outputFrame();
}

// The flag outlives the notification, so a kick that arrives while the decoder is working still
// cuts its next sleep short.
void Voice::kick() {
    {
        std::lock_guard lock(mutex_);
        kicked_ = true;
    }
    wake_.notify_all();
}

// Each pass takes up a new request if there is one, decodes a chunk when the last is used up,
// pushes what fits into the ring, and then sleeps if there is nothing to do. It returns only when
// quit_ is set.
void Voice::decodeLoop() {
    std::unique_ptr<Decoder> decoder;
    try {
        decoder = kind_ == MediaKind::midi ? openMidiDecoder(path_, soundfont_, rate_)
                                           : openFileDecoder(path_, rate_, &cancel_);
    } catch (const std::exception&) {
        decoder.reset();  // plays as an empty file: the position runs to the end at once
    }
    std::vector<float> chunk(kDecodeChunkFrames * 2);
    std::size_t chunkLen = 0, chunkPos = 0;
    // Equal to the starting value of the request counter, so without a seek decoding begins at the
    // start of the file.
    std::uint32_t gen = 0;
    bool atEnd = false;
    // Between the decoder and the ring while a tempo plan stretches the song.
    std::unique_ptr<TempoStretch> stretch;
    bool stretching = false;

    for (;;) {
        const std::uint32_t requested = requestGen_.load(std::memory_order_acquire);
        if (requested != gen) {
            const std::int64_t target = requestFrame_.load(std::memory_order_relaxed);
            TempoPlan plan;
            {
                std::lock_guard lock(mutex_);
                plan = requestPlan_;
            }
            atEnd = !decoder;
            stretching = false;
            if (decoder) {
                try {
                    decoder->seek(double(target) / rate_);
                    if (tempoPlanStretches(plan, target, rate_)) {
                        if (!stretch) stretch = std::make_unique<TempoStretch>(rate_);
                        stretch->start(decoder.get(), plan, target);
                        stretching = true;
                    }
                } catch (const std::exception&) {
                    atEnd = true;
                }
            }
            chunkLen = chunkPos = 0;
            gen = requested;
            // The write index separates stale frames from those of this request. Start and base
            // are stored before producedGen_ is released, so adoptGeneration sees both once it
            // sees the number; no frame of the new data is pushed earlier.
            genStart_.store(ring_.writeIndex(), std::memory_order_relaxed);
            genBase_.store(target, std::memory_order_relaxed);
            producedGen_.store(gen, std::memory_order_release);
            if (atEnd) endGen_.store(gen, std::memory_order_release);
        }
        if (!decoder && !atEnd) {
            atEnd = true;
            endGen_.store(gen, std::memory_order_release);
        }
        if (!atEnd && chunkPos == chunkLen) {
            try {
                chunkLen = stretching ? stretch->read(chunk.data(), kDecodeChunkFrames)
                                      : decoder->read(chunk.data(), kDecodeChunkFrames);
            } catch (const std::exception&) {
                // A read that fails is treated as the end of the file: what was decoded before it
                // still plays.
                chunkLen = 0;
            }
            chunkPos = 0;
            if (chunkLen == 0) {
                atEnd = true;
                endGen_.store(gen, std::memory_order_release);
            }
        }
        // The ring may take only part of the chunk; chunkPos keeps the place and the rest is
        // offered again on the next pass.
        if (chunkPos < chunkLen)
            chunkPos += ring_.push(chunk.data() + chunkPos * 2, chunkLen - chunkPos);

        const bool full = chunkPos < chunkLen;
        // Until the first run only the pre-roll is decoded (a duration probe never runs).
        const bool prerolled =
            !released_.load(std::memory_order_acquire) &&
            ring_.writeIndex() - genStart_.load(std::memory_order_relaxed) >= kPrerollFrames;
        // Held from the quit check into the wait, so neither a stop nor a kick can slip in
        // between.
        std::unique_lock lock(mutex_);
        if (quit_) return;
        if (!atEnd && !full && !prerolled) continue;
        // Sleep until the ring is about half empty (a few wake-ups a second), a seek or a kick.
        auto timeout = std::chrono::milliseconds(1000);
        // The output does not wake this thread as it drains the ring, so the sleep is timed. A
        // full ring of 48000 frames at 48000 Hz has 24000 over half, which gives 500 ms; the floor
        // of 5 ms prevents a busy loop.
        if (full) {
            const std::size_t used = ring_.capacity() - ring_.freeFrames();
            const std::size_t half = ring_.capacity() / 2;
            const double seconds = used > half ? double(used - half) / rate_ : 0.0;
            timeout = std::chrono::milliseconds(std::max<long>(5, long(seconds * 1000)));
        }
        wake_.wait_for(lock, timeout, [&] {
            return quit_ || kicked_ || requestGen_.load(std::memory_order_acquire) != gen;
        });
        kicked_ = false;
        if (quit_) return;
    }
}

// Runs on the mixing side. When the decoder has answered a newer request, the stale part of the
// ring is skipped and the position moves to the request's target. False means a still newer
// request is open and nothing may be mixed.
bool Voice::adoptGeneration() noexcept {
    const std::uint32_t produced = producedGen_.load(std::memory_order_acquire);
    if (produced != outGen_) {
        ring_.skipTo(genStart_.load(std::memory_order_relaxed));
        const std::int64_t base = genBase_.load(std::memory_order_relaxed);
        baseFrames_.store(base, std::memory_order_relaxed);
        playedFrames_.store(base, std::memory_order_relaxed);
        endFrame_.store(-1, std::memory_order_relaxed);
        outGen_ = produced;
        // Released after the base and played positions, so a reader that finds the generations
        // equal does not pair them with the position from before the seek.
        consumedGen_.store(produced, std::memory_order_release);
        gain_ = rampTarget_ = 0;  // a jump in the sound: come in from silence
        rampLeft_ = 0;
        crossover_.reset();
    }
    // While a newer seek is on its way nothing of the ring is current.
    return requestGen_.load(std::memory_order_acquire) == outGen_;
}

// A length of 0 becomes 1: the low band holds its first gain up to startFrame and its last from
// the frame after it.
void Voice::setBassFade(const BassFade& fade) {
    bassStart_.store(fade.startFrame, std::memory_order_relaxed);
    bassLength_.store(std::max<std::int64_t>(1, fade.lengthFrames), std::memory_order_relaxed);
    bassShape_.store(static_cast<int>(fade.shape), std::memory_order_release);
}

void Voice::setFade(FadeShape shape, std::int64_t startFrame, std::int64_t lengthFrames) {
    fadeStart_.store(startFrame, std::memory_order_relaxed);
    // fadeAt divides by this length; at 0 the start frame itself would give 0 / 0.
    fadeLength_.store(std::max<std::int64_t>(1, lengthFrames), std::memory_order_relaxed);
    fadeShape_.store(static_cast<int>(shape), std::memory_order_release);
}

// With a start of 1000 and a length of 4000, frame 3000 is at 0.5. Frames before the start or past
// the end are clamped by fadeGain, so the curve holds there.
float Voice::fadeAt(FadeShape shape, std::int64_t frame) const noexcept {
    const std::int64_t start = fadeStart_.load(std::memory_order_relaxed);
    const std::int64_t length = fadeLength_.load(std::memory_order_relaxed);
    return fadeGain(shape, static_cast<double>(frame - start) / static_cast<double>(length));
}

// Call only while rampLeft_ is above 0. The last step takes the target itself, so rounding leaves
// no remainder. Pausing from 1 to 0 over four frames gives 0.75, 0.5 and 0.25; the fourth call
// returns false and its frame stays unplayed in the ring. A ramp to zero volume without a pause
// runs through instead.
bool Voice::stepRamp() noexcept {
    const float next = rampLeft_ == 1 ? rampTarget_ : gain_ + rampStep_;
    if (next <= 0.0f && rampTarget_ == 0.0f && paused_.load(std::memory_order_relaxed)) {
        gain_ = 0;  // a pause ends on the last audible frame, not on a silent one
        rampLeft_ = 0;
        return false;
    }
    gain_ = next;
    --rampLeft_;
    return true;
}

bool Voice::rampedOutForPause() const noexcept {
    return gain_ == 0.0f && rampTarget_ == 0.0f && paused_.load(std::memory_order_relaxed);
}

// Returns the number of frames mixed, below n only when a pause's ramp ended inside the block. The
// caller must consume just that many.
std::size_t Voice::mixBassFaded(const float* in, float* o, std::size_t n, FadeShape shape,
                                std::int64_t outFrame) noexcept {
    const auto bass = static_cast<FadeShape>(bassShape_.load(std::memory_order_acquire));
    const std::int64_t bassStart = bassStart_.load(std::memory_order_relaxed);
    const double bassLength = static_cast<double>(bassLength_.load(std::memory_order_relaxed));
    // The crossover comes in and goes out over a ramp, or at once while the voice is silent.
    const float wetTarget = bass != FadeShape::None ? 1.0f : 0.0f;
    if (gain_ == 0.0f) bassWet_ = wetTarget;
    const float wetStep = 1.0f / static_cast<float>(std::max(1, engine_->rampFrames()));
    // The curve itself is computed only inside its span; before and after it holds.
    const float lowBefore = fadeGain(bass, 0.0), lowAfter = fadeGain(bass, 1.0);
    const std::int64_t bassEnd = bassStart + static_cast<std::int64_t>(bassLength);
    std::size_t i = 0;
    for (; i < n; ++i) {
        if (rampLeft_ > 0 && !stepRamp()) break;
        const std::int64_t frame = outFrame + static_cast<std::int64_t>(i);
        float low[2], high[2];
        crossover_.split(in[2 * i], in[2 * i + 1], low, high);
        const float lowGain =
            frame <= bassStart ? lowBefore
            : frame >= bassEnd
                ? lowAfter
                : fadeGain(bass, static_cast<double>(frame - bassStart) / bassLength);
        bassWet_ = bassWet_ < wetTarget ? std::min(wetTarget, bassWet_ + wetStep)
                                        : std::max(wetTarget, bassWet_ - wetStep);
        const float g = gain_ * (shape != FadeShape::None ? fadeAt(shape, frame) : 1.0f);
        for (int c = 0; c < 2; ++c) {
            const float split = lowGain * low[c] + high[c];
            // Blends the plain input with the split one: at wetness 0 the input passes unchanged,
            // at 1 it is the scaled lows plus the highs. Ramping between them avoids a jump when
            // the crossover is switched in or out.
            o[2 * i + c] += g * (in[2 * i + c] + bassWet_ * (split - in[2 * i + c]));
        }
    }
    // Fully faded out, the filters drop their history so that the next bass fade does not start
    // with remains of older sound.
    if (bassWet_ == 0.0f) crossover_.reset();
    return i;
}

std::size_t Voice::mixAvailable(float* out, std::size_t frames, std::int64_t outFrame) noexcept {
    const auto shape = static_cast<FadeShape>(fadeShape_.load(std::memory_order_acquire));
    // The crossover path stays in use after the shape is cleared until its wetness has ramped down
    // to 0.
    const bool bass = bassWet_ > 0.0f || bassShape_.load(std::memory_order_acquire) !=
                                             static_cast<int>(FadeShape::None);
    std::size_t done = 0;
    while (done < frames) {
        const float* in = nullptr;
        // The ring can hand out fewer frames than asked for, so the loop goes on until the block
        // is filled or the ring is empty.
        const std::size_t n = ring_.peek(&in, frames - done);
        if (n == 0) break;
        float* o = out + done * 2;
        std::size_t i = 0;
        if (bass) {
            i = mixBassFaded(in, o, n, shape, outFrame + static_cast<std::int64_t>(done));
        } else if (shape != FadeShape::None) {
            // Under a fade curve every frame has a gain of its own.
            for (; i < n; ++i) {
                if (rampLeft_ > 0 && !stepRamp()) break;
                const float g =
                    gain_ * fadeAt(shape, outFrame + static_cast<std::int64_t>(done + i));
                o[2 * i] += in[2 * i] * g;
                o[2 * i + 1] += in[2 * i + 1] * g;
            }
        } else {
            for (; i < n && rampLeft_ > 0; ++i) {
                if (!stepRamp()) break;
                o[2 * i] += in[2 * i] * gain_;
                o[2 * i + 1] += in[2 * i + 1] * gain_;
            }
        }
        // Only the frames heard before the pause are consumed; the resumed sound takes up at the
        // next one.
        if (rampedOutForPause()) {
            ring_.consume(i);
            return done + i;
        }
        // The rest at one gain (none is left under a fade curve or the crossover).
        const float g = gain_;
        // At zero gain the frames are consumed without being added, so a muted voice keeps moving
        // through the file.
        if (g != 0.0f) {
            for (; i < n; ++i) {
                o[2 * i] += in[2 * i] * g;
                o[2 * i + 1] += in[2 * i + 1] * g;
            }
        }
        ring_.consume(n);
        done += n;
    }
    return done;
}

// True once the wanted frames are there or the current request has reached its end, which may
// leave fewer than wanted. False when the time limit has passed.
bool Voice::waitForDecoder(std::size_t wanted) {
    // Manual backend only: the render thread may block.
    const auto until = std::chrono::steady_clock::now() + kManualWaitLimit;
    for (;;) {
        // Taking up a seek's data frees the ring of what it made stale, so the decoder can go on.
        if (adoptGeneration()) {
            if (ring_.availableFrames() >= wanted ||
                endGen_.load(std::memory_order_acquire) == outGen_)
                return true;
        }
        if (std::chrono::steady_clock::now() > until) return false;
        kick();
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

// Handles a start inside the block. With the output at 1000, 512 frames to fill and a start at
// 1200, the first 200 frames are left alone and 312 are mixed from output frame 1200 on.
void Voice::mixInto(float* out, std::size_t frames) noexcept {
    const std::uint32_t run = runs_.load(std::memory_order_acquire);  // before what it measures
    const std::int64_t now = engine_->outputFrame();
    const std::int64_t end = now + static_cast<std::int64_t>(frames);
    if (!paused_.load(std::memory_order_acquire)) {
        const std::int64_t at = startFrame_.load(std::memory_order_relaxed);
        if (at >= end) return;  // a start still to come: silent, the position stays
        if (at > now) {
            const auto wait = static_cast<std::size_t>(at - now);
            out += wait * 2;
            frames -= wait;
        }
    }
    mixFrom(out, frames, end - static_cast<std::int64_t>(frames));
    if (!paused_.load(std::memory_order_relaxed) &&
        requestGen_.load(std::memory_order_relaxed) == outGen_) {
        // The next frame to be mixed falls on output frame `end`, so the difference places the
        // others while playing goes on. It is taken afresh at each mix because an underrun moves
        // it.
        clockOffset_.store(end - playedFrames_.load(std::memory_order_relaxed),
                           std::memory_order_relaxed);
        offsetRun_.store(run, std::memory_order_release);
    }
}

void Voice::mixFrom(float* out, std::size_t frames, std::int64_t outFrame) noexcept {
    const bool realtime = engine_->realtime();
    std::size_t done = 0;
    while (done < frames) {
        // Half the ring at most: the manual backend waits for this many frames, and a wait for
        // more than the ring can hold would never be met.
        const std::size_t want = std::min(frames - done, ring_.capacity() / 2);
        const bool paused = paused_.load(std::memory_order_acquire);
        // A voice that is paused and quiet takes nothing from the ring, so it does not wait for
        // the decoder.
        if (!realtime && !(paused && gain_ == 0.0f) && !waitForDecoder(want)) break;
        if (!adoptGeneration()) return;

        const float target = paused ? 0.0f : targetGain_.load(std::memory_order_relaxed);
        // Joined to the end of another sound, the first frame comes in at its gain.
        if (!paused && gain_ == 0.0f && joined_.exchange(false, std::memory_order_relaxed)) {
            gain_ = rampTarget_ = target;
            rampLeft_ = 0;
        }
        // A new target starts a fresh ramp from the present gain, even in the middle of another.
        // From 0.2 to 1.0 over 400 frames the step is 0.002.
        if (target != rampTarget_) {
            rampTarget_ = target;
            rampLeft_ = std::max(1, engine_->rampFrames());
            rampStep_ = (target - gain_) / rampLeft_;
        }
        if (gain_ == 0.0f && rampTarget_ == 0.0f) {
            // The time is stamped only on the change to silence, so positionSeconds can measure
            // how far the queue has drained since then.
            if (!silent_.load(std::memory_order_relaxed))
                silentSinceNs_.store(steadyNanoseconds(), std::memory_order_relaxed);
            silent_.store(true, std::memory_order_release);
            if (paused) return;  // paused and quiet: the position stays
        } else {
            silent_.store(false, std::memory_order_relaxed);
        }

        const std::size_t got =
            mixAvailable(out + done * 2, want, outFrame + static_cast<std::int64_t>(done));
        done += got;
        playedFrames_.fetch_add(static_cast<std::int64_t>(got), std::memory_order_relaxed);
        if (got < want) {
            if (paused && gain_ == 0.0f) return;
            if (ring_.availableFrames() == 0 &&
                endGen_.load(std::memory_order_acquire) == outGen_) {
                // Ran out: mark the end, then keep counting silence so the latency passes.
                std::int64_t end = endFrame_.load(std::memory_order_relaxed);
                // Set once for a seek: playedFrames_ runs on past the end, and a later mix must
                // not move the mark.
                if (end < 0)
                    endFrame_.store(playedFrames_.load(std::memory_order_relaxed),
                                    std::memory_order_relaxed);
                if (playedFrames_.load(std::memory_order_relaxed) <
                    endFrame_.load(std::memory_order_relaxed) + engine_->latencyFrames())
                    playedFrames_.fetch_add(static_cast<std::int64_t>(frames - done),
                                            std::memory_order_relaxed);
                return;
            }
            // The manual backend goes round again instead and waits for the decoder.
            if (realtime) return;  // underrun: the position waits for the sound
        }
    }
}

EngineGraph::EngineGraph(std::shared_ptr<Engine> engine, std::string soundfont,
                         std::string soundfontProblem)
    : engine_(std::move(engine)),
      soundfont_(std::move(soundfont)),
      soundfontProblem_(std::move(soundfontProblem)) {}

// The voice leaves the mix before its destruction begins, so the audio thread never calls into
// an object whose destructor is already running.
EngineGraph::~EngineGraph() {
    if (voice_) voice_->stop();
}

// The new file is probed and refused before the old voice is touched, so a failed probe leaves the
// current file playing. Gain and both fades carry over to the new voice; a tempo plan does not.
void EngineGraph::open(const QString& path) {
    const std::string file = QFile::encodeName(path).toStdString();
    if (path.isEmpty()) throw AudioError("No file name given");
    const MediaInfo info = probeMedia(file);
    if (info.kind == MediaKind::midi && soundfont_.empty())
        throw AudioError("Cannot play the MIDI file " + file + ": " + soundfontProblem_);
    if (voice_) voice_->stop();
    voice_.reset();
    voice_ = std::make_shared<Voice>(engine_, file, info.kind, soundfont_, info.seconds);
    applyGain();
    voice_->setFade(fadeShape_, fadeStart_, fadeLength_);
    voice_->setBassFade(bassFade_);
    voice_->preroll();
    duration_ = info.seconds;
}

void EngineGraph::run() {
    runAt(Voice::kNow);
}

void EngineGraph::runAt(std::int64_t outputFrame) {
    if (!voice_) throw AudioError("No file rendered");
    if (!voice_->run(outputFrame)) throw AudioError("Too many sounds playing at once");
}

void EngineGraph::runJoined(std::int64_t outputFrame) {
    if (!voice_) throw AudioError("No file rendered");
    if (!voice_->run(outputFrame, true)) throw AudioError("Too many sounds playing at once");
}

// Throws rather than returning a guess when nothing is open, the voice is paused or a seek has not
// been taken up yet.
std::int64_t EngineGraph::outputFrameAt(double seconds) const {
    std::int64_t frame = 0;
    if (!std::isfinite(seconds) || !voice_ || !voice_->frameAt(seconds, &frame))
        throw AudioError("Not playing");
    return frame;
}

void EngineGraph::pause() {
    if (voice_) voice_->pause();
}

void EngineGraph::stop() {
    if (voice_) voice_->stop();
}

double EngineGraph::position() const {
    return voice_ ? voice_->positionSeconds() : 0.0;
}

void EngineGraph::seek(double seconds) {
    // NaN would pass through the clamp in Voice::seek and has no frame number to round to.
    if (!std::isfinite(seconds)) throw AudioError("Not a position");
    if (voice_) voice_->seek(seconds);
}

void EngineGraph::setVolume(std::int32_t v) {
    if (v < kVolumeSilent || v > kVolumeFull)
        throw AudioError("Volume out of range: " + std::to_string(v));
    // Kept in the graph as well as applied, so that it holds for the next file opened and can be
    // set before there is one.
    volume_ = v;
    applyGain();
}

void EngineGraph::setTrim(std::int32_t v) {
    if (v < -kTrimLimit || v > kTrimLimit)
        throw AudioError("Trim out of range: " + std::to_string(v));
    trim_ = v;
    applyGain();
}

// Volume and trim multiply: -600 and +600 cancel to about 1. The trim has no silent limit of its
// own, and a silent volume stays at 0 whatever the trim.
void EngineGraph::applyGain() {
    if (!voice_) return;
    const float trim = static_cast<float>(std::pow(10.0, trim_ / 2000.0));
    voice_->setGain(gainOfVolume(volume_) * trim);
}

// The ratio must be above zero and the ease not negative. Unlike a fade, a plan is not remembered
// by the graph, so it needs an open file.
void EngineGraph::setTempo(const TempoPlan& plan) {
    if (!std::isfinite(plan.ratio) || plan.ratio <= 0 || !std::isfinite(plan.holdUntil) ||
        !std::isfinite(plan.easeSeconds) || plan.easeSeconds < 0)
        throw AudioError("Not a tempo plan");
    if (!voice_) throw AudioError("No file rendered");
    voice_->setTempo(plan);
}

void EngineGraph::setBassFade(const BassFade& fade) {
    if (fade.lengthFrames < 0) throw AudioError("Not a bass fade length");
    bassFade_ = fade;
    if (voice_) voice_->setBassFade(fade);
}

void EngineGraph::setFade(FadeShape shape, std::int64_t outputFrame, double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) throw AudioError("Not a fade length");
    fadeShape_ = shape;
    fadeStart_ = outputFrame;
    // Seconds become output frames: 0.5 s at 48000 Hz is 24000. A fade of 0 seconds becomes one
    // frame, in effect a step.
    fadeLength_ = std::max<std::int64_t>(1, std::llround(seconds * engine_->sampleRate()));
    if (voice_) voice_->setFade(fadeShape_, fadeStart_, fadeLength_);
}

}  // namespace platform::audio
