// Albums rendered offline with gapless on: a continuous recording cut into four tracks of one
// album plays back as the uncut recording, to its length and without a step at the joins, in
// FLAC, MP3 (lame, with its Xing/LAME header), Opus, M4A (AAC) and Ogg Vorbis; with gapless off
// the same tracks mix as before. Two albums in one list: each album's tracks join gapless, the
// albums mix, and with the loudness match an album keeps its quiet and loud tracks apart.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "library/file_list.h"
#include "platform/audio/manual_engine.h"
#include "platform/random.h"
#include "render/offline_session.h"
#include "tests/fakes/continuous_signal.h"
#include "tests/fakes/fake_settings_store.h"
#include "tests/fakes/tagged_song.h"
#include "tests/fakes/wav_fixture.h"

using namespace render;

namespace {

using fakes::signalAt;

// Track lengths in frames: none a multiple of any codec's frame.
constexpr int kCuts[] = {97'213, 120'077, 88'301, 131'009};
constexpr float kMixStart = 1, kMixLength = 1;

struct Format {
    const char* name;
    const char* extension;
    int rate;
    bool lossless;
    QString tool;
    // The encoder's arguments: before the input, between input and output; %1 in them is the
    // track number.
    QStringList before, after;
};

QStringList withTrack(QStringList args, int track) {
    for (QString& a : args) a.replace(QStringLiteral("%1"), QString::number(track));
    return args;
}

struct Rendered {
    std::vector<CueTrack> tracks;
    std::vector<float> sound;
    std::int64_t latency = 0;
};

Rendered renderList(library::FileList& list, int rate, const MixSettings& mix) {
    fakes::FakeSettingsStore settings;
    auto engine = platform::audio::openManualEngine(settings, rate);
    platform::FastRandom random(1);
    Rendered r;
    OfflineSession session(list, *engine, random, mix, {});
    r.tracks = session.run(
        [&r](const float* s, std::size_t n) { r.sound.insert(r.sound.end(), s, s + 2 * n); });
    r.latency = engine->latencyFrames();
    return r;
}

// One past the last frame that sounds in either channel.
std::int64_t soundEnd(const std::vector<float>& sound) {
    auto f = static_cast<std::int64_t>(sound.size() / 2);
    while (f > 0 && std::abs(sound[std::size_t(2 * f - 2)]) < 1e-6f &&
           std::abs(sound[std::size_t(2 * f - 1)]) < 1e-6f)
        --f;
    return f;
}

MixSettings albumMix(bool gapless) {
    MixSettings mix;
    mix.mixStart = kMixStart;
    mix.mixLength = kMixLength;
    mix.music.gapless = gapless;
    return mix;
}

class GaplessAlbum : public ::testing::TestWithParam<Format> {
  protected:
    // The four tracks of the album "Continuous", in a folder of their own, listed.
    void SetUp() override {
        const Format& f = GetParam();
        ASSERT_TRUE(dir.isValid());
        for (int n : kCuts) total += n;
        const double scale = 32767.0 / 2;
        int start = 0;
        QStringList names;
        for (int t = 0; t < 4; ++t) {
            const QString wav = dir.filePath(QString("cut%1.wav").arg(t));
            ASSERT_TRUE(fakes::writeWav16(wav, f.rate, 2, kCuts[t], [&](int i, int) {
                return static_cast<int>(std::lround(signalAt(start + i, f.rate, total) * scale));
            }));
            const QString name = QString("%1 part.%2").arg(t + 1).arg(f.extension);
            if (!fakes::runTool(f.tool, withTrack(f.before, t + 1) + QStringList{wav} +
                                            withTrack(f.after, t + 1) +
                                            QStringList{dir.filePath(name)}))
                GTEST_SKIP() << f.tool.toStdString() << " missing or failed";
            QFile::remove(wav);
            names << name;
            start += kCuts[t];
        }
        list.folder = dir.path() + "/";
        list.folderOfLister = list.folder;
        list.setEntries(names);
    }

