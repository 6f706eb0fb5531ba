#pragma once
// A source of stereo float frames at the engine's rate, read on a graph's decode thread.
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

namespace platform::audio {

class Decoder {
  public:
    virtual ~Decoder() = default;
    // Up to `frames` interleaved stereo frames; 0 only at the end of the file.
    virtual std::size_t read(float* out, std::size_t frames) = 0;
    // The next read starts at `seconds` from the start (clamped to the file).
    virtual void seek(double seconds) = 0;
};

// FFmpeg for every container it knows. AudioError when the file has no decodable audio (or is
// no regular file). Once `cancel` is set, reads end at once (the decoder is being dropped).
std::unique_ptr<Decoder> openFfmpegDecoder(const std::string& path, int outRate,
                                           const std::atomic<bool>* cancel = nullptr);

// FluidSynth with the given General MIDI soundfont. AudioError when either cannot be loaded.
std::unique_ptr<Decoder> openMidiDecoder(const std::string& path, const std::string& soundfont,
                                         int outRate);

}  // namespace platform::audio
