// A damage commit against plain Cairo. A 1280 x 720 canvas holds a full
// scene (a grid of cells with lines, boxes and dots); each frame the host
// redraws one 64 x 64 cell and ends the cycle with that damage rectangle.
// DamageCommit decodes the frame, commits the damage layer and brings the
// canvas's kept raster up to date (only the cell is repainted);
// PlainCairoRegion repaints the same cell with the same drawing on a plain
// Cairo surface of the canvas's size. Printed: DamageCommit / PlainCairoRegion.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/gc/gc_frame_writer.h"
#include "bench/ratio_main.h"
#include "kestrel/src/comm/gc_wire.h"
#include "kestrel/src/gc/gc_scene_view.h"
#include "kestrel/src/gc/gcdrawer_tessel.h"
#include "kestrel/src/models/models.h"
#include "toolkit/embedder/engine.h"

namespace {

// Times the redrawing of one cell in a large picture, once through the drawer and its kept raster
// and once with direct Cairo calls. The fixture draws the whole grid and encodes eight variants of
// the cell before timing starts. Each timed step then decodes a variant, commits it with the cell
// as damage and updates the raster. The Cairo side goes through the same eight variants in the
// same order, with its coordinates worked out by hand to match the encoded ops.
constexpr int kWidth = 1280, kHeight = 720, kCell = 64;
// Column 10, row 5 of the 64-pixel grid. Both values must stay multiples of kCell, or the redrawn
// cell would straddle its neighbours in the full scene.
constexpr int kCellX = 640, kCellY = 320;

class FrameWriter : public bench::GcFrameWriter {
 public:
  void op(int64_t number, std::initializer_list<int64_t> args) {
    GcFrameWriter::op(number);
    // Arguments follow the op number in the order given. Zigzag keeps small negative values short:
    // 5 is sent as 10 and -1 as 1.
    for (const int64_t v : args) zigzag(v);
  }
};

// One cell's drawing at (x, y): its ground, a frame, a few bars, a dot.
void cell(FrameWriter& w, int x, int y, int variant) {
  // One update serves two ops: the filled ground takes the second colour and the outline the
  // first.
  w.colors(0xFF303030, 0xFFF4F4F4);
  w.op(176, {x, y, kCell, kCell});
  w.op(150, {x + 2, y + 2, kCell - 5, kCell - 5});
  w.colors(0xFF3060A0, 0xFF80A0D0);
  // The bars share a bottom edge at y + 54. With variant 3, bar 1 starts at y + 40 and is 14 high.
  for (int i = 0; i < 5; ++i)
    w.op(176, {x + 6 + i * 11, y + 50 - (i * 7 + variant) % 40, 8, (i * 7 + variant) % 40 + 4});
  // Both colours are the same because the lines use the foreground and the dot the background.
  w.colors(0xFFA03030, 0xFFA03030);
  for (int i = 0; i < 4; ++i) w.op(144, {x + 4, y + 8 + i * 12, x + 60, y + 8 + i * 12});
  w.op(173, {x + 20 + variant % 20, y + 20, 10, 10});
}

std::vector<uint8_t> fullScene() {
  FrameWriter w;
  // Gives 20 columns and 11 rows. A twelfth row would end at 768, so the last 16 pixel rows stay
  // bare.
  for (int y = 0; y + kCell <= kHeight; y += kCell)
    for (int x = 0; x + kCell <= kWidth; x += kCell) cell(w, x, y, (x + y) / kCell);
  return w.out;
}

std::vector<uint8_t> cellFrame(int variant) {
  // A new writer has no op numbers defined yet, so each frame defines its own and can be decoded
  // by a new reader.
  FrameWriter w;
  cell(w, kCellX, kCellY, variant);
  return w.out;
}

struct Canvas1280 {
  Canvas1280() : engine({}, tk::ClockMode::fake), scope(engine) {
    auto model = std::make_shared<kestrel::VGC>();
    model->id = 1;
    drawer = kestrel::GCDrawer::embedded(model);
    const auto scene = fullScene();
    kestrel::GcWireReader reader(scene);
    drawer->applyFrame(reader);
    drawer->commit(kestrel::GcDispose{kestrel::GcDispose::kFull});
    // This first update is the one full repaint that DamageCommit allows for.
    raster.update(drawer->scene().shapes(), drawer->scene().takeDamage(), tk::colors::white, {kWidth, kHeight}, 1);
    for (int v = 0; v < 8; ++v) frames.push_back(cellFrame(v));
  }
  ~Canvas1280() {
    // The destructor body runs before the members are destroyed, so the drawer is disposed of
    // while the engine and its scope still exist.
    drawer->dispose();
    engine.context().clear();
  }
  // Declared before scope, which is constructed from it and is destroyed first.
  tk::Engine engine;
  tk::Engine::Scope scope;
  std::shared_ptr<kestrel::GCDrawer> drawer;
  kestrel::SceneRaster raster;
  std::vector<std::vector<uint8_t>> frames;
};

void DamageCommit(benchmark::State& state) {
  Canvas1280 canvas;
  kestrel::GcDispose damage;
  damage.flags = kestrel::GcDispose::kDamage;
  damage.damage = tk::Rect::fromLTWH(kCellX, kCellY, kCell, kCell);
  std::size_t n = 0;
  for (auto _ : state) {
    kestrel::GcWireReader reader(canvas.frames[n++ % canvas.frames.size()]);
    canvas.drawer->applyFrame(reader);
    canvas.drawer->commit(damage);
    const tk::Surface& pixels = canvas.raster.update(
        canvas.drawer->scene().shapes(), canvas.drawer->scene().takeDamage(), tk::colors::white, {kWidth, kHeight}, 1);
    benchmark::DoNotOptimize(pixels.raw());
  }
  // The setup accounts for one full repaint. A higher count means that timed frames repainted the
  // whole canvas, so the result is reported as an error.
  if (canvas.raster.fullRepaints() != 1) state.SkipWithError("the canvas was repainted in full");
}
BENCHMARK(DamageCommit)->Unit(benchmark::kMicrosecond);

void rgb(cairo_t* cr, uint32_t c) {
  // The top byte is ignored and alpha is fixed at 1: 0xFF3060A0 gives 48, 96 and 160, each over
  // 255.
  cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, 1);
}

