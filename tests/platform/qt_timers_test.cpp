// The Qt timers on the real event loop: periodic timers of one interval tick on one shared
// wake-up, in the order they were made; single-shot steps run from the event loop.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <string>
#include <vector>

#include "platform/qt_timers.h"

using platform::QtTimers;

namespace {

// Runs the event loop until `done` holds or `ms` have passed.
template <typename Done>
bool spinUntil(Done done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
}

}  // namespace

TEST(QtTimers, AfterRunsOnceFromTheEventLoopNoSoonerThanAsked) {
    QtTimers timers;
    int runs = 0;
    const double asked = timers.nowMs();
    double ranAt = 0;
    timers.after(0.06, [&] {
        ++runs;
        ranAt = timers.nowMs();
    });
    EXPECT_EQ(runs, 0);  // never from inside the call
    ASSERT_TRUE(spinUntil([&] { return runs > 0; }));
    EXPECT_GE(ranAt - asked, 59.0);
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(runs, 1);
}

TEST(QtTimers, TimersOfOneIntervalTickTogetherInCreationOrder) {
    QtTimers timers;
    std::string log;
    std::vector<double> aAt, bAt;
    auto a = timers.periodic(30, [&] {
        log += 'a';
        aAt.push_back(timers.nowMs());
    });
    spinUntil([] { return false; }, 12);  // b is made on another phase than a
    auto b = timers.periodic(30, [&] {
        log += 'b';
        bAt.push_back(timers.nowMs());
    });
    ASSERT_TRUE(spinUntil([&] { return bAt.size() >= 5; }));
    a.reset();
    b.reset();
    // b joins a's beat: from its first tick on, every wake-up runs a, then b.
    const std::string together = log.substr(log.find('b') - 1);
    for (std::size_t i = 0; i < together.size(); ++i)
        EXPECT_EQ(together[i], i % 2 ? 'b' : 'a') << log;
    for (std::size_t i = 0; i < bAt.size(); ++i) {
        const std::size_t j = aAt.size() - bAt.size() + i;
        EXPECT_LT(bAt[i] - aAt[j], 5.0) << "tick " << i;
    }
    // Still every 30 ms on average.
    const double period = (aAt.back() - aAt.front()) / double(aAt.size() - 1);
    EXPECT_GT(period, 27.0);
    EXPECT_LT(period, 45.0);
}

TEST(QtTimers, DisabledTimersStop_AMemberMadeInATickStartsOnTheNextBeat) {
    QtTimers timers;
    int a = 0, made = 0;
    std::unique_ptr<platform::Timer> late;
    auto t = timers.periodic(20, [&] {
        ++a;
        if (a == 1) late = timers.periodic(20, [&] { ++made; });
    });
    ASSERT_TRUE(spinUntil([&] { return a >= 4; }));
    EXPECT_EQ(made, a - 1);  // from the beat after the one it was made on
    t->setEnabled(false);
    late->setEnabled(false);
    EXPECT_FALSE(t->enabled());
    const int stoppedAt = a;
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(a, stoppedAt);
    t->setEnabled(true);
    EXPECT_TRUE(spinUntil([&] { return a > stoppedAt; }));
    EXPECT_EQ(made, stoppedAt - 1);
}

TEST(QtTimers, ATimerDestroyedInItsOwnTickTicksNoMore) {
    QtTimers timers;
    int ticks = 0, other = 0;
    std::unique_ptr<platform::Timer> t;
    t = timers.periodic(20, [&] {
        ++ticks;
        t.reset();
    });
    auto o = timers.periodic(20, [&] { ++other; });
    ASSERT_TRUE(spinUntil([&] { return other >= 3; }));
    EXPECT_EQ(ticks, 1);
}
