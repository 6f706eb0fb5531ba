#pragma once
// aubio, loaded when the first song is analysed for its beat. It links FFmpeg, libsndfile and
// libsamplerate of its own: linked directly, every start of the program would map them before
// main(), on the way to the first sound.
#include <aubio/aubio.h>

#include <string>

namespace platform::audio {

// Every aubio function the beat tracker calls.
#define BLENDWAVE_AUBIO_FUNCTIONS(X) \
    X(aubio_log_set_function)        \
    X(new_fvec)                      \
    X(del_fvec)                      \
    X(new_aubio_tempo)               \
    X(del_aubio_tempo)               \
    X(aubio_tempo_do)                \
    X(aubio_tempo_get_last_s)        \
    X(aubio_tempo_set_silence)

struct AubioApi {
#define BLENDWAVE_AUBIO_POINTER(name) decltype(&::name) name = nullptr;
    BLENDWAVE_AUBIO_FUNCTIONS(BLENDWAVE_AUBIO_POINTER)
#undef BLENDWAVE_AUBIO_POINTER
};

// The loaded functions, loaded by the first call (later ones wait for it); nothing when the
// library cannot be loaded, and songs are then analysed without their beat.
const AubioApi* aubio();

}  // namespace platform::audio
