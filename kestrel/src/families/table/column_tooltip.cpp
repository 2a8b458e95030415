/*
 * Wraps a header cell in a stateful widget that follows the pointer and drives one overlay tip.
 * Entering or moving starts the wait, whose callback shows the tip at the last position handed
 * over. Leaving, pressing, a changed text and disposal go through the same hide step, and a flag
 * set by a press holds back further waits.
 */
#include "kestrel/src/families/table/column_tooltip.h"

#include <chrono>
#include <memory>
#include <utility>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "toolkit/gestures/pointer_listener.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel::column_tooltip {
namespace {

class ColumnToolTip final : public tk::StatefulWidget {
 public:
  ColumnToolTip(std::u16string text, tk::WidgetPtr child) : text(std::move(text)), child(std::move(child)) {}
  std::unique_ptr<tk::State> createState() const override;
  const std::u16string text;
  const tk::WidgetPtr child;
};

class ColumnToolTipState final : public tk::StateOf<ColumnToolTip> {
 public:
  // Ends a pending wait or shown tip with the state, since the wait's callback holds a bare this.
  void dispose() override { hide(); }
  void didUpdateWidget(const tk::StatefulWidget& old) override {
    // A shown tip keeps its text; a new text shows at the next rest.
    if (static_cast<const ColumnToolTip&>(old).text != widget().text) hide();
  }
  tk::WidgetPtr build(tk::BuildContext&) override {
    tk::MouseRegion::Callbacks region;
    region.onEnter = [this](const tk::PointerEvent& e) { wait(e.position); };
    region.onHover = [this](const tk::PointerEvent& e) {
      // Moves before the tip shows hand over the newest position; once it is shown, moves leave it
      // where it is.
      if (!tip_.shown()) wait(e.position);
    };
    region.onExit = [this](const tk::PointerEvent&) { hide(); };
    tk::Listener::Callbacks press;
    press.onPointerDown = [this](const tk::PointerEvent&) {
      hide();
      // Must follow hide(), which clears the flag; the other way round the next move would start a
      // new wait.
      dismissed_ = true;
    };
    return tk::make<tk::Listener>(press, tk::make<tk::MouseRegion>(region, widget().child, std::nullopt, false),
                                  tk::HitTestBehavior::translucent);
  }

 private:
  void wait(tk::Offset global) {
    if (dismissed_) return tip_.stopWaiting();
    const tk::Micros delay = std::chrono::duration_cast<std::chrono::microseconds>(hoverDelay()).count();
    tip_.wait(*this, delay, [this, global] { show(global); });
  }
  void show(tk::Offset global) {
    ControlOverlayState* overlay = ControlOverlayState::of(context());
    if (overlay == nullptr || tip_.shown()) return;
    // The overlay places the tip in its own coordinates. Without an attached box or an invertible
    // transform the global point is used as it is.
    tk::Offset at = global;
    if (const auto* box = overlay->context().renderObject(); box != nullptr && box->attached()) {
      if (const auto inverse = box->getTransformTo(nullptr).invert()) at = inverse->mapPoint(global);
    }
    tip_.show(*overlay, pointerTooltip(widget().text, at));
  }
  void hide() {
    tip_.hide();
    // Leaving lets the next visit show the tip again.
    dismissed_ = false;
  }

  OverlayTip tip_;
  // A press took the tip away: it stays away until the pointer leaves.
  bool dismissed_ = false;
};

// Defined down here because make_unique needs the complete state class, which itself names
// ColumnToolTip.
std::unique_ptr<tk::State> ColumnToolTip::createState() const { return std::make_unique<ColumnToolTipState>(); }

}  // namespace

tk::WidgetPtr withColumnToolTip(const std::optional<std::u16string>& text, tk::WidgetPtr child) {
  std::u16string plain = stripAccelerators(text);
  if (plain.empty()) return child;
  return tk::make<ColumnToolTip>(std::move(plain), std::move(child));
}

}  // namespace kestrel::column_tooltip
