#pragma once
// The engine pulled on demand: tests and offline rendering ask for the next frames and get
// them at once, faster than real time and the same bit for bit on every run. Graphs from
// `create()` play only as far as `render` has pulled.
#include <cstddef>
#include <memory>

#include "platform/audio/audio_system.h"

namespace platform::audio {

class ManualEngine : public AudioSystem {
  public:
    // Frames per second of what `render` gives.
    virtual int sampleRate() const = 0;
    // Frames between a frame being mixed and its leaving `render` (the master stage's
    // look-ahead): a graph run before a render is heard from this frame of it on.
    virtual int latencyFrames() const = 0;
    // Mixes the next `frames` frames of every running graph into `out`: interleaved stereo
    // floats (left, right), 2 * frames values. Waits for decoders as needed.
    virtual void render(float* out, std::size_t frames) = 0;
};

// Reads "soundfont" like openAudioSystem; capture is not available (CaptureError).
std::unique_ptr<ManualEngine> openManualEngine(const SettingsStore& settings,
                                               int sampleRate = 48000);

}  // namespace platform::audio
