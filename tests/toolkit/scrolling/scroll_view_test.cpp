// Scroll views and the raw scroll bar on real render trees: the wheel moves
// the innermost view that can move, by repaint alone; hits follow the
// offset; the bar shows on scroll, fades on the fake clock, follows thumb
// drags and pages on track presses.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/toolkit/widgets/harness.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/scrolling/scrollbar.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"

namespace tk {
namespace {

using testing::Harness;

constexpr Color kBands[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF};

// The pointer id goes up on each down, and a later move or up reuses it, so one gesture keeps one
// id; scroll and hover events carry 0. The counter is static and runs on from test to test. The
// down flag follows from buttons, so a press and every move of a drag must pass kPrimaryButton,
// while an up leaves it at 0.
void send(PointerEventType type, Offset position, std::int64_t buttons = 0, Offset scroll = {}) {
  static std::int64_t pointer = 0;
  if (type == PointerEventType::down) ++pointer;
  PointerDispatcher::instance().handlePointerEvent(
      PointerEvent::make({.type = type,
                          .pointer = type == PointerEventType::scroll || type == PointerEventType::hover ? 0 : pointer,
                          .kind = PointerDeviceKind::mouse,
                          .device = 1,
                          .position = position,
                          .buttons = buttons,
                          .down = buttons != 0,
                          .scrollDelta = scroll}));
}
// The loop is run until idle before the pump, so work that the event queued is done before the
// frame that the test then looks at.
void wheel(Harness& h, Offset at, double dy) {
  send(PointerEventType::scroll, at, 0, {0, dy});
  h.loop().runUntilIdle();
  h.pump();
}

// Five 40 px bands, each counting its taps.
WidgetPtr bands(std::vector<int>* taps = nullptr) {
  std::vector<WidgetPtr> rows;
  for (int i = 0; i < 5; ++i) {
    GestureDetector::Callbacks tap;
    // The callback holds the vector by pointer, so it needs at least five entries and must still
    // exist when a tap arrives. Without a vector the bands have no tap callback.
    if (taps) tap.onTap = [taps, i] { ++(*taps)[i]; };
    rows.push_back(make<GestureDetector>(tap, make<SizedBox>(std::nullopt, 40.0, make<ColoredBox>(kBands[i])),
                                         HitTestBehavior::opaque));
  }
  // The bands fix only their height, so stretch is what gives them the width of the column and
  // lets a sample at x 50 hit them.
  RenderFlex::Config c;
  c.crossAxisAlignment = CrossAxisAlignment::stretch;
  return make<Column>(rows, c);
}

TEST(ScrollView, WheelMovesTheOffsetByRepaintAloneAndClamps) {
  Harness h({100, 100});
  auto controller = std::make_shared<ScrollController>();
  std::vector<int> taps(5);
  h.show(make<ScrollView>(Axis::vertical, bands(&taps), controller));
  h.pump();
  ASSERT_NE(controller->position(), nullptr);
  // Five bands of 40 px are 200 px of content; less the 100 px viewport, 100 px are left to
  // scroll.
  EXPECT_EQ(controller->position()->maxScrollExtent(), 100);
  EXPECT_EQ(controller->position()->viewportDimension(), 100);
  EXPECT_EQ(h.view().pixel(50, 10), kBands[0]);

  // Taken after the first frame, so the comparison below covers the wheel alone.
  const auto builds = h.builds();
  wheel(h, {50, 50}, 50);
  EXPECT_EQ(controller->offset(), 50);
  EXPECT_EQ(h.view().pixel(50, 10), kBands[1]) << "band 1 spans 40..80, now at -10..30";
  EXPECT_EQ(h.builds(), builds) << "scrolling repaints without a rebuild";

  // Hits follow the offset: y 20 is y 70 of the content.
  send(PointerEventType::down, {50, 20}, kPrimaryButton);
  send(PointerEventType::up, {50, 20});
  h.pump();
  EXPECT_EQ(taps, (std::vector<int>{0, 1, 0, 0, 0}));

  // 50 + 500 would be 550, which is cut to the extent of 100; the next turn, 100 - 1000, is cut to
  // 0.
  wheel(h, {50, 50}, 500);
  EXPECT_EQ(controller->offset(), 100) << "clamped at the end";
  wheel(h, {50, 50}, -1000);
  EXPECT_EQ(controller->offset(), 0);
  controller->jumpTo(80);
  h.pump();
  // At offset 80, y 5 is y 85 of the content, and band 2 spans 80..120.
  EXPECT_EQ(h.view().pixel(50, 5), kBands[2]);
}

// Counts its paints.
class CountingPainter final : public CustomPainter {
 public:
  explicit CountingPainter(int* paints) : paints_(paints) {}
  void paint(Canvas&, Size) override { ++*paints_; }
  // Comparing painters never asks for a repaint, so the count goes up only when something else has
  // the box painted.
  bool shouldRepaint(const CustomPainter&) const override { return false; }

