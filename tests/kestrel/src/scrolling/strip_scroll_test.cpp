// The strip helpers on a real horizontal scroll view: the wheel moves the
// strip only when it can move that way and otherwise reaches the next
// claimant; a reveal ends a box at the viewport's end or starts it at its
// start, once per frame, and again only when the strip's metrics change.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "kestrel/src/scrolling/strip_scroll.h"
#include "tests/toolkit/widgets/harness.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {
namespace {

// Boxes of the given widths in a strip `viewport` wide at the top left,
// the wheel handled as a tab strip does, under a claimant of last resort.
class Strip {
 public:
  // The outer handler below captures this, so a Strip must stay where it was built and is not to
  // be copied or moved.
  explicit Strip(std::vector<double> widths, double viewport = 100) {
    std::vector<tk::WidgetPtr> boxes;
    for (double w : widths) {
      // Each box gets a global key so that box() can find its render object once the tree is laid
      // out.
      keys_.push_back(std::make_shared<tk::GlobalKey>());
      boxes.push_back(tk::make<tk::SizedBox>(w, 20.0, tk::make<tk::ColoredBox>(0xFF3366CC), keys_.back()));
    }
    tk::RenderFlex::Config row;
    row.mainAxisSize = tk::MainAxisSize::min;
    tk::Listener::Callbacks strip;
    strip.onPointerSignal = [c = controller](const tk::PointerEvent& e) { wheelStrip(c, e); };
    tk::Listener::Callbacks outer;
    // This handler registers for each signal that reaches it, but the strip inside is asked first.
    // passedOn therefore grows only when the strip made no claim.
    outer.onPointerSignal = [this](const tk::PointerEvent& e) {
      tk::PointerDispatcher::instance().pointerSignalResolver().registerSignal(
          e, [this](const tk::PointerEvent&) { ++passedOn; });
    };
    // The Align lets the strip be narrower than the harness, which is 300 wide. The scroll view
    // leaves the wheel to its owner, so a movement in these tests comes from wheelStrip alone.
    h.show(tk::make<tk::Listener>(
        outer, tk::make<tk::Align>(
                   tk::Alignment::topLeft(),
                   tk::make<tk::SizedBox>(
                       viewport, 20.0,
                       tk::make<tk::Listener>(strip, tk::make<tk::ScrollView>(
                                                         tk::Axis::horizontal, tk::make<tk::Row>(std::move(boxes), row),
                                                         controller, nullptr, tk::ScrollView::Wheel::leftToOwner))))));
    h.pump();  // the view's metrics arrive after its first frame
  }

  // Dereferences without a check, so it is for use while the view is attached, as it is once the
  // constructor has run.
  tk::ScrollPosition& position() { return *controller->position(); }
  tk::RenderBox* box(std::size_t i) const { return dynamic_cast<tk::RenderBox*>(keys_[i]->currentRenderObject()); }
  // The event lands at (10, 10), inside the strip's height of 20, so both listeners are on its
  // path.
  void wheel(tk::Offset delta) {
    tk::PointerDispatcher::instance().handlePointerEvent(tk::PointerEvent::make(
        {.type = tk::PointerEventType::scroll, .device = 1, .position = {10, 10}, .scrollDelta = delta}));
    h.loop().runUntilIdle();
    h.pump();
  }

  tk::testing::Harness h{{300, 60}};
  std::shared_ptr<tk::ScrollController> controller = std::make_shared<tk::ScrollController>();
  int passedOn = 0;

