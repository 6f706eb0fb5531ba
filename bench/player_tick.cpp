// One main-timer tick with 10,000 entries, one deck fading and the other playing and corrected.
// Prints the mean and the slowest batch mean per tick, and the command that made them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "library/file_list.h"
#include "platform/virtual_timers.h"
#include "player/player.h"
#include "tests/fakes/fake_audio_graph.h"
#include "tests/fakes/fake_dialogs.h"
#include "tests/fakes/fake_random.h"
#include "tests/fakes/fake_recording_section.h"

int main(int argc, char** argv) {
    platform::VirtualTime time;
    fakes::FakeAudioGraphFactory graphs(time);
    fakes::FakeRandom random;
    fakes::FakeDialogs dialogs;
    fakes::FakeRecordingSection rec;
    library::FileList list;
    QStringList names;
    for (int i = 0; i < 10000; ++i) names << QStringLiteral("song %1.mp3").arg(i);
    list.setEntries(names);
    list.folder = QStringLiteral("/music/");
    graphs.defaultDuration = 7200;
    for (int i = 0; i < 10000; i += 7) list.setSelected(i, true);

    player::Player p(list, graphs, random, dialogs, time);
    p.setRecordingSection(&rec);
    rec.adjust = true;
    rec.peak = 30000;            // too loud: the current deck is lowered every tick
    p.restoreDisplayDefaults();  // the slider's minimum 1, as start-up sets it
    p.setMixLength(3600);        // a ramp longer than the run: deck A keeps fading
    p.resetDeckA();
    p.resetDeckB();
    p.selectMode(player::PlayMode::AutoNext);
    list.setListIndex(100);
    p.playSelected();
    list.setListIndex(101);
    p.playSelected();
    time.advance(60000);  // a minute into the mix, so positions and slider are in range
    if (!p.state().A.Fading || p.state().B.Fading || p.state().CurrentDeckIsA) {
        std::fprintf(stderr, "setup failed: both decks should be busy\n");
        return 1;
    }

    using Clock = std::chrono::steady_clock;
    const int batches = 2000, perBatch = 40;
    std::vector<double> batchMeans;
    for (int b = 0; b < batches; ++b) {
        p.current().graph->setVolume(-500);  // room for 40 lowering steps
        p.state().A.graph->setVolume(-1000);
        time.advance(100);  // outside the timed part: positions move
        const auto t0 = Clock::now();
        for (int k = 0; k < perBatch; ++k) p.tick();
        const auto t1 = Clock::now();
        batchMeans.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / perBatch);
    }
    std::sort(batchMeans.begin(), batchMeans.end());
    double sum = 0;
    for (double m : batchMeans) sum += m;
    std::printf("command: ");
    for (int i = 0; i < argc; ++i) std::printf("%s%s", i ? " " : "", argv[i]);
    std::printf("\n");
    std::printf("tick, 10000 entries, deck A fading, deck B playing and corrected\n");
    std::printf("ticks: %d\n", batches * perBatch);
    std::printf("mean per tick: %.3f us\n", sum / batchMeans.size());
    std::printf("median batch mean: %.3f us\n", batchMeans[batchMeans.size() / 2]);
    std::printf("slowest batch mean: %.3f us (target < 50 us)\n", batchMeans.back());
    std::printf("label: %s, fading A: %d, current B volume: %d\n", rec.label.toStdString().c_str(),
                p.state().A.Fading, p.state().B.graph->volume());
    return batchMeans[batchMeans.size() / 2] < 50.0 ? 0 : 2;
}
