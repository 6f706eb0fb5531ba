// Recording on the test sound server (scripts/with-sound-server): the engine plays a fixture,
// the recorder captures the default capture source (the output's monitor) into a WAV file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "library/file_list.h"
#include "platform/audio/audio_system.h"
#include "platform/qt_timers.h"
#include "platform/virtual_timers.h"
#include "player/player.h"
#include "recorder/capture_recorder.h"
#include "recorder/recording_section.h"
#include "recorder/wav_file.h"
#include "tests/fakes/fake_dialogs.h"
#include "tests/fakes/fake_random.h"
#include "tests/fakes/fake_settings_store.h"
#include "tests/platform/audio/audio_test_support.h"
#include "tests/recorder/wav_check.h"

namespace {

// Records real sound from a running sound server and checks the result, in two tests that are
// skipped without one. The first plays a fixture of tone and silence in a fixed pattern, records
// the monitor with a bare CaptureRecorder and looks for that pattern in the file's loudness. The
// second joins a Player and a RecordingSection through hooks and a back pointer, and watches the
// correction turn down a loud song. Both run in wall time, so pumpFor has to keep Qt's event loop
// turning while they wait.
constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 44100;
constexpr int kSlotMs = 250;

bool haveSoundServer() {
    // Being set is enough, even to an empty value.
    return std::getenv("BLENDWAVE_TEST_SOUND_SERVER") != nullptr;
}

// Slot k of the fixture sounds (1) or is silent (0): a fixed pseudo-random pattern.
std::vector<int> slotPattern(int count) {
    std::vector<int> on(static_cast<std::size_t>(count));
    // The fixed seed makes the sequence repeatable, and a shorter pattern is the start of a longer
    // one. The check can therefore rebuild the fixture's pattern instead of being handed it.
    std::uint32_t x = 12345;
    for (auto& v : on) {
        x = x * 1103515245u + 12345u;
        // Takes bit 16, since the lowest bits of such a generator repeat after very few steps.
        v = (x >> 16) & 1;
    }
    return on;
}

// A 44,100 Hz stereo WAV file of these samples.
void writeWav(const QString& path, const std::vector<std::int16_t>& s) {
    recorder::WavFile f;
    f.syncEachBlock = false;
    f.open(path, platform::audio::PcmFormat{});
    // append takes bytes, two for each sample.
    f.append(s.data(), static_cast<std::int32_t>(s.size() * 2));
    f.close();
}

// `seconds` of 44,100 Hz stereo: 660 Hz at `amplitude` in the sounding slots.
void writeFixture(const QString& path, int seconds, double amplitude) {
    const int frames = seconds * kRate;
    // 16 s give 16000 / 250 = 64 slots, the count the recording test asks for again when it
    // compares.
    const auto on = slotPattern(seconds * 1000 / kSlotMs);
    std::vector<std::int16_t> s(static_cast<std::size_t>(frames) * 2);
    for (int n = 0; n < frames; ++n) {
        // Frame 11025 is at 250 ms and so opens slot 1. The 64-bit product matters for longer
        // fixtures: n * 1000 would overflow an int after about 48 s.
        const int slot = static_cast<int>(static_cast<long long>(n) * 1000 / kRate / kSlotMs);
        const double v = on[static_cast<std::size_t>(slot)]
                             ? amplitude * std::sin(2 * kPi * 660.0 * n / kRate)
                             : 0.0;
        // Both channels carry the same sample, so envelope() can measure the left one alone.
        s[2 * n] = s[2 * n + 1] = static_cast<std::int16_t>(std::lround(v));
    }
    writeWav(path, s);
}

// RMS of the left channel per 10 ms window.
std::vector<double> envelope(const QByteArray& pcm) {
    const auto* s = reinterpret_cast<const std::int16_t*>(pcm.constData());
    const std::size_t frames = static_cast<std::size_t>(pcm.size()) / 4;
    const std::size_t win = kRate / 100;
    std::vector<double> e;
    // A window is 441 frames; an incomplete one at the end is dropped, which also keeps the inner
    // loop inside the data.
    for (std::size_t i = 0; i + win <= frames; i += win) {
        double sum = 0;
        for (std::size_t j = i; j < i + win; ++j) sum += double(s[2 * j]) * s[2 * j];
        e.push_back(std::sqrt(sum / win));
    }
    return e;
}

// Highest normalised correlation of the envelope with the slot pattern, over lags 0 to 3 s.
double bestCorrelation(const std::vector<double>& env, const std::vector<int>& on) {
    const int perSlot = kSlotMs / 10;
    double best = -1;
    // The lag, in 10 ms windows, allows for sound that reaches the monitor late: at lag 40 the
    // pattern is taken to begin 400 ms into the recording.
    for (int lag = 0; lag < 300; ++lag) {
        double sxy = 0, sx = 0, sy = 0, sxx = 0, syy = 0;
        int n = 0;
        for (std::size_t i = static_cast<std::size_t>(lag); i < env.size(); ++i) {
            // 25 windows make a slot, so windows lag to lag + 24 are compared with slot 0.
            const std::size_t slot = (i - lag) / perSlot;
            if (slot >= on.size()) break;
            const double x = env[i], y = on[slot];
            sxy += x * y, sx += x, sy += y, sxx += x * x, syy += y * y;
            ++n;
        }
        // Under 2 s of overlap a high value could come about by chance. If no lag qualifies, the
        // result stays -1 and fails the caller's check.
        if (n < 200) continue;
        const double cov = sxy - sx * sy / n;
        const double vx = sxx - sx * sx / n, vy = syy - sy * sy / n;
        // A constant envelope or pattern has no variance, and the division below would be by zero.
        if (vx <= 0 || vy <= 0) continue;
        // Numerator and denominator are both sums over n windows, so n cancels out. Scaling the
        // envelope changes nothing either, so the playback volume does not affect the result.
        best = std::max(best, cov / std::sqrt(vx * vy));
    }
    return best;
}

void pumpFor(double ms, const std::function<void()>& every100ms = {}) {
    QElapsedTimer t;
    t.start();
    double next = 0;
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The first call comes at once. next moves on by a fixed 100 ms rather than from the
        // current time, so calls missed during a stall are made up, one per pass.
        if (every100ms && t.elapsed() >= next) {
            every100ms();
            next += 100;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST(SoundServerRecording, TenSecondsOfTheMonitor_ValidWavThatFollowsTheFixture) {
    if (!haveSoundServer()) GTEST_SKIP() << "needs scripts/with-sound-server";
    // Declared first and so released last, after the audio objects below are gone.
    audiotest::SoundServerLock turn;
    QTemporaryDir dir;
    const QString fixture = dir.filePath("fixture.wav");
    // 16 s of sound outlast the 10 s recording, so the fixture does not run out during it.
    writeFixture(fixture, 16, 12000);
    fakes::FakeSettingsStore settings;
    auto audio = platform::audio::openAudioSystem(settings);
    ASSERT_TRUE(audio->statusMessage().isEmpty()) << audio->statusMessage().toStdString();

    recorder::CaptureRecorder rec(*audio);
    // Capture is already running when playback starts.
    rec.startCapture();
    auto graph = audio->create();
    graph->open(fixture);
    graph->run();
    rec.setFilename(dir.filePath("take.wav"));
    rec.startRecording();
    QElapsedTimer elapsed;
    elapsed.start();
    int ticks = 0;
    pumpFor(10000, [&] {
        rec.probeLevel();
        // The level is probed about every 100 ms, the recorder polled on every fifth call, about
        // every 500 ms.
        if (++ticks % 5 == 0) rec.poll();
    });
    rec.stopRecording();
    const double seconds = elapsed.elapsed() / 1000.0;
    graph->stop();
    ASSERT_FALSE(rec.takeFailure().has_value());

    const auto wav = recorder_test::readWav(dir.filePath("take.wav"));
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.rate, 44100u);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.bits, 16);
    // 44100 frames of 4 bytes make 176400 bytes per second; the tolerance of 352800 is 2 s of
    // sound.
    EXPECT_NEAR(wav.data.size(), seconds * 176400, 352800) << seconds << " s";
    const double r = bestCorrelation(envelope(wav.data), slotPattern(64));
    EXPECT_GT(r, 0.8) << "the recording follows the fixture's on/off pattern";
    std::printf("recorded %.2f s: %lld data bytes (%.0f expected), envelope correlation %.3f\n",
                seconds, static_cast<long long>(wav.data.size()), seconds * 176400, r);

    // What other programs make of it.
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_entries",
                            "stream=sample_rate,channels,bits_per_sample,codec_name", "-of",
                            "default=noprint_wrappers=1", dir.filePath("take.wav")});
    // waitForFinished also returns false when the program could not be started, so a machine
    // without ffprobe passes over these checks.
    if (probe.waitForFinished(10000) && probe.exitCode() == 0) {
        const QString out = QString::fromUtf8(probe.readAllStandardOutput());
        EXPECT_TRUE(out.contains("codec_name=pcm_s16le")) << out.toStdString();
        EXPECT_TRUE(out.contains("sample_rate=44100")) << out.toStdString();
        EXPECT_TRUE(out.contains("channels=2")) << out.toStdString();
    }
    QProcess soxi;
    soxi.start("soxi", {"-D", dir.filePath("take.wav")});
    if (soxi.waitForFinished(10000) && soxi.exitCode() == 0) {
        EXPECT_NEAR(soxi.readAllStandardOutput().trimmed().toDouble(), seconds, 2.0);
    }
}

