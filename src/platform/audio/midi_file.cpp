/*
 * Walks the chunks of a Standard MIDI File to learn how ticks map to seconds and where the last
 * track ends. Parsing goes through a bounds-checked cursor, so truncated input throws AudioError
 * instead of reading past the buffer. Notes are stepped over; only delta times and tempo events
 * are kept, merged from the tracks into one sorted tempo map. The conversions between ticks and
 * seconds then walk that map, or use a single fixed rate when the file has SMPTE time division.
 */
#include "platform/audio/midi_file.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/audio/audio_graph.h"

namespace platform::audio {

namespace {

constexpr std::uint32_t kDefaultTempo = 500000;  // 120 bpm

struct Reader {
    const std::uint8_t* p;
    const std::uint8_t* end;
    bool has(std::size_t n) const { return static_cast<std::size_t>(end - p) >= n; }
    std::uint8_t u8() {
        if (!has(1)) throw AudioError("Truncated MIDI file");
        return *p++;
    }
    std::uint32_t be(int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | u8();
        return v;
    }
    // Seven bits per byte, highest first, with the top bit set on all but the last: 0x81 0x48
    // gives 1 * 128 + 72 = 200. More than four bytes is refused, so the value stays within 28
    // bits.
    std::uint32_t vlq() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t b = u8();
            v = v << 7 | (b & 0x7f);
            if (!(b & 0x80)) return v;
        }
        throw AudioError("Damaged MIDI file (bad length)");
    }
    void skip(std::size_t n) {
        if (!has(n)) throw AudioError("Truncated MIDI file");
        p += n;
    }
};

}  // namespace

bool looksLikeMidi(const std::uint8_t* bytes, std::size_t n) {
    return n >= 4 && std::memcmp(bytes, "MThd", 4) == 0;
}

MidiTiming MidiTiming::parse(const std::vector<std::uint8_t>& bytes) {
    MidiTiming t;
    Reader r{bytes.data(), bytes.data() + bytes.size()};
    // 14 bytes are the chunk name, its length and the three 16-bit fields.
    if (!r.has(14) || !looksLikeMidi(r.p, 4)) throw AudioError("Not a MIDI file");
    r.skip(4);
    const std::uint32_t headerLen = r.be(4);
    if (headerLen < 6) throw AudioError("Damaged MIDI file header");
    r.be(2);  // format
    const std::uint32_t tracks = r.be(2);
    const std::uint32_t division = r.be(2);
    r.skip(headerLen - 6);
    if (division & 0x8000) {
        // The high byte is the negated frame rate, the low byte the ticks per frame: 0xE728 gives
        // 25 * 40 = 1000 ticks per second.
        const int fps = -static_cast<std::int8_t>(division >> 8);
        const int perFrame = division & 0xff;
        if (fps <= 0 || perFrame == 0) throw AudioError("Damaged MIDI file header");
        t.ticksPerSecondSmpte_ = (fps == 29 ? 29.97 : fps) * perFrame;
    } else {
        if (division == 0) throw AudioError("Damaged MIDI file header");
        t.ticksPerQuarter_ = division;
    }

    std::vector<Tempo> tempos;
    std::uint32_t tracksRead = 0;
    while (tracksRead < tracks && r.has(8)) {
        const bool isTrack = std::memcmp(r.p, "MTrk", 4) == 0;
        r.skip(4);
        const std::uint32_t len = r.be(4);
        if (!r.has(len)) throw AudioError("Truncated MIDI file");
        // Events are read through a cursor of their own, so a damaged track cannot run into the
        // next chunk.
        Reader tr{r.p, r.p + len};
        r.skip(len);
        if (!isTrack) continue;  // unknown chunks are passed over
        ++tracksRead;
        std::uint64_t tick = 0;
        std::uint8_t status = 0;
        while (tr.has(1)) {
            tick += tr.vlq();
            std::uint8_t b = tr.u8();
            if (b == 0xff) {
                const std::uint8_t type = tr.u8();
                const std::uint32_t mlen = tr.vlq();
                // The three bytes are microseconds per quarter note: 07 A1 20 is 500000.
                if (type == 0x51 && mlen == 3) {
                    tempos.push_back({tick, tr.be(3)});
                } else {
                    tr.skip(mlen);
                }
                if (type == 0x2f) break;
                continue;
            }
            if (b == 0xf0 || b == 0xf7) {
                tr.skip(tr.vlq());
                continue;
            }
            if (b & 0x80) {
                // A byte with the top bit clear is already data and reuses the last status
                // (running status), so only a new status needs another byte read.
                status = b;
                b = tr.u8();
            } else if (!status) {
                throw AudioError("Damaged MIDI file (no running status)");
            }
            // `b` is the first data byte; program change and channel pressure have one.
            const std::uint8_t kind = status & 0xf0;
            if (kind != 0xc0 && kind != 0xd0) tr.u8();
            (void)b;
        }
        // Tracks run in parallel, so the longest one sets the length.
        t.lastTick_ = std::max(t.lastTick_, tick);
    }
    if (tracksRead == 0) throw AudioError("MIDI file without tracks");

    // Stable, so that of several tempos at one tick the last in file order wins below.
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const Tempo& a, const Tempo& b) { return a.tick < b.tick; });
    // Keeps the map non-empty and starting at tick 0; a tempo event at tick 0 replaces this entry.
    t.tempos_.push_back({0, kDefaultTempo});
    for (const Tempo& x : tempos) {
        // A zero tempo would make tickAt divide by zero.
        if (x.microsPerQuarter == 0) continue;
        if (x.tick == t.tempos_.back().tick)
            t.tempos_.back().microsPerQuarter = x.microsPerQuarter;
        else
            t.tempos_.push_back(x);
    }
    if (t.durationSeconds() <= 0) throw AudioError("MIDI file without notes");
    return t;
}

// Adds up each tempo's stretch as far as `tick`. With 480 ticks per quarter, 500000 µs up to tick
// 960 and 250000 after it, tick 1440 is 1.0 + 0.25 = 1.25 s.
double MidiTiming::secondsAt(std::uint64_t tick) const {
    if (ticksPerSecondSmpte_ > 0) return tick / ticksPerSecondSmpte_;
    double seconds = 0;
    for (std::size_t i = 0; i < tempos_.size(); ++i) {
        const std::uint64_t from = tempos_[i].tick;
        if (from >= tick) break;
        const std::uint64_t to =
            i + 1 < tempos_.size() ? std::min(tick, tempos_[i + 1].tick) : tick;
        seconds += double(to - from) * tempos_[i].microsPerQuarter / 1e6 / ticksPerQuarter_;
    }
    return seconds;
}

std::uint64_t MidiTiming::tickAt(double seconds) const {
    if (seconds <= 0) return 0;
    if (ticksPerSecondSmpte_ > 0) return static_cast<std::uint64_t>(seconds * ticksPerSecondSmpte_);
    double at = 0;
    for (std::size_t i = 0; i < tempos_.size(); ++i) {
        const double perTick = tempos_[i].microsPerQuarter / 1e6 / ticksPerQuarter_;
        const bool last = i + 1 == tempos_.size();
        const double span = last ? 0 : double(tempos_[i + 1].tick - tempos_[i].tick) * perTick;
        // The last tempo has no end, so it takes whatever time remains. In the map above, 1.125 s
        // lies 0.125 s past tick 960, which is 240 ticks further on.
        if (last || at + span > seconds)
            return tempos_[i].tick + static_cast<std::uint64_t>((seconds - at) / perTick);
        at += span;
    }
    return 0;
}

}  // namespace platform::audio
