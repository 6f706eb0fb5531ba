#pragma once
// The chunks of a RIFF WAVE file, walked as FFmpeg's demuxer walks them, and its format chunk
// read as FFmpeg reads it: shared by the length probe and the WAV decoder.
#include <cstdint>
#include <optional>

#include "platform/audio/file_window.h"

namespace platform::audio {

struct RiffChunk {
    char id[4];
    std::uint32_t size;  // as stated; the body may run past the end of the file
    std::uint64_t body;  // offset of the body
    // Where the next chunk starts: bodies are padded to an even length.
    std::uint64_t next() const { return body + size + (size & 1); }
};

// Calls `visit(chunk)` for each chunk from offset `at` on whose header lies in the file, until
// `visit` returns false or a chunk reaches the end of the file. False when the walk gave up
// on a file of absurdly many chunks instead.
template <class Visit>
bool forEachRiffChunk(FileWindow& f, std::uint64_t at, Visit&& visit) {
    constexpr int kMaxChunks = 4096;
    for (int n = 0; n < kMaxChunks; ++n) {
        const std::uint8_t* p = f.at(at, 8);
        if (!p) return true;
        RiffChunk c{{char(p[0]), char(p[1]), char(p[2]), char(p[3])}, le32(p + 4), at + 8};
        if (!visit(c) || c.body + c.size >= f.size()) return true;
        at = c.next();
    }
    return false;
}

struct WavHeader {
    enum : std::uint32_t { kPcm = 1, kFloat = 3, kExtensible = 0xfffe };
    // The format tag; an extensible format's is its sub-format's (0 when that is no plain
    // format tag).
    std::uint32_t tag = 0;
    bool extensible = false;
    std::uint32_t channels = 0, rate = 0, byteRate = 0, blockAlign = 0, bits = 0;
    std::uint32_t validBits = 0, channelMask = 0;  // extensible only
    // Codec data after the format (what FFmpeg keeps as the stream's extradata).
    std::uint32_t extraBytes = 0;
    RiffChunk data{};
};

// The first format chunk and the first data chunk after it. Empty when the file is no RIFF
// WAVE, the data chunk comes first or is missing, or the format chunk is cut short.
std::optional<WavHeader> readWavHeader(FileWindow& f);

}  // namespace platform::audio
