// Time from RenderFile + Run to the first sound on the null sink's monitor (run it under
// scripts/with-sound-server). The figure includes the device and capture latency. A second
// argument sets the pause between trials in ms (default 400); past the output's rest (3 s)
// every start finds the device closed and opens it again.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QString>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/engine_common.h"
#include "platform/audio/audio_system.h"
#include "tests/fakes/fake_settings_store.h"

// Plays a square-wave file over and over through the audio system while a second thread listens to
// the output's monitor, and prints how long each start takes to become audible. In each trial the
// main thread arms the monitor, then creates, opens and runs a graph and polls until the reader
// thread has stored a time. Both threads read the same steady clock, so their times can be
// subtracted directly.
extern char** environ;
using namespace platform::audio;
using namespace enginebench;

namespace {

constexpr int kRate = 44100;

// Reads the monitor with parec and notes when the first loud sample after `armedAt` arrived.
class Monitor {
  public:
    Monitor() {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        const char* args[] = {"parec",        "--latency-msec=5", "--format=s16le",
                              "--channels=1", "--rate=44100",     "--raw",
                              "-d",           "out.monitor",      nullptr};
        const int rc =
            posix_spawnp(&pid_, "parec", &fa, nullptr, const_cast<char**>(args), environ);
        // The parent must drop its write end: while a copy stays open, the reader would never see
        // end of file after parec exits, and the join in the destructor would hang.
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            return;
        }
        pipe_ = fdopen(fds[0], "r");
        // Started in the constructor body, when the atomics declared after the thread member are
        // already initialised.
        reader_ = std::thread([this] { run(); });
    }
    ~Monitor() {
        quit_ = true;
        if (pipe_) {
            // Ending parec closes the last write end, so a blocked fread returns and the reader
            // can be joined. The stream is closed only after that, because the reader still uses
            // it.
            kill(pid_, SIGINT);
            waitpid(pid_, nullptr, 0);
            reader_.join();
            std::fclose(pipe_);
        }
    }
    bool ok() const { return pipe_ != nullptr; }
    void arm() {
        heardAt_ = -1;
        armedAt_ = now();
    }
    double heardAt() const { return heardAt_.load(); }

  private:
    void run() {
        std::int16_t buf[256];
        while (!quit_) {
            // Waits for 256 mono samples, about 5.8 ms of sound; a count of 0 means the pipe has
            // ended.
            const std::size_t n = std::fread(buf, 2, 256, pipe_);
            if (n == 0) break;
            const double t = now();
            // Keeps draining the pipe while unarmed or once a sound is found, so old audio doesn't
            // pile up ahead of the next trial.
            if (armedAt_ < 0 || heardAt_ >= 0 || t < armedAt_) continue;
            for (std::size_t i = 0; i < n; ++i)
                if (std::abs(buf[i]) > 3000) {
                    // Dates the sample back from the arrival of the block's end: with n = 256 and
                    // i = 56, 200 samples followed it, so it is placed 4.5 ms before t.
                    heardAt_ = t - double(n - i) / kRate;
                    break;
                }
        }
    }
    FILE* pipe_ = nullptr;
    pid_t pid_ = 0;
    std::thread reader_;
    std::atomic<bool> quit_{false};
    // Shared by the main and reader threads; a negative value means not armed, or nothing heard
    // yet.
    std::atomic<double> armedAt_{-1}, heardAt_{-1};
};

}  // namespace

int main(int argc, char** argv) {
    const int trials = argc > 1 ? std::atoi(argv[1]) : 10;
    const int gapMs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 400;
    const std::string file = dataDir() + "/first_sound_square.wav";
    if (!exists(file) &&
        sh("sox -q -n -r 44100 -c 2 -b 16 '" + file + "' synth 1 square 1000 vol 0.5") != 0)
        return 1;
    fakes::FakeSettingsStore settings;
    auto system = openAudioSystem(settings, Backend::device);
    if (!system->statusMessage().isEmpty()) {
        std::fprintf(stderr, "no sound server: run under scripts/with-sound-server\n");
        return 1;
    }
    Monitor monitor;
    if (!monitor.ok()) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<double> total, render, run;
    for (int i = 0; i < trials; ++i) {
        monitor.arm();
        const double t0 = now();
        auto g = system->create();
        g->open(QString::fromStdString(file));
        const double t1 = now();
        g->run();
        const double t2 = now();
        // The 1 ms poll doesn't blur the result, as the time comes from the reader. A silent trial
        // is given up after 3 s.
        while (monitor.heardAt() < 0 && now() - t0 < 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Silent trials are left out here but still count in the other two lists, so this one can
        // be shorter than the number of trials.
        if (monitor.heardAt() > 0) total.push_back((monitor.heardAt() - t0) * 1000);
        render.push_back((t1 - t0) * 1000);
        run.push_back((t2 - t1) * 1000);
        g->stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
    }
    // Takes a copy because it sorts. With an even count it picks the upper middle value: index 5
    // of 10.
    auto median = [](std::vector<double> v) {
        if (v.empty()) return -1.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    auto mn = [](const std::vector<double>& v) {
        return v.empty() ? -1.0 : *std::min_element(v.begin(), v.end());
    };
    auto mx = [](const std::vector<double>& v) {
        return v.empty() ? -1.0 : *std::max_element(v.begin(), v.end());
    };
    std::printf("command: %s %d %d   (under scripts/with-sound-server)\n", argv[0], trials, gapMs);
    std::printf("RenderFile: median %.2f ms; Run returns in median %.3f ms\n", median(render),
                median(run));
    std::printf(
        "RenderFile + Run to first sound on out.monitor: median %.1f ms (min %.1f, max %.1f) "
        "over %zu of %d trials\n",
        median(total), mn(total), mx(total), total.size(), trials);
    std::printf(
        "(includes the output period, the server's buffer and the capture path; "
        "target under 50 ms plus the device latency)\n");
    return 0;
}
