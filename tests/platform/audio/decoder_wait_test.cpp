// A start-up's first song waits for its decoder's library, and only for that one: a WAV the
// built-in decoder plays, an MP3 or a MIDI file starts without FFmpeg's hundred-odd libraries,
// whose load held everything else's start up (at another rate than the output's, with only
// FFmpeg's resampler loaded); a FLAC waits until FFmpeg can decode it.
#include <gtest/gtest.h>
#include <link.h>

#include <QTemporaryDir>
#include <cstring>
#include <vector>

#include "platform/audio/audio_system.h"
#include "platform/audio/decoder.h"
#include "tests/fakes/fake_settings_store.h"
#include "tests/platform/audio/audio_test_support.h"

using namespace platform::audio;
using audiotest::fixture;

namespace {

bool loaded(const char* soname) {
    struct Search {
        const char* name;
        bool found;
    } search{soname, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name && std::strstr(info->dlpi_name, s->name)) s->found = true;
            return 0;
        },
        &search);
    return search.found;
}

bool ffmpegLoaded() {
    return loaded("libavformat.so");
}

}  // namespace

TEST(DecoderWait, BuiltInDecodersNeedNoFfmpeg_OthersWaitUntilItIsLoaded) {
    if (ffmpegLoaded() || loaded("libswresample.so"))
        GTEST_SKIP() << "FFmpeg was loaded by an earlier test in this process";
    fakes::FakeSettingsStore settings;
    auto system = openAudioSystem(settings, Backend::null);  // runs at 48 kHz
    QTemporaryDir dir;
    const QString at48k = dir.filePath("at_48k.wav"), at44k = dir.filePath("at_44k.wav");
    ASSERT_TRUE(fakes::writeWav16(at48k, 48000, 2, 4800, [](int i, int) { return i % 100; }));
    ASSERT_TRUE(fakes::writeWav16(at44k, 44100, 2, 4410, [](int i, int) { return i % 100; }));
    // The resampler alone plays a built-in decoder's file at another rate than the output's.
    const struct {
        QString path;
        bool resampled;
    } kNoFfmpeg[] = {
        {at48k, false}, {fixture("midi_scale.mid"), false},  {dir.filePath("gone.mp3"), false},
        {at44k, true},  {fixture("mp3_cbr_info.mp3"), true},
    };
    for (const auto& c : kNoFfmpeg) {
        system->waitForDecoderOf(c.path);
        EXPECT_FALSE(ffmpegLoaded()) << c.path.toStdString();
        EXPECT_EQ(loaded("libswresample.so"), c.resampled) << c.path.toStdString();
    }
    auto decoder = openFileDecoder(at44k.toStdString(), 48000);
    std::vector<float> out(4800 * 2);
    std::size_t frames = 0;
    while (const std::size_t got = decoder->read(out.data(), 4800)) frames += got;
    EXPECT_NEAR(double(frames), 4800.0, 2.0) << "0.1 s at 48 kHz";
    EXPECT_FALSE(ffmpegLoaded()) << "decoding the 44.1 kHz WAV at 48 kHz";
    // A file only FFmpeg decodes waits for all of it.
    system->waitForDecoderOf(fixture("flac_s16.flac"));
    EXPECT_TRUE(ffmpegLoaded());
}
