// What a StyledText's first frame costs: a 1280 x 720 StyledText of
// 100,000 lines against one of 100 (FirstFrame100000 / FirstFrame100,
// wanted within 1.5), from the applied model to the painted frame. The
// lines are printable ASCII of 20 to 60 units with one style run each, in
// uniform rows of the host's line height, so that the text is walked once
// for its delimiters, its lines and their metrics, and the tops and widths
// need no layout. The line caches are emptied before each frame: what is
// measured is a first frame, not a repaint.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/ratio_main.h"
#include "bench/styledtext/styled_window.h"

namespace {

using bench::StyledWindow;

void firstFrame(benchmark::State& state, int lines) {
  StyledWindow window(lines);
  if (!window.applied()) {
    state.SkipWithError("the model did not apply");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    window.unmount();
    const int64_t before = window.paints();
    state.ResumeTiming();
    window.show();
    if (window.paints() == before) state.SkipWithError("the frame painted no text");
  }
}
void FirstFrame100000(benchmark::State& state) { firstFrame(state, 100'000); }
void FirstFrame100(benchmark::State& state) { firstFrame(state, 100); }
BENCHMARK(FirstFrame100000)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstFrame100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv, {{"FirstFrame100000", "FirstFrame100"}}); }
