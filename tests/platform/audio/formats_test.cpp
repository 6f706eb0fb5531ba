// Every kind of file the file list offers: its length from the probe and from RenderFile, and
// that it plays to its end; bad files give an AudioError and leave the engine working.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>
#include <random>

#include "platform/audio/audio_system.h"
#include "platform/audio/container_length.h"
#include "platform/audio/duration_probe.h"
#include "platform/audio/manual_engine.h"
#include "tests/platform/audio/audio_test_support.h"

using namespace platform::audio;
using namespace audiotest;

namespace {

// Opens fixtures and files built byte by byte, and compares the length each source reports: the
// duration probe, the container's own headers and an opened graph. Graphs are then played on a
// manually stepped engine, where time passes only as blocks are rendered, so the end of a song can
// be measured without waiting for it. Damaged, missing and unreadable files must throw an
// AudioError, and the same engine must still play a good file afterwards. The last tests cover a
// file deleted after it was opened and the choice of backend by environment variable.
constexpr int kRate = 48000;

struct Played {
    double secondsUntilEnd = 0;  // rendered until the position first read >= the duration
    double level = 0;            // RMS of the left channel over what was rendered
};

// Runs the graph and renders 10 ms blocks until its position reaches its duration. The measured
// end is therefore rounded up to a whole block.
Played playToEnd(ManualEngine& engine, AudioGraph& g) {
    g.run();
    const std::size_t block = kRate / 100;
    // A graph whose position never gets there stops the loop here instead of hanging the test: a
    // 4.25 s song is given up after 10.5 s, which the callers' length checks then report.
    const double limit = g.duration() * 2 + 2;
    Played p;
    double sum = 0;
    std::size_t frames = 0;
    while (g.position() < g.duration() && frames < limit * kRate) {
        const auto out = render(engine, block);
        // The rendered sound is interleaved stereo, so the even indices are the left channel.
        for (std::size_t i = 0; i < block; ++i) sum += double(out[2 * i]) * out[2 * i];
        frames += block;
    }
    p.secondsUntilEnd = double(frames) / kRate;
    // With a duration of 0 no block is rendered, and the lower bound of 1 avoids dividing 0 by 0.
    p.level = std::sqrt(sum / std::max<std::size_t>(1, frames));
    return p;
}

TEST(EngineFormats, EveryFixture_PlaysAndReportsItsLengthWithin50ms) {
    const auto manifest = fixtureManifest();
    // Without this floor an empty or missing manifest would let the loop below pass without
    // checking a single file.
    ASSERT_GE(manifest.size(), 20u) << "fixtures missing in " << fixtureDir().toStdString();
    fakes::FakeSettingsStore settings;
    auto engine = openManualEngine(settings, kRate);
    for (const auto& [name, truth] : manifest) {
        SCOPED_TRACE(name.toStdString());
        const QString path = fixtureDir() + "/" + name;
        EXPECT_NEAR(probeDuration(path), truth, 0.05);
        auto g = engine->create();
        g->open(path);
        EXPECT_NEAR(g->duration(), truth, 0.05);
        const Played p = playToEnd(*engine, *g);
        // The sound runs out where the duration says (to the 10 ms render block).
        EXPECT_NEAR(p.secondsUntilEnd, g->duration(), 0.05);
        // A decoder that gave only silence could still end on time, so the length checks alone
        // would not notice it.
        EXPECT_GT(p.level, 0.01);
        g->stop();
    }
}

// What the container keeps, read without FFmpeg. `cut`: the file's first bytes only, as a
// download stopped short leaves it.
std::optional<double> containerLengthOf(const QString& path, qint64 cut = -1) {
    // A fixture that cannot be opened gives nullopt too, the same answer as a container the
    // readers do not know.
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = in.readAll();
    // The default of -1 keeps the whole file, while 0 is a real cut that leaves an empty one.
    if (cut >= 0) bytes.truncate(cut);
    QTemporaryDir dir;
    const QString copy = dir.filePath("copy");
    writeBytes(copy, bytes);
    const int fd = ::open(QFile::encodeName(copy).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // The size passed is that of the shortened copy, so the reader is told how much is really
    // there and not how long the file once was.
    auto seconds = readContainerLength(fd, static_cast<std::uint64_t>(bytes.size()));
    ::close(fd);
    return seconds;
}

TEST(EngineFormats, TodaysFormats_LengthComesFromTheContainersOwnHeaders) {
    for (const char* name :
         {"flac_s16.flac", "flac_mono_24.flac", "vorbis.ogg", "flac_in_ogg.oga", "opus.opus",
          "mp4_aac.m4a", "wavpack.wv", "aac_adts.aac", "wav_u8.wav", "wav_s16.wav", "wav_s24.wav",
          "wav_s32.wav", "wav_float.wav", "wav_mono_22050.wav", "wav_6ch_48k.wav"}) {
        SCOPED_TRACE(name);
        const auto seconds = containerLengthOf(fixture(name));
        // Asserted before the value is read, since dereferencing an empty optional is undefined.
        ASSERT_TRUE(seconds.has_value());
        EXPECT_NEAR(*seconds, 4.25, 0.05);
    }
    // Files the readers do not know are left to FFmpeg, and so are compressed WAVs.
    for (const char* name : {"wav_adpcm_ms.wav", "wav_adpcm_ima.wav", "aiff_s16.aiff", "wma_v2.wma",
                             "mp3_cbr_info.mp3"})
        EXPECT_FALSE(containerLengthOf(fixture(name)).has_value()) << name;
}

TEST(EngineFormats, TodaysFormatsCutShort_GiveNoLengthOrASaneOne) {
    // Cut anywhere, a file never crashes the readers or claims more than it held.
    for (const char* name : {"flac_s16.flac", "vorbis.ogg", "opus.opus", "mp4_aac.m4a",
                             "wavpack.wv", "aac_adts.aac", "wav_s16.wav"}) {
        SCOPED_TRACE(name);
        const qint64 size = QFileInfo(fixture(name)).size();
        // The cuts run from an empty file through ones ending in or near the headers to one that
        // lacks only its last byte.
        for (qint64 cut : {qint64(0), qint64(4), qint64(27), qint64(100), size / 3, size - 1}) {
            const auto seconds = containerLengthOf(fixture(name), cut);
            // Giving no length is an accepted answer for a cut file; only a length above the full
            // song's 4.25 s, plus the tolerance, fails.
            if (seconds) {
                EXPECT_LE(*seconds, 4.25 + 0.05) << "cut at " << cut;
            }
        }
    }
    // Raw AAC counts the frames it still has; a cut Ogg file has no last page to read.
    const qint64 adts = QFileInfo(fixture("aac_adts.aac")).size();
    // Half the bytes hold about half of 4.25 s, near 2.13 s. A missing length becomes 0 here and
    // fails the check.
    EXPECT_NEAR(containerLengthOf(fixture("aac_adts.aac"), adts / 2).value_or(0), 2.15, 0.1);
    EXPECT_FALSE(containerLengthOf(fixture("vorbis.ogg"), 9000).has_value());
}

// A WAV file's bytes: "RIFF", "WAVE", then the chunks as given.
QByteArray riffWave(const std::vector<std::pair<QByteArray, QByteArray>>& chunks,
                    qint64 dataSizeOverride = -1) {
    // Writes the low n bytes of v, lowest first, as RIFF stores its numbers: 4000 in four bytes
    // becomes a0 0f 00 00.
    auto le = [](quint32 v, int n) {
        QByteArray b;
        for (int i = 0; i < n; ++i) b.append(char(v >> (8 * i) & 0xff));
        return b;
    };
    QByteArray body = "WAVE";
    for (const auto& [id, bytes] : chunks) {
        // The override changes only the size the data chunk declares, not the bytes written, which
        // is how a chunk that runs past the end is made. It is 64 bits wide so that 0xffffffff
        // stays positive and is not taken for the -1 that means no override.
        const bool data = id == "data";
        body +=
            id +
            le(data && dataSizeOverride >= 0 ? quint32(dataSizeOverride) : quint32(bytes.size()),
               4) +
            bytes;
        // RIFF chunks start on even offsets. The pad byte is not counted in the chunk's declared
        // size: "abc" declares 3 bytes and takes up 4.
        if (bytes.size() % 2) body += '\0';
    }
    // The outer size counts "WAVE" and the chunks, but not the 8 bytes of "RIFF" and the size
    // itself.
    return "RIFF" + le(quint32(body.size()), 4) + body;
}

QByteArray waveFormat(int tag, int channels, int rate, int bits) {
    QByteArray f;
    auto put = [&f](quint32 v, int n) {
        for (int i = 0; i < n; ++i) f.append(char(v >> (8 * i) & 0xff));
    };
    // Bytes per frame over all channels: 2 channels of 16 bits give 4, and 1 channel of 24 bits
    // gives 3.
    const int align = channels * bits / 8;
    put(quint32(tag), 2), put(quint32(channels), 2), put(quint32(rate), 4);
    put(quint32(rate * align), 4), put(quint32(align), 2), put(quint32(bits), 2);
    if (tag == 0xfffe) {  // extensible: valid bits, channel mask, PCM's sub-format GUID
        // The 22 is the number of bytes that follow it: 2 for the valid bits, 4 for the channel
        // mask and 16 for the GUID.
        put(22, 2), put(quint32(bits), 2), put(0, 4);
        f += QByteArray::fromHex("0100000000001000800000aa00389b71");
    }
    return f;
}

std::optional<double> containerLengthOfBytes(const QByteArray& bytes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("file.wav");
    writeBytes(path, bytes);
    return containerLengthOf(path);
}

TEST(EngineFormats, WavLength_IsTheDataChunksFramesOverTheRate) {
    const QByteArray frames1000(4000, '\1');  // 1000 stereo 16-bit frames
    // The expected seconds are whole frames over the rate. Stereo 16-bit: 4,000 bytes / 4 = 1,000
    // frames, at 8,000 Hz 0.125 s; two stray bytes make 4,002, still 1,000 whole frames. Mono
    // 24-bit: 4,800 / 3 = 1,600 frames, at 16,000 Hz 0.1 s. An empty optional means the reader
    // must give no length.
    struct Case {
        const char* what;
        QByteArray file;
        std::optional<double> seconds;
    } cases[] = {
        {"PCM", riffWave({{"fmt ", waveFormat(1, 2, 8000, 16)}, {"data", frames1000}}), 0.125},
        {"an odd chunk before the data",
         riffWave({{"fmt ", waveFormat(1, 2, 8000, 16)}, {"LIST", "abc"}, {"data", frames1000}}),
         0.125},
        {"extensible 24-bit mono",
         riffWave({{"fmt ", waveFormat(0xfffe, 1, 16000, 24)}, {"data", QByteArray(4800, '\1')}}),
         0.1},
        {"float", riffWave({{"fmt ", waveFormat(3, 2, 8000, 32)}, {"data", QByteArray(8000, 0)}}),
         0.125},
        {"a half frame at the end is not counted",
         riffWave({{"fmt ", waveFormat(1, 2, 8000, 16)}, {"data", frames1000 + "xy"}}), 0.125},
        {"ADPCM", riffWave({{"fmt ", waveFormat(2, 2, 8000, 4)}, {"data", frames1000}}),
         std::nullopt},
        {"data before the format",
         riffWave({{"data", frames1000}, {"fmt ", waveFormat(1, 2, 8000, 16)}}), std::nullopt},
        {"data running past the end",
         riffWave({{"fmt ", waveFormat(1, 2, 8000, 16)}, {"data", frames1000}}, 8000),
         std::nullopt},
        {"data of unknown size",
         riffWave({{"fmt ", waveFormat(1, 2, 8000, 16)}, {"data", frames1000}}, 0xffffffff),
         std::nullopt},
        {"no data chunk", riffWave({{"fmt ", waveFormat(1, 2, 8000, 16)}}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto seconds = containerLengthOfBytes(c.file);
        // Stops the test on a mismatch, so that below both optionals are known to hold a value or
        // neither does.
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value());
        if (seconds) {
            EXPECT_DOUBLE_EQ(*seconds, *c.seconds);
        }
    }
}

TEST(EngineFormats, DamagedFramesInTheMiddle_AreSkippedAndPlaybackGoesOn) {
    fakes::FakeSettingsStore settings;
    auto engine = openManualEngine(settings, kRate);
    auto g = engine->create();
    g->open(fixture("mp3_damaged_middle.mp3"));
    EXPECT_NEAR(g->duration(), 4.25, 0.05);
    const Played p = playToEnd(*engine, *g);
    // The damaged frames must not shorten the song: playback has to reach the full length, not
    // stop where the damage begins.
    EXPECT_NEAR(p.secondsUntilEnd, 4.25, 0.1);
    EXPECT_GT(p.level, 0.1);
}

TEST(EngineFormats, NoSoundfont_OnlyMidiFilesAreRefused) {
    fakes::FakeSettingsStore settings;
    // The engine opens even with a soundfont path that does not exist; the error is due only when
    // a MIDI file is opened, and it must name this path.
    settings.values[{"Blendwave", "Setting", "soundfont"}] = "/nonexistent/gm.sf2";
    auto engine = openManualEngine(settings, kRate);
    auto midi = engine->create();
    try {
        midi->open(fixture("midi_scale.mid"));
        // Reached only when open did not throw, which would otherwise let the test pass unnoticed.
        ADD_FAILURE() << "a MIDI file played without its soundfont";
    } catch (const AudioError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/gm.sf2"), std::string::npos) << e.what();
    }
    auto wav = engine->create();
    EXPECT_NO_THROW(wav->open(fixture("wav_s16.wav")));
    // The probe needs no soundfont.
    EXPECT_NEAR(probeDuration(fixture("midi_scale.mid")), 6.0, 0.05);
}

TEST(EngineFormats, BadInput_IsAnAudioErrorAndTheNextFileStillPlays) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A fixed seed makes the garbage the same on each run, so a failing case can be repeated.
    std::mt19937 random(7);
    auto noise = [&](int n) {
        QByteArray b(n, 0);
        for (char& c : b) c = static_cast<char>(random());
        return b;
    };
    QFile wav(fixture("wav_s16.wav")), mp3(fixture("mp3_cbr_noheader.mp3"));
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly) && mp3.open(QIODevice::ReadOnly));
    const QByteArray wavBytes = wav.readAll(), mp3Bytes = mp3.readAll();

