// The control foundation end to end: the test host sends a composite with
// a button over a real socket, the renderer shows them headless at their
// host bounds, synthetic pointer events go through the toolkit's pointer
// dispatcher, and the host reads the SWT events that come back. Time is the
// loop's fake clock.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/config/swt_round.h"
#include "kestrel/src/controls/control_tessel.h"
#include "kestrel/src/controls/move_flow.h"
#include "kestrel/src/controls/press_listener.h"
#include "kestrel/src/input/control_services.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/controls/host_fixture.h"
#include "tests/kestrel/src/registry/wire_model_message.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/rendering/paragraph.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/views/window_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/focus_widgets.h"

namespace kestrel {
namespace {

using testing::RecordBytes;
using testing::WireMessage;
using tk::PointerEventType;

constexpr int64_t kComposite = type::kComposite, kButton = type::kButton, kMenu = type::kMenu;
// Each frame the host receives names its control by type and id, so these two ids are what tells a
// report of the button from one of the composite around it.
constexpr int64_t kCompositeId = 1, kButtonId = 3;

using testing::rect;

// A test calls showTree, drives the pointer and compares the frames the host received. Frames pile
// up over a test: the count given to awaitFrames is a total, so a later step asks for the earlier
// frames plus its own. A check that nothing was sent calls barrier() first, otherwise it could
// pass merely because a frame is still on its way.
class ControlInput : public testing::HostTest {
 protected:
  // Sends the models and shows the composite; waits until they applied.
  using Fields = std::function<void(RecordBytes&)>;
  // Both callbacks add fields to a record that already holds its bounds. The ASSERT macros return
  // from the function they stand in, so the helper has to stay void, and a failed one ends the
  // helper, not the test that called it.
  void showTree(const Fields& buttonFields = {}, const Fields& compositeExtra = {}) {
    RecordBytes composite;                           // fields in ascending order
    composite.field(1025).varint(2).ref(kButtonId);  // a count of n + 1
    rect(composite, 0, 0, 200, 100);
    // Runs after the bounds were written, so the extra fields need higher numbers than the bounds
    // to keep the ascending order. The same holds for buttonFields below.
    if (compositeExtra) compositeExtra(composite);
    RecordBytes button;
    rect(button, 10, 10, 80, 20);
    if (buttonFields) buttonFields(button);
    // All three models go in one message because they refer to each other: the composite lists the
    // button, and a test may let the button refer to menu 9, which is sent without fields so that
    // such a reference has something to resolve to.
    host.send(testhost::frameOn(VRegistry::kWireChannel, WireMessage()
                                                             .whole(kComposite, kCompositeId, 1, composite)
                                                             .whole(kButton, kButtonId, 1, button)
                                                             .whole(kMenu, 9, 1)
                                                             .bytes()));
    VRegistry& registry = VRegistry::instance();
    // The message arrives over the socket, so the registry has to be polled until the button is
    // there. The composite came in the same message and is then looked up without a wait.
    ASSERT_TRUE(waitFor([&] { return registry.valueAt(WidgetKey::of(kButton, kButtonId)) != nullptr; }));
    const auto model = registry.valueAt(WidgetKey::of(kComposite, kCompositeId));
    ASSERT_TRUE(model);
    // Aligned at the top left, the composite keeps its own size and its origin falls on the
    // view's. A view point is therefore also a composite point, and the button at (10, 10) sees it
    // 10 less on each axis: (20, 15) becomes (10, 5).
    view_->setContent(
        tk::make<ControlOverlay>(tk::make<tk::Align>(tk::Alignment::topLeft(), mapWidgetFromValue(model))));
    pump();
    ASSERT_NE(buttonState(), nullptr);
  }

  // Null as long as no control of that id is mounted. ClickChainsFollowTheDoubleClickTime relies
  // on this to show the tree only once.
  ControlImpl* buttonState(int64_t id = kButtonId) { return stateOf<ControlImpl>(id); }

  // Shows the content in a real SDL2 window instead.
  void useWindow() {
    // Has to run before showTree, which puts its content into whatever view_ holds. The old view
    // goes first, so the two never exist side by side. Afterwards view_ is no HeadlessView, and
    // the casts to that type in other tests would not hold.
    view_.reset();
    auto window = std::make_unique<tk::WindowView>("controls", tk::Size{400, 300});
    window_ = window.get();
    view_ = std::move(window);
  }

