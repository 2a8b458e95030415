// The SWT ProgressBar: a bordered track filled to the host's value, or with
// INDETERMINATE a segment that moves for as long as the style holds. It
// takes no input and sends nothing.
#pragma once

#include <memory>

#include "kestrel/src/controls/control_tessel.h"
#include "kestrel/src/live/live_widgets.h"
#include "toolkit/animation/animation_controller.h"

namespace kestrel {

class ProgressBarImpl : public ControlImplOf<ProgressBarSwt, VProgressBar> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override;
  // Hover, press and animation repaint this control alone.
  bool drawsInOwnLayer() const override { return true; }
  void dispose() override;
  // The filled share of the track.
  double fraction();
  bool animating() const { return controller_ && controller_->isAnimating(); }

 private:
  void runIndeterminate(bool on);

  std::shared_ptr<tk::AnimationController> controller_;
  std::optional<tk::ListenerId> listener_;
  int parity_ = 0;
};

}  // namespace kestrel
