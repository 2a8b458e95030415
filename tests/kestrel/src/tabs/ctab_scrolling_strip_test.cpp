// The scrolling tab strip mounted under a small owner that plays the tab
// bar (controller, reveal of the selected tab, overflow flag), on the fake
// clock: the 2 px thumb follows the pointer and the user's scrolls and
// hides 800 ms after the last of them, never for a fitting strip and never
// for a reveal; the overflow flag and the reveal follow the strip's
// metrics; one build generation keeps its subtree.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kestrel/src/controls/hover_arbiter.h"
#include "kestrel/src/tabs/ctab_scrolling_strip.h"
#include "tests/toolkit/widgets/harness.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

constexpr tk::Color kTab = 0xFF3366CC;
constexpr tk::Color kOtherTab = 0xFFCC6633;
constexpr double kHeight = 32;
constexpr tk::Micros kMs = 1000;

struct Tabs {
  std::vector<double> widths;
  std::size_t selected = 0;
  tk::Color color = kTab;
  bool newBuild = true;  // the bar's build generation moves on
};

// What the tab bar keeps for its strip.
class Owner final : public tk::StatefulWidget {
 public:
  explicit Owner(Tabs tabs) : tabs(std::move(tabs)) {}
  std::unique_ptr<tk::State> createState() const override;
  const Tabs tabs;
};

class OwnerState final : public tk::StateOf<Owner> {
 public:
  void initState() override {
    reveal = std::make_shared<StripReveal>(
        controller, [this] { return tabBox(widget().tabs.selected); }, [this] { return mounted(); });
    reveal->schedule();
  }
  void didUpdateWidget(const tk::StatefulWidget& old) override {
    if (static_cast<const Owner&>(old).tabs.selected != widget().tabs.selected) reveal->schedule();
  }
  tk::WidgetPtr build(tk::BuildContext&) override {
    const Tabs& tabs = widget().tabs;
    if (tabs.newBuild || generation == 0) ++generation;
    keys.resize(tabs.widths.size());
    std::vector<tk::WidgetPtr> boxes;
    for (std::size_t i = 0; i < tabs.widths.size(); ++i) {
      if (!keys[i]) keys[i] = std::make_shared<tk::GlobalKey>();
      boxes.push_back(tk::make<tk::SizedBox>(tabs.widths[i], kHeight, tk::make<tk::ColoredBox>(tabs.color), keys[i]));
    }
    tk::RenderFlex::Config row;
    row.mainAxisSize = tk::MainAxisSize::min;
    ScrollingTabStrip::Config c;
    c.content = tk::make<tk::Row>(std::move(boxes), row);
    c.generation = generation;
    c.controller = controller;
    c.reveal = reveal;
    c.overflowing = overflowing;
    c.onOverflow = [this](bool o) {
      overflowReports.push_back(o);
      setState([&] { overflowing = o; });
    };
    c.onStripChanged = [this] { ++stripChanges; };
    return tk::make<ScrollingTabStrip>(std::move(c));
  }
  tk::RenderBox* tabBox(std::size_t i) const {
    return i < keys.size() && keys[i] ? dynamic_cast<tk::RenderBox*>(keys[i]->currentRenderObject()) : nullptr;
  }

  std::shared_ptr<tk::ScrollController> controller = std::make_shared<tk::ScrollController>();
  std::shared_ptr<StripReveal> reveal;
  std::vector<tk::GlobalKeyPtr> keys;
  std::uint64_t generation = 0;
  bool overflowing = false;
  std::vector<bool> overflowReports;
  int stripChanges = 0;
};

std::unique_ptr<tk::State> Owner::createState() const { return std::make_unique<OwnerState>(); }

// A strip `width` wide at the top left of a 400 x 60 view, the rest empty.
class StripTest : public ::testing::Test {
 protected:
  void show(Tabs tabs, double width = 100) {
    width_ = width;
    h.show(tk::make<tk::Align>(tk::Alignment::topLeft(),
                               tk::make<tk::SizedBox>(width, kHeight, tk::make<Owner>(std::move(tabs)))));
    settle();
  }
  // Post-frame work (metrics, overflow, reveals) asks for more frames.
  void settle() {
    for (int i = 0; i < 4; ++i) h.pump();
  }
  OwnerState& owner() {
    OwnerState* found = nullptr;
    h.view().rootElement().visitDescendants([&](tk::Element& e) {
      if (auto* s = dynamic_cast<tk::StatefulElement*>(&e)) found = dynamic_cast<OwnerState*>(&s->state());
      return found == nullptr;
    });
    return *found;
  }
  double offset() { return owner().controller->offset(); }

  void pointer(tk::PointerEventType type, tk::Offset at, tk::Offset scroll = {}) {
    static std::int64_t press = 0;
    if (type == tk::PointerEventType::down) ++press;
    const bool pressed = type == tk::PointerEventType::down || type == tk::PointerEventType::move;
    tk::PointerDispatcher::instance().handlePointerEvent(tk::PointerEvent::make(
        {.type = type,
         .pointer = type == tk::PointerEventType::hover || type == tk::PointerEventType::scroll ? 0 : press,
         .kind = tk::PointerDeviceKind::mouse,
         .device = 1,
         .position = at,
         .buttons = pressed ? tk::kPrimaryButton : 0,
         .down = pressed,
         .scrollDelta = scroll}));
    h.loop().runUntilIdle();
    h.pump();
  }
  void enter() { pointer(tk::PointerEventType::hover, {10, 10}); }
  void leave() { pointer(tk::PointerEventType::hover, {10, 50}); }
  void wheel(double dy) { pointer(tk::PointerEventType::scroll, {10, 10}, {0, dy}); }
  void advance(tk::Micros micros) {
    h.loop().advance(micros);
    h.pump();
  }
  // The thumb lies along the strip's bottom 2 px, over the tabs.
  bool thumbShown() {
    for (int x = 0; x < static_cast<int>(width_); ++x) {
      if (h.view().pixel(x, static_cast<int>(kHeight) - 1) != kTab) return true;
    }
    return false;
  }

