// The capture recorder on a fake capture buffer filled with a known byte stream.
#include "recorder/capture_recorder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "tests/fakes/fake_capture_device.h"
#include "tests/recorder/file_size_cap.h"
#include "tests/recorder/wav_check.h"

namespace {

using recorder::kCaptureBufferBytes;
using recorder::kHalfBufferBytes;
using recorder_test::FileSizeCap;
using recorder_test::readWav;
using recorder_test::stream;

// 44,100 frames x 4 bytes = 176,400 bytes a second, a tenth of which is 17,640. A half buffer of
// 352,800 bytes is therefore exactly 20 ticks.
constexpr std::int32_t kTick = 17640;  // 100 ms of 44,100 Hz stereo 16-bit

// SetUp leaves the recorder measuring, and start() then moves it to a recording on a new buffer.
// feed() plays the sound card and run() adds the polls, while `fed` counts the bytes delivered
// since the start. A finished file that lost nothing must therefore equal stream(0, fed).
class RecorderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("take.wav");
        rec.setSyncEachBlock(false);
        rec.startCapture();
    }
    // Asked of the device on each use, because starting and stopping a recording each create a new
    // buffer; a reference kept across either would still mean the old one.
    fakes::FakeCaptureBuffer& buffer() { return *device.current(); }
    // The sound card delivers the next `n` bytes of the stream.
    void feed(std::int32_t n) {
        // Each piece continues the stream where the last one ended, so a lost, doubled or swapped
        // block shows up as a difference in the bytes.
        const QByteArray b = stream(fed, n);
        buffer().capture(b.constData(), n);
        fed += n;
    }
    // `ms` of real time in 100 ms steps, the poll every 500 ms as the window runs it.
    void run(int ms) {
        for (int t = 0; t < ms; t += 100) {
            feed(kTick);
            elapsed += 100;
            // `elapsed` carries over between calls, so five calls of run(100) poll once, on the
            // fifth. The poll comes after the feed and sees the bytes of its own tick.
            if (elapsed % 500 == 0) rec.poll();
        }
    }
    void start() {
        rec.setFilename(path);
        rec.startRecording();
        // Reset only after startRecording() has made the new buffer, so that the first byte of the
        // recording is byte 0 of the stream.
        fed = 0;
        elapsed = 0;
    }

    QTemporaryDir dir;
    QString path;
    fakes::FakeCaptureDevice device;
    recorder::CaptureRecorder rec{device};
    std::int64_t fed = 0;
    int elapsed = 0;
};

// At 176,400 bytes a second the 705,600 bytes hold 4 s, so each half holds 2 s.
TEST_F(RecorderTest, Creation_CapturesCdFormatInA705600ByteBuffer) {
    EXPECT_EQ(device.lastFormat.samplesPerSecond, 44100);
    EXPECT_EQ(device.lastFormat.channels, 2);
    EXPECT_EQ(device.lastFormat.bitsPerSample, 16);
    EXPECT_EQ(device.lastFormat.avgBytesPerSecond(), 176400);
    EXPECT_EQ(device.lastFormat.blockAlign(), 4);
    EXPECT_EQ(buffer().size(), 705600);
    EXPECT_TRUE(buffer().running);
    EXPECT_EQ(rec.averageLevel(), 0);
    EXPECT_FALSE(rec.writingBlocks());
}

TEST_F(RecorderTest, FourSecondsAndStop_FileHoldsExactlyTheCapturedBytes) {
    start();
    EXPECT_EQ(device.buffersCreated, 2) << "a recording starts on a fresh buffer";
    // 40 ticks fill the buffer exactly once. The poll at 2 s finds the cursor in the second half
    // and writes the first; the one at 4 s finds it back at 0 and writes the second.
    run(4000);
    feed(3000);  // a tail the polls have not seen
    rec.stopRecording();

    const auto wav = readWav(path);
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.data.size(), fed);
    EXPECT_EQ(wav.data, stream(0, fed));
    EXPECT_EQ(wav.dataSize, fed);
    // A RIFF size leaves out the 8 bytes of the chunk's own id and size field.
    EXPECT_EQ(wav.riffSize, QFileInfo(path).size() - 8);
    EXPECT_EQ(wav.formatTag, 1);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.rate, 44100u);
    EXPECT_EQ(wav.bytesPerSecond, 176400u);
    EXPECT_EQ(wav.blockAlign, 4);
    EXPECT_EQ(wav.bits, 16);
    // Stopped: the name is cleared and measuring goes on with a new running buffer.
    EXPECT_EQ(rec.filename(), QString());
    EXPECT_FALSE(rec.writingBlocks());
    EXPECT_FALSE(rec.isRecording());
    EXPECT_EQ(device.buffersCreated, 3);
    EXPECT_TRUE(buffer().running);
}

