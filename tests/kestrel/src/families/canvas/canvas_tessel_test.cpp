// Canvases end to end: the test host sends Canvas and ScrollBar models over
// a real socket, the canvas mounts headless, and synthetic pointer and key
// input comes back as the canvas's focus, key, wheel and scroll-bar events.
#include <gtest/gtest.h>

#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/families/canvas/canvas_scroll_bar.h"
#include "kestrel/src/families/canvas/canvas_tessel.h"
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

// Drives canvases from wire record to reply. Each test encodes models, sends them through the test
// host, mounts the widget built from the received model, and then checks its state or the frames
// its input sends back. Models have to arrive before they are mounted, since mounting looks them
// up by type and id. Expected frames are awaited, while checks that nothing was sent come after a
// barrier.
constexpr int64_t kCanvas = type::kCanvas, kScrollBar = type::kScrollBar, kCanvasId = 7, kBarId = 8;
constexpr int64_t kFocusIn = channel::kFocusFocusIn, kFocusOut = channel::kFocusFocusOut,
                  kKeyDown = channel::kKeyKeyDown, kKeyUp = channel::kKeyKeyUp, kWheel = channel::kMouseWheelMouseWheel,
                  kSelection = channel::kSelectionSelection;

class CanvasTest : public testing::HostTest {
 protected:
  // Needs the model to have arrived already. A failed assertion here leaves only this helper, so
  // the calling test runs on. Top-left alignment lets tests use canvas coordinates as view
  // coordinates.
  void show(int64_t id = kCanvasId) {
    const auto model = modelAt(kCanvas, id);
    ASSERT_TRUE(model);
    view_->setContent(
        tk::make<ControlOverlay>(tk::make<tk::Align>(tk::Alignment::topLeft(), mapWidgetFromValue(model))));
    pump();
  }
  CanvasImpl* canvas(int64_t id = kCanvasId) { return stateOf<CanvasImpl>(id); }

  // A 100 x 200 canvas with a vertical bar of the given thumb (range 0..100).
  void canvasWithBar(int64_t thumb, int64_t id = kCanvasId, int64_t barId = kBarId) {
    // No selection (field 4420) is sent, and the expected numbers in the tests count from a thumb
    // at the top, selection 0.
    RecordBytes c;
    rect(c, 0, 0, 100, 200);
    c.field(4481).ref(barId);
    RecordBytes bar;
    bar.field(4418).zigzag(100).field(4419).zigzag(0).field(4421).zigzag(thumb);
    sendModels(WireMessage().whole(kScrollBar, barId, 1, bar).whole(kCanvas, id, 1, c), kCanvas, id);
    show(id);
  }

  // The expected payload is compared whole, so detail has to be written before index, in field
  // order.
  static testhost::Message selection(int64_t index, int64_t detail) {
    testhost::Record r;
    r.zigzag(1860, detail).zigzag(1867, index);
    return r.bytes();
  }
  static void key(tk::LogicalKeyboardKey logical, tk::PhysicalKeyboardKey physical, tk::KeyEventType type,
                  std::optional<std::u16string> character = std::nullopt) {
    tk::KeyEvent e;
    e.type = type;
    e.logicalKey = logical;
    e.physicalKey = physical;
    // A release carries no character, even if the caller passes one.
    e.character = type == tk::KeyEventType::up ? std::nullopt : character;
    tk::HardwareKeyboard::instance().dispatchKeyEvent(e);
  }
};

TEST_F(CanvasTest, APressFocusesTheCanvasWhichReportsFocusAndForwardsKeys) {
  RecordBytes c;
  rect(c, 0, 0, 100, 80);
  sendModels(WireMessage().whole(kCanvas, kCanvasId, 1, c), kCanvas, kCanvasId);
  show();
  ASSERT_NE(canvas(), nullptr);
  click({20, 20});
  pump();
  EXPECT_TRUE(canvas()->keyboardFocused());
  key(tk::LogicalKeyboardKey::keyA, tk::PhysicalKeyboardKey::keyA, tk::KeyEventType::down, u"a");
  key(tk::LogicalKeyboardKey::keyA, tk::PhysicalKeyboardKey::keyA, tk::KeyEventType::up);
  const auto keys = awaitFrames({kKeyDown, kKeyUp}, 2);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].channel, kKeyDown);
  EXPECT_EQ(keys[1].channel, kKeyUp);
  for (const auto& k : keys) EXPECT_EQ(k.id, kCanvasId);

  // A key that maps to neither a key code nor a character is not sent.
  key(tk::LogicalKeyboardKey{0x1F00000123}, tk::PhysicalKeyboardKey{0x700ff}, tk::KeyEventType::down);
  // An absent frame cannot be awaited, so the barrier comes before the count, which must still be
  // the two from the A key.
  barrier();
  EXPECT_EQ(frames({kKeyDown, kKeyUp}).size(), 2u);

  // Losing the focus is one FocusOut.
  canvas()->keyboardNode().unfocus();
  pump();
  barrier();
  EXPECT_FALSE(canvas()->keyboardFocused());
  // The whole list is compared: the click gave exactly one FocusIn, the unfocus one FocusOut, in
  // that order and with empty payloads.
  EXPECT_EQ(frames({kFocusIn, kFocusOut}),
            (std::vector<F>{F{kFocusIn, kCanvas, kCanvasId, {}}, F{kFocusOut, kCanvas, kCanvasId, {}}}));
}

