#pragma once
// "Total selected playtime": the durations of the selected files, less the mix overlap the
// player will use, shown as [d:][hh:]mm:ss.
#include <QString>
#include <functional>
#include <memory>

#include "platform/audio/audio_graph.h"

namespace library {

class FileList;

// How the player will play the selection.
struct PlayRun {
    bool singleMode = false;  // play mode Single: songs play to their end, no overlap
    float mixStart = 10;      // seconds before the end at which the next song starts
    bool loopOn = false;      // the last song is mixed into the first again
};

// The total's text: seconds rounded halves to even; days (when any) then the hours (always
// shown with days, else only when any), then mm:ss. A negative total shows "00:00".
QString formatTotalPlaytime(double seconds);

class PlaytimeCounter {
  public:
    explicit PlaytimeCounter(platform::audio::AudioGraphFactory& graphs) : graphs_(graphs) {}

    // Reads each selected file's duration through a fresh duration probe
    // and returns the text for the total label. A file that cannot be read ends the count
    // there; the total so far is shown. `showCounting` is called first with "Counting" so the
    // window can show it before the count starts.
    QString countPlaytime(FileList& list, const PlayRun& run,
                          const std::function<void(const QString&)>& showCounting = {});

    double totalSeconds = 0;

  private:
    platform::audio::AudioGraphFactory& graphs_;
    std::unique_ptr<platform::audio::AudioGraph> probe_;  // the duration probe, kept until the next
};

}  // namespace library
