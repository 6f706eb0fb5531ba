// The player rendered offline: tone songs in a folder, each in one channel (even songs left,
// odd songs right) so consecutive songs never share a channel and every onset can be read off
// the rendered samples.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <numbers>

#include "library/file_list.h"
#include "platform/audio/manual_engine.h"
#include "platform/random.h"
#include "render/offline_session.h"
#include "tests/fakes/fake_settings_store.h"
#include "tests/fakes/wav_fixture.h"

using namespace render;

namespace {

constexpr int kRate = 44100;

class OfflineSessionTest : public ::testing::Test {
  protected:
    // Song `index` as a WAV of `seconds`: a cosine in one channel, silence in the other.
    QString writeTone(int index, double seconds) {
        const QString name = QStringLiteral("t%1.wav").arg(index);
        const int frames = static_cast<int>(std::lround(seconds * kRate));
        const double hz = 300 + 100 * index;
        EXPECT_TRUE(fakes::writeWav16(dir.filePath(name), kRate, 2, frames, [=](int i, int c) {
            if (c != index % 2) return 0;
            return static_cast<int>(
                std::lround(8000 * std::cos(2 * std::numbers::pi * hz * i / kRate)));
        }));
        return name;
    }

    void useFolder() {
        list.folder = dir.path() + "/";
        list.folderOfLister = list.folder;
    }

    std::vector<CueTrack> render(const MixSettings& mix, std::uint64_t seed = 1) {
        platform::FastRandom random(seed);
        OfflineSession session(list, *engine, random, mix, events);
        return session.run(
            [this](const float* s, std::size_t n) { sound.insert(sound.end(), s, s + 2 * n); });
    }

    std::int64_t frames() const { return static_cast<std::int64_t>(sound.size() / 2); }
    // One past the last frame that sounds in either channel.
    std::int64_t soundEnd() const {
        std::int64_t f = frames();
        while (f > 0 && sound[static_cast<std::size_t>(2 * f - 2)] == 0 &&
               sound[static_cast<std::size_t>(2 * f - 1)] == 0)
            --f;
        return f;
    }

    // Frames where channel `c` starts to sound after at least 0.1 s of silence.
    std::vector<std::int64_t> onsets(int c) const {
        std::vector<std::int64_t> out;
        std::int64_t quiet = kRate;
        for (std::int64_t f = 0; f < frames(); ++f) {
            const bool sounds = std::abs(sound[static_cast<std::size_t>(2 * f + c)]) > 1e-6f;
            if (sounds && quiet >= kRate / 10) out.push_back(f);
            quiet = sounds ? 0 : quiet + 1;
        }
        return out;
    }

    // Every song's onset in order of the songs (alternating channels).
    std::vector<std::int64_t> songOnsets() const {
        const auto left = onsets(0), right = onsets(1);
        std::vector<std::int64_t> all;
        all.insert(all.end(), left.begin(), left.end());
        all.insert(all.end(), right.begin(), right.end());
        std::sort(all.begin(), all.end());
        return all;
    }

    QTemporaryDir dir;
    library::FileList list;
    fakes::FakeSettingsStore settings;
    std::unique_ptr<platform::audio::ManualEngine> engine =
        platform::audio::openManualEngine(settings, kRate);
    SessionEvents events;
    std::vector<float> sound;
};

double ms(std::int64_t frames) {
    return 1000.0 * static_cast<double>(frames) / kRate;
}

}  // namespace

// Songs whose mix points fall on the timer's ticks, and songs whose mix points fall between
// them: either way the next song is scheduled at its mix point's frame.
struct MixCase {
    const char* name;
    double seconds;
    double toleranceMs;
};

class OfflineSessionMixPoints : public OfflineSessionTest,
                                public ::testing::WithParamInterface<MixCase> {};

