// The cost of one full frame (build, layout, paint, composite) of a
// 1280 x 720 headless view showing 2,000 boxes and 500 text runs, next to
// plain Cairo and Pango drawing the same rectangles and text. Every frame
// moves the boxes and changes the texts, so both sides redo all the work.
// The ratio is the median of interleaved repetitions (bench/ratio_main.h);
// both sides draw a few frames first, so that it compares warm frames.
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_main.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"

namespace {

constexpr int kBoxes = 2000;
constexpr int kTexts = 500;
constexpr int kWidth = 1280, kHeight = 720;
constexpr double kFontSize = 13;
// Frames drawn before the timing on both sides. The toolkit's engine (with
// its font map) is made anew for each run, so its first frames meet cold
// glyph and font caches and a heap still growing; the plain side's font map
// lives for the process. Left in, those frames weigh on short runs only,
// and runs of different lengths disagree.
constexpr int kWarmupFrames = 8;

struct BoxSpec {
  double x, y, w, h;
  tk::Color color;
};
struct TextSpec {
  double x, y;
  std::string text;
};

BoxSpec box(int i, int frame) {
  const int column = i % 50, row = i / 50;
  return {column * 25.0 + frame % 2, row * 15.0 + 40, 22, 12,
          0xff000000u | static_cast<tk::Color>(i * 2654435761u & 0xffffff)};
}

TextSpec text(int i, int frame) {
  return {(i % 10) * 128.0, (i / 10) * 14.0, "Label " + std::to_string(i) + (frame % 2 ? " a" : " b")};
}

tk::WidgetPtr scene(int frame) {
  std::vector<tk::WidgetPtr> children;
  children.reserve(kBoxes + kTexts);
  tk::TextStyle style;
  style.fontSize = kFontSize;
  style.color = tk::colors::black;
  for (int i = 0; i < kBoxes; ++i) {
    const BoxSpec b = box(i, frame);
    children.push_back(tk::make<tk::Positioned>(tk::Positioned::Edges{b.x, b.y, std::nullopt, std::nullopt, b.w, b.h},
                                                tk::make<tk::ColoredBox>(b.color)));
  }
  for (int i = 0; i < kTexts; ++i) {
    const TextSpec t = text(i, frame);
    children.push_back(tk::make<tk::Positioned>(
        tk::Positioned::Edges{t.x, t.y, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        tk::make<tk::Text>(tk::utf8ToUtf16(t.text), style)));
  }
  return tk::make<tk::ColoredBox>(tk::colors::white, tk::make<tk::Stack>(std::move(children)));
}

void ToolkitFrame(benchmark::State& state) {
  tk::Engine engine({}, tk::ClockMode::fake);
  tk::Engine::Scope scope(engine);
  auto& binding = tk::WidgetsBinding::instance();
  binding.setManualFrames(true);
  {
    tk::HeadlessView view({kWidth, kHeight});
    int frame = 0;
    for (; frame < kWarmupFrames; ++frame) {
      view.setContent(scene(frame));
      binding.pump();
    }
    double build = 0, layout = 0, paint = 0, raster = 0;
    for (auto _ : state) {
      view.setContent(scene(frame++));
      binding.pump();
      benchmark::DoNotOptimize(view.surface().data());
      const tk::FrameTiming& t = *binding.lastTiming();
      build += t.buildDuration;
      layout += t.layoutDuration;
      paint += t.paintDuration;
      raster += t.rasterDuration;
    }
    // Milliseconds per frame of each phase (loop clock is fake: wall clock here).
    const double n = static_cast<double>(state.iterations()) * 1000.0;
    state.counters["build_ms"] = build / n;
    state.counters["layout_ms"] = layout / n;
    state.counters["paint_ms"] = paint / n;
    state.counters["raster_ms"] = raster / n;
  }
  engine.context().clear();
}
BENCHMARK(ToolkitFrame)->Unit(benchmark::kMillisecond);

// Owners of the C objects of the plain side.
template <class T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
void unrefObject(void* object) { g_object_unref(object); }
using Surface = std::unique_ptr<cairo_surface_t, Freer<cairo_surface_t, cairo_surface_destroy>>;
using Cairo = std::unique_ptr<cairo_t, Freer<cairo_t, cairo_destroy>>;
using Font = std::unique_ptr<PangoFontDescription, Freer<PangoFontDescription, pango_font_description_free>>;
using Object = std::unique_ptr<void, Freer<void, unrefObject>>;

// As a careful hand-written renderer would draw it: one Pango context and
// one layout for every text, the layout given each text in turn, with the
// font options the toolkit's texts use (the same glyphs at the same places).
void PlainCairoPango(benchmark::State& state) {
  const Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight));
  const Cairo cr(cairo_create(surface.get()));
  const Font font(pango_font_description_from_string("Inter"));
  pango_font_description_set_absolute_size(font.get(), kFontSize * PANGO_SCALE);
  const Object contextObject(pango_cairo_create_context(cr.get()));
  auto* context = static_cast<PangoContext*>(contextObject.get());
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context, FALSE);
  const Object layoutObject(pango_layout_new(context));
  auto* layout = static_cast<PangoLayout*>(layoutObject.get());
  pango_layout_set_font_description(layout, font.get());
  const auto draw = [&](int frame) {
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    for (int i = 0; i < kBoxes; ++i) {
      const BoxSpec b = box(i, frame);
      cairo_set_source_rgb(cr.get(), ((b.color >> 16) & 0xff) / 255.0, ((b.color >> 8) & 0xff) / 255.0,
                           (b.color & 0xff) / 255.0);
      cairo_rectangle(cr.get(), b.x, b.y, b.w, b.h);
      cairo_fill(cr.get());
    }
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    for (int i = 0; i < kTexts; ++i) {
      const TextSpec t = text(i, frame);
      pango_layout_set_text(layout, t.text.c_str(), -1);
      cairo_move_to(cr.get(), t.x, t.y);
      pango_cairo_show_layout(cr.get(), layout);
    }
    cairo_surface_flush(surface.get());
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface.get()));
  };
  int frame = 0;
  for (; frame < kWarmupFrames; ++frame) draw(frame);
  for (auto _ : state) draw(frame++);
}
BENCHMARK(PlainCairoPango)->Unit(benchmark::kMillisecond);

}  // namespace

// More, shorter repetitions than the default: on a shared machine a median
// of five still swings with whatever else runs.
int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {{"ToolkitFrame", "PlainCairoPango"}},
                              {"--benchmark_repetitions=15", "--benchmark_min_time=0.2"});
}