  // Not owning: view_ owns the window, and this pointer only keeps its concrete type within reach.
  // It stays null in tests that do not call useWindow.
  tk::WindowView* window_ = nullptr;
};

using F = testhost::Frame;

// The whole list is compared, so an extra pair from the composite would fail the test. Channels
// 66, 67 and 68 are double-click, down and up. The press is expected with an empty state mask, the
// release with 0x80000 for the button that was held until then.
TEST_F(ControlInput, ALeftClickIsReportedByTheInnermostControlOnly) {
  showTree();
  click({20, 15});
  const auto got = awaitFrames({66, 67, 68}, 2);
  EXPECT_EQ(got, (std::vector<F>{F{channel::kMouseMouseDown, kButton, kButtonId, mouse(1, 1, 0, 10, 5)},
                                 F{channel::kMouseMouseUp, kButton, kButtonId, mouse(1, 1, 0x80000, 10, 5)}}));
}

// The first pump lets the request out, and the second gives a repeated request the chance to show
// up. After the barrier the list must hold exactly one frame, and it comes from the button, not
// from the composite.
TEST_F(ControlInput, AControlWaitingForItsGcAsksForOnePaint) {
  showTree();
  pump();  // the request leaves a frame after the first build
  pump();
  barrier();
  EXPECT_EQ(frames({channel::kPaintPaint}), (std::vector<F>{F{channel::kPaintPaint, kButton, kButtonId, {}}}));
}

TEST_F(ControlInput, AMovedChildIsPlacedAtItsNewBounds) {
  showTree();
  RecordBytes moved;
  rect(moved, 100, 60, 80, 20);
  host.send(testhost::frameOn(VRegistry::kWireChannel, WireMessage().change(kButton, kButtonId, 3, 1, moved).bytes()));
  // The change is applied when the socket delivers it, so the test waits for the new x in the
  // registry. Only then does the pump lay the button out at its new place; a click before that
  // would still meet the old bounds.
  ASSERT_TRUE(waitFor([&] {
    const auto m =
        std::dynamic_pointer_cast<VControl>(VRegistry::instance().valueAt(WidgetKey::of(kButton, kButtonId)));
    return m && m->bounds && m->bounds->x == 100;
  }));
  pump();
  // The button now starts at (100, 60), so (110, 65) is again (10, 5) inside it.
  click({110, 65});
  const auto got = awaitFrames({67}, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (F{channel::kMouseMouseDown, kButton, kButtonId, mouse(1, 1, 0, 10, 5)}));
}

TEST_F(ControlInput, PressReleaseAndClickFollowAControlMovedBetweenThem) {
  // A control moved while held (a sash the host moves as it is dragged)
  // reports the release, and the next click, where it is now.
  showTree();
  pointer(tk::PointerEventType::down, {20, 15}, tk::kPrimaryButton);
  RecordBytes moved;
  rect(moved, 100, 60, 80, 20);
  host.send(testhost::frameOn(VRegistry::kWireChannel, WireMessage().change(kButton, kButtonId, 3, 1, moved).bytes()));
  ASSERT_TRUE(waitFor([&] {
    const auto m =
        std::dynamic_pointer_cast<VControl>(VRegistry::instance().valueAt(WidgetKey::of(kButton, kButtonId)));
    return m && m->bounds && m->bounds->x == 100;
  }));
  pump();
  // The release has to be measured against the new bounds: 110 - 100 and 65 - 60 give (10, 5).
  // With the button's origin at the time of the press it would come out as (100, 55).
  pointer(tk::PointerEventType::up, {110, 65}, 0);
  advanceMs(1000);  // no click chain
  click({115, 67});
  const auto got = awaitFrames({67, 68}, 4);
  EXPECT_EQ(got, (std::vector<F>{F{channel::kMouseMouseDown, kButton, kButtonId, mouse(1, 1, 0, 10, 5)},
                                 F{channel::kMouseMouseUp, kButton, kButtonId, mouse(1, 1, 0x80000, 10, 5)},
                                 F{channel::kMouseMouseDown, kButton, kButtonId, mouse(1, 1, 0, 15, 7)},
                                 F{channel::kMouseMouseUp, kButton, kButtonId, mouse(1, 1, 0x80000, 15, 7)}}));
}

TEST_F(ControlInput, ClickChainsFollowTheDoubleClickTime) {
  // An empty timeoutMs leaves the flag unset, so the default time applies. The clicks are 200 ms
  // apart: within the default they chain to a count of 2, while with a limit of 100 ms the second
  // click counts as 1 again and no double-click follows.
  struct Case {
    std::optional<int64_t> timeoutMs;
    int64_t secondCount;
    bool doubleClick;
  };
  for (const Case& c : {Case{std::nullopt, 2, true}, Case{100, 1, false}}) {
    SCOPED_TRACE(c.timeoutMs ? *c.timeoutMs : 0);
    ConfigFlags flags;
    flags.double_click_timeout_ms = c.timeoutMs;
    setConfigFlags(flags);
    // The second case runs on the tree the first one built, so the changed flag has to take effect
    // on a control that is already mounted.
    if (buttonState() == nullptr) showTree();
    // Frames of the previous case are still in the list. Their number is added to the awaited
    // total and cut off the front afterwards, which leaves only this case's frames to compare.
    const size_t before =
        frames({channel::kMouseMouseDoubleClick, channel::kMouseMouseDown, channel::kMouseMouseUp}).size();
    click({20, 15});
    advanceMs(200);
    // 3 px beside the first click, which still counts as the same place for the chain. It is
    // reported where it happened, at x 13.
    click({23, 15});
    std::vector<F> got = awaitFrames({66, 67, 68}, before + (c.doubleClick ? 5 : 4));
    got.erase(got.begin(), got.begin() + static_cast<long>(before));
    std::vector<F> want = {F{channel::kMouseMouseDown, kButton, kButtonId, mouse(1, 1, 0, 10, 5)},
                           F{channel::kMouseMouseUp, kButton, kButtonId, mouse(1, 1, 0x80000, 10, 5)},
                           F{channel::kMouseMouseDown, kButton, kButtonId, mouse(1, c.secondCount, 0, 13, 5)}};
    // The double-click belongs between the second down and its up, so it is added before the last
    // release. This makes five frames for the chained case and four for the other.
    if (c.doubleClick) want.push_back(F{channel::kMouseMouseDoubleClick, kButton, kButtonId, mouse(1, 2, 0, 13, 5)});
    want.push_back(F{channel::kMouseMouseUp, kButton, kButtonId, mouse(1, c.secondCount, 0x80000, 13, 5)});
    EXPECT_EQ(got, want);
    // Long enough that the first click of the next case cannot chain with the last one of this
    // case.
    advanceMs(1000);
  }
}

// The top-left of the shown tooltip in the view, if one shows.
std::optional<tk::Offset> tooltipAt(tk::View& view) {
  std::optional<tk::Offset> at;
  view.rootElement().visitDescendants([&](tk::Element& e) {
    // Returning true keeps the walk going until the tooltip's layout widget turns up.
    if (dynamic_cast<const PointerTooltipLayout*>(&e.widget()) == nullptr) return true;
    auto* layout = dynamic_cast<tk::RenderBox*>(e.renderObject());
    // The position is taken from the child, which is the box that gets placed. Its origin is
    // mapped through every ancestor, so the result is in view coordinates. With no child laid out
    // the result stays empty, which the callers read as no tooltip.
    if (layout != nullptr && layout->child() != nullptr) at = layout->child()->getTransformTo(nullptr).mapPoint({});
    return false;
  });
  return at;
}

// The text the shown tooltip lays out, if one shows.
std::optional<std::u16string> tooltipText(tk::View& view) {
  std::optional<std::u16string> text;
  view.rootElement().visitDescendants([&](tk::Element& e) {
    if (dynamic_cast<const PointerTooltipLayout*>(&e.widget()) == nullptr) return true;
    // A second walk inside the tooltip, which ends at the first paragraph that has text.
    e.visitDescendants([&](tk::Element& inner) {
      if (auto* paragraph = dynamic_cast<tk::RenderParagraph*>(inner.renderObject())) {
        if (const auto& span = paragraph->textPainter().text()) text = span->toPlainText();
      }
      return !text;
    });
    return false;
  });
  return text;
}

TEST_F(ControlInput, CrossingIntoAChildMovesTheHoverAndRestingSendsOneHover) {
  showTree([](RecordBytes& r) { r.field(1168).string("&Saves the file\tCtrl+S"); });
  pointer(PointerEventType::hover, {150, 50});
  advanceMs(50);
  pointer(PointerEventType::hover, {20, 15});
  const auto crossings = awaitFrames({70, 71}, 3);
  EXPECT_EQ(crossings, (std::vector<F>{F{channel::kMouseTrackMouseEnter, kComposite, kCompositeId, point(150, 50)},
                                       F{channel::kMouseTrackMouseExit, kComposite, kCompositeId, point(20, 15)},
                                       F{channel::kMouseTrackMouseEnter, kButton, kButtonId, point(10, 5)}}));
  // A rest of 560 ms sends the hover, counted from the last move. By now 609 ms have passed since
  // the pointer entered the composite, yet nothing may have been sent: crossing into the button
  // started the wait afresh.
  advanceMs(559);
  barrier();
  EXPECT_TRUE(frames({channel::kMouseTrackMouseHover}).empty());
  advanceMs(1);
  EXPECT_EQ(awaitFrames({72}, 1),
            (std::vector<F>{F{channel::kMouseTrackMouseHover, kButton, kButtonId, point(10, 5)}}));
  pump();
  // The pointer rests at (20, 15) and the tooltip sits 12 px to the right and 20 px below: (32,
  // 35).
  EXPECT_EQ(tooltipAt(*view_), (tk::Offset{32, 35}));
  EXPECT_EQ(tooltipText(*view_), u"Saves the file\tCtrl+S");  // the marks go, the accelerator stays
  pointer(PointerEventType::hover, {21, 15});                 // any move takes it away
  pump();
  EXPECT_FALSE(tooltipAt(*view_));
}

TEST_F(ControlInput, AClickInARealWindowReachesTheHostAsWell) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  useWindow();
  showTree();
  // A new window brings events of its own. They are handled first, so that they cannot mix with
  // the three pushed below.
  window_->pumpEvents();  // what the display sent on its own
  engine_.loop().runUntilIdle();
  const std::uint32_t id = window_->windowId();
  std::vector<SDL_Event> events(3);
  events[0].type = SDL_MOUSEMOTION;
  // The events carry the window's id as real input would, since SDL's queue is shared by all
  // windows of the process. The motion comes first and brings the pointer over the button before
  // it is pressed.
  events[0].motion.windowID = id;
  events[0].motion.x = 20;
  events[0].motion.y = 15;
  for (int i : {1, 2}) {
    events[size_t(i)].type = i == 1 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    events[size_t(i)].button.windowID = id;
    events[size_t(i)].button.button = SDL_BUTTON_LEFT;
    events[size_t(i)].button.state = i == 1 ? SDL_PRESSED : SDL_RELEASED;
    events[size_t(i)].button.clicks = 1;
    events[size_t(i)].button.x = 20;
    events[size_t(i)].button.y = 15;
  }
  // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
  // number on failure, so anything but 1 means the click would be incomplete.
  for (SDL_Event& e : events) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  window_->pumpEvents();
  const auto got = awaitFrames({67, 68}, 2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (F{channel::kMouseMouseDown, kButton, kButtonId, mouse(1, 1, 0, 10, 5)}));
  EXPECT_EQ(got[1].channel, 68);
  EXPECT_EQ(got[1].id, kButtonId);
}

TEST(PointerTooltipLayout, StaysInsideTheOverlay) {
  struct Case {
    tk::Offset pointer;
    tk::Offset want;
  };
  // The offset from the pointer is (12, 20) and the margin 8. At x 350 the tooltip would start at
  // 362, but 400 - 8 - 100 allows 292 at most. At y 280 it would start at 300, below the overlay,
  // so it goes above and ends at 272, 8 px short of the pointer.
  const tk::Size overlay{400, 300}, content{100, 30};
  for (const Case& c : {Case{{20, 15}, {32, 35}},     // below right of the pointer
                        Case{{350, 15}, {292, 35}},   // ends 8 px before the right edge
                        Case{{20, 280}, {32, 242}},   // above the pointer near the bottom
                        Case{{-50, -50}, {8, 8}}}) {  // never outside the margin
    EXPECT_EQ(PointerTooltipLayout::place(overlay, content, c.pointer, {12, 20}, 8), c.want);
  }
}

TEST_F(ControlInput, APressKeepsTheHoveredControlUntilItsRelease) {
  showTree();
  pointer(PointerEventType::hover, {20, 15});
  awaitFrames({70}, 1);
  pointer(PointerEventType::down, {20, 15}, tk::kPrimaryButton);
  pointer(PointerEventType::move, {150, 50}, tk::kPrimaryButton);  // out onto the composite
  barrier();
  // The one frame is the enter from the hover before the press. Leaving the button while it is
  // held adds neither an exit nor an enter.
  EXPECT_EQ(frames({channel::kMouseTrackMouseEnter, channel::kMouseTrackMouseExit}).size(), 1u);
  pointer(PointerEventType::up, {150, 50});
  pump();  // the hovered control settles a frame after the release
  const auto got = awaitFrames({70, 71}, 3);
  ASSERT_EQ(got.size(), 3u);
  // The exit is told in the button's own coordinates although the pointer is outside it by then:
  // 150 - 10 and 50 - 10 give (140, 40).
  EXPECT_EQ(got[1], (F{channel::kMouseTrackMouseExit, kButton, kButtonId, point(140, 40)}));
  EXPECT_EQ(got[2], (F{channel::kMouseTrackMouseEnter, kComposite, kCompositeId, point(150, 50)}));
}

TEST_F(ControlInput, MovesArePacedByTheHostsAnswers) {
  const testhost::Message answer = testhost::frameOn(channel::kSwtTesselMoveHandled, testhost::tagged(TaggedMap{}));
  // The responder owns its flag: the host thread may still call it after the
  // test body has returned.
  host.setResponder([answered = false, answer](const testhost::Message& m) mutable -> std::vector<testhost::Message> {
    // The probe on channel 256 may come as a frame of its own or inside a batch, so the message is
    // read both ways. It is answered once only; every later answer is sent by the test itself,
    // which is what lets it control the pacing.
    const auto batch = testhost::parseBatch(m);
    const auto frame = testhost::parseFrame(m);
    const bool probe =
        (frame && frame->channel == 256) ||
        (batch && std::any_of(batch->begin(), batch->end(), [](const auto& f) { return f.channel == 256; }));
    if (answered || !probe) return {};
    answered = true;
    return {answer};
  });
  showTree();
  pointer(PointerEventType::hover, {20, 15});
  EXPECT_EQ(awaitFrames({69}, 1).size(), 1u);  // the first leaves at once
  // The moves below are expected to be held back, which rests on the flow knowing that this host
  // answers. The wait makes sure the answer has arrived before the next move is made.
  ASSERT_TRUE(waitFor([&] { return MoveFlow::instance().supported; }));
  advanceMs(20);
  pointer(PointerEventType::hover, {21, 15});
  EXPECT_EQ(awaitFrames({69}, 2).size(), 2u);
  advanceMs(20);
  pointer(PointerEventType::hover, {22, 15});  // held: the host has not answered the last
  // Without an answer the held move leaves 80 ms after it was made, which is 100 ms after the last
  // one sent. At 79 ms the host must still have only two.
  advanceMs(79);
  EXPECT_EQ(frames({channel::kMouseMoveMouseMove}).size(), 2u);
  advanceMs(1);
  EXPECT_EQ(awaitFrames({69}, 3).back(), (F{channel::kMouseMoveMouseMove, kButton, kButtonId, point(12, 5)}));

  pointer(PointerEventType::hover, {23, 15});
  // The clock does not advance here, so it is the answer and not the time limit that lets the held
  // move go.
  host.send(answer);
  EXPECT_EQ(awaitFrames({69}, 4).back(), (F{channel::kMouseMoveMouseMove, kButton, kButtonId, point(13, 5)}));

  pointer(PointerEventType::hover, {24, 15});
  // The move to 24 is still held, since the one before it was not answered. The press pushes it
  // out first, so the host sees the pointer arrive before the button goes down. The six frames are
  // five moves and one down.
  pointer(PointerEventType::down, {24, 15}, tk::kPrimaryButton);
  const auto got = awaitFrames({67, 69}, 6);
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[4], (F{channel::kMouseMoveMouseMove, kButton, kButtonId, point(14, 5)}));
  EXPECT_EQ(got[5].channel, 67);
}

