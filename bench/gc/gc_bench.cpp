// GC drawing against plain Cairo and Pango. One GC frame of 10,000 mixed
// ops (lines, rectangles, ovals, polygons, texts, images) on a 1280 x 720
// canvas: decoded, built into shapes and painted, with the text layouts
// made anew (FirstGcFrame); the same frame again from the caches
// (RepeatedGcFrame); and plain Cairo and Pango drawing the same ops from an
// already decoded list, with one layout (and so one Pango context) set to
// each text in turn (PlainCairoPango).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/gc/gc_frame_writer.h"
#include "bench/ratio_main.h"
#include "kestrel/src/assets/bundled_assets.h"
#include "kestrel/src/comm/gc_wire.h"
#include "kestrel/src/gc/gcdrawer_tessel.h"
#include "kestrel/src/images/image_decode.h"
#include "kestrel/src/images/image_utils.h"
#include "kestrel/src/models/image.h"
#include "kestrel/src/models/models.h"
#include "toolkit/assets/asset_bundle.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/text/font_collection.h"

namespace {

// Draws one generated list of ops through the drawer and through direct Cairo and Pango calls. A
// fixed seed makes the list the same in each benchmark. The fixture encodes it into a frame once,
// before timing, and also prepares the fonts and the icon. The two drawer benchmarks share
// drawFrame, which decodes, commits and paints, and they differ in whether the text layouts are
// cleared first. The Cairo side reads the list itself, so it has no decoding to do.
constexpr int kWidth = 1280, kHeight = 720, kOps = 10000, kImageId = 9;

enum class Kind { line, fillRect, drawRect, fillOval, drawOval, polygon, text, image };

struct Op {
  Kind kind;
  int x, y, w, h;
  uint32_t color;
  std::string text;
};

std::vector<Op> mixedOps() {
  std::vector<Op> ops;
  ops.reserve(kOps);
  // A constant start gives the same ops on each call, so separately built scenes can be compared.
  uint32_t seed = 12345;
  auto next = [&](int n) {
    // Unsigned arithmetic wraps without undefined behaviour. The shift drops the low bits, which
    // repeat with short periods in a generator of this form. The result lies from 0 to n - 1, so n
    // must be positive.
    seed = seed * 1103515245 + 12345;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  // Ten steps with lines and filled rectangles twice: 2,000 of each in the frame, and 1,000 of
  // each other kind.
  const Kind cycle[] = {Kind::line,    Kind::fillRect, Kind::drawRect, Kind::fillOval, Kind::drawOval,
                        Kind::polygon, Kind::text,     Kind::line,     Kind::fillRect, Kind::image};
  for (int i = 0; i < kOps; ++i) {
    // Braces evaluate their values from left to right, which fixes the order of the random draws.
    // The ranges keep shapes on the canvas: x + w is at most 1239 + 39 = 1278, and y + h at most
    // 699 + 19 = 718.
    Op op{cycle[i % 10],
          next(kWidth - 40),
          next(kHeight - 20),
          4 + next(36),
          4 + next(16),
          0xFF000000u | static_cast<uint32_t>(next(0xFFFFFF)),
          {}};
    if (op.kind == Kind::text) {
      // Texts come in a few colours, as in a real table or chart.
      const uint32_t palette[] = {0xFF202020, 0xFF3060A0, 0xFFA03030, 0xFF707070};
      op.color = palette[next(4)];
      // At most 200 different strings serve 1,000 text ops, so texts repeat even within a single
      // frame.
      op.text = "Item " + std::to_string(next(200));
    }
    ops.push_back(std::move(op));
  }
  return ops;
}

// The ops as the host sends them: a colour field update, then the op call.
class FrameWriter : public bench::GcFrameWriter {
 public:
  // Sets foreground and background alike, so fills and outlines both come out in the op's one
  // colour, as with Cairo's single source.
  void colors(uint32_t argb) { GcFrameWriter::colors(argb, argb); }
};

std::vector<uint8_t> frameOf(const std::vector<Op>& ops) {
  FrameWriter w;
  for (const Op& op : ops) {
    // Sent before each op, even where the colour is not used, as for images.
    w.colors(op.color);
    switch (op.kind) {
      case Kind::line:
        w.op(144);
        // A line is sent as two end points, whereas the rectangles and ovals below are sent as
        // position and size.
        for (const int v : {op.x, op.y, op.x + op.w, op.y + op.h}) w.zigzag(v);
        break;
      case Kind::fillRect:
        w.op(176);
        for (const int v : {op.x, op.y, op.w, op.h}) w.zigzag(v);
        break;
      case Kind::drawRect:
        w.op(150);
        for (const int v : {op.x, op.y, op.w, op.h}) w.zigzag(v);
        break;
      case Kind::fillOval:
        w.op(173);
        for (const int v : {op.x, op.y, op.w, op.h}) w.zigzag(v);
        break;
      case Kind::drawOval:
        w.op(145);
        for (const int v : {op.x, op.y, op.w, op.h}) w.zigzag(v);
        break;
      case Kind::polygon:
        w.op(175);
        w.varint(7);
        // A right-angled triangle with its corner at (x, y), the same three points that the Cairo
        // side joins.
        for (const int v : {op.x, op.y, op.x + op.w, op.y, op.x, op.y + op.h}) w.zigzag(v);
        break;
      case Kind::text:
        w.op(152);
        // The length counts bytes and is sent as twice itself plus one: "Item 7" has 6 bytes and
        // gives 13. The raw bytes follow.
        w.varint(2 * op.text.size() + 1);
        w.out.insert(w.out.end(), op.text.begin(), op.text.end());
        for (const int v : {op.x, op.y, 1}) w.zigzag(v);  // transparent
        break;
      case Kind::image:
        w.op(141);
        w.varint(2);
        w.varint(2 * kImageId + 1);  // reference: zigzag(id) + 1
        w.zigzag(op.x);
        w.zigzag(op.y);
        break;
    }
  }
  return w.out;
}

std::vector<uint8_t> iconPng() {
  kestrel::RgbaPixels pixels;
  pixels.width = pixels.height = 16;
  // 256 pixels of four bytes each, all the same opaque colour, to match the 16 by 16 size set
  // above.
  for (int i = 0; i < 256; ++i) pixels.rgba.insert(pixels.rgba.end(), {200, 40, 40, 255});
  return kestrel::encodePngBytes(pixels);
}

// An engine with the packaged fonts and the icon decoded, as at run time.
struct Scene {
  Scene() : engine({}, tk::ClockMode::fake), scope(engine) {
    auto resolved = kestrel::BundledAssets::resolve();
    // The loop runs until idle before the result is taken, and the fonts are registered after
    // that, from the current asset bundle.
    engine.loop().runUntilIdle();
    resolved.get();
    tk::registerManifestFonts(tk::AssetBundle::current(), tk::FontCollection::current());
    auto image = std::make_shared<kestrel::VImage>();
    // The frame carries just this id for its image ops, so the image must be remembered under the
    // same number before a frame is drawn.
    image->id = kImageId;
    image->imageData = std::make_shared<kestrel::VImageData>();
    image->imageData->data = iconPng();
    kestrel::rememberOrResolveImage(image);
    (void)kestrel::ImageUtils::decodeVImageToUIImage(*image);
    // Lets work queued by the decoding finish here, outside the timed loops.
    engine.loop().runUntilIdle();
    // A separate decode of the same picture, which the Cairo side paints from directly.
    icon = kestrel::decodeImage(iconPng());
    auto model = std::make_shared<kestrel::VGC>();
    model->id = 1;
    drawer = kestrel::GCDrawer::embedded(model);
    // The ops member has its own initialiser, so it is already filled when the constructor body
    // runs.
    frame = frameOf(ops);
  }
  ~Scene() {
    drawer->dispose();
    engine.context().clear();
  }
  void drawFrame(tk::Canvas& canvas) {
    // A new reader starts at the beginning of the same bytes, so the one encoded frame can be
    // drawn again and again.
    kestrel::GcWireReader reader(frame);
    drawer->applyFrame(reader);
    drawer->commit(kestrel::GcDispose{kestrel::GcDispose::kFull});
    // The painter is made anew for each frame and painted at scale 1 over white.
    kestrel::ScenePainter(tk::colors::white, drawer->committed(), 1.0).paint(canvas, {kWidth, kHeight});
  }
  tk::Engine engine;
  tk::Engine::Scope scope;
  std::vector<Op> ops = mixedOps();
  std::vector<uint8_t> frame;
  std::shared_ptr<kestrel::GCDrawer> drawer;
  tk::Image icon;
};

void FirstGcFrame(benchmark::State& state) {
  Scene scene;
  tk::Canvas canvas(tk::Surface::make(kWidth, kHeight));
  for (auto _ : state) {
    // Clears the layouts inside the timed loop, so this cost is measured too. The scene is built
    // once outside it, so the fonts and the decoded icon stay ready.
    kestrel::TextLayouts::clear();
    scene.drawFrame(canvas);
    canvas.surface().flush();
  }
}
BENCHMARK(FirstGcFrame)->Unit(benchmark::kMillisecond);

void RepeatedGcFrame(benchmark::State& state) {
  Scene scene;
  tk::Canvas canvas(tk::Surface::make(kWidth, kHeight));
  // Two untimed frames fill the caches, so the first timed frame is already a repeat.
  scene.drawFrame(canvas);
  scene.drawFrame(canvas);
  for (auto _ : state) {
    scene.drawFrame(canvas);
    canvas.surface().flush();
  }
}
BENCHMARK(RepeatedGcFrame)->Unit(benchmark::kMillisecond);

void rgb(cairo_t* cr, uint32_t c) {
  cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, 1);
}

void PlainCairoPango(benchmark::State& state) {
  // Builds the same scene for its ops, icon and registered fonts; the encoded frame is not drawn
  // here.
  Scene scene;
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  PangoFontDescription* font = pango_font_description_from_string("Inter 12px");
  cairo_t* cr = cairo_create(target);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_layout_set_font_description(layout, font);
  for (auto _ : state) {
    // The source must be set again, since the last op of the frame before left its own behind.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_line_width(cr, 1);
    for (const Op& op : scene.ops) {
      rgb(cr, op.color);
      switch (op.kind) {
        case Kind::line:
          // Half a pixel puts the one-pixel stroke on pixel centres; filled shapes keep their
          // whole coordinates.
          cairo_move_to(cr, op.x + 0.5, op.y + 0.5);
          cairo_line_to(cr, op.x + op.w + 0.5, op.y + op.h + 0.5);
          cairo_stroke(cr);
          break;
        case Kind::fillRect:
          cairo_rectangle(cr, op.x, op.y, op.w, op.h);
          cairo_fill(cr);
          break;
        case Kind::drawRect:
          cairo_rectangle(cr, op.x + 0.5, op.y + 0.5, op.w, op.h);
          cairo_stroke(cr);
          break;
        case Kind::fillOval:
        case Kind::drawOval:
          cairo_save(cr);
          cairo_translate(cr, op.x + op.w / 2.0, op.y + op.h / 2.0);
          // Stretches a unit circle to the oval's half width and half height. Sizes start at 4, so
          // neither scale is zero, which Cairo would reject.
          cairo_scale(cr, op.w / 2.0, op.h / 2.0);
          cairo_arc(cr, 0, 0, 1, 0, 2 * 3.141592653589793);
          // Restoring keeps the path but drops the scale, so the outline is stroked one pixel
          // wide. Under the scale of a 20 by 10 oval it would be 10 pixels wide at the sides and 5
          // at the top.
          cairo_restore(cr);
          op.kind == Kind::fillOval ? cairo_fill(cr) : cairo_stroke(cr);
          break;
        case Kind::polygon:
          cairo_move_to(cr, op.x, op.y);
          cairo_line_to(cr, op.x + op.w, op.y);
          cairo_line_to(cr, op.x, op.y + op.h);
          cairo_close_path(cr);
          cairo_fill(cr);
          break;
        case Kind::text:
          // The one layout is given new text each time, with its length in bytes.
          pango_layout_set_text(layout, op.text.c_str(), static_cast<int>(op.text.size()));
          cairo_move_to(cr, op.x, op.y);
          pango_cairo_show_layout(cr, layout);
          break;
        case Kind::image:
          // Replaces the colour set above with the icon, its corner at (x, y). The 16 by 16
          // rectangle limits the fill to the icon, and the op's own w and h are not used.
          cairo_set_source_surface(cr, scene.icon.raw(), op.x, op.y);
          cairo_rectangle(cr, op.x, op.y, 16, 16);
          cairo_fill(cr);
          break;
      }
    }
    // Finishes any pending drawing before the pixels are read.
    cairo_surface_flush(target);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
  }
  // Each object is released by its own library's call, the surface last, after the context that
  // draws on it.
  g_object_unref(layout);
  cairo_destroy(cr);
  pango_font_description_free(font);
  cairo_surface_destroy(target);
}
BENCHMARK(PlainCairoPango)->Unit(benchmark::kMillisecond);

}  // namespace

// Both drawer benchmarks are set against the same Cairo run, which gives two ratios with one
// baseline.
int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {{"FirstGcFrame", "PlainCairoPango"}, {"RepeatedGcFrame", "PlainCairoPango"}},
                              {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true"});
}
