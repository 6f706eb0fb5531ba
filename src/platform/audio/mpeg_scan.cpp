#include "platform/audio/mpeg_scan.h"

#include <algorithm>
#include <cstring>

#include "platform/audio/file_window.h"

namespace platform::audio {

namespace {

constexpr int kBitrates[2][3][15] = {
    // MPEG-1 layers I, II, III
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    // MPEG-2 and 2.5 layers I, II, III
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};
constexpr int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

// How far past the tags a first frame is looked for.
constexpr std::uint64_t kSyncSearchBytes = 128 * 1024;
// How far past a damaged frame the next one is looked for. Beyond it the audio has ended: a
// long run of zeros after the last frame (a file preallocated or cut off while downloading)
// is not searched to its end.
constexpr std::uint64_t kResyncSearchBytes = 128 * 1024;
// Consecutive frames that must chain before a sync counts as found.
constexpr int kFramesToConfirm = 3;

bool sameStream(const MpegHeader& a, const MpegHeader& b) {
    return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate;
}

std::optional<MpegHeader> headerAt(FileWindow& f, std::uint64_t off) {
    const std::uint8_t* p = f.at(off, 4);
    if (!p) return std::nullopt;
    return parseMpegHeader(be32(p));
}

// A frame at `off` followed by enough chained frames of the same stream (or the file's end).
bool confirmed(FileWindow& f, std::uint64_t off, const MpegHeader& first) {
    std::uint64_t pos = off + first.frameBytes;
    for (int i = 1; i < kFramesToConfirm; ++i) {
        if (pos == f.size()) return true;
        auto h = headerAt(f, pos);
        if (!h || !sameStream(*h, first)) return false;
        pos += h->frameBytes;
    }
    return pos <= f.size();
}

std::optional<std::uint64_t> findSync(FileWindow& f, std::uint64_t from, std::uint64_t limit,
                                      MpegHeader* out) {
    for (std::uint64_t pos = from; pos + 4 <= f.size() && pos < limit; ++pos) {
        const std::uint8_t* p = f.at(pos, 4);
        if (!p) break;
        if (p[0] != 0xff || (p[1] & 0xe0) != 0xe0) continue;
        auto h = parseMpegHeader(be32(p));
        if (h && confirmed(f, pos, *h)) {
            *out = *h;
            return pos;
        }
    }
    return std::nullopt;
}

// Frame count from a Xing/Info or VBRI header in the first frame; samples to trim from the
// LAME tag's encoder delay and padding.
bool readVbrHeader(FileWindow& f, std::uint64_t off, const MpegHeader& h, std::uint64_t* frames,
                   std::uint64_t* trim) {
    const std::uint8_t* p = f.at(off, std::min<std::size_t>(h.frameBytes, 400));
    if (!p || h.frameBytes < 48) return false;
    const std::size_t n = std::min<std::size_t>(h.frameBytes, 400);
    const int side = h.version == 10 ? (h.mono ? 17 : 32) : (h.mono ? 9 : 17);
    std::size_t x = 4 + side;
    if (h.layer == 3 && x + 8 <= n &&
        (std::memcmp(p + x, "Xing", 4) == 0 || std::memcmp(p + x, "Info", 4) == 0)) {
        const std::uint32_t flags = be32(p + x + 4);
        x += 8;
        if (!(flags & 1) || x + 4 > n) return false;
        *frames = be32(p + x);
        x += 4;
        if (flags & 2) x += 4;
        if (flags & 4) x += 100;
        if (flags & 8) x += 4;
        *trim = 0;
        if (x + 24 <= n &&
            (std::memcmp(p + x, "LAME", 4) == 0 || std::memcmp(p + x, "Lavc", 4) == 0 ||
             std::memcmp(p + x, "Lavf", 4) == 0)) {
            const std::uint8_t* d = p + x + 21;
            const std::uint32_t delay = d[0] << 4 | d[1] >> 4;
            const std::uint32_t padding = (d[1] & 0x0f) << 8 | d[2];
            *trim = delay + padding;
        }
        return *frames > 0;
    }
    if (4 + 32 + 18 <= n && std::memcmp(p + 4 + 32, "VBRI", 4) == 0) {
        *frames = be32(p + 4 + 32 + 14);
        *trim = 0;
        return *frames > 0;
    }
    return false;
}

}  // namespace

std::uint64_t skipId3v2(FileWindow& f) {
    std::uint64_t pos = 0;
    while (const std::uint8_t* p = f.at(pos, 10)) {
        if (std::memcmp(p, "ID3", 3) != 0) break;
        const std::uint64_t size =
            (p[6] & 0x7f) << 21 | (p[7] & 0x7f) << 14 | (p[8] & 0x7f) << 7 | (p[9] & 0x7f);
        pos += 10 + size + ((p[5] & 0x10) ? 10 : 0);
    }
    return pos;
}

std::optional<MpegHeader> parseMpegHeader(std::uint32_t b) {
    if ((b & 0xffe00000u) != 0xffe00000u) return std::nullopt;
    const int versionBits = b >> 19 & 3;
    const int layerBits = b >> 17 & 3;
    const int bitrateIndex = b >> 12 & 15;
    const int rateIndex = b >> 10 & 3;
    const int padding = b >> 9 & 1;
    const int mode = b >> 6 & 3;
    const int emphasis = b & 3;
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 ||
        rateIndex == 3 || emphasis == 2)
        return std::nullopt;
    MpegHeader h;
    h.version = versionBits == 3 ? 10 : versionBits == 2 ? 20 : 25;
    h.layer = 4 - layerBits;
    const int v = h.version == 10 ? 0 : 1;
    const int kbps = kBitrates[v][h.layer - 1][bitrateIndex];
    h.sampleRate = kRates[h.version == 10 ? 0 : h.version == 20 ? 1 : 2][rateIndex];
    h.mono = mode == 3;
    if (h.layer == 1) {
        h.samplesPerFrame = 384;
        h.frameBytes = (12 * kbps * 1000 / h.sampleRate + padding) * 4;
    } else if (h.layer == 2 || h.version == 10) {
        h.samplesPerFrame = 1152;
        h.frameBytes = 144 * kbps * 1000 / h.sampleRate + padding;
    } else {
        h.samplesPerFrame = 576;
        h.frameBytes = 72 * kbps * 1000 / h.sampleRate + padding;
    }
    if (h.frameBytes < 8) return std::nullopt;
    return h;
}