void PlainCairoRegion(benchmark::State& state) {
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  const double x = kCellX, y = kCellY;
  int variant = 0;
  for (auto _ : state) {
    const int v = variant++ % 8;
    cairo_t* cr = cairo_create(target);
    cairo_rectangle(cr, x, y, kCell, kCell);
    // Clipping also uses up the rectangle's path. The clip ends with this frame's context.
    cairo_clip(cr);
    // SOURCE replaces the old pixels with white; OVER is restored for the drawing that follows.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    rgb(cr, 0xFFF4F4F4);
    cairo_rectangle(cr, x, y, kCell, kCell);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1);
    rgb(cr, 0xFF303030);
    cairo_rectangle(cr, x + 2.5, y + 2.5, kCell - 5, kCell - 5);
    cairo_stroke(cr);
    rgb(cr, 0xFF80A0D0);
    for (int i = 0; i < 5; ++i) {
      const int h = (i * 7 + v) % 40 + 4;
      cairo_rectangle(cr, x + 6 + i * 11, y + 50 - (i * 7 + v) % 40, 8, h);
      cairo_fill(cr);
    }
    rgb(cr, 0xFFA03030);
    for (int i = 0; i < 4; ++i) {
      // Only y moves by half a pixel: the lines are horizontal, and their flat ends already fall
      // on whole pixels.
      cairo_move_to(cr, x + 4, y + 8 + i * 12 + 0.5);
      cairo_line_to(cr, x + 60, y + 8 + i * 12 + 0.5);
      cairo_stroke(cr);
    }
    cairo_save(cr);
    // The dot's box starts at x + 20 and is 10 wide, so its centre is at 25 and its radius is 5.
    cairo_translate(cr, x + 25 + v % 20, y + 25);
    cairo_scale(cr, 5, 5);
    cairo_arc(cr, 0, 0, 1, 0, 2 * 3.141592653589793);
    cairo_restore(cr);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
  }
  cairo_surface_destroy(target);
}
BENCHMARK(PlainCairoRegion)->Unit(benchmark::kMicrosecond);

}  // namespace

// Random interleaving mixes the repetitions of the two benchmarks, so a slow spell of the machine
// is less likely to fall on one side alone.
int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {{"DamageCommit", "PlainCairoRegion"}},
                              {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true"});
}
