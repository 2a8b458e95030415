// Boxes that take part in pointer input.
//
// RenderProxyBoxWithHitTestBehavior decides how a box is hit: deferToChild
// only where a child is hit, opaque in its whole area (hiding what lies
// behind), translucent in its whole area while letting what lies behind be
// hit too. RenderPointerListener hands the raw pointer events reaching it to
// its listener's callbacks; RenderMouseRegion puts its mouse region on the
// hit path (opaque regions hide the regions behind them).
#pragma once

#include "toolkit/gestures/mouse_tracker.h"
#include "toolkit/gestures/pointer_listener.h"
#include "toolkit/rendering/proxy_box.h"

namespace tk {

class RenderProxyBoxWithHitTestBehavior : public RenderProxyBox {
 public:
  explicit RenderProxyBoxWithHitTestBehavior(HitTestBehavior behavior) : behavior_(behavior) {}
  HitTestBehavior behavior() const { return behavior_; }
  void setBehavior(HitTestBehavior behavior) { behavior_ = behavior; }

  bool hitTest(HitTestResult& result, Offset position) override;

 protected:
  bool hitTestSelf(Offset /*position*/) override { return behavior_ == HitTestBehavior::opaque; }
  // Puts this box's target on the path.
  virtual void addToPath(HitTestResult& result) { result.add(*this); }

 private:
  HitTestBehavior behavior_;
};

class RenderPointerListener final : public RenderProxyBoxWithHitTestBehavior {
 public:
  explicit RenderPointerListener(HitTestBehavior behavior = HitTestBehavior::deferToChild)
      : RenderProxyBoxWithHitTestBehavior(behavior) {}
  // The callbacks; the owning widget replaces them on each update.
  PointerListener& listener() { return listener_; }

  void handleEvent(const PointerEvent& event, const HitTestEntry& entry) override;

 private:
  PointerListener listener_;
};

class RenderMouseRegion final : public RenderProxyBoxWithHitTestBehavior {
 public:
  explicit RenderMouseRegion(bool opaque = true)
      : RenderProxyBoxWithHitTestBehavior(opaque ? HitTestBehavior::opaque : HitTestBehavior::translucent) {}
  void setOpaque(bool opaque) { setBehavior(opaque ? HitTestBehavior::opaque : HitTestBehavior::translucent); }
  bool opaque() const { return behavior() == HitTestBehavior::opaque; }
  // The region's callbacks, cursor and validity.
  MouseTrackerAnnotation& annotation() { return annotation_; }

  void dispose() override;

 protected:
  void addToPath(HitTestResult& result) override { result.add(annotation_); }

 private:
  MouseTrackerAnnotation annotation_;
};

}  // namespace tk