TEST_F(RecorderTest, FirstTwoSeconds_WrittenByTheFirstPollThatSeesTheSecondHalf) {
    start();
    // One stereo 16-bit frame short of the half, so the first half is still being filled and may
    // not be written yet.
    feed(kHalfBufferBytes - 4);
    rec.poll();
    EXPECT_EQ(rec.bytesWritten(), 0);
    EXPECT_FALSE(rec.writingBlocks());
    feed(4);  // read cursor exactly at 352,800 counts as the second half
    rec.poll();
    EXPECT_EQ(rec.bytesWritten(), kHalfBufferBytes);
    EXPECT_TRUE(rec.writingBlocks());
    rec.poll();  // same half again: nothing more
    EXPECT_EQ(rec.bytesWritten(), kHalfBufferBytes);
    EXPECT_EQ(readWav(path).data, stream(0, kHalfBufferBytes));
}

TEST_F(RecorderTest, ExistingName_NewRecordingStartsWithAFreshHeader) {
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The old content is longer than the 44 + 441,000 bytes recorded below, so a file that was
        // overwritten but not cut down would keep some of it at its end.
        old.write(QByteArray(1000000, 'x'));
    }
    start();
    EXPECT_EQ(QFileInfo(path).size(), 44);
    auto wav = readWav(path);
    EXPECT_TRUE(wav.valid);
    EXPECT_EQ(wav.dataSize, 0u);
    run(2500);
    rec.stopRecording();
    wav = readWav(path);
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.data, stream(0, fed));
}

// 1500 ms are 15 x 17,640 = 264,600 bytes, less than a half buffer. The polls write nothing, and
// the stop alone has to write everything from the start of the buffer.
TEST_F(RecorderTest, StopBeforeFirstBlock_WritesWhatWasCaptured) {
    start();
    run(1500);
    ASSERT_FALSE(rec.writingBlocks());
    EXPECT_TRUE(rec.isRecording());
    rec.stopRecording();
    const auto wav = readWav(path);
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.data.size(), 1500 / 100 * kTick);
    EXPECT_EQ(wav.data, stream(0, fed));
    EXPECT_EQ(rec.filename(), QString());
}

// Here the stop owes more than a half buffer. 441,000 bytes were fed and 352,800 written, then
// 294,600 more arrive, so it must write the whole second half followed by the first 30,000 bytes
// of the buffer, in that order.
TEST_F(RecorderTest, StopAfterWrapBeforeThePollNoticed_LosesNothing) {
    start();
    run(2500);  // first half written, the poll last saw the second half
    ASSERT_EQ(rec.bytesWritten(), kHalfBufferBytes);
    // The read cursor runs past the end of the buffer into the first half, unpolled.
    feed(kCaptureBufferBytes - static_cast<std::int32_t>(fed) + 30000);
    ASSERT_EQ(buffer().cursors.read, 30000);
    rec.stopRecording();
    const auto wav = readWav(path);
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.data.size(), fed);
    EXPECT_EQ(wav.data, stream(0, fed));
}

TEST_F(RecorderTest, StopWithReadCursorInSecondHalfUnpolled_LosesNothing) {
    start();
    run(4500);  // both halves written once, the poll last saw the first half
    ASSERT_EQ(rec.bytesWritten(), kCaptureBufferBytes);
    // The cursor goes from 88,200 to 441,000. The stop must write the complete first half, then
    // the 88,200 bytes of the second half up to the cursor.
    feed(kHalfBufferBytes);  // into the second half, unpolled
    rec.stopRecording();
    const auto wav = readWav(path);
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.data, stream(0, fed));
}

TEST_F(RecorderTest, CrashAfterAnyBlock_LeavesAValidWavOfTheBlocksWritten) {
    start();
    std::int32_t lastSize = 0;
    int blocks = 0;
    for (int step = 0; step < 120; ++step) {  // 12 s
        run(100);
        // Most steps write nothing; the file is read back only after a step that added a block.
        // The header has to be right at that moment, not just after the stop.
        if (rec.bytesWritten() == lastSize) continue;
        lastSize = rec.bytesWritten();
        ++blocks;
        // What is on the disk right now is what a crash would leave.
        const auto wav = readWav(path);
        ASSERT_TRUE(wav.valid) << "after block " << blocks;
        EXPECT_EQ(wav.data.size(), lastSize);
        EXPECT_EQ(wav.data, stream(0, lastSize));
    }
    EXPECT_EQ(blocks, 6);  // one every 2 s
}

