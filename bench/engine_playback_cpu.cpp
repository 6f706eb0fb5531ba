// CPU seconds per minute of real-time playback of one MP3 through the sound server (run it
// under scripts/with-sound-server), side by side with mpv and Audacious on the same file, and
// with two decks overlapping; then what each decoder costs in-process. `--decode` prints only
// the decoders' costs (an MP3 each for FFmpeg and libmpg123, a WAV for FFmpeg and the WAV
// decoder), at the files' rate and at 48 kHz.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QString>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include "bench/engine_common.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/decoder.h"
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
        decks.back()->open(QString::fromStdString(f));
        decks.back()->setVolume(-500);
        decks.back()->run();
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return 0;
}

bool installed(const char* tool) {
    return sh(std::string("command -v ") + tool + " >/dev/null 2>&1") == 0;
}

// CPU seconds of each thread of a running process, summed by thread name, from the scheduler's
// own nanosecond count (/proc/PID/task/TID/schedstat), not the 10 ms ticks of /proc/PID/stat.
std::map<std::string, double> threadCpu(pid_t pid) {
    std::map<std::string, double> byName;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d) return byName;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const std::string task = dir + "/" + e->d_name;
        std::ifstream stat(task + "/schedstat"), comm(task + "/comm");
        double ns = 0;
        std::string name;
        if (!(stat >> ns) || !std::getline(comm, name)) continue;
        byName[name] += ns / 1e9;
    }
    closedir(d);
    return byName;
}

double total(const std::map<std::string, double>& m) {
    double t = 0;
    for (const auto& [name, s] : m) t += s;
    return t;
}

// CPU seconds per minute of the command while it plays, after a warm-up, in all and by thread
// name; `output` is the child's BLENDWAVE_AUDIO (none when empty).
struct Figure {
    double perMinute = -1;
    std::map<std::string, double> byThread;  // per minute
};

Figure measure(const std::vector<std::string>& args, const std::string& output, int seconds) {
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
    if (spawned != 0) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // start-up is not playback
    const auto c0 = threadCpu(pid);
    const double t0 = now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto c1 = threadCpu(pid);
    const double t1 = now();
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    Figure f;
    if (c0.empty() || c1.empty()) return f;
    const double scale = 60.0 / (t1 - t0);
    f.perMinute = (total(c1) - total(c0)) * scale;  // threads that ended between are missed
    for (const auto& [name, s] : c1) {
        const auto before = c0.find(name);
        f.byThread[name] = (s - (before == c0.end() ? 0.0 : before->second)) * scale;
    }
    return f;
}

// CPU seconds per minute of sound for decoding `path` whole on this thread at `rate`, with
// `open` (FFmpeg's decoder, or the one playback picks): the least of three runs, as other work
// on the machine only ever adds to it.
template <typename Open>
double decodeCost(const std::string& path, int rate, Open open) {
    double best = -1;
    for (int run = 0; run < 3; ++run) {
        timespec a{}, b{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
        auto decoder = open(path, rate);
        std::vector<float> buf(4096 * 2);
        std::size_t frames = 0;
        while (const std::size_t got = decoder->read(buf.data(), 4096)) frames += got;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
        const double cpu = double(b.tv_sec - a.tv_sec) + double(b.tv_nsec - a.tv_nsec) / 1e9;
        if (frames == 0) return -1;
        const double perMinute = cpu * 60.0 * rate / double(frames);
        if (best < 0 || perMinute < best) best = perMinute;
    }
    return best;
}

// The song as 16-bit stereo WAV at 44.1 kHz, made once with ffmpeg.
std::string wavOf(const std::string& mp3) {
    const std::string wav = mp3.substr(0, mp3.rfind('.')) + ".wav";
    if (!exists(wav) &&
        sh("ffmpeg -v error -nostdin -y -i '" + mp3 + "' -c:a pcm_s16le '" + wav + "'") != 0) {
        std::fprintf(stderr, "could not make %s (needs ffmpeg)\n", wav.c_str());
        std::exit(1);
    }
    return wav;
}

// The files decoded in this process at their rate (the test server's), through FFmpeg's
// resampler, FFmpeg's straight conversion and the decoder playback chooses (libmpg123 for the
// MP3s, the WAV decoder for the WAV): what the resampler costs where the rates match, and
// what the decoders without FFmpeg save.
void printDecodeCosts(const std::vector<std::string>& files) {
    const auto ffmpegResampling = [](const std::string& p, int rate) {
        return openFfmpegDecoderResampling(p, rate);
    };
    const auto ffmpegDecoder = [](const std::string& p, int rate) {
        return openFfmpegDecoder(p, rate);
    };
    const auto playbackDecoder = [](const std::string& p, int rate) {
        return openFileDecoder(p, rate);
    };
    for (const std::string& file : files) {
        const double resampled = decodeCost(file, 44100, ffmpegResampling);
        const double viaFfmpeg = decodeCost(file, 44100, ffmpegDecoder);
        const double viaPlayback = decodeCost(file, 44100, playbackDecoder);
        std::printf(
            "decoding %s in-process, CPU-s per minute of audio: FFmpeg's decoder through its "
            "resampler %.4f, converted straight %.4f, playback's (libmpg123 or the WAV "
            "decoder) %.4f\n",
            file.substr(file.rfind('/') + 1).c_str(), resampled, viaFfmpeg, viaPlayback);
        // At 48 kHz, today's usual desktop rate, both resample: FFmpeg's decoder, and
        // playback's through FFmpeg's resampler alone.
        const double ffmpeg48k = decodeCost(file, 48000, ffmpegDecoder);
        const double playback48k = decodeCost(file, 48000, playbackDecoder);
        std::printf(
            "  at 48 kHz: FFmpeg's decoder %.4f, playback's (resampled as FFmpeg does) "
            "%.4f\n",
            ffmpeg48k, playback48k);
        std::fflush(stdout);
    }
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
    if (argc > 1 && std::strcmp(argv[1], "--decode") == 0) {
        // Only the in-process decode costs: no sound server needed.
        const std::string a = song("playback_a.mp3", 300, "-V 2");
        std::printf("command: %s --decode\n", argv[0]);
        printDecodeCosts({a, song("playback_b.mp3", 300, "-b 192"), wavOf(a)});
        return 0;
    }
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
        const Figure f = measure(r.cmd, r.output, seconds);
        figures.push_back(f.perMinute);
        std::printf("%-34s %6.3f   [%s%s]\n", r.name.c_str(), f.perMinute,
                    r.output.empty() ? "" : ("BLENDWAVE_AUDIO=" + r.output + " ").c_str(),
                    joined(r.cmd).c_str());
        if (r.cmd[0] == self) {
            // By thread name: "decoder" for each file, "output" where the PulseAudio stream mixes.
            std::printf("%-34s", "  by thread:");
            for (const auto& [name, perMinute] : f.byThread)
                if (perMinute >= 0.0005) std::printf(" %s %.3f;", name.c_str(), perMinute);
            std::printf("\n");
        }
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
    printDecodeCosts({a, b, wavOf(a)});
    if (!installed("mpv") || !installed("audacious"))
        std::printf("(mpv or audacious not installed: rows left out)\n");
    std::printf("targets: one deck <= 0.8; two decks at most 10%% more than one\n");
    return 0;
}
