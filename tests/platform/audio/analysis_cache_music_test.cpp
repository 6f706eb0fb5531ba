// The loudness over time and the beat kept in the analysis cache: read back as stored, and a
// file that does not hold them sensibly (an older format, counts that do not match, values out
// of range) is ignored, so the song is analysed again.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include "platform/audio/analysis_cache.h"
#include "tests/fakes/wav_fixture.h"

using namespace platform::audio;

namespace {

SongAnalysis withMusic() {
    SongAnalysis a;
    a.audibleStartSeconds = 0.5;
    a.audibleEndSeconds = 9.5;
    a.durationSeconds = 10;
    a.silent = false;
    a.loudnessLufs = -12;
    a.peakDbfs = -1;
    a.introSeconds = 1.5;
    a.outroSeconds = 8;
    for (int i = 0; i < 100; ++i) a.envelope.lufs.push_back(i < 5 ? kEnvelopeFloorLufs : -12.5f);
    a.beat.bpm = 120;
    a.beat.confidence = 0.9;
    a.beat.firstDownbeat = 2;
    for (int i = 0; i < 18; ++i) a.beat.beatsSeconds.push_back(0.5 + 0.5 * i);
    return a;
}

struct CacheFixture : testing::Test {
    QTemporaryDir dir;
    AnalysisCache cache{dir.filePath("cache")};
    FileStamp stamp;
    QByteArray stored;

    void SetUp() override {
        const QString song = dir.filePath("s.wav");
        ASSERT_TRUE(fakes::writeWav16(song, 8000, 1, 8000, [](int, int) { return 0; }));
        stamp = *stampOf(song);
        ASSERT_TRUE(cache.store(stamp, withMusic()));
        QFile f(cache.fileFor(stamp.path));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        stored = f.readAll();
    }
    // The stored file with one line replaced.
    bool loadsWith(const QByteArray& key, const QByteArray& value) {
        QList<QByteArray> lines = stored.split('\n');
        bool found = false;
        for (QByteArray& line : lines)
            if (line.startsWith(key + "=")) {
                line = key + "=" + value;
                found = true;
            }
        EXPECT_TRUE(found) << key.toStdString();
        QFile f(cache.fileFor(stamp.path));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(lines.join('\n'));
        f.close();
        return cache.load(stamp).has_value();
    }
};

TEST_F(CacheFixture, EnvelopeAndBeatReadBackAsStored) {
    const auto back = cache.load(stamp);
    ASSERT_TRUE(back);
    const SongAnalysis a = withMusic();
    EXPECT_EQ(back->introSeconds, a.introSeconds);
    EXPECT_EQ(back->outroSeconds, a.outroSeconds);
    EXPECT_EQ(back->envelope.lufs, a.envelope.lufs);
    EXPECT_EQ(back->beat.bpm, 120);
    EXPECT_EQ(back->beat.confidence, 0.9);
    EXPECT_EQ(back->beat.firstDownbeat, 2);
    EXPECT_EQ(back->beat.beatsPerBar, 4);
    EXPECT_EQ(back->beat.beatsSeconds, a.beat.beatsSeconds);
}

TEST_F(CacheFixture, AnalysisWithoutMusicReadsBackUnknown) {
    SongAnalysis plain = withMusic();
    plain.introSeconds = plain.outroSeconds = NAN;
    plain.envelope = {};
    plain.beat = {};
    ASSERT_TRUE(cache.store(stamp, plain));
    const auto back = cache.load(stamp);
    ASSERT_TRUE(back);
    EXPECT_TRUE(std::isnan(back->introSeconds));
    EXPECT_TRUE(back->envelope.lufs.empty());
    EXPECT_EQ(back->beat.bpm, 0);
    EXPECT_TRUE(back->beat.beatsSeconds.empty());
}

TEST_F(CacheFixture, OlderFormatIsAnalysedAgain) {
    // The last format held the same first lines; read as this one it would lack the music.
    QByteArray older = stored;
    older.replace("blendwave-analysis 3", "blendwave-analysis 2");
    QFile f(cache.fileFor(stamp.path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(older);
    f.close();
    EXPECT_FALSE(cache.load(stamp));
}

struct Damage {
    const char* key;
    const char* value;
};

TEST_F(CacheFixture, DamagedMusicIsIgnored) {
    ASSERT_TRUE(loadsWith("bpm", "120")) << "the fixture itself loads";
    for (const Damage& d : {
             Damage{"envelope", "4000000000 -12 -12"},  // a huge count
             Damage{"envelope", "3 -12 -12"},           // fewer values than counted
             Damage{"envelope", "2 -12 nan"},
             Damage{"envelope", "2 -12 1e9"},
             Damage{"envelope", "-1"},
             Damage{"envelope", ""},
             Damage{"beats", "999999999999 1"},
             Damage{"beats", "2 -0.5 1"},  // negative
             Damage{"beats", "2 1 1"},     // not rising
             Damage{"beats", "2 1 11"},    // past the song's end
             Damage{"beats", "2 1 inf"},
             Damage{"bpm", "nan"},
             Damage{"bpm", "-120"},
             Damage{"bpm", "100000"},
             Damage{"beatconfidence", "1.5"},
             Damage{"beatconfidence", "-0.1"},
             Damage{"downbeat", "7"},
             Damage{"downbeat", "-2"},
             Damage{"beatsperbar", "0"},
             Damage{"beatsperbar", "2147483648"},
             Damage{"intro", "-1"},
             Damage{"intro", "nan"},
             Damage{"outro", "20"},
             Damage{"outro", "1"},  // before the intro
         })
        EXPECT_FALSE(loadsWith(d.key, d.value)) << d.key << "=" << d.value;
}

TEST_F(CacheFixture, BeatCountPastTheSongsLengthIsIgnored) {
    // Ten seconds hold at most a hundred and one beats.
    QByteArray many = "102";
    for (int i = 0; i < 102; ++i) many += " " + QByteArray::number(0.05 + i * 0.09, 'f', 4);
    EXPECT_FALSE(loadsWith("beats", many));
}

}  // namespace
