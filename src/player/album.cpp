/*
 * Decides from tags whether two songs follow each other on an album, and works out one volume
 * offset for the whole album. isNextTrack relies on sameAlbum and then compares disc and track
 * numbers. albumOffsetOf takes a gain from the tag or from the analyses, then limits it by range
 * and by peak.
 */
#include "player/album.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "player/smart_mix.h"

namespace player {

bool sameAlbum(const TaggedSong& a, const TaggedSong& b) {
    if (a.tags.album.isEmpty() || a.tags.album != b.tags.album) return false;
    if (a.tags.albumArtists.isEmpty() || b.tags.albumArtists.isEmpty())
        return QFileInfo(a.path).absolutePath() == QFileInfo(b.path).absolutePath();
    return a.tags.albumArtists == b.tags.albumArtists;
}

bool isNextTrack(const TaggedSong& current, const TaggedSong& next) {
    const int track = current.tags.trackNumber;
    if (track < 1 || next.tags.trackNumber < 1 || !sameAlbum(current, next)) return false;
    // An album of one disc need not say so.
    const int disc = std::max(1, current.tags.discNumber);
    const int nextDisc = std::max(1, next.tags.discNumber);
    if (nextDisc == disc) return next.tags.trackNumber == track + 1;
    // The length of the disc is not known here, so track 1 of disc 2 follows any numbered track of
    // disc 1.
    return nextDisc == disc + 1 && next.tags.trackNumber == 1;
}

std::optional<std::int32_t> albumOffsetOf(const AlbumLevel& album) {
    double db = 0;
    double peakDbfs = -INFINITY;
    if (album.albumPeak && *album.albumPeak > 0) peakDbfs = 20 * std::log10(*album.albumPeak);
    if (album.albumGainDb && std::isfinite(*album.albumGainDb)) {
        db = *album.albumGainDb;
    } else {
        double energy = 0, seconds = 0;
        for (const auto& a : album.analysed) {
            if (!std::isfinite(a.loudnessLufs) || !(a.durationSeconds > 0)) continue;
            // Loudness is averaged as energy, not in decibels: 100 s at -10 and 300 s at -20 give
            // 13 / 400 = 0.0325, about -14.9.
            energy += std::pow(10.0, a.loudnessLufs / 10) * a.durationSeconds;
            seconds += a.durationSeconds;
        }
        if (!(seconds > 0)) return std::nullopt;
        db = kTargetLufs - 10 * std::log10(energy / seconds);
    }
    if (!album.albumPeak)
        for (const auto& a : album.analysed) peakDbfs = std::max(peakDbfs, a.peakDbfs);
    db = std::clamp(db, -kMaxLoudnessOffsetDb, kMaxLoudnessOffsetDb);
    // The peak limit comes after the clamp, so it has the last word and may lower the offset
    // beyond the clamp's bound.
    if (std::isfinite(peakDbfs)) db = std::min(db, kLimiterHeadroomDb - peakDbfs);
    return static_cast<std::int32_t>(std::lround(db * 100));
}

}  // namespace player