 private:
  std::vector<tk::GlobalKeyPtr> keys_;
};

TEST(StripWheel, MovesTheStripOnlyWhenItCanMoveThatWay) {
  struct Case {
    const char* name;
    double content;  // in a viewport of 100
    double start;
    tk::Offset delta;
    double offset;
    bool passedOn;
  };
  // The largest offset is the content less 100. With 200 of content, 50 and a delta of (30, -20)
  // give 30 because the vertical part wins, and 10 with -30 is clamped to 0. With 100.4, a delta
  // of 40 is clamped to 0.4.
  const Case cases[] = {
      {"a fitting strip passes the wheel on", 100, 0, {0, 40}, 0, true},
      {"0.4 px to scroll is enough for the wheel", 100.4, 0, {0, 40}, 0.4, false},
      {"a vertical wheel scrolls sideways", 200, 0, {0, 40}, 40, false},
      {"at the end the wheel goes on", 200, 100, {0, 40}, 100, true},
      {"at the start an upward wheel goes on", 200, 0, {0, -40}, 0, true},
      {"a horizontal delta alone, clamped", 200, 10, {-30, 0}, 0, false},
      {"the vertical delta first", 200, 50, {30, -20}, 30, false},
      {"no delta at all", 200, 50, {0, 0}, 50, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new strip for each case starts passedOn at 0, so its final value tells who took this one
    // event.
    Strip strip({c.content});
    strip.controller->jumpTo(c.start);
    strip.wheel(c.delta);
    // 100.4 - 100 is not exactly 0.4 in floating point, so the offsets are compared with a
    // tolerance.
    EXPECT_NEAR(strip.controller->offset(), c.offset, 1e-9);
    EXPECT_EQ(strip.passedOn, c.passedOn ? 1 : 0);
  }
}

TEST(StripWheel, NoTargetBeforeTheFirstLayout) {
  tk::ScrollPosition position;
  const auto wheel = tk::PointerEvent::make({.type = tk::PointerEventType::scroll, .scrollDelta = {0, 40}});
  EXPECT_EQ(stripWheelTarget(position, *wheel), std::nullopt);
  // The arguments are the viewport's extent and the largest offset. Before this call the position
  // has no range to clamp a target to; after it, 0 + 40 fits into 0 to 100.
  position.applyMetrics(100, 100);
  EXPECT_EQ(stripWheelTarget(position, *wheel), 40);
}

TEST(RevealInStrip, EndsABoxAtTheEndOrStartsItAtTheStart) {
  struct Case {
    const char* name;
    std::vector<double> widths;  // in a viewport of 100
    double start;
    std::size_t box;
    double offset;
  };
  // Box i of the even strips spans 60i to 60i + 60. Box 2 ends at 180, and 180 - 100 = 80 puts
  // that end at the viewport's end. In the last case box 1 spans 60 to 210; aligning its end would
  // give 110 and hide its start, so 60 is expected.
  const Case cases[] = {
      {"out to the right: ends at the end", {60, 60, 60, 60, 60}, 0, 2, 80},
      {"out to the left: starts at the start", {60, 60, 60, 60, 60}, 150, 0, 0},
      {"partly out to the left", {60, 60, 60, 60, 60}, 90, 1, 60},
      {"in view: stays", {60, 60, 60, 60, 60}, 40, 1, 40},
      {"the last box", {60, 60, 60, 60, 60}, 0, 4, 200},
      {"wider than the viewport: shows its start", {60, 150, 60}, 0, 1, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Strip strip(c.widths);
    strip.controller->jumpTo(c.start);
    // Lays the strip out at the starting offset before the box is measured. The reveal itself
    // moves the offset at once, so no frame is needed after it.
    strip.h.pump();
    revealInStrip(strip.position(), *strip.box(c.box));
    EXPECT_DOUBLE_EQ(strip.controller->offset(), c.offset);
  }
}

TEST(StripReveal, RevealsOnceAfterTheFrameItWasScheduledIn) {
  Strip strip({60, 60, 60, 60, 60});
  int asked = 0;
  bool mounted = true;
  StripReveal reveal(
      strip.controller,
      [&] {
        ++asked;
        return strip.box(3);
      },
      [&] { return mounted; });
  std::vector<bool> revealingWhileScrolled;
  // Records the flag at the moment of each scroll notification, since it is already false again by
  // the time pump() returns.
  const auto listener = strip.controller->addListener([&] { revealingWhileScrolled.push_back(reveal.revealing()); });

  reveal.schedule();
  // The second request before the frame must merge with the first, so the box is asked for once.
  reveal.schedule();
  EXPECT_TRUE(strip.h.binding().hasScheduledFrame()) << "the reveal asks for its frame";
  EXPECT_EQ(strip.controller->offset(), 0) << "nothing before the frame ends";
  strip.h.pump();
  EXPECT_EQ(asked, 1);
  // Box 3 spans 180 to 240, and 240 - 100 = 140.
  EXPECT_EQ(strip.controller->offset(), 140);
  EXPECT_EQ(revealingWhileScrolled, std::vector<bool>{true});
  EXPECT_FALSE(reveal.revealing());

  // The mounted check has to come before the box is asked for, which is why the count stays at 1
  // below.
  mounted = false;
  strip.controller->jumpTo(0);
  reveal.schedule();
  strip.h.pump();
  EXPECT_EQ(asked, 1) << "an owner gone away reveals nothing";
  EXPECT_EQ(strip.controller->offset(), 0);
  // The listener refers to locals that are destroyed before the strip is, so it must go first.
  strip.controller->removeListener(listener);
}

TEST(StripReveal, MetricsChangesRevealOncePerChangeOfAnOverflowingStrip) {
  Strip strip({60, 60, 60, 60, 60});
  int asked = 0;
  StripReveal reveal(
      strip.controller,
      [&] {
        ++asked;
        return strip.box(4);
      },
      [] { return true; });
  reveal.metricsChanged();
  strip.h.pump();
  EXPECT_EQ(asked, 1);
  // Box 4 ends at 300, and 300 - 100 = 200, the largest offset.
  EXPECT_EQ(strip.controller->offset(), 200);

  strip.controller->jumpTo(0);  // the user scrolls away
  reveal.metricsChanged();
  strip.h.pump();
  EXPECT_EQ(asked, 1) << "the same metrics again: no reveal";
  EXPECT_EQ(strip.controller->offset(), 0);

  // The 300 px of content less a viewport of 80 leave 220 to scroll. The metrics go straight to
  // the position, so only the count of reveals is checked, not the offset.
  strip.position().applyMetrics(80, 220);  // narrower
  reveal.metricsChanged();
  strip.h.pump();
  EXPECT_EQ(asked, 2);
}

TEST(StripReveal, AFittingOrUnmeasuredStripAsksForNoReveal) {
  // An overflow of 0.4 px counts as fitting here, although the wheel does scroll a strip by that
  // much.
  for (double content : {100.0, 100.4}) {
    Strip strip({content});
    int asked = 0;
    StripReveal reveal(
        strip.controller,
        [&] {
          ++asked;
          return strip.box(0);
        },
        [] { return true; });
    reveal.metricsChanged();
    EXPECT_FALSE(strip.h.binding().hasScheduledFrame());
    strip.h.pump();
    EXPECT_EQ(asked, 0) << content;
  }
  // This controller is attached to no view, so even an explicit schedule() has nothing to scroll
  // and must not ask for the box.
  auto lone = std::make_shared<tk::ScrollController>();
  tk::testing::Harness h;
  int asked = 0;
  StripReveal reveal(
      lone,
      [&] {
        ++asked;
        return nullptr;
      },
      [] { return true; });
  reveal.metricsChanged();
  reveal.schedule();
  h.pump();
  EXPECT_EQ(asked, 0) << "no position";
}

TEST(StripReveal, RevealingEndsAlsoWhenTheScrollFails) {
  Strip strip({60, 60, 60, 60, 60});
  StripReveal reveal(
      strip.controller, [&] { return strip.box(4); }, [] { return true; });
  // Throwing from the scroll notification interrupts the reveal midway. The exception must come
  // out of pump(), and the flag must still be reset, or later scrolls would be taken for reveals.
  const auto listener = strip.controller->addListener([] { throw std::runtime_error("listener failed"); });
  reveal.schedule();
  EXPECT_THROW(strip.h.pump(), std::runtime_error);
  EXPECT_FALSE(reveal.revealing());
  strip.controller->removeListener(listener);
}

}  // namespace
}  // namespace kestrel
