// The tool bar's layout objects laid out and painted in headless views:
// separator sizes and their line snapped to physical pixels, separators
// stretched across an item row, the cap on unbounded space, and the hover
// zoom's life on the fake clock (with its last frame as a golden).
#include "kestrel/src/families/toolbar/toolbar_layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "kestrel/src/images/cached_text.h"
#include "kestrel/src/images/icon_map.h"
#include "kestrel/src/theme/records/toolbar_theme_extension.h"
#include "kestrel/src/theme/records/toolitem_theme_extension.h"
#include "tests/kestrel/src/controls/family_fixture.h"
#include "tests/kestrel/src/controls/golden_file.h"
#include "tests/toolkit/widgets/harness.h"
#include "toolkit/scrolling/scroll_controller.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/overlay.h"

namespace kestrel {
namespace {

using tk::testing::Harness;

constexpr tk::Color kWhite = 0xffffffff, kBlack = 0xff000000, kRed = 0xffff0000, kBlue = 0xff0000ff;

template <class R>
R* renderOf(const tk::GlobalKeyPtr& key) {
  return dynamic_cast<R*>(key->currentRenderObject());
}

tk::WidgetPtr onWhite(tk::WidgetPtr content) {
  return tk::make<tk::ColoredBox>(kWhite, tk::make<tk::Align>(tk::Alignment::topLeft(), std::move(content)));
}

// Laid out at its natural size, as a bar lays out its rows.
tk::WidgetPtr natural(tk::WidgetPtr content) {
  return onWhite(
      tk::make<tk::OverflowBox>(tk::RenderConstrainedOverflowBox::Limits{0.0, tk::kInfinity, 0.0, tk::kInfinity},
                                std::move(content), tk::Alignment::topLeft()));
}

tk::WidgetPtr box(double width, double height, tk::Color color = kRed, tk::KeyPtr key = nullptr) {
  return tk::make<tk::SizedBox>(width, height, tk::make<tk::ColoredBox>(color), std::move(key));
}

// The device columns of one row whose pixel is not white.
std::vector<int> inkedColumns(const tk::HeadlessView& view, int y) {
  std::vector<int> out;
  for (int x = 0; x < view.pixelWidth(); ++x)
    if (view.pixel(x, y) != kWhite) out.push_back(x);
  return out;
}

// ---- the separator ----

TEST(ToolBarSeparator, SizesByAxisWithUnboundedSidesCountingZero) {
  struct Case {
    tk::Axis axis;
    tk::BoxConstraints constraints;
    tk::Size size;
  };
  const std::vector<Case> cases = {
      {tk::Axis::horizontal, {0, tk::kInfinity, 0, tk::kInfinity}, {16, 0}},
      {tk::Axis::horizontal, {0, 100, 0, 24}, {16, 24}},
      {tk::Axis::horizontal, {20, 100, 0, 24}, {20, 24}},
      {tk::Axis::horizontal, {0, 10, 30, 30}, {10, 30}},
      {tk::Axis::vertical, {0, tk::kInfinity, 0, tk::kInfinity}, {0, 16}},
      {tk::Axis::vertical, {0, 40, 0, 100}, {40, 16}},
  };
  for (const Case& c : cases) {
    RenderToolBarSeparator separator(c.axis, kBlack, 1);
    separator.layout(c.constraints, true);
    EXPECT_EQ(separator.size(), c.size) << c.constraints.toString();
    EXPECT_EQ(separator.getDryLayout(c.constraints), c.size) << c.constraints.toString();
  }
  RenderToolBarSeparator row(tk::Axis::horizontal, kBlack, 1);
  EXPECT_EQ(row.getMinIntrinsicWidth(50), 16);
  EXPECT_EQ(row.getMaxIntrinsicWidth(50), 16);
  EXPECT_EQ(row.getMaxIntrinsicHeight(50), 0);
  RenderToolBarSeparator column(tk::Axis::vertical, kBlack, 1);
  EXPECT_EQ(column.getMaxIntrinsicWidth(50), 0);
  EXPECT_EQ(column.getMinIntrinsicHeight(50), 16);
}

TEST(ToolBarSeparator, ATransparentOnePaintsNothingButKeepsItsExtent) {
  Harness h({60, 30});
  auto key = std::make_shared<tk::GlobalKey>();
  h.show(onWhite(tk::make<tk::SizedBox>(
      std::nullopt, 20.0, tk::make<ToolBarSeparator>(tk::Axis::horizontal, tk::colors::transparent, key))));
  ASSERT_NE(renderOf<RenderToolBarSeparator>(key), nullptr);
  EXPECT_EQ(renderOf<RenderToolBarSeparator>(key)->size(), tk::Size(16, 20));
  for (int y = 0; y < h.view().pixelHeight(); ++y) EXPECT_TRUE(inkedColumns(h.view(), y).empty()) << y;
}

// The line starts at (16 - 1) / 2 along the bar, 3.25 in: snapped to whole
// device pixels, and as thick as one logical pixel rounds to, at least one.
TEST(ToolBarSeparator, TheLineIsSnappedToWholeDevicePixels) {
  struct Case {
    double ratio;
    double scale;
    std::vector<int> columns;
  };
  const std::vector<Case> cases = {
      {1, 1, {11}},        // 7.5 + 3.25 rounds to 11
      {2, 1, {22, 23}},    // (7.5 + 3.25) x 2 = 21.5 rounds away from zero
      {1.5, 1, {16, 17}},  // 16.125 rounds to 16; 1.5 thick rounds to 2
      {1, 0.3, {3}},       // 0.3 thick still takes one pixel
      {2, 0.25, {5}},      // 0.5 rounds to 1
  };
  for (const Case& c : cases) {
    Harness h({60, 40}, c.ratio);
    h.show(onWhite(tk::make<tk::Transform>(
        tk::Matrix::scaling(c.scale, c.scale),
        tk::make<tk::Padding>(
            tk::EdgeInsets{3.25, 0, 0, 0},
            tk::make<tk::SizedBox>(std::nullopt, 20.0, tk::make<ToolBarSeparator>(tk::Axis::horizontal, kBlack))))));
    // The middle of the line across: 10 logical pixels down, scaled.
    const int y = static_cast<int>(10 * c.scale * c.ratio);
    EXPECT_EQ(inkedColumns(h.view(), y), c.columns) << "ratio " << c.ratio << " scale " << c.scale;
    for (const int x : c.columns) EXPECT_EQ(h.view().pixel(x, y), kBlack) << x;
  }
}

TEST(ToolBarSeparator, TheLineRunsOverTheMiddleSixtyPercentAcross) {
  Harness h({40, 40});
  h.show(onWhite(tk::make<tk::SizedBox>(30.0, std::nullopt, tk::make<ToolBarSeparator>(tk::Axis::vertical, kBlack))));
  // A vertical separator is 30 x 16: a line across x 6..24 at y 7.
  std::vector<int> columns = inkedColumns(h.view(), 8);
  ASSERT_FALSE(columns.empty());
  EXPECT_EQ(columns.front(), 6);
  EXPECT_EQ(columns.back(), 23);
  EXPECT_TRUE(inkedColumns(h.view(), 7).empty());
  EXPECT_TRUE(inkedColumns(h.view(), 9).empty());
}

// ---- the item row ----

TEST(ItemFlex, SeparatorsSpanTheRowAndTheOthersKeepTheirPlaces) {
  Harness h({200, 100});
  auto low = std::make_shared<tk::GlobalKey>(), high = std::make_shared<tk::GlobalKey>();
  auto separator = std::make_shared<tk::GlobalKey>();
  const auto row = [&](tk::RenderFlex::Config config) {
    return natural(tk::make<ItemFlex>(
        config, std::vector<tk::WidgetPtr>{box(20, 30, kRed, low),
                                           tk::make<ToolBarSeparator>(tk::Axis::horizontal, kBlack, separator),
                                           box(20, 40, kBlue, high)}));
  };
  h.show(row({.mainAxisSize = tk::MainAxisSize::min}));
  auto* line = renderOf<RenderToolBarSeparator>(separator);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->size(), tk::Size(16, 40));
  EXPECT_EQ(line->offset(), tk::Offset(20, 0));
  // The 30-high item stays centred across.
  EXPECT_EQ(line->parent()->children().size(), 3u);
  const auto* flex = static_cast<tk::RenderBox*>(line->parent());
  EXPECT_EQ(flex->size(), tk::Size(56, 40));
  EXPECT_EQ(flex->child(0)->offset(), tk::Offset(0, 5));
  EXPECT_EQ(flex->child(2)->offset(), tk::Offset(36, 0));

