/*
 * Turns playlist bytes into lines and lines into bytes, and moves both to and from disk. Reading
 * checks the size, picks the encoding from a byte-order mark and otherwise decides line by line
 * between UTF-8 and Windows-1252. Trimming and comment rules are separate helpers, so callers
 * choose between the raw lines and the filtered entries. Writing replaces the whole file, while
 * appending extends it in place unless its encoding forbids that. File failures leave the reading
 * and writing functions as PlaylistError with the path in the text.
 */
#include "library/playlist_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <cstring>

#include "platform/regular_file.h"

namespace library {

namespace {

// Whether bytes [p, end) are well-formed UTF-8 (no overlong forms, no surrogates, at most
// U+10FFFF).
bool isValidUtf8(const unsigned char* p, const unsigned char* end) {
    // The lead byte gives the number of continuation bytes and the first bits, and each
    // continuation byte adds six more. E2 82 AC starts with 2, becomes 0x82, then 0x20AC. Lead
    // bytes C0 and C1 could only begin overlong forms and fall into the last branch.
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        char32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The sequence needs extra + 1 bytes; one cut off by the end of the line is invalid, and
        // p[k] below stays in range.
        if (end - p <= extra) return false;
        for (int k = 1; k <= extra; ++k) {
            if ((p[k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[k] & 0x3F);
        }
        // E0 80 AF would give 0x2F in three bytes and is refused as overlong; F4 90 80 80 would
        // give 0x110000, beyond the last code point.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

// Windows-1252 for 0x80..0x9F; the five unassigned bytes keep their C1 code points, as the
// platform's own conversion does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString fromCp1252(const unsigned char* p, qsizetype n) {
    QString out(n, Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        // Only 0x80 to 0x9F need the table, at index 0 to 31: 0x80 becomes U+20AC. Other bytes
        // equal their code point, so 0xE9 becomes U+00E9.
        d[i] = QChar(c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : char16_t(c));
    }
    return out;
}

// Each call stands alone, and a U+FEFF inside the text is a character like any other (the
// file's own byte-order mark is skipped before).
constexpr auto kDecoderFlags =
    QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;

QString decodeLine(QStringDecoder& utf8, const unsigned char* p, qsizetype n) {
    if (n > 0 && p[n - 1] == '\r') --n;  // CR LF
    // The choice is made per line, so one file may mix both encodings. The bytes 63 61 66 E9 end
    // in a lead byte without its continuation and are read as Windows-1252.
    if (isValidUtf8(p, p + n)) return utf8(QByteArrayView(p, n));
    return fromCp1252(p, n);
}

QStringList splitText(const QString& text) {
    QStringList out;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype nl = text.indexOf(u'\n', start);
        if (nl < 0) nl = text.size();
        qsizetype len = nl - start;
        if (len > 0 && text[start + len - 1] == u'\r') --len;
        out << text.mid(start, len);
        // Steps past the break, or past the end when none was found. "a\n" therefore gives one
        // line, and "a\n\nb" gives three with an empty one in the middle.
        start = nl + 1;
    }
    return out;
}

QStringList decodeUtf16(const QByteArray& bytes, QStringDecoder::Encoding enc) {
    QStringDecoder dec(enc, kDecoderFlags);
    // The text is decoded before it is split, because a 0x0A byte may be half of another UTF-16
    // unit, as in U+010A. The caller has matched the two mark bytes, so sliced(2) stays within the
    // data.
    const QString text = dec(QByteArrayView(bytes).sliced(2));
    return splitText(text);
}

std::string describe(const QString& path, const QString& what) {
    return (what + ": " + path).toStdString();
}

}  // namespace

namespace {

QStringList decodeBytes(const QByteArray& bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size >= 2 && b[0] == 0xFF && b[1] == 0xFE)
        return decodeUtf16(bytes, QStringDecoder::Utf16LE);
    if (size >= 2 && b[0] == 0xFE && b[1] == 0xFF)
        return decodeUtf16(bytes, QStringDecoder::Utf16BE);

