#include "platform/audio/soundfont.h"

#include <filesystem>
#include <system_error>

namespace platform::audio {

namespace {

bool readableFile(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec) && std::filesystem::file_size(p, ec) > 0 && !ec;
}

}  // namespace

SoundfontChoice findSoundfont(const std::string& configured) {
    if (!configured.empty()) {
        if (readableFile(configured)) return {configured, {}};
        return {{}, "the soundfont " + configured + " (setting \"soundfont\") was not found"};
    }
    const char* folders[] = {"/usr/share/sounds/sf2", "/usr/share/soundfonts"};
    const char* preferred[] = {"default-GM.sf2", "FluidR3_GM.sf2", "TimGM6mb.sf2"};
    for (const char* folder : folders)
        for (const char* name : preferred)
            if (readableFile(std::filesystem::path(folder) / name))
                return {(std::filesystem::path(folder) / name).string(), {}};
    for (const char* folder : folders) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec))
            if (e.path().extension() == ".sf2" && readableFile(e.path()))
                return {e.path().string(), {}};
    }
    return {{},
            "no General MIDI soundfont found (install timgm6mb-soundfont or set \"soundfont\")"};
}

}  // namespace platform::audio
