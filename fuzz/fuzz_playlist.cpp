// libFuzzer target for the playlist reader.
#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <cstdlib>

#include "library/playlist_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList lines = library::decodePlaylist(bytes);
    for (const QString& l : lines)
        if (l.contains(u'\n')) std::abort();  // a line never holds a line break
    (void)library::importEntries(lines);

    // What this program writes, it reads back the same (after one pass, which settles
    // characters UTF-8 cannot carry, such as lone surrogates from UTF-16).
    const QStringList once = library::decodePlaylist(library::encodePlaylist(lines));
    const QStringList twice = library::decodePlaylist(library::encodePlaylist(once));
    if (once != twice) std::abort();
    return 0;
}
