#pragma once
// What a song sounds like, found by decoding it without a device: where the sound begins and
// ends, how loud it is as a whole and over time, its beat, and the ReplayGain its tags give. The
// smart mix and the loudness match read this; it never delays a start (a song not analysed yet
// mixes on its file's ends at its own level).
#include <atomic>
#include <cmath>
#include <optional>
#include <string>

#include "platform/audio/beat_tracker.h"
#include "platform/audio/loudness_envelope.h"

namespace platform::audio {

struct SongAnalysis {
    double audibleStartSeconds = 0;           // start of the first window above the threshold
    double audibleEndSeconds = 0;             // end of the last window above the threshold
    double durationSeconds = 0;               // what was decoded
    bool silent = true;                       // no window above the threshold at all
    double peakDbfs = -INFINITY;              // highest sample, either channel
    double loudnessLufs = NAN;                // integrated EBU R128 loudness; NaN for silence
    std::optional<double> replayGainTrackDb;  // REPLAYGAIN_TRACK_GAIN of the tags
    LoudnessEnvelope envelope;
    double introSeconds = NAN;  // where it first comes near its own loudness; NaN: unknown
    double outroSeconds = NAN;  // after which it stays well below it; NaN: unknown
    BeatGrid beat;
};

struct AnalysisOptions {
    double thresholdDbfs = -50;  // a window whose RMS level is above this is audible
    double windowSeconds = 0.05;
    int sampleRate = 44100;
};

// Decodes the whole file (FFmpeg) and measures it. AudioError when the file cannot be decoded;
// a set `cancel` ends the work early with AudioError too.
SongAnalysis analyseSong(const std::string& path, const AnalysisOptions& options = {},
                         const std::atomic<bool>* cancel = nullptr);

// The track gain of a "REPLAYGAIN_TRACK_GAIN" tag ("-6.54 dB"), from the container's or the
// audio stream's tags; nothing when absent or unreadable.
std::optional<double> readReplayGainTrackDb(const std::string& path);

// Parses a ReplayGain value such as "-6.54 dB" or "+1.2"; nothing when it is not a number.
std::optional<double> parseReplayGainDb(const std::string& text);

}  // namespace platform::audio