TEST_F(CanvasTest, ACanvasWithoutSizeLaysOutAtTheDefaultAndAHiddenOneAtNothing) {
  struct Case {
    int64_t w, h;
    bool hidden;
    tk::Size want;
  };
  int64_t id = 20;
  // The 1 x 1 case shows that 64 is a fallback for no size, not a minimum. Hiding wins over a
  // given size of 50 x 30.
  for (const Case& k : {Case{0, 0, false, {64, 64}}, Case{1, 1, false, {1, 1}}, Case{50, 30, true, {0, 0}}}) {
    RecordBytes c;
    rect(c, 0, 0, k.w, k.h);
    if (k.hidden) c.field(1169).byte(1);
    // A fresh id per case, 21 to 23, so each model is new at version 1 rather than a change to the
    // last one.
    ++id;
    sendModels(WireMessage().whole(kCanvas, id, 1, c), kCanvas, id);
    show(id);
    ASSERT_NE(canvas(id), nullptr);
    const auto* box = dynamic_cast<const tk::RenderBox*>(canvas(id)->context().renderObject());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->size(), k.want) << k.w << "x" << k.h;
    view_->setContent(tk::SizedBox::shrink());
    pump();
  }
}

TEST_F(CanvasTest, DraggingTheThumbSendsTheDraggedSelectionThenDetailZero) {
  canvasWithBar(10);
  // The bar lies along the right edge: 17 wide, a 200 px track, a 20 px thumb.
  pointer(PointerEventType::down, {92, 5}, tk::kPrimaryButton);
  // Nine moves take the pointer from 5 to 95. Those 90 px of a 200 px track over a range of 100
  // give selection 45.
  for (int y = 15; y <= 95; y += 10) pointer(PointerEventType::move, {92, double(y)}, tk::kPrimaryButton);
  advanceMs(60);
  pointer(PointerEventType::up, {92, 95}, 0);
  const auto got = awaitFrames({kSelection}, 2);
  // How many drag frames come before the end is left open, so only the last two are checked: the
  // final drag, then the release.
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got.back(), (F{kSelection, kScrollBar, kBarId, selection(45, 0)}));
  EXPECT_EQ(got[got.size() - 2], (F{kSelection, kScrollBar, kBarId, selection(45, 1)}));
  // A press on the bar is the bar's: the canvas neither focuses nor reports it.
  EXPECT_FALSE(canvas()->keyboardFocused());
  EXPECT_TRUE(frames({channel::kMouseMouseDown, channel::kMouseMouseUp}).empty());
}

TEST_F(CanvasTest, AShiftClickBelowTheThumbPagesAndItsReleaseRepeatsWithDetailZero) {
  canvasWithBar(10);
  tk::KeyEvent shift;
  shift.physicalKey = tk::PhysicalKeyboardKey::shiftLeft;
  shift.logicalKey = tk::LogicalKeyboardKey::shiftLeft;
  tk::HardwareKeyboard::instance().handleKeyEvent(shift);
  click({92, 150});
  // Shift has to be up before the second click, or that press would page as well.
  shift.type = tk::KeyEventType::up;
  tk::HardwareKeyboard::instance().handleKeyEvent(shift);
  // Without Shift the thumb centres under the press (detail DRAG).
  click({92, 100});
  const auto got = awaitFrames({kSelection}, 4);
  // Each click yields a press and a release frame. The first pages from 0 to 10. The second
  // centres the 20 px thumb under y 100, so its top is at 90 px, which is 45 of 100.
  EXPECT_EQ(got, (std::vector<F>{F{kSelection, kScrollBar, kBarId, selection(10, 0x1000006)},
                                 F{kSelection, kScrollBar, kBarId, selection(10, 0)},
                                 F{kSelection, kScrollBar, kBarId, selection(45, 1)},
                                 F{kSelection, kScrollBar, kBarId, selection(45, 0)}}));
}

TEST_F(CanvasTest, TheWheelIsQuietForAWhileAfterAThumbDrag) {
  // A thumb of 99 is the largest whole number that still leaves a bar to drag, and it covers
  // nearly the whole track, so the press at y 5 lands on it.
  canvasWithBar(99);
  ASSERT_NE(canvas(), nullptr);
  pointer(PointerEventType::down, {92, 5}, tk::kPrimaryButton);
  pointer(PointerEventType::move, {92, 30}, tk::kPrimaryButton);
  pointer(PointerEventType::move, {92, 40}, tk::kPrimaryButton);
  pointer(PointerEventType::up, {92, 40}, 0);
  // The release must record when the drag ended, as the quiet time is measured from there.
  ASSERT_TRUE(canvas()->dragEndMillis().has_value());
  advanceMs(200);
  pointer(PointerEventType::scroll, {20, 20}, 0, 40);
  barrier();
  EXPECT_TRUE(frames({kWheel}).empty());
  // This makes 400 ms since the release. The test pins the end of the quiet time only to somewhere
  // between 200 and 400 ms.
  advanceMs(200);
  pointer(PointerEventType::scroll, {20, 20}, 0, 40);
  EXPECT_EQ(awaitFrames({kWheel}, 1).size(), 1u);
}

TEST_F(CanvasTest, BarsShowOnlyWhenTheirThumbLeavesRoom) {
  // A thumb of 100 fills the whole range and leaves nothing to scroll, while 99 leaves one step.
  for (const int64_t thumb : {100, 99}) {
    // Ids follow the thumb, 130 and 140 then 129 and 139, so the two rounds share no models.
    canvasWithBar(thumb, 30 + thumb, 40 + thumb);
    bool shown = false;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (dynamic_cast<const CanvasScrollBar*>(&e.widget()) != nullptr) shown = true;
      // Stops the walk once a bar is found.
      return !shown;
    });
    EXPECT_EQ(shown, thumb == 99) << thumb;
    view_->setContent(tk::SizedBox::shrink());
    pump();
  }
}

}  // namespace
}  // namespace kestrel
