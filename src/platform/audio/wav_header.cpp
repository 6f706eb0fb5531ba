/*
 * Finds the format and the sound data of a RIFF WAVE file without decoding any sound.
 * readWavHeader() checks the 12-byte file header, then walks the chunks, handing the format chunk
 * to readFormat() and stopping at the first data chunk or the first failure.
 */
#include "platform/audio/wav_header.h"

#include <algorithm>
#include <cstring>

namespace platform::audio {

namespace {

// The rest of the extensible format's sub-format GUID after its format tag.
constexpr std::uint8_t kGuidTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                        0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};

bool is(const RiffChunk& c, const char* id) {
    return std::memcmp(c.id, id, 4) == 0;
}

// The format chunk's fields, as FFmpeg reads a WAVEFORMATEX or WAVEFORMATEXTENSIBLE.
bool readFormat(FileWindow& f, const RiffChunk& c, WavHeader* h) {
    // Reaches the end of the sub-format GUID, which starts at byte 24 and is 16 long.
    constexpr std::uint32_t kMaxRead = 40;
    if (c.size < 16) return false;
    const std::uint8_t* p = f.at(c.body, std::min(c.size, kMaxRead));
    if (!p) return false;
    h->tag = le16(p);
    h->channels = le16(p + 2);
    h->rate = le32(p + 4);
    h->byteRate = le32(p + 8);
    h->blockAlign = le16(p + 12);
    h->bits = le16(p + 14);
    // A chunk this short has no extra-size field, so the defaults stay.
    if (c.size < 18) return true;
    std::uint32_t extra = std::min(c.size - 18, le16(p + 16));
    h->extensible = h->tag == WavHeader::kExtensible;
    if (h->extensible) {
        // 22 or more here also means the chunk holds 40 bytes, so the reads below stay inside what
        // was fetched.
        if (extra < 22) {
            h->tag = 0;
            return true;
        }
        h->validBits = le16(p + 18);
        h->channelMask = le32(p + 20);
        // The GUID's first four bytes hold the tag as a 32-bit number, so its upper half must be
        // zero.
        h->tag = std::memcmp(p + 28, kGuidTail, sizeof kGuidTail) == 0 && le16(p + 26) == 0
                     ? le16(p + 24)
                     : 0;
        extra -= 22;
    }
    h->extraBytes = extra;
    return true;
}

}  // namespace

std::optional<WavHeader> readWavHeader(FileWindow& f) {
    const std::uint8_t* p = f.at(0, 12);
    if (!p || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0)
        return std::nullopt;
    WavHeader h;
    bool format = false, data = false, ok = true;
    forEachRiffChunk(f, 12, [&](const RiffChunk& c) {
        if (is(c, "fmt ") && !format) {
            format = true;
            ok = readFormat(f, c, &h);
        } else if (is(c, "data")) {
            data = true;
            h.data = c;
            ok = format;
        }
        return ok && !data;
    });
    if (!ok || !data) return std::nullopt;
    return h;
}

}  // namespace platform::audio
