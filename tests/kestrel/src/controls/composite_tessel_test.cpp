// Composites end to end: the test host sends composites and their children
// over a real socket, the renderer places them headless at their host
// bounds, and synthetic pointer input comes back as the SWT events of the
// control that owns each point.
#include <gtest/gtest.h>

#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/input/control_services.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "tests/kestrel/src/controls/host_fixture.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

using testing::RecordBytes;
using testing::rect;
using testing::WireMessage;
using tk::PointerEventType;
using F = testhost::Frame;

constexpr int64_t kComposite = type::kComposite, kButton = type::kButton, kList = type::kList, kCanvas = type::kCanvas,
                  kBrowser = type::kBrowser;

// A list of model references as the wire writes it (a count of n + 1).
RecordBytes& children(RecordBytes& r, const std::vector<int64_t>& ids) {
  // An empty list therefore writes 1 and three children write 4; a record that never calls this
  // has no list at all, which is a different case from an empty one.
  r.field(1025).varint(ids.size() + 1);
  for (int64_t id : ids) r.ref(id);
  return r;
}

RecordBytes placed(int64_t x, int64_t y, int64_t w, int64_t h) {
  RecordBytes r;
  rect(r, x, y, w, h);
  return r;
}

class CompositeTest : public testing::HostTest {
 protected:
  // The model must have arrived through sendModels before this is called. A failed ASSERT leaves
  // only this helper, not the test that called it.
  void show(int64_t type, int64_t id) {
    const auto model = modelAt(type, id);
    ASSERT_TRUE(model);
    // Aligned to the top left, the shown control starts at the window's origin, so for a composite
    // at (0, 0) click positions and its own event coordinates are the same numbers.
    view_->setContent(
        tk::make<ControlOverlay>(tk::make<tk::Align>(tk::Alignment::topLeft(), mapWidgetFromValue(model))));
    pump();
  }
};

TEST_F(CompositeTest, ChildrenSitAtTheirBoundsInStackingOrderAndGapsAreTheComposites) {
  // Button 3 overlaps button 4 and comes first, so it lies on top; button 5
  // is disabled, so its area is the composite's.
  RecordBytes composite;
  // The order of the ids is the stacking order, topmost first; the order of the models in the
  // message below does not decide it.
  children(composite, {3, 4, 5});
  rect(composite, 0, 0, 300, 200);
  RecordBytes disabled = placed(200, 100, 50, 50);
  disabled.field(1160).byte(1);
  sendModels(WireMessage()
                 .whole(kComposite, 1, 1, composite)
                 .whole(kButton, 3, 1, placed(10, 10, 80, 40))
                 .whole(kButton, 4, 1, placed(50, 20, 80, 40))
                 .whole(kButton, 5, 1, disabled),
             kButton, 5);
  show(kComposite, 1);
  // (60, 30) lies in both button 3 and button 4; 3 wins and reports it less its own origin (10,
  // 10), so (50, 20). (120, 50) lies in button 4 alone and becomes (70, 30). The last two fall on
  // bare ground and on disabled button 5, so composite 1 reports them unshifted.
  for (const tk::Offset at : {tk::Offset{60, 30}, {120, 50}, {150, 150}, {210, 110}}) click(at);
  const auto got = awaitFrames({67}, 4);
  EXPECT_EQ(got, (std::vector<F>{F{channel::kMouseMouseDown, kButton, 3, mouse(1, 1, 0, 50, 20)},
                                 F{channel::kMouseMouseDown, kButton, 4, mouse(1, 1, 0, 70, 30)},
                                 F{channel::kMouseMouseDown, kComposite, 1, mouse(1, 1, 0, 150, 150)},
                                 F{channel::kMouseMouseDown, kComposite, 1, mouse(1, 1, 0, 210, 110)}}));
  // A release of a press that went down on a child is not the composite's.
  // The releases may still be on their way behind the presses.
  EXPECT_EQ(awaitFrames({channel::kMouseMouseUp}, 4).size(), 4u);
  // Had composite 1 reported the release of the first click, it would carry the composite's own
  // coordinates (60, 30). Four releases must be in before this loop, since it would pass on an
  // empty list.
  for (const auto& f : frames({channel::kMouseMouseUp}))
    EXPECT_TRUE(f.id != 1 || f.body != mouse(1, 1, 0x80000, 60, 30));
}

