#include "platform/audio/aubio_api.h"

#include <dlfcn.h>

namespace platform::audio {

namespace {

constexpr char kLibrary[] = "libaubio.so.5";

bool load(AubioApi& api) {
    // Kept loaded for the life of the process (an analysis may still be finishing at exit).
    void* const lib = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
#define BLENDWAVE_AUBIO_RESOLVE(name)                                   \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(lib, #name)); \
    if (!api.name) return false;
    BLENDWAVE_AUBIO_FUNCTIONS(BLENDWAVE_AUBIO_RESOLVE)
#undef BLENDWAVE_AUBIO_RESOLVE
    // Its messages would go to standard error while the program plays.
    api.aubio_log_set_function([](sint_t, const char_t*, void*) {}, nullptr);
    return true;
}

}  // namespace

const AubioApi* aubio() {
    // Never destroyed, for the same reason the library stays loaded.
    static const AubioApi* const loaded = [] {
        auto* api = new AubioApi;
        return load(*api) ? api : nullptr;
    }();
    return loaded;
}

}  // namespace platform::audio
