#include "platform/audio/sdl_capture.h"
#include "platform/audio/alsa_quiet.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace platform::audio {

namespace {

// Holds one reference to SDL's audio subsystem, with monitor sources listed.
struct SdlAudio {
    bool ok = false;
    SdlAudio() {
        quietAlsaErrors();
        SDL_SetHint(SDL_HINT_AUDIO_INCLUDE_MONITORS, "1");
        SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Blendwave");
        ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    ~SdlAudio() {
        if (ok) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;
};

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

class SdlCaptureBuffer : public CaptureBuffer {
  public:
    SdlCaptureBuffer(const PcmFormat& format, std::int32_t bytes, const std::string& wanted)
        : ring_(static_cast<std::size_t>(bytes)) {
        if (!audio_.ok) throw CaptureError(std::string("No capture device: ") + SDL_GetError());
        if (bytes <= 0 || format.blockAlign() <= 0 || bytes % format.blockAlign() != 0)
            throw CaptureError("Capture buffer size must be a whole number of frames");
        SDL_AudioSpec want{}, have{};
        want.freq = format.samplesPerSecond;
        want.channels = static_cast<Uint8>(format.channels);
        switch (format.bitsPerSample) {
            case 8:
                want.format = AUDIO_U8;
                break;
            case 16:
                want.format = AUDIO_S16LSB;
                break;
            case 32:
                want.format = AUDIO_S32LSB;
                break;
            default:
                throw CaptureError("Unsupported capture format");
        }
        want.samples = 1024;
        want.callback = &SdlCaptureBuffer::callback;
        want.userdata = this;
        const std::string name = chooseCaptureDevice(wanted);
        device_ = SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 1, &want, &have, 0);
        if (!device_) throw CaptureError(std::string("No capture device: ") + SDL_GetError());
        deviceName_ = name;
    }

    ~SdlCaptureBuffer() override { SDL_CloseAudioDevice(device_); }

    std::int32_t size() const override { return static_cast<std::int32_t>(ring_.size()); }
    void startLooping() override { SDL_PauseAudioDevice(device_, 0); }
    void stop() override { SDL_PauseAudioDevice(device_, 1); }

    CaptureCursors currentPosition() const override {
        // Both cursors sit where the device writes next: all before it has been delivered.
        const auto at =
            static_cast<std::int32_t>(written_.load(std::memory_order_acquire) % ring_.size());
        return {at, at};
    }

    void read(std::int32_t offset, std::int32_t count, void* dest) const override {
        const auto size = static_cast<std::int64_t>(ring_.size());
        if (offset < 0 || offset >= size || count < 0 || count > size)
            throw CaptureError("Capture read outside the buffer");
        SDL_LockAudioDevice(device_);
        auto* out = static_cast<std::uint8_t*>(dest);
        const std::size_t first = std::min<std::int64_t>(count, size - offset);
        std::memcpy(out, ring_.data() + offset, first);
        std::memcpy(out + first, ring_.data(), static_cast<std::size_t>(count) - first);
        SDL_UnlockAudioDevice(device_);
    }

  private:
    static void callback(void* self, Uint8* stream, int len) {
        auto* b = static_cast<SdlCaptureBuffer*>(self);
        const std::size_t size = b->ring_.size();
        std::uint64_t total = b->written_.load(std::memory_order_relaxed);
        std::size_t left = static_cast<std::size_t>(len);
        while (left > 0) {
            const std::size_t at = total % size;
            const std::size_t n = std::min(left, size - at);
            std::memcpy(b->ring_.data() + at, stream, n);
            stream += n;
            left -= n;
            total += n;
        }
        b->written_.store(total, std::memory_order_release);
    }

    SdlAudio audio_;
    std::vector<std::uint8_t> ring_;
    std::atomic<std::uint64_t> written_{0};
    SDL_AudioDeviceID device_ = 0;
    std::string deviceName_;
};

}  // namespace

std::vector<std::string> captureDeviceNames() {
    SdlAudio audio;
    std::vector<std::string> names;
    if (!audio.ok) return names;
    const int n = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < n; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 1)) names.emplace_back(name);
    return names;
}

std::string chooseCaptureDevice(const std::string& wanted) {
    SdlAudio audio;
    if (!audio.ok) return {};
    const std::vector<std::string> names = captureDeviceNames();
    if (!wanted.empty()) {
        for (const auto& n : names)
            if (n == wanted) return n;
        for (const auto& n : names)
            if (lower(n).find(lower(wanted)) != std::string::npos) return n;
    }
    char* output = nullptr;
    SDL_AudioSpec spec{};
    if (SDL_GetDefaultAudioInfo(&output, &spec, 0) == 0 && output) {
        const std::string monitor = std::string("Monitor of ") + output;
        SDL_free(output);
        for (const auto& n : names)
            if (n == monitor) return n;
    }
    return {};
}

std::unique_ptr<CaptureBuffer> openSdlCaptureBuffer(const PcmFormat& format, std::int32_t bytes,
                                                    const std::string& wantedDevice) {
    return std::make_unique<SdlCaptureBuffer>(format, bytes, wantedDevice);
}

}  // namespace platform::audio