    struct Case {
        const char* what;
        QString path;
    };
    std::vector<Case> cases;
    // Writes the bytes under the given name and adds the path to the cases. The extension matters,
    // since several cases are contents that do not fit their file's name.
    auto file = [&](const char* what, const char* name, const QByteArray& bytes) {
        writeBytes(dir.filePath(name), bytes);
        cases.push_back({what, dir.filePath(name)});
    };
    cases.push_back({"missing file", dir.filePath("missing.mp3")});
    QDir(dir.path()).mkdir("folder.mp3");
    cases.push_back({"a folder", dir.filePath("folder.mp3")});
    file("zero bytes", "empty.mp3", {});
    file("zero bytes wav", "empty.wav", {});
    file("text named .mp3", "text.mp3", QByteArray("just some text, not a song\n").repeated(200));
    file("text named .wav", "text.wav", QByteArray("just some text, not a song\n").repeated(200));
    file("text named .mid", "text.mid", QByteArray("just some text\n").repeated(20));
    file("wav cut inside its header", "cut.wav", wavBytes.left(30));
    file("mp3 cut inside its first frame", "cut.mp3", mp3Bytes.left(200));
    // The length is given because the header contains zero bytes; built from the bare literal, the
    // array would end at the first of them. The same holds for the RIFF and MIDI headers below.
    file("ID3 tag then garbage", "id3.mp3",
         QByteArray("ID3\x03\x00\x00\x00\x00\x00\x00", 10) + noise(20000));
    file("RIFF header then garbage", "riff.wav",
         QByteArray("RIFF\x10\x4e\x00\x00WAVE", 12) + noise(20000));
    // The track declares 0x1000, or 4,096, bytes, but only 500 bytes of noise follow.
    file("MIDI header then garbage", "bad.mid",
         QByteArray("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60MTrk\x00\x00\x10\x00", 22) +
             noise(500));
    file("random bytes named .wma", "noise.wma", noise(30000));
    // Well formed, but its one track holds nothing but the end-of-track event. With no length to
    // play, it has to be refused like a broken file.
    file("empty MIDI track", "empty.mid",
         QByteArray(
             "MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60MTrk\x00\x00\x00\x04\x00\xff\x2f\x00",
             26));
    const QString locked = dir.filePath("locked.mp3");
    writeBytes(locked, mp3Bytes);
    // An empty permission set takes reading away from the owner as well.
    QFile::setPermissions(locked, QFileDevice::Permissions());
    if (access(locked.toLocal8Bit().constData(), R_OK) != 0)  // root reads it anyway
        cases.push_back({"no permission", locked});

