#pragma once
// The built-in decoders (libmpg123, WAV) at another rate than the file's: their stereo float
// through libswresample, set up as FFmpeg's decoder sets up its resampler for the same input,
// so a song sounds, lasts and seeks as it does there. Only the resampler's own libraries are
// loaded for it, not FFmpeg's codecs.
#include <memory>

#include "platform/audio/decoder.h"

namespace platform::audio {

// `decoder` (stereo float at `fileRate`) as it plays at `outRate`: itself when the rates are
// the same. Loads the resampler (AudioError when it cannot be loaded or set up).
std::unique_ptr<Decoder> atOutputRate(std::unique_ptr<Decoder> decoder, int fileRate, int outRate);

}  // namespace platform::audio
