#pragma once
// Finding the General MIDI soundfont that MIDI files are rendered with.
#include <string>

namespace platform::audio {

struct SoundfontChoice {
    std::string path;     // empty when none was found
    std::string problem;  // why, when `path` is empty
};

// `configured` (the "soundfont" setting) when given; else the system's General MIDI soundfont
// in /usr/share/sounds/sf2/ or /usr/share/soundfonts/.
SoundfontChoice findSoundfont(const std::string& configured);

}  // namespace platform::audio