    qsizetype pos = 0;
    if (size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) pos = 3;
    QStringList out;
    QStringDecoder utf8(QStringDecoder::Utf8, kDecoderFlags);
    // Splitting the raw bytes works here: in UTF-8 a 0x0A byte is never part of a longer sequence,
    // and in Windows-1252 it is the line feed too.
    while (pos < size) {
        const void* nl = std::memchr(b + pos, '\n', static_cast<std::size_t>(size - pos));
        const qsizetype end = nl ? static_cast<const unsigned char*>(nl) - b : size;
        out << decodeLine(utf8, b + pos, end - pos);
        pos = end + 1;
    }
    return out;
}

}  // namespace

QStringList decodePlaylist(const QByteArray& bytes) {
    QStringList lines = decodeBytes(bytes);
    // Byte-order marks repeated at the start (files joined by hand) are not part of a path.
    if (!lines.isEmpty()) {
        QString& first = lines.first();
        qsizetype n = 0;
        while (n < first.size() && first[n] == QChar(0xFEFF)) ++n;
        // A mark left in front of "#" would also keep isComment() from recognising the line.
        if (n > 0) first.remove(0, n);
    }
    return lines;
}

QByteArray encodePlaylist(const QStringList& lines) {
    QByteArray out;
    qsizetype total = 0;
    // Only a reservation: it counts UTF-16 units plus CR LF, and the array grows by itself when
    // non-ASCII text needs more bytes.
    for (const QString& l : lines) total += l.size() + 2;
    out.reserve(total);
    for (const QString& l : lines) {
        out += l.toUtf8();
        out += "\r\n";
    }
    return out;
}

QString trimSpaces(const QString& line) {
    qsizetype b = 0, e = line.size();
    while (b < e && line[b] == u' ') ++b;
    while (e > b && line[e - 1] == u' ') --e;
    // An untouched line is returned as it is; a line of spaces only ends with b == e and gives an
    // empty text.
    return b == 0 && e == line.size() ? line : line.mid(b, e - b);
}

bool isComment(const QString& trimmedLine) {
    return trimmedLine.startsWith(u'#');
}

QStringList importEntries(const QStringList& lines) {
    QStringList out;
    out.reserve(lines.size());
    for (const QString& l : lines) {
        QString t = trimSpaces(l);
        // Empty lines are dropped here, unlike in PlaylistEditor::setPlaylistfile, which keeps
        // them as entries.
        if (!t.isEmpty() && !isComment(t)) out << std::move(t);
    }
    return out;
}

QStringList readPlaylistLines(const QString& path) {
    QFile f;
    if (!platform::openRegularFile(f, path)) {
        if (QFileInfo(path).isDir()) throw PlaylistError(describe(path, "is a folder"));
        throw PlaylistError(describe(path, "cannot open"));
    }
    // One byte over the limit is enough to tell a file that is too large from one of exactly 64
    // MiB, which is accepted.
    const QByteArray bytes = f.read(kMaxPlaylistBytes + 1);
    // A failed read can still return the bytes it got, so the error is checked before they are
    // used.
    if (f.error() != QFileDevice::NoError) throw PlaylistError(describe(path, "cannot read"));
    if (bytes.size() > kMaxPlaylistBytes) throw PlaylistError(describe(path, "too large"));
    return decodePlaylist(bytes);
}

void writePlaylist(const QString& path, const QStringList& lines) {
    QSaveFile f(path);
    const QByteArray bytes = encodePlaylist(lines);
    // QSaveFile replaces the target in commit(); when an earlier step fails, the temporary file is
    // discarded with f.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw PlaylistError(describe(path, "cannot write"));
}

void appendToPlaylist(const QString& path, const QStringList& lines) {
    QFile f(path);
    if (f.exists()) {
        if (!platform::openRegularFile(f, path)) throw PlaylistError(describe(path, "cannot open"));
        const QByteArray head = f.read(2);
        f.close();
        // A UTF-16 playlist cannot take UTF-8 lines at its end: rewrite it whole instead.
        if (head.size() == 2 && ((uchar(head[0]) == 0xFF && uchar(head[1]) == 0xFE) ||
                                 (uchar(head[0]) == 0xFE && uchar(head[1]) == 0xFF))) {
            // The combined list is written as UTF-8, so the playlist changes its encoding here.
            writePlaylist(path, readPlaylistLines(path) + lines);
            return;
        }
    }
    // Append mode puts the new bytes at the end; reading is needed as well, to look at the last
    // byte. A Windows-1252 file can take UTF-8 lines because decodeLine judges each line by
    // itself.
    const bool opened =
        f.exists() ? platform::openRegularFile(f, path, QIODevice::ReadWrite | QIODevice::Append)
                   : f.open(QIODevice::ReadWrite | QIODevice::Append);
    if (!opened) throw PlaylistError(describe(path, "cannot open for appending"));
    QByteArray bytes;
    const qint64 size = f.size();
    if (size > 0) {
        f.seek(size - 1);
        // A file ending in "a.mp3" without a break gets CR LF first, so the new entry does not run
        // into that name.
        if (f.read(1) != "\n") bytes += "\r\n";
    }
    bytes += encodePlaylist(lines);
    // flush() hands the buffered bytes to the system, so a write error shows up here and not after
    // the return.
    if (f.write(bytes) != bytes.size() || !f.flush())
        throw PlaylistError(describe(path, "cannot append"));
}

}  // namespace library
