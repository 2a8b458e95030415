// The control foundation's rules one at a time: unset bounds, the changes
// that need no rebuild, the kept slot, hiding, and the small tables (SWT
// buttons, cursors, wheel lines, frame gaps, drag thresholds, drag starts).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/controls/control_tessel.h"
#include "kestrel/src/controls/move_flow.h"
#include "kestrel/src/controls/press_listener.h"
#include "kestrel/src/controls/region_clip.h"
#include "kestrel/src/controls/small_render.h"
#include "kestrel/src/controls/wheel_input.h"
#include "kestrel/src/input/control_services.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/live/widgets.h"
#include "tests/kestrel/src/live/live_fixture.h"
#include "tests/kestrel/src/registry/wire_model_message.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

using testing::LiveTest;
using testing::model;
using testing::RecordBytes;
using testing::WireMessage;

constexpr int64_t kButton = type::kButton;

// Content that counts its builds.
class CountedContent final : public tk::StatelessWidget {
 public:
  // Keeps a reference to the test's counter, which has to outlive every build of this widget.
  explicit CountedContent(int& builds) : builds_(builds) {}
  tk::WidgetPtr build(tk::BuildContext&) const override {
    ++builds_;
    return tk::make<tk::SizedBox>(10.0, 10.0);
  }

 private:
  int& builds_;
};

// builds goes up whenever the state builds, content only when the widget in the slot builds.
// Comparing the two shows how far a change reached.
struct Counts {
  int builds = 0;   // of the family state
  int content = 0;  // of its content in the kept slot
  // Holds what wrap returned last. It is the same pointer as before both when no build ran and
  // when wrap gave the same widget back.
  tk::WidgetPtr lastChrome;
};

class CountingState final : public ControlImplOf<ButtonSwt, VButton> {
 public:
  explicit CountingState(Counts& counts) : counts_(counts) {}
  // A new content widget is made on every call, while wrap decides whether the chrome around it
  // has to change too.
  tk::WidgetPtr build(tk::BuildContext& context) override {
    ++counts_.builds;
    counts_.lastChrome = wrap(context, tk::make<CountedContent>(counts_.content));
    return counts_.lastChrome;
  }

 private:
  Counts& counts_;
};

class CountingSwt final : public ButtonSwt {
 public:
  // The widget only passes the counters on; the state made in createState does the counting.
  CountingSwt(std::shared_ptr<VButton> m, Counts& counts) : ButtonSwt(std::move(m), nullptr), counts_(counts) {}
  std::unique_ptr<tk::State> createState() const override { return std::make_unique<CountingState>(counts_); }

 private:
  Counts& counts_;
};

RecordBytes bounds(int64_t x, int64_t y, int64_t w, int64_t h) {
  RecordBytes r;
  // The values are zigzag coded since they can be negative: a width or height of -1 stands for an
  // unset one.
  r.field(1154).byte(1).zigzag(x).zigzag(y).zigzag(w).zigzag(h);
  return r;
}

class ControlRules : public LiveTest {
 protected:
  // Goes straight into the registry without a socket, so the change is there when the call returns
  // and no test has to wait for it.
  void apply(const WireMessage& m) { registry().applyWire(m.bytes()); }
  // Takes the model of button 3, so a test applies its whole record first. The result is null if
  // the control did not mount.
  ControlImpl* mount(Counts& counts) {
    show(tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<CountingSwt>(model<VButton>(3), counts)));
    return stateOf<ControlImpl>(3);
  }
  // Reads through the optional bounds without a check, so a test must have sent some.
  const VRectangle& boundsOf(ControlImpl& s) { return *s.controlModel().bounds; }
  // The next version, based on the one before (versions count within a message from 0).
  WireMessage change(const RecordBytes& fields) { return WireMessage().change(kButton, 3, ++version_, 1, fields); }
  // Starts at the version of the whole record a test sends first. change() raises it before use,
  // so the first change has version 2.
  uint64_t version_ = 1;
};

