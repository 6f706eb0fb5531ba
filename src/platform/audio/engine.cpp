/*
 * Sums a table of sources into stereo blocks, limits them and keeps the output clock, and supplies
 * an output that runs on a timer instead of a device. Callers add and remove sources under the
 * output lock, which also excludes mix, so a removed source is no longer in use once the call
 * returns. Each mix plays any ramps left by removed sources, then the sources, then the limiter,
 * and moves the clock on last. The lag methods turn the time since the last mix into frames not
 * yet heard.
 */
#include "platform/audio/engine.h"
#include "platform/background_thread.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace platform::audio {

// Takes the first empty slot. The release store pairs with the acquire loads of the readers, so
// one that sees the pointer also sees the source as it was when added.
bool Engine::add(MixSource* source) {
    lockOutput();
    bool added = false;
    for (auto& slot : sources_) {
        if (!slot.load(std::memory_order_relaxed)) {
            slot.store(source, std::memory_order_release);
            added = true;
            break;
        }
    }
    unlockOutput();
    return added;
}

void Engine::remove(MixSource* source) {
    lockOutput();
    dropFromTable(source);
    unlockOutput();
}

// The source adds into tail_, so the ramps of several sources removed between two mixes overlap
// there. At 48000 Hz a ramp is 240 frames. A manual output takes no ramp.
void Engine::removeAfterRamp(MixSource* source) {
    lockOutput();
    if (realtime_) {
        const std::size_t ramp =
            std::min(static_cast<std::size_t>(std::max(1, rampFrames())), tail_.size() / 2);
        source->mixInto(tail_.data(), ramp);
        tailFrames_ = std::max(tailFrames_, ramp);
    }
    dropFromTable(source);
    unlockOutput();
}

void Engine::dropFromTable(MixSource* source) {
    for (auto& slot : sources_)
        if (slot.load(std::memory_order_relaxed) == source)
            slot.store(nullptr, std::memory_order_release);
}

// With a latency of 8200 frames at 48000 Hz, 50 ms after the mix 2400 frames have played and 5800
// remain. The cap keeps a long gap within int.
int Engine::lagSince(std::int64_t mixedAtNs) const {
    const double played = std::max(0.0, double(steadyNanoseconds() - mixedAtNs) * rate_ / 1e9);
    return std::max(0, latencyFrames() - static_cast<int>(std::min(played, double(INT32_MAX))));
}

// The second term is a floor: a late mix does not make the lag fall below what the device keeps
// queued.
int Engine::lagFrames() const {
    const int drained = drained_.load(std::memory_order_relaxed);
    const std::int64_t mixedAt = mixedAtNs_.load(std::memory_order_relaxed);
    if (drained == 0 || mixedAt == 0) return latencyFrames();
    return std::max(lagSince(mixedAt), latencyFrames() - drained);
}

bool Engine::anySourceSounding() const noexcept {
    for (const auto& slot : sources_)
        if (const MixSource* s = slot.load(std::memory_order_acquire); s && s->sounding())
            return true;
    return false;
}

bool Engine::anySourceStarved() const noexcept {
    for (const auto& slot : sources_)
        if (const MixSource* s = slot.load(std::memory_order_acquire); s && s->starved())
            return true;
    return false;
}

void Engine::mix(float* out, std::size_t frames) noexcept {
    std::memset(out, 0, frames * 2 * sizeof(float));
    bool busy = false;
    if (tailFrames_ > 0) {
        const std::size_t n = std::min(frames, tailFrames_);
        std::memcpy(out, tail_.data(), n * 2 * sizeof(float));
        std::memmove(tail_.data(), tail_.data() + n * 2, (tailFrames_ - n) * 2 * sizeof(float));
        // The vacated end must be zero, since removeAfterRamp adds to what is there.
        std::memset(tail_.data() + (tailFrames_ - n) * 2, 0, n * 2 * sizeof(float));
        tailFrames_ -= n;
        busy = true;
    }
    for (auto& slot : sources_)
        if (MixSource* s = slot.load(std::memory_order_acquire)) {
            // Asked before mixInto, so a source that falls silent during this block still counts
            // as busy for it.
            busy = busy || s->sounding();
            s->mixInto(out, frames);
        }

    limiter_.process(out, frames);
    const std::int64_t end =
        outputFrame_.load(std::memory_order_relaxed) + static_cast<std::int64_t>(frames);
    if (busy) busyUntil_.store(end, std::memory_order_relaxed);
    if (realtime_) mixedAtNs_.store(steadyNanoseconds(), std::memory_order_relaxed);
    // Stored last: while they mix, sources read outputFrame_ as the number of the block's first
    // frame.
    outputFrame_.store(end, std::memory_order_release);
}

namespace {

// Keeps real time with no device: mixes (and discards) one period every period.
class NullEngine : public Engine {
  public:
    explicit NullEngine(int rate) : Engine(rate, true), buffer_(kPeriodFrames * 2) {
        thread_ = startBackgroundThread("null-output", [this] { run(); });
    }
    // The thread calls mix on this object, so it is joined before any member goes.
    ~NullEngine() override {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

  protected:
    void lockOutput() override { mutex_.lock(); }
    void unlockOutput() override { mutex_.unlock(); }

  private:
    static constexpr std::size_t kPeriodFrames = 960;

    // The lock is held except while waiting, which is when sources can be added or removed.
    // Deadlines step by a fixed period, 20 ms at 48000 Hz, so late wake-ups do not add up to
    // drift.
    void run() {
        using clock = std::chrono::steady_clock;
        const auto period = std::chrono::duration_cast<clock::duration>(
            std::chrono::duration<double>(double(kPeriodFrames) / sampleRate()));
        auto next = clock::now();
        std::unique_lock lock(mutex_);
        while (!quit_) {
            mix(buffer_.data(), kPeriodFrames);
            next += period;
            const auto now = clock::now();
            if (next < now - std::chrono::seconds(1)) next = now;  // after a suspend
            wake_.wait_until(lock, next, [this] { return quit_; });
        }
    }

    std::vector<float> buffer_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace

std::shared_ptr<Engine> openNullEngine(int rate) {
    return std::make_shared<NullEngine>(rate);
}

}  // namespace platform::audio
