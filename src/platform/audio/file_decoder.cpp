// The choice of decoder for a file: the ones that need no FFmpeg where they play it as FFmpeg
// would, FFmpeg for the rest.
#include "platform/audio/audio_graph.h"
#include "platform/audio/decoder.h"

namespace platform::audio {

std::unique_ptr<Decoder> openFileDecoder(const std::string& path, int outRate,
                                         const std::atomic<bool>* cancel) {
    // libmpg123 by the file's name, the WAV decoder by its content. When either cannot read
    // the file, FFmpeg gives the reason if it cannot play it either.
    try {
        if (auto decoder = openMpg123Decoder(path, outRate, cancel)) return decoder;
    } catch (const AudioError&) {
    }
    try {
        if (auto decoder = openWavDecoder(path, outRate, cancel)) return decoder;
    } catch (const AudioError&) {
    }
    return openFfmpegDecoder(path, outRate, cancel);
}

}  // namespace platform::audio