// Among many children (a grid of them is indexed), a press goes to the one
// on top under the pointer, and a gap or a disabled child is the composite's.
TEST_F(CompositeTest, AmongManyChildrenThePressGoesToTheOneUnderThePointer) {
  // Button 100 comes first and so covers the grid buttons beneath it; 101 to 140 form the grid,
  // and 141 is the disabled one.
  std::vector<int64_t> ids{100};
  for (int64_t i = 0; i < 40; ++i) ids.push_back(101 + i);
  ids.push_back(141);
  RecordBytes composite;
  children(composite, ids);
  rect(composite, 0, 0, 300, 200);
  WireMessage message;
  message.whole(kComposite, 1, 1, composite).whole(kButton, 100, 1, placed(0, 0, 60, 40));
  // Ten columns and four rows of 30 x 20 cells; each button is 28 x 18, which leaves a gap of 2 px
  // at the right and bottom of its cell.
  for (int64_t i = 0; i < 40; ++i) message.whole(kButton, 101 + i, 1, placed((i % 10) * 30, (i / 10) * 20, 28, 18));
  RecordBytes disabled = placed(150, 150, 50, 30);
  disabled.field(1160).byte(1);
  message.whole(kButton, 141, 1, disabled);
  sendModels(message, kButton, 141);
  show(kComposite, 1);
  // (95, 25) is in column 3, row 1, so i = 13, button 114, at (95 - 90, 25 - 20) = (5, 5). x = 119
  // falls in the gap between 118 and 120. (285, 70) is in column 9, row 3, so i = 39, button 140,
  // at (15, 10).
  for (const tk::Offset at : {tk::Offset{10, 10}, {95, 25}, {119, 5}, {160, 160}, {285, 70}}) click(at);
  EXPECT_EQ(awaitFrames({67}, 5), (std::vector<F>{F{channel::kMouseMouseDown, kButton, 100, mouse(1, 1, 0, 10, 10)},
                                                  F{channel::kMouseMouseDown, kButton, 114, mouse(1, 1, 0, 5, 5)},
                                                  F{channel::kMouseMouseDown, kComposite, 1, mouse(1, 1, 0, 119, 5)},
                                                  F{channel::kMouseMouseDown, kComposite, 1, mouse(1, 1, 0, 160, 160)},
                                                  F{channel::kMouseMouseDown, kButton, 140, mouse(1, 1, 0, 15, 10)}}));
}

TEST_F(CompositeTest, AMovedChildIsPlacedAgainWithoutARebuild) {
  RecordBytes composite;
  children(composite, {3});
  rect(composite, 0, 0, 300, 200);
  sendModels(WireMessage().whole(kComposite, 1, 1, composite).whole(kButton, 3, 1, placed(10, 10, 80, 40)), kButton, 3);
  show(kComposite, 1);
  auto* outer = stateOf<CompositeImpl>(1);
  ASSERT_NE(outer, nullptr);
  // The count and the state pointer are taken before the move, so that the checks after it can
  // tell a new layout from a rebuild or a replaced state.
  const int64_t builds = tk::WidgetsBinding::instance().buildOwner().buildCount();
  host.send(testhost::frameOn(VRegistry::kWireChannel,
                              WireMessage().change(kButton, 3, 3, 1, placed(150, 100, 80, 40)).bytes()));
  // The change comes over the socket, so its arrival has to be awaited; the model is looked up
  // afresh on each try.
  ASSERT_TRUE(waitFor([&] {
    const auto m = std::dynamic_pointer_cast<VControl>(modelAt(kButton, 3));
    return m && m->bounds && m->bounds->x == 150;
  }));
  pump();
  EXPECT_EQ(tk::WidgetsBinding::instance().buildOwner().buildCount(), builds);
  EXPECT_EQ(stateOf<CompositeImpl>(1), outer);
  // The point is outside the button's old area, 10 to 90 across, and 10 px inside its new origin
  // (150, 100) both ways.
  click({160, 110});
  EXPECT_EQ(awaitFrames({67}, 1), (std::vector<F>{F{channel::kMouseMouseDown, kButton, 3, mouse(1, 1, 0, 10, 10)}}));
}

