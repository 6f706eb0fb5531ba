#pragma once
// The cue sheet beside a rendered mix: one track per song, at the frame where it starts.
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

namespace render {

struct CueTrack {
    CueTrack() = default;
    CueTrack(QString title, QString file, std::int64_t startFrame, QString performer = {})
        : title(std::move(title)),
          file(std::move(file)),
          startFrame(startFrame),
          performer(std::move(performer)) {}

    QString title;                // its title tag, else the title label's text when it started
    QString file;                 // the song's file
    std::int64_t startFrame = 0;  // first sample frame of the song in the mix
    QString performer;            // its artists as tagged; empty: none
};

// Cue sheet times count CD frames, 75 a second: "mm:ss:ff", minutes going past 99 when they
// must. The frame at or before `sampleFrame`, so a track never starts after its first sound.
QString cueTime(std::int64_t sampleFrame, int sampleRate);

// The tracks with sound in a file of `frames` sample frames: a song that starts at or after
// its end (a silent song last, the file's trailing silence left out) has no place in it.
std::vector<CueTrack> tracksWithin(std::vector<CueTrack> tracks, std::int64_t frames);

// The text of OUTPUT.cue for `audioFileName` (a name beside it), UTF-8, one line ending in
// "\n" each: INDEX 01 in CD frames, the exact sample in a REM beside it, the song's file in
// another REM.
QString cueSheet(const QString& audioFileName, int sampleRate, const std::vector<CueTrack>& tracks);

}  // namespace render
