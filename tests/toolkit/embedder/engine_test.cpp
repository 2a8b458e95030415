/*
 * Starts engines on threads of their own or on the calling thread and checks that code running in
 * one finds that engine's context. The entry function receives the constructor's arguments, gets
 * its state from EngineContext::current() and posts further work to the current loop, while the
 * test thread waits on promises.
 */
#include "toolkit/embedder/engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>

#include "toolkit/foundation/errors.h"

namespace tk {
namespace {

struct Counter {
  int value = 0;
};

TEST(Engine, TwoEnginesOnTwoThreadsKeepSeparateContexts) {
  Engine a({"1", "A"});
  Engine b({"2", "B"});
  std::promise<std::string> seenA, seenB;
  // Both engines run this same entry, adding 1 and 2 to a Counter that starts at 0. If they shared
  // a context, one of them could report 3.
  auto entry = [](std::promise<std::string>& seen) {
    return [&seen](const std::vector<std::string>& args) {
      Counter& counter = EngineContext::current().get<Counter>();
      counter.value += std::stoi(args[0]);
      Loop::current().post([&seen, args] {
        seen.set_value(args[1] + ":" + std::to_string(EngineContext::current().get<Counter>().value));
      });
    };
  };
  a.start(entry(seenA));
  b.start(entry(seenB));
  EXPECT_EQ(seenA.get_future().get(), "A:1");
  EXPECT_EQ(seenB.get_future().get(), "B:2");
  a.shutdown();
  b.shutdown();
}

TEST(Engine, ContextItemsEndOnTheUiThreadInReverseOrder) {
  // Static because the destructors of local classes cannot use the function's automatic variables.
  static std::vector<std::string> ended;
  struct First {
    ~First() { ended.push_back("first"); }
  };
  struct Second {
    std::thread::id thread;
    ~Second() { ended.push_back(thread == std::this_thread::get_id() ? "second on ui" : "second elsewhere"); }
  };
  {
    Engine engine({});
    engine.start([](const std::vector<std::string>&) {
      EngineContext::current().get<First>();
      EngineContext::current().get<Second>().thread = std::this_thread::get_id();
    });
    std::promise<void> ready;
    // Waits for a task on the UI thread, so that the entry has created both items before the
    // engine is destroyed.
    engine.postToUi([&] { ready.set_value(); });
    ready.get_future().get();
  }
  EXPECT_EQ(ended, (std::vector<std::string>{"second on ui", "first"}));
}

TEST(Engine, NoContextOffEngineThreads) { EXPECT_THROW(EngineContext::current(), StateError); }

TEST(Engine, HeadlessOnTheCallingThread) {
  Engine engine({"x"}, ClockMode::fake);
  Engine::Scope scope(engine);
  std::string seen;
  engine.startOnThisThread([&](const std::vector<std::string>& args) {
    seen = args.at(0) + (EngineContext::currentOrNull() == &engine.context() ? " in context" : "");
  });
  // The result is read only after the loop has been drained, so the test does not depend on
  // whether the entry runs at once or as a task.
  engine.loop().runUntilIdle();
  EXPECT_EQ(seen, "x in context");
}

}  // namespace
}  // namespace tk
