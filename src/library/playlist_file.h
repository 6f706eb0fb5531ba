#pragma once
// The .m3u format as this program reads and writes it: one path per line. Written as UTF-8
// without a byte-order mark, lines ending in CR LF, through a temporary file that replaces the
// playlist only when complete. Read as UTF-8 (a BOM is skipped; UTF-16 with a BOM is read); a
// line that is not valid UTF-8 is read as Windows-1252, so no entry is lost. A line ends at
// CR LF or LF; a last line without a line break is a line.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace library {

struct PlaylistError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Every line of the file as written (not trimmed, comments included). Throws PlaylistError.
QStringList readPlaylistLines(const QString& path);
// The lines of a playlist's bytes, by the reading rules above.
QStringList decodePlaylist(const QByteArray& bytes);
// The bytes of a playlist holding these lines, by the writing rules above.
QByteArray encodePlaylist(const QStringList& lines);
// The entries an import takes from the lines: trimmed, without comments and empty lines.
QStringList importEntries(const QStringList& lines);
// The playlist's largest accepted size; a larger file is refused rather than read whole.
inline constexpr qint64 kMaxPlaylistBytes = 64ll << 20;
// A line trimmed of spaces (only the space character).
QString trimSpaces(const QString& line);
// A trimmed line that starts with "#".
bool isComment(const QString& trimmedLine);
// Replaces the file by these lines, each followed by CR LF. Throws PlaylistError; on failure the
// file is left as it was.
void writePlaylist(const QString& path, const QStringList& lines);
// Appends lines (each followed by CR LF), starting on a new line when the file's last line has
// no line break; creates the file when it does not exist. Throws PlaylistError.
void appendToPlaylist(const QString& path, const QStringList& lines);

}  // namespace library
