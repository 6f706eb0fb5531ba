// libmpg123 and the WAV decoder play a file at another rate than the output's through FFmpeg's
// resampler alone, set up as FFmpeg's decode sets it up: what is heard, the length and where
// seeks land are FFmpeg's own decode of the file at that rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/decoder.h"
#include "platform/audio/resampled_decoder.h"
#include "tests/platform/audio/audio_test_support.h"

using namespace platform::audio;

namespace {

constexpr int kOutRate = 48000;

using audiotest::maxDiff;

// In pieces of another size than the decoders' own, so that what they give at once is cut up.
std::vector<float> readFrames(Decoder& d, std::size_t frames) {
    return audiotest::readFrames(d, frames, 3000);
}

// Frames from memory, as a decoder at their rate.
class Frames final : public Decoder {
  public:
    Frames(std::vector<float> frames, std::size_t from) : f_(std::move(frames)), at_(from) {}
    std::size_t read(float* out, std::size_t frames) override {
        const std::size_t n = std::min(frames, f_.size() / 2 - std::min(at_, f_.size() / 2));
        std::copy_n(f_.begin() + at_ * 2, n * 2, out);
        at_ += n;
        return n;
    }
    void seek(double) override {}

  private:
    std::vector<float> f_;
    std::size_t at_;
};

struct Case {
    const char* fixture;
    int fileRate;
    // Largest difference allowed from FFmpeg's decode. The WAV decoder hands the resampler the
    // floats FFmpeg's conversion gives it, so only rounding may differ; libmpg123's samples
    // already differ from FFmpeg's MP3 decoder by up to 1e-4 (its parity bound), and the
    // resampler's filter, a weighted sum whose weights add up to one, keeps that so (a sample
    // of offset in the 440 Hz fixtures makes it 0.03 or more).
    double bound;
    // FFmpeg's own seeks in MP3 files land up to a frame away from the time (libmpg123's land
    // on the sample): there the reference after a seek is FFmpeg's decode from that sample,
    // resampled from there as FFmpeg resamples after a seek.
    bool ffmpegSeeksExactly;
};

const Case kCases[] = {
    {"mp3_cbr_info.mp3", 44100, 1e-4, false},
    {"mp3_vbr_xing.mp3", 44100, 1e-4, false},
    {"mp3_mpeg2_mono_xing.mp3", 22050, 1e-4, false},
    {"wav_s16.wav", 44100, 1e-6, true},
    {"wav_s24.wav", 44100, 1e-6, true},
    {"wav_float.wav", 44100, 1e-6, true},
    {"wav_mono_22050.wav", 22050, 1e-6, true},
};

class ResampledParity : public testing::TestWithParam<Case> {};

TEST_P(ResampledParity, SameSoundLengthAndSeeksAsFfmpegAtAnotherRate) {
    const Case& c = GetParam();
    const std::string path = audiotest::fixture(c.fixture).toStdString();
    const bool mpeg = isMpegAudioName(path);
    EXPECT_EQ(mpeg ? mpg123DecoderRate(path) : wavDecoderRate(path), c.fileRate)
        << "the built-in decoder takes it at its own rate";
    auto ours = mpeg ? openMpg123Decoder(path, kOutRate) : openWavDecoder(path, kOutRate);
    ASSERT_TRUE(ours);
    auto chosen = openFileDecoder(path, kOutRate);
    auto theirs = openFfmpegDecoder(path, kOutRate);

    const std::vector<float> a = readFrames(*theirs, 1u << 22), b = readFrames(*ours, 1u << 22);
    ASSERT_GT(a.size(), 0u);
    EXPECT_NEAR(double(a.size() / 2), double(b.size() / 2), 2.0) << "length";
    EXPECT_LT(maxDiff(a, b), c.bound) << "samples, from the first to the filter's tail";
    EXPECT_LT(maxDiff(a, readFrames(*chosen, 1u << 22)), c.bound) << "openFileDecoder's";

    const std::vector<float> atFileRate =
        c.ffmpegSeeksExactly ? std::vector<float>()
                             : readFrames(*openFfmpegDecoder(path, c.fileRate), 1u << 22);
    const double length = double(a.size() / 2) / kOutRate;
    for (const double at :
         {length * 0.3, 0.0, length * 0.71, 1.23456789, 1.275, length - 0.05, length + 1}) {
        ours->seek(at);
        std::vector<float> want;
        if (c.ffmpegSeeksExactly) {
            theirs->seek(at);
            want = readFrames(*theirs, 8192);
        } else {
            const auto from = static_cast<std::size_t>(at * c.fileRate + 0.5);
            auto fresh =
                atOutputRate(std::make_unique<Frames>(atFileRate, from), c.fileRate, kOutRate);
            want = readFrames(*fresh, 8192);
        }
        const auto got = readFrames(*ours, 8192);
        EXPECT_NEAR(double(want.size() / 2), double(got.size() / 2), 2.0)
            << "frames after a seek to " << at;
        EXPECT_LT(maxDiff(want, got), c.bound) << "samples after a seek to " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ResampledParity, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             return audiotest::testNameOf(info.param.fixture);
                         });

}  // namespace
