#include "platform/audio/sdl_capture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/audio/sdl_audio.h"
#include "platform/background_thread.h"

namespace platform::audio {

namespace {

// While the device is lost (its sound server went away), how often it is opened again.
constexpr auto kReopenEvery = std::chrono::seconds(1);

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The device callback copies into a looping byte buffer. The device is open while capture
// runs. A keeper thread looks at it once a second; when it went away it opens the same device
// again and capture goes on into the same buffer (the cursors stand still while there is no
// device).
class SdlCaptureBuffer : public CaptureBuffer {
  public:
    // `device`: the name chooseCaptureDevice gave ("" the default input).
    SdlCaptureBuffer(const PcmFormat& format, std::int32_t bytes, std::string device)
        : ring_(static_cast<std::size_t>(std::max(bytes, 0))), deviceName_(std::move(device)) {
        if (!audio_.ok()) throw CaptureError("No capture device: " + audio_.error());
        if (bytes <= 0 || format.blockAlign() <= 0 || bytes % format.blockAlign() != 0)
            throw CaptureError("Capture buffer size must be a whole number of frames");
        want_.freq = format.samplesPerSecond;
        want_.channels = static_cast<Uint8>(format.channels);
        switch (format.bitsPerSample) {
            case 8:
                want_.format = AUDIO_U8;
                break;
            case 16:
                want_.format = AUDIO_S16LSB;
                break;
            case 32:
                want_.format = AUDIO_S32LSB;
                break;
            default:
                throw CaptureError("Unsupported capture format");
        }
        want_.samples = 1024;
        want_.callback = &SdlCaptureBuffer::callback;
        want_.userdata = this;
        std::string error;
        // Opened once to know it can be had; a new buffer is stopped, so closed again.
        const SDL_AudioDeviceID probe = openDevice(&error);
        if (!probe) throw CaptureError("No capture device: " + error);
        closeSdlDevice(probe);
        keeper_ = startBackgroundThread("capture-keeper", [this] { keep(); });
    }

    ~SdlCaptureBuffer() override {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        keeper_.join();
        closeSdlDevice(device_);
    }

    std::int32_t size() const override { return static_cast<std::int32_t>(ring_.size()); }
    // A stopped device is closed: SDL keeps a paused capture stream flowing (and costing) in
    // the background. Starting opens it again; when that fails, the keeper goes on trying.
    void startLooping() override {
        std::lock_guard lock(mutex_);
        looping_ = true;
        if (!device_) device_ = openDevice(nullptr);
        if (device_) SDL_PauseAudioDevice(device_, 0);
    }
    void stop() override {
        std::lock_guard lock(mutex_);
        looping_ = false;
        closeSdlDevice(std::exchange(device_, 0));
    }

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
        std::lock_guard lock(mutex_);  // no device calls back while it is not held
        if (device_) SDL_LockAudioDevice(device_);
        auto* out = static_cast<std::uint8_t*>(dest);
        const std::size_t first = std::min<std::int64_t>(count, size - offset);
        std::memcpy(out, ring_.data() + offset, first);
        std::memcpy(out + first, ring_.data(), static_cast<std::size_t>(count) - first);
        if (device_) SDL_UnlockAudioDevice(device_);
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

    SDL_AudioDeviceID openDevice(std::string* error) {
        SDL_AudioSpec have{};
        return openSdlDevice(deviceName_.empty() ? nullptr : deviceName_.c_str(), true, want_,
                             &have, error);
    }

    void keep() {
        std::unique_lock lock(mutex_);
        while (!quit_) {
            wake_.wait_for(lock, kReopenEvery, [this] { return quit_; });
            if (quit_ || !looping_ || (device_ && !sdlDeviceLost(device_))) continue;
            lock.unlock();
            const SDL_AudioDeviceID id = openDevice(nullptr);  // opens paused
            lock.lock();
            if (!id) continue;
            if (quit_ || !looping_) {
                closeSdlDevice(id);
                continue;
            }
            // The lost device no longer calls back; the new one starts after it is closed.
            closeSdlDevice(std::exchange(device_, id));
            SDL_PauseAudioDevice(device_, 0);
        }
    }

    SdlAudioRef audio_;
    std::vector<std::uint8_t> ring_;
    std::string deviceName_;
    std::atomic<std::uint64_t> written_{0};
    SDL_AudioSpec want_{};
    mutable std::mutex mutex_;  // `device_` (0 while stopped) and `looping_`
    std::condition_variable wake_;
    SDL_AudioDeviceID device_ = 0;
    bool looping_ = false;
    bool quit_ = false;
    std::thread keeper_;
};

}  // namespace

std::vector<std::string> captureDeviceNames() {
    const SdlAudioRef audio;
    if (!audio.ok()) return {};
    return sdlDeviceNames(true);
}

std::string chooseCaptureDevice(const std::string& wanted) {
    const SdlAudioRef audio;
    if (!audio.ok()) return {};
    const std::vector<std::string> names = sdlDeviceNames(true);
    if (!wanted.empty()) {
        for (const auto& n : names)
            if (n == wanted) return n;
        for (const auto& n : names)
            if (lower(n).find(lower(wanted)) != std::string::npos) return n;
    }
    const std::string output = sdlDefaultOutputName();
    if (!output.empty()) {
        const std::string monitor = "Monitor of " + output;
        for (const auto& n : names)
            if (n == monitor) return n;
    }
    return {};
}

std::unique_ptr<CaptureBuffer> openSdlCaptureBuffer(const PcmFormat& format, std::int32_t bytes,
                                                    const std::string& wantedDevice) {
    // Held while the device is chosen and the buffer made: the subsystem starts once.
    const SdlAudioRef audio;
    return std::make_unique<SdlCaptureBuffer>(format, bytes, chooseCaptureDevice(wantedDevice));
}

SdlCaptureStart::SdlCaptureStart(const std::string& wantedDevice)
    : audio_(std::make_unique<SdlAudioRef>()), device_(chooseCaptureDevice(wantedDevice)) {}

SdlCaptureStart::~SdlCaptureStart() = default;

std::unique_ptr<CaptureBuffer> SdlCaptureStart::openBuffer(const PcmFormat& format,
                                                           std::int32_t bytes) const {
    return std::make_unique<SdlCaptureBuffer>(format, bytes, device_);
}

}  // namespace platform::audio
