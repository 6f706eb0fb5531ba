// Files that must neither block the caller nor eat memory: a FIFO or a device given as a song,
// an MP3 followed by a gigabyte of zeros, a damaged soundfont. Each is refused, or plays to the
// end of its audio, at once and on every backend alike.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/audio/audio_system.h"
#include "platform/audio/decoder.h"
#include "platform/audio/duration_probe.h"
#include "platform/audio/engine_graph.h"
#include "platform/audio/manual_engine.h"
#include "platform/audio/soundfont.h"
#include "tests/platform/audio/audio_test_support.h"

using namespace platform::audio;
using namespace audiotest;

namespace {

constexpr int kRate = 48000;
// What "at once" means for a handler: far above the real cost, far below a hang.
constexpr double kPromptSeconds = 1.0;
// Rendering seconds of sound offline, and the memory of one open decoder, with room for the
// sanitizer build (its allocator keeps freed blocks a while). Reading through a gigabyte of
// zeros once took tens of seconds and, in the demuxer's buffer, most of a gigabyte.
constexpr double kRenderSeconds = 5.0;
constexpr double kDecoderMb = 256.0;

double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Resident memory of this process, MB.
double residentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// `name` copied into `dir` and grown with zeros to `bytes` (a sparse file: no disk used).
QString withZeroTail(const QTemporaryDir& dir, const char* name, qint64 bytes) {
    const QString path = dir.filePath(QStringLiteral("tail_") + name);
    QFile::remove(path);
    if (!QFile::copy(fixture(name), path)) return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.resize(bytes)) return {};
    return path;
}

void waitForDecodeThreadsToEnd() {
    const auto t0 = std::chrono::steady_clock::now();
    while (decodeThreadsRunning() > 0 && secondsSince(t0) < 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(EngineHostileFiles, FifoOrDevice_IsRefusedAtOnceNotOpenedForGood) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("song.mp3");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString midiFifo = dir.filePath("song.mid");
    ASSERT_EQ(mkfifo(QFile::encodeName(midiFifo).constData(), 0600), 0);
    const QString wavFifo = dir.filePath("song.wav");
    ASSERT_EQ(mkfifo(QFile::encodeName(wavFifo).constData(), 0600), 0);
    fakes::FakeSettingsStore settings;
    auto engine = openManualEngine(settings, kRate);
    for (const QString& path : {fifo, midiFifo, wavFifo, QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(path.toStdString());
        const auto t0 = std::chrono::steady_clock::now();
        try {
            probeDuration(path);
            ADD_FAILURE() << "probed";
        } catch (const AudioError& e) {
            EXPECT_NE(std::string(e.what()).find("Not a regular file"), std::string::npos)
                << e.what();
        }
        auto g = engine->create();
        EXPECT_THROW(g->open(path), AudioError);
        // The header check that decides whether FFmpeg is needed reads nothing from it either.
        EXPECT_EQ(wavDecoderRate(path.toStdString()), 0);
        EXPECT_THROW(openWavDecoder(path.toStdString(), kRate), AudioError);
        EXPECT_LT(secondsSince(t0), kPromptSeconds);
    }
}

TEST(EngineHostileFiles, MpegWithAGigabyteOfZeros_EndsWithItsAudioInBoundedTimeAndMemory) {
    QTemporaryDir dir;
    fakes::FakeSettingsStore settings;
    auto engine = openManualEngine(settings, kRate);
    // With a frame count in its first frame, and without (timed by walking its frames).
    for (const char* name : {"mp3_cbr_info.mp3", "mp3_vbr_noheader.mp3", "mp2_192k.mp2"}) {
        SCOPED_TRACE(name);
        const QString path = withZeroTail(dir, name, qint64(1) << 30);
        ASSERT_FALSE(path.isEmpty());
        const double before = residentMb();
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_NEAR(probeDuration(path), 4.25, 0.05);
        auto g = engine->create();
        g->open(path);
        EXPECT_NEAR(g->duration(), 4.25, 0.05);
        EXPECT_LT(secondsSince(t0), kPromptSeconds) << "probe and render";

        // Plays its audio and ends there, not a gigabyte later.
        const auto playAt = std::chrono::steady_clock::now();
        g->run();
        double level = 0;
        for (int block = 0; block < 60 && g->position() < g->duration(); ++block) {
            const auto out = render(*engine, kRate / 10);
            level = std::max(level, rms(out, 0, kRate / 10));
        }
        EXPECT_GE(g->position(), g->duration());
        EXPECT_LT(secondsSince(playAt), kRenderSeconds) << "rendering 4.25 s of sound";
        EXPECT_GT(level, 0.2);
        EXPECT_LT(residentMb() - before, kDecoderMb) << "memory while the decoder is still open";

        const auto stopAt = std::chrono::steady_clock::now();
        g->stop();
        g.reset();
        EXPECT_LT(secondsSince(stopAt), kPromptSeconds) << "stop and reset";
        waitForDecodeThreadsToEnd();
        EXPECT_EQ(decodeThreadsRunning(), 0);
    }
}

TEST(EngineHostileFiles, ResetWhileTheDecoderReads_ReturnsAtOnceAndTheThreadEndsByItself) {
    // On a real-time backend the decoder runs ahead of the sound; a reset lets it go without
    // waiting for it, and it ends on its own.
    QTemporaryDir dir;
    const QString path = withZeroTail(dir, "mp3_cbr_noheader.mp3", qint64(1) << 30);
    ASSERT_FALSE(path.isEmpty());
    fakes::FakeSettingsStore settings;
    auto system = openAudioSystem(settings, Backend::null);
    for (int i = 0; i < 20; ++i) {
        auto g = system->create();
        g->open(path);
        g->run();
        if (i % 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto t0 = std::chrono::steady_clock::now();
        g->stop();
        g.reset();
        EXPECT_LT(secondsSince(t0), kPromptSeconds);
    }
    waitForDecodeThreadsToEnd();
    EXPECT_EQ(decodeThreadsRunning(), 0);
}

TEST(EngineHostileFiles, DamagedSoundfont_MidiFailsItsStartOnEveryBackend) {
    const std::string good = findSoundfont({}).path;
    if (good.empty()) GTEST_SKIP() << "no General MIDI soundfont installed";
    QTemporaryDir dir;
    QFile in(QString::fromStdString(good));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"cut in half", bytes.left(bytes.size() / 2)},
        {"cut inside its preset tables", bytes.left(bytes.size() - 100)},
        {"not a soundfont", QByteArray("RIFF\x10\x00\x00\x00WAVEfmt ", 16).repeated(64)},
    };
    EXPECT_EQ(soundfontDamage(good), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString sf2 = dir.filePath("damaged.sf2");
        writeBytes(sf2, c.bytes);
        EXPECT_NE(soundfontDamage(sf2.toStdString()), "");
        fakes::FakeSettingsStore settings;
        settings.values[{"Blendwave", "Setting", "soundfont"}] = sf2;
        for (Backend backend : {Backend::manual, Backend::null}) {
            auto system = openAudioSystem(settings, backend);
            auto g = system->create();
            try {
                g->open(fixture("midi_scale.mid"));
                g->run();
                ADD_FAILURE() << "a MIDI file started with a damaged soundfont";
            } catch (const AudioError& e) {
                EXPECT_NE(std::string(e.what()).find("damaged"), std::string::npos) << e.what();
            }
            EXPECT_EQ(g->position(), 0.0);
        }
    }
}

}  // namespace
