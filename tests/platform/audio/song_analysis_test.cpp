// The analysis behind the smart mix and the loudness match: audible span, loudness, ReplayGain
// tags, and the cache that spares a second decode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/audio/analysis_cache.h"
#include "platform/audio/analysis_worker.h"
#include "platform/audio/audio_graph.h"
#include "platform/audio/song_analysis.h"
#include "tests/fakes/wav_fixture.h"

using namespace platform::audio;

namespace {

constexpr int kRate = 44100;

// Silence, then a 1 kHz sine of `peakDbfs` on both channels, then silence.
QString writeSong(const QString& path, double leadS, double soundS, double trailS,
                  double peakDbfs = -6) {
    // Whole frames, rounded down. The sound fills the half-open range from lead to lead + sound:
    // leads of 3 s and a sound of 4 s give frames 132300 to 308699.
    const int lead = static_cast<int>(leadS * kRate), sound = static_cast<int>(soundS * kRate);
    const int frames = lead + sound + static_cast<int>(trailS * kRate);
    // Decibels to a 16-bit amplitude: -6 dBFS is 32767 x 10^-0.3, about 16423.
    const double amp = 32767.0 * std::pow(10.0, peakDbfs / 20.0);
    // A failed write is recorded as a test failure but does not stop the caller, which still gets
    // the path.
    EXPECT_TRUE(fakes::writeWav16(path, kRate, 2, frames, [&](int f, int) {
        if (f < lead || f >= lead + sound) return 0;
        // The phase counts from the file's first frame, not from the start of the sound. With a
        // lead of whole milliseconds the tone still begins at a zero crossing, so there is no
        // click at its edge.
        return static_cast<int>(std::lround(amp * std::sin(2 * M_PI * 1000.0 * f / kRate)));
    }));
    return path;
}

// The analysis functions and mkfifo take the file name as bytes in the system's encoding, not as a
// QString.
std::string native(const QString& p) {
    return QFile::encodeName(p).toStdString();
}

struct SpanCase {
    const char* name;
    double lead, sound, trail, peakDbfs;
    bool silent;
    double start, end;  // expected audible span, seconds
};

class AudibleSpan : public testing::TestWithParam<SpanCase> {};

// The duration is checked before the early return, so a silent file must still report its full
// length. Its start and end are left unread, which is why those cases carry zeros.
TEST_P(AudibleSpan, FoundWithinOneWindow) {
    const SpanCase& c = GetParam();
    QTemporaryDir dir;
    const QString song = writeSong(dir.filePath("s.wav"), c.lead, c.sound, c.trail, c.peakDbfs);
    const SongAnalysis a = analyseSong(native(song));
    EXPECT_NEAR(a.durationSeconds, c.lead + c.sound + c.trail, 0.002);
    ASSERT_EQ(a.silent, c.silent);
    if (c.silent) return;
    EXPECT_NEAR(a.audibleStartSeconds, c.start, 0.05);
    EXPECT_NEAR(a.audibleEndSeconds, c.end, 0.05);
}

// The last argument turns each case's name into the test's name; gtest accepts only letters,
// digits and underscores there, and no name twice.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudibleSpan,
    testing::Values(SpanCase{"LeadingAndTrailingSilence", 3, 4, 8, -6, false, 3, 7},
                    SpanCase{"NoSilence", 0, 5, 0, -6, false, 0, 5},
                    // RMS of a sine is 3 dB under its peak: -44 dBFS peak is -47 RMS, audible.
                    SpanCase{"QuietButAboveThreshold", 1, 2, 1, -44, false, 1, 3},
                    SpanCase{"BelowThresholdIsSilence", 1, 2, 1, -56, true, 0, 0},
                    SpanCase{"OnlySilence", 0, 0, 3, -6, true, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SongLoudness, SineMeasuresAsR128Says) {
    // A 1 kHz sine on both channels reads its peak level in LUFS (0 dBFS peak is 0 LUFS).
    QTemporaryDir dir;
    // Two levels, so that a reading which ignores the signal cannot pass both. The peak can be
    // held to 0.01 dB because the tone repeats every 441 frames at distinct phases, one of which
    // falls almost on the crest.
    for (double peak : {-8.0, -24.0}) {
        const SongAnalysis a = analyseSong(native(writeSong(dir.filePath("s.wav"), 0, 5, 0, peak)));
        EXPECT_NEAR(a.loudnessLufs, peak, 0.3) << peak;
        EXPECT_NEAR(a.peakDbfs, peak, 0.01) << peak;
    }
    const SongAnalysis quiet = analyseSong(native(writeSong(dir.filePath("q.wav"), 0, 0, 2)));
    // Silence has no loudness to report. NaN equals nothing, itself included, so it needs isnan
    // rather than a comparison.
    EXPECT_TRUE(std::isnan(quiet.loudnessLufs));
}

TEST(SongAnalysisErrors, UnreadableFilesFail) {
    QTemporaryDir dir;
    QFile junk(dir.filePath("junk.mp3"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(5000, 'x'));
    junk.close();
    EXPECT_THROW(analyseSong(native(junk.fileName())), AudioError);
    EXPECT_THROW(analyseSong(native(dir.filePath("missing.wav"))), AudioError);
    const QString fifo = dir.filePath("f.wav");
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here: an
    // analysis that simply opened it would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(native(fifo).c_str(), 0600), 0);
    EXPECT_THROW(analyseSong(native(fifo)), AudioError);  // and does not block
}

TEST(ReplayGain, ParsesTagValues) {
    struct {
        const char* text;
        std::optional<double> want;
    } cases[] = {{"-6.54 dB", -6.54},    {"+1.20 dB", 1.2},  {" 3", 3.0},
                 {"loud", std::nullopt}, {"", std::nullopt}, {"2 apples", std::nullopt}};
    // Comparing optionals keeps "no gain" apart from a gain of 0 dB. The unit may be missing, but
    // other text after the number rejects the whole value.
    for (const auto& c : cases) EXPECT_EQ(parseReplayGainDb(c.text), c.want) << c.text;
}

TEST(ReplayGain, ReadFromFlacTags) {
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffmpeg.isEmpty()) GTEST_SKIP() << "ffmpeg not installed";
    QTemporaryDir dir;
    const QString wav = writeSong(dir.filePath("s.wav"), 0, 1, 0);
    const QString flac = dir.filePath("s.flac");
    QProcess p;
    p.start(ffmpeg,
            {"-v", "error", "-i", wav, "-metadata", "REPLAYGAIN_TRACK_GAIN=-7.25 dB", flac});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The tag is read once by itself and once through the full analysis. -7.25 is exact in binary,
    // so plain equality holds; the untagged WAV must give no value rather than 0.
    EXPECT_EQ(readReplayGainTrackDb(native(flac)), -7.25);
    EXPECT_EQ(analyseSong(native(flac)).replayGainTrackDb, -7.25);
    EXPECT_EQ(readReplayGainTrackDb(native(wav)), std::nullopt);
}

// Fractions exact in binary, so the round trip through the cache can be compared with ==, and all
// different, so that swapped fields would show.
SongAnalysis sample() {
    SongAnalysis a;
    a.audibleStartSeconds = 1.25;
    a.audibleEndSeconds = 7.5;
    a.durationSeconds = 9;
    a.silent = false;
    a.loudnessLufs = -14.5;
    a.peakDbfs = -1.5;
    a.replayGainTrackDb = -3.5;
    return a;
}

TEST(AnalysisCacheFile, RoundTripAndRejects) {
    QTemporaryDir dir;
    const QString song = writeSong(dir.filePath("s.wav"), 0, 1, 0);
    // The directory does not exist yet; the store below has to succeed all the same.
    const AnalysisCache cache(dir.filePath("cache"));
    const FileStamp stamp = *stampOf(song);
    ASSERT_TRUE(cache.store(stamp, sample()));

    const auto back = cache.load(stamp);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->audibleStartSeconds, 1.25);
    EXPECT_EQ(back->audibleEndSeconds, 7.5);
    EXPECT_EQ(back->loudnessLufs, -14.5);
    EXPECT_EQ(back->peakDbfs, -1.5);
    EXPECT_EQ(back->replayGainTrackDb, -3.5);

    // Size and time are changed one at a time, each from the true stamp, so each must be enough to
    // miss by itself.
    FileStamp changed = stamp;
    changed.size += 1;
    EXPECT_FALSE(cache.load(changed)) << "a changed file is not the cached one";
    changed = stamp;
    changed.modifiedNs += 1;
    EXPECT_FALSE(cache.load(changed));

    // Damaged and foreign files in the cache's place are ignored, never trusted.
    const QString file = cache.fileFor(stamp.path);
    // In turn: an entry for another path; binary bytes, their length given because the leading
    // zero would otherwise end the string; this song's own path, size and time but a span ending
    // (2) before it starts (5); and an empty file.
    for (const QByteArray& bytes :
         {QByteArray("blendwave-analysis 2\npath=/other\nsize=1\n"),
          QByteArray("\x00\xff garbage", 10),
          QByteArray("blendwave-analysis 2\npath=" + stamp.path.toUtf8() +
                     "\nsize=" + QByteArray::number(stamp.size) +
                     "\nmtime=" + QByteArray::number(stamp.modifiedNs) +
                     "\nstart=5\nend=2\nduration=9\nsilent=0\nlufs=none\nreplaygain=none\n"),
          QByteArray()}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        // Closed before the load, so that the buffered bytes are in the file by then.
        f.close();
        EXPECT_FALSE(cache.load(stamp)) << bytes.toStdString();
    }
}

TEST(AnalysisWorkerCache, SecondRunAnalysesNothingAndChangedFilesAgain) {
    QTemporaryDir dir;
    const QString a = writeSong(dir.filePath("a.wav"), 1, 2, 1);
    const QString b = writeSong(dir.filePath("b.wav"), 0, 2, 2);
    const QString cacheDir = dir.filePath("cache");
    {
        // Braces, because with parentheses this line would declare a function. The scope ends this
        // worker before the next one opens the same directory, so the second can know the results
        // only from disk.
        AnalysisWorker first{AnalysisCache(cacheDir)};
        first.request(a);
        first.request(b);
        first.request(a);
        first.waitIdle();
        // Three requests, two songs: the repeated one costs no second decode.
        EXPECT_EQ(first.decodedCount(), 2);
        ASSERT_TRUE(first.result(a));
        EXPECT_NEAR(first.result(a)->audibleStartSeconds, 1, 0.05);
    }
    {
        AnalysisWorker second{AnalysisCache(cacheDir)};
        second.request(a);
        second.request(b);
        second.waitIdle();
        EXPECT_EQ(second.decodedCount(), 0) << "both came from the cache";
        ASSERT_TRUE(second.result(b));
        EXPECT_NEAR(second.result(b)->audibleEndSeconds, 2, 0.05);

        // The same path, new content: measured again, in this run and from the cache's view.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The sound now starts at 0 instead of 1 s, so a stale result would be noticed. The file
        // also shrinks from 4 s to 3 s, which changes its size along with its time.
        writeSong(a, 0, 3, 0);
        second.request(a);
        second.waitIdle();
        // The count belongs to this worker, so the rewritten song is its first decode.
        EXPECT_EQ(second.decodedCount(), 1);
        EXPECT_NEAR(second.result(a)->audibleStartSeconds, 0, 0.05);
    }
}

TEST(AnalysisWorkerCache, UnanalysableSongsGiveNothingWithoutBlocking) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("f.mp3");
    ASSERT_EQ(::mkfifo(native(fifo).c_str(), 0600), 0);
    AnalysisWorker worker{AnalysisCache(dir.filePath("cache"))};
    worker.request(fifo);
    worker.request(dir.filePath("missing.mp3"));
    // Asked without waiting, while the thread may or may not have started: the answer must be
    // empty either way.
    EXPECT_FALSE(worker.result(fifo)) << "nothing before the thread got to it, or after";
    // Has to return although both requests fail; a worker stuck on the FIFO would hang here.
    worker.waitIdle();
    EXPECT_FALSE(worker.result(fifo));
    EXPECT_FALSE(worker.result(dir.filePath("missing.mp3")));
    // Songs that could not be analysed do not count as decoded.
    EXPECT_EQ(worker.decodedCount(), 0);
}

}  // namespace