std::optional<MpegLength> scanMpegLength(int fd, std::uint64_t size) {
    FileWindow f(fd, size);
    MpegHeader first;
    const std::uint64_t tags = skipId3v2(f);
    auto start = findSync(f, tags, tags + kSyncSearchBytes, &first);
    if (!start) return std::nullopt;

    MpegLength len;
    std::uint64_t headerFrames = 0, trim = 0;
    if (readVbrHeader(f, *start, first, &headerFrames, &trim)) {
        const double samples = double(headerFrames) * first.samplesPerFrame;
        len.frames = headerFrames;
        len.seconds = std::max(0.0, samples - double(trim)) / first.sampleRate;
        len.fromHeader = true;
        return len;
    }

    std::uint64_t pos = *start, samples = 0;
    while (pos + 4 <= size) {
        auto h = headerAt(f, pos);
        if (h && sameStream(*h, first) && pos + h->frameBytes <= size) {
            ++len.frames;
            samples += h->samplesPerFrame;
            pos += h->frameBytes;
            continue;
        }
        // Damaged or foreign bytes (an ID3v1 or APE tag at the end): look for the next frame.
        MpegHeader again;
        auto next = findSync(f, pos + 1, pos + 1 + kResyncSearchBytes, &again);
        if (!next || !sameStream(again, first)) break;
        pos = *next;
    }
    len.seconds = double(samples) / first.sampleRate;
    return len;
}

}  // namespace platform::audio
