// Tags read with TagLib from every format the lister plays, the cover's checks, the tag cache
// and its reader of damaged entries, and the background worker.
#include <gtest/gtest.h>

#include <taglib/fileref.h>
#include <taglib/mp4file.h>
#include <taglib/tpropertymap.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/audio/song_tags.h"
#include "platform/audio/tag_cache.h"
#include "platform/audio/tag_worker.h"
#include "tests/fakes/fifo.h"
#include "tests/fakes/id3_cover.h"
#include "tests/fakes/tagged_song.h"

using namespace platform::audio;

namespace {

// Opening for writing truncates, so the new bytes replace whatever the path held, and they are
// flushed when `f` closes on return. The ASSERT leaves this helper alone, not the test that called
// it: after a failed open the caller still runs on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that can't be opened gives the same empty array as an empty file, so a test comparing two
// results should first know that the file is there.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ffmpeg writes no tags into a bare MP2 stream and only its own MP4 atoms: the rest as other
// taggers write them, with TagLib.
void completeTags(const QString& path) {
    const fakes::SongNames n;
    // The encoding is named because TagLib takes a std::string as Latin-1 by default, which would
    // garble names outside ASCII.
    auto str = [](const QString& s) {
        return TagLib::String(s.toStdString(), TagLib::String::UTF8);
    };
    if (path.endsWith(".mp2")) {
        TagLib::FileRef f(QFile::encodeName(path).constData());
        TagLib::PropertyMap m;
        m["TITLE"] = str(n.title);
        m["ARTIST"] = str(n.artist);
        m["ALBUM"] = str(n.album);
        m["ALBUMARTIST"] = str(n.albumArtist);
        m["TRACKNUMBER"] = str(n.track);
        m["DISCNUMBER"] = str(n.disc);
        m["REPLAYGAIN_TRACK_GAIN"] = str(n.trackGain);
        m["REPLAYGAIN_ALBUM_GAIN"] = str(n.albumGain);
        m["REPLAYGAIN_TRACK_PEAK"] = str(n.trackPeak);
        m["REPLAYGAIN_ALBUM_PEAK"] = str(n.albumPeak);
        // This changes the tags in memory; the file on disk changes at save().
        f.file()->setProperties(m);
        f.save();
    } else if (path.endsWith(".m4a")) {
        TagLib::MP4::File f(QFile::encodeName(path).constData());
        auto set = [&](const char* key, const QString& v) {
            // A free-form MP4 item is named by prefix plus key, here
            // "----:com.apple.iTunes:replaygain_track_gain", and holds a list of strings, hence
            // the list of one.
            f.tag()->setItem(TagLib::String("----:com.apple.iTunes:") + key,
                             TagLib::MP4::Item(TagLib::StringList(str(v))));
        };
        set("replaygain_track_gain", n.trackGain);
        set("replaygain_album_gain", n.albumGain);
        set("replaygain_track_peak", n.trackPeak);
        set("replaygain_album_peak", n.albumPeak);
        f.save();
    }
}

// gtest builds a new fixture for each test, so the temporary directory, and any cache a test makes
// under it, starts empty and is removed afterwards.
class SongTagsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        cover_ = dir_.filePath("picture.png");
        // The picture is made even for tests that use no cover, which makes it the probe for
        // ffmpeg too: a skip in SetUp keeps the test body from running.
        if (!fakes::makePicture(cover_)) GTEST_SKIP() << "ffmpeg not installed";
    }
    QString song(const QString& name, bool withCover) {
        const QString path = dir_.filePath(name);
        // EXPECT rather than ASSERT, since a function that returns a value can't use ASSERT. The
        // failure is recorded and the path is returned all the same. The tags are completed
        // afterwards because that edits the finished file.
        EXPECT_TRUE(fakes::makeTaggedSong(path, withCover ? cover_ : QString()))
            << name.toStdString();
        completeTags(path);
        return path;
    }
    QTemporaryDir dir_;
    QString cover_;
};

// The literals have to agree with fakes::SongNames, from which completeTags fills the MP2 file: a
// change to one needs the other.
void expectNames(const SongTags& t, const QString& name) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(t.title, "Tune");
    EXPECT_EQ(t.artists, QStringList{"Someone"});
    EXPECT_EQ(t.album, "Record");
    EXPECT_EQ(t.albumArtists, QStringList{"Band"});
    EXPECT_EQ(t.trackNumber, 3);
    EXPECT_EQ(t.discNumber, 1);
}