TEST_F(ControlRules, UnsetBoundsStandInAsZeroOrTheLastRealOnes) {
  apply(WireMessage().whole(kButton, 3, 1, bounds(5, 6, -1, -1)));
  Counts counts;
  ControlImpl* s = mount(counts);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(boundsOf(*s).x, 5);
  EXPECT_EQ(boundsOf(*s).width, 0);
  EXPECT_EQ(boundsOf(*s).height, 0);
  apply(change(bounds(5, 6, 80, 20)));
  // The place is taken over while the unset size falls back to the last real one, 80 by 20. Before
  // any real size was known, the same -1 counted as 0.
  apply(change(bounds(7, 6, -1, -1)));
  EXPECT_EQ(boundsOf(*s).width, 80);
  EXPECT_EQ(boundsOf(*s).height, 20);
  pump();
  EXPECT_EQ(s->builtSize(), (tk::Size{80, 20}));
}

TEST_F(ControlRules, MovesAndTooltipTextNeedNoRebuildButANewSizeDoes) {
  apply(WireMessage().whole(kButton, 3, 1, bounds(5, 5, 80, 20)));
  Counts counts;
  ASSERT_NE(mount(counts), nullptr);
  const int built = counts.builds;
  // Another place at the same size.
  apply(change(bounds(9, 9, 80, 20)));
  RecordBytes tip;
  tip.field(1168).string("tip");
  apply(change(tip));
  pump();
  EXPECT_EQ(counts.builds, built);
  apply(change(bounds(9, 9, 90, 20)));  // a Button not placed by a layout: rebuilt
  pump();
  EXPECT_EQ(counts.builds, built + 1);
}

TEST_F(ControlRules, NewContentRebuildsOnlyTheKeptSlot) {
  apply(WireMessage().whole(kButton, 3, 1, bounds(0, 0, 80, 20)));
  Counts counts;
  ASSERT_NE(mount(counts), nullptr);
  // Holding the old widget keeps it alive, so an equal pointer later really means the same object
  // and not a new one at a freed address.
  const tk::WidgetPtr chrome = counts.lastChrome;
  const int content = counts.content;
  RecordBytes text;
  text.field(325).string("OK");
  apply(change(text));
  pump();
  EXPECT_EQ(counts.lastChrome, chrome);  // the very chrome again
  EXPECT_EQ(counts.content, content + 1);
}

TEST_F(ControlRules, AHiddenControlIsAnEmptyBoxAndTakesNoPointer) {
  RecordBytes fields = bounds(0, 0, 80, 20);
  fields.field(1169).byte(1);  // visible false
  apply(WireMessage().whole(kButton, 3, 1, fields));
  Counts counts;
  ControlImpl* s = mount(counts);
  ASSERT_NE(s, nullptr);
  // The state is mounted all the same, and it is the box of the control itself that has to be
  // empty. The content must not even be built, hence the count of 0 below.
  auto* box = dynamic_cast<tk::RenderBox*>(s->context().renderObject());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->size(), (tk::Size{0, 0}));
  EXPECT_EQ(counts.content, 0);
}

TEST(ControlTables, SwtButtonsAndMasks) {
  EXPECT_EQ(swtButtonOf(tk::kPrimaryButton), 1);
  EXPECT_EQ(swtButtonOf(tk::kSecondaryButton), 3);
  EXPECT_EQ(swtButtonOf(tk::kMiddleButton), 2);
  EXPECT_EQ(swtButtonOf(tk::kBackMouseButton), 4);
  EXPECT_EQ(swtButtonOf(tk::kForwardMouseButton), 5);
  // With several buttons down the primary one decides.
  EXPECT_EQ(swtButtonOf(tk::kPrimaryButton | tk::kSecondaryButton), 1);
  EXPECT_EQ(swtButtonBit(3), swt::kButton3);
  // A number that is no SWT button has no bit, and the result is 0 rather than some shifted value.
  EXPECT_EQ(swtButtonBit(7), 0);
}