TEST_F(RecorderTest, WriteFailure_EndsTheRecordingKeepingTheLastGoodBlock) {
    start();
    run(2500);
    ASSERT_EQ(rec.bytesWritten(), kHalfBufferBytes);
    {
        // A full disk: the file may not grow past its first block plus a little.
        const FileSizeCap full(44 + kHalfBufferBytes + 1000);
        run(2000);
    }

    EXPECT_FALSE(rec.isRecording());
    EXPECT_FALSE(rec.writingBlocks());
    const auto why = rec.takeFailure();
    ASSERT_TRUE(why.has_value());
    EXPECT_TRUE(why->contains("Cannot write")) << why->toStdString();
    EXPECT_FALSE(rec.takeFailure().has_value()) << "told once";
    const auto wav = readWav(path);
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.data, stream(0, kHalfBufferBytes));
    // Measuring goes on.
    feed(kTick);
    // The tick went to the device's current buffer, so a level above zero shows that the recorder
    // is reading that buffer after the failed recording.
    rec.probeLevel();
    EXPECT_GT(rec.peakLevel(), 0);
}

// Opening the file comes before the switch to a recording buffer. A failure there therefore leaves
// the running buffer alone, and the count of created buffers stays at 1.
TEST_F(RecorderTest, FullDiskAtStart_FailsBeforeAnythingChangesAndLeavesNoFile) {
    rec.setFilename(path);
    {
        const FileSizeCap full(10);  // not even the header fits
        EXPECT_THROW(rec.openRecordingFile(), recorder::WavError);
    }
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(rec.isRecording());
    EXPECT_EQ(device.buffersCreated, 1) << "the measuring buffer is left running";
    EXPECT_TRUE(buffer().running);
    {
        const FileSizeCap full(10);
        // Without a call to openRecordingFile() first, startRecording() opens the file itself and
        // must clean up in the same way.
        EXPECT_THROW(rec.startRecording(), recorder::WavError);
    }
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(rec.isRecording());
}

TEST_F(RecorderTest, FileOpenedAheadOfTheStart_IsTheRecordingsOrGoesAway) {
    rec.setFilename(path);
    rec.openRecordingFile();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(rec.isRecording()) << "nothing is written before the start";
    // With the file open but no recording started, a poll must not write to it; the comparison
    // below would show additional bytes at the front.
    rec.poll();
    rec.startRecording();
    fed = 0;
    run(2500);
    rec.stopRecording();
    EXPECT_EQ(readWav(path).data, stream(0, kHalfBufferBytes + 5 * kTick));

    // Opened and never started: no file is left.
    const QString unused = dir.filePath("unused.wav");
    rec.setFilename(unused);
    rec.openRecordingFile();
    // A stop also gives up a file that was only opened, and removes it.
    rec.stopRecording();
    EXPECT_FALSE(QFile::exists(unused));
}

// The opposite order of failure: the folder is fine, but no capture buffer can be had. The file
// must not be left behind as an empty recording.
TEST_F(RecorderTest, CaptureFailureAtStart_LeavesNoFile) {
    device.failCapture = true;
    rec.setFilename(path);
    EXPECT_THROW(rec.startRecording(), platform::audio::CaptureError);
    device.failCapture = false;
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(rec.isRecording());
}

TEST_F(RecorderTest, UnwritableFolder_StartFailsAndNothingRecords) {
    rec.setFilename(dir.filePath("missing/take.wav"));
    EXPECT_THROW(rec.startRecording(), recorder::WavError);
    EXPECT_FALSE(rec.isRecording());
}

TEST_F(RecorderTest, SizeLimit_StopsWithAValidFileAtTheLimit) {
    // Three blocks are 1,058,400 bytes, or 6 s, so the 8 s run below goes well past the limit.
    // Reaching this limit is reported through takeFailure(), unlike the user's own limit.
    rec.maxDataBytes = 3 * kHalfBufferBytes;
    start();
    run(8000);
    EXPECT_FALSE(rec.isRecording());
    EXPECT_TRUE(rec.stoppedAtSizeLimit());
    EXPECT_TRUE(rec.takeFailure().has_value());
    const auto wav = readWav(path);
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.data, stream(0, 3 * kHalfBufferBytes));
}

