#pragma once
// A song's own names, numbers, gains and cover, read with TagLib from every format the lister
// plays (MIDI files carry none). Reading opens only regular files and takes a few milliseconds;
// it runs on a background thread (TagWorker), never on the user interface's.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace platform::audio {

struct SongTags {
    QString title;
    QStringList artists;
    QString album;
    QStringList albumArtists;
    int trackNumber = 0;  // 0: none
    int discNumber = 0;   // 0: none
    // ReplayGain, as tagged: gains in dB, peaks as a linear amplitude (1.0 = full scale).
    std::optional<double> trackGainDb, trackPeak, albumGainDb, albumPeak;
    // The embedded front cover (or the first picture) when it is a JPEG, PNG, WebP or GIF
    // image, and its type by its content. Only readSongTags fills it; what keeps tags keeps the
    // file written from it instead (coverFile).
    QByteArray cover;
    QString coverMime;
    // An image file showing the cover: the embedded one written to the cover cache, else a
    // cover.jpg, folder.jpg or front.jpg beside the song. Empty when there is none.
    QString coverFile;

    bool empty() const {
        return title.isEmpty() && artists.isEmpty() && album.isEmpty() && albumArtists.isEmpty() &&
               trackNumber == 0 && discNumber == 0 && !trackGainDb && !trackPeak && !albumGainDb &&
               !albumPeak && cover.isEmpty();
    }
    bool operator==(const SongTags&) const = default;
};

// Pictures larger than this are not taken.
constexpr std::int64_t kMaxCoverBytes = 64 * 1024 * 1024;

// The tags of the file; nothing when it is no regular file or TagLib knows no such file. A
// file without tags gives an empty SongTags.
std::optional<SongTags> readSongTags(const QString& path);
// The same from bytes in memory (the fuzz target): `name` only tells the format by its ending
// when the content does not.
std::optional<SongTags> readSongTagsFromBytes(const QByteArray& bytes, const QString& name);

// The image type of `bytes` by its first bytes ("image/jpeg", "image/png", "image/webp",
// "image/gif"); empty for anything else.
QString imageMimeOf(const QByteArray& bytes);

// "cover.jpg", "folder.jpg" or "front.jpg" (in any case) beside the song when one is a regular
// file; empty otherwise.
QString coverBeside(const QString& songPath);

// A ReplayGain text ("-6.54 dB", "+1.2", "0.98") as a number; nothing when it is not one or
// is out of any sensible range (|gain| > 64 dB, a peak < 0 or > 64).
std::optional<double> readGainDb(const QString& text);
std::optional<double> readPeak(const QString& text);

}  // namespace platform::audio
