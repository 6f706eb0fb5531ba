// A start-up's first song waits for its decoder's library, and only for that one: a WAV the
// built-in decoder plays, an MP3 or a MIDI file starts without FFmpeg's hundred-odd libraries,
// whose load held everything else's start up; a FLAC waits until FFmpeg can decode it.
#include <gtest/gtest.h>
#include <link.h>

#include <QTemporaryDir>
#include <cstring>

#include "platform/audio/audio_system.h"
#include "tests/fakes/fake_settings_store.h"
#include "tests/platform/audio/audio_test_support.h"

using namespace platform::audio;
using audiotest::fixture;

namespace {

bool ffmpegLoaded() {
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "libavformat.so"))
                *static_cast<bool*>(data) = true;
            return 0;
        },
        &found);
    return found;
}

}  // namespace

TEST(DecoderWait, BuiltInDecodersNeedNoFfmpeg_OthersWaitUntilItIsLoaded) {
    if (ffmpegLoaded()) GTEST_SKIP() << "FFmpeg was loaded by an earlier test in this process";
    fakes::FakeSettingsStore settings;
    auto system = openAudioSystem(settings, Backend::null);  // runs at 48 kHz
    QTemporaryDir dir;
    const QString wav = dir.filePath("at_48k.wav");
    ASSERT_TRUE(fakes::writeWav16(wav, 48000, 2, 4800, [](int i, int) { return i % 100; }));
    for (const QString& path : QStringList{wav, fixture("mp3_cbr_info.mp3"),
                                           fixture("midi_scale.mid"), dir.filePath("gone.mp3")}) {
        system->waitForDecoderOf(path);
        EXPECT_FALSE(ffmpegLoaded()) << path.toStdString();
    }
    // The same WAV content at another rate than the output's is FFmpeg's to resample.
    const QString other = dir.filePath("at_44k.wav");
    ASSERT_TRUE(fakes::writeWav16(other, 44100, 2, 4410, [](int i, int) { return i % 100; }));
    system->waitForDecoderOf(other);
    EXPECT_TRUE(ffmpegLoaded());
}
