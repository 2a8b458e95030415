// The SWT Scale: a track with a round thumb and tick marks, horizontal or
// vertical. While the user drags, the dragged value shows at once and every
// change of its whole value is sent as Selection (88); the shown value
// stays until the host reports the last value sent, reports one never sent,
// or a second passes without a change. A press and release that changes
// nothing sends one Selection with the model's value.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "kestrel/src/controls/control_tessel.h"
#include "kestrel/src/families/labels/label_tessel.h"
#include "kestrel/src/live/live_widgets.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/services/focus.h"

namespace kestrel {

// Horizontal geometry of a Scale whose track runs along length L: the
// track spans [12, L - 12].
struct ScaleGeometry {
  double length = 0;
  double minimum = 0;
  double maximum = 100;
  bool still() const { return !(maximum - minimum > 0) || !(length > 24); }
  double centreOf(double value) const;
  double valueAt(double x) const;
  double startMargin(double hostValue) const;
  double endMargin(double hostValue) const;
};

class ScaleImpl : public ControlImplOf<ScaleSwt, VScale> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override;
  // Hover, press and animation repaint this control alone.
  bool drawsInOwnLayer() const override { return true; }
  void setValue(const VWidget& current) override;
  void dispose() override;
  tk::FocusNode* swtFocusNode() override { return focusNode_.get(); }
  // The value drawn: the dragged one while shown, else the host's, clamped.
  double shownValue();
  const std::vector<int64_t>& unconfirmed() const { return unconfirmed_; }

 private:
  ScaleGeometry geometry();
  double hostValue();
  void onDown(const tk::PointerEvent& down);
  void onMove(const tk::PointerEvent& move);
  void onUp(const tk::PointerEvent& up);
  void handleChanged(double value);
  void handleChangeEnd();
  void settle();
  void sendSelection(std::optional<int64_t> index, int64_t stateMask);

  std::unique_ptr<tk::FocusNode> focusNode_ = std::make_unique<tk::FocusNode>("Scale");
  bool changed_ = false;
  bool pressed_ = false;
  bool margin_ = false;
  bool dragging_ = false;
  bool hovered_ = false;
  // The thumb's hover look blends in and out.
  tk::AnimationController hoverBlend_{0};
  std::optional<tk::ListenerId> hoverListener_;
  double grabOffset_ = 0;
  std::optional<double> shown_;
  std::vector<int64_t> unconfirmed_;
  std::optional<int64_t> lastHost_;
  tk::TimerHandle settleTimer_;
  FocusReport focus_;
  tk::Lifetime life_;
};

}  // namespace kestrel
