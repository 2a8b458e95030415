// Host images on the paint path:
// - a host PNG of 1024 x 1024 from its bytes to drawn pixels (our decoder
//   with its limits, then one paint), next to libpng decoding plus one Cairo
//   paint of the same bytes;
// - a frame of a headless view that paints 1,000 cached tinted icons, next
//   to Cairo painting the same 1,000 icon surfaces directly.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <png.h>

#include <cstring>
#include <vector>

#include "bench/ratio_main.h"
#include "kestrel/src/images/image_decode.h"
#include "kestrel/src/images/image_utils.h"
#include "kestrel/src/models/image_record.h"
#include "kestrel/src/models/imagedata.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"

namespace {

// Four benchmarks form two pairs, and main divides the CPU time of the toolkit's side by that of
// the plain libpng or Cairo side. Both sides of a pair start from the same generated PNG bytes,
// made before timing starts. The decoding pair decodes anew in every iteration, while the icon
// pair sets up its picture once and then times only repeated frames. The toolkit sides need an
// engine and its scope alive around all their work, and clear the engine's context last.
constexpr int kSide = 1024;
// 1000 / 40 gives 25 full rows, so both icon targets are 640 x 400 pixels. Keep kIcons a multiple
// of kPerRow: the grid drops a partial row, but the Cairo loop would still paint it, and the two
// sides would differ.
constexpr int kIcons = 1000, kPerRow = 40, kIcon = 16;

// A photo-like picture: smooth gradients with some texture, so that the
// compressed size is realistic.
std::vector<uint8_t> hostPng() {
  std::vector<uint8_t> rgba(std::size_t(kSide) * kSide * 4);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      uint8_t* p = rgba.data() + (std::size_t(y) * kSide + x) * 4;
      // The sum can pass 255 and wraps in the cast: at x = y = 1023 it is 255 + 1, stored as 0.
      // That only adds texture.
      p[0] = static_cast<uint8_t>(x / 4 + ((x * y) & 7));
      p[1] = static_cast<uint8_t>(y / 4 + ((x ^ y) & 3));
      p[2] = static_cast<uint8_t>((x + y) / 8);
      // Fully opaque, so straight and premultiplied colour are the same bytes; the libpng side
      // relies on this when it decodes straight into a Cairo surface.
      p[3] = 255;
    }
  return tk::encodePng(kSide, kSide, rgba);
}

void HostPngToPixels(benchmark::State& state) {
  tk::Engine engine({}, tk::ClockMode::fake);
  tk::Engine::Scope scope(engine);
  const std::vector<uint8_t> bytes = hostPng();
  tk::Surface target = tk::Surface::make(kSide, kSide);
  for (auto _ : state) {
    const tk::Image image = kestrel::decodeImage(bytes);
    tk::Canvas canvas(target);
    canvas.drawImage(image, {0, 0});
    target.flush();
    benchmark::DoNotOptimize(target.data());
  }
  engine.context().clear();
}
// The ratio divides times already scaled to each benchmark's unit, so both sides of a pair must
// use the same one.
BENCHMARK(HostPngToPixels)->Unit(benchmark::kMillisecond);

void LibpngAndCairo(benchmark::State& state) {
  const std::vector<uint8_t> bytes = hostPng();
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
  for (auto _ : state) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
    // Set between the two read calls: the first fills in the size and the file's own format, the
    // second converts to the format asked for here. BGRA bytes match ARGB32 on a little-endian
    // machine.
    image.format = PNG_FORMAT_BGRA;
    cairo_surface_t* decoded = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    cairo_surface_flush(decoded);
    png_image_finish_read(&image, nullptr, cairo_image_surface_get_data(decoded),
                          cairo_image_surface_get_stride(decoded), nullptr);
    // Cairo must be told that the pixels were written behind its back, just as the flush above
    // precedes that direct access.
    cairo_surface_mark_dirty(decoded);
    cairo_t* cr = cairo_create(target);
    cairo_set_source_surface(cr, decoded, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(decoded);
    cairo_surface_flush(target);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
  }
  cairo_surface_destroy(target);
}
BENCHMARK(LibpngAndCairo)->Unit(benchmark::kMillisecond);

