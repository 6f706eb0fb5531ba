// CPU seconds per minute of real-time playback of one MP3 through the sound server (run it
// under scripts/with-sound-server), side by side with mpv and Audacious on the same file, and
// with two decks overlapping.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QString>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/engine_common.h"
#include "platform/audio/audio_system.h"
#include "tests/fakes/fake_settings_store.h"

extern char** environ;
using namespace platform::audio;
using namespace enginebench;

namespace {

// Child mode: play the files on decks for `seconds`, on the output BLENDWAVE_AUDIO names (the
// sound server's stream when unset).
int play(int seconds, const std::vector<std::string>& files) {
    fakes::FakeSettingsStore settings;
    auto system = openAudioSystem(settings);
    if (!system->statusMessage().isEmpty()) return 3;
    std::vector<std::unique_ptr<AudioGraph>> decks;
    for (const auto& f : files) {
        decks.push_back(system->create());
        decks.back()->RenderFile(QString::fromStdString(f));
        decks.back()->put_Volume(-500);
        decks.back()->Run();
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return 0;
}

bool installed(const char* tool) {
    return sh(std::string("command -v ") + tool + " >/dev/null 2>&1") == 0;
}

// CPU seconds per minute of the command while it plays, after a warm-up; `output` is the
// child's BLENDWAVE_AUDIO (none when empty).
double measure(const std::vector<std::string>& args, const std::string& output, int seconds) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (!output.empty()) setenv("BLENDWAVE_AUDIO", output.c_str(), 1);
    const int spawned = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    unsetenv("BLENDWAVE_AUDIO");
    if (spawned != 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // start-up is not playback
    const double c0 = processCpu(pid), t0 = now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double c1 = processCpu(pid), t1 = now();
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    if (c0 < 0 || c1 < 0) return -1;
    return (c1 - c0) * 60.0 / (t1 - t0);
}

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& a : v) s += (s.empty() ? "" : " ") + a;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--play") == 0)
        return play(std::atoi(argv[2]), std::vector<std::string>(argv + 3, argv + argc));
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    if (!std::getenv("PULSE_SERVER") && !std::getenv("BLENDWAVE_TEST_SOUND_SERVER"))
        std::fprintf(stderr, "note: run under scripts/with-sound-server for the test server\n");
    const std::string a = song("playback_a.mp3", 300, "-V 2");
    const std::string b = song("playback_b.mp3", 300, "-b 192");
    const std::string self = argv[0], secs = std::to_string(seconds + 5);

    struct Row {
        std::string name;
        std::vector<std::string> cmd;
        std::string output;  // BLENDWAVE_AUDIO
    };
    std::vector<Row> rows = {
        {"blendwave, one deck", {self, "--play", secs, a}, ""},
        {"blendwave, two decks overlapping", {self, "--play", secs, a, b}, ""},
        {"blendwave, one deck, SDL's output", {self, "--play", secs, a}, "sdl"},
    };
    if (installed("mpv"))
        rows.push_back({"mpv", {"mpv", "--no-video", "--ao=pulse", "--really-quiet", a}, ""});
    if (installed("audacious")) rows.push_back({"audacious", {"audacious", "-H", a}, ""});

    std::printf("command: %s %d   (under scripts/with-sound-server)\n", argv[0], seconds);
    std::printf("CPU seconds per minute of playback, measured over %d s after a 1.5 s warm-up\n",
                seconds);
    std::vector<double> figures;
    for (const Row& r : rows) {
        const double perMinute = measure(r.cmd, r.output, seconds);
        figures.push_back(perMinute);
        std::printf("%-34s %6.3f   [%s%s]\n", r.name.c_str(), perMinute,
                    r.output.empty() ? "" : ("BLENDWAVE_AUDIO=" + r.output + " ").c_str(),
                    joined(r.cmd).c_str());
        std::fflush(stdout);
    }
    // Where the second deck's extra goes: decoding its file costs this much by itself.
    const double c0 = childrenCpu();
    const std::string decodeOnly = "ffmpeg -v error -nostdin -i '" + b + "' -f null -";
    sh(decodeOnly);
    const double bareDecode = (childrenCpu() - c0) * 60.0 / 300.0;
    std::printf("second deck's extra: %.3f (%.0f%% of one deck)\n", figures[1] - figures[0],
                100.0 * (figures[1] - figures[0]) / figures[0]);
    std::printf("FFmpeg's bare decode of the second file alone: %.3f per minute   [%s]\n",
                bareDecode, decodeOnly.c_str());
    if (!installed("mpv") || !installed("audacious"))
        std::printf("(mpv or audacious not installed: rows left out)\n");
    std::printf("targets: one deck <= 0.8; two decks at most 10%% more than one\n");
    return 0;
}
