// GestureDetector through real render objects on the fake clock: a tap, a
// drag that beats the tap, and recognisers following the configuration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"

namespace tk {
namespace {

using testing::Harness;

// Drives a GestureDetector by hand: show() lays it out in a pumped frame, send() feeds the
// dispatcher pointer events stamped with the fake clock, and the callbacks write to the log
// through note(). Time passes only when a test advances the loop, so exact log entries can be
// compared. A test must call show() before send(), since a press needs laid-out boxes to hit.
class GestureDetectorTest : public ::testing::Test {
 protected:
  // Only a down takes a new pointer id; the moves and the up that follow reuse it, which ties them
  // into one gesture.
  void send(PointerEventType type, Offset position, Offset delta = {}) {
    if (type == PointerEventType::down) ++pointer_;
    const bool down = type == PointerEventType::down || type == PointerEventType::move;
    PointerDispatcher::instance().handlePointerEvent(PointerEvent::make({.type = type,
                                                                         .timeStamp = h.loop().nowMicros(),
                                                                         .pointer = pointer_,
                                                                         .kind = PointerDeviceKind::touch,
                                                                         .position = position,
                                                                         .delta = delta,
                                                                         .buttons = down ? kPrimaryButton : 0,
                                                                         .down = down}));
  }
  // Integer division drops any part of a millisecond, so 50'000 µs logs as "50ms".
  void note(const std::string& what) { log.push_back(std::to_string(h.loop().nowMicros() / 1000) + "ms " + what); }

  // The detector's box sits at (50, 50) under a 2x scale.
  void show(GestureDetector::Callbacks callbacks) {
    // Positions in the view map to the detector as (p - 50) / 2 on each axis. Opaque hit testing
    // lets the detector take presses although its child is an empty box.
    h.show(make<Stack>(std::vector<WidgetPtr>{make<Positioned>(
        Positioned::Edges{50.0, 50.0, std::nullopt, std::nullopt, 100.0, 100.0},
        make<Transform>(Matrix::scaling(2, 2), make<GestureDetector>(std::move(callbacks), make<SizedBox>(40.0, 40.0),
                                                                     HitTestBehavior::opaque)))}));
  }

  // The harness's default height of 100 would cut off the scaled box, which starts at 50.
  Harness h{{200, 200}};
  std::vector<std::string> log;
  std::int64_t pointer_ = 0;
};

TEST_F(GestureDetectorTest, TapAndDragThroughRenderObjects) {
  Offset dragged;
  show({.onTapDown =
            [&](const TapDownDetails& d) {
              note("tapDown " + std::to_string(int(d.localPosition.dx)) + "," +
                   std::to_string(int(d.localPosition.dy)));
            },
        .onTap = [&] { note("tap"); },
        .onTapCancel = [&] { note("tapCancel"); },
        .pan = {.onStart = [&](const DragStartDetails&) { note("panStart"); },
                .onUpdate = [&](const DragUpdateDetails& d) { dragged += d.delta; },
                .onEnd = [&](const DragEndDetails&) { note("panEnd"); }}});

  // (70, 90) is 20 and 40 from the box's corner, halved by the scale to the local 10,20 in the
  // log.
  send(PointerEventType::down, {70, 90});
  h.loop().advance(50'000);
  send(PointerEventType::up, {70, 90});
  h.loop().advance(500'000);
  EXPECT_EQ(log, (std::vector<std::string>{"50ms tapDown 10,20", "50ms tap"}));

  log.clear();
  send(PointerEventType::down, {70, 90});
  h.loop().advance(20'000);
  // The clock stands at 570 ms for the first move. The pan starts on the second, at 580 ms and 20
  // px of travel, and the up comes at 620 ms.
  for (int i = 1; i <= 5; ++i) {
    send(PointerEventType::move, {70.0 + 10 * i, 90}, {10, 0});
    h.loop().advance(10'000);
  }
  send(PointerEventType::up, {120, 90});
  // The tap gives up past its slop before it told of a down; the pan, left
  // alone in the arena, wins there.
  EXPECT_EQ(log, (std::vector<std::string>{"580ms panStart", "620ms panEnd"}));
  EXPECT_GT(dragged.dx, 0);
  EXPECT_EQ(dragged.dy, 0);

  // A press outside the box reaches no recogniser.
  log.clear();
  send(PointerEventType::down, {10, 10});
  send(PointerEventType::up, {10, 10});
  // Gives a callback that fires on a delay time to reach the log before it is checked.
  h.loop().advance(500'000);
  EXPECT_TRUE(log.empty());
}

TEST_F(GestureDetectorTest, RecognizersFollowTheConfiguration) {
  show({.onTap = [&] { note("first"); }});
  send(PointerEventType::down, {60, 60});
  send(PointerEventType::up, {60, 60});
  // Shows a new configuration in the same place. The clock is still at 0, so the long press is
  // logged at 500 ms.
  show({.onLongPress = [&] { note("longPress"); }});
  send(PointerEventType::down, {60, 60});
  h.loop().advance(600'000);
  send(PointerEventType::up, {60, 60});
  EXPECT_EQ(log, (std::vector<std::string>{"0ms first", "500ms longPress"}));
}

}  // namespace
}  // namespace tk
