// What the mixer knows of the device's queue: when everything queued was mixed with nothing
// sounding (so a device may drop it), and how much of what it mixed is still to be heard.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/engine.h"

using namespace platform::audio;
using namespace std::chrono_literals;

namespace {

constexpr int kRate = 48000;

// Output frames of wall time since `t`: what a loaded machine may have let pass between a mix
// and the look after it, played meanwhile.
int framesSince(std::chrono::steady_clock::time_point t) {
    return static_cast<int>(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count() * kRate);
}

// A realtime output the test mixes itself, with a device queue it declares.
class QueueOutput : public Engine {
  public:
    QueueOutput() : Engine(kRate, true) {}
    void render(std::size_t frames) {
        std::vector<float> out(frames * 2);
        std::lock_guard lock(mutex_);
        mix(out.data(), frames);
    }
    void declareQueue(int frames, int drained) { setLatencyFrames(frames, drained); }
    bool idleFor(std::int64_t frames) const { return idleForLast(frames); }

  protected:
    void lockOutput() override { mutex_.lock(); }
    void unlockOutput() override { mutex_.unlock(); }

  private:
    std::mutex mutex_;
};

// Sounds while `on`; adds nothing.
class Switch : public MixSource {
  public:
    bool on = true;
    void mixInto(float*, std::size_t) noexcept override {}
    bool sounding() const noexcept override { return on; }
};

TEST(OutputQueue, IdleOnlyOnceEverythingQueuedWasMixedWithNothingSounding) {
    QueueOutput out;
    Switch source;
    ASSERT_TRUE(out.add(&source));
    out.render(1000);
    EXPECT_FALSE(out.idleFor(1)) << "the last mix had a source sounding";
    source.on = false;
    out.render(600);
    EXPECT_TRUE(out.idleFor(600));
    EXPECT_FALSE(out.idleFor(601)) << "the frames before were mixed while it sounded";
    out.render(400);
    EXPECT_TRUE(out.idleFor(1000));
    source.on = true;
    out.render(1);
    EXPECT_FALSE(out.idleFor(1));
    out.remove(&source);
}

TEST(OutputQueue, WhatIsStillToBeHeardDrainsBetweenMixesDownToWhatStaysQueued) {
    QueueOutput out;
    const int lookAhead = out.latencyFrames();
    out.declareQueue(9600, 4800);  // 200 ms held after a mix, 100 ms of it played before the next
    EXPECT_EQ(out.latencyFrames(), lookAhead + 9600);
    EXPECT_EQ(out.lagFrames(), lookAhead + 9600) << "nothing mixed yet: the whole queue";
    auto mixedAt = std::chrono::steady_clock::now();
    out.render(4800);
    const int justAfter = out.lagFrames();
    EXPECT_LE(justAfter, lookAhead + 9600);
    EXPECT_GT(justAfter, lookAhead + 9600 - 1200 - framesSince(mixedAt))
        << "a mix just now leaves the queue full";
    std::this_thread::sleep_for(40ms);
    const int later = out.lagFrames();
    EXPECT_LE(later, lookAhead + 9600 - 1920) << "40 ms played since";
    EXPECT_GE(later, lookAhead + 4800);
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(out.lagFrames(), lookAhead + 4800) << "never below what stays queued";
    mixedAt = std::chrono::steady_clock::now();
    out.render(4800);
    const int afterNext = out.lagFrames();
    EXPECT_GT(afterNext, lookAhead + 9600 - 1200 - framesSince(mixedAt))
        << "full again after the next mix";
}

}  // namespace