TEST_P(OfflineSessionMixPoints, EachSongHeardFromItsMixPoint_CueAtItsOnset) {
    const MixCase c = GetParam();
    QStringList names;
    for (int i = 0; i < 4; ++i) names << writeTone(i, c.seconds);
    useFolder();
    list.setEntries(names);

    MixSettings mix;
    mix.mixStart = 3;
    mix.mixLength = 2;
    const auto tracks = render(mix);

    ASSERT_EQ(tracks.size(), 4u);
    const auto heard = songOnsets();
    ASSERT_EQ(heard.size(), 4u);
    // The first song from the first frame, after the master stage's look-ahead.
    EXPECT_EQ(heard[0], engine->latencyFrames());
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "song " << i);
        EXPECT_EQ(tracks[i].title, QStringLiteral("t%1").arg(i));
        EXPECT_EQ(tracks[i].file, dir.filePath(names[static_cast<int>(i)]));
        // The cue's frame is the first frame heard (the gain ramp's first sample is 0).
        EXPECT_NEAR(ms(tracks[i].startFrame), ms(heard[i]), 1.0);
        if (i == 0) continue;
        const double mixPointMs = ms(heard[i - 1]) + 1000.0 * (c.seconds - mix.mixStart);
        std::printf("[ measured ] %s song %zu: onset %+.3f ms from its mix point\n", c.name, i,
                    ms(heard[i]) - mixPointMs);
        EXPECT_GE(ms(heard[i]) - mixPointMs, -1.0);
        EXPECT_LE(ms(heard[i]) - mixPointMs, c.toleranceMs);
    }
    // The last song plays to its end, and the run stops on the tick after it.
    EXPECT_NEAR(ms(soundEnd()), ms(heard[3]) + 1000.0 * c.seconds, 1.0);
    EXPECT_LE(ms(frames()), ms(soundEnd()) + 100.0);
}

INSTANTIATE_TEST_SUITE_P(Durations, OfflineSessionMixPoints,
                         ::testing::Values(MixCase{"OnTicks", 8.0, 1.0},
                                           MixCase{"BetweenTicks", 8.0437, 1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OfflineSessionTest, UnplayableFileSkippedAndReported_LikeLivePlayback) {
    const QString a = writeTone(0, 6), c = writeTone(1, 6);
    QFile broken(dir.filePath("b.wav"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a sound file at all");
    broken.close();
    useFolder();
    list.setEntries({a, "b.wav", c});
    QStringList skipped;
    events.unplayable = [&](const QString& file, const QString&) { skipped << file; };

    MixSettings mix;
    mix.mixStart = 2;
    mix.mixLength = 1;
    const auto tracks = render(mix);

    EXPECT_EQ(skipped, QStringList{dir.filePath("b.wav")});
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[1].title, "t1");
    // A skipped file is found at the mix point's tick; the next playable song starts on it.
    EXPECT_GE(ms(tracks[1].startFrame), 4000.0);
    EXPECT_LE(ms(tracks[1].startFrame), 4106.0);
}

TEST_F(OfflineSessionTest, LoopEndsWhereTheListComesRound_LastSongFadesOut) {
    useFolder();
    list.setEntries({writeTone(0, 6), writeTone(1, 6)});
    MixSettings mix;
    mix.mixStart = 2;
    mix.mixLength = 1;
    mix.loop = true;
    const auto tracks = render(mix);

    ASSERT_EQ(tracks.size(), 2u) << "the first song is not started a second time";
    // Song 1 from 4 s; its mix point at 8 s; it fades over about a second instead of playing on.
    EXPECT_GT(ms(frames()), 8000.0);
    EXPECT_LT(ms(frames()), 9500.0);
}

TEST_F(OfflineSessionTest, RandomOrderFollowsTheSeed_EverySongOnce) {
    QStringList names;
    for (int i = 0; i < 6; ++i) names << writeTone(i, 3.5);
    useFolder();
    list.setEntries(names);
    MixSettings mix;
    mix.order = Order::random;
    mix.mixStart = 1;
    mix.mixLength = 0.5;
    auto order = [&](std::uint64_t seed) {
        sound.clear();
        QStringList titles;
        for (const auto& t : render(mix, seed)) titles << t.title;
        return titles;
    };
    const QStringList first = order(7);
    EXPECT_EQ(order(7), first);
    QStringList sorted = first;
    sorted.sort();
    EXPECT_EQ(sorted, (QStringList{"t0", "t1", "t2", "t3", "t4", "t5"}));
}

TEST_F(OfflineSessionTest, StopAskedEndsTheRunAtOnce) {
    useFolder();
    list.setEntries({writeTone(0, 30)});
    int ticks = 0;
    events.stopRequested = [&] { return ++ticks == 5; };
    EXPECT_THROW(render(MixSettings{}), Interrupted);
    EXPECT_NEAR(ms(frames()), 500, 1.0);
}
