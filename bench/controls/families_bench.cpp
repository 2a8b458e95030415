// The first frame of a Shell of 500 push buttons and 500 labels (built,
// laid out, painted) next to plain Cairo and Pango drawing the same rounded
// rectangles and texts (ratio FirstFrameOfAThousand / PlainCairoAndPango,
// wanted within 1.5); and the frame of hovering one button among them next
// to the same hover in a Shell of one button (ratio HoverAmongAThousand /
// HoverAlone, wanted within 1.2), which holds when the hover repaints that
// button alone. FirstFrameOfOne, the first frame of a Shell of one button,
// shows what a first frame costs before its controls.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_main.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/models/models.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "toolkit/assets/asset_bundle.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/text/font_collection.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace {

constexpr int kPairs = 500;
constexpr double kWidth = 60, kHeight = 22;

std::shared_ptr<kestrel::VRectangle> rect(int64_t x, int64_t y, int64_t w, int64_t h) {
  auto r = std::make_shared<kestrel::VRectangle>();
  r->x = x, r->y = y, r->width = w, r->height = h;
  return r;
}

// Where the i-th button or label goes: 20 columns of pairs.
tk::Offset slot(int i, bool label) {
  return {static_cast<double>((i % 20) * 64), static_cast<double>((i / 20) * 48 + (label ? 24 : 0))};
}

std::u16string buttonText(int i) { return u"Button " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)); }
std::u16string labelText(int i) { return u"Label " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)); }

class Shell {
 public:
  explicit Shell(int pairs) : engine_({}, tk::ClockMode::fake), scope_(engine_) {
    tk::WidgetsBinding::instance().setManualFrames(true);
    // The engine's start-up, as the renderer's entry runs it before any
    // shell arrives: the packaged fonts registered with the font collection.
    tk::registerManifestFonts(tk::AssetBundle::current(), tk::FontCollection::current());
    view_ = std::make_unique<tk::HeadlessView>(tk::Size{1280, 1240});
    root_ = std::make_shared<kestrel::VComposite>();
    root_->id = 1;
    root_->bounds = rect(0, 0, 1280, 1240);
    std::vector<std::shared_ptr<kestrel::VControl>> children;
    int64_t id = 2;
    for (int i = 0; i < pairs; ++i) {
      auto b = std::make_shared<kestrel::VButton>();
      b->id = id++;
      b->style = 0x8;
      b->enabled = true;
      b->text = buttonText(i);
      const tk::Offset at = slot(i, false);
      b->bounds = rect(static_cast<int64_t>(at.dx), static_cast<int64_t>(at.dy), kWidth, kHeight);
      children.push_back(b);
      if (pairs == 1) break;
      auto l = std::make_shared<kestrel::VLabel>();
      l->id = id++;
      l->text = labelText(i);
      const tk::Offset lat = slot(i, true);
      l->bounds = rect(static_cast<int64_t>(lat.dx), static_cast<int64_t>(lat.dy), kWidth, kHeight);
      children.push_back(l);
    }
    root_->children = std::move(children);
    theme_.extensions = kestrel::buildThemeRecords(kestrel::ThemeInputs::baseline(false), false);
  }
  void show() {
    view_->setContent(tk::make<kestrel::Theme>(
        theme_, tk::make<tk::Align>(tk::Alignment::topLeft(), kestrel::mapWidgetFromValue(root_))));
    pump();
  }
  void hover(tk::Offset at) {
    tk::PointerEventData d;
    d.type = tk::PointerEventType::hover;
    d.timeStamp = engine_.loop().nowMicros();
    d.position = at;
    view_->dispatchPointer(d);
    engine_.loop().runUntilIdle();
  }
  void pump() {
    tk::WidgetsBinding::instance().pump();
    engine_.loop().runUntilIdle();
  }
  void advance(tk::Micros us) { engine_.loop().advance(us); }
  double damagedPixels() const {
    const tk::PixelRect d = view_->lastDamage();
    return static_cast<double>(d.width) * d.height;
  }

