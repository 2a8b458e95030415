// Drag and drop inside one window, end to end: the test host sends a Shell
// content of a Label that is a drag source and composites that are drop
// targets over a real socket; synthetic pointer and keys drag the Label
// and the host reads the SWT events, on the loop's fake clock.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/swt_round.h"
#include "kestrel/src/controls/control_tessel.h"
#include "kestrel/src/controls/dnd_session.h"
#include "kestrel/src/controls/dnd_utils.h"
#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "tests/kestrel/src/controls/host_fixture.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

using testing::RecordBytes;
using testing::rect;
using testing::WireMessage;
using tk::PointerEventType;
using F = testhost::Frame;

constexpr int64_t kRootId = 1, kTargetId = 2, kInnerId = 4, kLabelId = 3;
constexpr int64_t kDropTarget = 40, kInnerDropTarget = 41, kDragSource = 50;

// A root composite (no target) holds the Label at (10, 10) and, at (100, 0),
// a 200 x 150 composite that is DropTarget 40; inside it, at (100, 80), a
// 60 x 40 composite that is DropTarget 41.
class Dnd : public testing::HostTest {
 protected:
  void SetUp() override {
    testing::HostTest::SetUp();
    registerWidgetOps();
  }

  void show(bool inner = false) {
    RecordBytes root;
    root.field(1025).varint(3).ref(kLabelId).ref(kTargetId);
    rect(root, 0, 0, 400, 300);
    RecordBytes target;
    if (inner) target.field(1025).varint(2).ref(kInnerId);
    rect(target, 100, 0, 200, 150);
    target.field(1159).byte(1).zigzag(kDropTarget);
    RecordBytes label;
    rect(label, 10, 10, 80, 20);
    label.field(1157).byte(1);  // a DragSource
    label.field(1158).byte(1).zigzag(kDragSource);
    label.field(2945).string("Drag me");
    WireMessage message;
    message.whole(type::kComposite, kRootId, 1, root).whole(type::kLabel, kLabelId, 1, label);
    if (inner) {
      RecordBytes nested;
      rect(nested, 100, 80, 60, 40);
      nested.field(1159).byte(1).zigzag(kInnerDropTarget);
      message.whole(type::kComposite, kInnerId, 1, nested);
    }
    message.whole(type::kComposite, kTargetId, 1, target);
    sendModels(message, type::kComposite, kRootId);
    view_->setContent(tk::make<ControlOverlay>(
        tk::make<tk::Align>(tk::Alignment::topLeft(), mapWidgetFromValue(modelAt(type::kComposite, kRootId)))));
    pump();
  }

  // Presses on the Label and moves 5 px: the drag starts.
  void startDrag() {
    pointer(PointerEventType::down, {20, 15}, tk::kPrimaryButton);
    pointer(PointerEventType::move, {23, 15}, tk::kPrimaryButton);
    pointer(PointerEventType::move, {25, 15}, tk::kPrimaryButton);
  }
  void moveTo(tk::Offset at) { pointer(PointerEventType::move, at, tk::kPrimaryButton); }
  void release(tk::Offset at) { pointer(PointerEventType::up, at); }
  void verdict(bool doit) {
    host.send(testhost::frameTo(type::kLabel, kLabelId, channel::kDragDetectDragStartResult,
                                testhost::tagged(TaggedMap{{"doit", doit}})));
  }
  void answer(int64_t target, int64_t detail, int64_t feedback) {
    host.send(testhost::frameTo(type::kDropTarget, target, channel::kDropNegotiationResult,
                                testhost::Record().zigzag(1860, detail).zigzag(1864, feedback).fields()));
  }
  void escape() {
    tk::KeyEvent key;
    key.physicalKey = tk::PhysicalKeyboardKey::escape;
    key.logicalKey = tk::LogicalKeyboardKey::escape;
    tk::HardwareKeyboard::instance().handleKeyEvent(key);
    key.type = tk::KeyEventType::up;
    tk::HardwareKeyboard::instance().handleKeyEvent(key);
    engine_.loop().runUntilIdle();
  }
  bool shown() { return DragSession::instance().shown().has_value(); }
  // Whether the outer target's left edge shows the drop frame.
  bool framed() {
    pump();
    headless().flushPaint();
    return headless().pixel(100, 75) == DropBorders::kColor;
  }
  std::optional<tk::SystemMouseCursor> cursor() { return tk::PointerDispatcher::instance().mouseTracker().cursorOf(0); }

  static std::set<int64_t> dndChannels() { return {23, 26, 28, 29, 31, 32}; }
  // The channels of what the host heard, in order.
  std::vector<int64_t> heard() {
    barrier();
    std::vector<int64_t> out;
    for (const F& f : frames(dndChannels())) out.push_back(f.channel);
    return out;
  }
  static F toTarget(int64_t channel, std::optional<tk::Offset> at, int64_t id = kDropTarget) {
    testhost::Record r;
    if (at) r.zigzag(1885, swtRound(at->dx)).zigzag(1887, swtRound(at->dy));
    return F{channel, type::kDropTarget, id, r.bytes()};
  }
  static F finished() { return F{channel::kDragDragFinished, type::kDragSource, kDragSource, {}}; }
};

