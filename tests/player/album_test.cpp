// Albums by their tags: the next track of the same album, and the album's level.
#include <gtest/gtest.h>

#include <cmath>

#include "player/album.h"
#include "player/smart_mix.h"

using player::AlbumLevel;
using player::TaggedSong;

namespace {

// Builds a song from the fields the album rules read. A track or disc of 0 stands for a missing
// number, and an empty artist list for a missing album artist.
TaggedSong song(const QString& path, const QString& album, int track, int disc = 0,
                const QStringList& albumArtists = {}) {
    TaggedSong s;
    s.path = path;
    s.tags.album = album;
    s.tags.trackNumber = track;
    s.tags.discNumber = disc;
    s.tags.albumArtists = albumArtists;
    return s;
}

TEST(Album, TrackThenTheNextOnTheSameDisc) {
    const QStringList band{"Band"};
    // The folders differ on purpose: with the same album artist on both sides they do not matter.
    EXPECT_TRUE(
        isNextTrack(song("/a/1.flac", "Live", 1, 1, band), song("/b/2.flac", "Live", 2, 1, band)));
    EXPECT_FALSE(
        isNextTrack(song("/a/1.flac", "Live", 1, 1, band), song("/a/3.flac", "Live", 3, 1, band)))
        << "a track left out";
    EXPECT_FALSE(
        isNextTrack(song("/a/2.flac", "Live", 2, 1, band), song("/a/1.flac", "Live", 1, 1, band)));
    // Without disc numbers an album is one disc.
    EXPECT_TRUE(isNextTrack(song("/a/1.flac", "Live", 1), song("/a/2.flac", "Live", 2)));
    // A missing disc number beside disc 1 still counts as the same disc.
    EXPECT_TRUE(isNextTrack(song("/a/1.flac", "Live", 1, 1), song("/a/2.flac", "Live", 2)));
}

TEST(Album, LastTrackOfADiscThenTheNextDiscsFirst) {
    // The tags do not say how many tracks a disc has, so track 9 is taken as the last one because
    // track 1 of the following disc comes after it.
    EXPECT_TRUE(isNextTrack(song("/a/9.flac", "Opera", 9, 1), song("/a/b1.flac", "Opera", 1, 2)));
    EXPECT_FALSE(isNextTrack(song("/a/9.flac", "Opera", 9, 1), song("/a/b2.flac", "Opera", 2, 2)));
    // Disc 2 is left out, so track 1 of disc 3 does not follow.
    EXPECT_FALSE(isNextTrack(song("/a/9.flac", "Opera", 9, 1), song("/a/c1.flac", "Opera", 1, 3)));
}

TEST(Album, SameAlbumByItsArtists_ElseByItsFolder) {
    EXPECT_FALSE(isNextTrack(song("/a/1.flac", "Greatest Hits", 1, 0, {"One"}),
                             song("/a/2.flac", "Greatest Hits", 2, 0, {"Other"})))
        << "another album of the same name";
    EXPECT_TRUE(isNextTrack(song("/a/1.flac", "Greatest Hits", 1, 0, {"One"}),
                            song("/b/2.flac", "Greatest Hits", 2, 0, {"One"})))
        << "the album artists tell, wherever the files are";
    EXPECT_TRUE(isNextTrack(song("/a/1.flac", "Hits", 1), song("/a/2.flac", "Hits", 2)));
    EXPECT_FALSE(isNextTrack(song("/a/1.flac", "Hits", 1), song("/b/2.flac", "Hits", 2)))
        << "no album artist: the folder tells";
    EXPECT_FALSE(
        isNextTrack(song("/a/1.flac", "Hits", 1, 0, {"One"}), song("/b/2.flac", "Hits", 2)))
        << "one album artist missing: the folder tells";
}

TEST(Album, NoAlbumOrNoTrackNumberFollowsNothing) {
    // The empty names are equal, the folder is the same and the numbers are consecutive, so only
    // the missing album can refuse this pair.
    EXPECT_FALSE(isNextTrack(song("/a/1.flac", "", 1), song("/a/2.flac", "", 2)));
    // 0 and 1 would be consecutive by arithmetic, but 0 means no number.
    EXPECT_FALSE(isNextTrack(song("/a/1.flac", "Live", 0), song("/a/2.flac", "Live", 1)));
    EXPECT_FALSE(isNextTrack(song("/a/1.flac", "Live", 1), song("/a/2.flac", "Live", 0)));
}

platform::audio::SongAnalysis analysed(double lufs, double seconds, double peakDbfs) {
    platform::audio::SongAnalysis a;
    a.loudnessLufs = lufs;
    a.durationSeconds = seconds;
    a.peakDbfs = peakDbfs;
    a.silent = false;
    return a;
}

TEST(Album, TaggedAlbumGain_ElseItsTracksLoudnessTogether) {
    AlbumLevel tagged;
    tagged.albumGainDb = -4.5;
    tagged.analysed = {analysed(-10, 60, -1)};
    // Offsets are in hundredths of a decibel, so -4.5 dB gives -450. The analysed track has no say
    // once the album gain is tagged.
    EXPECT_EQ(albumOffsetOf(tagged), -450);

    AlbumLevel measured;
    EXPECT_EQ(albumOffsetOf(measured), std::nullopt) << "nothing known";
    // Two tracks as long, 10 LU apart: their energy mean, not the middle.
    measured.analysed = {analysed(-30, 100, -20), analysed(-20, 100, -10)};
    // The powers are 0.001 and 0.01, their mean 0.0055, which is about -22.6 LUFS. The plain
    // middle would be -25.
    const double together = 10 * std::log10((std::pow(10, -3.0) + std::pow(10, -2.0)) / 2);
    EXPECT_EQ(albumOffsetOf(measured), std::lround((player::kTargetLufs - together) * 100));
    // A track not analysed yet is left out.
    measured.analysed.push_back(analysed(NAN, 100, -INFINITY));
    // The unmeasured track must drop out of both the energy sum and the total length: its NAN
    // would spoil the sum, and its 100 s would pull the mean down.
    EXPECT_EQ(albumOffsetOf(measured), std::lround((player::kTargetLufs - together) * 100));
}

TEST(Album, AlbumGainKeptUnderTheAlbumsPeak) {
    AlbumLevel a;
    a.albumGainDb = 8;
    a.albumPeak = 1.0;  // 0 dBFS: at most the limiter's headroom over it
    // albumPeak is a linear amplitude, so 1.0 leaves no room below full scale and the 8 dB gain is
    // cut to the headroom.
    EXPECT_EQ(albumOffsetOf(a), std::lround(player::kLimiterHeadroomDb * 100));
    AlbumLevel loudest;
    loudest.analysed = {analysed(-40, 10, -30), analysed(-30, 10, -1)};
    // The peak of -1 dBFS allows 1 dB more than the headroom. Going by the quiet track's -30 would
    // allow 30 dB more and overdrive the other one.
    EXPECT_EQ(albumOffsetOf(loudest), std::lround((player::kLimiterHeadroomDb + 1) * 100))
        << "the album's loudest track bounds it";
}

}  // namespace
