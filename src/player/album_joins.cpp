// Albums in the list: in Auto next (and in Random when the draw lands on it) an album's next
// track starts on the frame where the track before it ends, and with the loudness match on the
// tracks of an album played in order share its gain.
#include "library/file_list.h"
#include "player/player.h"

namespace player {

namespace {
// How far the album gain looks along the list for the album's other tracks.
constexpr int kLongestAlbum = 100;
}  // namespace

std::optional<TaggedSong> Player::taggedEntry(int entry) const {
    if (!tags_ || entry < 0 || entry >= list_.count()) return std::nullopt;
    TaggedSong song{list_.pathOf(entry), {}};
    auto tags = tags_->result(song.path);
    if (!tags) return std::nullopt;
    song.tags = std::move(*tags);
    return song;
}

bool Player::joinsGapless(int entry) const {
    const bool mode = Mode == PlayMode::AutoNext || (Mode == PlayMode::Random && !LoopOn);
    const int index = list_.listIndex();
    if (!Options.gapless || !mode || index < 0 || entry != index + 1) return false;
    const auto current = taggedEntry(index), next = taggedEntry(entry);
    return current && next && current->path == CurrentPath && isNextTrack(*current, *next);
}

// A start prepared ahead keeps the join it was prepared for; in Auto next the next entry is
// known before it is prepared.
bool Player::gaplessAfter(const Deck& d) const {
    if (prepared_ && prepared_->outgoing == &d) return prepared_->gapless;
    if (Mode != PlayMode::AutoNext || &d != &current()) return false;
    const auto next = sequentialNextEntry();
    return next && joinsGapless(*next);
}

// The tags of the current entry, the one before it and the two after it, so the next join and
// the next song's album gain are known before that song is prepared.
void Player::requestTags() {
    if (!tags_ || !(Options.gapless || Options.loudnessMatch)) return;
    const int i = list_.listIndex(), n = list_.count();
    for (int e = std::max(0, i - 1); e <= std::min(n - 1, i + 2); ++e)
        tags_->request(list_.pathOf(e));
}

std::int32_t Player::loudnessOffsetFor(const QString& path,
                                       const platform::audio::SongAnalysis& analysis) const {
    const std::int32_t own = loudnessOffsetOf(analysis);
    if (Mode != PlayMode::AutoNext || !tags_) return own;
    // The entry is the current one or the next, as the song starts or is prepared.
    const int index = list_.listIndex();
    int entry = -1;
    for (int e : {index, index + 1})
        if (e >= 0 && e < list_.count() && list_.pathOf(e) == path) entry = e;
    const auto song = taggedEntry(entry);
    if (!song) return own;
    // The album's run of tracks in the list around the song, in order.
    std::vector<TaggedSong> run{*song};
    for (int e = entry - 1; e >= 0 && entry - e < kLongestAlbum; --e) {
        auto before = taggedEntry(e);
        if (!before || !isNextTrack(*before, run.front())) break;
        run.insert(run.begin(), std::move(*before));
    }
    for (int e = entry + 1; e < list_.count() && e - entry < kLongestAlbum; ++e) {
        auto after = taggedEntry(e);
        if (!after || !isNextTrack(run.back(), *after)) break;
        run.push_back(std::move(*after));
    }
    if (run.size() < 2) return own;
    AlbumLevel album;
    for (const TaggedSong& t : run) {
        if (!album.albumGainDb) album.albumGainDb = t.tags.albumGainDb;
        if (!album.albumPeak) album.albumPeak = t.tags.albumPeak;
        if (t.path == path)
            album.analysed.push_back(analysis);
        else if (analyses_)
            if (auto a = analyses_->result(t.path)) album.analysed.push_back(std::move(*a));
    }
    return albumOffsetOf(album).value_or(own);
}

}  // namespace player
