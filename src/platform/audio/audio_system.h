#pragma once
// The one audio engine the program opens: decks, duration probes, capture and the tone buffer.
#include <QString>
#include <memory>

#include "platform/audio/audio_graph.h"
#include "platform/audio/capture_buffer.h"

namespace platform {
class SettingsStore;
}

namespace platform::audio {

class AudioSystem : public AudioGraphFactory, public CaptureDevice {
  public:
    // Empty when sound works; otherwise a sentence for the user ("No audio device found ...").
    virtual QString statusMessage() const = 0;
    // Starts what the first capture buffer needs (the sound library's capture side, the
    // device chosen) on a thread of its own, and returns at once: the program calls it at
    // start-up, before the first song asks for capture. Nothing for a system without capture.
    virtual void prepareCapture() {}
    // Returns once the library that decodes `path` at this system's rate can run: at once for
    // the built-in ones (a PCM or float WAV at that rate, MPEG audio, MIDI: the name or header
    // says), else once FFmpeg is loaded, or cannot be. A song started before its decoder can
    // run starts behind a buffer of silence.
    virtual void waitForDecoderOf(const QString& path) { (void)path; }
};

// Opens the engine: BLENDWAVE_AUDIO=pulse|sdl|null|manual forces a backend; otherwise a stream
// on the PulseAudio server (PipeWire serves it too), then SDL's output, falling back to null
// (silent, real-time) when no device opens, which standard error then reports once (a null
// asked for is not reported there; statusMessage gives the sentence either way). "manual"
// gives a ManualEngine (manual_engine.h). Reads "soundfont" and "capturedevice".
std::unique_ptr<AudioSystem> openAudioSystem(const SettingsStore& settings);

// Starts loading FFmpeg's libraries on a thread of their own and returns at once, so that they
// are ready when a file first needs them. Not while the program starts: the load slows every
// other thread's start that meets the dynamic loader meanwhile.
void preloadFfmpeg();

// The backend by name, for tests, benchmarks and offline use. `device` tries the sound server
// and then SDL; `pulse` and `sdl` only the one. Each falls back to `null` when no output
// device opens, as the default does.
enum class Backend { device, pulse, sdl, null, manual };
std::unique_ptr<AudioSystem> openAudioSystem(const SettingsStore& settings, Backend backend);

// The sentence `statusMessage` gives (and standard error shows once) when no device opened.
inline constexpr const char* kNoAudioDeviceMessage = "No audio device found; playing silently.";

}  // namespace platform::audio
