// The SWT ToolTip: a balloon card (icon, bold title, message) at the
// host's location, fading and sliding in over 180 ms and out over 280 ms.
// A primary press on it dismisses it and sends Selection with BUTTON1 as
// state mask; it stays hidden until the host sets visible to false again.
// Its owner (the Display root, a shell) keys it by its showing serial, so
// a ToolTip shown again starts afresh.
#pragma once

#include <memory>

#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/live/widget_swt.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/foundation/lifetime.h"

namespace kestrel {

class ToolTipImpl : public WidgetSwtStateOf<ToolTipSwt, VToolTip> {
 public:
  static constexpr int64_t kButton1 = 524288;
  static constexpr int64_t kIconError = 1, kIconInformation = 2, kIconWarning = 8, kBalloon = 0x1000;

  void initState() override;
  void dispose() override;
  void extraSetState() override;
  tk::WidgetPtr build(tk::BuildContext& context) override;

  bool inTree() const { return inTree_; }
  bool shown() const { return shown_; }
  double opacity() const { return fade_ ? fade_->value() : 0; }

 private:
  bool effectiveVisible() { return state().visible.value_or(false) && !dismissed_; }
  void showAfterNextFrame();
  void setShown(bool shown);
  void onPress();

  bool inTree_ = false, shown_ = false, dismissed_ = false, wasVisible_ = false;
  std::unique_ptr<tk::AnimationController> fade_;
  tk::ListenerId fadeListener_ = 0;
  double height_ = 0;
  tk::GlobalKeyPtr cardKey_ = std::make_shared<const tk::GlobalKey>();
  tk::Lifetime life_;
};

}  // namespace kestrel
