#pragma once
// MPEG-1/2/2.5 audio layers I-III: the length from a Xing/Info/VBRI header when there is one,
// otherwise by walking every frame header (so VBR files without a header are timed exactly).
#include <cstdint>
#include <optional>

namespace platform::audio {

struct MpegHeader {
    int version = 0;  // 10 = MPEG-1, 20 = MPEG-2, 25 = MPEG-2.5
    int layer = 0;
    int sampleRate = 0;
    int frameBytes = 0;
    int samplesPerFrame = 0;
    bool mono = false;
};

std::optional<MpegHeader> parseMpegHeader(std::uint32_t bits);

struct MpegLength {
    double seconds = 0;
    std::uint64_t frames = 0;
    bool fromHeader = false;  // Xing/Info/VBRI
};

// Reads the open file `fd` of `size` bytes. Empty when no run of valid frames is found near the
// start (not MPEG audio).
std::optional<MpegLength> scanMpegLength(int fd, std::uint64_t size);

}  // namespace platform::audio
