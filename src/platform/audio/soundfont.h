#pragma once
// Finding the General MIDI soundfont that MIDI files are rendered with.
#include <string>

namespace platform::audio {

struct SoundfontChoice {
    std::string path;     // empty when none was found
    std::string problem;  // why, when `path` is empty
};

// `configured` (the "soundfont" setting) when given; else the system's General MIDI soundfont
// in /usr/share/sounds/sf2/ or /usr/share/soundfonts/. A soundfont whose layout is damaged
// (cut short, or not a SoundFont 2 file) is not chosen, so MIDI files are refused when they
// start rather than found silent while they play.
SoundfontChoice findSoundfont(const std::string& configured);

// Empty when the file has the layout of a SoundFont 2 file (chunks within the file, preset
// and sample tables of whole records); otherwise what is wrong. Reads only chunk headers.
std::string soundfontDamage(const std::string& path);

}  // namespace platform::audio