 private:
  tk::Engine engine_;
  tk::Engine::Scope scope_;
  std::unique_ptr<tk::HeadlessView> view_;
  std::shared_ptr<kestrel::VComposite> root_;
  kestrel::ThemeData theme_;
};

void firstFrame(benchmark::State& state, int pairs) {
  for (auto _ : state) {
    state.PauseTiming();
    auto shell = std::make_unique<Shell>(pairs);
    state.ResumeTiming();
    shell->show();
    state.PauseTiming();
    shell.reset();
    state.ResumeTiming();
  }
}

void FirstFrameOfAThousand(benchmark::State& state) { firstFrame(state, kPairs); }
BENCHMARK(FirstFrameOfAThousand)->Unit(benchmark::kMillisecond);

// What a first frame costs before its first control: a Shell of one button.
void FirstFrameOfOne(benchmark::State& state) { firstFrame(state, 1); }
BENCHMARK(FirstFrameOfOne)->Unit(benchmark::kMillisecond);

std::string utf8(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// The same rounded rectangles with borders and the same texts, each text
// laid out as a first frame does, on a surface of the same size; one layout
// (and so one Pango context) serves every text, as plain code would keep it.
void PlainCairoAndPango(benchmark::State& state) {
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1280, 1240);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    PangoFontDescription* font = pango_font_description_from_string("Inter 14px");
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_font_description(layout, font);
    for (int i = 0; i < kPairs; ++i) {
      const tk::Offset at = slot(i, false);
      const double r = 4, x = at.dx, y = at.dy;
      cairo_new_sub_path(cr);
      cairo_arc(cr, x + kWidth - r, y + r, r, -G_PI / 2, 0);
      cairo_arc(cr, x + kWidth - r, y + kHeight - r, r, 0, G_PI / 2);
      cairo_arc(cr, x + r, y + kHeight - r, r, G_PI / 2, G_PI);
      cairo_arc(cr, x + r, y + r, r, G_PI, 3 * G_PI / 2);
      cairo_close_path(cr);
      cairo_set_source_rgb(cr, 0.4, 0.35, 0.5);
      cairo_fill_preserve(cr);
      cairo_set_source_rgb(cr, 0.3, 0.3, 0.4);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      for (const bool label : {false, true}) {
        const tk::Offset t = slot(i, label);
        const std::string text = utf8(label ? labelText(i) : buttonText(i));
        pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
        cairo_set_source_rgb(cr, label ? 0.1 : 1, label ? 0.1 : 1, label ? 0.1 : 1);
        cairo_move_to(cr, t.dx + 8, t.dy + 3);
        pango_cairo_show_layout(cr, layout);
      }
    }
    g_object_unref(layout);
    pango_font_description_free(font);
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
}
BENCHMARK(PlainCairoAndPango)->Unit(benchmark::kMillisecond);

// In and out of the first button: two frames per iteration.
void hoverLoop(benchmark::State& state, int pairs) {
  Shell shell(pairs);
  shell.show();
  const tk::Offset inside{kWidth / 2, kHeight / 2}, outside{kWidth / 2, kHeight + 1};
  double damaged = 0;
  for (auto _ : state) {
    shell.hover(inside);
    shell.advance(20'000);
    shell.pump();
    damaged += shell.damagedPixels();
    shell.hover(outside);
    shell.advance(20'000);
    shell.pump();
    damaged += shell.damagedPixels();
  }
  // The button's 60 x 22 pixels, twice per iteration, when it repaints alone.
  state.counters["damagedPixels"] = benchmark::Counter(damaged, benchmark::Counter::kAvgIterations);
}

void HoverAmongAThousand(benchmark::State& state) { hoverLoop(state, kPairs); }
BENCHMARK(HoverAmongAThousand);

void HoverAlone(benchmark::State& state) { hoverLoop(state, 1); }
BENCHMARK(HoverAlone);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv,
                              {{"FirstFrameOfAThousand", "PlainCairoAndPango"}, {"HoverAmongAThousand", "HoverAlone"}});
}
