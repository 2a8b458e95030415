// Host colours on canvases as the user sees them: a light host shown in the
// dark theme (the user's override) draws its fills, strokes, texts and the
// pictures it drew on images in the dark theme's lightness, and exactly in
// its own colours once the override is gone; a themed GC keeps what host
// colours mean on the theme's roles. Goldens in both directions; regenerate
// with
//   KESTREL_UPDATE_GOLDENS=1 ctest -R canvas_tessel_test
#include <gtest/gtest.h>

#include <cmath>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/gc/gcdrawer_tessel.h"
#include "kestrel/src/images/image_utils.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/core/theme_mode_override.h"
#include "kestrel/src/theme/records/canvas_theme_extension.h"
#include "kestrel/src/theme/records/widget_utils.h"
#include "tests/kestrel/src/controls/family_fixture.h"
#include "tests/kestrel/src/gc/gc_frames.h"

namespace kestrel::testing {
namespace {

namespace wu = widget_utils;

constexpr int64_t kCanvas = type::kCanvas, kGcType = type::kGC, kFrame = channel::kB, kGcDispose = channel::kGcDispose,
                  kImageInit = channel::kImageInit;
constexpr int64_t kCanvasId = 11, kImageGc = 0x90, kImageId = 60, kRef = 5;
constexpr int64_t kThemedCanvas = 2456, kKeepDataColors = 2459, kControlBackground = 1152;
constexpr tk::Color kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

double lightnessOf(tk::Color c) { return wu::toHsl(wu::fromColor(c)).lightness; }

SceneModel canvasAt(int64_t x, int64_t y, int64_t w, int64_t h, std::optional<tk::Color> background = {}) {
  SceneModel m{kCanvas, kCanvasId, {}};
  if (background) GcFrame::color(m.fields, kControlBackground, *background);
  rect(m.fields, x, y, w, h);
  return m;
}

RecordBytes colors(std::optional<tk::Color> foreground, std::optional<tk::Color> background) {
  RecordBytes r;
  if (background) GcFrame::color(r, kBackground, *background);
  if (foreground) GcFrame::color(r, kForeground, *foreground);
  return r;
}

class GcColours : public FamilyTest {
 protected:
  GcColours() { registerWidgetOps(); }
  ~GcColours() override { showLight(); }

  void showDark() { ThemeCore::instance().setAppColorRemap(light_, dark_); }
  void showLight() { ThemeCore::instance().setAppColorRemap(std::nullopt, light_); }

  // One full paint cycle of the canvas.
  void paint(const GcFrame& frame) {
    host.send(testhost::frameTo(kGcType, kCanvasId, kFrame, frame.bytes()));
    host.send(testhost::frameTo(kGcType, kCanvasId, kGcDispose, std::vector<uint8_t>{1, 0}));
    barrier();
    pump();
  }
  // The host draws on an image of its own, which becomes remote render kRef.
  void drawImage() {
    auto model = std::make_shared<VGC>();
    model->widgetName = "GC";
    model->id = kImageGc;
    imageGc_ = GCDrawer::standalone(model);
    RecordBytes size;
    size.field(2753).zigzag(20).field(2757).zigzag(20).varint(0);
    host.send(testhost::frameTo(kGcType, kImageGc, kImageInit, size.out));
    GcFrame drawing;
    drawing.fields(colors(std::nullopt, kWhite)).op(kFillRectangle, {0, 0, 20, 20});
    drawing.fields(colors(std::nullopt, kBlack)).op(kFillRectangle, {5, 5, 10, 10});
    host.send(testhost::frameTo(kGcType, kImageGc, kFrame, drawing.bytes()));
    host.send(testhost::frameTo(kGcType, kImageGc, kGcDispose, std::vector<uint8_t>{0, kRef}));
    ASSERT_TRUE(waitFor([] { return ImageUtils::hasRemoteImage(kRef); }));
    RecordBytes image;
    image.field(2753).zigzag(20).field(2755).byte(1).zigzag(kRef).field(2757).zigzag(20);
    sceneImages = {{kImageId, image}};
  }
  // The canvas at (5, 5): a white ground, a pale panel, a black line, a
  // text on white and the host's image.
  GcFrame scene() const {
    GcFrame f;
    f.fields(colors(kBlack, kWhite)).op(kFillRectangle, {0, 0, 150, 120});
    f.fields(colors(kBlack, 0xFFE0E8F0)).op(kFillRectangle, {10, 10, 60, 30});
    f.fields(colors(kBlack, kWhite)).op(kDrawLine, {10, 60, 140, 60});
    f.text(10, 70, 0, "Hello");
    f.image(kImageId, 100, 10);
    return f;
  }