TEST_F(ControlInput, AWheelNotchReachesTheControlAndItsComposite) {
  showTree();
  pointer(PointerEventType::scroll, {20, 15}, 0, 100);
  const auto got = awaitFrames({73}, 2);
  // A scroll of 100 makes three lines, negative for downwards. Field 1882 is 37 for a vertical and
  // 38 for a horizontal wheel; 1885 and 1887 are the place in the control's own coordinates, hence
  // (10, 5) for the button and (20, 15) for the composite.
  testhost::Record down;
  down.zigzag(1858, -3).zigzag(1878, 0).zigzag(1882, 37).zigzag(1885, 10).zigzag(1887, 5);
  testhost::Record outer;
  outer.zigzag(1858, -3).zigzag(1878, 0).zigzag(1882, 37).zigzag(1885, 20).zigzag(1887, 15);
  EXPECT_EQ(got, (std::vector<F>{F{channel::kMouseWheelMouseWheel, kButton, kButtonId, down.bytes()},
                                 F{channel::kMouseWheelMouseWheel, kComposite, kCompositeId, outer.bytes()}}));

  // Shift makes the notch horizontal.
  tk::KeyEvent shift;
  shift.physicalKey = tk::PhysicalKeyboardKey::shiftLeft;
  shift.logicalKey = tk::LogicalKeyboardKey::shiftLeft;
  tk::HardwareKeyboard::instance().handleKeyEvent(shift);
  pointer(PointerEventType::scroll, {20, 15}, 0, 100);
  shift.type = tk::KeyEventType::up;
  // The keyboard is one shared instance, so shift must be let go again; the pan below expects an
  // empty state mask.
  tk::HardwareKeyboard::instance().handleKeyEvent(shift);
  const auto shifted = awaitFrames({73}, 4);
  ASSERT_EQ(shifted.size(), 4u);
  testhost::Record right;
  right.zigzag(1858, -3).zigzag(1878, 0x20000).zigzag(1882, 38).zigzag(1885, 10).zigzag(1887, 5);
  EXPECT_EQ(shifted[2], (F{channel::kMouseWheelMouseWheel, kButton, kButtonId, right.bytes()}));

  // After a pause, a trackpad pan up by 15 px scrolls down by one line, for both again.
  advanceMs(150);
  // One event is used for both the start and the update, so pointer, position and time stamp stay
  // the same. The time is read after the pause above, which keeps this travel apart from the wheel
  // notches.
  tk::PointerEventData pan;
  pan.timeStamp = engine_.loop().nowMicros();
  pan.type = PointerEventType::panZoomStart;
  pan.kind = tk::PointerDeviceKind::trackpad;
  pan.pointer = 50;
  pan.position = {20, 15};
  static_cast<tk::HeadlessView&>(*view_).dispatchPointer(pan);
  pan.type = PointerEventType::panZoomUpdate;
  pan.panDelta = {0, -15};
  static_cast<tk::HeadlessView&>(*view_).dispatchPointer(pan);
  const auto panned = awaitFrames({73}, 6);
  ASSERT_EQ(panned.size(), 6u);
  testhost::Record line;
  line.zigzag(1858, -1).zigzag(1878, 0).zigzag(1882, 37).zigzag(1885, 10).zigzag(1887, 5);
  EXPECT_EQ(panned[4], (F{channel::kMouseWheelMouseWheel, kButton, kButtonId, line.bytes()}));
  EXPECT_EQ(panned[5].type, kComposite);
}

