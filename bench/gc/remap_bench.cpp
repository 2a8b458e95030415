// The anchor scene (anchor_scene.h) drawn as a host sends it, repeated with
// the caches warm, with the app-colour remap on (a light host shown dark)
// against the same frames without it, in one run. The remap should cost a
// lookup per colour, not a conversion per op. Printed: RemapOn / RemapOff.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/gc/anchor_scene.h"
#include "bench/ratio_main.h"
#include "kestrel/src/assets/bundled_assets.h"
#include "kestrel/src/comm/gc_wire.h"
#include "kestrel/src/gc/gcdrawer_tessel.h"
#include "kestrel/src/models/models.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/core/theme_mode_override.h"
#include "toolkit/assets/asset_bundle.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/text/font_collection.h"

namespace {

using bench::anchor::kHeight;
using bench::anchor::kWidth;

constexpr int kFrames = 8;
constexpr int kOps = 10000;

struct Scene {
  explicit Scene(bool remapped) : engine({}, tk::ClockMode::fake), scope(engine) {
    auto resolved = kestrel::BundledAssets::resolve();
    engine.loop().runUntilIdle();
    resolved.get();
    tk::registerManifestFonts(tk::AssetBundle::current(), tk::FontCollection::current());
    for (int r = 0; r < kFrames; ++r) frames.push_back(bench::anchor::frame(kOps, r));
    kestrel::ThemeCore& core = kestrel::ThemeCore::instance();
    const kestrel::NamedTheme& named = kestrel::standardTheme();
    const kestrel::ThemeData dark = named.build(std::nullopt, true);
    core.setAppColorRemap(remapped ? std::optional(named.build(std::nullopt, false)) : std::nullopt, dark);
    drawer = kestrel::GCDrawer::embedded(bench::anchor::gcModel());
  }
  ~Scene() {
    drawer->dispose();
    kestrel::ThemeCore::instance().setAppColorRemap(std::nullopt, kestrel::standardTheme().build(std::nullopt, false));
    engine.context().clear();
  }
  void drawFrame(int r) {
    kestrel::GcWireReader reader(frames[static_cast<std::size_t>(r % kFrames)]);
    drawer->applyFrame(reader);
    drawer->commit(kestrel::GcDispose{kestrel::GcDispose::kFull});
    kestrel::ScenePainter(tk::colors::white, drawer->committed(), 1.0).paint(canvas, {kWidth, kHeight});
    canvas.surface().flush();
  }
  tk::Engine engine;
  tk::Engine::Scope scope;
  std::vector<std::vector<uint8_t>> frames;
  std::shared_ptr<kestrel::GCDrawer> drawer;
  tk::Canvas canvas{tk::Surface::make(kWidth, kHeight)};
};

void repeated(benchmark::State& state, bool remapped) {
  Scene scene(remapped);
  // The scene's pure red is another red under the remap.
  if ((kestrel::remapAppColor(0xFFFF0000) != 0xFFFF0000) != remapped) {
    state.SkipWithError("the remap is not as asked");
    return;
  }
  scene.drawFrame(0);
  int r = 1;
  for (auto _ : state) scene.drawFrame(r++);
}

void RemapOff(benchmark::State& state) { repeated(state, false); }
BENCHMARK(RemapOff)->Unit(benchmark::kMillisecond);

void RemapOn(benchmark::State& state) { repeated(state, true); }
BENCHMARK(RemapOn)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv, {{"RemapOn", "RemapOff"}}); }
