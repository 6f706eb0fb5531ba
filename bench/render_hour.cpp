// An hour of MP3 songs rendered by sonodrive-render (the whole program, as a user runs it), its
// speed against real time and its CPU per rendered minute beside FFmpeg's bare decode of the
// same songs (`ffmpeg -f null`, one thread).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/engine_common.h"

using namespace enginebench;

int main(int argc, char** argv) {
    // The defaults, 12 songs of 300 s, make the hour: 3600 s of audio before the overlaps.
    const int songSeconds = argc > 1 ? std::atoi(argv[1]) : 300;
    const int songsWanted = argc > 2 ? std::atoi(argv[2]) : 12;
    const int mixStart = 5, mixLength = 3;
    // Four different encodings, taken in turn; the list names each several times.
    const std::vector<std::string> files = {
        song("hour_a_cbr192.mp3", songSeconds, "-b 192"),
        song("hour_b_vbr2.mp3", songSeconds, "-V 2"),
        song("hour_c_cbr128.mp3", songSeconds, "-b 128"),
        song("hour_d_vbr5.mp3", songSeconds, "-V 5"),
    };
    const std::string list = dataDir() + "/hour.m3u";
    {
        // The block closes the stream, so the whole list is on disk before the renderer, another
        // process, reads it.
        std::ofstream m3u(list);
        for (int i = 0; i < songsWanted; ++i)
            m3u << files[static_cast<std::size_t>(i) % 4] << "\r\n";
    }
    const std::string out = dataDir() + "/hour-render.wav";
    // XDG_CONFIG_HOME points into the data folder, so the user's own settings don't affect the
    // figures. The single quotes keep paths with spaces whole in the shell.
    const std::string cmd = std::string("XDG_CONFIG_HOME=") + dataDir() + " '" + RENDER_PROGRAM +
                            "' --quiet --mix-start " + std::to_string(mixStart) + " --mix-length " +
                            std::to_string(mixLength) + " '" + list + "' '" + out + "'";
    const double c0 = childrenCpu(), w0 = now();
    if (sh(cmd) != 0) return 1;
    const double renderCpu = childrenCpu() - c0, renderWall = now() - w0;
    // Neighbouring songs overlap by mixStart seconds: 12 songs of 300 s have 11 joins, so 3600 -
    // 55 = 3545 s. The mix length doesn't change this sum.
    const double mixSeconds =
        double(songsWanted) * songSeconds - double(songsWanted - 1) * mixStart;

    std::string ffcmd;
    // Takes the songs in the same turn as the list does. Joined with &&, the chain stops at the
    // first decode that fails, and the benchmark then ends with 1.
    for (int i = 0; i < songsWanted; ++i)
        ffcmd += std::string(i ? " && " : "") + "ffmpeg -nostdin -v error -threads 1 -i '" +
                 files[static_cast<std::size_t>(i) % 4] + "' -f null -";
    const double f0 = childrenCpu();
    if (sh(ffcmd) != 0) return 1;
    const double ffmpegCpu = childrenCpu() - f0;
    // FFmpeg decodes the songs in full, without overlaps, so its CPU is divided by 3600 s where
    // the render's is divided by 3545 s.
    const double audioSeconds = double(songsWanted) * songSeconds;
    std::remove(out.c_str());

    const double oursPerMinute = renderCpu / (mixSeconds / 60);
    const double ffmpegPerMinute = ffmpegCpu / (audioSeconds / 60);
    std::printf("command: %s %d %d\n", argv[0], songSeconds, songsWanted);
    std::printf("render: %s\n", cmd.c_str());
    std::printf("mix of %d songs of %d s, %.0f s (%.1f min)\n", songsWanted, songSeconds,
                mixSeconds, mixSeconds / 60);
    std::printf("render wall %.2f s: %.0fx real time (target >= 300)\n", renderWall,
                mixSeconds / renderWall);
    std::printf("render CPU %.2f s: %.3f s per rendered minute\n", renderCpu, oursPerMinute);
    std::printf(
        "ffmpeg CPU %.2f s: %.3f s per decoded minute  [ffmpeg -threads 1 -f null, each song]\n",
        ffmpegCpu, ffmpegPerMinute);
    std::printf("ratio render/ffmpeg per minute: %.2f (target <= 1.2)\n",
                oursPerMinute / ffmpegPerMinute);
    // The targets are printed for the reader and not enforced: a slow render still ends with 0, a
    // failed command with 1.
    return 0;
}
