#include "platform/audio/container_length.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/audio/file_window.h"
#include "platform/audio/wav_header.h"

namespace platform::audio {

namespace {

// FLAC's STREAMINFO body: sample rate (20 bits at byte 10) and total samples (36 bits at 13).
std::uint32_t streamInfoRate(const std::uint8_t* si) {
    return std::uint32_t(si[10]) << 12 | std::uint32_t(si[11]) << 4 | si[12] >> 4;
}

std::optional<double> streamInfoSeconds(const std::uint8_t* si) {
    const std::uint32_t rate = streamInfoRate(si);
    const std::uint64_t total = std::uint64_t(si[13] & 0x0f) << 32 | be32(si + 14);
    if (rate == 0 || total == 0) return std::nullopt;  // 0 samples: the encoder did not know
    return double(total) / rate;
}

std::optional<double> flacLength(FileWindow& f, std::uint64_t at) {
    // "fLaC", then the first metadata block, which must be STREAMINFO (type 0, 34 bytes).
    const std::uint8_t* p = f.at(at, 8 + 34);
    if (!p || std::memcmp(p, "fLaC", 4) != 0 || (p[4] & 0x7f) != 0) return std::nullopt;
    if ((std::uint32_t(p[5]) << 16 | std::uint32_t(p[6]) << 8 | p[7]) < 34) return std::nullopt;
    return streamInfoSeconds(p + 8);
}

struct OggPage {
    std::uint64_t granule = 0;
    std::uint32_t serial = 0;
    std::uint64_t bytes = 0;  // header, segment table and body
    std::size_t headerBytes = 0;
};

std::optional<OggPage> oggPageAt(const std::uint8_t* p, std::size_t avail) {
    if (avail < 27 || std::memcmp(p, "OggS", 4) != 0 || p[4] != 0) return std::nullopt;
    const std::size_t segments = p[26];
    if (avail < 27 + segments) return std::nullopt;
    OggPage page;
    page.granule = le64(p + 6);
    page.serial = le32(p + 14);
    page.headerBytes = 27 + segments;
    page.bytes = page.headerBytes;
    for (std::size_t i = 0; i < segments; ++i) page.bytes += p[27 + i];
    return page;
}

// The granule of the last complete page of stream `serial` that ends a packet. Pages are
// checked from the file's end backwards, each having to end where the next one begins, so
// bytes that only look like a page header inside a packet are not taken for one.
std::optional<std::uint64_t> lastGranule(FileWindow& f, std::uint32_t serial) {
    // A page is at most 27 + 255 + 255 * 255 bytes.
    constexpr std::uint64_t kTail = 27 + 255 + 255 * 255 + 4096;
    const std::uint64_t from = f.size() > kTail ? f.size() - kTail : 0;
    const std::size_t n = static_cast<std::size_t>(f.size() - from);
    const std::uint8_t* tail = f.at(from, n);
    if (!tail) return std::nullopt;
    std::size_t nextStart = n;
    for (std::size_t i = n >= 27 ? n - 27 + 1 : 0; i-- > 0;) {
        if (tail[i] != 'O') continue;
        auto page = oggPageAt(tail + i, n - i);
        if (!page || i + page->bytes != nextStart) continue;
        if (page->serial == serial && page->granule != ~std::uint64_t{0}) return page->granule;
        nextStart = i;
    }
    return std::nullopt;
}

std::optional<double> oggLength(FileWindow& f) {
    // Pointers from the window last only until its next read: values are taken out first.
    const std::uint8_t* head = f.at(0, 27);
    if (!head) return std::nullopt;
    const std::size_t segments = head[26];
    const std::size_t headerBytes = 27 + segments;
    const std::uint8_t* p = f.at(0, headerBytes);
    const auto first = p ? oggPageAt(p, headerBytes) : std::nullopt;
    if (!first || segments == 0) return std::nullopt;
    // The first packet of the first page names the codec.
    const std::size_t packetBytes = p[27];
    const std::uint8_t* packet = f.at(headerBytes, packetBytes);
    if (!packet) return std::nullopt;
    const std::uint32_t serial = first->serial;
    auto granule = [&]() { return lastGranule(f, serial); };

    if (packetBytes >= 16 && std::memcmp(packet, "\x01vorbis", 7) == 0) {
        const std::uint32_t rate = le32(packet + 12);
        auto g = granule();
        if (!g || rate == 0) return std::nullopt;
        return double(*g) / rate;
    }
    if (packetBytes >= 19 && std::memcmp(packet, "OpusHead", 8) == 0) {
        // Opus counts granules at 48 kHz from before the decoder's pre-skip.
        const std::uint32_t preSkip = le16(packet + 10);
        auto g = granule();
        if (!g || *g < preSkip) return std::nullopt;
        return double(*g - preSkip) / 48000;
    }
    if (packetBytes >= 13 + 4 + 34 &&
        std::memcmp(packet,
                    "\x7f"
                    "FLAC",
                    5) == 0 &&
        std::memcmp(packet + 9, "fLaC", 4) == 0) {
        // FLAC in Ogg: STREAMINFO follows the mapping header; granules count samples.
        const std::uint32_t rate = streamInfoRate(packet + 17);
        auto g = granule();
        if (!g || rate == 0) return std::nullopt;
        return double(*g) / rate;
    }
    return std::nullopt;
}

// MP4 boxes: a child list between `begin` and `end`.
struct Box {
    char type[4];
    std::uint64_t body = 0, end = 0;
};

std::optional<Box> boxAt(FileWindow& f, std::uint64_t at, std::uint64_t limit) {
    const std::uint8_t* p = f.at(at, 8);
    if (!p || at + 8 > limit) return std::nullopt;
    Box b;
    std::memcpy(b.type, p + 4, 4);
    std::uint64_t size = be32(p);
    b.body = at + 8;
    if (size == 1) {
        const std::uint8_t* large = f.at(at + 8, 8);
        if (!large) return std::nullopt;
        size = be64(large);
        b.body = at + 16;
    } else if (size == 0) {
        size = limit - at;  // to the end of the enclosing box
    }
    if (size < b.body - at || size > limit - at) return std::nullopt;
    b.end = at + size;
    return b;
}

template <class F>
void forEachChild(FileWindow& f, std::uint64_t begin, std::uint64_t end, F&& visit) {
    for (int guard = 0; begin < end && guard < 4096; ++guard) {
        auto b = boxAt(f, begin, end);
        if (!b) return;
        if (!visit(*b)) return;
        begin = b->end;
    }
}

bool is(const Box& b, const char* type) {
    return std::memcmp(b.type, type, 4) == 0;
}

// mvhd and mdhd share their layout up to the duration: version 1 has 64-bit times.
bool timescaleAndDuration(FileWindow& f, const Box& b, std::uint32_t* scale, std::uint64_t* dur) {
    const std::uint8_t* p = f.at(b.body, 20);
    if (!p || b.end - b.body < (p[0] == 1 ? 32u : 20u)) return false;
    if (p[0] == 1) {
        p = f.at(b.body, 32);
        if (!p) return false;
        *scale = be32(p + 20);
        *dur = be64(p + 24);
    } else {
        *scale = be32(p + 12);
        *dur = be32(p + 16);
    }
    return *scale > 0;
}

// The edits that show media (an empty edit only delays the start): their length in the movie's
// timescale, and where the first starts in the media's.
struct Edits {
    std::uint64_t length = 0;
    std::int64_t mediaStart = -1;
};

Edits editsOf(FileWindow& f, const Box& elst) {
    const std::uint8_t* p = f.at(elst.body, 8);
    if (!p) return {};
    const bool wide = p[0] == 1;
    const std::uint32_t count = be32(p + 4);
    const std::size_t entry = wide ? 20 : 12;
    if (count == 0 || count > 1024 || 8 + count * entry > elst.end - elst.body) return {};
    Edits edits;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* e = f.at(elst.body + 8 + i * entry, entry);
        if (!e) return {};
        const std::uint64_t length = wide ? be64(e) : be32(e);
        const std::int64_t start =
            wide ? static_cast<std::int64_t>(be64(e + 8)) : static_cast<std::int32_t>(be32(e + 4));
        if (start < 0) continue;  // empty
        edits.length += length;
        if (edits.mediaStart < 0) edits.mediaStart = start;
    }
    return edits;
}

// The iTunSMPB tag's length in samples (moov/udta/meta/ilst/----), 0 without one.
std::uint64_t itunesLength(FileWindow& f, const Box& udta) {
    std::uint64_t length = 0;
    auto inside = [&](const Box& parent, const char* type, std::uint64_t skip, auto&& visit) {
        forEachChild(f, parent.body + skip, parent.end, [&](const Box& b) {
            if (is(b, type)) visit(b);
            return true;
        });
    };
    inside(udta, "meta", 0, [&](const Box& meta) {
        inside(meta, "ilst", 4, [&](const Box& ilst) {
            inside(ilst, "----", 0, [&](const Box& item) {
                bool smpb = false;
                forEachChild(f, item.body, item.end, [&](const Box& b) {
                    const std::uint64_t n = b.end - b.body;
                    if (is(b, "name") && n == 12) {
                        const std::uint8_t* t = f.at(b.body + 4, 8);
                        smpb = t && std::memcmp(t, "iTunSMPB", 8) == 0;
                    } else if (is(b, "data") && smpb && n > 8 && n < 256) {
                        const std::uint8_t* t = f.at(b.body + 8, n - 8);
                        if (!t) return false;
                        const std::string text(reinterpret_cast<const char*>(t), n - 8);
                        unsigned zero = 0, delay = 0, padding = 0;
                        unsigned long long total = 0;
                        if (std::sscanf(text.c_str(), "%x %x %x %llx", &zero, &delay, &padding,
                                        &total) == 4 &&
                            total < (1ull << 40))
                            length = total;
                    }
                    return true;
                });
            });
        });
    });
    return length;
}

std::optional<Mp4Sound> mp4Sound(FileWindow& f) {
    std::optional<Box> moov;
    forEachChild(f, 0, f.size(), [&](const Box& b) {
        if (is(b, "moov")) moov = b;
        return !moov;
    });
    if (!moov) return std::nullopt;
    std::uint32_t movieScale = 0;
    std::uint64_t movieDuration = 0, tagged = 0;
    std::optional<Mp4Sound> sound;
    forEachChild(f, moov->body, moov->end, [&](const Box& b) {
        if (is(b, "mvhd")) timescaleAndDuration(f, b, &movieScale, &movieDuration);
        if (is(b, "udta")) tagged = itunesLength(f, b);
        if (!is(b, "trak")) return true;
        bool isSound = false;
        std::uint32_t mediaScale = 0;
        std::uint64_t mediaDuration = 0;
        Edits edits;
        forEachChild(f, b.body, b.end, [&](const Box& t) {
            if (is(t, "edts"))
                forEachChild(f, t.body, t.end, [&](const Box& e) {
                    if (is(e, "elst")) edits = editsOf(f, e);
                    return true;
                });
            if (is(t, "mdia"))
                forEachChild(f, t.body, t.end, [&](const Box& m) {
                    if (is(m, "mdhd")) timescaleAndDuration(f, m, &mediaScale, &mediaDuration);
                    if (is(m, "hdlr")) {
                        const std::uint8_t* h = f.at(m.body, 12);
                        isSound = h && std::memcmp(h + 8, "soun", 4) == 0;
                    }
                    return true;
                });
            return true;
        });
        if (!isSound || sound || mediaScale == 0) return true;
        // The samples less the encoder's priming (where the edit starts) are exact when the
        // edit's length (in the movie's coarser timescale) only rounds them; an edit that ends
        // sooner trims the padding itself.
        std::uint64_t samples = mediaDuration;
        if (edits.length > 0 && movieScale > 0) {
            const double edited = double(edits.length) * mediaScale / movieScale;
            const double table =
                double(mediaDuration) - double(std::max<std::int64_t>(0, edits.mediaStart));
            if (!(edited < 1e15)) return true;  // no sound lasts that long: a damaged header
            samples = table >= 0 && std::abs(table - edited) <= double(mediaScale) / movieScale + 1
                          ? static_cast<std::uint64_t>(table)
                          : static_cast<std::uint64_t>(std::llround(edited));
        }
        if (samples > 0) sound = Mp4Sound{samples, mediaScale};
        return true;
    });
    // iTunes' own record of the length, where there is one.
    if (sound && tagged > 0 && tagged <= sound->samples + sound->rate) sound->samples = tagged;
    return sound;  // none for a fragmented file: the length is elsewhere
}

std::optional<double> mp4Length(FileWindow& f) {
    const auto sound = mp4Sound(f);
    if (!sound) return std::nullopt;
    return double(sound->samples) / sound->rate;
}

std::optional<double> wavpackLength(FileWindow& f) {
    // The first block's header: total samples (40 bits) and the rate index in its flags.
    constexpr std::uint32_t kRates[15] = {6000,  8000,  9600,  11025, 12000, 16000, 22050, 24000,
                                          32000, 44100, 48000, 64000, 88200, 96000, 192000};
    constexpr std::uint32_t kDsdFlag = 0x80000000u;
    const std::uint8_t* p = f.at(0, 32);
    if (!p || std::memcmp(p, "wvpk", 4) != 0) return std::nullopt;
    const std::uint32_t version = le16(p + 8);
    const std::uint32_t total = le32(p + 12);
    const std::uint32_t flags = le32(p + 24);
    const std::uint32_t rateIndex = flags >> 23 & 0x0f;
    if (version < 0x402 || version > 0x410 || total == ~0u || rateIndex == 15 || (flags & kDsdFlag))
        return std::nullopt;  // total unknown, or a rate kept elsewhere
    const std::uint64_t samples = std::uint64_t(p[11]) << 32 | total;
    if (samples == 0) return std::nullopt;
    return double(samples) / kRates[rateIndex];
}

// RIFF WAVE holding PCM or float samples: the frames its data chunk holds, as FFmpeg counts
// them (the chunk's bytes over the sample size). Compressed ones (ADPCM, MP3 in WAV), a data
// chunk running past the end of the file or of unknown size, and RF64 are left to FFmpeg.
std::optional<double> wavLength(FileWindow& f) {
    const auto h = readWavHeader(f);
    if (!h) return std::nullopt;
    const std::uint32_t bits = h->bits;
    const bool pcm =
        h->tag == WavHeader::kPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool flt = h->tag == WavHeader::kFloat && (bits == 32 || bits == 64);
    if (!(pcm || flt) || h->channels == 0 || h->rate == 0) return std::nullopt;
    const std::uint64_t size = h->data.size;
    if (size == 0 || size == 0xffffffffu || h->data.body + size > f.size()) return std::nullopt;
    const std::uint64_t frames = size * 8 / (h->channels * bits);
    if (frames == 0) return std::nullopt;
    return double(frames) / h->rate;
}

struct AdtsFrame {
    std::uint32_t bytes = 0, samples = 0, rate = 0;
};

std::optional<AdtsFrame> adtsAt(FileWindow& f, std::uint64_t at) {
    constexpr std::uint32_t kRates[12] = {96000, 88200, 64000, 48000, 44100, 32000,
                                          24000, 22050, 16000, 12000, 11025, 8000};
    const std::uint8_t* p = f.at(at, 7);
    if (!p || p[0] != 0xff || (p[1] & 0xf6) != 0xf0) return std::nullopt;
    const std::uint32_t rateIndex = p[2] >> 2 & 0x0f;
    AdtsFrame fr;
    fr.bytes = std::uint32_t(p[3] & 3) << 11 | std::uint32_t(p[4]) << 3 | p[5] >> 5;
    const std::uint32_t headerBytes = (p[1] & 1) ? 7 : 9;
    if (rateIndex >= 12 || fr.bytes < headerBytes) return std::nullopt;
    fr.rate = kRates[rateIndex];
    fr.samples = 1024 * ((p[6] & 3) + 1);
    return fr;
}

// Raw AAC has no length anywhere: count the samples of its frames up to the first bytes that
// are no frame (a tag, or a run of zeros after the audio).
std::optional<double> adtsLength(FileWindow& f, std::uint64_t start) {
    constexpr int kFramesToConfirm = 3;
    std::uint64_t pos = start, samples = 0;
    std::uint32_t rate = 0;
    int frames = 0;
    while (auto fr = adtsAt(f, pos)) {
        if (rate != 0 && fr->rate != rate) break;
        if (pos + fr->bytes > f.size()) break;  // cut short: its last frame does not decode
        rate = fr->rate;
        samples += fr->samples;
        pos += fr->bytes;
        ++frames;
    }
    if (frames < kFramesToConfirm && pos != f.size()) return std::nullopt;
    if (rate == 0 || samples == 0) return std::nullopt;
    return double(samples) / rate;
}

}  // namespace

