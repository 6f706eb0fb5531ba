#pragma once
// A source of stereo float frames at the engine's rate, read on a graph's decode thread.
#include <algorithm>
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

// The read loop of a decoder that decodes a frame at a time: `pending()` frames are ready,
// `take(out, n)` copies n of them to `out` as stereo, `more()` decodes the next frame (false at
// the end).
template <typename Pending, typename Take, typename More>
std::size_t readDecodedFrames(float* out, std::size_t frames, Pending pending, Take take,
                              More more) {
    std::size_t done = 0;
    while (done < frames) {
        if (const std::size_t left = pending()) {
            const std::size_t n = std::min(frames - done, left);
            take(out + done * 2, n);
            done += n;
        } else if (!more()) {
            break;
        }
    }
    return done;
}

// FFmpeg for every container it knows. AudioError when the file has no decodable audio (or is
// no regular file). Once `cancel` is set, reads end at once (the decoder is being dropped).
std::unique_ptr<Decoder> openFfmpegDecoder(const std::string& path, int outRate,
                                           const std::atomic<bool>* cancel = nullptr);

// The same, with every frame through FFmpeg's resampler even where a straight conversion
// gives the same samples: the reference that conversion is tested against.
std::unique_ptr<Decoder> openFfmpegDecoderResampling(const std::string& path, int outRate);

// libmpg123 for MPEG audio layer III (a file named .mp3, .mpa or .mpga) at `outRate`: the same
// samples at the same positions as FFmpeg's decode, at less cost. Empty when the file is not
// such a file or has another rate (FFmpeg resamples those); AudioError when it cannot be read.
std::unique_ptr<Decoder> openMpg123Decoder(const std::string& path, int outRate,
                                           const std::atomic<bool>* cancel = nullptr);
// Whether the file's name is one libmpg123 takes (.mp3, .mpa or .mpga, in any case).
bool isMpegAudioName(const std::string& path);

// Plain PCM or float WAV (RIFF WAVE by its content, whatever its name): 16-, 24- or 32-bit
// integers or 32-bit float, mono or stereo, at `outRate`, decoded without FFmpeg to FFmpeg's
// samples, length and seek positions. Empty when the file is not such a file (FFmpeg plays
// it); AudioError when it cannot be read.
std::unique_ptr<Decoder> openWavDecoder(const std::string& path, int outRate,
                                        const std::atomic<bool>* cancel = nullptr);
// Whether openWavDecoder would take the file, from its header alone (false when it cannot be
// read): a song for which it holds needs no FFmpeg.
bool wavDecoderTakes(const std::string& path, int outRate);

// The cheapest decoder for the file: libmpg123 or the WAV decoder where they fit, FFmpeg
// otherwise.
std::unique_ptr<Decoder> openFileDecoder(const std::string& path, int outRate,
                                         const std::atomic<bool>* cancel = nullptr);

// FluidSynth with the given General MIDI soundfont. AudioError when either cannot be loaded.
std::unique_ptr<Decoder> openMidiDecoder(const std::string& path, const std::string& soundfont,
                                         int outRate);

}  // namespace platform::audio
