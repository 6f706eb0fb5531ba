/*
 * Tests the playlist file format from bytes to lines and back. decodePlaylist detects the encoding
 * and splits lines, importEntries then drops comments and empty lines and trims spaces, and
 * encodePlaylist gives bytes that decode to the same lines. The file functions for reading,
 * writing and appending are tested on real files, including paths that cannot be read or written,
 * which must end in a PlaylistError.
 */
#include <gtest/gtest.h>

#include "library/playlist_file.h"
#include "tests/fakes/fifo.h"
#include "tests/library/temp_files.h"

using namespace library;
using testutil::readBytes;
using testutil::TempFolder;

// LF ends a line, and one CR directly before it belongs to the break. So "a\r\r\n" keeps its first
// CR. A break at the end of the file does not start another line, which is why "\r\n" gives one
// empty line and no bytes give none.
TEST(PlaylistRead, LineEndings) {
    struct Case {
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},  // last line without a break is a line
        {"a\n\nb", {"a", "", "b"}},
        {"", {}},
        {"\r\n", {""}},
        {"a\rb\n", {"a\rb"}},  // a lone CR does not end a line
        {"a\r\r\n", {"a\r"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodePlaylist(c.bytes), c.lines) << c.bytes.toStdString();
}

TEST(PlaylistRead, Encodings) {
    const QString ae = QString::fromUtf8("/m/\xC3\xA4.mp3");  // "/m/ä.mp3"
    EXPECT_EQ(decodePlaylist("/m/\xC3\xA4.mp3\r\n"), QStringList{ae});
    EXPECT_EQ(decodePlaylist("\xEF\xBB\xBF/m/\xC3\xA4.mp3\r\n"), QStringList{ae});  // BOM skipped
    // Windows-1252: 0xE4 is ä, 0x80 the euro sign; only that line falls back.
    EXPECT_EQ(decodePlaylist("/m/\xE4.mp3\r\n/m/\x80\r\n/m/\xC3\xA4.mp3"),
              (QStringList{ae, QString::fromUtf8("/m/\xE2\x82\xAC"), ae}));
    // Overlong and surrogate forms are not UTF-8.
    EXPECT_EQ(decodePlaylist("\xC0\xAF"), QStringList{QString::fromUtf8("\xC3\x80\xC2\xAF")});
    // The three bytes would encode a surrogate, so the line falls back to Windows-1252, where each
    // byte becomes one character.
    EXPECT_EQ(decodePlaylist("\xED\xA0\x80").first().size(), 3);

    QByteArray le("\xFF\xFE", 2);
    // Builds UTF-16 little endian by putting a zero byte after each ASCII character, so 'a'
    // becomes 61 00. The big endian text below has the zero byte first.
    for (char c : QByteArray("a\r\nb")) le += QByteArray(1, c) + QByteArray(1, '\0');
    EXPECT_EQ(decodePlaylist(le), (QStringList{"a", "b"}));
    QByteArray be("\xFE\xFF", 2);
    for (char c : QByteArray("x\ny\n")) be += QByteArray(1, '\0') + QByteArray(1, c);
    EXPECT_EQ(decodePlaylist(be), (QStringList{"x", "y"}));
}

TEST(PlaylistImportRules, CommentsEmptyLinesAndSpaces) {
    const QStringList lines = decodePlaylist(
        "#EXTM3U\r\n\r\n   /music/A.mp3   \r\n#EXTINF:123,A\r\n/music/B.mp3\r\n  #x\r\n\t/t.mp3\t");
    // Only spaces are trimmed, so the tabs around /t.mp3 stay, while "  #x" is a comment once its
    // leading spaces are gone.
    EXPECT_EQ(importEntries(lines), (QStringList{"/music/A.mp3", "/music/B.mp3", "\t/t.mp3\t"}));
    EXPECT_EQ(trimSpaces("  a b  "), "a b");
    EXPECT_TRUE(isComment("#"));
    EXPECT_FALSE(isComment(" #"));  // callers trim first
}

TEST(PlaylistWrite, Utf8WithCrLfAndNoBom) {
    TempFolder dir;
    const QString p = dir.file("out.m3u");
    // The empty entry is written as a bare line break and comes back as an empty line when the
    // file is read.
    writePlaylist(p, {"/m/a.mp3", QString::fromUtf8("/m/\xC3\xA4.mp3"), ""});
    EXPECT_EQ(readBytes(p), QByteArray("/m/a.mp3\r\n/m/\xC3\xA4.mp3\r\n\r\n"));
    EXPECT_EQ(readPlaylistLines(p),
              (QStringList{"/m/a.mp3", QString::fromUtf8("/m/\xC3\xA4.mp3"), ""}));
    // Writing no entries leaves an existing file with no bytes, not even a line break.
    writePlaylist(p, {});
    EXPECT_EQ(readBytes(p), QByteArray());
}

TEST(PlaylistWrite, FailureLeavesFileAndThrows) {
    // The folder is missing, so neither writing nor reading can open the file; the failure is
    // thrown, not returned.
    EXPECT_THROW(writePlaylist("/nonexistent-folder/x.m3u", {"a"}), PlaylistError);
    EXPECT_THROW(readPlaylistLines("/nonexistent-folder/x.m3u"), PlaylistError);
    TempFolder dir;
    EXPECT_THROW(readPlaylistLines(dir.path()), PlaylistError);  // a folder is no playlist
}

// Opening a FIFO can block until the other end is opened, so reading and appending must reject it
// without waiting.
TEST(PlaylistRead, FifoIsUnreadableAtOnce) {
    TempFolder dir;
    const QString fifo = dir.file("f.m3u");
    ASSERT_TRUE(fakes::makeFifo(fifo));
    fakes::expectPrompt(fifo, [&] { EXPECT_THROW(readPlaylistLines(fifo), PlaylistError); });
    fakes::expectPrompt(fifo, [&] { EXPECT_THROW(appendToPlaylist(fifo, {"x"}), PlaylistError); });
    // The failed append must not have replaced the FIFO with a regular file.
    EXPECT_TRUE(fakes::isFifo(fifo));
}

// Existing bytes are kept, including a lone LF, and a CR LF is added in front only if the last
// line has no break. An empty file gets no leading break, as that would count as an empty entry.
TEST(PlaylistAppend, StartsOnANewLine) {
    TempFolder dir;
    struct Case {
        QByteArray before, after;
    } cases[] = {
        {"a\r\n", "a\r\nx\r\ny\r\n"},
        {"a", "a\r\nx\r\ny\r\n"},  // last line without a break
        {"a\n", "a\nx\r\ny\r\n"},
        {"", "x\r\ny\r\n"},
    };
    for (const Case& c : cases) {
        const QString p = dir.write("a.m3u", c.before);
        appendToPlaylist(p, {"x", "y"});
        EXPECT_EQ(readBytes(p), c.after) << c.before.toStdString();
    }
}

// UTF-8 lines cannot simply follow UTF-16 text, so such a file is rewritten as a whole in UTF-8
// without a byte order mark.
TEST(PlaylistAppend, CreatesMissingFileAndConvertsUtf16) {
    TempFolder dir;
    appendToPlaylist(dir.file("new.m3u"), {"x"});
    EXPECT_EQ(readBytes(dir.file("new.m3u")), QByteArray("x\r\n"));

    QByteArray le("\xFF\xFE", 2);
    for (char c : QByteArray("a\r\n")) le += QByteArray(1, c) + QByteArray(1, '\0');
    const QString p = dir.write("u16.m3u", le);
    appendToPlaylist(p, {"b"});
    EXPECT_EQ(readBytes(p), QByteArray("a\r\nb\r\n"));
}

TEST(PlaylistRead, ByteOrderMarksOnlyAtTheStart) {
    // The bytes EF BB BF decode to this character when they are not at the start of the file.
    const QString feff(QChar(0xFEFF));
    // Repeated marks at the start go; a U+FEFF inside the file is kept.
    EXPECT_EQ(decodePlaylist("\xEF\xBB\xBF\xEF\xBB\xBF/a\r\n\xEF\xBB\xBF/b"),
              (QStringList{"/a", feff + "/b"}));
}

TEST(PlaylistRoundTrip, DecodeOfEncodeKeepsLines) {
    // Lines that the import rules would drop or trim must survive, since those rules are not part
    // of decoding. The last one is written as "cr\r\r\n", and the decoder takes just one CR with
    // the LF.
    const QStringList lines{
        "/a b/c.mp3",  "", "  spaced  ", "#comment", QString::fromUtf8("\xE2\x82\xAC"),
        "ends in cr\r"};
    EXPECT_EQ(decodePlaylist(encodePlaylist(lines)), lines);
}
