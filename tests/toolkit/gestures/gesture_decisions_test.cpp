// Which gesture wins for a pointer sequence, with a tap, a double-tap, a pan
// and a long-press recogniser competing on one target, on the fake clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/embedder/engine.h"
#include "toolkit/gestures/drag.h"
#include "toolkit/gestures/long_press.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/gestures/tap.h"

namespace tk {
namespace {

struct Step {
  int atMs;  // absolute time of the event
  PointerEventType type;
  double x, y;
};

// One row of the table. The buttons come last with a default, so only a row for another button has
// to name them.
struct Case {
  const char* name;
  PointerDeviceKind kind;
  std::vector<Step> steps;
  std::vector<std::string> expected;
  std::int64_t buttons = kPrimaryButton;
};

// Offers just the press to the recognisers; moves and releases that reach this target are ignored,
// so the recognisers must follow the pointer by other means.
class Target : public HitTestTarget {
 public:
  std::vector<GestureRecognizer*> recognizers;
  void handleEvent(const PointerEvent& event, const HitTestEntry&) override {
    if (event.type != PointerEventType::down) return;
    for (GestureRecognizer* r : recognizers) r->addPointer(event);
  }
};

// All four recognisers write to one log stamped with the fake time, so a row checks which gesture
// won, when, and what the losers reported. GoogleTest builds a new fixture for each row, so the
// log and the moved total start empty.
class GestureDecisions : public testing::TestWithParam<Case> {
 protected:
  GestureDecisions() {
    tap.onTapDown = [this](const TapDownDetails&) { note("tapDown"); };
    tap.onTap = [this] { note("tap"); };
    tap.onTapCancel = [this] { note("tapCancel"); };
    tap.onSecondaryTapDown = [this](const TapDownDetails&) { note("secondaryTapDown"); };
    tap.onSecondaryTap = [this] { note("secondaryTap"); };
    doubleTap.onDoubleTap = [this] { note("doubleTap"); };
    pan.onStart = [this](const DragStartDetails& d) {
      note("dragStart " + std::to_string(int(d.globalPosition.dx)) + "," + std::to_string(int(d.globalPosition.dy)));
    };
    // Updates are summed rather than logged, and the total appears with the end. In mouseDrag the
    // drag starts at x 13 and ends at 60, so it reads 47: the first 3 pixels are not part of it.
    pan.onUpdate = [this](const DragUpdateDetails& d) { moved += d.delta; };
    // Fling here means a rightward velocity at release. In mouseDrag the pointer rests from 300 to
    // 400 ms before the release and reads still.
    pan.onEnd = [this](const DragEndDetails& d) {
      note("dragEnd moved " + std::to_string(int(moved.dx)) + (d.velocity.dx > 0 ? " fling" : " still"));
    };
    longPress.onLongPress = [this] { note("longPress"); };
    target.recognizers = {&tap, &doubleTap, &pan, &longPress};
    // The position is ignored, so a press anywhere hits the target, including the one at x 150 in
    // secondTapTooFar.
    PointerDispatcher::instance().setHitTester(
        [this](HitTestResult& result, Offset, std::int64_t) { result.add(target); });
  }

  void note(const std::string& what) { log.push_back(std::to_string(engine.loop().nowMicros() / 1000) + "ms " + what); }