  tk::testing::Harness h{{400, 60}};
  double width_ = 100;
};

const std::vector<double> kFiveTabs{60, 60, 60, 60, 60};

TEST_F(StripTest, ThumbShowsWhileThePointerIsOverAnOverflowingStripAndHides800msAfterItLeft) {
  show({kFiveTabs});
  EXPECT_EQ(owner().overflowReports, std::vector<bool>{true});
  EXPECT_FALSE(thumbShown());
  enter();
  EXPECT_TRUE(thumbShown());
  advance(2000 * kMs);
  EXPECT_TRUE(thumbShown()) << "the pointer is still there";

  leave();
  advance(799 * kMs);
  EXPECT_TRUE(thumbShown());
  advance(1 * kMs);
  EXPECT_FALSE(thumbShown());

  enter();
  leave();
  advance(500 * kMs);
  enter();
  advance(1000 * kMs);
  EXPECT_TRUE(thumbShown()) << "re-entering within 800 ms keeps it";

  // A button held elsewhere keeps a hover look from starting; a press on the strip shows it.
  leave();
  advance(800 * kMs);
  HoverExclusivityArbiter::instance().setPointerDown(true);
  enter();
  EXPECT_FALSE(thumbShown());
  HoverExclusivityArbiter::instance().setPointerDown(false);
  pointer(tk::PointerEventType::down, {10, 10});
  pointer(tk::PointerEventType::up, {10, 10});
  EXPECT_TRUE(thumbShown());

  // A hide that comes due after the strip went away does nothing.
  leave();
  h.show(tk::SizedBox::shrink());
  advance(800 * kMs);
}

TEST_F(StripTest, WheelStepsShowTheThumbUntil800msAfterTheLastStep) {
  show({kFiveTabs});
  enter();
  wheel(40);
  EXPECT_EQ(offset(), 40);
  advance(500 * kMs);
  wheel(40);
  EXPECT_EQ(offset(), 80);
  advance(799 * kMs);
  EXPECT_TRUE(thumbShown());
  advance(1 * kMs);
  EXPECT_FALSE(thumbShown()) << "hidden although the pointer stays over the strip";
  EXPECT_GE(owner().stripChanges, 2) << "each scroll asks for a strip report";
}

TEST_F(StripTest, AFittingStripNeverShowsTheThumbNorOverflows) {
  for (const double content : {100.0, 100.4}) {
    SCOPED_TRACE(content);
    show({{content}});
    enter();
    pointer(tk::PointerEventType::down, {10, 10});
    pointer(tk::PointerEventType::up, {10, 10});
    wheel(40);
    EXPECT_FALSE(thumbShown());
    EXPECT_TRUE(owner().overflowReports.empty());
    leave();
    h.show(tk::SizedBox::shrink());
  }
}

TEST_F(StripTest, TheSelectedTabIsRevealedWithoutTheThumb) {
  show({kFiveTabs, 3});
  EXPECT_EQ(offset(), 140) << "tab 3 (180..240) ends at the viewport's end";
  EXPECT_FALSE(thumbShown());

  show({kFiveTabs, 0});
  EXPECT_EQ(offset(), 0) << "tab 0 starts at the viewport's start";
  EXPECT_FALSE(thumbShown());
}

TEST_F(StripTest, NarrowingIntoOverflowRaisesTheFlagAndRevealsOnce) {
  show({kFiveTabs, 4}, 400);
  EXPECT_TRUE(owner().overflowReports.empty());
  EXPECT_EQ(offset(), 0);

  show({kFiveTabs, 4}, 100);
  EXPECT_EQ(owner().overflowReports, std::vector<bool>{true});
  EXPECT_EQ(offset(), 200);

  owner().controller->jumpTo(0);  // the user scrolls back
  show({kFiveTabs, 4}, 100);      // the bar builds again, nothing measured changes
  EXPECT_EQ(offset(), 0);

  show({kFiveTabs, 4}, 400);
  EXPECT_EQ(owner().overflowReports, (std::vector<bool>{true, false}));
}

TEST_F(StripTest, OneBuildGenerationKeepsItsSubtree) {
  show({kFiveTabs});
  const int changes = owner().stripChanges;
  show({kFiveTabs, 0, kOtherTab, false});
  EXPECT_EQ(h.view().pixel(10, 10), kTab) << "the same generation: the strip built before";
  show({{60, 60, 60, 60, 60, 60}, 0, kOtherTab, true});
  EXPECT_EQ(h.view().pixel(10, 10), kOtherTab);
  EXPECT_GT(owner().stripChanges, changes) << "the content grew: a strip report";
}

}  // namespace
}  // namespace kestrel