TEST(ControlTables, SwtCursorsMapToSystemCursors) {
  using C = tk::SystemMouseCursor;
  struct Case {
    std::optional<int64_t> style;
    bool image;
    // There are two kinds of nothing: an empty ControlCursor, as for styles 3, 12 and 40, and no
    // ControlCursor at all, as for style -1 or a missing cursor record. A cursor with an image but
    // no style gives the arrow.
    std::optional<ControlCursor> want;
  };
  const std::vector<Case> cases = {
      {0, false, ControlCursor{C::arrow}},           {1, false, ControlCursor{C::wait}},
      {2, false, ControlCursor{C::precise}},         {3, false, ControlCursor{}},
      {5, false, ControlCursor{C::allScroll}},       {6, false, ControlCursor{C::resizeUpRightDownLeft}},
      {7, false, ControlCursor{C::resizeUpDown}},    {8, false, ControlCursor{C::resizeUpLeftDownRight}},
      {9, false, ControlCursor{C::resizeLeftRight}}, {12, false, ControlCursor{}},
      {19, false, ControlCursor{C::text}},           {20, false, ControlCursor{C::forbidden}},
      {21, false, ControlCursor{C::hand}},           {40, false, ControlCursor{}},
      {std::nullopt, true, ControlCursor{C::arrow}}, {-1, false, std::nullopt},
  };
  for (const Case& c : cases) {
    auto cursor = std::make_shared<VCursor>();
    cursor->cursorStyle = c.style;
    if (c.image) cursor->image = std::make_shared<VImage>();
    EXPECT_EQ(ControlImpl::mouseCursorOf(cursor), c.want) << (c.style ? *c.style : -99);
  }
  EXPECT_EQ(ControlImpl::mouseCursorOf(nullptr), std::nullopt);
}

