#pragma once
// FluidSynth, loaded when the first MIDI file plays. It is needed for MIDI files only, yet it
// brings in some fifty shared libraries of its own (JACK, PipeWire, libsndfile, GLib,
// readline...): linked directly, every start of the program would map and relocate them before
// main(), on the way to the first sound of any file.
#include <fluidsynth.h>

#include <string>

namespace platform::audio {

// Every FluidSynth function the MIDI decoder calls.
#define BLENDWAVE_FLUIDSYNTH_FUNCTIONS(X) \
    X(fluid_set_log_function)             \
    X(new_fluid_settings)                 \
    X(delete_fluid_settings)              \
    X(fluid_settings_setnum)              \
    X(fluid_settings_setstr)              \
    X(fluid_settings_setint)              \
    X(new_fluid_synth)                    \
    X(delete_fluid_synth)                 \
    X(fluid_synth_sfload)                 \
    X(fluid_synth_write_float)            \
    X(fluid_synth_all_sounds_off)         \
    X(new_fluid_player)                   \
    X(delete_fluid_player)                \
    X(fluid_player_add_mem)               \
    X(fluid_player_play)                  \
    X(fluid_player_stop)                  \
    X(fluid_player_seek)

struct FluidSynthApi {
#define BLENDWAVE_FLUIDSYNTH_POINTER(name) decltype(&::name) name = nullptr;
    BLENDWAVE_FLUIDSYNTH_FUNCTIONS(BLENDWAVE_FLUIDSYNTH_POINTER)
#undef BLENDWAVE_FLUIDSYNTH_POINTER
};

// The library the program was built against ("libfluidsynth.so.3").
const char* fluidSynthLibraryName();

// Loads `library` and resolves every function. Empty when that worked, else why not (the
// library's name and the loader's reason, or the function it lacks).
std::string loadFluidSynth(const std::string& library, FluidSynthApi& api);

// The loaded functions: the first call loads fluidSynthLibraryName() (later ones wait for that
// load); throws AudioError, saying MIDI files cannot play and why, when it cannot be loaded.
const FluidSynthApi& fluidSynth();

}  // namespace platform::audio