    fakes::FakeSettingsStore settings;
    // One engine serves all the cases, so anything a bad file left broken in it would show in the
    // good song played right after.
    auto engine = openManualEngine(settings, kRate);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = engine->create();
        // Playing and probing a file are separate calls, and both have to refuse it with the same
        // type of error.
        EXPECT_THROW(g->open(c.path), AudioError);
        EXPECT_THROW(probeDuration(c.path), AudioError);
        // The graph stays empty and harmless.
        EXPECT_THROW(g->run(), AudioError);
        EXPECT_EQ(g->position(), 0.0);

        auto next = engine->create();
        next->open(fixture("tone_1k.wav"));
        next->run();
        const auto out = render(*engine, kRate / 5);
        // Measured from 0.1 s to 0.2 s, past the silence of the engine's latency.
        EXPECT_GT(rms(out, kRate / 10, kRate / 5), 0.2);
        next->stop();
    }
}

}  // namespace

namespace {

TEST(EngineFormats, FileGoneBetweenRenderAndRun_EndsWithinItsLengthInsteadOfHanging) {
    QTemporaryDir dir;
    const QString path = dir.filePath("gone.mp3");
    // Works on a copy, because the file is deleted below and the fixture has to stay for the other
    // tests.
    ASSERT_TRUE(QFile::copy(fixture("mp3_cbr_info.mp3"), path));
    fakes::FakeSettingsStore settings;
    auto engine = openManualEngine(settings, kRate);
    auto g = engine->create();
    g->open(path);
    // On Linux a deleted file stays readable through a descriptor that is already open, so the
    // outcome depends on whether the voice opened it in time.
    QFile::remove(path);
    g->run();
    // The pre-roll opens the file on the voice's thread at once: when it got there before the
    // file went, the open file plays to its end; when not, the song ends silent at once. Either
    // way it ends, within its own length.
    const double duration = g->duration();
    // A duration of 0 would make the final check pass without anything having played.
    ASSERT_GT(duration, 0.0);
    // Renders a fixed amount, the song's length plus 0.1 s, instead of looping until the end, so a
    // graph that hangs fails the check below and cannot stall the test.
    const auto frames = static_cast<std::size_t>((duration + 0.1) * kRate);
    render(*engine, frames);
    EXPECT_GE(g->position(), duration);
}

TEST(EngineBackends, EnvironmentChoosesTheBackend) {
    // Kept so that the caller's setting can be put back at the end; the array is null when the
    // variable was not set.
    const QByteArray old = qgetenv("BLENDWAVE_AUDIO");
    fakes::FakeSettingsStore settings;
    qputenv("BLENDWAVE_AUDIO", "manual");
    auto manual = platform::audio::openAudioSystem(settings);
    EXPECT_NE(dynamic_cast<ManualEngine*>(manual.get()), nullptr);
    EXPECT_TRUE(manual->statusMessage().isEmpty());
    // The variable is read again at each opening, so a change within the running process takes
    // effect on the next system.
    qputenv("BLENDWAVE_AUDIO", "null");
    auto silent = platform::audio::openAudioSystem(settings);
    EXPECT_EQ(dynamic_cast<ManualEngine*>(silent.get()), nullptr);
    // The null backend reports through its status message that nothing will be heard, while the
    // manual one above has to leave it empty.
    EXPECT_EQ(silent->statusMessage().toStdString(), kNoAudioDeviceMessage);
    // Tests that run later in this process must find the variable as it was. The checks above are
    // EXPECTs, which carry on after a failure, so a failed one does not skip this step.
    if (old.isNull())
        qunsetenv("BLENDWAVE_AUDIO");
    else
        qputenv("BLENDWAVE_AUDIO", old);
}

}  // namespace
