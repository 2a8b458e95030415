// A frame of 20,000 small GC shapes (filled rectangles, filled ovals, one-pixel
// lines, short three-segment strokes), in blocks of 100 of a kind as charts
// and grids draw them:
// - BatchedRuns: as runs, each joinable stretch written into one triangle
//   list and drawn with one Canvas::drawVertices call by our rasteriser, the
//   ovals painted from the oval atlas;
// - CairoOneByOne: the same shapes painted one by one through the canvas
//   (Cairo paths), as a shape's own painting does.
// The target is a ratio of at most 0.7.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/ratio_main.h"
#include "kestrel/src/batch/batch_geometry.h"
#include "kestrel/src/batch/oval_atlas.h"
#include "toolkit/painting/canvas.h"

namespace {

using namespace kestrel::batch;

// Paints one fixed list of shapes in two ways, so that the two timings differ in the painting
// alone. The list is built once, on first use, and both benchmarks read it without changing it.
// Its order array gives the painting sequence, and each entry points into a vector for its kind.
// The batched side walks that array in stretches, counting a stretch before writing it, while the
// other side makes one canvas call per shape. Both clear the surface to white at the start of a
// frame.
constexpr int kWidth = 1280, kHeight = 800;
constexpr int kShapes = 20000, kBlock = 100;

struct Scene {
  enum Kind { rect, oval, line, polyline };
  struct Item {
    Kind kind;
    // Position in the vector that kind selects. Shapes are appended in painting order, so
    // neighbours of one kind in order also have neighbouring indices, which the oval runs depend
    // on.
    int index;
  };
  std::vector<Item> order;
  std::vector<RectParams> rects;
  std::vector<OvalParams> ovals;
  std::vector<LineParams> lines;
  std::vector<std::vector<float>> polylines;  // x1, y1, x2, y2 per segment
  std::vector<tk::Color> polylineColors;