// From the press at x 20, the move to 23 is 3 px and the move to 24 is 4 px, which fires. The
// event carries the place of the press, (10, 5), not where the threshold was crossed. The far move
// after it must not fire a second time.
TEST_F(ControlInput, DragDetectNeedsFourPixelsOfTravel) {
  showTree();
  pointer(PointerEventType::down, {20, 15}, tk::kPrimaryButton);
  pointer(PointerEventType::move, {23, 15}, tk::kPrimaryButton);
  pointer(PointerEventType::move, {24, 15}, tk::kPrimaryButton);
  pointer(PointerEventType::move, {1e300, 15}, tk::kPrimaryButton);  // far outside: clamped, never a bad cast
  pointer(PointerEventType::up, {24, 15});
  const auto got = awaitFrames({26, 68}, 2);
  testhost::Record detect;
  detect.zigzag(1856, 1).zigzag(1878, 0).zigzag(1885, 10).zigzag(1887, 5);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (F{channel::kDragDetectDragDetect, kButton, kButtonId, detect.bytes()}));
  EXPECT_EQ(got[1].channel, 68);
  const auto moves = frames({channel::kMouseMoveMouseMove});
  // back() on an empty vector is undefined, so the test has to stop here if no move came.
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.back(), (F{channel::kMouseMoveMouseMove, kButton, kButtonId,
                             point(static_cast<int64_t>(kSwtCoordinateLimit), 5, 0x80000)}));
}