std::optional<Mp4Sound> readMp4Sound(int fd, std::uint64_t size) {
    FileWindow f(fd, size, 64 * 1024);
    const std::uint8_t* p = f.at(0, 12);
    if (!p || std::memcmp(p + 4, "ftyp", 4) != 0) return std::nullopt;
    return mp4Sound(f);
}

std::optional<double> readContainerLength(int fd, std::uint64_t size) {
    FileWindow f(fd, size, 64 * 1024);
    const std::uint8_t* p = f.at(0, 12);
    if (!p) return std::nullopt;
    if (std::memcmp(p, "OggS", 4) == 0) return oggLength(f);
    if (std::memcmp(p, "wvpk", 4) == 0) return wavpackLength(f);
    if (std::memcmp(p + 4, "ftyp", 4) == 0) return mp4Length(f);
    if (std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "WAVE", 4) == 0) return wavLength(f);
    const std::uint64_t tags = skipId3v2(f);
    const std::uint8_t* q = f.at(tags, 4);
    if (!q) return std::nullopt;
    if (std::memcmp(q, "fLaC", 4) == 0) return flacLength(f, tags);
    if (q[0] == 0xff && (q[1] & 0xf6) == 0xf0) return adtsLength(f, tags);
    return std::nullopt;
}

}  // namespace platform::audio
