// The output through SDL's audio device: for systems without a PulseAudio (or PipeWire) server.
#include "platform/audio/device_output.h"
#include "platform/audio/sdl_audio.h"

#include <utility>

namespace platform::audio {

namespace {

// DeviceOutput drives this class through the protected hooks, and SDL's device thread pulls sound
// out of it through callback(). `device_` is 0 whenever no device is open.
class SdlEngine : public DeviceOutput {
  public:
    SdlEngine(int rate, int period, OutputTiming timing) : DeviceOutput(rate, period, timing) {}
    // Must run here: once this body ends, `device_` and `audio_` are destroyed and virtual calls
    // no longer reach the overrides below.
    ~SdlEngine() override { shutDown(); }

    bool ok() const { return audio_.ok(); }
    const std::string& error() const { return audio_.error(); }
    using DeviceOutput::start;

  protected:
    bool openDevice(std::string* error) override {
        SDL_AudioSpec want{}, have{};
        want.freq = sampleRate();
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = static_cast<Uint16>(period());
        want.callback = &SdlEngine::callback;
        want.userdata = this;
        // `have` receives what SDL granted, and the latency is reckoned from that rather than from
        // the request: 1024 granted samples give 2048 frames of latency.
        device_ = openSdlDevice(nullptr, false, want, &have, error);
        // SDL's PulseAudio and PipeWire backends keep about two periods queued.
        if (device_) setLatencyFrames(2 * have.samples, have.samples);
        return device_ != 0;
    }
    void startDevice() override { SDL_PauseAudioDevice(device_, 0); }
    // `device_` is zeroed before the close, so a second call passes 0 instead of a stale id.
    void closeDevice() override { closeSdlDevice(std::exchange(device_, 0)); }
    bool deviceLost() override { return sdlDeviceLost(device_); }
    void lockDevice() override { SDL_LockAudioDevice(device_); }
    void unlockDevice() override { SDL_UnlockAudioDevice(device_); }

  private:
    static void callback(void* self, Uint8* stream, int bytes) {
        // A stereo float frame takes 8 bytes, so 8192 bytes ask for 1024 frames.
        static_cast<SdlEngine*>(self)->mix(reinterpret_cast<float*>(stream),
                                           static_cast<std::size_t>(bytes) / (2 * sizeof(float)));
    }

    SdlAudioRef audio_;
    SDL_AudioDeviceID device_ = 0;
};

}  // namespace

std::shared_ptr<Engine> openSdlEngine(std::string* error, OutputTiming timing) {
    int rate = 48000;
    {
        const SdlAudioRef audio;
        if (!audio.ok()) {
            if (error) *error = audio.error();
            return nullptr;
        }
        SDL_AudioSpec spec{};
        // The query returns 0 on success. A failure, or a rate outside 8000 to 384000, leaves
        // 48000.
        if (SDL_GetDefaultAudioInfo(nullptr, &spec, 0) == 0 && spec.freq >= 8000 &&
            spec.freq <= 384000)
            rate = spec.freq;
    }
    auto engine = std::make_shared<SdlEngine>(rate, outputPeriodFrames(rate), timing);
    if (!engine->ok()) {
        if (error) *error = engine->error();
        return nullptr;
    }
    if (!engine->start(error, true)) return nullptr;
    return engine;
}

}  // namespace platform::audio
