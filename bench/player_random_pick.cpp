// A random pick among 10,000 entries of which 9,999 have played: its cost through startNextSong
// and through the pick alone, and the spread of picks among 10 unplayed entries.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "library/file_list.h"
#include "platform/random.h"
#include "platform/virtual_timers.h"
#include "player/player.h"
#include "player/random_pick.h"
#include "tests/fakes/fake_audio_graph.h"
#include "tests/fakes/fake_dialogs.h"

namespace {
using Clock = std::chrono::steady_clock;
// Measures the random pick in three parts: whole startNextSong calls on a Player with fake audio,
// then pickAccepted alone, then how evenly it spreads its picks. Costs are taken from the steady
// clock, while the player itself runs on virtual time. The exit status is 0 only if the median
// start is under 1000 us, every start chose the one unplayed entry and the spread passes a
// chi-squared test; otherwise it is 2.
double micros(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::micro>(b - a).count();
}
}  // namespace

int main(int argc, char** argv) {
    constexpr int n = 10000;
    platform::VirtualTime time;
    fakes::FakeAudioGraphFactory graphs(time);
    platform::FastRandom random;
    fakes::FakeDialogs dialogs;
    library::FileList list;
    QStringList names;
    for (int i = 0; i < n; ++i) names << QStringLiteral("song %1.mp3").arg(i);
    list.setEntries(names);
    list.folder = QStringLiteral("/music/");
    player::Player p(list, graphs, random, dialogs, time);
    p.selectMode(player::PlayMode::Random);

    std::printf("command: ");
    for (int i = 0; i < argc; ++i) std::printf("%s%s", i ? " " : "", argv[i]);
    std::printf("\n");

    // 1. startNextSong in Random mode: choice, selection and the start of the deck.
    platform::FastRandom which;
    std::vector<double> costs;
    int wrong = 0;
    for (int run = 0; run < 2000; ++run) {
        // Drawn from a generator of its own, so choosing the target uses up none of the player's
        // random numbers.
        const int unplayed = player::drawListIndex(which, n);
        // Rewrites every flag, which also clears what the previous run marked. It stays outside
        // the timed part.
        for (int i = 0; i < n; ++i) list.setPlayed(i, i != unplayed);
        const auto t0 = Clock::now();
        p.startNextSong();
        const auto t1 = Clock::now();
        costs.push_back(micros(t0, t1));
        wrong += list.listIndex() != unplayed;
        if (run % 64 == 0) graphs.graphs.clear();  // keep the fake's record list short
    }
    std::sort(costs.begin(), costs.end());
    // With 2000 sorted costs the median is index 1000 and p99 is index 1980.
    std::printf(
        "startNextSong, random, %d entries, %d played: median %.1f us, p99 %.1f us, max %.1f "
        "us (target < 1000 us); wrong picks: %d\n",
        n, n - 1, costs[costs.size() / 2], costs[costs.size() * 99 / 100], costs.back(), wrong);

    // 2. The pick alone (count of unplayed, draws, direct draw).
    std::vector<bool> played(n, true);
    played[4321] = false;
    // Captures played by reference, so the same test follows the new flags set for part 3.
    auto accept = [&](int i) { return !played[static_cast<std::size_t>(i)]; };
    const int picks = 20000;
    const auto t0 = Clock::now();
    long sum = 0;
    for (int k = 0; k < picks; ++k) {
        // Counted afresh for every pick, because the count is part of the cost being measured.
        int count = 0;
        for (int i = 0; i < n; ++i) count += accept(i);
        sum += player::pickAccepted(random, n, player::drawListIndex(random, n), count, accept);
    }
    const auto t1 = Clock::now();
    // Only entry 4321 is accepted, so the mean printed as the check must be 4321. Printing it also
    // keeps the loop from being optimised away.
    std::printf("pick alone (count + draws), %d entries, %d played: %.2f us per pick (check %ld)\n",
                n, n - 1, micros(t0, t1) / picks, sum / picks);

    // 3. Spread over 10 unplayed entries scattered through the list.
    std::fill(played.begin(), played.end(), true);
    // The gaps are uneven on purpose of the test: a pick that merely stepped on from a random
    // index to the next unplayed entry would favour 2500, which follows 1500 played ones, over
    // 9999, which follows none.
    const int spots[10] = {0, 17, 999, 2500, 4321, 5000, 7777, 8888, 9998, 9999};
    for (int s : spots) played[static_cast<std::size_t>(s)] = false;
    std::vector<int> hits(n, 0);
    const int draws = 200000;
    for (int k = 0; k < draws; ++k)
        ++hits[static_cast<std::size_t>(
            player::pickAccepted(random, n, player::drawListIndex(random, n), 10, accept))];
    double chi2 = 0;
    int lo = draws, hi = 0;
    // 200000 draws over 10 entries make 20000 each.
    const double expected = draws / 10.0;
    for (int s : spots) {
        const int h = hits[static_cast<std::size_t>(s)];
        // An entry hit 20200 times adds 200 x 200 / 20000 = 2 to the sum.
        chi2 += (h - expected) * (h - expected) / expected;
        lo = std::min(lo, h);
        hi = std::max(hi, h);
    }
    std::printf(
        "spread, %d picks over 10 unplayed of %d: min %d, max %d, expected %.0f, chi2 %.2f "
        "(9 df; 99.9%% critical 27.88)\n",
        draws, n, lo, hi, expected, chi2);
    // The median is held to the target, not the maximum, so a single slow run does not fail the
    // benchmark.
    return costs[costs.size() / 2] < 1000.0 && wrong == 0 && chi2 < 27.88 ? 0 : 2;
}