TEST_F(ControlInput, ADragSourceHoldsItsMovesUntilTheHostAnswersTheStart) {
  // Field 1157 makes the button a drag source. Only then are moves held back: in
  // DragDetectNeedsFourPixelsOfTravel, without the field, they go out although the drag was
  // detected.
  showTree([](RecordBytes& r) { r.field(1157).byte(1); });
  pointer(PointerEventType::down, {20, 15}, tk::kPrimaryButton);
  pointer(PointerEventType::move, {22, 15}, tk::kPrimaryButton);
  pointer(PointerEventType::move, {25, 15}, tk::kPrimaryButton);  // 5 px: the drag starts
  pointer(PointerEventType::move, {26, 15}, tk::kPrimaryButton);
  barrier();
  testhost::Record detect;
  detect.zigzag(1856, 1).zigzag(1878, 0).zigzag(1885, 10).zigzag(1887, 5);
  // The move of 2 px went out as usual. The one that fired the drag and the one after it are
  // missing, since the host has not yet said whether the drag goes ahead.
  EXPECT_EQ(frames({channel::kDragDetectDragDetect, channel::kMouseMoveMouseMove}),
            (std::vector<F>{F{channel::kMouseMoveMouseMove, kButton, kButtonId, point(12, 5, 0x80000)},
                            F{channel::kDragDetectDragDetect, kButton, kButtonId, detect.bytes()}}));
  host.send(testhost::frameTo(kButton, kButtonId, channel::kDragDetectDragStartResult,
                              testhost::tagged(TaggedMap{{"doit", false}})));
  // After the veto the two held moves follow in their order, x 15 and then 16, and the press goes
  // on as a plain one up to its release.
  awaitFrames({69}, 3);
  EXPECT_EQ(DragSession::instance().showCount(), 0);  // vetoed in time: never shown
  pointer(PointerEventType::up, {26, 15});
  const auto got = awaitFrames({26, 68, 69}, 5);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[2], (F{channel::kMouseMoveMouseMove, kButton, kButtonId, point(15, 5, 0x80000)}));
  EXPECT_EQ(got[3], (F{channel::kMouseMoveMouseMove, kButton, kButtonId, point(16, 5, 0x80000)}));
  EXPECT_EQ(got[4].channel, 68);
}