 private:
  int* paints_;
};

TEST(ScrollView, AScrollRepaintsTheViewAlone) {
  Harness h({100, 120});
  auto controller = std::make_shared<ScrollController>();
  int outside = 0;
  RenderFlex::Config c;
  c.crossAxisAlignment = CrossAxisAlignment::stretch;
  h.show(make<Column>(
      std::vector<WidgetPtr>{
          make<SizedBox>(std::nullopt, 20.0, make<CustomPaint>(std::make_shared<CountingPainter>(&outside))),
          make<Expanded>(make<ScrollView>(Axis::vertical, bands(), controller))},
      c));
  h.pump();
  // The first frame paints the strip too, so the count is read after it and only later paints
  // would make a difference.
  const int before = outside;
  controller->jumpTo(30);
  h.pump();
  // The strip takes the top 20 px. So y 25 is y 5 of the view and, at offset 30, y 35 of the
  // content, still in band 0; y 35 is y 45 of the content, in band 1.
  EXPECT_EQ(h.view().pixel(50, 25), kBands[0]) << "band 0 shows its last 10 px";
  EXPECT_EQ(h.view().pixel(50, 35), kBands[1]);
  EXPECT_EQ(outside, before);
}

// The column is 400 px high in a 200 px view, so the outer view can move. In its first 100 px sits
// a view with 200 px of content, in the next 100 px one whose 50 px child leaves it nothing to
// scroll.
TEST(ScrollView, TheInnermostViewThatCanMoveTakesTheWheel) {
  Harness h({100, 200});
  auto outer = std::make_shared<ScrollController>();
  auto inner = std::make_shared<ScrollController>();
  auto fixed = std::make_shared<ScrollController>();
  RenderFlex::Config c;
  c.crossAxisAlignment = CrossAxisAlignment::stretch;
  h.show(make<ScrollView>(
      Axis::vertical,
      make<Column>(
          std::vector<WidgetPtr>{
              make<SizedBox>(std::nullopt, 100.0, make<ScrollView>(Axis::vertical, bands(), inner)),
              make<SizedBox>(std::nullopt, 100.0,
                             make<ScrollView>(Axis::vertical, make<SizedBox>(std::nullopt, 50.0), fixed)),
              make<SizedBox>(std::nullopt, 200.0)},
          c),
      outer));
  h.pump();
  wheel(h, {50, 50}, 30);
  EXPECT_EQ(inner->offset(), 30);
  EXPECT_EQ(outer->offset(), 0);
  // The outer view has not moved yet, so y 150 still lies over the second inner view, which spans
  // 100..200.
  wheel(h, {50, 150}, 30);
  EXPECT_EQ(fixed->offset(), 0);
  EXPECT_EQ(outer->offset(), 30) << "a view with nothing to scroll lets the wheel through";
}

TEST(ScrollbarThumbs, LengthsAndOffsets) {
  // The first five values are the arguments of ScrollbarThumb::of in its order; the wanted thumb
  // lists offset, length and travel.
  struct Case {
    double track, viewport, max, pixels, min;
    ScrollbarThumb want;
  };
  // The wanted length is the track times viewport / (viewport + max), at least the minimum but no
  // more than the track; travel is the track less the length, and the offset is travel times
  // pixels / max. For the 300 px track that is 300 * 100 / 10000 = 3, raised to 16, which leaves
  // 284 to travel.
  const std::vector<Case> cases{
      {100, 100, 100, 0, 16, {0, 50, 50}},    {100, 100, 100, 100, 16, {50, 50, 50}},
      {100, 100, 100, 250, 16, {50, 50, 50}},  // past the end
      {300, 100, 9900, 0, 16, {0, 16, 284}},   // the minimum thumb
      {10, 100, 9900, 4950, 16, {0, 10, 0}},   // a track shorter than the minimum
      {100, 100, 0, 0, 16, {0, 100, 0}},       // nothing to scroll
      {0, 100, 100, 50, 16, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    const auto t = ScrollbarThumb::of(c.track, c.viewport, c.max, c.pixels, c.min);
    EXPECT_DOUBLE_EQ(t.offset, c.want.offset) << c.track << " " << c.max << " " << c.pixels;
    EXPECT_DOUBLE_EQ(t.length, c.want.length) << c.track << " " << c.max;
    EXPECT_DOUBLE_EQ(t.travel, c.want.travel) << c.track << " " << c.max;
  }
}

// Shows 400 px of content in a 100 px viewport, so the offset runs to 300 and the thumb is 100 *
// 100 / 400 = 25 px long.
class Scrollbars : public ::testing::Test {
 protected:
  Harness h{{100, 100}};
  std::shared_ptr<ScrollController> controller = std::make_shared<ScrollController>();
  ScrollbarSettings settings;
  // One colour for all three states lets the tests compare with a single value wherever the
  // pointer is.
  Scrollbars() { settings.idleColor = settings.hoverColor = settings.dragColor = 0xFF000000; }
  // The settings are handed over here, so a test that changes them must call this again. The white
  // ground is what a sample reads where no thumb is drawn.
  void show() {
    // No controller for the view: it follows the bar's.
    h.show(make<ColoredBox>(
        0xFFFFFFFF,
        make<RawScrollbar>(make<ScrollView>(Axis::vertical, make<SizedBox>(std::nullopt, 400.0)), nullptr, settings)));
    h.pump();
  }
  // x 96 is 4 px in from the right edge, within the bar.
  Color thumbAt(double y) { return h.view().pixel(96, static_cast<int>(y)); }
  // Goes in steps of 20 ms with a frame after each, so that a fade is seen through its frames and
  // not in one leap. A time that is no multiple of 20 is rounded up.
  void advanceMs(int ms) {
    for (int t = 0; t < ms; t += 20) {
      h.loop().advance(20'000);
      h.pump();
    }
  }
  // The view is given no controller here, so its position is looked up through the state in the
  // element tree. The result is null if no scroll view is shown, and the pointer owns nothing: use
  // it only while that state holds the position.
  ScrollPosition* position() {
    ScrollPosition* found = nullptr;
    h.view().rootElement().visitDescendants([&](Element& e) {
      if (auto* se = dynamic_cast<StatefulElement*>(&e)) {
        if (auto* s = dynamic_cast<ScrollViewState*>(&se->state())) found = s->position().get();
      }
      return found == nullptr;
    });
    return found;
  }
};

TEST_F(Scrollbars, ShowOnScrollAndFadeAfterTheWait) {
  show();
  EXPECT_EQ(thumbAt(10), 0xFFFFFFFF) << "hidden until the view scrolls";
  wheel(h, {50, 50}, 100);
  h.pump();
  // 100 of 300 scrolled: the 25 px thumb stands a third down its 75 px travel.
  EXPECT_EQ(thumbAt(36), 0xFF000000);
  // The thumb spans 25..50, so y 20 is just above it and y 36 inside.
  EXPECT_EQ(thumbAt(20), 0xFFFFFFFF);
  advanceMs(500);
  EXPECT_EQ(thumbAt(36), 0xFF000000) << "still there before the 600 ms wait";
  // This makes 1000 ms in all, past the 600 ms wait and the 300 ms fade.
  advanceMs(500);
  EXPECT_EQ(thumbAt(36), 0xFFFFFFFF) << "faded 300 ms after the wait";

  settings.thumbVisibility = true;
  show();
  // The thumb is at 25..50 again, so the offset of 100 has outlived the second show().
  EXPECT_EQ(thumbAt(36), 0xFF000000) << "always shown";
}

TEST_F(Scrollbars, ThumbDragsScrollAndTrackPressesPage) {
  settings.thumbVisibility = true;
  show();
  ScrollPosition* p = position();
  ASSERT_NE(p, nullptr);
  // At offset 0 the thumb spans 0..25, so the press takes hold of it. The move of 15 px out of 75
  // px of travel then scrolls by 60 of 300.
  send(PointerEventType::down, {96, 10}, kPrimaryButton);
  send(PointerEventType::move, {96, 25}, kPrimaryButton);
  send(PointerEventType::up, {96, 25});
  h.pump();
  EXPECT_DOUBLE_EQ(p->pixels(), 15.0 / 75 * 300);
  // The drag left the thumb at 15..40, so y 90 is bare track below it, and the offset goes from 60
  // to 160.
  send(PointerEventType::down, {96, 90}, kPrimaryButton);
  send(PointerEventType::up, {96, 90});
  h.pump();
  EXPECT_DOUBLE_EQ(p->pixels(), 160) << "a page (the viewport) towards the press";
  // At 160 the thumb starts at 160 / 300 * 75 = 40, so y 2 is track above it and the page goes
  // back by 100.
  send(PointerEventType::down, {96, 2}, kPrimaryButton);
  send(PointerEventType::up, {96, 2});
  EXPECT_DOUBLE_EQ(p->pixels(), 60);
}

}  // namespace
}  // namespace tk
