// Posted tasks and microtasks per second of the engine loop, next to two
// baselines over the same number of tasks: a plain Asio post per task (what
// a user would otherwise write), and the limit, a plain deque of tasks
// drained in one Asio post (the least work that runs them all in order).
#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <deque>
#include <functional>

#include "bench/ratio_main.h"
#include "toolkit/foundation/loop.h"

namespace {

constexpr int kTasks = 10000;

void PlainAsioPost(benchmark::State& state) {
  for (auto _ : state) {
    boost::asio::io_context io;
    int count = 0;
    for (int i = 0; i < kTasks; ++i) boost::asio::post(io, [&count] { ++count; });
    io.run();
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(PlainAsioPost);

void PlainDequeOnePost(benchmark::State& state) {
  for (auto _ : state) {
    boost::asio::io_context io;
    std::deque<std::function<void()>> tasks;
    int count = 0;
    for (int i = 0; i < kTasks; ++i) tasks.emplace_back([&count] { ++count; });
    boost::asio::post(io, [&tasks] {
      while (!tasks.empty()) {
        const std::function<void()> task = std::move(tasks.front());
        tasks.pop_front();
        task();
      }
    });
    io.run();
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(PlainDequeOnePost);

void LoopPostedTasks(benchmark::State& state) {
  for (auto _ : state) {
    tk::Loop loop;
    int count = 0;
    for (int i = 0; i < kTasks; ++i) loop.post([&count] { ++count; });
    loop.runUntilIdle();
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(LoopPostedTasks);

void LoopMicrotasks(benchmark::State& state) {
  for (auto _ : state) {
    tk::Loop loop;
    int count = 0;
    loop.post([&] {
      for (int i = 0; i < kTasks; ++i) loop.scheduleMicrotask([&count] { ++count; });
    });
    loop.runUntilIdle();
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(LoopMicrotasks);

}  // namespace

int main(int argc, char** argv) {
  // Every figure is per batch of kTasks, so they compare directly.
  return bench::runWithRatios(argc, argv,
                              {{"LoopPostedTasks", "PlainAsioPost"},
                               {"LoopMicrotasks", "PlainAsioPost"},
                               {"LoopPostedTasks", "PlainDequeOnePost"},
                               {"LoopMicrotasks", "PlainDequeOnePost"}});
}
