#include "platform/audio/engine.h"
#include "platform/audio/sdl_audio.h"
#include "platform/background_thread.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace platform::audio {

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
    for (auto& slot : sources_)
        if (slot.load(std::memory_order_relaxed) == source)
            slot.store(nullptr, std::memory_order_release);
    unlockOutput();
}

bool Engine::anySourceSounding() const noexcept {
    for (const auto& slot : sources_)
        if (const MixSource* s = slot.load(std::memory_order_acquire); s && s->sounding())
            return true;
    return false;
}

void Engine::mix(float* out, std::size_t frames) noexcept {
    std::memset(out, 0, frames * 2 * sizeof(float));
    for (auto& slot : sources_)
        if (MixSource* s = slot.load(std::memory_order_acquire)) s->mixInto(out, frames);

    limiter_.process(out, frames);
    outputFrame_.store(
        outputFrame_.load(std::memory_order_relaxed) + static_cast<std::int64_t>(frames),
        std::memory_order_release);
}

namespace {

// The SDL output. Its keeper thread owns the device: it closes it after `restAfter` with no
// sounding source and opens it again when a source starts; when the device goes away (the
// sound server stopped) it closes it and tries to open it again every `retryEvery`. Whenever a
// source sounds and there is no device, the keeper mixes (and discards) one period every period
// itself, so positions go on in real time as with the null output.
class SdlEngine : public Engine {
  public:
    SdlEngine(int rate, int period, SdlOutputTiming timing)
        : Engine(rate, true), period_(period), timing_(timing), scratch_(std::size_t(period) * 2) {}
    ~SdlEngine() override {
        {
            std::lock_guard lock(control_);
            quit_ = true;
        }
        wake_.notify_all();
        if (keeper_.joinable()) keeper_.join();
        closeSdlDevice(device_);
    }

    bool ok() const { return audio_.ok(); }
    const std::string& error() const { return audio_.error(); }

    bool open(std::string* error) {
        device_ = openDevice(error);
        if (!device_) return false;
        SDL_PauseAudioDevice(device_, 0);
        keeper_ = startBackgroundThread([this] { keep(); });
        return true;
    }

    void sourceStarted() override {
        {
            std::lock_guard lock(control_);
            started_ = true;
        }
        wake_.notify_all();
    }

    bool deviceOpen() const override {
        std::lock_guard lock(control_);
        return device_ != 0;
    }

  protected:
    // `device_` changes only while `control_` is held.
    void lockOutput() override {
        control_.lock();
        if (device_) SDL_LockAudioDevice(device_);
    }
    void unlockOutput() override {
        if (device_) SDL_UnlockAudioDevice(device_);
        control_.unlock();
    }

  private:
    using Clock = std::chrono::steady_clock;

    static void callback(void* self, Uint8* stream, int bytes) {
        static_cast<SdlEngine*>(self)->mix(reinterpret_cast<float*>(stream),
                                           static_cast<std::size_t>(bytes) / (2 * sizeof(float)));
    }

    SDL_AudioDeviceID openDevice(std::string* error) {
        SDL_AudioSpec want{}, have{};
        want.freq = sampleRate();
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = static_cast<Uint16>(period_);
        want.callback = &SdlEngine::callback;
        want.userdata = this;
        const SDL_AudioDeviceID id = openSdlDevice(nullptr, false, want, &have, error);
        // SDL's PulseAudio and PipeWire backends keep about two periods queued.
        if (id) setLatencyFrames(2 * have.samples);
        return id;
    }

    void keep();

    const int period_;
    const SdlOutputTiming timing_;
    SdlAudioRef audio_;
    mutable std::mutex control_;
    std::condition_variable wake_;
    SDL_AudioDeviceID device_ = 0;
    bool started_ = false;  // a source started since the keeper last looked
    bool quit_ = false;
    std::vector<float> scratch_;  // what the keeper mixes while there is no device
    std::thread keeper_;
};

void SdlEngine::keep() {
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(double(period_) / sampleRate()));
    const auto never = Clock::time_point::max();
    auto quietSince = never;  // when the last source stopped sounding, with the device open
    auto nextOpen = Clock::now();
    auto nextMix = never;  // set while the keeper keeps time in the device's place
    std::unique_lock lock(control_);
    while (!quit_) {
        const auto now = Clock::now();
        const bool sounding = std::exchange(started_, false) || anySourceSounding();
        if (device_) {
            if (sdlDeviceLost(device_)) {
                closeSdlDevice(std::exchange(device_, 0));
                nextOpen = now + timing_.retryEvery;
                continue;
            }
            if (sounding) {
                quietSince = never;
            } else if (quietSince == never) {
                quietSince = now;
            } else if (now - quietSince >= timing_.restAfter) {
                closeSdlDevice(std::exchange(device_, 0));
                quietSince = never;
                nextOpen = now;
                continue;
            }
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
            lock.unlock();
            const SDL_AudioDeviceID id = openDevice(nullptr);
            lock.lock();
            if (id) {
                device_ = id;
                SDL_PauseAudioDevice(id, 0);
                nextMix = never;
                continue;
            }
            nextOpen = now + timing_.retryEvery;
        }
        if (nextMix == never || nextMix < now - std::chrono::seconds(1)) nextMix = now;
        mix(scratch_.data(), static_cast<std::size_t>(period_));
        nextMix += period;
        wake_.wait_until(lock, std::min(nextMix, nextOpen), [this] { return quit_; });
    }
}

// Keeps real time with no device: mixes (and discards) one period every period.
class NullEngine : public Engine {
  public:
    explicit NullEngine(int rate) : Engine(rate, true), buffer_(kPeriodFrames * 2) {
        thread_ = startBackgroundThread([this] { run(); });
    }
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

std::shared_ptr<Engine> openSdlEngine(std::string* error, SdlOutputTiming timing) {
    int rate = 48000;
    {
        const SdlAudioRef audio;
        if (!audio.ok()) {
            if (error) *error = audio.error();
            return nullptr;
        }
        SDL_AudioSpec spec{};
        if (SDL_GetDefaultAudioInfo(nullptr, &spec, 0) == 0 && spec.freq >= 8000 &&
            spec.freq <= 384000)
            rate = spec.freq;
    }
    // About 40 ms per period: few wake-ups, and still quick to start.
    int period = 256;
    while (period * 25 < rate) period *= 2;
    auto engine = std::make_shared<SdlEngine>(rate, period, timing);
    if (!engine->ok()) {
        if (error) *error = engine->error();
        return nullptr;
    }
    if (!engine->open(error)) return nullptr;
    return engine;
}

std::shared_ptr<Engine> openNullEngine(int rate) {
    return std::make_shared<NullEngine>(rate);
}

}  // namespace platform::audio