// A grey glyph, so that the icon is tinted in the icon colour.
std::vector<uint8_t> greyIcon() {
  std::vector<uint8_t> rgba(kIcon * kIcon * 4, 0);
  for (int y = 2; y < kIcon - 2; ++y)
    for (int x = 2; x < kIcon - 2; ++x) {
      uint8_t* p = rgba.data() + (y * kIcon + x) * 4;
      // Greys run from 60 at x = 2 to 170 at x = 13, inside a transparent border two pixels wide.
      p[0] = p[1] = p[2] = static_cast<uint8_t>(40 + 10 * x);
      p[3] = 255;
    }
  return tk::encodePng(kIcon, kIcon, rgba);
}

tk::WidgetPtr iconGrid() {
  // All the icons share this one image record.
  auto image = std::make_shared<kestrel::VImage>();
  image->imageData = std::make_shared<kestrel::VImageData>();
  image->imageData->data = greyIcon();
  std::vector<tk::WidgetPtr> rows;
  for (int r = 0; r < kIcons / kPerRow; ++r) {
    std::vector<tk::WidgetPtr> icons;
    for (int i = 0; i < kPerRow; ++i) icons.push_back(kestrel::ImageUtils::buildVImage(image, {.size = kIcon}));
    rows.push_back(tk::make<tk::Row>(std::move(icons)));
  }
  return tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::Column>(std::move(rows)));
}

void CachedTintedIconsFrame(benchmark::State& state) {
  tk::Engine engine({}, tk::ClockMode::fake);
  tk::Engine::Scope scope(engine);
  auto& binding = tk::WidgetsBinding::instance();
  binding.setManualFrames(true);
  {
    tk::HeadlessView view({kPerRow * kIcon, kIcons / kPerRow * kIcon});
    view.setContent(iconGrid());
    // Builds and lays out the grid before timing, so the loop is left with repainting.
    binding.pump();
    double paint = 0, raster = 0;
    for (auto _ : state) {
      // Nothing in the tree changes between frames, so the repaint has to be requested.
      view.renderView().child()->markNeedsPaint();
      binding.pump();
      benchmark::DoNotOptimize(view.surface().data());
      paint += binding.lastTiming()->paintDuration;
      raster += binding.lastTiming()->rasterDuration;
    }
    // Microseconds per frame painting the layers and compositing them.
    state.counters["paint_us"] = paint / static_cast<double>(state.iterations());
    state.counters["raster_us"] = raster / static_cast<double>(state.iterations());
    // The content goes first, then the view at the end of the block, and only then is the context
    // cleared.
    view.unmountContent();
  }
  engine.context().clear();
}
BENCHMARK(CachedTintedIconsFrame)->Unit(benchmark::kMicrosecond);

void PlainIconSurfaces(benchmark::State& state) {
  tk::Engine engine({}, tk::ClockMode::fake);
  tk::Engine::Scope scope(engine);
  const tk::Image icon = kestrel::decodeImage(greyIcon());
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPerRow * kIcon, kIcons / kPerRow * kIcon);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(target);
    // Erases the previous frame; OVER must be restored afterwards, or the icons would erase too.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    for (int i = 0; i < kIcons; ++i) {
      // Icon 41 lands at column 1, row 1, which is pixel (16, 16).
      cairo_set_source_surface(cr, icon.raw(), (i % kPerRow) * kIcon, (i / kPerRow) * kIcon);
      cairo_paint(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(target);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
  }
  cairo_surface_destroy(target);
  engine.context().clear();
}
BENCHMARK(PlainIconSurfaces)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The names must match the registered functions, or the pair is reported as not run and the exit
  // status is 1.
  return bench::runWithRatios(argc, argv,
                              {{"HostPngToPixels", "LibpngAndCairo"}, {"CachedTintedIconsFrame", "PlainIconSurfaces"}},
                              {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true"});
}
