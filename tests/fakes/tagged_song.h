#pragma once
// Tagged songs for the tests, made with ffmpeg: a tone (a second unless told) in the format the
// name ends with, its names and ReplayGain in the format's own tags, and a picture attached where
// the format holds one in ffmpeg's writer (MP3, FLAC, M4A, AIFF).
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace fakes {

struct SongNames {
    QString title = QStringLiteral("Tune");
    QString artist = QStringLiteral("Someone");
    QString album = QStringLiteral("Record");
    QString albumArtist = QStringLiteral("Band");
    QString track = QStringLiteral("3/12");
    QString disc = QStringLiteral("1/2");
    QString trackGain = QStringLiteral("-6.50 dB");
    QString albumGain = QStringLiteral("-7.25 dB");
    QString trackPeak = QStringLiteral("0.950000");
    QString albumPeak = QStringLiteral("0.990000");
    double seconds = 1;
};

inline bool runFfmpeg(const QStringList& args) {
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) return false;
    QProcess p;
    p.start(ffmpeg, QStringList{"-nostdin", "-v", "error", "-y"} + args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A 16x16 image in the format `path` ends with (.png or .jpg).
inline bool makePicture(const QString& path, const QString& colour = QStringLiteral("red")) {
    return runFfmpeg({"-f", "lavfi", "-i", "color=" + colour + ":s=16x16", "-frames:v", "1", path});
}

// False when ffmpeg is missing or fails. `cover` empty: no picture.
inline bool makeTaggedSong(const QString& path, const QString& cover = {},
                           const SongNames& n = {}) {
    QStringList args{"-f", "lavfi", "-i",
                     "sine=frequency=440:duration=" + QString::number(n.seconds)};
    if (!cover.isEmpty())
        args += {"-i",   cover,  "-map",           "0",           "-map", "1",
                 "-c:v", "copy", "-disposition:v", "attached_pic"};
    for (const char* e : {".aiff", ".aif", ".aac"})
        if (path.endsWith(e)) args += {"-write_id3v2", "1"};
    const QStringList tags{"title=" + n.title,
                           "artist=" + n.artist,
                           "album=" + n.album,
                           "album_artist=" + n.albumArtist,
                           "track=" + n.track,
                           "disc=" + n.disc,
                           "REPLAYGAIN_TRACK_GAIN=" + n.trackGain,
                           "REPLAYGAIN_ALBUM_GAIN=" + n.albumGain,
                           "REPLAYGAIN_TRACK_PEAK=" + n.trackPeak,
                           "REPLAYGAIN_ALBUM_PEAK=" + n.albumPeak};
    for (const QString& t : tags) args += {"-metadata", t};
    args += path;
    return runFfmpeg(args);
}

}  // namespace fakes
