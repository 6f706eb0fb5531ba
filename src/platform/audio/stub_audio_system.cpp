// Placeholder until the engine lands: every file is reported unreadable, nothing is captured.
#include "platform/audio/audio_system.h"

namespace platform::audio {

namespace {

// RenderFile throws, so no song ever loads; the transport calls do nothing, and duration and
// position stay 0. The volume is the only state kept.
class UnreadableGraph : public AudioGraph {
public:
    void RenderFile(const QString&) override { throw AudioError("audio engine not built yet"); }
    void Run() override {}
    void Pause() override {}
    void Stop() override {}
    double get_Duration() const override { return 0; }
    double get_CurrentPosition() const override { return 0; }
    void put_CurrentPosition(double) override {}
    void put_Volume(std::int32_t v) override {
        // Checked before storing, so a refused value leaves the previous volume in place.
        if (v < kVolumeSilent || v > kVolumeFull) throw AudioError("volume out of range");
        volume_ = v;
    }
    std::int32_t get_Volume() const override { return volume_; }

private:
    std::int32_t volume_ = 0;
};

class StubSystem : public AudioSystem {
public:
    std::unique_ptr<AudioGraph> create() override { return std::make_unique<UnreadableGraph>(); }
    std::unique_ptr<CaptureBuffer> createCaptureBuffer(const PcmFormat&, std::int32_t) override {
        throw CaptureError("no capture device");
    }
    std::unique_ptr<ToneBuffer> createToneBuffer(const PcmFormat&, std::int32_t) override {
        // CaptureError here too, although this is an output: a caller handles both kinds of buffer
        // failing with one exception type.
        throw CaptureError("no output device");
    }
    QString statusMessage() const override { return QStringLiteral("Audio engine not built yet"); }
};

}  // namespace

// Ignores the settings and never returns null; failures show up only when the system's objects are
// asked for or used.
std::unique_ptr<AudioSystem> openAudioSystem(const SettingsStore&) {
    return std::make_unique<StubSystem>();
}

}  // namespace platform::audio
