// Opening the engine: which backend, which soundfont, which capture device.
#include "platform/audio/audio_system.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>

#include "platform/audio/decoder.h"
#include "platform/audio/engine.h"
#include "platform/audio/engine_graph.h"
#include "platform/audio/ffmpeg_api.h"
#include "platform/audio/manual_engine.h"
#include "platform/audio/sdl_capture.h"
#include "platform/audio/soundfont.h"
#include "platform/audio/tone_buffer.h"
#include "platform/background_thread.h"
#include "platform/settings_table.h"

namespace platform::audio {

namespace {

// Builds the audio system the program plays and captures through, from the stored settings and a
// backend choice. The choice comes from the caller or from an environment variable; it selects an
// engine, and a failed device falls back to the silent one. The resulting object hands out graphs,
// capture buffers and tone buffers over one shared engine. Capture can be prepared ahead on
// another thread; the pending result is shared under a mutex, and the next capture buffer takes
// it.
std::string settingOf(const SettingsStore& store, const settings::Setting<QString>& setting) {
    // Trimming makes a value of spaces alone count as empty; encodeName gives the bytes the
    // platform uses for file names.
    return QFile::encodeName(settings::read(store, setting).trimmed()).toStdString();
}

// The base is a parameter so that the plain system and the manual one, whose interface adds
// rendering, share these overrides.
template <class Base>
class SystemOn : public Base {
  public:
    // Settings are read once, here: a soundfont or capture device changed in the store later does
    // not reach this object.
    SystemOn(std::shared_ptr<Engine> engine, const SettingsStore& settings, QString status,
             bool canCapture)
        : engine_(std::move(engine)),
          soundfont_(findSoundfont(settingOf(settings, platform::settings::kSoundfont))),
          captureDevice_(settingOf(settings, platform::settings::kCaptureDevice)),
          status_(std::move(status)),
          canCapture_(canCapture) {}

    std::unique_ptr<AudioGraph> create() override {
        // A soundfont problem is handed to the graph and not thrown here, so a graph can be
        // created without a usable soundfont.
        return std::make_unique<EngineGraph>(engine_, soundfont_.path, soundfont_.problem);
    }
    std::unique_ptr<CaptureBuffer> createCaptureBuffer(const PcmFormat& format,
                                                       std::int32_t bytes) override {
        if (!canCapture_) throw CaptureError("No capture device with this audio backend");
        // The first buffer after prepareCapture takes the device chosen there; later ones
        // choose again, as the devices may have changed since.
        std::future<std::unique_ptr<SdlCaptureStart>> prepared;
        {
            const std::lock_guard lock(prepareMutex_);
            // Moving leaves prepared_ invalid, so just one caller gets the prepared start. The
            // lock ends with this block, before the wait below, so that a slow device does not
            // hold up others on the mutex.
            prepared = std::move(prepared_);
        }
        if (prepared.valid()) {
            // Waits for the thread if it is still at work, and rethrows what it threw. As
            // prepared_ is already empty by then, the next call opens the device directly.
            const std::unique_ptr<SdlCaptureStart> start = prepared.get();
            return start->openBuffer(format, bytes);
        }
        return openSdlCaptureBuffer(format, bytes, captureDevice_);
    }
    void prepareCapture() override {
        if (!canCapture_) return;
        const std::lock_guard lock(prepareMutex_);
        // A start still waiting to be taken is kept: assigning over its future would block here
        // until that thread ended.
        if (prepared_.valid()) return;
        const CloseSignalsBlocked blocked;  // the thread, and SDL's own, inherit it
        // The async policy forces a thread; the default one may defer the work until get(). The
        // device name is copied in, so the thread reads nothing of this object.
        prepared_ = std::async(std::launch::async, [device = captureDevice_] {
            return std::make_unique<SdlCaptureStart>(device);
        });
    }
    std::unique_ptr<ToneBuffer> createToneBuffer(const PcmFormat& format,
                                                 std::int32_t bytes) override {
        return std::make_unique<EngineToneBuffer>(engine_, format, bytes);
    }
    QString statusMessage() const override { return status_; }
    void waitForDecoderOf(const QString& path) override {
        // libmpg123 and the WAV decoder need none of FFmpeg at the output's rate, and only its
        // resampler at another (an MP3 libmpg123 cannot read is not waited for).
        const std::string name = QFile::encodeName(path).toStdString();
        const bool mpeg = isMpegAudioName(name);
        // With the engine at 48000, a 44100 WAV waits for the resampler and a 48000 one returns at
        // once. A WAV without a positive rate here goes on to the FFmpeg wait below.
        const int rate = mpeg ? mpg123DecoderRate(name) : wavDecoderRate(name);
        if (mpeg || rate > 0) {
            try {
                if (rate > 0 && rate != engine_->sampleRate()) resampler();
            } catch (const AudioError&) {
                // The decoder says so when the song opens.
            }
            return;
        }
        const QString ext = QFileInfo(path).suffix().toLower();
        if (ext == QLatin1String("mid") || ext == QLatin1String("midi")) return;  // FluidSynth's
        try {
            ffmpeg();
        } catch (const AudioError&) {
            // The decoder says so when the song opens.
        }
    }