// A test shows the source, fires the drag and answers for the host, in this order. The answer
// decides between a drag that is shown and a plain press that goes on.
class ControlDrag : public ControlInput {
 protected:
  // No model of the drop target is sent. The composite only carries its id, and the drop events
  // are addressed to that id and not to the composite.
  static constexpr int64_t kDropTargetType = type::kDropTarget, kDropTargetId = 40;
  void showDragSource(bool compositeIsTarget) {
    showTree([](RecordBytes& r) { r.field(1157).byte(1); },
             [compositeIsTarget](RecordBytes& r) {
               if (compositeIsTarget) r.field(1159).byte(1).zigzag(kDropTargetId);
             });
  }
  // Presses on the button and moves 5 px: the drag fires.
  void fireDrag() {
    pointer(PointerEventType::down, {20, 15}, tk::kPrimaryButton);
    pointer(PointerEventType::move, {22, 15}, tk::kPrimaryButton);
    pointer(PointerEventType::move, {25, 15}, tk::kPrimaryButton);
    // The host must have received the start before the test answers it, so the helper waits for
    // the drag-detect frame.
    awaitFrames({26}, 1);
  }
  void answerStart(bool doit) {
    host.send(testhost::frameTo(kButton, kButtonId, channel::kDragDetectDragStartResult,
                                testhost::tagged(TaggedMap{{"doit", doit}})));
  }
  // Drag enter, leave, over and drop are 28, 29, 31 and 32; 68 and 69 are the mouse up and move.
  // The press and the drag-detect are left out, so the lists start with the first move.
  static std::set<int64_t> dragChannels() { return {28, 29, 31, 32, 68, 69}; }
  F toTarget(int64_t channel, std::optional<tk::Offset> at) {
    testhost::Record r;
    // Without a point the body stays empty, which is how a leave is sent.
    if (at) r.zigzag(1885, swtRound(at->dx)).zigzag(1887, swtRound(at->dy));
    return F{channel, kDropTargetType, kDropTargetId, r.bytes()};
  }
};

TEST_F(ControlDrag, AnAllowedDragShowsAndDropsOnTheTargetUnderIt) {
  showDragSource(true);
  // Drop targets hear the drag from its start, before the host's verdict.
  const size_t before = frames(dragChannels()).size();
  fireDrag();
  answerStart(true);
  ASSERT_TRUE(waitFor([] { return DragSession::instance().shown() == DndDragPayload{kButtonId}; }));
  // Over the button, which takes no drop, the composite around it does.
  pointer(PointerEventType::move, {150, 50}, tk::kPrimaryButton);
  pointer(PointerEventType::move, {151, 52}, tk::kPrimaryButton);
  pump();
  auto& view = static_cast<tk::HeadlessView&>(*view_);
  // The border covers pixel 1 from the left and, on a width of 200, pixel 198, but not pixel 3.
  // The view is otherwise unpainted there, so 0 means no border.
  EXPECT_EQ(view.pixel(1, 50), 0xFF2196F3u);  // the target's drop border
  EXPECT_EQ(view.pixel(198, 50), 0xFF2196F3u);
  EXPECT_EQ(view.pixel(3, 50), 0u);
  pointer(PointerEventType::up, {151, 52});
  pump();
  EXPECT_EQ(view.pixel(1, 50), 0u);
  // Seven frames: the move before the drag, one enter, three overs, the drop and the release. The
  // release goes to the button that was pressed, although the pointer is over the composite: 151 -
  // 10 and 52 - 10 give (141, 42).
  std::vector<F> got = awaitFrames(dragChannels(), before + 7);
  got.erase(got.begin(), got.begin() + static_cast<long>(before));
  // No move reaches the host while the drag shows, and a drop has no leave.
  EXPECT_EQ(got, (std::vector<F>{F{channel::kMouseMoveMouseMove, kButton, kButtonId, point(12, 5, 0x80000)},
                                 toTarget(28, tk::Offset{25, 15}), toTarget(31, tk::Offset{25, 15}),
                                 toTarget(31, tk::Offset{150, 50}), toTarget(31, tk::Offset{151, 52}),
                                 toTarget(32, tk::Offset{151, 52}),
                                 F{channel::kMouseMouseUp, kButton, kButtonId, mouse(1, 1, 0x80000, 141, 42)}}));
  EXPECT_FALSE(DragSession::instance().shown());
}

TEST_F(ControlDrag, AControlWithoutADropTargetTakesNoDrop) {
  showDragSource(false);
  fireDrag();
  answerStart(true);
  ASSERT_TRUE(waitFor([] { return DragSession::instance().shown().has_value(); }));
  pointer(PointerEventType::move, {150, 50}, tk::kPrimaryButton);
  pointer(PointerEventType::up, {150, 50});
  // The release is the last thing the gesture sends. Once it has arrived, a drop event would have
  // been seen as well.
  awaitFrames({68}, 1);
  barrier();
  EXPECT_TRUE(
      frames({channel::kDropDragEnter, channel::kDropDragLeave, channel::kDropDragOver, channel::kDropDrop}).empty());
}

