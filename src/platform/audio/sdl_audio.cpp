/*
 * Puts SDL's audio calls behind one process-wide mutex, so starting, opening, closing and listing
 * do not overlap. The device functions need SDL's audio subsystem running, which an `SdlAudioRef`
 * with `ok_` set keeps up while it lives. The check for a lost device goes without the mutex.
 */
#include "platform/audio/sdl_audio.h"

#include <mutex>

#include "platform/audio/alsa_quiet.h"
#include "platform/background_thread.h"

namespace platform::audio {

namespace {

std::mutex& sdlLock() {
    static std::mutex m;
    return m;
}

}  // namespace

SdlAudioRef::SdlAudioRef() {
    std::lock_guard lock(sdlLock());
    // Runs once, under the lock, so the hints are in place before the SDL_InitSubSystem below.
    static const bool hintsSet = [] {
        quietAlsaErrors();
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Blendwave");
        SDL_SetHint(SDL_HINT_AUDIO_INCLUDE_MONITORS, "1");
        return true;
    }();
    (void)hintsSet;
    const CloseSignalsBlocked blocked;  // threads of the sound library's own
    ok_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!ok_) error_ = SDL_GetError();
}

SdlAudioRef::~SdlAudioRef() {
    std::lock_guard lock(sdlLock());
    // SDL counts successful starts, so a failed one must not take away another reference's.
    if (ok_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

SDL_AudioDeviceID openSdlDevice(const char* name, bool capture, const SDL_AudioSpec& want,
                                SDL_AudioSpec* have, std::string* error) {
    std::lock_guard lock(sdlLock());
    const CloseSignalsBlocked blocked;
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(name, capture ? 1 : 0, &want, have, 0);
    if (!id && error) *error = SDL_GetError();
    return id;
}

void closeSdlDevice(SDL_AudioDeviceID device) {
    if (!device) return;
    std::lock_guard lock(sdlLock());
    SDL_CloseAudioDevice(device);
}

// A paused device has a status of its own and does not count as lost; id 0 does.
bool sdlDeviceLost(SDL_AudioDeviceID device) {
    return SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_STOPPED;
}

std::vector<std::string> sdlDeviceNames(bool capture) {
    std::lock_guard lock(sdlLock());
    std::vector<std::string> names;
    // SDL may answer -1 when it cannot tell; the loop is then skipped and the list stays empty.
    const int n = SDL_GetNumAudioDevices(capture ? 1 : 0);
    for (int i = 0; i < n; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, capture ? 1 : 0)) names.emplace_back(name);
    return names;
}

std::string sdlDefaultOutputName() {
    std::lock_guard lock(sdlLock());
    char* output = nullptr;
    SDL_AudioSpec spec{};
    // SDL allocates the name, so it is copied and then freed.
    if (SDL_GetDefaultAudioInfo(&output, &spec, 0) != 0 || !output) return {};
    std::string name = output;
    SDL_free(output);
    return name;
}

}  // namespace platform::audio