TEST_F(CompositeTest, AChildMovedUnderThePointerBeforeTheNextFrameIsNotTheGroundsPress) {
  // The composite passes over children by where its layout placed them; a
  // move the host sent since must count before the layout runs again.
  RecordBytes composite;
  children(composite, {3, 4});
  rect(composite, 0, 0, 300, 200);
  sendModels(WireMessage()
                 .whole(kComposite, 1, 1, composite)
                 .whole(kButton, 3, 1, placed(10, 10, 80, 40))
                 .whole(kButton, 4, 1, placed(10, 60, 80, 40)),
             kButton, 4);
  show(kComposite, 1);
  click({200, 150});  // the ground's, through the placed boxes
  ASSERT_EQ(awaitFrames({67}, 1),
            (std::vector<F>{F{channel::kMouseMouseDown, kComposite, 1, mouse(1, 1, 0, 200, 150)}}));
  host.send(testhost::frameOn(VRegistry::kWireChannel,
                              WireMessage().change(kButton, 3, 3, 1, placed(150, 120, 80, 40)).bytes()));
  ASSERT_TRUE(waitFor([&] {
    const auto m = std::dynamic_pointer_cast<VControl>(modelAt(kButton, 3));
    return m && m->bounds && m->bounds->x == 150;
  }));
  // No pump may come between the arrival of the move and this click: a layout would place button 3
  // anew and the case under test would be gone. Its new bounds, 150 to 230 by 120 to 160, hold the
  // point.
  click({200, 150});
  barrier();
  // The one press is still the earlier click's, so the second was reported neither by the
  // composite nor by the button.
  EXPECT_EQ(frames({channel::kMouseMouseDown}).size(), 1u);
}

// A composite that lays its children out as sash panels, as the workbench's
// main composite does, and one that holds it.
class MainState final : public CompositeImplOf<CompositeSwt, VComposite> {
 public:
  bool laysOutChildrenAsPanels() const override { return true; }
  tk::WidgetPtr buildComposite(tk::BuildContext& context) override {
    // The cast is unchecked, so this state may only serve a widget whose model is a VComposite.
    const auto model = std::static_pointer_cast<const VComposite>(stateModel());
    // The marker wraps the whole layout of the children, while NoLayout still places each of them
    // at its host bounds.
    tk::WidgetPtr panels = tk::make<SashPanelMarker>(true, tk::make<NoLayout>(model));
    return wrapCompositeInteractionChrome(
        *this, context, stackGCUnderChildren([](tk::WidgetPtr box) { return box; }, std::move(panels)));
  }
};

class MainSwt final : public CompositeSwt {
 public:
  using CompositeSwt::CompositeSwt;
  // This override is what brings MainState in; the rest of the widget is CompositeSwt's.
  std::unique_ptr<tk::State> createState() const override { return std::make_unique<MainState>(); }
};

class HolderState final : public CompositeImplOf<CompositeSwt, VComposite> {
 public:
  tk::WidgetPtr buildComposite(tk::BuildContext& context) override {
    const auto model = std::static_pointer_cast<const VComposite>(stateModel());
    // The callback decides which widget each child gets, here MainSwt in place of the usual
    // mapping. Its cast is unchecked as well, so each child of a holder must be a composite.
    tk::WidgetPtr layout = tk::make<NoLayout>(model, [](const std::shared_ptr<VControl>& child) -> tk::WidgetPtr {
      return tk::make<MainSwt>(std::static_pointer_cast<VComposite>(child), nullptr);
    });
    return wrapCompositeInteractionChrome(
        *this, context, stackGCUnderChildren([](tk::WidgetPtr box) { return box; }, std::move(layout)));
  }
};

class HolderSwt final : public CompositeSwt {
 public:
  using CompositeSwt::CompositeSwt;
  // show() would go through mapWidgetFromValue, so the test that needs HolderState has to make
  // this widget itself.
  std::unique_ptr<tk::State> createState() const override { return std::make_unique<HolderState>(); }
};

