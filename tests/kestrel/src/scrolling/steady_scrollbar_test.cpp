// The steady bar of scrolled views on pixels: its thumb's alpha at rest,
// warming over the 200 ms hover animation and at once when pressed; and
// what enclosing scroll views leave visible of a box.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "kestrel/src/scrolling/scroll_bar_painter.h"
#include "kestrel/src/scrolling/viewport_clip.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "tests/toolkit/widgets/harness.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

using tk::testing::Harness;

// A held button or an up event uses pointer 1, and a bare hover uses pointer 0. The up carries no
// buttons, so it needs the second condition to end the same pointer that the down started.
void send(tk::PointerEventType type, tk::Offset at, int64_t buttons = 0) {
  tk::PointerDispatcher::instance().handlePointerEvent(
      tk::PointerEvent::make({.type = type,
                              .pointer = buttons != 0 || type == tk::PointerEventType::up ? 1 : 0,
                              .position = at,
                              .buttons = buttons,
                              .down = buttons != 0}));
}

TEST(SteadyThumbColors, AlphasByStateAndBrightness) {
  // The two inks differ, but what is compared is the alpha on a scale of 0 to 255: 153 is 0.6 and
  // 26 about a tenth. In both brightnesses it rises from idle through hovered to dragged.
  const auto light = SteadyThumbColors::of(0xFF102030, false);
  const auto dark = SteadyThumbColors::of(0xFFE0E0E0, true);
  const std::vector<std::pair<tk::Color, uint32_t>> cases{{light.idle, 26}, {light.hovered, 128}, {light.dragged, 153},
                                                          {dark.idle, 77},  {dark.hovered, 166},  {dark.dragged, 191}};
  for (const auto& [color, alpha] : cases) EXPECT_EQ(tk::colorAlpha(color), alpha);
  // With the alpha masked off, the ink's own red, green and blue must come through unchanged.
  EXPECT_EQ(light.idle & 0xFFFFFF, 0x102030u);
}

TEST(SteadyScrollbar, ThumbWarmsOnHoverAndAtOnceWhenPressed) {
  Harness h({100, 100});
  ThemeData theme;
  theme.scheme = ThemeInputs::baseline(false).scheme;
  const tk::Color ink = theme.scheme.onSurface();
  // The content is 400 high in a view of 100, which leaves 300 px to scroll and so gives the bar a
  // thumb to draw. The white box behind it fixes the ground that redAt blends against.
  h.show(tk::make<Theme>(
      theme,
      tk::make<tk::ColoredBox>(
          0xFFFFFFFF, tk::make<SteadyScrollbar>(
                          tk::make<tk::ScrollView>(tk::Axis::vertical, tk::make<tk::SizedBox>(std::nullopt, 400.0)),
                          nullptr, true))));
  h.pump();
  // The thumb's red over the white ground, at the alpha of its state.
  const auto redAt = [&](uint32_t alpha) {
    // Plain source-over blending of the ink on white. For an ink with no red, alpha 26 gives 255 -
    // 26 = 229 and alpha 128 gives 127, so a warmer thumb means a lower value.
    return std::lround(tk::colorRed(ink) * alpha / 255.0 + 255 * (1 - alpha / 255.0));
  };
  // The sampled point lies 4 px from the right edge and near the top, where the thumb rests while
  // the offset is 0. Nothing in this test may scroll the view, or the sample would miss the thumb.
  const auto red = [&] { return static_cast<long>(tk::colorRed(h.view().pixel(96, 10))); };
  EXPECT_NEAR(red(), redAt(26), 2);
  send(tk::PointerEventType::hover, {96, 50});
  // Five steps of 20 ms reach 100 ms, the middle of the animation. Each step pumps a frame so that
  // the animation ticks on the fake clock.
  for (int t = 0; t < 100; t += 20) {
    h.loop().advance(20'000);
    h.pump();
  }
  // The margins of 10 on both sides keep the rounding tolerance of 2 from passing either end state
  // off as a half-way one.
  EXPECT_LT(red(), redAt(26) - 10) << "half way warmer";
  EXPECT_GT(red(), redAt(128) + 10);
  // Seven more steps make 240 ms in all, past the 200 ms of the animation, so the hovered colour
  // is final.
  for (int t = 0; t < 140; t += 20) {
    h.loop().advance(20'000);
    h.pump();
  }
  EXPECT_NEAR(red(), redAt(128), 2);
  // The clock does not advance between the press and the check, so an animated change to the
  // dragged colour would still show the hovered one here.
  send(tk::PointerEventType::down, {96, 10}, tk::kPrimaryButton);
  h.pump();
  EXPECT_NEAR(red(), redAt(153), 2);
  send(tk::PointerEventType::up, {96, 10});
}

TEST(ViewportClip, ScrolledByAndTheRectThatNestedViewsLeave) {
  EXPECT_EQ(ScrolledBy::scrolledBy(nullptr), 0);
  auto outer = std::make_shared<tk::ScrollController>();
  auto inner = std::make_shared<tk::ScrollController>();
  EXPECT_EQ(ScrolledBy::scrolledBy(inner.get()), 0) << "no attached position";

  Harness h({100, 100});
  const auto target = tk::make<tk::ValueKey<int>>(7);
  // The boxes in the column give no width, so stretching is what makes them 100 wide and the
  // expected rects run from 0 to 100 across.
  tk::RenderFlex::Config c;
  c.crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  const auto innerView =
      tk::make<tk::ScrollView>(tk::Axis::vertical, tk::make<tk::SizedBox>(std::nullopt, 200.0, nullptr, target), inner);
  // The column is 50 + 80 + 100 = 230 high in a view of 100, so both views can scroll. The inner
  // viewport spans 50 to 130 of the outer one.
  h.show(tk::make<tk::ScrollView>(
      tk::Axis::vertical,
      tk::make<tk::Column>(std::vector<tk::WidgetPtr>{tk::make<tk::SizedBox>(std::nullopt, 50.0),
                                                      tk::make<tk::SizedBox>(std::nullopt, 80.0, innerView),
                                                      tk::make<tk::SizedBox>(std::nullopt, 100.0)},
                           c),
      outer));
  h.pump();
  const auto visible = [&]() -> std::optional<tk::Rect> {
    std::optional<tk::Rect> found;
    h.view().rootElement().visitDescendants([&](tk::Element& e) {
      // Returning true carries the walk on past other elements; false ends it at the keyed box.
      if (!tk::keysEqual(e.widget().key(), target)) return true;
      found = viewport_clip::visibleViewportRect(e, *dynamic_cast<tk::RenderBox*>(e.renderObject()));
      return false;
    });
    return found;
  };
  // The rect is in the keyed box's own coordinates: of the inner viewport at 50 to 130, the outer
  // view shows 50 to 100, which is 0 to 50 of the box.
  EXPECT_EQ(visible(), tk::Rect::fromLTRB(0, 0, 100, 50)) << "the outer view's bottom cuts the inner one";
  inner->jumpTo(20);
  h.pump();
  EXPECT_EQ(ScrolledBy::scrolledBy(inner.get()), 20);
  // The same 50 px window now lies 20 px further down the box, hence 20 to 70.
  EXPECT_EQ(visible(), tk::Rect::fromLTRB(0, 20, 100, 70));

  h.show(tk::make<tk::SizedBox>(50.0, 50.0, nullptr, target));
  EXPECT_EQ(visible(), std::nullopt) << "outside any scroll view";
}

}  // namespace
}  // namespace kestrel