    QTemporaryDir dir;
    library::FileList list;
    int total = 0;
};

TEST_P(GaplessAlbum, PlaysBackAsTheUncutRecording) {
    const Format& f = GetParam();
    const Rendered r = renderList(list, f.rate, albumMix(true));
    ASSERT_EQ(r.tracks.size(), 4u);
    const double frameMs = 1000.0 / f.rate;

    // Each track heard from the frame where the one before it ended.
    std::int64_t at = r.latency;
    for (int t = 0; t < 4; ++t) {
        EXPECT_NEAR(double(r.tracks[std::size_t(t)].startFrame - at) * frameMs, 0, 1.0)
            << "track " << t + 1;
        at += kCuts[t];
    }
    const std::int64_t length = soundEnd(r.sound) - r.latency;
    const double lengthErrorMs = double(length - total) * frameMs;
    EXPECT_LE(std::abs(lengthErrorMs), 1.0);

    // The output's level against the tracks' (the engine's own headroom), found by least
    // squares; then the largest step against the signal's own at that level, and how far the
    // sound is from the signal (after the encoder's start from nothing).
    const std::int64_t n = std::min<std::int64_t>(total, length);
    auto out = [&](std::int64_t i) { return double(r.sound[std::size_t(2 * (r.latency + i))]); };
    double cross = 0, power = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        const double s = signalAt(int(i), f.rate, total) * 0.5;
        cross += out(i) * s;
        power += s * s;
    }
    const double gain = 0.5 * cross / power;
    double ownStep = 0;
    for (int i = 1; i < total; ++i)
        ownStep = std::max(
            ownStep, std::abs(signalAt(i, f.rate, total) - signalAt(i - 1, f.rate, total)) * gain);
    double step = 0, error = 0;
    for (std::int64_t i = 1; i < n; ++i) {
        step = std::max(step, std::abs(out(i) - out(i - 1)));
        if (i >= 2048)
            error = std::max(error, std::abs(out(i) - signalAt(int(i), f.rate, total) * gain));
    }
    std::printf(
        "%s gapless: length %+.3f ms, level %.2f dB, largest step %.5f (the signal's "
        "%.5f), largest error %.5f\n",
        f.name, lengthErrorMs, 20 * std::log10(gain / 0.5), step, ownStep, error);
    if (f.lossless) {
        EXPECT_LE(step, ownStep + 2.0 / 32768);
        // What the output stage's float arithmetic adds to the 16-bit samples.
        EXPECT_LE(error, 4.0 / 32768);
    } else {
        EXPECT_LE(step, ownStep + 2 * error);
        EXPECT_LE(error, 0.05);
    }
}

TEST_P(GaplessAlbum, WithGaplessOffTheJoinsMix) {
    const Format& f = GetParam();
    const Rendered r = renderList(list, f.rate, albumMix(false));
    ASSERT_EQ(r.tracks.size(), 4u);
    const double frameMs = 1000.0 / f.rate;
    const auto lead = std::int64_t(std::lround(kMixStart * f.rate));
    std::int64_t at = r.latency;
    for (int t = 0; t < 4; ++t) {
        EXPECT_NEAR(double(r.tracks[std::size_t(t)].startFrame - at) * frameMs, 0, 1.0)
            << "track " << t + 1 << " starts at the mix point";
        at += kCuts[t] - lead;
    }
    EXPECT_NEAR(double(soundEnd(r.sound) - r.latency - (total - 3 * lead)) * frameMs, 0, 1.0);
}

const QStringList kFfmpeg{"-nostdin", "-v", "error", "-y", "-i"};
const QStringList kAlbumTags{"-metadata", "album=Continuous", "-metadata", "track=%1/4"};

INSTANTIATE_TEST_SUITE_P(
    Formats, GaplessAlbum,
    ::testing::Values(Format{"FLAC", "flac", 44100, true, "ffmpeg", kFfmpeg,
                             QStringList{"-c:a", "flac"} + kAlbumTags},
                      Format{"MP3",
                             "mp3",
                             44100,
                             false,
                             "lame",
                             {"--quiet", "-b", "192", "--add-id3v2", "--tl", "Continuous", "--tn",
                              "%1/4"},
                             {}},
                      Format{"Opus", "opus", 48000, false, "ffmpeg", kFfmpeg,
                             QStringList{"-c:a", "libopus", "-b:a", "160k"} + kAlbumTags},
                      Format{"M4A", "m4a", 44100, false, "ffmpeg", kFfmpeg,
                             QStringList{"-c:a", "aac", "-b:a", "192k"} + kAlbumTags},
                      Format{"Vorbis", "ogg", 44100, false, "ffmpeg", kFfmpeg,
                             QStringList{"-c:a", "libvorbis", "-q:a", "6"} + kAlbumTags}),
    [](const auto& info) { return std::string(info.param.name); });

// RMS level in dB of channel 0 over frames [from, to).
double levelDb(const std::vector<float>& sound, std::int64_t from, std::int64_t to) {
    double sum = 0;
    for (std::int64_t i = from; i < to; ++i) sum += std::pow(sound[std::size_t(2 * i)], 2);
    return 10 * std::log10(sum / double(to - from));
}