TEST_F(CompositeTest, APanelLayoutsEdgeGapLetsThePointerThroughToItsParent) {
  // Composite 2 lays out composite 3 as a panel 10 px inside its edges;
  // 2 px inside composite 2's edge the pointer passes through it.
  RecordBytes holder, main, panel;
  children(holder, {2});
  rect(holder, 0, 0, 400, 300);
  children(main, {3});
  rect(main, 50, 50, 300, 200);
  children(panel, {4});
  rect(panel, 10, 10, 280, 180);
  sendModels(WireMessage()
                 .whole(kComposite, 1, 1, holder)
                 .whole(kComposite, 2, 1, main)
                 .whole(kComposite, 3, 1, panel)
                 .whole(kButton, 4, 1, placed(0, 0, 20, 20)),
             kButton, 4);
  view_->setContent(tk::make<ControlOverlay>(
      tk::make<tk::Align>(tk::Alignment::topLeft(),
                          tk::make<HolderSwt>(std::static_pointer_cast<VComposite>(modelAt(kComposite, 1)), nullptr))));
  pump();
  // The point is in composite 2's own coordinates: with its origin at (50, 50), (2, 50) is (52,
  // 100) in the window, the first click below.
  EXPECT_EQ(PanelEdge::gapAt(*modelAt(kComposite, 2), {2, 50}), 3.0);
  click({52, 100});   // inside composite 2's 3 px gap
  click({54, 100});   // 4 px in: composite 2's own ground
  click({100, 100});  // on the panel, composite 3's ground
  const auto got = awaitFrames({67}, 3);
  // Each press is given in its receiver's coordinates: composite 2 takes off 50 and 50, so (54,
  // 100) becomes (4, 50); composite 3 takes off 10 and 10 more, so (100, 100) becomes (40, 40).
  // That is clear of button 4, which ends at 20.
  EXPECT_EQ(got, (std::vector<F>{F{channel::kMouseMouseDown, kComposite, 1, mouse(1, 1, 0, 52, 100)},
                                 F{channel::kMouseMouseDown, kComposite, 2, mouse(1, 1, 0, 4, 50)},
                                 F{channel::kMouseMouseDown, kComposite, 3, mouse(1, 1, 0, 40, 40)}}));
}

TEST_F(CompositeTest, ASurfaceSendsFocusInOnceAndFocusOutWhenFocusLeaves) {
  RecordBytes outer, surface = placed(10, 10, 100, 50);
  children(outer, {2});
  rect(outer, 0, 0, 300, 200);
  children(surface, {});  // present but empty: a surface
  sendModels(WireMessage().whole(kComposite, 1, 1, outer).whole(kComposite, 2, 1, surface), kComposite, 2);
  show(kComposite, 1);
  click({20, 20});
  pump();
  advanceMs(1000);
  click({25, 20});  // a second press on the focused surface
  pump();
  // The second press must add nothing, and a missing frame means something only once what was sent
  // before has come in.
  barrier();
  EXPECT_EQ(frames({channel::kFocusFocusIn, channel::kFocusFocusOut}),
            (std::vector<F>{F{channel::kFocusFocusIn, kComposite, 2, {}}}));
  auto* state = stateOf<CompositeImpl>(2);
  ASSERT_NE(state, nullptr);
  // Focus is taken away at the node itself, so the focus-out cannot stem from a press elsewhere.
  state->surfaceFocusNode().unfocus();
  pump();
  barrier();
  EXPECT_EQ(
      frames({channel::kFocusFocusIn, channel::kFocusFocusOut}),
      (std::vector<F>{F{channel::kFocusFocusIn, kComposite, 2, {}}, F{channel::kFocusFocusOut, kComposite, 2, {}}}));
  // The composite with children takes no focus on its own ground.
  click({200, 150});
  pump();
  barrier();
  // frames() returns what has gathered since the start of the test, so 2 means that the last click
  // added neither a focus-in nor a focus-out.
  EXPECT_EQ(frames({channel::kFocusFocusIn, channel::kFocusFocusOut}).size(), 2u);
}

TEST_F(CompositeTest, AWheelOverAListStaysTheListsOverAButtonItReachesTheComposite) {
  struct Case {
    int64_t type;
    // The types expected to report the wheel, in the order their frames arrive: the child first,
    // then the composite around it.
    std::vector<int64_t> reporters;
  };
  // The ids run on through both cases, so the second does not meet models left by the first.
  int64_t id = 10;
  for (const Case& c : {Case{kList, {kList}}, Case{kButton, {kButton, kComposite}}}) {
    SCOPED_TRACE(c.type);
    const int64_t outer = id++, inner = id++;
    RecordBytes composite;
    children(composite, {inner});
    rect(composite, 0, 0, 300, 200);
    sendModels(WireMessage().whole(kComposite, outer, 1, composite).whole(c.type, inner, 1, placed(10, 10, 80, 40)),
               c.type, inner);
    show(kComposite, outer);
    // Wheel frames pile up over the cases; those counted here are cut off below so that only this
    // case's remain.
    const size_t before = frames({channel::kMouseWheelMouseWheel}).size();
    pointer(PointerEventType::scroll, {20, 20}, 0, 100);
    barrier();
    std::vector<F> got = frames({channel::kMouseWheelMouseWheel});
    got.erase(got.begin(), got.begin() + static_cast<long>(before));
    ASSERT_EQ(got.size(), c.reporters.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].type, c.reporters[i]);
      testhost::Record wheel;
      // The pointer is at (20, 20) and the child starts at (10, 10), so the child reports 10 and
      // 10, the composite 20 and 20.
      const bool own = got[i].id == inner;
      wheel.zigzag(1858, -3).zigzag(1878, 0).zigzag(1882, 37).zigzag(1885, own ? 10 : 20).zigzag(1887, own ? 10 : 20);
      EXPECT_EQ(got[i].body, wheel.bytes());
    }
    // The old tree is taken down before the next case sends its models and shows its own.
    view_->setContent(tk::SizedBox::shrink());
    pump();
  }
}

