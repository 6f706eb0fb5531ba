// The WAV decoder plays what it takes exactly as FFmpeg's decoder does (the same bits, the same
// length, seeks landing on the same frame), and leaves everything else to FFmpeg, including
// files made to mislead a header parser.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/audio/audio_graph.h"
#include "platform/audio/decoder.h"
#include "tests/platform/audio/audio_test_support.h"

using namespace platform::audio;

namespace {

constexpr int kRate = 44100;

// Writes the low 16 bits of v, low byte first, and drops the rest: 44100 is 0xAC44 and goes out as
// 0x44, 0xAC.
void put16(QByteArray& b, std::uint32_t v) {
    b.append(char(v & 0xff)).append(char(v >> 8 & 0xff));
}
void put32(QByteArray& b, std::uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

// Writes statedSize as given, without checking it against the body, so a header can claim a size
// the bytes do not have. The id must hold at least four characters.
QByteArray chunk(const char* id, const QByteArray& body, std::uint32_t statedSize) {
    QByteArray c(id, 4);
    put32(c, statedSize);
    c += body;
    // RIFF chunks start on even offsets. The pad byte depends on the real body size and is not
    // counted in the stated one, so a 3-byte body states 3 and takes up 4.
    if (body.size() & 1) c += '\0';
    return c;
}
QByteArray chunk(const char* id, const QByteArray& body) {
    return chunk(id, body, static_cast<std::uint32_t>(body.size()));
}

// A WAV file as a test wants it; by default 16-bit stereo PCM at kRate, 1.5 s of noise.
struct Wav {
    // 1 is integer PCM and 3 is IEEE float. In an extensible header this value moves into the
    // subformat field and 0xfffe takes its place.
    std::uint16_t tag = 1;
    int channels = 2, bits = 16, frames = kRate * 3 / 2;
    std::uint32_t rate = kRate;
    bool extensible = false;
    std::uint32_t mask = 0, validBits = 0;
    bool cbSize = false;           // an 18-byte format chunk (cbSize 0) instead of 16 bytes
    int blockAlign = -1;           // -1: channels * bits / 8
    QByteArray before, after;      // whole chunks around the data chunk
    // Signed and 64 bits wide, so a stated size of 0xffffffff stays distinct from the -1 that
    // means "use the real size".
    std::int64_t statedData = -1;  // -1: the size of the bytes written
    int cutBytes = 0;              // bytes of the last frame left out
    bool dataFirst = false;        // the data chunk before the format chunk
};

// The seed depends only on bits and channels, so equal settings give equal bytes on every run and
// a failure can be repeated.
QByteArray samples(const Wav& w) {
    std::mt19937 rng(w.bits * 31 + w.channels);
    const int bytes = w.bits / 8;
    QByteArray out;
    out.reserve(w.frames * w.channels * bytes);
    for (int i = 0; i < w.frames * w.channels; ++i) {
        // Float samples are drawn as numbers in [-1, 1) and then copied bit by bit, because random
        // bytes could also form NaN or infinity.
        if (w.tag == 3 && w.bits == 32) {
            const float v = std::uniform_real_distribution<float>(-1, 1)(rng);
            std::uint32_t u;
            std::memcpy(&u, &v, 4);
            put32(out, u);
        } else if (w.tag == 3 && w.bits == 64) {
            const double v = std::uniform_real_distribution<double>(-1, 1)(rng);
            std::uint64_t u;
            std::memcpy(&u, &v, 8);
            put32(out, std::uint32_t(u));
            put32(out, std::uint32_t(u >> 32));
        } else {
            for (int b = 0; b < bytes; ++b) out.append(char(rng() & 0xff));
        }
    }
    // The cut is made before the data chunk is built, so the default stated size matches the
    // shortened bytes.
    out.chop(w.cutBytes);
    return out;
}

// With the default settings the header takes 44 bytes: 12 for RIFF and WAVE, 8 + 16 for the format
// chunk and 8 for the data chunk's header. Cases that patch bytes at fixed offsets rely on this
// layout, so a change here moves their targets.
QByteArray wavBytes(const Wav& w) {
    const int align = w.blockAlign >= 0 ? w.blockAlign : w.channels * w.bits / 8;
    QByteArray fmt;
    put16(fmt, w.extensible ? 0xfffe : w.tag);
    put16(fmt, w.channels);
    put32(fmt, w.rate);
    // Follows align, so a block align of 0 also makes the stated bytes per second 0.
    put32(fmt, w.rate * align);
    put16(fmt, align);
    put16(fmt, w.bits);
    if (w.extensible) {
        // Counts the extension bytes that follow: 2 for the valid bits, 4 for the mask and 16 for
        // the subformat, which is the tag plus 14 fixed bytes.
        put16(fmt, 22);
        put16(fmt, w.validBits);
        put32(fmt, w.mask);
        put16(fmt, w.tag);
        // The length is passed explicitly because the bytes contain zeros, which would end a plain
        // C string early.
        fmt += QByteArray("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);
    } else if (w.cbSize) {
        put16(fmt, 0);
    }
    const QByteArray body = samples(w);
    const QByteArray data = chunk(
        "data", body, w.statedData >= 0 ? std::uint32_t(w.statedData) : std::uint32_t(body.size()));
    QByteArray chunks = w.before;
    chunks += w.dataFirst ? data + chunk("fmt ", fmt) : chunk("fmt ", fmt) + data;
    chunks += w.after;
    QByteArray out("RIFF");
    // The RIFF size covers "WAVE" and the chunks but not the 8 bytes of "RIFF" and the size field
    // itself.
    put32(out, 4 + chunks.size());
    return out + "WAVE" + chunks;
}

// The inner size 0x0e is the 14 characters of the text. The body comes to 8 + 18 = 26 bytes, which
// is even, so no pad byte follows.
QByteArray listChunk() {
    return chunk("LIST", QByteArray("INFOISFT", 8) + QByteArray("\x0e\0\0\0Blendwave test", 18));
}

// Reads until a call returns 0. Counts are in frames while the buffer holds two floats per frame,
// for mono files too, hence the factor of 2 throughout.
std::vector<float> readAll(Decoder& d) {
    std::vector<float> out, block(3000 * 2);
    while (const std::size_t got = d.read(block.data(), 3000))
        out.insert(out.end(), block.begin(), block.begin() + got * 2);
    return out;
}

// One read may give fewer frames than asked for, so this goes on until the request is filled or a
// read returns 0. The result is shorter than asked only in the latter case.
std::vector<float> readFrames(Decoder& d, std::size_t frames) {
    std::vector<float> out(frames * 2);
    std::size_t done = 0;
    while (done < frames)
        if (const std::size_t got = d.read(out.data() + done * 2, frames - done))
            done += got;
        else
            break;
    out.resize(done * 2);
    return out;
}

// Compares bytes rather than float values: 0.0 and -0.0 count as different, and a NaN equals
// another with the same bits.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

struct Case {
    const char* name;
    Wav wav;
    const char* fixture = nullptr;  // a generated fixture instead of `wav`
};

// Applies one edit to a default Wav, so a case names only what differs. The edit is a plain
// function pointer, which means the lambdas passed in cannot capture anything.
Wav with(void (*edit)(Wav&)) {
    Wav w;
    edit(w);
    return w;
}

const Case kTaken[] = {
    {"s16 stereo", Wav{}},
    {"s16 mono", with([](Wav& w) { w.channels = 1; })},
    {"s24 stereo", with([](Wav& w) { w.bits = 24; })},
    {"s24 mono", with([](Wav& w) {
         w.bits = 24;
         w.channels = 1;
     })},
    {"s32 stereo", with([](Wav& w) { w.bits = 32; })},
    {"f32 stereo", with([](Wav& w) {
         w.tag = 3;
         w.bits = 32;
         w.cbSize = true;
     })},
    {"f32 mono 48k", with([](Wav& w) {
         w.tag = 3;
         w.bits = 32;
         w.channels = 1;
         w.rate = 48000;
     })},
    {"extensible s24 stereo", with([](Wav& w) {
         w.bits = 24;
         w.extensible = true;
         // Front left plus front right, the usual stereo pair.
         w.mask = 3;
         w.validBits = 24;
     })},
    {"extensible f32 mono", with([](Wav& w) {
         w.tag = 3;
         w.bits = 32;
         w.channels = 1;
         w.extensible = true;
         // Front centre, the usual mono layout.
         w.mask = 4;
     })},
    {"extensible s16 stereo without a mask", with([](Wav& w) { w.extensible = true; })},
    {"extensible s32 mono without a mask", with([](Wav& w) {
         w.bits = 32;
         w.channels = 1;
         w.extensible = true;
     })},
    {"LIST before and after the data", with([](Wav& w) {
         w.before = listChunk();
         w.after = listChunk();
     })},
    {"odd-sized chunk before the data",
     with([](Wav& w) { w.before = chunk("junk", QByteArray("odd", 3)) + listChunk(); })},
    {"last frame cut short", with([](Wav& w) {
         w.bits = 24;
         // A 24-bit stereo frame has 6 bytes, so 2 bytes of the last frame remain.
         w.cutBytes = 4;
     })},
    {"last frame cut short, LIST after", with([](Wav& w) {
         // Leaves 1 byte of the last 4-byte frame. The data is then 264600 - 3 = 264597 bytes, an
         // odd count, so a pad byte comes before the LIST chunk.
         w.cutBytes = 3;
         w.after = listChunk();
     })},
    // Of unknown size: to the end of the file, what follows read as sound, as FFmpeg does.
    {"data size 0xFFFFFFFF, LIST after", with([](Wav& w) {
         w.statedData = 0xffffffff;
         w.after = listChunk();
     })},
    {"data size 0, LIST after", with([](Wav& w) {
         w.statedData = 0;
         w.after = listChunk();
     })},
    {"data size past the end of the file", with([](Wav& w) { w.statedData = 50'000'000; })},
    {"fixture s16", {}, "wav_s16.wav"},
    {"fixture s24", {}, "wav_s24.wav"},
    {"fixture s32", {}, "wav_s32.wav"},
    {"fixture float", {}, "wav_float.wav"},
};

// A built file lives in `dir`, so the caller must keep `dir` alive for as long as it uses the
// path.
std::string fileFor(const Case& c, const QTemporaryDir& dir) {
    if (c.fixture) return audiotest::fixture(c.fixture).toStdString();
    const QString path = dir.filePath("case.wav");
    audiotest::writeBytes(path, wavBytes(c.wav));
    return path.toStdString();
}

class WavParity : public testing::TestWithParam<Case> {};

TEST_P(WavParity, SameBitsLengthAndSeeksAsFfmpeg) {
    const Case& c = GetParam();
    QTemporaryDir dir;
    const std::string path = fileFor(c, dir);
    const int rate = c.fixture ? kRate : int(c.wav.rate);
    EXPECT_EQ(wavDecoderRate(path), rate);
    auto ours = openWavDecoder(path, rate);
    ASSERT_TRUE(ours);
    auto theirs = openFfmpegDecoder(path, rate);

    // Both decoders are read to the end first, so the first seek below has to bring them back from
    // there.
    const std::vector<float> a = readAll(*theirs), b = readAll(*ours);
    // Two decoders that gave nothing would compare as equal, so sound is required before the
    // comparison.
    ASSERT_GT(a.size(), 0u);
    EXPECT_EQ(a.size() / 2, b.size() / 2) << "frames";
    EXPECT_TRUE(sameBits(a, b)) << "samples";

    const double length = double(a.size() / 2) / rate;
    // At 44100 Hz the second time is frame 22050.7 and 1.275 s is frame 56227.5, which shows up
    // any difference in rounding. The point 0.01 s before the end leaves far fewer than the 5000
    // frames asked for, and the last one lies past the end.
    for (const double at :
         {0.7, 0.5 + 0.7 / rate, 0.0, length - 0.01, 1.23456789, 1.275, length + 2}) {
        theirs->seek(at);
        ours->seek(at);
        const auto want = readFrames(*theirs, 5000), got = readFrames(*ours, 5000);
        EXPECT_EQ(want.size(), got.size()) << "frames after a seek to " << at;
        EXPECT_TRUE(sameBits(want, got)) << "samples after a seek to " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, WavParity, testing::ValuesIn(kTaken),
                         [](const testing::TestParamInfo<Case>& info) {
                             return audiotest::testNameOf(info.param.name);
                         });

struct Refused {
    const char* name;
    QByteArray (*bytes)();  // null: the fixture
    const char* fixture;
    int rate;
    // When false, the test only checks that the WAV decoder refuses the file and makes no demand
    // on FFmpeg.
    bool ffmpegPlays;
};

// Gives empty bytes when the fixture cannot be opened. The cases that use it also demand sound
// from openFileDecoder, so they cannot pass on the refusal alone.
QByteArray fixtureBytes(const char* name) {
    QFile f(audiotest::fixture(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The bytes come from functions, so each file is built when its test runs. The cuts follow the
// 44-byte default header: 30 bytes end inside the format chunk's body (offsets 20 to 35), while 36
// bytes keep all of it and stop before the data chunk.
const Refused kRefused[] = {
    {"8-bit", [] { return wavBytes(with([](Wav& w) { w.bits = 8; })); }, nullptr, kRate, true},
    {"64-bit float",
     [] {
         return wavBytes(with([](Wav& w) {
             w.tag = 3;
             w.bits = 64;
         }));
     },
     nullptr, kRate, true},
    {"3 channels", [] { return wavBytes(with([](Wav& w) { w.channels = 3; })); }, nullptr, kRate,
     true},
    // FFmpeg 5.1's resampler takes no two-channel layout but FL+FR: it plays this one empty.
    {"stereo of another layout",
     [] {
         return wavBytes(with([](Wav& w) {
             w.extensible = true;
             // Front left plus front centre: two channels, but not the usual 0x3 pair.
             w.mask = 0x5;
         }));
     },
     nullptr, kRate, false},
    {"ADPCM", nullptr, "wav_adpcm_ms.wav", kRate, true},
    {"not RIFF", nullptr, "flac_s16.flac", kRate, true},
    {"MP3 named .wav", nullptr, "mp3_cbr_info.mp3", kRate, true},
    {"RF64",
     [] {
         QByteArray b = wavBytes(Wav{});
         QByteArray ds64;
         for (std::uint32_t v : {0u, 0u, std::uint32_t(b.size()), 0u, 0u, 0u, 0u}) put32(ds64, v);
         b.replace(0, 4, "RF64");
         // The 28-byte ds64 chunk goes in at offset 12, directly after "WAVE" and ahead of the
         // format chunk.
         return b.left(12) + chunk("ds64", ds64) + b.mid(12);
     },
     nullptr, kRate, false},
    {"a second data chunk",
     [] { return wavBytes(with([](Wav& w) { w.after = chunk("data", QByteArray(4000, 1)); })); },
     nullptr, kRate, true},
    {"wrong byte rate",
     [] {
         QByteArray b = wavBytes(Wav{});
         // Offset 28 is 12 + 8 + 8 into the default header. 176400 is 0x2B110, so clearing its low
         // byte states 176384, which no longer equals rate times block align.
         b[28] = 0;  // the low byte of the stated bytes per second
         return b;
     },
     nullptr, kRate, true},
    {"DTS words in the samples",
     [] {
         QByteArray b = wavBytes(Wav{});
         // Samples start at offset 44 and a frame has 4 bytes, so this overwrites frame 250 and
         // leaves the header as it was.
         return b.replace(44 + 1000, 4, "\x7f\xfe\x80\x01");
     },
     nullptr, kRate, false},
    // Headers made to mislead a parser: refused without a crash, whatever FFmpeg makes of them.
    {"fmt after the data", [] { return wavBytes(with([](Wav& w) { w.dataFirst = true; })); },
     nullptr, kRate, false},
    {"zero block align", [] { return wavBytes(with([](Wav& w) { w.blockAlign = 0; })); }, nullptr,
     kRate, false},
    {"header cut short", [] { return wavBytes(Wav{}).left(30); }, nullptr, kRate, false},
    {"no data chunk", [] { return wavBytes(Wav{}).left(36); }, nullptr, kRate, false},
    {"huge format chunk",
     [] {
         QByteArray b = wavBytes(Wav{});
         // Offset 16 holds the format chunk's size. Added to the body's offset of 20 in 32 bits,
         // 0xfffffff0 would wrap round to 4 and look like a position inside the file.
         return b.replace(16, 4, "\xf0\xff\xff\xff");
     },
     nullptr, kRate, false},
    {"LIST too short",
     [] { return wavBytes(with([](Wav& w) { w.before = chunk("LIST", "ab"); })); }, nullptr, kRate,
     false},
    {"thousands of empty chunks",
     [] { return wavBytes(with([](Wav& w) { w.before = chunk("junk", {}).repeated(5000); })); },
     nullptr, kRate, false},
};

class WavRefused : public testing::TestWithParam<Refused> {};

// A refusal shows in two ways that must agree: a rate of 0 and a null decoder. Where FFmpeg can
// play the file, openFileDecoder must still give sound from it.
TEST_P(WavRefused, LeftToFfmpeg) {
    const Refused& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("song.wav");
    audiotest::writeBytes(path, c.bytes ? c.bytes() : fixtureBytes(c.fixture));
    const std::string p = path.toStdString();
    EXPECT_EQ(wavDecoderRate(p), 0);
    EXPECT_FALSE(openWavDecoder(p, c.rate));
    if (!c.ffmpegPlays) return;
    auto decoder = openFileDecoder(p, c.rate);
    std::vector<float> out(4096 * 2);
    EXPECT_GT(decoder->read(out.data(), 4096), 0u);
}

INSTANTIATE_TEST_SUITE_P(Files, WavRefused, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<Refused>& info) {
                             return audiotest::testNameOf(info.param.name);
                         });

TEST(WavDecoder, ChosenByContentNotByName) {
    QTemporaryDir dir;
    const QString named = dir.filePath("song.flac");
    audiotest::writeBytes(named, wavBytes(Wav{}));
    const std::string p = named.toStdString();
    EXPECT_EQ(wavDecoderRate(p), kRate);
    auto chosen = openFileDecoder(p, kRate), wav = openWavDecoder(p, kRate);
    EXPECT_TRUE(sameBits(readAll(*chosen), readAll(*wav)));
    // A file that is not there throws, unlike one that is there but not taken, which gives a null
    // decoder.
    EXPECT_THROW(openWavDecoder(dir.filePath("missing.wav").toStdString(), kRate), AudioError);
}

TEST(WavDecoder, CancelEndsReadsAtOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath("song.wav");
    audiotest::writeBytes(path, wavBytes(Wav{}));
    // The decoder is handed a pointer to this flag, so the flag is declared first and outlives it.
    std::atomic<bool> cancel{false};
    auto d = openWavDecoder(path.toStdString(), kRate, &cancel);
    std::vector<float> out(100 * 2);
    EXPECT_EQ(d->read(out.data(), 100), 100u);
    cancel = true;
    d->seek(0.5);
    // The file lasts 1.5 s, so there is still sound at 0.5 s; the 0 comes from the flag. Loops
    // such as readAll take it as the end and stop.
    EXPECT_EQ(d->read(out.data(), 100), 0u);
}

}  // namespace
