/*
 * Keeps an output device open only while something sounds, and mixes at the same pace without one
 * when none can be opened. A single keeper thread started by start does this; sourceStarted wakes
 * it and shutDown ends it. The mutex control_ guards open_, started_ and quit_, and is held around
 * the device calls here except openDevice.
 */
#include "platform/audio/device_output.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/background_thread.h"

namespace platform::audio {

DeviceOutput::DeviceOutput(int rate, int period, OutputTiming timing)
    : Engine(rate, true), period_(period), timing_(timing), scratch_(std::size_t(period) * 2) {}

bool DeviceOutput::start(std::string* error, bool openNow) {
    if (openNow) {
        if (!openDevice(error)) return false;
        std::lock_guard lock(control_);
        open_ = true;
        startDevice();
    }
    keeper_ = startBackgroundThread("output-keeper", [this] { keep(); });
    return true;
}

void DeviceOutput::shutDown() {
    {
        std::lock_guard lock(control_);
        quit_ = true;
    }
    wake_.notify_all();
    // Joined before control_ is taken again: the keeper needs that lock to wake and see quit_, so
    // holding it here would deadlock.
    if (keeper_.joinable()) keeper_.join();
    std::lock_guard lock(control_);
    if (std::exchange(open_, false)) closeDevice();
}

void DeviceOutput::sourceStarted() {
    {
        std::lock_guard lock(control_);
        started_ = true;
    }
    wake_.notify_all();
}

bool DeviceOutput::deviceOpen() const {
    std::lock_guard lock(control_);
    return open_;
}

// control_ stays held until unlockOutput, so open_ cannot change in between and the device lock is
// released exactly when it was taken.
void DeviceOutput::lockOutput() {
    control_.lock();
    if (open_) lockDevice();
}

void DeviceOutput::unlockOutput() {
    if (open_) unlockDevice();
    control_.unlock();
}

void DeviceOutput::keep() {
    using Clock = std::chrono::steady_clock;
    // One mix lasts this long: 480 frames at 48000 Hz give 10 ms.
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(double(period_) / sampleRate()));
    const auto never = Clock::time_point::max();
    auto quietSince = never;  // when the last source stopped sounding, with the device open
    auto nextOpen = Clock::now();
    auto nextMix = never;  // set while the keeper keeps time in the device's place
    std::unique_lock lock(control_);
    const auto close = [this] {
        open_ = false;
        closeDevice();
    };
    while (!quit_) {
        const auto now = Clock::now();
        const bool sounding = std::exchange(started_, false) || anySourceSounding();
        if (open_) {
            if (deviceLost()) {
                close();
                nextOpen = now + timing_.retryEvery;
                continue;
            }
            if (sounding) {
                quietSince = never;
            } else if (quietSince == never) {
                quietSince = now;
            } else if (now - quietSince >= timing_.restAfter) {
                close();
                quietSince = never;
                nextOpen = now;
                continue;
            }
            // Nothing signals a lost device here, so the wait ends after retryEvery at the latest
            // to ask deviceLost again.
            auto until = now + timing_.retryEvery;
            if (quietSince != never) until = std::min(until, quietSince + timing_.restAfter);
            wake_.wait_until(lock, until, [this] { return quit_ || started_; });
            continue;
        }
        if (!sounding) {
            nextMix = never;
            wake_.wait(lock, [this] { return quit_ || started_; });
            continue;
        }
        if (now >= nextOpen) {
            // Opened without the lock, so that other threads need not wait for it; open_ is still
            // false meanwhile.
            lock.unlock();
            const bool opened = openDevice(nullptr);
            lock.lock();
            if (opened) {
                open_ = true;
                startDevice();
                nextMix = never;
                continue;
            }
            nextOpen = now + timing_.retryEvery;
        }
        // A lag of up to a second is made up by mixing without waiting; a longer one is dropped.
        if (nextMix == never || nextMix < now - std::chrono::seconds(1)) nextMix = now;
        mix(scratch_.data(), static_cast<std::size_t>(period_));
        nextMix += period;
        wake_.wait_until(lock, std::min(nextMix, nextOpen), [this] { return quit_; });
    }
}

}  // namespace platform::audio
