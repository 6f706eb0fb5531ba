/*
 * Chooses a soundfont and checks its layout by walking the RIFF chunks without decoding any
 * samples. A configured path is judged alone; otherwise well-known names in two system folders are
 * tried first, then whatever .sf2 files those folders hold. A candidate must pass readableFile
 * before soundfontDamage, which steps over the top-level chunks and hands the preset list to
 * pdtaDamage. The damage checks return a reason as text, and an empty string means that none was
 * found.
 */
#include "platform/audio/soundfont.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/audio/audio_graph.h"
#include "platform/audio/file_window.h"
#include "platform/audio/regular_file.h"

namespace platform::audio {

namespace {

// The error_code overloads do not throw. A failed file_size returns the largest value, which would
// pass the `> 0` test, so `ec` is checked last.
bool readableFile(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec) && std::filesystem::file_size(p, ec) > 0 && !ec;
}

// `body` is the file offset just after the 8-byte header; `size` counts neither that header nor
// the pad byte.
struct Chunk {
    char id[4];
    std::uint64_t body = 0, size = 0;
};

// The RIFF chunk at `at`, lying within `end`.
bool chunkAt(FileWindow& f, std::uint64_t at, std::uint64_t end, Chunk* c) {
    const std::uint8_t* p = f.at(at, 8);
    if (!p || at + 8 > end) return false;
    std::memcpy(c->id, p, 4);
    c->size = le32(p + 4);
    c->body = at + 8;
    // Compared by subtraction, which cannot go below zero because the header was just shown to end
    // within `end`.
    return c->size <= end - c->body;
}

// The nine tables must come in exactly this order, each a whole number of records: a phdr of 76
// bytes holds two, one of 80 is reported as cut.
std::string pdtaDamage(FileWindow& f, const Chunk& pdta) {
    struct Table {
        const char* id;
        std::uint64_t record;
    } tables[] = {{"phdr", 38}, {"pbag", 4},  {"pmod", 10}, {"pgen", 4}, {"inst", 22},
                  {"ibag", 4},  {"imod", 10}, {"igen", 4},  {"shdr", 46}};
    // Skips the list type "pdta", which precedes the first table.
    std::uint64_t at = pdta.body + 4;
    for (const Table& t : tables) {
        Chunk c;
        if (!chunkAt(f, at, pdta.body + pdta.size, &c) || std::memcmp(c.id, t.id, 4) != 0)
            return std::string("its ") + t.id + " table is missing";
        if (c.size % t.record != 0) return std::string("its ") + t.id + " table is cut";
        at = c.body + c.size + (c.size & 1);
    }
    return {};
}

}  // namespace

std::string soundfontDamage(const std::string& path) {
    try {
        const RegularFile file(path);
        FileWindow f(file.fd(), file.size(), 4096);
        const std::uint8_t* p = f.at(0, 12);
        if (!p || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "sfbk", 4) != 0)
            return "it is not a SoundFont 2 file";
        // The RIFF size leaves out its own 8-byte header: a field of 1000 means the data ends at
        // 1008. Bytes of the file beyond that are ignored.
        const std::uint64_t end = 8 + std::uint64_t(le32(p + 4));
        if (end > file.size()) return "it is cut short";
        bool samples = false, presets = false;
        for (std::uint64_t at = 12; at + 8 <= end;) {
            Chunk c;
            if (!chunkAt(f, at, end, &c)) return "it is cut short";
            const std::uint8_t* kind = f.at(c.body, 4);
            if (std::memcmp(c.id, "LIST", 4) == 0 && kind && std::memcmp(kind, "sdta", 4) == 0)
                samples = true;
            if (std::memcmp(c.id, "LIST", 4) == 0 && kind && std::memcmp(kind, "pdta", 4) == 0) {
                if (std::string why = pdtaDamage(f, c); !why.empty()) return why;
                presets = true;
            }
            // RIFF chunks start on even offsets, so a 7-byte body is followed by one pad byte that
            // its size does not count.
            at = c.body + c.size + (c.size & 1);
        }
        if (!samples || !presets) return "it has no samples or no presets";
        return {};
    } catch (const AudioError& e) {
        // A file that cannot be opened or read is reported in the same way as a damaged one.
        return e.what();
    }
}

SoundfontChoice findSoundfont(const std::string& configured) {
    if (!configured.empty()) {
        // A configured soundfont that fails is reported, not silently replaced by one of the
        // system's.
        if (!readableFile(configured))
            return {{}, "the soundfont " + configured + " (setting \"soundfont\") was not found"};
        if (std::string why = soundfontDamage(configured); !why.empty())
            return {{},
                    "the soundfont " + configured + " (setting \"soundfont\") is damaged: " + why};
        return {configured, {}};
    }
    const char* folders[] = {"/usr/share/sounds/sf2", "/usr/share/soundfonts"};
    const char* preferred[] = {"default-GM.sf2", "FluidR3_GM.sf2", "TimGM6mb.sf2"};
    // The folder outranks the name: TimGM6mb.sf2 in the first folder is taken before
    // default-GM.sf2 in the second.
    for (const char* folder : folders)
        for (const char* name : preferred)
            if (readableFile(std::filesystem::path(folder) / name) &&
                soundfontDamage((std::filesystem::path(folder) / name).string()).empty())
                return {(std::filesystem::path(folder) / name).string(), {}};
    for (const char* folder : folders) {
        std::error_code ec;
        // With `ec` a missing folder gives an empty loop instead of an exception. The listing
        // order is unspecified, so which of several fonts wins is not fixed.
        for (const auto& e : std::filesystem::directory_iterator(folder, ec))
            if (e.path().extension() == ".sf2" && readableFile(e.path()) &&
                soundfontDamage(e.path().string()).empty())
                return {e.path().string(), {}};
    }
    return {{},
            "no General MIDI soundfont found (install timgm6mb-soundfont or set \"soundfont\")"};
}

}  // namespace platform::audio
