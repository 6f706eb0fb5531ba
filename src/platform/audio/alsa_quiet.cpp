#include "platform/audio/alsa_quiet.h"

#include <dlfcn.h>

namespace platform::audio {

namespace {
// alsa-lib's error handler type: file, line, function, error code, printf format, arguments.
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using SetHandler = int (*)(AlsaErrorHandler);

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

void quietAlsaErrors() {
    // SDL loads alsa-lib itself at run time; loading the same library first and setting its
    // handler is enough. Without alsa-lib there is nothing to quieten.
    static const bool done = [] {
        void* lib = dlopen("libasound.so.2", RTLD_LAZY | RTLD_GLOBAL);
        if (!lib) return false;
        if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler")))
            set(&ignoreAlsaError);
        return true;  // the library stays loaded for SDL
    }();
    (void)done;
}

}  // namespace platform::audio
