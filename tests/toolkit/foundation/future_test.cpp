/*
 * Drives completers, futures and coroutines on a loop with a fake clock, so that a test decides
 * when each continuation runs. Completing a future only queues its continuations as microtasks; a
 * coroutine runs at once up to its first co_await and is resumed through that queue. The last
 * tests watch when a coroutine's frame is destroyed: on abandonment, with its loop, or after a
 * normal finish.
 */
#include "toolkit/foundation/future.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tk {
namespace {

class FutureTest : public testing::Test {
 protected:
  Loop loop{ClockMode::fake};
  // Binds loop to the test thread, since completers and futures are made without being given one.
  // Declared after loop, so it ends first.
  Loop::Scope scope{loop};
  std::vector<std::string> log;
};

TEST_F(FutureTest, ContinuationsRunAsMicrotasks) {
  Completer<int> c;
  c.future().onComplete([this] { log.push_back("cont"); });
  loop.post([&] {
    c.complete(7);
    log.push_back("after complete");
  });
  loop.post([this] { log.push_back("next task"); });
  loop.runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"after complete", "cont", "next task"}));
  EXPECT_EQ(c.future().get(), 7);
}

TEST_F(FutureTest, CompletingTwiceIsAnError) {
  Completer<void> c;
  c.complete();
  EXPECT_THROW(c.complete(), StateError);
}

Future<int> delayedValue(Loop& loop, int v, Micros delay) {
  Completer<int> c;
  // The timer's copy of the completer completes the same future that is returned, so the local one
  // may go. Without mutable the captured copy would be const.
  loop.startTimer(delay, [c, v]() mutable { c.complete(v); });
  return c.future();
}

// The frame keeps only references to loop and log across its suspensions, so the caller must keep
// both alive until the chain is done.
Future<int> sumChain(Loop& loop, std::vector<std::string>& log) {
  log.push_back("start");
  const int a = co_await delayedValue(loop, 2, 10);
  log.push_back("a");
  const int b = co_await delayedValue(loop, 3, 10);
  log.push_back("b");
  co_return a + b;
}

Future<void> outer(Loop& loop, std::vector<std::string>& log, int& result) {
  result = co_await sumChain(loop, log);
  log.push_back("outer");
}

TEST_F(FutureTest, CoroutineChainRunsEagerlyThenResumesInOrder) {
  int result = 0;
  Future<void> done = outer(loop, log, result);
  EXPECT_EQ(log, (std::vector<std::string>{"start"}));  // ran up to its first await
  // The first timer fires at 10 and the resumption runs within the same call, starting the second
  // timer at 10, due at 20.
  loop.advance(10);
  EXPECT_EQ(log, (std::vector<std::string>{"start", "a"}));
  loop.advance(10);
  EXPECT_TRUE(done.isComplete());
  EXPECT_EQ(result, 5);
  EXPECT_EQ(log, (std::vector<std::string>{"start", "a", "b", "outer"}));
}

TEST_F(FutureTest, AwaitingCompletedFutureStillYields) {
  // The log is a parameter and not a capture: the coroutine frame stores parameters, while
  // captures would stay in the lambda object.
  auto body = [](std::vector<std::string>& log) -> Future<void> {
    co_await Future<int>::value(1);
    log.push_back("resumed");
  };
  loop.post([&] {
    body(log);
    log.push_back("caller continues");
  });
  loop.runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"caller continues", "resumed"}));
}

// The await puts the throw after a suspension, when the caller already holds the future, so the
// error can reach it only through that future.
Future<int> failing() {
  co_await Future<void>::ready();
  throw ArgumentError("bad value");
}

Future<std::string> catching() {
  try {
    co_await failing();
  } catch (const ArgumentError& e) {
    co_return std::string("caught: ") + e.what();
  }
  co_return std::string("not thrown");
}

TEST_F(FutureTest, ErrorsPropagateThroughAwait) {
  Future<std::string> f = catching();
  loop.runUntilIdle();
  ASSERT_TRUE(f.isComplete());
  EXPECT_EQ(f.get(), "caught: bad value");
}

// Marks when the frame that holds it ends.
struct FrameEnd {
  // Points to a flag of the test, which must outlive the frame.
  bool* ended;
  ~FrameEnd() { *ended = true; }
};

Future<int> awaiting(Future<int> f, bool* ended) {
  FrameEnd end{ended};
  co_return co_await f + 1;
}

Future<int> awaitingAwaiting(Future<int> f, bool* inner, bool* outer) {
  FrameEnd end{outer};
  co_return co_await awaiting(std::move(f), inner);
}

TEST_F(FutureTest, ACoroutineAwaitingAnAbandonedFutureEndsWithTheCoroutinesAwaitingIt) {
  bool inner = false;
  bool outer = false;
  Completer<int> c;
  Future<int> result = awaitingAwaiting(c.future(), &inner, &outer);
  loop.runUntilIdle();
  EXPECT_FALSE(inner);
  // Both frames end inside this call, without a turn of the loop: the inner one awaits the
  // abandoned future, the outer one awaits the inner one's. The result is left without value or
  // error.
  c.abandon();
  EXPECT_TRUE(inner);
  EXPECT_TRUE(outer);
  EXPECT_FALSE(result.isComplete());
}

TEST_F(FutureTest, ACoroutineWhoseResumptionIsStillQueuedEndsWithItsLoop) {
  bool ended = false;
  bool completed = false;
  {
    // Locals go in reverse order, so the completer and the future are gone before the loop, which
    // still holds the queued resumption and has to end the frame.
    Loop own{ClockMode::fake};
    Loop::Scope bound{own};
    Completer<int> c;
    Future<int> result = awaiting(c.future(), &ended);
    result.onComplete([&] { completed = true; });
    // Completed outside any task: the resumption waits for a turn that never comes.
    c.completeError(std::make_exception_ptr(StateError("gone")));
    EXPECT_FALSE(ended);
  }
  EXPECT_TRUE(ended);
  EXPECT_FALSE(completed);
}

TEST_F(FutureTest, AResumedCoroutineEndsOnce) {
  bool ended = false;
  Completer<int> c;
  Future<int> result = awaiting(c.future(), &ended);
  // The frame ends by itself after returning 41 + 1; the completer outlives it and must not end it
  // a second time.
  c.complete(41);
  loop.runUntilIdle();
  EXPECT_TRUE(ended);
  EXPECT_EQ(result.get(), 42);
}

}  // namespace
}  // namespace tk