TEST(SoundServerRecording, VolumeCorrectionOn_LowersALoudFixtureWithinASecond) {
    if (!haveSoundServer()) GTEST_SKIP() << "needs scripts/with-sound-server";
    audiotest::SoundServerLock turn;
    QTemporaryDir dir;
    // A loud, steady fixture: 660 Hz near full scale for 20 s.
    {
        const int frames = 20 * kRate;
        std::vector<std::int16_t> s(static_cast<std::size_t>(frames) * 2);
        for (int n = 0; n < frames; ++n)
            s[2 * n] = s[2 * n + 1] = static_cast<std::int16_t>(
                std::lround(32000 * std::sin(2 * kPi * 660.0 * n / kRate)));
        writeWav(dir.filePath("loud.wav"), s);
    }
    fakes::FakeSettingsStore settings;
    // Stored before the section loads, which is when the switch is read.
    settings.save("Blendwave", "Setting", "adjust", "True");
    auto audio = platform::audio::openAudioSystem(settings);
    ASSERT_TRUE(audio->statusMessage().isEmpty()) << audio->statusMessage().toStdString();
    // The section and the main timer run on real Qt timers, while the player's own clock is
    // virtual and is not advanced here.
    platform::QtTimers timers;
    fakes::FakeDialogs dialogs;
    fakes::FakeRandom random;
    platform::VirtualTime clock;
    library::FileList list;
    list.folder = dir.path() + "/";
    list.setEntries({"loud.wav"});
    player::Player p(list, *audio, random, dialogs, clock);
    p.selectMode(player::PlayMode::Single);
    recorder::RecordingSection section(*audio, timers, dialogs, settings);
    section.player = recorder::hooksFor(p);
    // The link goes both ways: the section reaches the player through its hooks, the player the
    // section through this pointer.
    p.setRecordingSection(&section);
    section.load();
    ASSERT_TRUE(section.captureOk());
    ASSERT_TRUE(section.adjustEnabled());
    int ticks = 0;
    auto mainTimer = timers.periodic(100, [&] {
        p.tick();
        ++ticks;
    });
    p.play();
    // Volumes are in hundredths of a decibel, so -500 is the -5 dB a song starts at with the
    // correction on.
    ASSERT_EQ(p.current().graph->volume(), -500);
    // At its start volume of -5 dB even a full-scale song stays below the loud level; turn it
    // up to full as if the correction had just been switched on.
    p.current().graph->setVolume(0);
    // Measure from the first loud level heard: the monitor may deliver late.
    QElapsedTimer t;
    t.start();
    while (section.peakLevel() < 22000 && t.elapsed() < 5000) pumpFor(20);
    ASSERT_GE(section.peakLevel(), 22000) << "the fixture is heard on the monitor";
    // A second of ticks, however late a loaded machine runs them.
    const int heardAt = ticks;
    // Waiting for ten ticks rather than one second keeps the check independent of the machine's
    // load; the 10 s bound ends the wait if the ticks stall.
    t.restart();
    while (ticks < heardAt + 10 && t.elapsed() < 10000) pumpFor(20);
    EXPECT_LT(p.current().graph->volume(), -300) << "lowered by 20 or more per tick";
    // The timer goes first, so no tick can reach the player while it is being taken down.
    mainTimer.reset();
    p.stop();
    // The section is declared after the player and destroyed before it, so the pointer has to be
    // cleared while both still exist.
    p.setRecordingSection(nullptr);
}

}  // namespace
