#pragma once
// Albums by their tags: whether one song is the track after another on the same album, and the
// level that keeps an album's tracks as mastered.
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/audio/song_analysis.h"
#include "platform/audio/song_tags.h"

namespace player {

struct TaggedSong {
    QString path;
    platform::audio::SongTags tags;
};

// The same album: the same album tag (not empty) and the same album artists, or the same folder
// when either song has no album artist.
bool sameAlbum(const TaggedSong& a, const TaggedSong& b);

// `next` is the track after `current` on its album: track n then n + 1 on the same disc, or the
// first track of the next disc. A song without a track number follows nothing.
bool isNextTrack(const TaggedSong& current, const TaggedSong& next);

// The album's tracks as far as they are known, for its level: each track's analysis where there
// is one, and the tags of any of them.
struct AlbumLevel {
    std::optional<double> albumGainDb, albumPeak;  // ReplayGain album gain and peak, as tagged
    std::vector<platform::audio::SongAnalysis> analysed;
};

// The volume offset in hundredths of a decibel that brings the album to kTargetLufs: its
// ReplayGain album gain when tagged, else the loudness of its analysed tracks together (their
// integrated loudness averaged over their playing time); within the bounds loudnessOffsetOf
// keeps, the peak being the album's. Nothing when neither is known.
std::optional<std::int32_t> albumOffsetOf(const AlbumLevel& album);

}  // namespace player
