#include "kestrel/src/dialogs/hover_tip.h"

#include "kestrel/src/tooltips/control_tooltip.h"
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
      if (!tip_.shown()) wait(e.position);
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
    tip_.wait(*this, widget().wait, [this, at] {
      if (auto* overlay = ControlOverlayState::of(context())) tip_.show(*overlay, pointerTooltip(widget().text, at));
    });
  }
  void hide() { tip_.hide(); }

  OverlayTip tip_;
};

}  // namespace

std::unique_ptr<tk::State> HoverTip::createState() const { return std::make_unique<HoverTipState>(); }

}  // namespace kestrel