  const ThemeData light_ = standardTheme().build(std::nullopt, false);
  const ThemeData dark_ = standardTheme().build(std::nullopt, true);
  std::shared_ptr<GCDrawer> imageGc_;
};

TEST_F(GcColours, ALightHostShownDarkDrawsInTheDarkLightnessAndExactlyAsSentOnceBack) {
  drawImage();  // before the switch: in the host's colours
  showDark();
  showScene({canvasAt(5, 5, 150, 120)}, true);
  paint(scene());
  const tk::Color ground = remapAppColor(kWhite), ink = remapAppColor(kBlack);
  EXPECT_NEAR(lightnessOf(ground), lightnessOf(dark_.scheme.surface()), 0.01);
  // Black lies beyond the light theme's text: beyond the dark theme's too.
  EXPECT_GE(lightnessOf(ink), lightnessOf(dark_.scheme.onSurface()));
  const struct {
    const char* what;
    int x, y;
    tk::Color shown;
  } dark[] = {
      {"the white ground", 7, 7, ground},     {"the pale panel", 20, 20, remapAppColor(0xFFE0E8F0)},
      {"the black line", 60, 65, ink},        {"the text's white box", 16, 76, ground},
      {"the image's white", 106, 16, ground}, {"the image's black", 115, 25, ink},
  };
  for (const auto& p : dark) {
    const tk::Color got = headless().pixel(p.x, p.y);
    for (const auto& [a, b] : {std::pair{tk::colorRed(got), tk::colorRed(p.shown)},
                               {tk::colorGreen(got), tk::colorGreen(p.shown)},
                               {tk::colorBlue(got), tk::colorBlue(p.shown)}})
      EXPECT_NEAR(static_cast<int>(a), static_cast<int>(b), 2) << p.what;
  }
  expectGolden("gc-remap-dark");

  showLight();
  showScene({canvasAt(5, 5, 150, 120)}, false);
  // The picture holds the remapped colours: the canvas asks for them anew.
  ASSERT_TRUE(GCDrawer::live(kCanvasId));
  EXPECT_TRUE(GCDrawer::live(kCanvasId)->scene().fullRepaintAsked());
  paint(scene());
  const struct {
    const char* what;
    int x, y;
    tk::Color shown;
  } light[] = {
      {"the white ground", 7, 7, kWhite},     {"the pale panel", 20, 20, 0xFFE0E8F0},
      {"the black line", 60, 65, kBlack},     {"the text's white box", 16, 76, kWhite},
      {"the image's white", 106, 16, kWhite}, {"the image's black", 115, 25, kBlack},
  };
  for (const auto& p : light) EXPECT_EQ(headless().pixel(p.x, p.y), p.shown) << p.what;
  expectGolden("gc-remap-light");
  imageGc_->dispose();
}

// Themed mode on a light canvas whose own background is 0xFFC0C0C0.
TEST_F(GcColours, AThemedGcKeepsWhatHostColoursMean) {
  constexpr tk::Color kOwn = 0xFFC0C0C0;
  showScene({canvasAt(5, 5, 150, 120, kOwn)}, false);
  const auto theme = buildThemeRecords(ThemeInputs::baseline(false), false).share<CanvasThemeExtension>();
  ASSERT_TRUE(theme);
  RecordBytes themed;
  themed.field(kThemedCanvas).byte(2);
  const double ownL = wu::lstar(wu::fromColor(kOwn));
  // A grey 40 L* darker than the control's own background.
  const tk::Color darker = wu::toColor(wu::withLstar(wu::fromColor(0xFF808080), ownL - 40));
  const double themeL = wu::lstar(wu::fromColor(theme->canvasFillColor));
  const struct {
    const char* what;
    bool keepData;
    bool hoverFill;
    RecordBytes colors;
    int64_t op;
    std::function<void(tk::Color)> check;
  } cases[] = {
      {"a strongly coloured stroke keeps its hue at contrast 4.5", true, false, colors(0xFF0000FF, std::nullopt),
       kDrawLine,
       [&](tk::Color c) {
         EXPECT_NEAR(wu::toHsl(wu::fromColor(c)).hue, 240, 3);
         EXPECT_GE(wu::contrastRatio(wu::fromColor(c), wu::fromColor(theme->canvasBackgroundColor)), 4.3);
       }},
      {"the same stroke without data colours is the theme's", false, false, colors(0xFF0000FF, std::nullopt), kDrawLine,
       [&](tk::Color c) { EXPECT_EQ(c, theme->canvasLineColor); }},
      {"a grey stroke is the theme's", true, false, colors(0xFF808080, std::nullopt), kDrawLine,
       [&](tk::Color c) { EXPECT_EQ(c, theme->canvasLineColor); }},
      {"a hover fill takes the theme's hover colour", true, true, colors(std::nullopt, 0xFFEEEEEE), kFillRectangle,
       [&](tk::Color c) { EXPECT_EQ(c, theme->canvasRoleFillColor); }},
      {"a fill in the control's own background is the theme fill", true, false, colors(std::nullopt, kOwn),
       kFillRectangle, [&](tk::Color c) { EXPECT_EQ(c, theme->canvasFillColor); }},
      {"a darker grey keeps its distance from the control's own background", false, false, colors(std::nullopt, darker),
       kFillRectangle,
       [&](tk::Color c) {
         EXPECT_NEAR(std::fabs(wu::lstar(wu::fromColor(c)) - themeL), 40 * (1 - std::exp(-2.0)), 1.5);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordBytes mode = themed;
    mode.field(kKeepDataColors).byte(c.keepData ? 2 : 1);
    GcFrame f;
    f.fields(mode).fields(c.colors);
    // The darker grey is made the most painted fill: the control's own
    // background still decides what a plain fill is measured against.
    if (c.colors.out == colors(std::nullopt, darker).out)
      for (int i = 0; i < 40; ++i) f.op(kFillRectangle, {0, 100, 4, 4});
    f.op(c.op, c.op == kDrawLine ? std::initializer_list<int64_t>{10, 40, 140, 40}
                                 : std::initializer_list<int64_t>{10, 10, 60, 20});
    GCDrawer* drawer = GCDrawer::live(kCanvasId);
    ASSERT_TRUE(drawer);
    if (c.hoverFill) {
      auto rgb = std::make_shared<VRGB>();
      rgb->red = rgb->green = rgb->blue = 0xEE;
      drawer->model()->hoverFills = std::vector<std::shared_ptr<VRGB>>{rgb};
    }
    paint(f);
    if (c.op == kFillRectangle) paint(f);  // the most painted fill has settled
    c.check(headless().pixel(c.op == kDrawLine ? 60 : 30, c.op == kDrawLine ? 45 : 20));
    drawer->model()->hoverFills = std::nullopt;
  }
}

// A host whose own look is dark (its app variant) in a light renderer: a
// mark it draws straight on a control's ground stays visible on the
// ground around the control; after a fill it is the host's to keep.
TEST_F(GcColours, AMarkOnTheControlsGroundStaysLegibleOnTheParent) {
  constexpr tk::Color kParent = 0xFF1E1E1E, kMark = 0xFF303030;
  ThemeCore::instance().setAppGroundRemap(light_, dark_);
  sceneAround = [](tk::WidgetPtr scene) -> tk::WidgetPtr {
    return tk::make<ParentBackgroundScope>(std::optional<tk::Color>(0xFF1E1E1E), nullptr, std::move(scene));
  };
  showScene({canvasAt(5, 5, 150, 120)}, true);
  GcFrame first;
  first.fields(colors(kMark, std::nullopt)).points(kDrawPolyline, {10, 10, 140, 10});
  paint(first);
  const tk::Color onGround = headless().pixel(60, 15);
  EXPECT_GE(wu::contrastRatio(wu::fromColor(onGround), wu::fromColor(kParent)), 2.9);
  GcFrame second;
  second.fields(colors(kMark, kWhite)).op(kFillRectangle, {0, 20, 150, 20}).points(kDrawPolyline, {10, 30, 140, 30});
  paint(second);
  EXPECT_EQ(headless().pixel(60, 35), kMark);
  ThemeCore::instance().setAppGroundRemap(std::nullopt, light_);
}

}  // namespace
}  // namespace kestrel::testing