TEST_F(ControlDrag, AStartTheHostVetoesLateIsShownAtTheTimeOutAndTakenBack) {
  showDragSource(true);
  fireDrag();
  const std::int64_t shows = DragSession::instance().showCount();
  // The host is given 400 ms to answer. One millisecond earlier nothing may be shown; at 400 the
  // drag shows without a verdict.
  advanceMs(399);
  engine_.loop().runUntilIdle();
  EXPECT_FALSE(DragSession::instance().shown());
  advanceMs(1);
  ASSERT_TRUE(waitFor([] { return DragSession::instance().shown().has_value(); }));
  EXPECT_EQ(DragSession::instance().showCount(), shows + 1);
  pointer(PointerEventType::move, {150, 50}, tk::kPrimaryButton);
  awaitFrames({31}, 1);
  advanceMs(200);
  // The veto comes 200 ms after the drag was shown, so it has to be taken back: the target it was
  // over gets a leave, and the later release must not drop.
  answerStart(false);
  ASSERT_TRUE(waitFor([] { return DragStartVeto::instance().cancels().value() == 1; }));
  EXPECT_FALSE(DragSession::instance().shown());
  EXPECT_EQ(awaitFrames({29}, 1), (std::vector<F>{toTarget(29, std::nullopt)}));
  // The held moves follow in order, and the press goes on as a plain one.
  const auto moves = awaitFrames({69}, 3);
  ASSERT_GE(moves.size(), 3u);
  EXPECT_EQ(moves[1], (F{channel::kMouseMoveMouseMove, kButton, kButtonId, point(15, 5, 0x80000)}));
  EXPECT_EQ(moves[2], (F{channel::kMouseMoveMouseMove, kButton, kButtonId, point(140, 40, 0x80000)}));
  pointer(PointerEventType::up, {150, 50});
  awaitFrames({68}, 1);
  barrier();
  EXPECT_EQ(frames({channel::kDropDragEnter}).size(), 1u);
  EXPECT_EQ(frames({channel::kDropDragLeave}).size(), 1u);
  EXPECT_TRUE(frames({channel::kDropDrop}).empty());
}

TEST_F(ControlInput, TheHostsRegionClipsWhereAControlTakesThePointer) {
  // The button's region is its left half and a square at its right end.
  showTree([](RecordBytes& r) {
    r.field(1166).byte(1).restartFields();
    // Eight numbers follow, so the count is written as 9. They are two rectangles as x, y, width
    // and height in the button's coordinates: (0, 0, 40, 20) and (70, 0, 10, 10).
    r.field(4160).varint(9).zigzag(0).zigzag(0).zigzag(40).zigzag(20).zigzag(70).zigzag(0).zigzag(10).zigzag(10);
    r.endNested();
  });
  // Inside the button these are (10, 5) in the left half, (50, 5) in the gap, (75, 5) in the
  // square and (75, 15) below it. The two that miss the region fall through to the composite, in
  // its coordinates.
  for (const tk::Offset at : {tk::Offset{20, 15}, tk::Offset{60, 15}, tk::Offset{85, 15}, tk::Offset{85, 25}}) {
    click(at);
    // Keeps the four clicks apart, so that each one has a count of 1.
    advanceMs(1000);
  }
  const auto got = awaitFrames({67}, 4);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], (F{channel::kMouseMouseDown, kButton, kButtonId, mouse(1, 1, 0, 10, 5)}));
  EXPECT_EQ(got[1], (F{channel::kMouseMouseDown, kComposite, kCompositeId, mouse(1, 1, 0, 60, 15)}));
  EXPECT_EQ(got[2], (F{channel::kMouseMouseDown, kButton, kButtonId, mouse(1, 1, 0, 75, 5)}));
  EXPECT_EQ(got[3], (F{channel::kMouseMouseDown, kComposite, kCompositeId, mouse(1, 1, 0, 85, 25)}));
}

TEST_F(ControlInput, AControlsCursorShowsOverItAlone) {
  // A nested cursor record: style 21, SWT.CURSOR_HAND.
  showTree([](RecordBytes& r) { r.field(1155).byte(1).zigzag(1408).zigzag(21).byte(0); });
  tk::MouseTracker& tracker = tk::PointerDispatcher::instance().mouseTracker();
  pointer(PointerEventType::hover, {20, 15});
  EXPECT_EQ(tracker.cursorOf(0), tk::SystemMouseCursor::hand);
  pointer(PointerEventType::hover, {150, 50});
  EXPECT_EQ(tracker.cursorOf(0), tk::SystemMouseCursor::arrow);
}

TEST_F(ControlInput, ARightPressOnAControlWithAMenuAsksForTheMenu) {
  showTree([](RecordBytes& r) { r.field(1165).ref(9); });
  bool hosted = false;  // the menu's live element sits in the control's subtree
  view_->rootElement().visitDescendants([&](tk::Element& e) {
    if (auto* menu = dynamic_cast<const MenuSwt*>(&e.widget())) hosted = menu->value().id == 9;
    return !hosted;
  });
  EXPECT_TRUE(hosted);
  pointer(PointerEventType::down, {20, 15}, tk::kSecondaryButton);
  const auto got = awaitFrames({63, 67}, 2);
  testhost::Record detect;
  detect.zigzag(1885, 10).zigzag(1887, 5);
  EXPECT_EQ(got, (std::vector<F>{F{channel::kMouseMouseDown, kButton, kButtonId, mouse(3, 1, 0, 10, 5)},
                                 F{channel::kMenuDetectMenuDetect, kButton, kButtonId, detect.bytes()}}));

  // Control-click is the secondary click of macOS only: here it asks for no menu.
  pointer(PointerEventType::up, {20, 15});
  advanceMs(1000);
  tk::KeyEvent ctrl;
  ctrl.physicalKey = tk::PhysicalKeyboardKey::controlLeft;
  ctrl.logicalKey = tk::LogicalKeyboardKey::controlLeft;
  tk::HardwareKeyboard::instance().handleKeyEvent(ctrl);
  click({20, 15});
  ctrl.type = tk::KeyEventType::up;
  tk::HardwareKeyboard::instance().handleKeyEvent(ctrl);
  barrier();
  // Still the one request of the right press. The second down is the control-click, which arrives
  // as a plain press.
  EXPECT_EQ(frames({channel::kMenuDetectMenuDetect}).size(), 1u);
  EXPECT_EQ(frames({channel::kMouseMouseDown}).size(), 2u);
}