  // Aligned to the end across, the separator still starts at the top.
  h.show(row({.mainAxisSize = tk::MainAxisSize::min, .crossAxisAlignment = tk::CrossAxisAlignment::end}));
  EXPECT_EQ(line->offset(), tk::Offset(20, 0));
  EXPECT_EQ(line->size().height, 40);
  EXPECT_EQ(flex->child(0)->offset(), tk::Offset(0, 10));

  // Right to left with spacing: the first item at the right, gaps of 4.
  h.show(row({.mainAxisSize = tk::MainAxisSize::min, .textDirection = tk::TextDirection::rtl, .spacing = 4}));
  EXPECT_EQ(flex->size(), tk::Size(64, 40));
  EXPECT_EQ(flex->child(0)->offset(), tk::Offset(44, 5));
  EXPECT_EQ(line->offset(), tk::Offset(24, 0));
  EXPECT_EQ(flex->child(2)->offset(), tk::Offset(0, 0));
}

TEST(ItemFlex, InAColumnSeparatorsSpanTheFullWidthAtTheLeft) {
  Harness h({200, 100});
  auto separator = std::make_shared<tk::GlobalKey>();
  h.show(natural(tk::make<ItemFlex>(
      tk::RenderFlex::Config{.direction = tk::Axis::vertical, .mainAxisSize = tk::MainAxisSize::min},
      std::vector<tk::WidgetPtr>{box(30, 20), tk::make<ToolBarSeparator>(tk::Axis::vertical, kBlack, separator),
                                 box(44, 20)})));
  auto* line = renderOf<RenderToolBarSeparator>(separator);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->size(), tk::Size(44, 16));
  EXPECT_EQ(line->offset(), tk::Offset(0, 20));
}

