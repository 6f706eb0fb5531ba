// A continuous recording cut into four tracks decodes back continuous: each track to exactly
// its cut length (the encoder's delay and padding removed as the file records them), the
// duration probe agreeing, and the four decoded one after the other with no step the signal
// itself does not have. In FLAC, MP3 (lame, with its Xing/LAME header), Opus, M4A (AAC, with
// ffmpeg's edit list, or iTunes' iTunSMPB tag) and Ogg Vorbis.
#include <gtest/gtest.h>

#include <taglib/mp4file.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/audio/decoder.h"
#include "platform/audio/duration_probe.h"
#include "tests/fakes/continuous_signal.h"
#include "tests/fakes/tagged_song.h"
#include "tests/fakes/wav_fixture.h"

using namespace platform::audio;

namespace {

using fakes::signalAt;

// Track lengths in frames: none a multiple of any codec's frame.
constexpr int kCuts[] = {97'213, 120'077, 88'301, 131'009};

struct Format {
    const char* name;
    const char* extension;
    int rate;
    bool lossless;
    // The encoder: tool and arguments around the input and output.
    QString tool;
    QStringList before, after;
    // How close each track's decoded length must be to its cut, in frames.
    int lengthSlack;
    // Run on each encoded track with its length in frames, when set.
    void (*finish)(const QString& path, int frames) = nullptr;
};

// ffmpeg's AAC encoder primes with 1,024 samples. Without an edit list, iTunes' tag is what
// records the priming, the padding and the length.
void addItunesLength(const QString& path, int frames) {
    TagLib::MP4::File f(QFile::encodeName(path).constData());
    ASSERT_TRUE(f.isValid() && f.tag());
    const int priming = 1024;
    const int padding = (frames + priming + 1023) / 1024 * 1024 - priming - frames;
    char text[128];
    std::snprintf(text, sizeof text,
                  " 00000000 %08X %08X %016llX 00000000 00000000 00000000 00000000 00000000 "
                  "00000000 00000000 00000000",
                  priming, padding, static_cast<unsigned long long>(frames));
    f.tag()->setItem("----:com.apple.iTunes:iTunSMPB",
                     TagLib::MP4::Item(TagLib::StringList(TagLib::String(text))));
    ASSERT_TRUE(f.save());
}

std::vector<float> decodeAll(const std::string& path, int rate, bool ffmpegAlways = false) {
    auto d = ffmpegAlways ? openFfmpegDecoder(path, rate) : openFileDecoder(path, rate);
    std::vector<float> out, chunk(4096 * 2);
    while (const std::size_t got = d->read(chunk.data(), 4096))
        out.insert(out.end(), chunk.begin(), chunk.begin() + got * 2);
    return out;
}

class ExactLength : public ::testing::TestWithParam<Format> {};

TEST_P(ExactLength, CutTracksDecodeBackContinuous) {
    const Format& f = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int total = 0;
    for (int n : kCuts) total += n;
    const double scale = 32767.0 / 2;
    auto sample = [&](int i, int c) { return signalAt(i, f.rate, total) * (c ? 0.9 : 1.0); };

    std::vector<float> decoded;
    int start = 0;
    for (int t = 0; t < 4; ++t) {
        const int frames = kCuts[t];
        const QString wav = dir.filePath(QString("cut%1.wav").arg(t));
        ASSERT_TRUE(fakes::writeWav16(wav, f.rate, 2, frames, [&](int i, int c) {
            return static_cast<int>(std::lround(sample(start + i, c) * scale));
        }));
        const QString out = dir.filePath(QString("track%1.%2").arg(t).arg(f.extension));
        if (!fakes::runTool(f.tool, f.before + QStringList{wav} + f.after + QStringList{out}))
            GTEST_SKIP() << f.tool.toStdString() << " missing or failed";
        if (f.finish) f.finish(out, frames);
        const std::vector<float> track = decodeAll(out.toStdString(), f.rate);
        const long got = static_cast<long>(track.size() / 2);
        std::printf("%s track %d: cut %d frames, decoded %ld (%+ld), probe %+.2f ms\n", f.name,
                    t + 1, frames, got, got - frames,
                    (probeDuration(out) - double(frames) / f.rate) * 1000);
        EXPECT_LE(std::abs(got - frames), f.lengthSlack) << "track " << t + 1;
        // libmpg123 and FFmpeg alike.
        EXPECT_EQ(decodeAll(out.toStdString(), f.rate, true).size(), track.size());
        EXPECT_NEAR(probeDuration(out), double(got) / f.rate, 0.0005) << "track " << t + 1;
        decoded.insert(decoded.end(), track.begin(), track.end());
        start += frames;
    }

    // The signal's own largest step, and the decoded one's; how far the decoded sound is from
    // the signal near the three joins (within 2,048 frames) and elsewhere after the start.
    double ownStep = 0;
    for (int i = 1; i < total; ++i)
        ownStep = std::max(ownStep, std::abs(sample(i, 0) - sample(i - 1, 0)) * 0.5);
    std::vector<int> joins{0};
    for (int n : kCuts) joins.push_back(joins.back() + n);
    auto nearJoin = [&](int i) {
        for (int t = 1; t < 4; ++t)
            if (std::abs(i - joins[t]) < 2048) return true;
        return false;
    };
    double step = 0, errorNear = 0, errorAway = 0;
    const int n = std::min<int>(total, static_cast<int>(decoded.size() / 2));
    for (int i = 1; i < n; ++i) {
        step = std::max(step, double(std::abs(decoded[2 * i] - decoded[2 * i - 2])));
        if (i < 2048) continue;  // the encoder's start from nothing: no join there
        const double e = std::abs(decoded[2 * i] - sample(i, 0) * 0.5);
        (nearJoin(i) ? errorNear : errorAway) = std::max(nearJoin(i) ? errorNear : errorAway, e);
    }
    // Where each track's sound lies against the signal: the offset (in frames) that matches it
    // best over its second 4,096 frames.
    for (int t = 0; t < 4; ++t) {
        int best = 0;
        double bestError = 1e9;
        for (int lag = -64; lag <= 64; ++lag) {
            double sum = 0;
            for (int i = joins[t] + 4096; i < joins[t] + 8192; ++i)
                sum += std::pow(decoded[2 * (i + lag)] - sample(i, 0) * 0.5, 2);
            if (sum < bestError) bestError = sum, best = lag;
        }
        EXPECT_EQ(best, 0) << "track " << t + 1 << " lies " << best << " frames off";
    }
    std::printf(
        "%s: largest step %.5f (the signal's %.5f), largest error near the joins %.5f, "
        "elsewhere %.5f\n",
        f.name, step, ownStep, errorNear, errorAway);
    if (f.lossless) {
        EXPECT_LE(step, ownStep + 2.0 / 32768);
        EXPECT_LE(std::max(errorNear, errorAway), 1.0 / 32768);
    } else {
        // The codec's own error bounds what a step may add to the signal's.
        EXPECT_LE(step, ownStep + 2 * std::max(errorNear, errorAway));
        EXPECT_LE(errorAway, 0.05);
    }
}

const QStringList kFfmpeg{"-nostdin", "-v", "error", "-y", "-i"};

INSTANTIATE_TEST_SUITE_P(
    Formats, ExactLength,
    ::testing::Values(
        Format{"FLAC", "flac", 44100, true, "ffmpeg", kFfmpeg, {"-c:a", "flac"}, 0},
        Format{"MP3", "mp3", 44100, false, "lame", {"--quiet", "-b", "192"}, {}, 0},
        Format{"Opus",
               "opus",
               48000,
               false,
               "ffmpeg",
               kFfmpeg,
               {"-c:a", "libopus", "-b:a", "160k"},
               0},
        Format{"M4A", "m4a", 44100, false, "ffmpeg", kFfmpeg, {"-c:a", "aac", "-b:a", "192k"}, 0},
        Format{"M4A_iTunSMPB",
               "m4a",
               44100,
               false,
               "ffmpeg",
               kFfmpeg,
               {"-c:a", "aac", "-b:a", "192k", "-use_editlist", "0"},
               0,
               addItunesLength},
        Format{"Vorbis",
               "ogg",
               44100,
               false,
               "ffmpeg",
               kFfmpeg,
               {"-c:a", "libvorbis", "-q:a", "6"},
               0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
