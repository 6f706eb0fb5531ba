// Records the default capture source (under scripts/with-sound-server: the monitor of what the
// program plays) for a while, as the recording window does it: probe every 100 ms, poll every
// 500 ms, on Qt timers. A tone plays meanwhile so the monitor delivers frames.
// Prints the CPU the recorder's thread used and checks that every frame arrived in the file:
// bytes written = elapsed time x 176,400 within one 2-second block.
//
// Usage: recorder_capture [SECONDS]   (default 20)
//   scripts/with-sound-server build/bench/recorder_capture 600   # 10 minutes
#include <time.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/audio/audio_system.h"
#include "platform/qt_timers.h"
#include "platform/settings_store.h"
#include "recorder/capture_recorder.h"
#include "recorder/wav_file.h"

namespace {

// Plays a looped tone through the audio system while a CaptureRecorder writes the default source
// to a WAV file, then compares the file's size with the time that passed. Everything here runs on
// the main thread: Qt timers drive the recorder's probe and poll and restart the tone until a
// single-shot timer ends the event loop. CPU time is added up around the recorder's calls and also
// taken for the whole thread and process. The exit status is 0 only if the size fits and the
// recorder reports no failure.
class NoSettings : public platform::SettingsStore {
  public:
    // Every lookup gives the caller's default, so the run does not depend on settings stored on
    // the machine.
    QString get(const QString&, const QString&, const QString&, const QString& def) const override {
        return def;
    }
    void save(const QString&, const QString&, const QString&, const QString&) override {}
};

// Counts only time the calling thread spends on a CPU, so waiting in the event loop adds nothing.
// Differences mean something only between calls on the same thread.
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}
// Sums all threads of the process, so the result can exceed the elapsed time.
double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    QTemporaryDir dir;
    NoSettings settings;
    auto audio = platform::audio::openAudioSystem(settings);
    if (!audio->statusMessage().isEmpty())
        std::fprintf(stderr, "audio: %s\n", qPrintable(audio->statusMessage()));

    // 60 s of a quiet 330 Hz tone, looped by restarting.
    const QString tone = dir.filePath("tone.wav");
    {
        // 60 s of interleaved stereo: 5,292,000 samples, two per frame.
        std::vector<std::int16_t> s(60 * 44100 * 2);
        for (std::size_t n = 0; n < s.size() / 2; ++n)
            s[2 * n] = s[2 * n + 1] = static_cast<std::int16_t>(
                std::lround(6000 * std::sin(2 * M_PI * 330.0 * n / 44100)));
        recorder::WavFile f;
        f.syncEachBlock = false;
        f.open(tone, platform::audio::PcmFormat{});
        // The length is in bytes: two per sample, 10,584,000 in all, which fits in 32 bits.
        f.append(s.data(), static_cast<std::int32_t>(s.size() * 2));
        f.close();
    }
    auto graph = audio->create();
    graph->open(tone);
    graph->run();

    recorder::CaptureRecorder rec(*audio);
    try {
        // A failure in any of these three steps arrives as an exception and ends the run with
        // status 1, before any figure is printed.
        rec.startCapture();
        rec.setFilename(dir.filePath("take.wav"));
        rec.startRecording();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot record: %s\n", e.what());
        return 1;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    // Read once recording has started, so making the tone and opening the devices are not counted.
    const double cpu0 = threadCpuSeconds(), proc0 = processCpuSeconds();
    double recorderCpu = 0;  // inside probe and poll only

    platform::QtTimers timers;
    // The callbacks run on the event loop's thread, the one whose clock they read, so recorderCpu
    // needs no lock.
    auto probe = timers.periodic(100, [&] {
        const double t = threadCpuSeconds();
        rec.probeLevel();
        recorderCpu += threadCpuSeconds() - t;
    });
    auto poll = timers.periodic(500, [&] {
        const double t = threadCpuSeconds();
        rec.poll();
        recorderCpu += threadCpuSeconds() - t;
    });
    auto replay = timers.periodic(1000, [&] {
        // Checked once a second against a 60 s tone: one check falls in the last two seconds and
        // goes back to the start before the tone runs out, so the monitor does not fall silent.
        if (graph->position() > 58) graph->seek(0);
    });
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const double t = threadCpuSeconds();
    rec.stopRecording();
    // Stopping is recorder work too, so its cost joins that of probe and poll.
    recorderCpu += threadCpuSeconds() - t;
    // Taken after the stop, so that the time covers whatever the recorder still wrote while
    // stopping.
    const double wall = elapsed.elapsed() / 1000.0;
    const double uiCpu = threadCpuSeconds() - cpu0, procCpu = processCpuSeconds() - proc0;
    graph->stop();

    const auto failure = rec.takeFailure();
    // 44 bytes are the WAV header; the rest is sound.
    const std::int64_t written = QFileInfo(dir.filePath("take.wav")).size() - 44;
    // 44100 frames x 2 channels x 2 bytes = 176,400 bytes a second, so 20 s should give 3,528,000.
    const double expected = wall * 176400;
    const double diff = written - expected;
    // Allows 2 s of sound either way, 352,800 bytes, since capture and clock do not start and stop
    // at the same instant. A reported failure counts even when the size fits.
    const bool ok = !failure && std::fabs(diff) <= 352800;

    std::printf("recorded %.1f s from the default capture source\n", wall);
    std::printf(
        "bytes written %lld, elapsed x 176400 = %.0f, difference %.0f (%.3f s); one block "
        "= 352800: %s\n",
        static_cast<long long>(written), expected, diff, diff / 176400, ok ? "OK" : "FAIL");
    if (failure) std::printf("recorder failure: %s\n", qPrintable(*failure));
    // 0.2 s of CPU over a 20 s run prints as 1% of a core.
    std::printf("recorder CPU (probe + poll + stop) %.3f s = %.3f%% of a core\n", recorderCpu,
                100 * recorderCpu / wall);
    std::printf("UI thread CPU (event loop included) %.3f s = %.3f%% of a core\n", uiCpu,
                100 * uiCpu / wall);
    std::printf("whole process CPU (engine threads and playback included) %.3f s = %.2f%%\n",
                procCpu, 100 * procCpu / wall);
    std::printf("command: scripts/with-sound-server %s %g\n", argv[0], seconds);
    return ok ? 0 : 1;
}