// The user's limit counts the whole file with its 44-byte header, and the last block is cut to
// whole 4-byte frames. With 1001 bytes left after two blocks 1000 are written. In the 3 MB case
// eight blocks fit, and 323,284 bytes of the ninth.
TEST_F(RecorderTest, UsersFileSizeLimit_NeverPassedEvenByTheLastBlock) {
    struct Case {
        std::int64_t limit;
        std::int32_t data;  // sample bytes the file ends with
    } cases[] = {
        {44 + 2 * kHalfBufferBytes, 2 * kHalfBufferBytes},                // exactly two blocks
        {44 + 2 * kHalfBufferBytes + 1001, 2 * kHalfBufferBytes + 1000},  // whole frames
        {3 * 1048576, 3 * 1048576 - 44},
    };
    // One recorder and one path serve all the cases, so the later ones also show that a recording
    // can start again after a limit ended the one before.
    for (const Case& c : cases) {
        rec.setFileSizeLimit(c.limit);
        start();
        run(30000);
        EXPECT_FALSE(rec.isRecording()) << c.limit;
        EXPECT_TRUE(rec.stoppedAtSizeLimit());
        EXPECT_FALSE(rec.takeFailure().has_value()) << "the limit asked for is no failure";
        EXPECT_EQ(QFileInfo(path).size(), 44 + c.data) << c.limit;
        EXPECT_EQ(readWav(path).data, stream(0, c.data));
    }
}

TEST_F(RecorderTest, UsersFileSizeLimit_StopsTheTailToo) {
    rec.setFileSizeLimit(44 + kHalfBufferBytes + 400);
    start();
    run(2500);
    EXPECT_TRUE(rec.isRecording());
    // capturedBytes() runs ahead of the file: it counts all 441,000 bytes delivered, while just
    // one block of 352,800 has been written.
    EXPECT_EQ(rec.capturedBytes(), 25 * kTick);
    // 440,000-odd bytes more than the limit allows are now waiting. The stop may add only the 400
    // that still fit after the first block.
    feed(kHalfBufferBytes);
    rec.stopRecording();
    EXPECT_TRUE(rec.stoppedAtSizeLimit());
    EXPECT_EQ(QFileInfo(path).size(), 44 + kHalfBufferBytes + 400);
}

// While a recording runs, the buffer belongs to it. startCapture() may not replace it and
// stopCapture() may not halt it, or the file would have a gap.
TEST_F(RecorderTest, VolumeAdjustSwitchedDuringRecording_KeepsTheRecordingBuffer) {
    start();
    run(1000);
    const int created = device.buffersCreated;
    rec.startCapture();
    rec.stopCapture();
    EXPECT_EQ(device.buffersCreated, created);
    EXPECT_TRUE(buffer().running);
    run(2000);
    rec.stopRecording();
    EXPECT_EQ(readWav(path).data, stream(0, fed));
}

TEST_F(RecorderTest, Destruction_FinishesARunningRecording) {
    // A second recorder on the same device. Its recording buffer is the newest one, which is what
    // device.current() returns below.
    auto r = std::make_unique<recorder::CaptureRecorder>(device);
    r->setSyncEachBlock(false);
    r->setFilename(path);
    r->startRecording();
    const QByteArray b = stream(0, 100000);
    device.current()->capture(b.constData(), b.size());
    // 100,000 bytes are less than a half buffer and nothing polled them, so the destructor has to
    // write them all and complete the header before the file is read.
    r.reset();
    const auto wav = readWav(path);
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.data, b);
}

TEST_F(RecorderTest, CaptureFailure_StartCaptureThrowsAndProbeYieldsZero) {
    fakes::FakeCaptureDevice none;
    none.failCapture = true;
    recorder::CaptureRecorder r(none);
    EXPECT_THROW(r.startCapture(), platform::audio::CaptureError);
    // There is no buffer to read after the failed start; the probe must cope with that and report
    // silence instead of throwing.
    r.probeLevel();
    EXPECT_EQ(r.peakLevel(), 0);
    r.setFilename(path);
    EXPECT_THROW(r.startRecording(), platform::audio::CaptureError);
    EXPECT_FALSE(r.isRecording());
}

// ---- the level probe ----

struct ProbeCase {
    const char* name;
    std::vector<std::int16_t> samples;
    std::int32_t peak;
};