// Many items right to left: a point finds the item under it, also at the
// edge where two items meet.
TEST(ItemFlex, ARightToLeftRowOfManyItemsHitsTheItemUnderThePoint) {
  Harness h({300, 40});
  std::vector<tk::GlobalKeyPtr> keys;
  std::vector<tk::WidgetPtr> items;
  for (int i = 0; i < 10; ++i) {
    keys.push_back(std::make_shared<tk::GlobalKey>());
    items.push_back(box(20, 20, kRed, keys.back()));
  }
  h.show(natural(tk::make<ItemFlex>(
      tk::RenderFlex::Config{.mainAxisSize = tk::MainAxisSize::min, .textDirection = tk::TextDirection::rtl}, items)));
  const auto hitItem = [&](tk::Offset at) -> int {
    const tk::HitTestResult result = h.view().hitTest(at);
    for (const tk::HitTestEntry& e : result.path()) {
      for (size_t i = 0; i < keys.size(); ++i) {
        if (e.target() == keys[i]->currentRenderObject()) return static_cast<int>(i);
      }
    }
    return -1;
  };
  EXPECT_EQ(hitItem({195, 10}), 0);
  EXPECT_EQ(hitItem({180, 10}), 0);
  EXPECT_EQ(hitItem({179.5, 10}), 1);
  EXPECT_EQ(hitItem({5, 10}), 9);
  EXPECT_EQ(hitItem({100, 10}), 4);
  EXPECT_EQ(hitItem({99.5, 10}), 5);
  EXPECT_EQ(hitItem({205, 10}), -1);
}

// ---- the cap ----

// Reports the constraints it was laid out under.
class ConstraintsProbe final : public tk::LeafRenderObjectWidget {
 public:
  explicit ConstraintsProbe(tk::BoxConstraints* seen) : seen_(seen) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<Render>(seen_);
  }

 private:
  class Render final : public tk::RenderBox {
   public:
    explicit Render(tk::BoxConstraints* seen) : seen_(seen) {}

   protected:
    void performLayout() override {
      *seen_ = constraints();
      setSize(constraints().constrain({10, 10}));
    }

   private:
    tk::BoxConstraints* seen_;
  };
  tk::BoxConstraints* seen_;
};