  Scene() {
    for (int i = 0; i < kShapes; ++i) {
      // The 128 by 80 cells of 10 pixels fill the canvas exactly. Shape 10,240 wraps back to cell
      // 0, where a line then lies over the first rectangle, so painting order shows in the result.
      const int cell = i % (128 * 80);
      const double x = 10.0 * (cell % 128), y = 10.0 * (cell / 128);
      const tk::Color color = tk::colorFromARGB(255, (i * 37) & 0xff, (i * 91) & 0xff, 160);
      // Shape 250 is in block 2 and becomes a line. The cast ties the sequence of blocks to the
      // order of the enumerators, and 200 blocks give 5,000 shapes of each kind.
      const Kind kind = static_cast<Kind>(i / kBlock % 4);
      switch (kind) {
        case rect:
          order.push_back({kind, int(rects.size())});
          rects.push_back({{x + 1, y + 1, x + 8, y + 7}, color, 0, joinMiter, true});
          break;
        case oval:
          order.push_back({kind, int(ovals.size())});
          // Odd shapes are 7 pixels wide and high and even ones 6, so a run of ovals mixes two
          // sizes.
          ovals.push_back({{x + 1, y + 1, x + 7 + (i & 1), y + 7 + (i & 1)}, color, 0, true, std::nullopt});
          break;
        case line:
          order.push_back({kind, int(lines.size())});
          lines.push_back({x, y + 2, x + 9, y + 8, color, 1, capFlat});
          break;
        case polyline:
          order.push_back({kind, int(polylines.size())});
          polylineColors.push_back(color);
          // Each segment states both its ends, so the two inner corners appear twice: 12 floats
          // make three segments.
          polylines.push_back({float(x), float(y + 8), float(x + 3), float(y + 2), float(x + 3), float(y + 2),
                               float(x + 6), float(y + 7), float(x + 6), float(y + 7), float(x + 9), float(y + 1)});
          break;
      }
    }
  }
};

const Scene& scene() {
  static const Scene s;
  return s;
}

void BatchedRuns(benchmark::State& state) {
  const Scene& s = scene();
  const tk::Surface surface = tk::Surface::make(kWidth, kHeight);
  // The buffers and the atlas live outside the timed loop, so whatever they hold carries over from
  // frame to frame.
  TriangleBuffers buffers;
  OvalAtlas atlas;
  const PaintContext context{true, 1};
  const DeviceGrid grid{1, 0, 0};
  const double pixel = 1;
  for (auto _ : state) {
    surface.clear(tk::colors::white);
    tk::Canvas canvas(surface);
    size_t i = 0;
    while (i < s.order.size()) {
      if (s.order[i].kind == Scene::oval) {
        size_t end = i;
        while (end < s.order.size() && s.order[end].kind == Scene::oval) ++end;
        // One span can cover the run because its ovals are adjacent in the vector: shapes 100 to
        // 199 are ovals 0 to 99.
        const std::span<const OvalParams> run(&s.ovals[s.order[i].index], end - i);
        atlas.drawRun(canvas, run, 0, grid, context);
        i = end;
        continue;
      }
      // A joinable stretch: count, reserve once, write, draw once.
      size_t end = i;
      // Totals for the stretch. This first pass only measures, and also settles where the stretch
      // ends.
      MeshCounts counts;
      for (; end < s.order.size() && s.order[end].kind != Scene::oval; ++end) {
        const Scene::Item& item = s.order[end];
        MeshCounts c;
        if (item.kind == Scene::rect) {
          if (!rectJoinsRun(s.rects[item.index], grid, context)) break;
          c = rectCounts(s.rects[item.index]);
        } else if (item.kind == Scene::line) {
          c = lineCounts(false);
        } else {
          // The count is taken with colour 0, and the real colour is given when the strokes are
          // written. Points, width and cap must be the same in both passes.
          c = strokesCounts({s.polylines[item.index], 1, capFlat, 0});
        }
        // Tested before adding, so a shape that would pass the limit is left out of the totals and
        // begins the next stretch.
        if (counts.vertices + c.vertices > kMaxMeshVertices) break;
        counts.vertices += c.vertices, counts.indices += c.indices;
      }
      // Sized from the totals, so the loop below must write exactly the shapes from i up to end
      // that were counted.
      TriangleList list(buffers, counts, pixel, context);
      for (size_t k = i; k < end; ++k) {
        const Scene::Item& item = s.order[k];
        if (item.kind == Scene::rect) {
          addRect(list, s.rects[item.index]);
        } else if (item.kind == Scene::line) {
          addLine(list, s.lines[item.index], grid);
        } else {
          addStrokes(list, {s.polylines[item.index], 1, capFlat, s.polylineColors[item.index]});
        }
      }
      canvas.drawVertices(list.build(), tk::BlendMode::dst, tk::Paint{});
      i = end;
    }
    benchmark::DoNotOptimize(surface.data());
  }
  // Shapes per second: at 10 ms a frame this reads 2 million.
  state.counters["records"] = benchmark::Counter(double(state.iterations()) * kShapes, benchmark::Counter::kIsRate);
}
BENCHMARK(BatchedRuns)->Unit(benchmark::kMillisecond);

void CairoOneByOne(benchmark::State& state) {
  const Scene& s = scene();
  const tk::Surface surface = tk::Surface::make(kWidth, kHeight);
  for (auto _ : state) {
    surface.clear(tk::colors::white);
    tk::Canvas canvas(surface);
    for (const Scene::Item& item : s.order) {
      switch (item.kind) {
        case Scene::rect: {
          const Box& r = s.rects[item.index].rect;
          canvas.drawRect(tk::Rect::fromLTRB(r.left, r.top, r.right, r.bottom),
                          tk::Paint::fill(s.rects[item.index].color));
          break;
        }
        case Scene::oval: paintOvalPlainly(canvas, s.ovals[item.index], s.ovals[item.index].color); break;
        case Scene::line: {
          const LineParams& l = s.lines[item.index];
          // A stroke one pixel wide reaches half a pixel to each side of its path, so whole
          // coordinates are moved to pixel centres. The fills above keep their whole-pixel edges.
          canvas.drawLine({l.x1 + 0.5, l.y1 + 0.5}, {l.x2 + 0.5, l.y2 + 0.5}, tk::Paint::stroke(l.color, l.width));
          break;
        }
        case Scene::polyline: {
          const std::vector<float>& p = s.polylines[item.index];
          tk::Path path;
          path.moveTo(p[0] + 0.5, p[1] + 0.5);
          // Takes the end point of each segment, at offsets 2, 6 and 10, and skips the repeated
          // starts, which leaves one connected path of three lines.
          for (size_t k = 2; k < p.size(); k += 4) path.lineTo(p[k] + 0.5, p[k + 1] + 0.5);
          canvas.drawPath(path, tk::Paint::stroke(s.polylineColors[item.index], 1));
          break;
        }
      }
    }
    benchmark::DoNotOptimize(surface.data());
  }
  state.counters["records"] = benchmark::Counter(double(state.iterations()) * kShapes, benchmark::Counter::kIsRate);
}
BENCHMARK(CairoOneByOne)->Unit(benchmark::kMillisecond);

}  // namespace

// The strings must match the function names that BENCHMARK registers; the first of the pair is the
// one measured against the second.
int main(int argc, char** argv) { return bench::runWithRatios(argc, argv, {{"BatchedRuns", "CairoOneByOne"}}); }
