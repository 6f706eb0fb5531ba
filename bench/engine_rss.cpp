// Resident memory added by two playing MP3 decks (and by a MIDI deck, which loads a soundfont).
#include <QString>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "bench/engine_common.h"
#include "platform/audio/audio_system.h"
#include "tests/fakes/fake_settings_store.h"

using namespace platform::audio;
using namespace enginebench;

namespace {

// Reads this process's resident memory at several points and prints the differences: with the
// audio system open, with two decks playing, after their release, and with a MIDI deck playing.
// Each figure depends on the reading before it, so the order of the steps matters.
double rssMb() {
    std::ifstream f("/proc/self/status");
    std::string line;
    // For a line such as "VmRSS: 20480 kB", stod skips the blanks, stops at the unit and gives
    // 20480, returned as 20 MB.
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

}  // namespace

int main(int, char** argv) {
    const std::string a = song("rss_a.mp3", 300, "-V 2");
    const std::string b = song("rss_b.mp3", 300, "-b 192");
    const std::string midi = std::string(BENCH_FIXTURES_DIR) + "/midi_scale.mid";
    fakes::FakeSettingsStore settings;
    auto system = openAudioSystem(settings);
    // Taken once the system is open, so its own memory isn't charged to the decks.
    const double base = rssMb();
    {
        auto deckA = system->create();
        auto deckB = system->create();
        deckA->open(QString::fromStdString(a));
        deckB->open(QString::fromStdString(b));
        deckA->run();
        deckB->run();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double two = rssMb();
        std::printf("command: %s   (backend: %s)\n", argv[0],
                    system->statusMessage().isEmpty() ? "sdl" : "null");
        std::printf("RSS with the engine open: %.1f MB\n", base);
        std::printf("added by two playing MP3 decks: %.1f MB (target < 20 MB)\n", two - base);
        deckA->stop();
        deckB->stop();
    }
    // The decks were destroyed at the end of the block above; this leaves time for memory to be
    // given back before the next reading.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double after = rssMb();
    std::printf("after both stopped and released: %+.1f MB over the open engine\n", after - base);
    // A missing or empty MIDI file just skips this part.
    if (exists(midi)) {
        auto deck = system->create();
        deck->open(QString::fromStdString(midi));
        deck->run();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        std::printf("added by a playing MIDI deck (soundfont loaded): %.1f MB\n", rssMb() - after);
    }
    return 0;
}