TEST_F(ControlInput, APressThatClosesAMenuReachesNoControl) {
  showTree();
  MenuController menu;  // an open menu of some other part
  menu.setOpen(true);
  OpenMenus::instance().add(&menu);
  pointer(PointerEventType::down, {20, 15}, tk::kPrimaryButton);
  // 10 px would be enough for a drag, so channel 26 is among those awaited below: the whole
  // gesture has to vanish, not just its press.
  pointer(PointerEventType::move, {30, 15}, tk::kPrimaryButton);
  pointer(PointerEventType::up, {30, 15});
  // The registered pointer is to a local, so it has to leave the list before the test ends. It
  // also lets the next click through, which counts as 1 without any pause: the swallowed press
  // started no click chain.
  OpenMenus::instance().remove(&menu);
  click({20, 15});
  const auto got = awaitFrames({26, 67, 68, 69}, 2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (F{channel::kMouseMouseDown, kButton, kButtonId, mouse(1, 1, 0, 10, 5)}));
  EXPECT_EQ(got[1].channel, 68);
}

TEST_F(ControlInput, ADisabledCompositeBlocksPointerInputToItsSubtree) {
  showTree({}, [](RecordBytes& r) { r.field(1160).byte(1); });
  // One click on the button and one on the bare composite, since disabling covers the composite
  // itself as well as its children.
  click({20, 15});
  click({150, 50});
  pointer(PointerEventType::scroll, {20, 15}, 0, 100);
  barrier();
  EXPECT_TRUE(frames({channel::kMouseMouseDoubleClick, channel::kMouseMouseDown, channel::kMouseMouseUp,
                      channel::kMouseWheelMouseWheel})
                  .empty());
}

// A control with a focus node of its own, as a family would have.
class FocusableState final : public ControlImplOf<ButtonSwt, VButton> {
 public:
  // Hands out the node that takes the keyboard focus, so that a focus request for this control's
  // id has something to focus.
  tk::FocusNode* swtFocusNode() override { return &node_; }
  tk::WidgetPtr build(tk::BuildContext& context) override {
    tk::FocusOptions options;
    options.focusNode = &node_;
    // The content goes through wrap, as a family's own build would do it. Focus only gets the
    // address of node_, which therefore lives in the state and not in build.
    return wrap(context, tk::make<tk::Focus>(std::move(options), tk::make<tk::SizedBox>(10.0, 10.0)));
  }
  tk::FocusNode node_{"focusable"};
};

class FocusableSwt final : public ButtonSwt {
 public:
  using ButtonSwt::ButtonSwt;
  std::unique_ptr<tk::State> createState() const override { return std::make_unique<FocusableState>(); }
};

TEST_F(ControlInput, AFocusRequestIsSeenAtOnceAndClaimedWhenItsControlMounts) {
  // Has to come before the host sends, or nobody would be listening on the focus channel.
  FocusRequests::listen();
  host.send(testhost::frameOn(channel::kSwtTesselFocus, testhost::tagged(TaggedMap{{"seq", 7}, {"id", 12}})));
  const auto seen = awaitFrames({217}, 1);
  ASSERT_EQ(seen.size(), 1u);
  // The answer repeats the sequence number alone. It comes although no control with id 12 exists
  // yet; the request stays pending until one mounts.
  EXPECT_EQ(seen[0].body, testhost::tagged(TaggedMap{{"seq", 7}}));
  EXPECT_EQ(FocusRequests::instance().pendingId(), 12);

  auto model = std::make_shared<VButton>();
  model->id = 12;
  view_->setContent(tk::make<FocusableSwt>(model, nullptr));
  pump();
  auto* state = dynamic_cast<FocusableState*>(buttonState(12));
  ASSERT_NE(state, nullptr);
  // The mounting control has taken the request, so it is no longer pending. The focus itself is
  // checked after one more frame.
  EXPECT_FALSE(FocusRequests::instance().pendingId());
  pump();
  EXPECT_TRUE(state->node_.hasFocus());
}

TEST_F(ControlInput, AFocusedControlGoingAwayHandsFocusToOneOfTheSameId) {
  auto first = std::make_shared<VButton>();
  first->id = 12;
  auto second = std::make_shared<VButton>();
  second->id = 12;
  // The keys tell the two apart when the stack is rebuilt with b alone. Matched by position
  // instead, b's widget would take over the first state, and the control that has the focus would
  // not go away.
  const tk::WidgetPtr a = tk::make<FocusableSwt>(first, tk::make<tk::ValueKey<int>>(1));
  const tk::WidgetPtr b = tk::make<FocusableSwt>(second, tk::make<tk::ValueKey<int>>(2));
  view_->setContent(tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{a, b}));
  pump();
  std::vector<FocusableState*> states;
  view_->rootElement().visitDescendants([&](tk::Element& e) {
    if (auto* se = dynamic_cast<tk::StatefulElement*>(&e))
      if (auto* s = dynamic_cast<FocusableState*>(&se->state())) states.push_back(s);
    return true;
  });
  ASSERT_EQ(states.size(), 2u);
  states[0]->node_.requestFocus();
  pump();
  ASSERT_TRUE(states[0]->node_.hasFocus());
  // The state of the first control goes away with the next content, so from here on only the
  // second pointer may be used.
  FocusableState* successor = states[1];
  view_->setContent(tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{b}));
  pump();
  EXPECT_TRUE(successor->node_.hasFocus());
}

}  // namespace
}  // namespace kestrel
