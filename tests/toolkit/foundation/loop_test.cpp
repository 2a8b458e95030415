/*
 * Checks the order in which a Loop runs tasks, microtasks, next-turn callbacks and timers. A table
 * of cases schedules work on a fake clock, advances it and compares the log of what ran; the
 * single tests after it cover stepping by hand, real time, posts from other threads and stopping.
 * Behind many of the expected logs is one rule: the microtasks of a task or timer callback, and
 * those they add, are drained before the next handler starts.
 */
#include "toolkit/foundation/loop.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tk {
namespace {

using Log = std::vector<std::string>;

// One row of the table. The log must equal expected exactly, so a callback that runs once too
// often fails the case just like a missing one.
struct OrderCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only characters
  // GoogleTest accepts there, such as letters and digits.
  const char* name;
  // Only schedules; the callbacks run after it has returned. They may refer to the loop and the
  // log, which belong to the test, but anything else must be captured by value.
  std::function<void(Loop&, Log&)> schedule;
  // In microseconds. With 0 no time passes, but whatever is ready still runs.
  Micros advanceBy;
  Log expected;
};

class LoopOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(LoopOrder, RunsInOrder) {
  const OrderCase& c = GetParam();
  Loop loop(ClockMode::fake);
  Log log;
  {
    // Covers the scheduling only. The callbacks reach the loop through their captured reference,
    // not through the current one.
    Loop::Scope scope(loop);
    c.schedule(loop, log);
  }
  loop.advance(c.advanceBy);
  EXPECT_EQ(log, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoopOrder,
                         testing::Values(OrderCase{"MicrotasksBeforeNextTask",
                                                   [](Loop& l, Log& log) {
                                                     // When the microtask is queued, task2 is already
                                                     // waiting, and the microtask still goes first.
                                                     l.post([&l, &log] {
                                                       log.push_back("task1");
                                                       l.scheduleMicrotask([&log] { log.push_back("micro"); });
                                                     });
                                                     l.post([&log] { log.push_back("task2"); });
                                                   },
                                                   0,
                                                   {"task1", "micro", "task2"}},
                                         OrderCase{"MicrotasksAddedByMicrotasksDrainFirst",
                                                   [](Loop& l, Log& log) {
                                                     l.post([&l, &log] {
                                                       l.scheduleMicrotask([&l, &log] {
                                                         log.push_back("m1");
                                                         // Queued while m1 runs, behind m2, which was already
                                                         // waiting: hence m1, m2, m3. The drain goes on until
                                                         // the queue is empty, so task2 waits for m3 as well.
                                                         l.scheduleMicrotask([&log] { log.push_back("m3"); });
                                                       });
                                                       l.scheduleMicrotask([&log] { log.push_back("m2"); });
                                                     });
                                                     l.post([&log] { log.push_back("task2"); });
                                                   },
                                                   0,
                                                   {"m1", "m2", "m3", "task2"}},
                                         OrderCase{"NextTurnAfterCurrentTasks",
                                                   [](Loop& l, Log& log) {
                                                     l.post([&l, &log] {
                                                       // Goes to the back, behind task2, which is already
                                                       // queued; a microtask in its place would run before
                                                       // task2.
                                                       l.nextTurn([&log] { log.push_back("next"); });
                                                       log.push_back("task1");
                                                     });
                                                     l.post([&log] { log.push_back("task2"); });
                                                   },
                                                   0,
                                                   {"task1", "task2", "next"}},
                                         OrderCase{"TimersFireInDueOrderTiesByCreation",
                                                   [](Loop& l, Log& log) {
                                                     // Created in the order 300, 100, 100, 0, 5000. The
                                                     // due time decides, and only the two timers due at
                                                     // 100 fall back on the order of creation.
                                                     l.startTimer(300, [&log] { log.push_back("t300"); });
                                                     l.startTimer(100, [&log] { log.push_back("t100a"); });
                                                     l.startTimer(100, [&log] { log.push_back("t100b"); });
                                                     l.startTimer(0, [&log] { log.push_back("t0"); });
                                                     // Due at 5000, past the 1000 advanced, so it is
                                                     // still pending when the loop is destroyed and must
                                                     // not run then either.
                                                     l.startTimer(5000, [&log] { log.push_back("late"); });
                                                   },
                                                   1000,
                                                   {"t0", "t100a", "t100b", "t300"}},
                                         OrderCase{"CancelledTimerNeverFires",
                                                   [](Loop& l, Log& log) {
                                                     auto t = l.startTimer(10, [&log] { log.push_back("cancelled"); });
                                                     l.startTimer(20, [&log] { log.push_back("kept"); });
                                                     // Cancelled before any time passes. The timer at 20
                                                     // proves that the clock did move past 10.
                                                     t->cancel();
                                                   },
                                                   100,
                                                   {"kept"}},
                                         OrderCase{"TimerCancelledByEarlierTimer",
                                                   [](Loop& l, Log& log) {
                                                     // The first callback needs the handle of a timer
                                                     // that is created after it, so the handle sits in a
                                                     // shared box, filled in before the clock moves.
                                                     // Capturing the box by value keeps it alive after
                                                     // this function returns.
                                                     auto later = std::make_shared<TimerHandle>();
                                                     l.startTimer(10, [later, &log] {
                                                       log.push_back("first");
                                                       (*later)->cancel();
                                                     });
                                                     *later = l.startTimer(20, [&log] { log.push_back("second"); });
                                                   },
                                                   100,
                                                   {"first"}},
                                         OrderCase{"PeriodicTicksUntilCancelled",
                                                   [](Loop& l, Log& log) {
                                                     // The handle exists only once startPeriodic has
                                                     // returned, so the callback reads it from a shared
                                                     // box; the first tick comes at 10, when the box has
                                                     // long been filled.
                                                     auto self = std::make_shared<TimerHandle>();
                                                     *self = l.startPeriodic(10, [self, &l, &log] {
                                                       // Within the single advance of 100 the clock stands
                                                       // at each tick's own due time, and not already at
                                                       // 100.
                                                       log.push_back("tick@" + std::to_string(l.nowMicros()));
                                                       // The count includes the tick that is running: it is
                                                       // 3 in the callback at 30, which cancels the timer,
                                                       // so nothing follows from 40 to 100.
                                                       if ((*self)->tick() == 3) (*self)->cancel();
                                                     });
                                                   },
                                                   100,
                                                   {"tick@10", "tick@20", "tick@30"}},
                                         OrderCase{"TimerSetByTimerSeesAdvancedClock",
                                                   [](Loop& l, Log& log) {
                                                     l.startTimer(10, [&l, &log] {
                                                       // Started when the clock shows 10, so it is due at
                                                       // 10 + 15 = 25, within the advance of 30. If the
                                                       // clock jumped straight to 30, it would be due at 45
                                                       // and not fire.
                                                       l.startTimer(15, [&l, &log] {
                                                         log.push_back("inner@" + std::to_string(l.nowMicros()));
                                                       });
                                                     });
                                                   },
                                                   30,
                                                   {"inner@25"}},
                                         OrderCase{"MicrotaskOfTimerBeforeNextTimer",
                                                   [](Loop& l, Log& log) {
                                                     l.startTimer(5, [&l, &log] {
                                                       log.push_back("t1");
                                                       // Both timers are due at 5 and handled in one
                                                       // advance, yet the microtasks are drained between
                                                       // them and not after the pair.
                                                       l.scheduleMicrotask([&log] { log.push_back("m"); });
                                                     });
                                                     l.startTimer(5, [&log] { log.push_back("t2"); });
                                                   },
                                                   5,
                                                   {"t1", "m", "t2"}},
                                         OrderCase{"ThrowingTaskDoesNotStopTheLoop",
                                                   [](Loop& l, Log& log) {
                                                     // The loop has to catch this itself: an exception
                                                     // leaving advance() would end the test before
                                                     // "after" is logged.
                                                     l.post([] { throw std::runtime_error("boom"); });
                                                     l.post([&log] { log.push_back("after"); });
                                                   },
                                                   0,
                                                   {"after"}}),
                         [](const testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

TEST(Loop, FakeClockMovesOnlyWhenAdvanced) {
  Loop loop(ClockMode::fake);
  bool fired = false;
  loop.startTimer(1000, [&] { fired = true; });
  // A pending timer does not keep a fake-clock loop busy: the call returns with the clock still at
  // 0 instead of jumping to 1000.
  loop.runUntilIdle();
  EXPECT_FALSE(fired);
  EXPECT_EQ(loop.nowMicros(), 0);
  // One microsecond short of the due time. The next advance makes it exactly 1000, which is
  // enough; the clock need not pass it.
  loop.advance(999);
  EXPECT_FALSE(fired);
  loop.advance(1);
  EXPECT_TRUE(fired);
  EXPECT_EQ(loop.nowMicros(), 1000);
}

TEST(Loop, PollOneRunsOneHandlerWithItsMicrotasks) {
  // No Scope and no run(): pollOne() alone has to drive the loop.
  Loop loop;
  std::vector<std::string> log;
  loop.postFromAnyThread([&] {
    log.push_back("first");
    loop.scheduleMicrotask([&] { log.push_back("its microtask"); });
  });
  loop.postFromAnyThread([&] { log.push_back("second"); });
  // One call covers the handler and the microtask it queued, but leaves the second handler for the
  // next call. False, as further down, means that nothing was ready, and it comes back without
  // waiting for work.
  EXPECT_TRUE(loop.pollOne());
  EXPECT_EQ(log, (std::vector<std::string>{"first", "its microtask"}));
  EXPECT_TRUE(loop.pollOne());
  EXPECT_EQ(log.back(), "second");
  EXPECT_FALSE(loop.pollOne());
  // Nothing ready left the loop usable.
  loop.post([&] { log.push_back("later"); });
  EXPECT_TRUE(loop.pollOne());
  EXPECT_EQ(log.back(), "later");
}

TEST(Loop, RealTimersAndCrossThreadPosts) {
  // The default clock is real, so the timer comes due by itself and nothing calls advance().
  Loop loop;
  std::vector<std::string> log;
  loop.startTimer(2000, [&] { log.push_back("timer"); });
  // The other thread only queues the inner callback. It runs on this thread inside runUntil(), so
  // the log needs no lock.
  std::thread other([&] { loop.postFromAnyThread([&] { log.push_back("posted"); }); });
  other.join();
  // Returns as soon as both entries are there; the second argument only bounds the wait, so that a
  // lost post or timer fails the test instead of hanging it.
  ASSERT_TRUE(loop.runUntil([&] { return log.size() == 2; }, 2'000'000));
  EXPECT_EQ(log, (std::vector<std::string>{"posted", "timer"}));
  // A lower bound only: a real timer may fire late, but must not fire before its 2000 microseconds
  // are over.
  EXPECT_GE(loop.nowMicros(), 2000);
}

TEST(Loop, StopFromAnotherThreadEndsRun) {
  Loop loop;
  // Both flags are written by callbacks that run() executes on this thread; the stopper thread
  // touches neither, so plain bools are enough.
  bool running = false;
  bool watchdogFired = false;
  std::thread stopper;
  {
    Loop::Scope scope(loop);
    // The stop comes while run() is running; the watchdog only bounds a
    // broken stop, so that the test fails instead of hanging.
    loop.post([&] {
      running = true;
      stopper = std::thread([&] { loop.stopFromAnyThread(); });
    });
    const TimerHandle watchdog = loop.startTimer(30'000'000, [&] {
      watchdogFired = true;
      loop.stop();
    });
    loop.run();
    // After a working stop the watchdog is still pending with nearly all of its 30 seconds left,
    // so it is cancelled here.
    watchdog->cancel();
  }
  // The task in the loop has to have started the thread, since joining an empty std::thread
  // throws. The loop is declared outside the block and so is still there while the thread finishes
  // its call.
  stopper.join();
  EXPECT_TRUE(running);
  EXPECT_FALSE(watchdogFired);
}

}  // namespace
}  // namespace tk
