// CPU time to render 10 minutes of two overlapping MP3 decks through the manual backend,
// against FFmpeg's bare decode of the same two files (`ffmpeg -f null`).
#include <cstdio>
#include <vector>

#include "bench/engine_common.h"
#include "platform/audio/manual_engine.h"
#include "tests/fakes/fake_settings_store.h"

using namespace platform::audio;
using namespace enginebench;

// Renders two decks block by block as fast as the engine allows, then has ffmpeg decode the same
// files and compares the CPU time of both. The engine is measured on this process's clock and
// ffmpeg on that of waited-for children, so neither figure contains the other.
int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
    const int rate = argc > 2 ? std::atoi(argv[2]) : 44100;
    const std::string a = song("render_a_cbr192.mp3", 600, "-b 192");
    const std::string b = song("render_b_vbr2.mp3", 600, "-V 2");

    fakes::FakeSettingsStore settings;
    auto engine = openManualEngine(settings, rate);
    // Read before the decks exist, so creating and opening them counts as engine cost.
    const double cpu0 = selfCpu(), wall0 = now();
    auto deckA = engine->create();
    deckA->open(QString::fromStdString(a));
    deckA->run();
    auto deckB = engine->create();
    deckB->open(QString::fromStdString(b));
    deckB->setVolume(-500);
    deckB->run();
    const std::size_t block = 4096;
    std::vector<float> out(block * 2);
    double sink = 0;
    // Rounds up to whole blocks: 600 s at 44100 Hz is 26,460,000 frames, rendered as 6460 blocks,
    // 160 frames over.
    for (std::size_t done = 0; done < std::size_t(seconds) * rate; done += block) {
        engine->render(out.data(), block);
        sink += out[0];
    }
    const double ours = selfCpu() - cpu0, oursWall = now() - wall0;
    deckA->stop();
    deckB->stop();

    const std::string ffcmd = "ffmpeg -nostdin -v error -threads 1 -t " + std::to_string(seconds) +
                              " -i '" + a +
                              "' -f null - && ffmpeg -nostdin -v error -threads 1 -t " +
                              std::to_string(seconds) + " -i '" + b + "' -f null -";
    // The children's total may already hold the sox and lame runs that made the songs, so only the
    // difference is used.
    const double c0 = childrenCpu();
    if (sh(ffcmd) != 0) return 1;
    const double ffmpeg = childrenCpu() - c0;

    std::printf("command: %s %d %d\n", argv[0], seconds, rate);
    std::printf("rendered %d s of two overlapping MP3 decks at %d Hz (manual backend)\n", seconds,
                rate);
    std::printf("engine CPU: %.3f s (wall %.3f s, %.0fx real time)\n", ours, oursWall,
                seconds / oursWall);
    std::printf("ffmpeg CPU: %.3f s  [%s]\n", ffmpeg, ffcmd.c_str());
    std::printf("ratio engine/ffmpeg: %.2f (target <= 1.2)\n", ours / ffmpeg);
    // Using the sum in the exit code keeps the rendered samples from counting as unused.
    return sink == 12345.678 ? 2 : 0;
}
