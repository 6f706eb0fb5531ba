// The analysis cache against files it did not write and folders it should not write into.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include "platform/audio/analysis_cache.h"
#include "tests/recorder/file_size_cap.h"

using namespace platform::audio;

namespace {

SongAnalysis someAnalysis() {
    SongAnalysis a;
    a.audibleStartSeconds = 0.5;
    a.audibleEndSeconds = 170;
    a.durationSeconds = 180;
    a.loudnessLufs = -12;
    a.peakDbfs = -0.5;
    return a;
}

// No level envelope and no beat: the least an entry holds of them.
const QByteArray kNoMusic =
    "intro=none\noutro=none\nenvelope=0\nbpm=0\nbeatconfidence=0\ndownbeat=-1\n"
    "beatsperbar=4\nbeats=0\n";

struct Song {
    QTemporaryDir dir;
    QString path = dir.filePath("song.wav");
    FileStamp stamp;
    Song() {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("RIFF");
        f.close();
        stamp = *stampOf(path);
    }
    // An entry for this song with `values` in place of the measured ones.
    QByteArray entry(const QByteArray& values) const {
        return "blendwave-analysis 3\npath=" + stamp.path.toUtf8() +
               "\nsize=" + QByteArray::number(stamp.size) +
               "\nmtime=" + QByteArray::number(stamp.modifiedNs) + "\n" + kNoMusic + values;
    }
};

void write(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

const QByteArray kSound = "silent=0\npeak=-1\nreplaygain=none\n";

// Numbers no analysis gives: refused as a whole, never handed to the mix or the gain.
TEST(AnalysisCacheReader, ImpossibleNumbers_Refused) {
    Song s;
    const AnalysisCache cache(s.dir.filePath("cache"));
    ASSERT_TRUE(QDir().mkpath(cache.folder()));
    const QString file = cache.fileFor(s.stamp.path);
    write(file, s.entry("start=1\nend=2\nduration=3\nlufs=-14\n" + kSound));
    ASSERT_TRUE(cache.load(s.stamp)) << "the well-formed entry is read";
    write(file, s.entry("start=0\nend=0\nduration=3\nlufs=none\nsilent=1\npeak=-inf\n"
                        "replaygain=none\n"));
    ASSERT_TRUE(cache.load(s.stamp)) << "a silent song's entry is read";
    for (const QByteArray& values : {
             QByteArray("start=nan\nend=2\nduration=3\nlufs=-14\n"),
             QByteArray("start=1\nend=inf\nduration=inf\nlufs=-14\n"),
             QByteArray("start=-1\nend=2\nduration=3\nlufs=-14\n"),
             QByteArray("start=1\nend=2\nduration=-3\nlufs=-14\n"),
             QByteArray("start=1\nend=2\nduration=1e300\nlufs=-14\n"),
             QByteArray("start=1e299\nend=1e299\nduration=1e300\nlufs=-14\n"),
             QByteArray("start=1\nend=2\nduration=3\nlufs=1e300\n"),
             QByteArray("start=1\nend=2\nduration=3\nlufs=-1e300\n"),
             QByteArray("start=1\nend=2\nduration=3\nlufs=nan\n"),
         }) {
        SCOPED_TRACE(values.toStdString());
        write(file, s.entry(values + kSound));
        EXPECT_FALSE(cache.load(s.stamp));
    }
    for (const QByteArray& sound : {QByteArray("silent=0\npeak=1e300\nreplaygain=none\n"),
                                    QByteArray("silent=0\npeak=-1\nreplaygain=-1e300\n"),
                                    QByteArray("silent=0\npeak=-1\nreplaygain=1e9\n"),
                                    QByteArray("silent=2\npeak=-1\nreplaygain=none\n")}) {
        SCOPED_TRACE(sound.toStdString());
        write(file, s.entry("start=1\nend=2\nduration=3\nlufs=-14\n" + sound));
        EXPECT_FALSE(cache.load(s.stamp));
    }
    // A file longer than the longest song's envelope and beats could make it, or a huge count of
    // lines: refused, and read no further than that.
    write(file,
          s.entry("start=1\nend=2\nduration=3\nlufs=-14\n" + kSound + QByteArray(9 << 20, '\n')));
    EXPECT_FALSE(cache.load(s.stamp));
}

// A FIFO in an entry's place is not opened (it would wait for a writer).
TEST(AnalysisCacheReader, FifoInAnEntrysPlace_NotOpened) {
    Song s;
    const AnalysisCache cache(s.dir.filePath("cache"));
    ASSERT_TRUE(QDir().mkpath(cache.folder()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(cache.fileFor(s.stamp.path)).constData(), 0600), 0);
    EXPECT_FALSE(cache.load(s.stamp));
}

// A cache folder that is a symbolic link leads elsewhere: nothing is written through it. Nor
// through a link in an entry's place, nor into a folder another user owns or others may write.
TEST(AnalysisCacheWriter, LinkedOrForeignFolder_NothingWritten) {
    Song s;
    const QString elsewhere = s.dir.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir().mkpath(s.dir.filePath("blendwave")));
    ASSERT_TRUE(QFile::link(elsewhere, s.dir.filePath("blendwave/analysis")));
    const AnalysisCache linked(s.dir.filePath("blendwave/analysis"));
    EXPECT_FALSE(linked.store(s.stamp, someAnalysis()));
    EXPECT_TRUE(QDir(elsewhere).isEmpty());

    const AnalysisCache own(s.dir.filePath("own"));
    ASSERT_TRUE(QDir().mkpath(own.folder()));
    const QString target = elsewhere + "/victim";
    write(target, "keep");
    ASSERT_TRUE(QFile::link(target, own.fileFor(s.stamp.path)));
    EXPECT_FALSE(own.store(s.stamp, someAnalysis()));
    QFile victim(target);
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), "keep");

    const AnalysisCache shared(s.dir.filePath("shared"));
    ASSERT_TRUE(QDir().mkpath(shared.folder()));
    ASSERT_EQ(::chmod(QFile::encodeName(shared.folder()).constData(), 0777), 0);
    EXPECT_FALSE(shared.store(s.stamp, someAnalysis()));
    if (::geteuid() == 0) {
        const AnalysisCache foreign(s.dir.filePath("foreign"));
        ASSERT_TRUE(QDir().mkpath(foreign.folder()));
        ASSERT_EQ(::chown(QFile::encodeName(foreign.folder()).constData(), 65534, 65534), 0);
        EXPECT_FALSE(foreign.store(s.stamp, someAnalysis()));
    }
    // The folder made by the cache itself is used.
    const AnalysisCache fresh(s.dir.filePath("fresh/analysis"));
    EXPECT_TRUE(fresh.store(s.stamp, someAnalysis()));
    EXPECT_TRUE(fresh.load(s.stamp));
}

// A disk that fills while an entry is written: the store fails and the old entry stays whole.
TEST(AnalysisCacheWriter, FullDisk_LeavesTheOldEntry) {
    Song s;
    const AnalysisCache cache(s.dir.filePath("cache"));
    ASSERT_TRUE(cache.store(s.stamp, someAnalysis()));
    QFile before(cache.fileFor(s.stamp.path));
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray old = before.readAll();
    before.close();
    SongAnalysis changed = someAnalysis();
    changed.audibleEndSeconds = 160;
    {
        recorder_test::FileSizeCap full(40);
        EXPECT_FALSE(cache.store(s.stamp, changed));
    }
    QFile after(cache.fileFor(s.stamp.path));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), old);
    EXPECT_EQ(cache.load(s.stamp)->audibleEndSeconds, 170);
    EXPECT_EQ(QDir(cache.folder()).entryList(QDir::Files | QDir::Hidden).size(), 1)
        << "no half-written file is left beside it";
}

}  // namespace
