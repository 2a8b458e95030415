// The anchor scene (anchor_scene.h) through our GC frames against plain
// Cairo and Pango. Ours takes each frame as the host sends it: decoded,
// built into shapes, committed as a full repaint and painted into a
// 1280 x 720 raster. AnchorFirst lays every text out anew (the caches and
// the scene before it emptied, untimed), AnchorRepeated and Anchor10k draw
// the next frame r with the caches warm, Anchor20k the same with twice the
// ops. Plain draws the same frames in immediate mode with one layout for
// every text. Each of ours also shows the mean milliseconds of its phases
// (applyMs, commitMs, paintMs). Printed: AnchorFirst / Plain,
// AnchorRepeated / Plain, Anchor20k / Anchor10k.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/gc/anchor_scene.h"
#include "bench/ratio_main.h"
#include "kestrel/src/assets/bundled_assets.h"
#include "kestrel/src/comm/gc_wire.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/gc/gcdrawer_tessel.h"
#include "kestrel/src/models/models.h"
#include "toolkit/assets/asset_bundle.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/text/font_collection.h"

namespace {

using bench::anchor::kHeight;
using bench::anchor::kWidth;

// Frames r = 0 .. kFrames - 1 are written before timing starts.
constexpr int kFrames = 8;

std::vector<std::vector<uint8_t>> framesOf(int n) {
  std::vector<std::vector<uint8_t>> frames;
  for (int r = 0; r < kFrames; ++r) frames.push_back(bench::anchor::frame(n, r));
  return frames;
}

// An engine with the packaged fonts, as at run time, and a GC in the
// scene's font.
struct Scene {
  explicit Scene(int n) : engine({}, tk::ClockMode::fake), scope(engine), frames(framesOf(n)) {
    auto resolved = kestrel::BundledAssets::resolve();
    engine.loop().runUntilIdle();
    resolved.get();
    tk::registerManifestFonts(tk::AssetBundle::current(), tk::FontCollection::current());
    // Points at 96 dpi, as a host on a plain screen sends them: 9 points
    // are 12 pixels, as for Pango.
    kestrel::ConfigFlags flags = *kestrel::getConfigFlags();
    flags.font_point_scale = 96.0 / 72.0;
    kestrel::setConfigFlags(flags);
    drawer = kestrel::GCDrawer::embedded(bench::anchor::gcModel());
  }
  ~Scene() {
    drawer->dispose();
    engine.context().clear();
  }
  void drawFrame(int r) {
    const auto start = Clock::now();
    kestrel::GcWireReader reader(frames[static_cast<std::size_t>(r % kFrames)]);
    drawer->applyFrame(reader);
    const auto applied = Clock::now();
    drawer->commit(kestrel::GcDispose{kestrel::GcDispose::kFull});
    const auto committed = Clock::now();
    kestrel::ScenePainter(tk::colors::white, drawer->committed(), 1.0).paint(canvas, {kWidth, kHeight});
    canvas.surface().flush();
    const auto painted = Clock::now();
    applyMs += ms(applied - start);
    commitMs += ms(committed - applied);
    paintMs += ms(painted - committed);
  }
  // The phases' mean milliseconds per frame, beside the benchmark's figure.
  void report(benchmark::State& state) const {
    const double frames = static_cast<double>(state.iterations());
    state.counters["applyMs"] = applyMs / frames;
    state.counters["commitMs"] = commitMs / frames;
    state.counters["paintMs"] = paintMs / frames;
  }
  using Clock = std::chrono::steady_clock;
  static double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
  double applyMs = 0, commitMs = 0, paintMs = 0;
  tk::Engine engine;
  tk::Engine::Scope scope;
  std::vector<std::vector<uint8_t>> frames;
  std::shared_ptr<kestrel::GCDrawer> drawer;
  tk::Canvas canvas{tk::Surface::make(kWidth, kHeight)};
};

void AnchorFirst(benchmark::State& state) {
  Scene scene(10000);
  int r = 0;
  for (auto _ : state) {
    // A first frame has no scene before it to let go of.
    state.PauseTiming();
    scene.drawer->releaseShapes();
    kestrel::TextLayouts::clear();
    state.ResumeTiming();
    scene.drawFrame(r++);
  }
  scene.report(state);
}
BENCHMARK(AnchorFirst)->Unit(benchmark::kMillisecond);

void repeated(benchmark::State& state, int n) {
  Scene scene(n);
  scene.drawFrame(0);
  scene.applyMs = scene.commitMs = scene.paintMs = 0;
  int r = 1;
  for (auto _ : state) scene.drawFrame(r++);
  scene.report(state);
}

void AnchorRepeated(benchmark::State& state) { repeated(state, 10000); }
BENCHMARK(AnchorRepeated)->Unit(benchmark::kMillisecond);

void Anchor10k(benchmark::State& state) { repeated(state, 10000); }
BENCHMARK(Anchor10k)->Unit(benchmark::kMillisecond);

void Anchor20k(benchmark::State& state) { repeated(state, 20000); }
BENCHMARK(Anchor20k)->Unit(benchmark::kMillisecond);

void Plain(benchmark::State& state) {
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(target);
  PangoLayout* layout = bench::anchor::plainLayout(cr);
  int r = 0;
  for (auto _ : state) {
    bench::anchor::drawPlain(cr, layout, 10000, r++ % kFrames);
    cairo_surface_flush(target);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
  }
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(target);
}
BENCHMARK(Plain)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv,
                              {{"AnchorFirst", "Plain"}, {"AnchorRepeated", "Plain"}, {"Anchor20k", "Anchor10k"}});
}
