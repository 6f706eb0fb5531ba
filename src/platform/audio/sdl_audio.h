#pragma once
// SDL's audio subsystem, shared by the output and the capture buffers. SDL does not open or
// close devices safely from several threads at once, and its hints are not safe to set while
// another thread reads them: every call here runs under one lock, and the hints are set once.
#include <SDL.h>

#include <string>
#include <vector>

namespace platform::audio {

// Holds one reference to the audio subsystem (monitor sources listed, no signal handlers of
// SDL's own: the program keeps its own).
class SdlAudioRef {
  public:
    SdlAudioRef();
    ~SdlAudioRef();
    SdlAudioRef(const SdlAudioRef&) = delete;
    SdlAudioRef& operator=(const SdlAudioRef&) = delete;
    bool ok() const { return ok_; }
    // Why the subsystem did not start.
    const std::string& error() const { return error_; }

  private:
    bool ok_ = false;
    std::string error_;
};

// Opens a device, paused; 0 with the reason in `error`. `name` null: the default. SDL's
// device thread starts with the termination signals blocked.
SDL_AudioDeviceID openSdlDevice(const char* name, bool capture, const SDL_AudioSpec& want,
                                SDL_AudioSpec* have, std::string* error);
void closeSdlDevice(SDL_AudioDeviceID device);
// True when the device went away (its sound server stopped, it was unplugged): SDL then calls
// its callback on a timer, without the device.
bool sdlDeviceLost(SDL_AudioDeviceID device);
// The devices SDL lists (monitor sources among the capture ones), and the default output's
// name ("" when it has none).
std::vector<std::string> sdlDeviceNames(bool capture);
std::string sdlDefaultOutputName();

}  // namespace platform::audio
