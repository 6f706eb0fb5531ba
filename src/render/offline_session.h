#pragma once
// The player without a window, on virtual time, into a file: the real Player drives the engine's
// manual backend, and every 100 ms of virtual time the output is pulled up to the new time and
// handed on, before the main timer's tick runs, as a sound card would have played it. Mix
// points, fades, play modes and the skipping of unplayable files are the player's own.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "player/smart_mix.h"
#include "render/cue_sheet.h"
#include "render/render_options.h"

namespace library {
class FileList;
}
namespace platform {
class Random;
}
namespace platform::audio {
class ManualEngine;
}

namespace render {

struct MixSettings {
    Order order = Order::autoNext;
    bool loop = false;
    float mixStart = 10;       // seconds before a song's end that the next one starts
    float mixLength = 5;       // seconds of the fade-out
    player::MixOptions music;  // the mix on the music
};

struct SessionEvents {
    // A song started; `track.startFrame` is where it is first heard in the mix.
    std::function<void(const CueTrack& track)> songStarted;
    // A file of the list could not be played and was skipped.
    std::function<void(const QString& file, const QString& reason)> unplayable;
    // A message the player would show in a box.
    std::function<void(const QString& text)> message;
    // After each tick: frames rendered so far.
    std::function<void(std::int64_t frames)> progress;
    // Polled after each tick; true ends the run with Interrupted.
    std::function<bool()> stopRequested;
};

struct Interrupted : std::runtime_error {
    Interrupted() : std::runtime_error("interrupted") {}
};

class OfflineSession {
  public:
    using Output = std::function<void(const float* stereo, std::size_t frames)>;

    // `list` filled; the engine's rate is the file's rate.
    OfflineSession(library::FileList& list, platform::audio::ManualEngine& engine,
                   platform::Random& random, const MixSettings& settings, SessionEvents events);
    ~OfflineSession();

    // Plays the list as the player plays it from start-up in the chosen mode, until nothing
    // sounds any more, handing every rendered frame to `out` in order. Returns the songs in the
    // order they started. Exceptions from `out` end the run and pass through; a stop asked for
    // throws Interrupted.
    std::vector<CueTrack> run(const Output& out);

    std::int64_t framesRendered() const;

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace render
