// FluidSynth is loaded when the first MIDI file opens: the library the program was built
// against loads with every function the decoder calls, and a library that is not there is a
// sentence naming it, not a crash.
#include "platform/audio/fluidsynth_api.h"

#include <gtest/gtest.h>

using namespace platform::audio;

TEST(FluidSynthLoad, TheBuiltAgainstLibraryHasEveryFunction) {
    FluidSynthApi api;
    EXPECT_EQ(loadFluidSynth(fluidSynthLibraryName(), api), "");
#define BLENDWAVE_FLUIDSYNTH_CHECK(name) EXPECT_NE(api.name, nullptr) << #name;
    BLENDWAVE_FLUIDSYNTH_FUNCTIONS(BLENDWAVE_FLUIDSYNTH_CHECK)
#undef BLENDWAVE_FLUIDSYNTH_CHECK
    EXPECT_NO_THROW(fluidSynth());
}

TEST(FluidSynthLoad, AMissingLibraryIsNamedInTheError) {
    FluidSynthApi api;
    const std::string error = loadFluidSynth("libfluidsynth-not-installed.so.9", api);
    EXPECT_NE(error.find("cannot load libfluidsynth-not-installed.so.9"), std::string::npos)
        << error;
    EXPECT_EQ(api.new_fluid_synth, nullptr);
}

TEST(FluidSynthLoad, ALibraryWithoutTheFunctionsSaysWhichIsMissing) {
    FluidSynthApi api;  // libm is loaded anyway and has none of them
    const std::string error = loadFluidSynth("libm.so.6", api);
    EXPECT_EQ(error, "libm.so.6 has no fluid_set_log_function");
}