void expectGains(const SongTags& t, const QString& name) {
    SCOPED_TRACE(name.toStdString());
    // The four values are optional, so they are checked before being dereferenced below; a missing
    // one ends this helper but not the calling test.
    ASSERT_TRUE(t.trackGainDb && t.albumGainDb && t.trackPeak && t.albumPeak);
    EXPECT_DOUBLE_EQ(*t.trackGainDb, -6.5);
    EXPECT_DOUBLE_EQ(*t.albumGainDb, -7.25);
    EXPECT_DOUBLE_EQ(*t.trackPeak, 0.95);
    EXPECT_DOUBLE_EQ(*t.albumPeak, 0.99);
}

}  // namespace

TEST_F(SongTagsTest, EveryFormatWithNamesNumbersAndGains) {
    for (const char* name : {"a.mp3", "a.mp2", "a.flac", "a.ogg", "a.opus", "a.m4a", "a.aac",
                             "a.wma", "a.asf", "a.wv", "a.aiff", "a.aif"}) {
        const QString path = song(QString::fromLatin1(name), false);
        const auto tags = readSongTags(path);
        // Stops at the first format that gives no tags, since the next lines dereference them; the
        // name tells which one it was.
        ASSERT_TRUE(tags) << name;
        expectNames(*tags, name);
        expectGains(*tags, name);
        EXPECT_TRUE(tags->cover.isEmpty()) << name;
    }
}

TEST_F(SongTagsTest, WavCarriesItsInfoNames) {
    const QString path = song("a.wav", false);
    const auto tags = readSongTags(path);
    ASSERT_TRUE(tags);
    // Just these three are compared; expectNames would also demand the album artist and the
    // numbers.
    EXPECT_EQ(tags->title, "Tune");
    EXPECT_EQ(tags->artists, QStringList{"Someone"});
    EXPECT_EQ(tags->album, "Record");
}

TEST_F(SongTagsTest, EmbeddedCoversByTheirContent) {
    const QByteArray png = contents(cover_);
    for (const char* name : {"c.mp3", "c.flac", "c.m4a", "c.aiff"}) {
        const auto tags = readSongTags(song(QString::fromLatin1(name), true));
        ASSERT_TRUE(tags) << name;
        // Compared byte for byte with the source picture, so a cover that was re-encoded or cut
        // short on the way fails.
        EXPECT_EQ(tags->cover, png) << name;
        EXPECT_EQ(tags->coverMime, "image/png") << name;
    }
}

TEST_F(SongTagsTest, NotASongAndNotARegularFile) {
    const QString text = dir_.filePath("notes.mp3");
    writeFile(text, "just some words, no audio");
    const auto tags = readSongTags(text);
    // Either answer will do for a file with no audio in it: no tags at all, or tags with nothing
    // in them. The missing file and the directory below must give no tags.
    EXPECT_TRUE(!tags || tags->empty());
    EXPECT_FALSE(readSongTags(dir_.filePath("missing.flac")));
    EXPECT_FALSE(readSongTags(dir_.path()));
    // A pipe with a song's name: a plain open for reading would wait for a writer, so the read
    // runs inside expectPrompt.
    const QString fifo = dir_.filePath("pipe.flac");
    ASSERT_TRUE(fakes::makeFifo(fifo));
    fakes::expectPrompt(fifo, [&] { EXPECT_FALSE(readSongTags(fifo)); });
}

TEST(SongTagsImages, MagicDecidesWhatIsAnImage) {
    EXPECT_EQ(imageMimeOf(QByteArray("\xFF\xD8\xFF\xE0rest", 8)), "image/jpeg");
    EXPECT_EQ(imageMimeOf(QByteArray("\x89PNG\r\n\x1A\nrest", 12)), "image/png");
    EXPECT_EQ(imageMimeOf("GIF89a..."), "image/gif");
    // The length is given because the bytes contain zeros: taken as a C string this would end
    // after five bytes. The next case has the same RIFF start and differs from byte 8 on, WAVE
    // instead of WEBP, so RIFF alone must not count as a picture.
    EXPECT_EQ(imageMimeOf(QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16)), "image/webp");
    EXPECT_EQ(imageMimeOf(QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16)), "");
    EXPECT_EQ(imageMimeOf("<html>not a picture</html>"), "");
    EXPECT_EQ(imageMimeOf({}), "");
}

