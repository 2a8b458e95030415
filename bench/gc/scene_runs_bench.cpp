// 20,000 small GC shapes (filled rectangles, filled ovals, one-pixel lines,
// short three-segment strokes) in blocks of 100 of a kind, as retained
// shapes painted by the scene painter:
// - SceneRuns: through drawShapeRun, which joins them into meshes and oval
//   atlas runs;
// - SceneOneByOne: each shape drawn on its own, as the painter does for a
//   shape that joins nothing.
// The target is a ratio of at most 0.7.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/ratio_main.h"
#include "kestrel/src/gc/gc_shapes.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/painting/canvas.h"

namespace {

constexpr int kWidth = 1280, kHeight = 800;
constexpr int kShapes = 20000, kBlock = 100;

kestrel::ShapeList sceneShapes() {
  kestrel::ShapeList shapes;
  shapes.reserve(kShapes);
  for (int i = 0; i < kShapes; ++i) {
    const int cell = i % (128 * 80);
    const double x = 10.0 * (cell % 128), y = 10.0 * (cell / 128);
    const tk::Color color = tk::colorFromARGB(255, (i * 37) & 0xff, (i * 91) & 0xff, 160);
    switch (i / kBlock % 4) {
      case 0: {
        auto r = std::make_shared<kestrel::RectShape>();
        r->rect = tk::Rect::fromLTRB(x + 1, y + 1, x + 8, y + 7);
        r->color = color;
        shapes.push_back(r);
        break;
      }
      case 1: {
        auto o = std::make_shared<kestrel::OvalShape>();
        o->rect = tk::Rect::fromLTRB(x + 1, y + 1, x + 7 + (i & 1), y + 7 + (i & 1));
        o->color = color;
        shapes.push_back(o);
        break;
      }
      case 2: {
        auto l = std::make_shared<kestrel::LineShape>();
        l->p1 = {x, y + 2};
        l->p2 = {x + 9, y + 8};
        l->color = color;
        l->width = 1;
        shapes.push_back(l);
        break;
      }
      default: {
        auto s = std::make_shared<kestrel::SegmentsShape>();
        s->points = std::make_shared<const std::vector<float>>(
            std::vector<float>{float(x), float(y + 8), float(x + 3), float(y + 2), float(x + 3), float(y + 2),
                               float(x + 6), float(y + 7), float(x + 6), float(y + 7), float(x + 9), float(y + 1)});
        s->color = color;
        s->width = 1;
        shapes.push_back(s);
        break;
      }
    }
  }
  return shapes;
}

template <class Paint>
void paintScene(benchmark::State& state, Paint&& paint) {
  tk::Engine engine({}, tk::ClockMode::fake);
  tk::Engine::Scope scope(engine);
  const kestrel::ShapeList shapes = sceneShapes();
  const tk::Surface surface = tk::Surface::make(kWidth, kHeight);
  for (auto _ : state) {
    surface.clear(tk::colors::white);
    tk::Canvas canvas(surface);
    paint(canvas, shapes);
    canvas.surface().flush();
    benchmark::DoNotOptimize(surface.data());
  }
  state.counters["records"] = benchmark::Counter(double(state.iterations()) * kShapes, benchmark::Counter::kIsRate);
  engine.context().clear();
}

void SceneRuns(benchmark::State& state) {
  paintScene(state,
             [](tk::Canvas& canvas, const kestrel::ShapeList& shapes) { kestrel::drawShapeRun(canvas, shapes); });
}
BENCHMARK(SceneRuns)->Unit(benchmark::kMillisecond);

void SceneOneByOne(benchmark::State& state) {
  paintScene(state, [](tk::Canvas& canvas, const kestrel::ShapeList& shapes) {
    for (const auto& shape : shapes) shape->draw(canvas);
  });
}
BENCHMARK(SceneOneByOne)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Many short repetitions: a median of five swings with a shared machine.
  return bench::runWithRatios(
      argc, argv, {{"SceneRuns", "SceneOneByOne"}},
      {"--benchmark_repetitions=15", "--benchmark_min_time=0.2", "--benchmark_enable_random_interleaving=true"});
}
