#pragma once
// Where the player gets songs' analyses from: asked for as soon as a song is known, read on a
// later tick. Neither call may wait for a file or a decoder.
#include <QString>
#include <optional>

#include "platform/audio/song_analysis.h"

namespace player {

class SongAnalyses {
  public:
    virtual ~SongAnalyses() = default;
    virtual void request(const QString& path) = 0;
    virtual std::optional<platform::audio::SongAnalysis> result(const QString& path) const = 0;
};

}  // namespace player