TEST_F(Dnd, ALabelDraggedOntoATargetNegotiatesWithTheHostAndDrops) {
  show();
  pointer(PointerEventType::down, {20, 15}, tk::kPrimaryButton);
  moveTo({23, 15});
  EXPECT_TRUE(heard().empty());  // 3 px: nothing yet
  moveTo({24, 15});
  ASSERT_EQ(heard(), (std::vector<int64_t>{26}));
  // No verdict: shown after 400 ms.
  advanceMs(399);
  EXPECT_FALSE(shown());
  advanceMs(1);
  EXPECT_TRUE(shown());
  EXPECT_FALSE(framed());
  moveTo({150, 50});  // (50, 50) in the target
  moveTo({160, 60});
  pump();
  EXPECT_EQ(cursor(), tk::SystemMouseCursor::move);  // entered, not answered yet
  EXPECT_TRUE(framed());
  answer(kDropTarget, dnd::kDropCopy, dnd::kFeedbackScroll);
  ASSERT_TRUE(waitFor([] { return DndDropAnswer::instance().operation().value() == dnd::kDropCopy; }));
  pump();
  moveTo({160, 60});
  EXPECT_EQ(cursor(), tk::SystemMouseCursor::copy);
  // At rest, "over" repeats every 50 ms with the last position ...
  barrier();
  const size_t overs = frames({channel::kDropDragOver}).size();
  advanceMs(50);
  advanceMs(50);
  EXPECT_EQ(awaitFrames({channel::kDropDragOver}, overs + 2).size(), overs + 2);
  EXPECT_EQ(frames({channel::kDropDragOver}).back(), toTarget(31, tk::Offset{60, 60}));
  // ... until an answer without scroll or expand.
  answer(kDropTarget, dnd::kDropCopy, 0);
  ASSERT_TRUE(waitFor([] { return DndSession::instance().stateFor(kDropTarget).feedback == 0; }));
  barrier();
  const size_t stopped = frames({channel::kDropDragOver}).size();
  advanceMs(200);
  barrier();
  EXPECT_EQ(frames({channel::kDropDragOver}).size(), stopped);
  release({161, 62});
  EXPECT_FALSE(framed());
  barrier();
  const std::vector<F> got = frames(dndChannels());
  ASSERT_GE(got.size(), 5u);
  EXPECT_EQ(got[1], toTarget(28, tk::Offset{50, 50}));
  EXPECT_EQ(got[2], toTarget(31, tk::Offset{50, 50}));
  EXPECT_EQ(got[got.size() - 2], toTarget(32, tk::Offset{61, 62}));
  EXPECT_EQ(got.back(), finished());
  EXPECT_FALSE(shown());
  EXPECT_EQ(DndDropAnswer::instance().owner(), nullptr);
}

// How a drag ends without a drop: the channels the host hears from the
// start on, then always dragFinished.
TEST_F(Dnd, DragsThatEndWithoutADropStillFinish) {
  struct Case {
    const char* name;
    std::function<void()> run;
    std::vector<int64_t> heard;
  };
  const std::vector<Case> cases = {
      {"refused in time: no target hears of it",
       [this] {
         verdict(false);
         ASSERT_TRUE(waitFor([] { return DragStartVeto::instance().cancelled(); }));
         moveTo({150, 50});
         EXPECT_FALSE(framed());
         release({150, 50});
       },
       {26, 23}},
      {"refused late: the entered target hears a leave",
       [this] {
         advanceMs(400);
         moveTo({150, 50});
         verdict(false);
         ASSERT_TRUE(waitFor([&] { return !shown(); }));
         moveTo({151, 50});
         release({151, 50});
       },
       {26, 28, 31, 29, 23}},
      {"Escape: a leave and no drop",
       [this] {
         verdict(true);
         ASSERT_TRUE(waitFor([&] { return shown(); }));
         moveTo({150, 50});
         EXPECT_TRUE(framed());
         escape();
         EXPECT_FALSE(shown());
         EXPECT_FALSE(framed());
         moveTo({151, 50});
         release({151, 50});
       },
       {26, 28, 31, 29, 23}},
      {"released over no target",
       [this] {
         verdict(true);
         moveTo({50, 200});
         release({50, 200});
       },
       {26, 23}},
  };
  for (const Case& c : cases) {
    const size_t before = heard().size();
    show();
    startDrag();
    c.run();
    std::vector<int64_t> got = heard();
    got.erase(got.begin(), got.begin() + static_cast<long>(before));
    EXPECT_EQ(got, c.heard) << c.name;
    EXPECT_FALSE(EscapeCancelsDrag::instance().armed()) << c.name;
    view_->setContent(tk::make<tk::SizedBox>(0.0, 0.0));
    pump();
  }
}

