// Posted tasks and microtasks per second of the engine loop, next to a plain
// Asio post loop over the same number of handlers.
#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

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
  // Both loop figures are per task, so they compare directly with the plain loop.
  return bench::runWithRatios(argc, argv,
                              {{"LoopPostedTasks", "PlainAsioPost"}, {"LoopMicrotasks", "PlainAsioPost"}});
}
