#include "platform/audio/fluidsynth_api.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/audio/audio_graph.h"

#ifndef BLENDWAVE_FLUIDSYNTH_SONAME
#define BLENDWAVE_FLUIDSYNTH_SONAME "libfluidsynth.so.3"
#endif

namespace platform::audio {

const char* fluidSynthLibraryName() {
    return BLENDWAVE_FLUIDSYNTH_SONAME;
}

std::string loadFluidSynth(const std::string& library, FluidSynthApi& api) {
    // Kept loaded for the life of the process (a decode thread may still be finishing at exit).
    void* const lib = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        return "cannot load " + library + (why ? std::string(": ") + why : std::string());
    }
#define BLENDWAVE_FLUIDSYNTH_RESOLVE(name)                              \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(lib, #name)); \
    if (!api.name) return library + " has no " #name;
    BLENDWAVE_FLUIDSYNTH_FUNCTIONS(BLENDWAVE_FLUIDSYNTH_RESOLVE)
#undef BLENDWAVE_FLUIDSYNTH_RESOLVE
    // Its messages would go to standard error while the program plays.
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        api.fluid_set_log_function(level, nullptr, nullptr);
    return {};
}

const FluidSynthApi& fluidSynth() {
    struct Loaded {
        FluidSynthApi api;
        std::string error;
    };
    // Never destroyed, for the same reason the library stays loaded.
    static const Loaded& loaded = *[] {
        auto* l = new Loaded;
        l->error = loadFluidSynth(fluidSynthLibraryName(), l->api);
        return l;
    }();
    if (!loaded.error.empty()) throw AudioError("MIDI files cannot play: " + loaded.error);
    return loaded.api;
}

}  // namespace platform::audio