  protected:
    std::shared_ptr<Engine> engine_;

  private:
    SoundfontChoice soundfont_;
    std::string captureDevice_;
    QString status_;
    bool canCapture_;
    std::mutex prepareMutex_;
    // Until the first buffer takes it (its destructor waits for the thread).
    std::future<std::unique_ptr<SdlCaptureStart>> prepared_;
};

class ManualSystem : public SystemOn<ManualEngine> {
  public:
    // The base gets a copy of the pointer and is initialised before out_, so the move comes last;
    // moving into the base would leave out_ null.
    ManualSystem(std::shared_ptr<ManualOutput> out, const SettingsStore& settings)
        : SystemOn(out, settings, QString(), false), out_(std::move(out)) {}
    int sampleRate() const override { return out_->sampleRate(); }
    int latencyFrames() const override { return out_->latencyFrames(); }
    void render(float* out, std::size_t frames) override { out_->render(out, frames); }

  private:
    std::shared_ptr<ManualOutput> out_;
};

void reportNoDevice(const std::string& reason) {
    static std::atomic<bool> said{false};
    // exchange returns the old value, so even with several threads one report is printed per
    // process; later reasons are dropped.
    if (said.exchange(true)) return;
    std::fprintf(stderr, "sonodrive: %s (%s)\n", kNoAudioDeviceMessage, reason.c_str());
}

// `reason` empty: null was asked for, so standard error is left alone.
std::unique_ptr<AudioSystem> openNull(const SettingsStore& settings, const std::string& reason) {
    if (!reason.empty()) reportNoDevice(reason);
    // Capture stays allowed: a machine with no output may still have an input.
    return std::make_unique<SystemOn<AudioSystem>>(openNullEngine(), settings,
                                                   QString::fromUtf8(kNoAudioDeviceMessage), true);
}

}  // namespace

std::unique_ptr<ManualEngine> openManualEngine(const SettingsStore& settings, int sampleRate) {
    return std::make_unique<ManualSystem>(std::make_shared<ManualOutput>(sampleRate), settings);
}

std::unique_ptr<AudioSystem> openAudioSystem(const SettingsStore& settings, Backend backend) {
    switch (backend) {
        case Backend::manual:
            return openManualEngine(settings);
        case Backend::null:
            return openNull(settings, {});
        case Backend::device:
        case Backend::pulse:
        case Backend::sdl:
            break;
    }
    std::string error;
    std::shared_ptr<Engine> engine;
    if (backend != Backend::sdl) engine = openPulseEngine(&error);
    // Without a PulseAudio (or PipeWire) server, SDL finds what else the system has.
    if (!engine && backend != Backend::pulse) {
        std::string sdlError;
        engine = openSdlEngine(&sdlError);
        // Both failures are kept, as in "A; SDL: B"; when PulseAudio was not tried, SDL's stands
        // alone.
        if (!engine) error = error.empty() ? sdlError : error + "; SDL: " + sdlError;
    }
    if (engine)
        return std::make_unique<SystemOn<AudioSystem>>(std::move(engine), settings, QString(),
                                                       true);
    // The reason must not be empty, or openNull would take the silence as asked for and report
    // nothing.
    return openNull(settings, error.empty() ? std::string("no output device") : error);
}

std::unique_ptr<AudioSystem> openAudioSystem(const SettingsStore& settings) {
    const char* env = std::getenv("BLENDWAVE_AUDIO");
    // A std::string cannot be built from a null pointer; unset and empty thus both mean the
    // default, without a warning.
    const std::string choice = env ? env : "";
    if (choice == "null") return openAudioSystem(settings, Backend::null);
    if (choice == "manual") return openAudioSystem(settings, Backend::manual);
    if (choice == "pulse") return openAudioSystem(settings, Backend::pulse);
    if (choice == "sdl") return openAudioSystem(settings, Backend::sdl);
    // Names match exactly: "SDL" in capitals is reported here and then gets the default.
    if (!choice.empty())
        std::fprintf(stderr,
                     "sonodrive: BLENDWAVE_AUDIO=%s is not pulse, sdl, null or manual; using the "
                     "sound server\n",
                     choice.c_str());
    return openAudioSystem(settings, Backend::device);
}

}  // namespace platform::audio