// Two albums of two tracks each, a quiet one and a loud one 9 dB apart, tagged with their
// track gains and one album gain.
class TwoAlbums : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QStringList names;
        for (const char* album : {"First", "Second"}) {
            for (int t = 1; t <= 2; ++t) {
                const bool loud = t == 2;
                const QString name = QString("%1 %2.flac").arg(album).arg(t);
                const QString tone = QString("sine=frequency=%1:duration=4").arg(330 + 110 * t);
                const QStringList args{
                    "-f",
                    "lavfi",
                    "-i",
                    tone,
                    "-af",
                    loud ? "volume=-6dB" : "volume=-15dB",
                    "-metadata",
                    QString("album=%1").arg(album),
                    "-metadata",
                    "album_artist=Band",
                    "-metadata",
                    QString("track=%1").arg(t),
                    "-metadata",
                    QString("title=%1 %2").arg(album).arg(t),
                    "-metadata",
                    "artist=Band",
                    "-metadata",
                    loud ? "REPLAYGAIN_TRACK_GAIN=-3.00 dB" : "REPLAYGAIN_TRACK_GAIN=+6.00 dB",
                    "-metadata",
                    "REPLAYGAIN_ALBUM_GAIN=-1.50 dB",
                    dir.filePath(name)};
                if (!fakes::runFfmpeg(args)) GTEST_SKIP() << "ffmpeg missing or failed";
                names << name;
            }
        }
        list.folder = dir.path() + "/";
        list.folderOfLister = list.folder;
        list.setEntries(names);
    }

    QTemporaryDir dir;
    library::FileList list;
};

TEST_F(TwoAlbums, TheAlbumsTracksJoinGapless_TheAlbumsMix) {
    const int rate = 44100;
    const Rendered r = renderList(list, rate, albumMix(true));
    ASSERT_EQ(r.tracks.size(), 4u);
    const std::int64_t song = 4 * rate, lead = std::lround(kMixStart * rate);
    const std::int64_t expected[] = {0, song, 2 * song - lead, 3 * song - lead};
    for (std::size_t t = 0; t < 4; ++t)
        EXPECT_NEAR(double(r.tracks[t].startFrame - r.latency - expected[t]) * 1000.0 / rate, 0,
                    1.0)
            << "track " << t + 1;
    EXPECT_EQ(r.tracks[0].title, "First 1") << "the title tag";
    EXPECT_EQ(r.tracks[0].performer, "Band");
}

TEST_F(TwoAlbums, AlbumGainKeepsTheQuietAndLoudTracksApart) {
    const int rate = 44100;
    MixSettings mix = albumMix(true);
    mix.music.loudnessMatch = true;
    const Rendered r = renderList(list, rate, mix);
    ASSERT_EQ(r.tracks.size(), 4u);
    // The middle of each track, away from the joins and the mix.
    auto middle = [&](std::size_t t) {
        const std::int64_t from = r.tracks[t].startFrame + rate;
        return levelDb(r.sound, from, from + rate);
    };
    // In Random each song takes its track gain: all four come out level (the quiet tracks'
    // gains are 9 dB above the loud ones').
    MixSettings random = mix;
    random.order = Order::random;
    const Rendered shuffled = renderList(list, rate, random);
    ASSERT_EQ(shuffled.tracks.size(), 4u);
    std::vector<double> levels;
    for (std::size_t t = 0; t < 4; ++t) {
        const std::int64_t from = shuffled.tracks[t].startFrame + rate;
        levels.push_back(levelDb(shuffled.sound, from, from + rate));
        std::printf("random, %s: %.2f dB\n", qPrintable(shuffled.tracks[t].title), levels.back());
        EXPECT_NEAR(levels.back(), levels.front(), 0.5) << "at its track gain";
    }

    for (std::size_t album : {0u, 2u}) {
        const double quiet = middle(album), loud = middle(album + 1);
        std::printf(
            "album %zu with the album gain: quiet %.2f dB, loud %.2f dB, apart %.2f dB "
            "(as mastered 9.00)\n",
            album / 2 + 1, quiet, loud, loud - quiet);
        EXPECT_NEAR(loud - quiet, 9.0, 0.5);
        // The loud track's album gain is 1.5 dB above its track gain.
        EXPECT_NEAR(loud - levels.front(), 1.5, 0.5) << "the loud track at its album gain";
    }
}

}  // namespace