TEST_F(CompositeTest, ACanvasAwaitingItsGcAsksForPaintAtOnceAndAtItsFirstSize) {
  sendModels(WireMessage().whole(kCanvas, 7, 1, placed(0, 0, 0, 0)), kCanvas, 7);
  show(kCanvas, 7);
  pump();
  pump();
  barrier();
  // The canvas has no area yet, but still asks once; the further pumps do not make it ask again.
  EXPECT_EQ(frames({channel::kPaintPaint}), (std::vector<F>{F{channel::kPaintPaint, kCanvas, 7, {}}}));
  host.send(
      testhost::frameOn(VRegistry::kWireChannel, WireMessage().change(kCanvas, 7, 2, 1, placed(0, 0, 50, 40)).bytes()));
  ASSERT_TRUE(waitFor([&] {
    const auto m = std::dynamic_pointer_cast<VControl>(modelAt(kCanvas, 7));
    return m && m->bounds && m->bounds->width == 50;
  }));
  pump();
  pump();
  barrier();
  // The list includes the first request, so going from 0 x 0 to 50 x 40 added exactly one, again
  // despite the second pump.
  EXPECT_EQ(frames({channel::kPaintPaint}),
            (std::vector<F>{F{channel::kPaintPaint, kCanvas, 7, {}}, F{channel::kPaintPaint, kCanvas, 7, {}}}));
}

TEST_F(CompositeTest, AHiddenCompositeKeepsABrowserBelowItBuilt) {
  RecordBytes outer, middle;
  children(outer, {2});
  rect(outer, 0, 0, 300, 200);
  children(middle, {3});
  rect(middle, 0, 0, 200, 100);
  middle.field(1169).byte(1);  // visible = false
  sendModels(WireMessage()
                 .whole(kComposite, 1, 1, outer)
                 .whole(kComposite, 2, 1, middle)
                 .whole(kBrowser, 3, 1, placed(0, 0, 100, 50)),
             kBrowser, 3);
  show(kComposite, 1);
  // The search goes through nested composites: the browser is a child of composite 2, not of
  // composite 1 itself.
  EXPECT_TRUE(out_of_sight::holdsBrowser(*modelAt(kComposite, 1)));
  EXPECT_NE(stateOf<ControlImpl>(3), nullptr);
  // The point is within both composite 2 and the browser, yet the press must reach composite 1.
  click({20, 20});  // out of sight takes no pointers
  const auto got = awaitFrames({67}, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].id, 1);

  // The same tree with a button instead: the hidden composite builds nothing.
  view_->setContent(tk::SizedBox::shrink());
  // The first tree has to be gone before the children change, or the states looked up later could
  // be its own.
  pump();
  // The button goes ahead of the change that refers to it by id.
  sendModels(WireMessage().whole(kButton, 4, 1, placed(0, 0, 100, 50)), kButton, 4);
  RecordBytes swapped;
  // Only the list of children is sent; composite 2 has to stay hidden for the last check to mean
  // anything.
  children(swapped, {4});
  host.send(testhost::frameOn(VRegistry::kWireChannel, WireMessage().change(kComposite, 2, 3, 1, swapped).bytes()));
  // Showing the tree before the swap has arrived would build it with the browser still in it.
  ASSERT_TRUE(waitFor([&] { return !out_of_sight::holdsBrowser(*modelAt(kComposite, 1)); }));
  show(kComposite, 1);
  EXPECT_EQ(stateOf<ControlImpl>(4), nullptr);
}

