#pragma once
// A song's beat: its tempo, where each beat falls, which beats begin a bar, and how sure that
// is. Fed the decoded frames as they come, in the analysis's one decode pass.
#include <cstddef>
#include <memory>
#include <vector>

namespace platform::audio {

struct BeatGrid {
    double bpm = 0;                    // 0: no beat found
    std::vector<double> beatsSeconds;  // rising
    int firstDownbeat = -1;            // index of the first beat that begins a bar; -1 unknown
    int beatsPerBar = 4;
    double confidence = 0;  // 0..1: how steady and clear the beat is

    bool isDownbeat(std::size_t beat) const {
        return firstDownbeat >= 0 && beat >= static_cast<std::size_t>(firstDownbeat) &&
               (beat - static_cast<std::size_t>(firstDownbeat)) % beatsPerBar == 0;
    }
};

class BeatTracker {
  public:
    // `sampleRate` of the stereo frames that add() is given.
    explicit BeatTracker(int sampleRate);
    ~BeatTracker();
    BeatTracker(const BeatTracker&) = delete;
    BeatTracker& operator=(const BeatTracker&) = delete;

    void add(const float* stereoFrames, std::size_t count);
    // The grid of everything added; an empty grid when aubio cannot be loaded.
    BeatGrid finish();

  private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace platform::audio
