// A raw pointer listener: a hit-test target that hands the pointer events
// reaching it to callbacks, outside any gesture arena. How its owner takes
// part in hit testing is the owner's HitTestBehavior.
#pragma once

#include <functional>

#include "toolkit/gestures/hit_test.h"

namespace tk {

// deferToChild: hit only where a child is hit; opaque: hit in its whole
// area and hides what lies behind; translucent: hit in its whole area and
// lets what lies behind be hit as well.
enum class HitTestBehavior { deferToChild, opaque, translucent };

struct PointerListenerCallbacks {
  using Callback = std::function<void(const PointerEvent&)>;
  Callback onPointerDown;
  Callback onPointerMove;
  Callback onPointerUp;
  Callback onPointerCancel;
  Callback onPointerHover;
  Callback onPointerSignal;
  Callback onPointerPanZoomStart;
  Callback onPointerPanZoomUpdate;
  Callback onPointerPanZoomEnd;
};

class PointerListener : public HitTestTarget, public PointerListenerCallbacks {
 public:
  void handleEvent(const PointerEvent& event, const HitTestEntry& entry) override;
};

}  // namespace tk
