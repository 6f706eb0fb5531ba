#pragma once
// Where the player gets songs' tags from: asked for as soon as a song is known, read on a later
// tick. Neither call may wait for a file.
#include <QString>
#include <optional>

#include "platform/audio/song_tags.h"

namespace player {

class SongTagsSource {
  public:
    virtual ~SongTagsSource() = default;
    virtual void request(const QString& path) = 0;
    virtual std::optional<platform::audio::SongTags> result(const QString& path) const = 0;
};

}  // namespace player