TEST(CapUnbounded, OnlyUnboundedMaximumsTakeTheCap) {
  struct Case {
    std::optional<tk::BoxConstraints> cap;
    tk::BoxConstraints incoming;
    tk::BoxConstraints child;
  };
  const tk::BoxConstraints cap = tk::BoxConstraints::tight({100, 24});
  const std::vector<Case> cases = {
      {cap, {0, tk::kInfinity, 0, tk::kInfinity}, {0, 100, 0, 24}},
      {cap, {0, 80, 0, tk::kInfinity}, {0, 80, 0, 24}},
      {cap, {0, 300, 0, 50}, {0, 300, 0, 50}},
      {cap, {120, tk::kInfinity, 30, tk::kInfinity}, {120, 120, 30, 30}},
      {std::nullopt, {0, tk::kInfinity, 0, tk::kInfinity}, {0, tk::kInfinity, 0, tk::kInfinity}},
  };
  for (const Case& c : cases) {
    Harness h({400, 300});
    tk::BoxConstraints seen;
    h.show(
        tk::make<tk::OverflowBox>(tk::RenderConstrainedOverflowBox::Limits{c.incoming.minWidth, c.incoming.maxWidth,
                                                                           c.incoming.minHeight, c.incoming.maxHeight},
                                  tk::make<CapUnbounded>(c.cap, tk::make<ConstraintsProbe>(&seen))));
    EXPECT_EQ(seen, c.child) << c.incoming.toString();
  }
  RenderCapUnbounded empty(cap);
  EXPECT_EQ(empty.getDryLayout({5, tk::kInfinity, 6, tk::kInfinity}), tk::Size(5, 6));
}

// ---- the hover zoom ----

// Lays its child out, or only takes the child's place without laying it out.
class MaybeLayout final : public tk::SingleChildRenderObjectWidget {
 public:
  MaybeLayout(bool laysOut, tk::WidgetPtr child) : SingleChildRenderObjectWidget(std::move(child)), laysOut_(laysOut) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<Render>(laysOut_);
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override {
    static_cast<Render&>(renderObject).setLaysOut(laysOut_);
  }

 private:
  class Render final : public tk::RenderProxyBox {
   public:
    explicit Render(bool laysOut) : laysOut_(laysOut) {}
    void setLaysOut(bool laysOut) {
      if (laysOut == laysOut_) return;
      laysOut_ = laysOut;
      markNeedsLayout();
    }
    void paint(tk::PaintingContext& context, tk::Offset offset) override {
      if (laysOut_) RenderProxyBox::paint(context, offset);
    }

   protected:
    void performLayout() override {
      if (laysOut_) {
        RenderProxyBox::performLayout();
        return;
      }
      setSize(constraints().constrain({20, 20}));
    }

   private:
    bool laysOut_;
  };
  bool laysOut_;
};

class HoverZoomTest : public ::testing::Test {
 protected:
  HoverZoomTest() : h({120, 80}) {}

  // A bar of a blue item and a red one at (40, 20), zoomed while active.
  void showBar(bool active, double scale = 1.5, bool laidOut = true) {
    tk::WidgetPtr zoom = tk::make<MaybeLayout>(laidOut, tk::make<HoverZoom>(active, box(20, 20, kRed), scale));
    h.show(tk::make<tk::Overlay>(onWhite(
        tk::make<tk::Padding>(tk::EdgeInsets{10, 20, 0, 0},
                              tk::make<ItemFlex>(tk::RenderFlex::Config{.mainAxisSize = tk::MainAxisSize::min},
                                                 std::vector<tk::WidgetPtr>{box(30, 20, kBlue, below), zoom})))));
  }
  HoverZoomState* zoom() {
    HoverZoomState* found = nullptr;
    h.view().rootElement().visitDescendants([&](tk::Element& e) {
      if (auto* se = dynamic_cast<tk::StatefulElement*>(&e); se && found == nullptr)
        found = dynamic_cast<HoverZoomState*>(&se->state());
      return found == nullptr;
    });
    return found;
  }
  void advanceMs(int ms) {
    h.loop().advance(int64_t{ms} * 1000);
    h.pump();
  }
  // The first frame of a run starts its clock; this one ends it.
  void settle() {
    h.pump();
    advanceMs(200);
  }
  // How far red reaches along the row through the zoomed item's middle.
  std::pair<int, int> redSpan() {
    int first = -1, last = -1;
    for (int x = 0; x < h.view().pixelWidth(); ++x) {
      if (h.view().pixel(x, 30) != kRed) continue;
      if (first < 0) first = x;
      last = x;
    }
    return {first, last};
  }