// GoogleTest finds this by its name and uses it to print a failing case; without it the message
// would show the struct's raw bytes.
void PrintTo(const ProbeCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<std::int16_t> repeat(std::int16_t v, int n) {
    return std::vector<std::int16_t>(n, v);
}

class ProbeTest : public ::testing::TestWithParam<ProbeCase> {};

// The first probe marks the place from which the next one reads. The third finds the cursor
// unmoved and gives 0, so a peak does not linger once the sound has been read.
TEST_P(ProbeTest, PeakOfTheSoundSinceThePreviousProbe) {
    fakes::FakeCaptureDevice device;
    recorder::CaptureRecorder rec(device);
    rec.startCapture();
    rec.probeLevel();  // nothing yet
    const auto& s = GetParam().samples;
    device.current()->capture(s.data(), static_cast<std::int32_t>(s.size() * 2));
    rec.probeLevel();
    EXPECT_EQ(rec.peakLevel(), GetParam().peak);
    EXPECT_EQ(rec.averageLevel(), 0);
    rec.probeLevel();  // nothing new captured
    EXPECT_EQ(rec.peakLevel(), 0);
}

// The level starts at 0, and every third sample moves it to the mean of itself and the sample's
// absolute value, a half going to the even number. For 1000 and -3000 that gives 500, then (500 +
// 3000) / 2 = 1750. At 32766 a run of 32767 gives 32766.5, which rounds back to 32766 and climbs
// no further; a run of -32768 passes its last tie, 32767.5, upwards to 32768.
INSTANTIATE_TEST_SUITE_P(
    Table, ProbeTest,
    ::testing::Values(ProbeCase{"Silence", repeat(0, 9000), 0},
                      ProbeCase{"NegativeFullScaleRun", repeat(-32768, 9000), 32768},
                      ProbeCase{"PositiveFullScaleRunStopsAtATie", repeat(32767, 9000), 32766},
                      ProbeCase{
                          "OnlyEveryThirdSampleCounts", {0, 30000, -30000, 0, 30000, 30000}, 0},
                      ProbeCase{"SmoothedRunningLevel", {1000, 9, 9, -3000, 9, 9}, 1750},
                      ProbeCase{"HalfRoundsDownToEven", {5}, 2},
                      ProbeCase{"HalfRoundsUpToEven", {7}, 4},
                      ProbeCase{"PeakIsTheHighestSmoothedValue", {20000, 0, 0, 0, 0, 0, 0}, 10000}),
    [](const auto& info) { return std::string(info.param.name); });

// A recorder measuring on a fresh capture buffer.
class ProbeWrapTest : public ::testing::Test {
  protected:
    void SetUp() override { rec.startCapture(); }
    fakes::FakeCaptureDevice device;
    recorder::CaptureRecorder rec{device};
};

TEST_F(ProbeWrapTest, RegionRunningPastTheEnd_IsReadAcrossTheWrap) {
    auto& b = *device.current();
    // Silence up to 6 bytes before the end, probed.
    std::vector<char> zeros(static_cast<std::size_t>(kCaptureBufferBytes - 6), 0);
    b.capture(zeros.data(), static_cast<std::int32_t>(zeros.size()));
    rec.probeLevel();
    EXPECT_EQ(rec.peakLevel(), 0);
    // Six samples straddling the end of the buffer.
    const std::int16_t s[6] = {20000, 0, 0, 20000, 0, 0};
    // Three samples lie before the end and three after it, with one counted sample on each side.
    // They give 10000, then (10000 + 20000) / 2 = 15000; a read that ended at the wrap would
    // report 10000.
    b.capture(s, sizeof s);
    ASSERT_EQ(b.cursors.read, 6);
    rec.probeLevel();
    EXPECT_EQ(rec.peakLevel(), 15000);
}

TEST_F(ProbeWrapTest, StoppedCapture_YieldsZero) {
    rec.stopCapture();
    EXPECT_FALSE(device.current()->running);
    rec.probeLevel();
    EXPECT_EQ(rec.peakLevel(), 0);
}

TEST_F(ProbeWrapTest, CursorFailure_YieldsZero) {
    const auto s = repeat(-20000, 300);
    // Loud samples are waiting unread, so the zero below can come only from the failed cursor
    // query.
    device.current()->capture(s.data(), 600);
    device.current()->failCursors = true;
    rec.probeLevel();
    EXPECT_EQ(rec.peakLevel(), 0);
}

}  // namespace
