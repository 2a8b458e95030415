#include "kestrel/src/dialogs/hover_tip.h"

#include <optional>

#include "kestrel/src/tooltips/control_tooltip.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace {

class HoverTipState final : public tk::StateOf<HoverTip> {
 public:
  void dispose() override { hide(); }
  tk::WidgetPtr build(tk::BuildContext&) override {
    tk::MouseRegion::Callbacks region;
    region.onEnter = [this](const tk::PointerEvent& e) { wait(e.position); };
    region.onHover = [this](const tk::PointerEvent& e) {
      if (!shown_) wait(e.position);
    };
    region.onExit = [this](const tk::PointerEvent&) { hide(); };
    tk::WidgetPtr child = widget().child;
    if (widget().pressHides) {
      tk::Listener::Callbacks presses;
      presses.onPointerDown = [this](const tk::PointerEvent&) { hide(); };
      child = tk::make<tk::Listener>(std::move(presses), std::move(child), tk::HitTestBehavior::translucent);
    }
    return tk::make<tk::MouseRegion>(region, std::move(child), std::nullopt, false);
  }

 private:
  void wait(tk::Offset at) {
    if (timer_) timer_->cancel();
    std::weak_ptr<tk::State> self = weak_from_this();
    timer_ = tk::Loop::current().startTimer(widget().wait, [self, at] {
      const auto state = std::static_pointer_cast<HoverTipState>(self.lock());
      if (!state || !state->mounted() || state->shown_) return;
      if (auto* overlay = ControlOverlayState::of(state->context())) {
        state->shown_ = overlay->insert(pointerTooltip(state->widget().text, at));
        state->overlay_ = overlay->weak_from_this();
      }
    });
  }
  void hide() {
    if (timer_) timer_->cancel();
    timer_.reset();
    const auto overlay = std::static_pointer_cast<ControlOverlayState>(overlay_.lock());
    if (shown_ && overlay && overlay->mounted()) overlay->remove(*shown_);
    shown_.reset();
    overlay_.reset();
  }

  tk::TimerHandle timer_;
  std::optional<int64_t> shown_;
  std::weak_ptr<tk::State> overlay_;
};

}  // namespace

std::unique_ptr<tk::State> HoverTip::createState() const { return std::make_unique<HoverTipState>(); }

}  // namespace kestrel
