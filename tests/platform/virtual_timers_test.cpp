/*
 * Steps a virtual clock by hand and checks which callbacks have run by then, in what order and at
 * what time. The callbacks append to local variables captured by reference, and an assertion after
 * advance() compares the record with the expected one. The logs and counters are declared before
 * the timers that write to them, so they outlive them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/virtual_timers.h"

using platform::VirtualTime;

TEST(VirtualTime, TimersRunInTimeOrderAndTiesInCreationOrder) {
    VirtualTime time;
    std::string log;
    auto fast = time.periodic(100, [&] { log += "f"; });
    auto slow = time.periodic(150, [&] { log += "s"; });
    time.advance(300);
    // 100 f, 150 s, 200 f, 300 f and s (f created first).
    EXPECT_EQ(log, "fsffs");
    EXPECT_EQ(time.nowMs(), 300);
}

TEST(VirtualTime, DisabledAndDestroyedTimersStop_ReenabledOnesRestartTheirInterval) {
    VirtualTime time;
    int ticks = 0;
    auto t = time.periodic(100, [&] { ++ticks; });
    time.advance(250);
    t->setEnabled(false);
    // Time passes while the timer is off: 250 + 200 = 450. The 50 ms already waited before
    // disabling do not count after enabling, or the next tick would come at 500.
    time.advance(200);
    EXPECT_EQ(ticks, 2);
    t->setEnabled(true);  // at 450: next tick at 550
    time.advance(99);
    EXPECT_EQ(ticks, 2);
    time.advance(1);
    EXPECT_EQ(ticks, 3);
    t.reset();
    time.advance(1000);
    EXPECT_EQ(ticks, 3);
}

TEST(VirtualTime, LaterRunsOnceAfterTheAskingTick) {
    VirtualTime time;
    std::string log;
    auto t = time.periodic(100, [&] {
        log += "t";
        // True on the first tick only, so one callback is asked for.
        if (log == "t") time.later([&] { log += "L"; });
    });
    time.advance(300);
    EXPECT_EQ(log, "tLtt");
}

TEST(VirtualTime, AfterRunsOnceWhenItsTimeHasCome_InTimeOrderWithTheTimers) {
    VirtualTime time;
    std::string log;
    auto t = time.periodic(100, [&] { log += "t"; });
    // after() takes seconds while advance() takes milliseconds: 0.25 falls between the ticks at
    // 200 and 300.
    time.after(0.25, [&] { log += "A"; });
    time.after(0, [&] { log += "0"; });
    time.advance(240);
    EXPECT_EQ(log, "0tt");
    time.advance(300);
    EXPECT_EQ(log, "0ttAttt");
}

TEST(VirtualTime, ObserverSeesEachNewTimeBeforeTheTicksDueThen) {
    VirtualTime time;
    std::vector<double> seen;
    std::vector<double> ticksAfter;
    time.onAdvance([&](double now) { seen.push_back(now); });
    auto t = time.periodic(100, [&] { ticksAfter.push_back(seen.empty() ? -1 : seen.back()); });
    time.advance(250);
    // 250 is reported although no tick is due then, because the end of an advance counts as a new
    // time.
    EXPECT_EQ(seen, (std::vector<double>{100, 200, 250}));
    EXPECT_EQ(ticksAfter, (std::vector<double>{100, 200}));
}

TEST(VirtualTime, ClockFollowsVirtualTimeAcrossMidnight) {
    VirtualTime time;
    // Half a second before midnight (86400 s), so 1000 ms end 0.5 s into the next day.
    time.setClock(86399.5, 46000);
    EXPECT_EQ(time.todaySerial(), 46000);
    time.advance(1000);
    EXPECT_NEAR(time.secondsSinceMidnight(), 0.5, 1e-9);
    EXPECT_EQ(time.todaySerial(), 46001);
}
