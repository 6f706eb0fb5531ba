// Any bytes read as a song's tags, under one of the extensions the file list offers: tags or
// nothing, every list and text within its bound, a cover only when it is an image. With the
// first byte's top bit set, the bytes are a tag-cache entry instead: loaded whole and sound, or
// refused as damaged. Before the run, once, the inputs longer than any the run makes: a 50 MB
// cover (kept, once) and one that is no image (dropped).
#include <stdlib.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/audio/song_tags.h"
#include "platform/audio/tag_cache.h"
#include "tests/fakes/id3_cover.h"

using namespace platform::audio;

namespace {

const char* const kExtensions[] = {"mp3", "mp2", "wav",  "wma", "asf",  "aiff", "aif", "aifc",
                                   "m4a", "aac", "flac", "ogg", "opus", "wv",   "mid", "mp1"};
QString dir;

void check(bool ok) {
    if (!ok) std::abort();
}

void checkBounded(const SongTags& t) {
    check(t.title.size() <= 1024 && t.album.size() <= 1024);
    check(t.artists.size() <= 32 && t.albumArtists.size() <= 32);
    check(t.trackNumber >= 0 && t.trackNumber <= 9999 && t.discNumber >= 0 && t.discNumber <= 9999);
    for (const auto& v : {t.trackGainDb, t.albumGainDb, t.trackPeak, t.albumPeak})
        check(!v || std::isfinite(*v));
    check(t.cover.isEmpty() == t.coverMime.isEmpty());
    check(t.cover.isEmpty() || imageMimeOf(t.cover) == t.coverMime);
    check(t.cover.size() <= kMaxCoverBytes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/fuzz_tags.XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    dir = QString::fromLatin1(tmpl);
    const QByteArray huge = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(50 << 20, 'x');
    const auto big = readSongTagsFromBytes(fakes::mp3WithPicture(huge), "big.mp3");
    check(big && big->cover.size() == huge.size() && big->coverMime == "image/jpeg");
    const auto text = readSongTagsFromBytes(fakes::mp3WithPicture("<html>"), "text.mp3");
    check(text && text->cover.isEmpty());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1),
                           static_cast<qsizetype>(size - 1));
    if (data[0] & 0x80) {
        const TagCache cache(dir + "/tags", dir + "/covers");
        const FileStamp stamp{QStringLiteral("/music/a.flac"), 1234, 5678};
        QDir().mkpath(cache.folder());
        QFile f(cache.fileFor(stamp.path));
        if (!f.open(QIODevice::WriteOnly)) return 0;
        f.write(bytes);
        f.close();
        if (const auto t = cache.load(stamp)) {
            checkBounded(*t);
            check(t->cover.isEmpty());
        }
        return 0;
    }
    const QString name = QStringLiteral("input.") +
                         kExtensions[data[0] % (sizeof kExtensions / sizeof *kExtensions)];
    if (const auto t = readSongTagsFromBytes(bytes, name)) checkBounded(*t);
    return 0;
}