  Harness h;
  tk::GlobalKeyPtr below = std::make_shared<tk::GlobalKey>();
};

TEST_F(HoverZoomTest, ZoomsInOverTheDurationAndOutAgain) {
  showBar(false);
  ASSERT_NE(zoom(), nullptr);
  EXPECT_FALSE(zoom()->showing());
  EXPECT_EQ(redSpan(), std::make_pair(40, 59));

  showBar(true);
  // The change applies after the frame that built it.
  EXPECT_TRUE(zoom()->showing());
  EXPECT_EQ(zoom()->placeholderSize(), tk::Size(20, 20));
  h.pump();
  advanceMs(60);
  EXPECT_GT(zoom()->currentScale(), 1.25);  // eased out: past half way at half time
  EXPECT_LT(zoom()->currentScale(), 1.5);
  advanceMs(80);
  EXPECT_DOUBLE_EQ(zoom()->currentScale(), 1.5);
  // 20 wide scaled 1.5 about its centre: 30 wide from x 35.
  EXPECT_EQ(redSpan(), std::make_pair(35, 64));

  showBar(false);
  EXPECT_TRUE(zoom()->showing());
  h.pump();
  advanceMs(60);
  EXPECT_TRUE(zoom()->showing());
  EXPECT_LT(zoom()->currentScale(), 1.5);
  advanceMs(80);
  EXPECT_FALSE(zoom()->showing());
  EXPECT_EQ(zoom()->placeholderSize(), std::nullopt);
  EXPECT_EQ(redSpan(), std::make_pair(40, 59));
}

TEST_F(HoverZoomTest, BecomingActiveWhileZoomingOutTurnsBackWithoutHiding) {
  showBar(true);
  settle();
  showBar(false);
  h.pump();
  advanceMs(40);
  const double midway = zoom()->currentScale();
  EXPECT_LT(midway, 1.5);
  showBar(true);
  EXPECT_TRUE(zoom()->showing());
  settle();
  EXPECT_TRUE(zoom()->showing());
  EXPECT_DOUBLE_EQ(zoom()->currentScale(), 1.5);
}

TEST_F(HoverZoomTest, AnInactiveFlagBeforeTheFirstTickHidesAtOnce) {
  showBar(true);
  EXPECT_TRUE(zoom()->showing());
  // Taken back in the very next frame, before the zoom has moved.
  showBar(false);
  EXPECT_FALSE(zoom()->showing());
  h.pump();
  EXPECT_EQ(redSpan(), std::make_pair(40, 59));
}

TEST_F(HoverZoomTest, ActivationBeforeLayoutWaitsForTheNextChangeOfTheFlag) {
  showBar(true, 1.5, false);
  settle();
  EXPECT_FALSE(zoom()->showing());
  // Laid out now, but still the same flag: nothing.
  showBar(true);
  settle();
  EXPECT_FALSE(zoom()->showing());
  showBar(false);
  showBar(true);
  settle();
  EXPECT_TRUE(zoom()->showing());
}

TEST_F(HoverZoomTest, WhileZoomedTheChildShowsOnlyInTheOverlay) {
  // A translucent child at scale 1: drawn in place and in the overlay it
  // would show darker than once.
  h.show(tk::make<tk::Overlay>(onWhite(
      tk::make<tk::Padding>(tk::EdgeInsets{40, 20, 0, 0}, tk::make<HoverZoom>(false, box(20, 20, 0x80ff0000), 1.0)))));
  const tk::Color once = h.view().pixel(50, 30);
  h.show(tk::make<tk::Overlay>(onWhite(
      tk::make<tk::Padding>(tk::EdgeInsets{40, 20, 0, 0}, tk::make<HoverZoom>(true, box(20, 20, 0x80ff0000), 1.0)))));
  settle();
  ASSERT_TRUE(zoom()->showing());
  EXPECT_EQ(h.view().pixel(50, 30), once);
}

