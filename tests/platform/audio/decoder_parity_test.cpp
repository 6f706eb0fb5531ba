// The cheaper ways of decoding give the samples of the reference way, at the same positions:
// libmpg123 plays MPEG layer III in FFmpeg's place only if it has the same start (encoder
// delay and padding trimmed alike), the same length and seeks that land on the same sample,
// for every kind of MP3 file FFmpeg would play; and FFmpeg's straight conversion of a file at
// the output's rate gives what its resampler gave.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/audio/decoder.h"
#include "tests/platform/audio/audio_test_support.h"

using namespace platform::audio;

namespace {

std::vector<float> readAll(Decoder& d, std::size_t limit = 1u << 22) {
    std::vector<float> out;
    std::vector<float> chunk(4096 * 2);
    while (out.size() / 2 < limit) {
        const std::size_t got = d.read(chunk.data(), 4096);
        if (got == 0) break;
        out.insert(out.end(), chunk.begin(), chunk.begin() + got * 2);
    }
    return out;
}

using audiotest::maxDiff;
using audiotest::readFrames;
// One sample of offset in the 440 Hz fixtures makes maxDiff 0.03 or more.

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Bytes that hold no MPEG frame sync (no 0xFF), as found before the audio in damaged files.
QByteArray junk(int bytes) {
    std::mt19937 rng(7);
    QByteArray out(bytes, 0);
    for (char& c : out) c = static_cast<char>(rng() % 0xFF);
    return out;
}

struct Case {
    const char* name;
    // Writes the file to play into `dir` and returns its path.
    QString (*make)(const QTemporaryDir& dir);
    int rate;
    // Decoded samples may differ (by more than rounding) before this frame, and past the end
    // the lengths may differ by this many frames: damage is concealed differently.
    std::size_t damagedFrom;
    std::size_t lengthSlack;
};

QString copyOf(const char* fixture, const QTemporaryDir& dir, const QByteArray& prefix = {},
               qint64 keep = -1) {
    QByteArray bytes = fileBytes(audiotest::fixture(fixture));
    if (keep >= 0) bytes.truncate(keep);
    const QString path = dir.filePath(QString("copy_") + fixture);
    audiotest::writeBytes(path, prefix + bytes);
    return path;
}

const Case kCases[] = {
    {"cbr with Info tag", [](const QTemporaryDir& d) { return copyOf("mp3_cbr_info.mp3", d); },
     44100, SIZE_MAX, 0},
    {"cbr without tag", [](const QTemporaryDir& d) { return copyOf("mp3_cbr_noheader.mp3", d); },
     44100, SIZE_MAX, 0},
    {"vbr with Xing tag", [](const QTemporaryDir& d) { return copyOf("mp3_vbr_xing.mp3", d); },
     44100, SIZE_MAX, 0},
    {"vbr without tag", [](const QTemporaryDir& d) { return copyOf("mp3_vbr_noheader.mp3", d); },
     44100, SIZE_MAX, 0},
    {"vbr, quiet then loud",
     [](const QTemporaryDir& d) { return copyOf("mp3_vbr_swing_noheader.mp3", d); }, 44100,
     SIZE_MAX, 0},
    {"mono MPEG-2 at 22.05 kHz",
     [](const QTemporaryDir& d) { return copyOf("mp3_mpeg2_mono_xing.mp3", d); }, 22050, SIZE_MAX,
     0},
    {"junk before the first frame",
     [](const QTemporaryDir& d) { return copyOf("mp3_cbr_noheader.mp3", d, junk(3000)); }, 44100,
     SIZE_MAX, 0},
    {"ID3v2 tag before, ID3v1 after",
     [](const QTemporaryDir& d) {
         QByteArray id3v2("ID3\x03\x00\x00\x00\x00\x08\x00", 10);  // 1024 bytes of padding
         id3v2 += QByteArray(1024, '\0');
         const QString path = copyOf("mp3_vbr_xing.mp3", d, id3v2);
         QFile f(path);
         if (f.open(QIODevice::Append)) f.write("TAG" + QByteArray(125, ' '));
         return path;
     },
     44100, SIZE_MAX, 0},
    {"truncated mid-frame",
     [](const QTemporaryDir& d) { return copyOf("mp3_vbr_xing.mp3", d, {}, 40001); }, 44100, 150000,
     1152},
    {"damaged in the middle",
     [](const QTemporaryDir& d) {
         QByteArray bytes = fileBytes(audiotest::fixture("mp3_cbr_noheader.mp3"));
         bytes.replace(bytes.size() / 2, 1500, junk(1500));
         const QString path = d.filePath("damaged.mp3");
         audiotest::writeBytes(path, bytes);
         return path;
     },
     44100, 80000, 1152},
};

class Mpg123Parity : public testing::TestWithParam<Case> {};

TEST_P(Mpg123Parity, SameSamplesAtTheSamePositionsAsFfmpeg) {
    const Case& c = GetParam();
    QTemporaryDir dir;
    const std::string path = c.make(dir).toStdString();
    auto ours = openMpg123Decoder(path, c.rate);
    ASSERT_TRUE(ours) << "libmpg123 should take " << c.name;
    auto theirs = openFfmpegDecoder(path, c.rate);

    const std::vector<float> a = readAll(*theirs), b = readAll(*ours);
    ASSERT_GT(a.size(), 0u);
    const std::size_t sameUpTo = std::min(c.damagedFrom, a.size() / 2);
    EXPECT_LT(maxDiff(std::vector<float>(a.begin(), a.begin() + sameUpTo * 2), b), 1e-4)
        << "the samples (from the first on, so the start too)";
    if (c.damagedFrom == SIZE_MAX)
        EXPECT_EQ(a.size() / 2, b.size() / 2) << "length";
    else
        EXPECT_NEAR(double(a.size() / 2), double(b.size() / 2), double(c.lengthSlack)) << "length";

    // A seek lands on the sample FFmpeg's decode has at that position (FFmpeg's own seeks land
    // up to a frame away from it in VBR files, and before the encoder delay in some).
    const double length = double(a.size() / 2) / c.rate;
    for (const double at : {length * 0.3, length * 0.71, 0.0, length * 0.3}) {
        const auto target = static_cast<std::size_t>(at * c.rate + 0.5);
        if (target + 8192 > sameUpTo) continue;
        ours->seek(at);
        const std::vector<float> got = readFrames(*ours, 8192);
        ASSERT_EQ(got.size(), 8192u * 2) << "at " << at;
        const std::vector<float> want(a.begin() + target * 2, a.begin() + (target + 8192) * 2);
        EXPECT_LT(maxDiff(want, got), 1e-4) << "seek to " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Mpg123Parity, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             return audiotest::testNameOf(info.param.name);
                         });

TEST(Mpg123Decoder, LeavesToFfmpegWhatItCannotPlayAlike) {
    // Layer II, and no MPEG at all.
    EXPECT_FALSE(openMpg123Decoder(audiotest::fixture("mp2_192k.mp2").toStdString(), 44100));
    EXPECT_FALSE(openMpg123Decoder(audiotest::fixture("wav_s16.wav").toStdString(), 44100));
    QTemporaryDir dir;
    const QString wavNamedMp3 = dir.filePath("wav.mp3");
    QFile::copy(audiotest::fixture("wav_s16.wav"), wavNamedMp3);
    EXPECT_FALSE(openMpg123Decoder(wavNamedMp3.toStdString(), 44100));
    auto fallback = openFileDecoder(wavNamedMp3.toStdString(), 44100);
    std::vector<float> out(4096 * 2);
    EXPECT_EQ(fallback->read(out.data(), 4096), 4096u);
}

struct StraightCase {
    const char* fixture;
    int rate;
};

class StraightConversion : public testing::TestWithParam<StraightCase> {};

TEST_P(StraightConversion, GivesTheResamplersSamples) {
    const StraightCase& c = GetParam();
    const std::string path = audiotest::fixture(c.fixture).toStdString();
    auto straight = openFfmpegDecoder(path, c.rate);
    auto resampled = openFfmpegDecoderResampling(path, c.rate);
    const std::vector<float> a = readAll(*resampled), b = readAll(*straight);
    ASSERT_GT(a.size(), 0u);
    EXPECT_EQ(a.size(), b.size());
    EXPECT_LT(maxDiff(a, b), 1e-6);
    for (const double at : {1.3, 0.0}) {
        resampled->seek(at);
        straight->seek(at);
        const std::vector<float> sa = readFrames(*resampled, 8192),
                                 sb = readFrames(*straight, 8192);
        EXPECT_EQ(sa.size(), sb.size()) << "at " << at;
        EXPECT_LT(maxDiff(sa, sb), 1e-6) << "at " << at;
    }
}

// Each sample format and layout FFmpeg's decoders give, and some the resampler still takes.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, StraightConversion,
    testing::Values(StraightCase{"wav_s16.wav", 44100}, StraightCase{"wav_s32.wav", 44100},
                    StraightCase{"wav_float.wav", 44100}, StraightCase{"wav_u8.wav", 44100},
                    StraightCase{"wav_mono_22050.wav", 22050}, StraightCase{"flac_s16.flac", 44100},
                    StraightCase{"flac_mono_24.flac", 22050}, StraightCase{"vorbis.ogg", 44100},
                    StraightCase{"mp4_aac.m4a", 44100}, StraightCase{"mp3_vbr_xing.mp3", 44100},
                    StraightCase{"opus.opus", 48000}, StraightCase{"wav_6ch_48k.wav", 48000},
                    StraightCase{"wavpack.wv", 44100}),
    [](const testing::TestParamInfo<StraightCase>& info) {
        return audiotest::testNameOf(info.param.fixture);
    });

}  // namespace
