#pragma once
// Lengths that a container keeps in its own headers, read without a decoder: FLAC's STREAMINFO,
// the granule of the last Ogg page (Vorbis, Opus, FLAC in Ogg), MP4's mvhd/mdhd with the edit
// list and iTunSMPB, WavPack's first block header, the data chunk of a PCM or float WAV. Raw AAC
// (ADTS) keeps none: its frames are walked.
#include <cstdint>
#include <optional>

namespace platform::audio {

// Seconds, from the open file `fd` of `size` bytes. Empty when it is none of these containers or
// does not state its length (a stream cut short, a fragmented MP4, an unknown WavPack total):
// FFmpeg is asked then.
std::optional<double> readContainerLength(int fd, std::uint64_t size);

// An MP4's sound track in samples of its media's timescale (its rate, for AAC), the encoder's
// priming and padding taken off: from the iTunSMPB tag, else the sample table less where the
// edit list starts (ffmpeg's files, whose edit is rounded to the millisecond), else the edit.
struct Mp4Sound {
    std::uint64_t samples = 0;
    std::uint32_t rate = 0;
};
std::optional<Mp4Sound> readMp4Sound(int fd, std::uint64_t size);

}  // namespace platform::audio
