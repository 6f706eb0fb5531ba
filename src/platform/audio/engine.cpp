#include "platform/audio/engine.h"
#include "platform/audio/alsa_quiet.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <thread>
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

class SdlEngine : public Engine {
  public:
    SdlEngine(int rate, int period) : Engine(rate, true), period_(period) {}
    ~SdlEngine() override {
        if (device_) SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool open(std::string* error) {
        SDL_AudioSpec want{}, have{};
        want.freq = sampleRate();
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = static_cast<Uint16>(period_);
        want.callback = &SdlEngine::callback;
        want.userdata = this;
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!device_) {
            if (error) *error = SDL_GetError();
            return false;
        }
        // SDL's PulseAudio and PipeWire backends keep about two periods queued.
        setLatencyFrames(2 * have.samples);
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

  protected:
    void lockOutput() override { SDL_LockAudioDevice(device_); }
    void unlockOutput() override { SDL_UnlockAudioDevice(device_); }

  private:
    static void callback(void* self, Uint8* stream, int bytes) {
        static_cast<SdlEngine*>(self)->mix(reinterpret_cast<float*>(stream),
                                           static_cast<std::size_t>(bytes) / (2 * sizeof(float)));
    }

    int period_;
    SDL_AudioDeviceID device_ = 0;
};

// Keeps real time with no device: mixes (and discards) one period every period.
class NullEngine : public Engine {
  public:
    explicit NullEngine(int rate) : Engine(rate, true), buffer_(kPeriodFrames * 2) {
        thread_ = std::thread([this] { run(); });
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

std::shared_ptr<Engine> openSdlEngine(std::string* error) {
    quietAlsaErrors();
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Blendwave");
    SDL_SetHint(SDL_HINT_AUDIO_INCLUDE_MONITORS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    int rate = 48000;
    SDL_AudioSpec spec{};
    if (SDL_GetDefaultAudioInfo(nullptr, &spec, 0) == 0 && spec.freq >= 8000 && spec.freq <= 384000)
        rate = spec.freq;
    // About 40 ms per period: few wake-ups, and still quick to start.
    int period = 256;
    while (period * 25 < rate) period *= 2;
    auto engine = std::make_shared<SdlEngine>(rate, period);  // owns the subsystem reference
    if (!engine->open(error)) return nullptr;
    return engine;
}

std::shared_ptr<Engine> openNullEngine(int rate) {
    return std::make_shared<NullEngine>(rate);
}

}  // namespace platform::audio