  // Members are built in this order and destroyed in reverse, so the engine and its scope exist
  // before the recognisers and outlast them.
  Engine engine{{}, ClockMode::fake};
  Engine::Scope scope{engine};
  TapGestureRecognizer tap;
  DoubleTapGestureRecognizer doubleTap;
  PanGestureRecognizer pan;
  LongPressGestureRecognizer longPress;
  Target target;
  Offset moved;
  std::vector<std::string> log;
};

TEST_P(GestureDecisions, Sequence) {
  const Case& c = GetParam();
  Loop& loop = engine.loop();
  std::int64_t pointer = 0;
  Offset at;
  for (const Step& s : c.steps) {
    // Step times are absolute but advance takes a difference. Timers due in between fire before
    // the event: in secondTapTooLate the first tap is logged at 350 ms, while the clock moves from
    // 50 to 500.
    loop.advance(s.atMs * 1000 - loop.nowMicros());
    const bool down = s.type == PointerEventType::down || s.type == PointerEventType::move;
    // Each press gets a new number that its moves and release share, so the two taps of a double
    // tap are pointers 1 and 2.
    if (s.type == PointerEventType::down) ++pointer;
    const Offset to{s.x, s.y};
    PointerDispatcher::instance().handlePointerEvent(PointerEvent::make({
        .type = s.type,
        .timeStamp = loop.nowMicros(),
        .pointer = pointer,
        .kind = c.kind,
        .position = to,
        .delta = s.type == PointerEventType::move ? to - at : Offset{},
        .buttons = down ? c.buttons : 0,
        .down = down,
    }));
    // Kept after every event, so a move's delta runs from the previous event: in mouseDrag 3, then
    // 27, then 20.
    at = to;
    loop.runUntilIdle();
  }
  // Two more seconds let the pending timers run out before the log is compared; quickTap's last
  // step is at 50 ms but its tap comes at 350.
  loop.advance(2'000'000);
  EXPECT_EQ(log, c.expected);
}

using T = PointerEventType;
constexpr auto mouse = PointerDeviceKind::mouse;
constexpr auto touch = PointerDeviceKind::touch;

// The times follow from the steps: a lone tap is settled 300 ms after its release, so 150 gives
// 450 and 50 gives 350. A release before 100 ms leaves tapDown to be logged together with the tap.
// A second press that cannot make a double tap settles the first tap at once, at 200 ms when too
// far and at 30 ms when too soon. The row's name becomes part of the test name, so it must be
// unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, GestureDecisions,
    testing::Values(
        // A tap waits for the double-tap timeout; its down shows after the press timeout.
        Case{"tap", mouse, {{0, T::down, 10, 10}, {150, T::up, 10, 10}}, {"100ms tapDown", "450ms tap"}},
        Case{"quickTap", mouse, {{0, T::down, 10, 10}, {50, T::up, 10, 10}}, {"350ms tapDown", "350ms tap"}},
        Case{"doubleTap",
             mouse,
             {{0, T::down, 10, 10}, {50, T::up, 10, 10}, {200, T::down, 12, 10}, {250, T::up, 12, 10}},
             {"250ms doubleTap"}},
        Case{"secondTapTooLate",
             mouse,
             {{0, T::down, 10, 10}, {50, T::up, 10, 10}, {500, T::down, 10, 10}, {550, T::up, 10, 10}},
             {"350ms tapDown", "350ms tap", "850ms tapDown", "850ms tap"}},
        Case{"secondTapTooFar",
             mouse,
             {{0, T::down, 10, 10}, {50, T::up, 10, 10}, {200, T::down, 150, 10}, {250, T::up, 150, 10}},
             {"200ms tapDown", "200ms tap", "550ms tapDown", "550ms tap"}},
        Case{"secondTapTooSoon",
             mouse,
             {{0, T::down, 10, 10}, {10, T::up, 10, 10}, {30, T::down, 10, 10}, {60, T::up, 10, 10}},
             {"30ms tapDown", "30ms tap", "360ms tapDown", "360ms tap"}},
        Case{"mouseDrag",
             mouse,
             {{0, T::down, 10, 10},
              {20, T::move, 13, 10},
              {40, T::move, 40, 10},
              {300, T::move, 60, 10},
              {400, T::up, 60, 10}},
             {"20ms dragStart 13,10", "400ms dragEnd moved 47 still"}},
        Case{"touchJitterIsStillATap",
             touch,
             {{0, T::down, 10, 10}, {30, T::move, 20, 10}, {60, T::up, 20, 10}},
             {"360ms tapDown", "360ms tap"}},
        // Past the tap slop but short of the pan slop: the pan is left alone and wins.
        Case{"touchPastTapSlopLeavesPan",
             touch,
             {{0, T::down, 10, 10}, {20, T::move, 35, 10}, {60, T::up, 35, 10}},
             {"20ms dragStart 35,10", "60ms dragEnd moved 0 fling"}},
        Case{"touchFling",
             touch,
             {{0, T::down, 0, 0},
              {10, T::move, 40, 0},
              {20, T::move, 80, 0},
              {30, T::move, 120, 0},
              {40, T::up, 120, 0}},
             {"10ms dragStart 40,0", "40ms dragEnd moved 80 fling"}},
        // Only the tap takes a secondary press, so it wins at once.
        Case{"secondaryTap",
             mouse,
             {{0, T::down, 10, 10}, {50, T::up, 10, 10}},
             {"0ms secondaryTapDown", "50ms secondaryTap"},
             kSecondaryButton},
        Case{"longPress",
             touch,
             {{0, T::down, 10, 10}, {700, T::up, 10, 10}},
             {"100ms tapDown", "500ms tapCancel", "500ms longPress"}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tk
