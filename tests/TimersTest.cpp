/*
 * Checks one-shot and repeating timers, both driven by hand and on the real event loop. The manual
 * timers share a clock with the test, and advancing them moves that clock, so order and times can
 * be checked exactly without waiting. A repeating timer lives as long as its handle.
 */
#include "platform/Timers.h"

#include "platform/Clock.h"
#include "support/Wait.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

TEST(ManualTimers, RunWhatFallsDueInTimeOrderWithTheClockAtEachDueTime) {
    ManualClock clock(0);
    ManualTimers timers(clock);
    QStringList ran;
    timers.after(1.5, [&] { ran << "once@" + QString::number(clock.nowMs()); });
    auto every = timers.every(1, [&] { ran << "every@" + QString::number(clock.nowMs()); });
    timers.after(0.5, [&] {
        ran << "nested@" + QString::number(clock.nowMs());
        // Scheduled at 500 ms while advance is running, so it falls due at 750 ms and must still
        // run within the same call.
        timers.after(0.25, [&] { ran << "inner@" + QString::number(clock.nowMs()); });
    });
    timers.advance(2.2);
    EXPECT_EQ(ran, (QStringList{"nested@500", "inner@750", "every@1000", "once@1500", "every@2000"}));
    EXPECT_EQ(clock.nowMs(), 2200);
    every.reset();
    timers.advance(5);
    EXPECT_EQ(ran.size(), 5) << "a dropped handle stops its timer";
    EXPECT_EQ(timers.pending(), 0);
}

TEST(ManualTimers, ATimerMayStopItselfWhileItRuns) {
    ManualClock clock(0);
    ManualTimers timers(clock);
    int runs = 0;
    std::unique_ptr<Timers::Repeating> every;
    every = timers.every(0.25, [&] {
        // The callback destroys its own handle in mid-run. Without the stop, 10 seconds would give
        // 40 runs.
        if (++runs == 3) every.reset();
    });
    timers.advance(10);
    EXPECT_EQ(runs, 3);
}

TEST(MainTimers, RunOnTheEventLoop) {
    int once = 0;
    int repeated = 0;
    Timers::main().after(0.01, [&] { ++once; });
    auto every = Timers::main().every(0.01, [&] { ++repeated; });
    EXPECT_TRUE(waitFor([&] { return once == 1 && repeated >= 3; }, 5));
    every.reset();
    const int stopped = repeated;
    // Waits about ten periods for a further run, and the expected false means none came.
    EXPECT_FALSE(waitFor([&] { return repeated > stopped; }, 0.1));
    EXPECT_EQ(once, 1);
}

} // namespace
