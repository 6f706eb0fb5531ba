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
// samples at the same positions as FFmpeg's decode, at less cost (a file at another rate goes
// through FFmpeg's resampler alone, set up as FFmpeg's decode sets it up). Empty when the file
// is not such a file; AudioError when it cannot be read.
std::unique_ptr<Decoder> openMpg123Decoder(const std::string& path, int outRate,
                                           const std::atomic<bool>* cancel = nullptr);
// Whether the file's name is one libmpg123 takes (.mp3, .mpa or .mpga, in any case).
bool isMpegAudioName(const std::string& path);
// The file's own rate when openMpg123Decoder takes it, 0 when it does not (or it cannot be
// read). Opens the file and reads its first frames.
int mpg123DecoderRate(const std::string& path);

// Plain PCM or float WAV (RIFF WAVE by its content, whatever its name): 16-, 24- or 32-bit
// integers or 32-bit float, mono or stereo, at `outRate`, decoded without FFmpeg's decoder to
// its samples, length and seek positions (resampled as it resamples when the file has another
// rate). Empty when the file is not such a file (FFmpeg plays it); AudioError when it cannot
// be read.
std::unique_ptr<Decoder> openWavDecoder(const std::string& path, int outRate,
                                        const std::atomic<bool>* cancel = nullptr);
// The file's own rate when openWavDecoder takes it, from its header alone; 0 when it does not
// (or the file cannot be read). A song with a rate needs no FFmpeg: at the output's rate
// nothing of it, at another only its resampler (resampler()).
int wavDecoderRate(const std::string& path);

// The cheapest decoder for the file: libmpg123 or the WAV decoder where they fit (resampled at
// another rate than the output's), FFmpeg otherwise.
std::unique_ptr<Decoder> openFileDecoder(const std::string& path, int outRate,
                                         const std::atomic<bool>* cancel = nullptr);

// FluidSynth with the given General MIDI soundfont. AudioError when either cannot be loaded.
std::unique_ptr<Decoder> openMidiDecoder(const std::string& path, const std::string& soundfont,
                                         int outRate);

}  // namespace platform::audio