TEST_F(CompositeTest, GroundsArePaintedAndInheritedByTheBackgroundMode) {
  struct Case {
    int64_t mode;
    // The ground the child without a color paints itself: none in mode 0, where the parent's shows
    // through, and the parent's red in mode 1.
    std::optional<tk::Color> childGround;
  };
  int64_t id = 30;
  for (const Case& c : {Case{0, std::nullopt}, Case{1, 0xffff0000}}) {
    SCOPED_TRACE(c.mode);
    const int64_t outer = id++, plain = id++, blue = id++;
    RecordBytes composite;
    composite.field(1024).zigzag(c.mode);
    children(composite, {plain, blue});
    composite.field(1152).byte(1).bytes({0x00, 0x00, 0xff, 0xff});  // red, stored blue first
    rect(composite, 0, 0, 200, 100);
    RecordBytes blueGround;
    blueGround.field(1025).varint(1);  // no children: a surface
    // Blue first again: ff 00 00 ff reads as 0xff0000ff, opaque blue.
    blueGround.field(1152).byte(1).bytes({0xff, 0x00, 0x00, 0xff});
    rect(blueGround, 100, 10, 50, 50);
    RecordBytes plainGround;
    plainGround.field(1025).varint(1);
    rect(plainGround, 10, 10, 50, 50);
    sendModels(WireMessage()
                   .whole(kComposite, outer, 1, composite)
                   .whole(kComposite, plain, 1, plainGround)
                   .whole(kComposite, blue, 1, blueGround),
               kComposite, blue);
    show(kComposite, outer);
    EXPECT_EQ(stateOf<CompositeImpl>(outer)->paintedGround(), 0xffff0000u);
    EXPECT_EQ(stateOf<CompositeImpl>(plain)->paintedGround(), c.childGround);
    const tk::Surface& surface = static_cast<tk::HeadlessView&>(*view_).surface();
    // Drawing has to be flushed before pixels are read. (5, 5) is outside both children, (30, 30)
    // in the plain one and (120, 30) in the blue one.
    surface.flush();
    EXPECT_EQ(surface.pixel(5, 5), 0xffff0000u);
    EXPECT_EQ(surface.pixel(30, 30), 0xffff0000u);  // the child shows the ground either way
    EXPECT_EQ(surface.pixel(120, 30), 0xff0000ffu);
  }
}

TEST_F(CompositeTest, AWebViewKeepsItsLastNonEmptySizeAndHiddenPagesStayLaidOut) {
  // Each call gives the same widget types in the same places, so what NonEmptySize remembers can
  // carry over from one setContent to the next.
  const auto sized = [](double w, double h) {
    return tk::make<tk::Align>(
        tk::Alignment::topLeft(),
        tk::make<tk::SizedBox>(w, h, tk::make<NonEmptySize>(tk::make<tk::ColoredBox>(0xff00ff00))));
  };
  const auto webView = [this]() -> tk::RenderBox* {
    tk::RenderBox* found = nullptr;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (dynamic_cast<const tk::ColoredBox*>(&e.widget()) != nullptr)
        found = static_cast<tk::RenderBox*>(e.renderObject());
      // Returning false once the box is found ends the search; with no ColoredBox in the tree the
      // result stays null. The tests call this again after each pump, since the pointer belongs to
      // the tree of that moment.
      return found == nullptr;
    });
    return found;
  };
  view_->setContent(sized(0, 0));
  pump();
  EXPECT_EQ(webView(), nullptr);  // not made before a real size
  view_->setContent(sized(100, 50));
  pump();
  ASSERT_NE(webView(), nullptr);
  view_->setContent(sized(0, 0));
  pump();
  ASSERT_NE(webView(), nullptr);
  // The SizedBox around it is 0 x 0 by now, so this size can only be the one kept from before.
  EXPECT_EQ(webView()->size(), (tk::Size{100, 50}));

  std::vector<tk::WidgetPtr> pages{tk::make<tk::SizedBox>(30.0, 20.0), tk::make<tk::SizedBox>(60.0, 40.0)};
  view_->setContent(tk::make<tk::Align>(tk::Alignment::topLeft(), out_of_sight::pageStack(pages, 0)));
  pump();
  int laidOut = 0;
  view_->rootElement().visitDescendants([&](tk::Element& e) {
    // Page 0 is the one shown, so a count of 2 means the hidden page has a size too. The count
    // covers each SizedBox in the tree, so one added by pageStack would also change it.
    if (dynamic_cast<const tk::SizedBox*>(&e.widget()) != nullptr && e.renderObject() != nullptr &&
        static_cast<tk::RenderBox*>(e.renderObject())->hasSize())
      ++laidOut;
    return true;
  });
  EXPECT_EQ(laidOut, 2);
}

}  // namespace
}  // namespace kestrel