TEST_F(HoverZoomTest, TheZoomedChildTakesNoPointerEvents) {
  showBar(true);
  settle();
  // The zoom reaches over the blue item's right edge (x 35..40): a point
  // there still finds the blue item.
  const tk::HitTestResult result = h.view().hitTest({37, 30});
  bool blue = false;
  for (const tk::HitTestEntry& e : result.path()) blue = blue || e.target() == below->currentRenderObject();
  EXPECT_TRUE(blue);
  EXPECT_EQ(h.view().pixel(37, 30), kRed);
}

TEST_F(HoverZoomTest, TheZoomIsClippedToTheScrollViewsVisibleRect) {
  // A 50-wide horizontal scroll view with the item at its right edge.
  h.show(tk::make<tk::Overlay>(onWhite(tk::make<tk::Padding>(
      tk::EdgeInsets{10, 20, 0, 0},
      tk::make<tk::SizedBox>(
          50.0, 20.0,
          tk::make<tk::ScrollView>(
              tk::Axis::horizontal,
              tk::make<ItemFlex>(
                  tk::RenderFlex::Config{.mainAxisSize = tk::MainAxisSize::min},
                  std::vector<tk::WidgetPtr>{box(30, 20, kBlue), tk::make<HoverZoom>(true, box(20, 20, kRed)),
                                             box(30, 20, kBlue)})))))));
  settle();
  ASSERT_TRUE(zoom()->showing());
  // Scaled it would reach x 35..64 and y 15..44; the view ends at x 60, y 40.
  EXPECT_EQ(redSpan(), std::make_pair(35, 59));
  EXPECT_EQ(h.view().pixel(50, 17), kWhite);
  EXPECT_EQ(h.view().pixel(50, 22), kRed);
}

// The zoom's last frame over a small bar of the theme: light and dark.
class HoverZoomLook : public ::testing::TestWithParam<bool> {};

TEST_P(HoverZoomLook, TheLastFrameOfTheZoom) {
  const testing::SceneLook look{GetParam(), false};
  Harness h({120, 48});
  const ThemeData theme = testing::sceneTheme(look);
  const auto* bar = theme.extensions.get<ToolBarThemeExtension>();
  const auto* item = theme.extensions.get<ToolItemThemeExtension>();
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(item, nullptr);
  const auto icon = [&](const char16_t* name, bool zoomed) -> tk::WidgetPtr {
    tk::WidgetPtr glyph = tk::make<CachedIcon>(getIconByName(name), 20.0, item->textColor);
    return tk::make<tk::SizedBox>(30.0, 30.0, tk::make<tk::Center>(tk::make<HoverZoom>(zoomed, glyph)));
  };
  tk::WidgetPtr row = tk::make<ItemFlex>(
      tk::RenderFlex::Config{.mainAxisSize = tk::MainAxisSize::min},
      std::vector<tk::WidgetPtr>{icon(u"save_edit", false),
                                 tk::make<ToolBarSeparator>(tk::Axis::horizontal, item->separatorColor),
                                 icon(u"search", true), icon(u"save_edit", false)});
  tk::WidgetPtr strip = tk::make<tk::ColoredBox>(
      bar->barBackgroundColor, tk::make<tk::Padding>(tk::EdgeInsets::symmetric(4, 1),
                                                     tk::make<tk::SizedBox>(std::nullopt, 32.0, std::move(row))));
  h.show(tk::make<Theme>(
      theme, tk::make<tk::ColoredBox>(
                 testing::sceneGround(look, theme),
                 tk::make<tk::Overlay>(tk::make<tk::Align>(
                     tk::Alignment::topLeft(), tk::make<tk::Padding>(tk::EdgeInsets::all(8), std::move(strip)))))));
  h.pump();
  h.loop().advance(200'000);
  h.pump();
  const auto path = std::filesystem::path(KESTREL_GOLDEN_DIR) / ("toolbar_layout_hover_zoom_" + look.name() + ".png");
  testing::expectPngMatchesGolden(h.view().readPng(), path, look.name());
}

INSTANTIATE_TEST_SUITE_P(Looks, HoverZoomLook, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

}  // namespace
}  // namespace kestrel