TEST(SongTagsGains, SensibleNumbersOnly) {
    EXPECT_DOUBLE_EQ(*readGainDb("-6.54 dB"), -6.54);
    EXPECT_DOUBLE_EQ(*readGainDb("+1.5dB"), 1.5);
    EXPECT_FALSE(readGainDb("nan"));
    EXPECT_FALSE(readGainDb("inf dB"));
    // A finite number that a double can hold, so parsing alone doesn't refuse it; the size of the
    // value has to.
    EXPECT_FALSE(readGainDb("1e300"));
    EXPECT_FALSE(readGainDb("loud"));
    EXPECT_DOUBLE_EQ(*readPeak("0.98"), 0.98);
    // A negative gain is ordinary, a negative peak is not: the two readers differ in this.
    EXPECT_FALSE(readPeak("-0.5"));
    EXPECT_FALSE(readPeak(""));
}

TEST_F(SongTagsTest, CacheWritesTheCoverOnceAndKeepsNoBytes) {
    const QString path = song("c.flac", true);
    const TagCache cache(dir_.filePath("tags"), dir_.filePath("covers"));
    const auto stamp = stampOf(path);
    ASSERT_TRUE(stamp);
    bool read = false;
    const SongTags first = cache.loadOrRead(*stamp, &read);
    EXPECT_TRUE(read);
    expectNames(first, "first");
    // The bytes are gone from the result and coverFile names the picture on disk instead.
    EXPECT_TRUE(first.cover.isEmpty());
    ASSERT_FALSE(first.coverFile.isEmpty());
    EXPECT_TRUE(first.coverFile.startsWith(dir_.filePath("covers") + "/"));
    EXPECT_TRUE(first.coverFile.endsWith(".png"));
    EXPECT_EQ(contents(first.coverFile), contents(cover_));
    // Kept to show below that a load from the cache leaves the picture file untouched.
    const QDateTime written = QFileInfo(first.coverFile).lastModified();

    const SongTags again = cache.loadOrRead(*stamp, &read);
    EXPECT_FALSE(read);
    EXPECT_EQ(again, first);
    EXPECT_EQ(QFileInfo(first.coverFile).lastModified(), written);

    // The same picture in another song is the same file.
    const QString other = song("d.mp3", true);
    // One picture inside a FLAC and an MP3 ends in one file, so the cover's file can't depend on
    // the song's path or format.
    EXPECT_EQ(cache.loadOrRead(*stampOf(other)).coverFile, first.coverFile);
    EXPECT_EQ(QDir(dir_.filePath("covers")).entryList(QDir::Files).size(), 1);
}

TEST_F(SongTagsTest, CoverBesideTheSongWithoutAnEmbeddedOne) {
    QDir(dir_.path()).mkdir("album");
    const QString path = dir_.filePath("album/a.mp3");
    ASSERT_TRUE(fakes::makeTaggedSong(path));
    const TagCache cache(dir_.filePath("tags"), dir_.filePath("covers"));
    EXPECT_EQ(cache.loadOrRead(*stampOf(path)).coverFile, "");
    ASSERT_TRUE(fakes::makePicture(dir_.filePath("album/cover.jpg")));
    // Adding the picture doesn't touch the song, so the entry kept by the first call must not pin
    // "no cover". The path is that of the picture itself, not of a copy under "covers".
    EXPECT_EQ(cache.loadOrRead(*stampOf(path)).coverFile, dir_.filePath("album/cover.jpg"));
    EXPECT_EQ(coverBeside(path), dir_.filePath("album/cover.jpg"));
}