TEST_F(Dnd, NestedTargetsTheCursorFollowsTheFirstEnteredAndAnAnswerBeforeTheMountWaits) {
  // Held: no target of id 41 is mounted yet.
  answer(kInnerDropTarget, dnd::kDropLink, 0);
  show(/*inner=*/true);
  ASSERT_TRUE(waitFor([] { return DndSession::instance().answered(kInnerDropTarget); }));
  EXPECT_EQ(DndSession::instance().stateFor(kInnerDropTarget).detail, dnd::kDropLink);
  startDrag();
  verdict(true);
  ASSERT_TRUE(waitFor([&] { return shown(); }));
  moveTo({150, 50});  // the outer target
  answer(kDropTarget, dnd::kDropCopy, 0);
  ASSERT_TRUE(waitFor([] { return DndDropAnswer::instance().operation().value() == dnd::kDropCopy; }));
  moveTo({220, 100});  // the inner one, inside the outer
  // Entering cleared the answer of an earlier drag.
  EXPECT_EQ(DndSession::instance().stateFor(kInnerDropTarget), DndNegotiationState{});
  // The outer one stays entered and keeps the cursor against the inner's answer.
  answer(kInnerDropTarget, dnd::kDropLink, 0);
  ASSERT_TRUE(waitFor([] { return DndSession::instance().stateFor(kInnerDropTarget).detail == dnd::kDropLink; }));
  pump();
  moveTo({221, 100});
  EXPECT_EQ(cursor(), tk::SystemMouseCursor::copy);
  answer(kDropTarget, dnd::kDropMove, 0);
  ASSERT_TRUE(waitFor([] { return DndDropAnswer::instance().operation().value() == dnd::kDropMove; }));
  // Out of the inner one and back: the outer one never left.
  moveTo({120, 100});
  moveTo({222, 101});
  pump();
  EXPECT_EQ(cursor(), tk::SystemMouseCursor::move);
  release({222, 101});
  barrier();
  // The inner one takes the drop, the outer one hears a leave; each entered once per stay.
  std::vector<F> got;
  for (const F& f : frames({channel::kDropDragEnter, channel::kDropDragLeave, channel::kDropDrop})) got.push_back(f);
  const std::vector<F> want = {
      toTarget(28, tk::Offset{50, 50}),
      toTarget(28, tk::Offset{20, 20}, kInnerDropTarget),
      toTarget(29, std::nullopt, kInnerDropTarget),
      toTarget(28, tk::Offset{22, 21}, kInnerDropTarget),
      toTarget(32, tk::Offset{22, 21}, kInnerDropTarget),
      toTarget(29, std::nullopt),
  };
  EXPECT_EQ(got, want);
  EXPECT_EQ(frames({channel::kDragDragFinished}).size(), 1u);
  EXPECT_EQ(DndDropAnswer::instance().owner(), nullptr);
}

TEST(DndDropAnswerAlone, TheFirstTargetEnteredOwnsTheCursorUntilItLeaves) {
  tk::Engine engine({}, tk::ClockMode::fake);
  tk::Engine::Scope scope(engine);
  DndDropAnswer& answer = DndDropAnswer::instance();
  const int outer = 0, inner = 0;
  answer.enter(&outer, dnd::kDropTargetMove);
  answer.enter(&inner, dnd::kDropTargetMove);
  answer.update(&inner, dnd::kDropCopy);
  EXPECT_EQ(answer.operation().value(), dnd::kDropTargetMove);
  answer.update(&outer, dnd::kDropLink);
  answer.leave(&inner);
  EXPECT_EQ(answer.operation().value(), dnd::kDropLink);
  answer.leave(&outer);
  EXPECT_EQ(answer.owner(), nullptr);
  EXPECT_EQ(answer.operation().value(), 0);
  // Copy before link before move; nothing else drops.
  const std::pair<int64_t, tk::SystemMouseCursor> cursors[] = {
      {dnd::kDropCopy | dnd::kDropLink, tk::SystemMouseCursor::copy},
      {dnd::kDropLink | dnd::kDropMove, tk::SystemMouseCursor::alias},
      {dnd::kDropMove, tk::SystemMouseCursor::move},
      {dnd::kDropTargetMove, tk::SystemMouseCursor::move},
      {0, tk::SystemMouseCursor::noDrop},
      {8, tk::SystemMouseCursor::noDrop},
  };
  for (const auto& [bits, cursor] : cursors) EXPECT_EQ(DndDropAnswer::cursorFor(bits), cursor) << bits;
}

}  // namespace
}  // namespace kestrel