TEST(ControlTables, WheelLinesOfNotchesAndTrackpadTravel) {
  EXPECT_EQ(wheel_input::wheelLines(100), 3);
  // A small travel still makes one line, in its own direction, instead of rounding to 0.
  EXPECT_EQ(wheel_input::wheelLines(10), 1);
  EXPECT_EQ(wheel_input::wheelLines(-10), -1);
  // Four trackpad reports of 15 px 10 ms apart: 1, 0, 0, 1 line.
  WheelTravel travel;
  std::vector<int64_t> lines;
  // The times are in microseconds. The first report gives a line at once; after it another 30 px
  // are too little and 45 px are enough.
  for (int i = 0; i < 4; ++i) lines.push_back(travel.report(i * 10'000, false, 15));
  EXPECT_EQ(lines, (std::vector<int64_t>{1, 0, 0, 1}));
  // A pause of 150 ms starts afresh; a reversal drops the remainder.
  EXPECT_EQ(travel.report(190'000, false, 5), 1);
  // 30 px are not enough for a second line. Were they kept, the next two reports would only bring
  // the sum to -10; dropped at the reversal, -10 and -30 make 40 px upwards and one line.
  EXPECT_EQ(travel.report(200'000, false, 30), 0);
  EXPECT_EQ(travel.report(210'000, false, -10), 0);
  EXPECT_EQ(travel.report(220'000, false, -30), -1);
}

TEST(ControlTables, TheDragThresholdPassesOnceAtFourPixels) {
  // Each call adds its step to the travel so far: (3, 0) and (0, 3) together are about 4.2 px,
  // though neither would pass alone. The gate then stays shut until reset, and exactly 4 px are
  // enough.
  DragDetectGate gate;
  EXPECT_FALSE(gate.passed({3, 0}));
  EXPECT_TRUE(gate.passed({0, 3}));
  EXPECT_FALSE(gate.passed({10, 0}));
  gate.reset();
  EXPECT_TRUE(gate.passed({4, 0}));
}

class EngineRules : public LiveTest {};

TEST_F(EngineRules, FrameGapsOutsideTwoToFiftyMillisecondsAreIgnored) {
  FrameInterval& frames = FrameInterval::instance();
  EXPECT_EQ(FrameInterval::micros(), 16'666);
  frames.frame(0);
  frames.frame(60'000);  // too long
  frames.frame(61'000);  // too short
  EXPECT_EQ(FrameInterval::micros(), 16'666);
  // Measured from the frame at 61'000, whose own gap was ignored: 69'333 - 61'000 = 8'333. An
  // ignored gap thus still moves the starting point of the next one.
  frames.frame(69'333);
  EXPECT_EQ(FrameInterval::micros(), 8'333);
}

TEST_F(EngineRules, FocusWatchersOfOneIdRunInTheOrderTheyCameAndLeaveOneByOne) {
  FocusRequests& requests = FocusRequests::instance();
  std::vector<int> ran;
  // Declared ahead of the watcher, which captures it by reference: the token is known only after
  // watch returns, and is read when the request runs.
  uint64_t second = 0;
  const uint64_t first = requests.watch(5, [&] { ran.push_back(1); });
  // A watcher that lets go of itself while the request runs.
  second = requests.watch(5, [&] {
    ran.push_back(2);
    requests.unwatch(5, second);
  });
  const uint64_t third = requests.watch(5, [&] { ran.push_back(3); });
  const uint64_t other = requests.watch(6, [&] { ran.push_back(6); });
  requests.request(5);
  // The third watcher runs although the second removed itself during the same round, so the
  // removal must not upset the walk over the list.
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  ran.clear();
  requests.unwatch(5, first);
  requests.request(5);
  EXPECT_EQ(ran, (std::vector<int>{3}));
  ran.clear();
  const uint64_t fourth = requests.watch(5, [&] { ran.push_back(4); });
  requests.unwatch(5, third);
  requests.unwatch(5, other);  // another id's token changes nothing here
  requests.request(5);
  requests.request(6);
  EXPECT_EQ(ran, (std::vector<int>{4, 6}));
  ran.clear();
  requests.unwatch(5, fourth);
  requests.unwatch(6, other);
  requests.request(5);
  requests.request(6);
  EXPECT_TRUE(ran.empty());
}

TEST_F(EngineRules, ALateVetoTakesBackAShownDragOnce) {
  DragStartVeto& veto = DragStartVeto::instance();
  int shown = 0;
  std::vector<bool> answers;
  veto.begin(
      kButton, 3, [&] { ++shown; }, [&](bool doit) { answers.push_back(doit); });
  // 400 ms without a verdict, so the drag is shown. That alone is not a cancel.
  loop().advance(400'000);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(veto.cancels().value(), 0);
  // A newer start makes the older one's answer stale.
  veto.begin(
      kButton, 4, [&] { ++shown; }, [&](bool doit) { answers.push_back(doit); });
  loop().advance(400'000);
  EXPECT_EQ(shown, 2);
  veto.cancel();
  // The second call finds the drag already taken back and must not count again.
  veto.cancel();
  EXPECT_EQ(veto.cancels().value(), 1);
  EXPECT_TRUE(veto.cancelled());
}

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

// Which pixels of a box paintInEdgeBands lets a full fill reach.
std::vector<std::vector<bool>> bandsOf(int w, int h, double corner, double band) {
  tk::Surface surface = tk::Surface::make(w, h);
  {
    // The canvas lives in a block of its own, so it is gone before the surface is flushed and
    // read.
    tk::Canvas canvas(surface);
    paintInEdgeBands(
        canvas, tk::Size{double(w), double(h)}, [](tk::Canvas& c) { c.drawColor(0xFFFF0000); }, corner, band);
  }
  surface.flush();
  // The fill covers the whole box with an opaque colour, so a pixel that is not 0 is one the bands
  // let through. The result is indexed by row first, then by column.
  std::vector<std::vector<bool>> painted(static_cast<size_t>(h), std::vector<bool>(static_cast<size_t>(w)));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) painted[size_t(y)][size_t(x)] = surface.pixel(x, y) != 0;
  return painted;
}

TEST(EdgeBands, TheMiddleOfABoxIsNeverPainted) {
  const auto wide = bandsOf(100, 40, 9, 2);
  // The corners reach 9 px, so (8, 8) is painted and (9, 9) is not. The bands are 2 px wide: rows
  // 0 and 1 at the top, and on the far sides row 37 of 40 and column 97 of 100 are just outside.
  EXPECT_TRUE(wide[0][0] && wide[8][8] && wide[39][99] && wide[0][50] && wide[1][50] && wide[20][0] && wide[20][99]);
  EXPECT_FALSE(wide[9][9] || wide[10][10] || wide[2][50] || wide[20][2] || wide[37][50] || wide[20][97]);
  // Corner extent 9 on a 10 x 10 box: the corners meet in the middle, no band is left.
  const auto small = bandsOf(10, 10, 9, 2);
  int count = 0;
  for (const auto& row : small)
    for (bool p : row) count += p;
  EXPECT_EQ(count, 100);
}

class SmallRender : public LiveTest {};

TEST_F(SmallRender, AtLeastGivesItsMinimumWithinTheParentsBounds) {
  auto size = std::make_shared<SizeNotifier>(tk::Size{100, 50});
  show(tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::ConstrainedBox>(tk::BoxConstraints{0, 80, 0, 200},
                                                                                  tk::make<AtLeast>(size, nullptr))));
  tk::RenderBox* box = nullptr;
  view().rootElement().visitDescendants([&](tk::Element& e) {
    if (dynamic_cast<const AtLeast*>(&e.widget()) != nullptr) box = dynamic_cast<tk::RenderBox*>(e.renderObject());
    return box == nullptr;
  });
  ASSERT_NE(box, nullptr);
  // The width of 100 is cut to the parent's limit of 80, while the height of 50 fits below 200.
  EXPECT_EQ(box->size(), (tk::Size{80, 50}));
  // Only the notifier's value changes and no new widget is shown, so the box has to lay itself out
  // again on its own.
  size->setValue(tk::Size{20, 70});
  pump();
  EXPECT_EQ(box->size(), (tk::Size{20, 70}));
}

// Two overlapping rectangles of a region, with the content drawn in place
// and in a layer of its own (which takes the clip once per rectangle).
TEST_F(SmallRender, ARegionShowsItsRectanglesOnly) {
  VRegion region;
  // Each four numbers are x, y, width and height, so the second rectangle reaches from (10, 10) to
  // (30, 30). Cut at the edges 0, 10, 20 and 30, the middle band joins both rectangles and spans 0
  // to 30.
  region.rects = std::vector<int64_t>{0, 0, 20, 20, 10, 10, 20, 20, 5, 5, -1, 3, 1, 2};
  // Cut into bands that do not overlap; a negative size and a partial
  // quadruple add nothing.
  EXPECT_EQ(RegionClip::rectsOf(region),
            (std::vector<tk::Rect>{tk::Rect::fromLTRB(0, 0, 20, 10), tk::Rect::fromLTRB(0, 10, 30, 20),
                                   tk::Rect::fromLTRB(10, 20, 30, 30)}));
  for (const bool layered : {false, true}) {
    SCOPED_TRACE(layered);
    // Half transparent on purpose of the overlap check: painted twice, the pixel at (15, 15) would
    // come out more opaque than 0x80.
    tk::WidgetPtr fill = tk::make<tk::ColoredBox>(0x80ff0000);
    if (layered) fill = tk::make<tk::RepaintBoundary>(fill);
    show(tk::make<tk::Align>(
        tk::Alignment::topLeft(),
        tk::make<tk::SizedBox>(40.0, 40.0, RegionClip::maybe(std::make_shared<VRegion>(region), fill))));
    EXPECT_EQ(view().pixel(5, 5), 0x80ff0000u);
    EXPECT_EQ(view().pixel(25, 25), 0x80ff0000u);
    // Right of the first rectangle and above the second, so inside the region's outer bounds but
    // in neither rectangle.
    EXPECT_EQ(view().pixel(25, 5), 0u);
    EXPECT_EQ(view().pixel(35, 35), 0u);
    EXPECT_EQ(view().pixel(15, 15), 0x80ff0000u);  // the overlap is drawn once
  }
}

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

class PressHelpers : public LiveTest {
 protected:
  void pointer(tk::PointerEventType type, tk::Offset at, int64_t buttons) {
    tk::PointerEventData d;
    d.type = type;
    d.position = at;
    d.buttons = buttons;
    d.down = buttons != 0;
    // Each press gets a new pointer number, which its moves and its release share; a hover has
    // number 0. Callbacks have run when this helper returns, since the loop is drained at the end.
    if (type == tk::PointerEventType::down) ++pointer_;
    d.pointer = type == tk::PointerEventType::hover ? 0 : pointer_;
    view().dispatchPointer(d);
    loop().runUntilIdle();
  }
  int64_t pointer_ = 0;
};

TEST_F(PressHelpers, APressThatClosesAMenuPressesNothing) {
  std::vector<std::string> log;
  OwnPressListener::Callbacks callbacks;
  callbacks.onPointerDown = [&](const tk::PointerEvent&) { log.push_back("down"); };
  callbacks.onPointerMove = [&](const tk::PointerEvent&) { log.push_back("move"); };
  callbacks.onPointerUp = [&](const tk::PointerEvent&) { log.push_back("up"); };
  // The box has nothing in it that could be hit, so the listener itself has to be opaque to
  // receive the presses.
  show(tk::make<OwnPressListener>(callbacks, tk::make<tk::SizedBox>(100.0, 100.0), tk::HitTestBehavior::opaque));
  MenuController menu;  // an open menu of some other part
  menu.setOpen(true);
  OpenMenus::instance().add(&menu);
  pointer(tk::PointerEventType::down, {10, 10}, tk::kPrimaryButton);
  pointer(tk::PointerEventType::move, {12, 10}, tk::kPrimaryButton);
  pointer(tk::PointerEventType::up, {12, 10}, 0);
  // The move and the release belong to the press that closed the menu, so they are kept back with
  // it.
  EXPECT_TRUE(log.empty());
  pointer(tk::PointerEventType::down, {10, 10}, tk::kSecondaryButton);  // not a closing press
  pointer(tk::PointerEventType::up, {10, 10}, 0);
  OpenMenus::instance().remove(&menu);
  pointer(tk::PointerEventType::down, {10, 10}, tk::kPrimaryButton);
  EXPECT_EQ(log, (std::vector<std::string>{"down", "up", "down"}));
}

TEST_F(PressHelpers, AHeldRegionKeepsItsCursorOverChildren) {
  bool held = false;
  show(tk::make<HeldPointerMouseRegion>(
      tk::MouseRegion::Callbacks{}, tk::SystemMouseCursor::resizeLeftRight, [&] { return held; },
      tk::make<tk::MouseRegion>(tk::MouseRegion::Callbacks{}, tk::make<tk::SizedBox>(100.0, 100.0),
                                tk::SystemMouseCursor::text)));
  tk::MouseTracker& tracker = tk::PointerDispatcher::instance().mouseTracker();
  pointer(tk::PointerEventType::hover, {10, 10}, 0);
  EXPECT_EQ(tracker.cursorOf(0), tk::SystemMouseCursor::text);
  held = true;
  // Changing held tells the toolkit nothing by itself. The region asks for it again when the
  // pointer is next looked up, which is why a hover follows each change.
  pointer(tk::PointerEventType::hover, {11, 10}, 0);
  EXPECT_EQ(tracker.cursorOf(0), tk::SystemMouseCursor::resizeLeftRight);
  held = false;
  pointer(tk::PointerEventType::hover, {12, 10}, 0);
  EXPECT_EQ(tracker.cursorOf(0), tk::SystemMouseCursor::text);
}

TEST_F(PressHelpers, AReleaseWhereThePressWasSeesTheHoldThePressBegan) {
  bool held = false;
  tk::Listener::Callbacks press;
  press.onPointerDown = [&](const tk::PointerEvent&) { held = true; };  // held past the release
  show(tk::make<HeldPointerMouseRegion>(
      tk::MouseRegion::Callbacks{}, tk::SystemMouseCursor::resizeLeftRight, [&] { return held; },
      tk::make<tk::Listener>(
          press, tk::make<tk::MouseRegion>(tk::MouseRegion::Callbacks{}, tk::make<tk::SizedBox>(100.0, 100.0),
                                           tk::SystemMouseCursor::text))));
  pointer(tk::PointerEventType::down, {10, 10}, tk::kPrimaryButton);
  // Nothing moves between press and release, and held turned true only while the press was being
  // delivered. The release therefore has to look the region up anew; what was found for the press
  // would still give the text cursor.
  pointer(tk::PointerEventType::up, {10, 10}, 0);
  EXPECT_EQ(tk::PointerDispatcher::instance().mouseTracker().cursorOf(0), tk::SystemMouseCursor::resizeLeftRight);
}

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

class TimedLayouts : public LiveTest {};

TEST_F(TimedLayouts, ATracedLayoutIsNamedAfterTheNearestImplementationState) {
  show(tk::make<tk::Align>(tk::Alignment::topLeft(), mapWidget("Button", 5)));
  ControlImpl* button = stateOf<ControlImpl>(5);
  ASSERT_NE(button, nullptr);
  tk::Element* inner = nullptr;
  // Any element below the control will do, so the walk stops at the first one.
  button->context().visitDescendants([&](tk::Element& e) {
    inner = &e;
    return false;
  });
  ASSERT_NE(inner, nullptr);
  // The name comes from the closest control state at or above the element. The root has none above
  // it and gets the question mark.
  EXPECT_EQ(timedLayoutName(*inner), "LB:ButtonImpl");
  EXPECT_EQ(timedLayoutName(view().rootElement()), "LB:?");
}

}  // namespace
}  // namespace kestrel