TEST_F(SongTagsTest, DamagedCacheEntriesAreReadAgain) {
    const QString path = song("a.flac", false);
    const TagCache cache(dir_.filePath("tags"), dir_.filePath("covers"));
    const auto stamp = stampOf(path);
    cache.loadOrRead(*stamp);
    const QByteArray good = contents(cache.fileFor(stamp->path));
    // The undamaged entry has to load, or every rejection below would prove nothing.
    ASSERT_TRUE(cache.load(*stamp));
    // Each call starts again from the good bytes, so damages don't add up. The contains check
    // catches a pattern that no longer occurs in the entry, which would otherwise leave it
    // undamaged. True means that load refused the entry.
    auto damaged = [&](const QByteArray& from, const QByteArray& to) {
        QByteArray bad = good;
        EXPECT_TRUE(bad.contains(from)) << from.toStdString();
        bad.replace(from, to);
        writeFile(cache.fileFor(stamp->path), bad);
        return !cache.load(*stamp);
    };
    EXPECT_TRUE(damaged("\"track\":3", "\"track\":1e12"));
    EXPECT_TRUE(damaged("\"track\":3", "\"track\":-3"));
    EXPECT_TRUE(damaged("\"disc\":1", "\"disc\":1.5"));
    EXPECT_TRUE(damaged("\"trackGain\":-6.5", "\"trackGain\":\"nan\""));
    EXPECT_TRUE(damaged("\"trackGain\":-6.5", "\"trackGain\":1e308"));
    EXPECT_TRUE(damaged("\"trackPeak\":0.95", "\"trackPeak\":-1"));
    // 100 repeated names and a last one make 101 artists in well-formed JSON, so it is the count
    // that must be refused, not the syntax.
    EXPECT_TRUE(damaged("\"artists\":[\"Someone\"]",
                        "\"artists\":[" + QByteArray("\"x\",").repeated(100) + "\"x\"]"));
    EXPECT_TRUE(damaged("\"title\":\"Tune\"", "\"title\":\"" + QByteArray(5000, 'x') + "\""));
    EXPECT_TRUE(damaged("\"title\":\"Tune\"", "\"title\":7"));
    // A cover name that climbs out of the covers directory must make the whole entry invalid.
    EXPECT_TRUE(damaged("\"album\":\"Record\"", "\"album\":\"Record\",\"cover\":\"../../x.jpg\""));
    EXPECT_TRUE(damaged("{", "["));
    // The pattern is the whole entry, replaced by its first half, as a write cut short would leave
    // it.
    EXPECT_TRUE(damaged(good, good.left(good.size() / 2)));
    writeFile(cache.fileFor(stamp->path), QByteArray(300 * 1024, ' '));
    EXPECT_FALSE(cache.load(*stamp));
    // Each damaged entry is read again from the file and kept right.
    bool read = false;
    // The entry in place here is the last one written, 300 KiB of spaces; loadOrRead has to go
    // back to the song and leave an entry that loads.
    expectNames(cache.loadOrRead(*stamp, &read), "again");
    EXPECT_TRUE(read);
    EXPECT_TRUE(cache.load(*stamp));
}

TEST_F(SongTagsTest, WorkerReadsOffTheCallersThread) {
    const QString path = song("a.opus", false);
    TagWorker worker(TagCache(dir_.filePath("tags"), dir_.filePath("covers")));
    // No result yet, as nothing was asked for. Requests are answered in the background, so
    // waitIdle has to come before the results are looked at.
    EXPECT_FALSE(worker.result(path));
    worker.request(path);
    worker.request(dir_.filePath("missing.mp3"));
    worker.waitIdle();
    ASSERT_TRUE(worker.result(path));
    expectNames(*worker.result(path), "worker");
    ASSERT_TRUE(worker.result(dir_.filePath("missing.mp3")));
    // A missing file gets an empty result rather than none, which tells "looked at, nothing there"
    // from "not done yet". It doesn't add to the read count: two requests, one read.
    EXPECT_TRUE(worker.result(dir_.filePath("missing.mp3"))->empty());
    EXPECT_EQ(worker.readCount(), 1);
}

TEST_F(SongTagsTest, HugeCoverIsWrittenOnceAndNotKept) {
    // Four JPEG magic bytes and 50 MiB of filler, 52,428,804 bytes in all: enough to pass as an
    // image by its start, though it is no real picture.
    const QByteArray huge = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(50 << 20, 'x');
    const QString path = dir_.filePath("huge.mp3");
    writeFile(path, fakes::mp3WithPicture(huge));
    const auto tags = readSongTags(path);
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->cover.size(), huge.size());
    EXPECT_EQ(tags->coverMime, "image/jpeg");

    TagWorker worker(TagCache(dir_.filePath("tags"), dir_.filePath("covers")));
    worker.request(path);
    worker.waitIdle();
    const auto kept = worker.result(path);
    ASSERT_TRUE(kept);
    // readSongTags hands over the full bytes, but what the worker keeps for the song is the path;
    // the size on disk shows that nothing was cut.
    EXPECT_TRUE(kept->cover.isEmpty());
    EXPECT_TRUE(kept->coverFile.endsWith(".jpg"));
    EXPECT_EQ(QFileInfo(kept->coverFile).size(), huge.size());
}

TEST_F(SongTagsTest, CoverThatIsNoImageIsIgnored) {
    const QString path = dir_.filePath("text.mp3");
    writeFile(path, fakes::mp3WithPicture("<html><body>no picture</body></html>"));
    const auto tags = readSongTags(path);
    ASSERT_TRUE(tags);
    EXPECT_TRUE(tags->cover.isEmpty());
    EXPECT_TRUE(tags->coverMime.isEmpty());
    const TagCache cache(dir_.filePath("tags"), dir_.filePath("covers"));
    EXPECT_EQ(cache.loadOrRead(*stampOf(path)).coverFile, "");
    // The directory itself must not appear, so it can't be created before there is a cover to
    // write.
    EXPECT_FALSE(QDir(dir_.filePath("covers")).exists());
}
