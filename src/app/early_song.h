#pragma once
// The song a command line names, opened and pre-rolled on the sound system's opening thread
// while Qt starts, and sounding as soon as it is pre-rolled and the display is known to be
// there: `sonodrive /music/song.mp3` plays that file, and its name is known before the window,
// the folder listing or the player exist. The player still decides what plays: when the first
// file it renders is this one, the graph it renders into takes over the sounding one (the
// player's volume, fade and trim go onto it, and its Run finds it running); when it is another
// file, or when the load ends without a render, the early one stops and is dropped.
#include <QString>
#include <memory>
#include <mutex>

namespace platform {
class SettingsStore;
}
namespace platform::audio {
class AudioGraph;
class AudioSystem;
}  // namespace platform::audio

namespace app {

// The file `commandLine` (the arguments joined by spaces) names, as the absolute path the
// player will render, when it names one with a folder ("/music/a.mp3", "music/a.mp3,3");
// empty otherwise ("?", a mode alone, a bare name looked for in the restored list). Relative
// paths are taken from `currentDirectory`. Reads nothing: whether the file is there is found
// when it is pre-rolled.
QString commandLineSong(const QString& commandLine, const QString& currentDirectory);

// Whether the folder listing will hold `song`: its name matches the stored lister pattern
// and is not hidden. A song it will not hold is not the one the command line starts.
bool listedSong(const QString& song, const platform::SettingsStore& settings);

// When the pre-rolled song may sound: once main() has found the display (without one the
// program only says so and ends). Shared by main() and the opening thread.
class EarlySound {
  public:
    // The song starts now if it is pre-rolled, else as soon as it is.
    void allow();
    // From withPrerolledSong: `graph` is pre-rolled (and lives until the player takes it).
    void prerolled(platform::audio::AudioGraph& graph);

  private:
    std::mutex m_;
    bool allowed_ = false;
    platform::audio::AudioGraph* graph_ = nullptr;
};

// `audio`, whose graphs take over a pre-rolled `song` (rendered here, on the calling thread)
// when their first RenderFile names it; when the first file rendered is another, the
// pre-rolled one is stopped and dropped. `sound`, when given, starts it early. `song` empty,
// or a file that does not render (missing, not sound): `audio` as it is.
std::unique_ptr<platform::audio::AudioSystem> withPrerolledSong(
    std::unique_ptr<platform::audio::AudioSystem> audio, const QString& song,
    EarlySound* sound = nullptr);

// After the load: a pre-rolled song that no render took stops and is dropped. Nothing for a
// system that withPrerolledSong did not wrap.
void dropUntakenSong(platform::audio::AudioSystem& audio);

}  // namespace app
