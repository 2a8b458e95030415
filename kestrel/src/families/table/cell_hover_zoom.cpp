/*
 * Puts an enlarged copy of a widget into the overlay while the mouse is over it. Enter and hover
 * events lead to show(), which inserts one entry; exit and dispose() take it out through remove().
 * entry_ is the one record of whether the copy is up: show() and hide() test it, and build()
 * passes it on to HoverAnchor. The entry's builder calls back into buildCopy(), which reads the
 * cell's size anew on each build, and GrowIn animates the enlargement with a controller of its
 * own.
 */
#include "kestrel/src/families/table/cell_hover_zoom.h"

#include <algorithm>

#include "kestrel/src/scrolling/viewport_clip.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/layer_link.h"
#include "toolkit/widgets/listenable_builder.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {
namespace {

class GrowInState final : public tk::StateOf<GrowIn> {
 public:
  void initState() override {
    // Made and started once per state, so a rebuild that keeps this state does not restart the
    // growth.
    controller_ = std::make_shared<tk::AnimationController>(widget().duration, tk::curves::easeOut);
    controller_->forward();
  }
  void dispose() override { controller_->stop(); }
  tk::WidgetPtr build(tk::BuildContext&) override {
    return tk::make<tk::ListenableBuilder>(controller_, [this](tk::BuildContext&) -> tk::WidgetPtr {
      // With a scale of 1.25 and the eased value at 0.4 the factor is 1 + 0.25 * 0.4 = 1.1.
      const double factor = 1 + (widget().scale - 1) * controller_->value();
      return tk::make<tk::Transform>(tk::Matrix::scaling(factor, factor), widget().child, widget().alignment);
    });
  }

 private:
  std::shared_ptr<tk::AnimationController> controller_;
};

}  // namespace

// ---- the zoom ----

std::unique_ptr<tk::State> CellHoverZoom::createState() const { return std::make_unique<CellHoverZoomState>(); }

tk::WidgetPtr CellHoverZoomState::build(tk::BuildContext&) {
  if (!widget().look.enabled) return widget().child;
  tk::MouseRegion::Callbacks region;
  // Buttons held over the cell (a drag, a press) start no zoom.
  region.onEnter = [this](const tk::PointerEvent& e) {
    if (e.buttons == 0) show();
  };
  // A button released over the cell brings no new enter event, so the next move without buttons
  // starts the zoom. While the copy is up, show() returns at once.
  region.onHover = [this](const tk::PointerEvent& e) {
    if (e.buttons == 0) show();
  };
  region.onExit = [this](const tk::PointerEvent&) { hide(); };
  return tk::make<tk::MouseRegion>(region, tk::make<HoverAnchor>(link_, entry_ != nullptr, widget().child),
                                   std::nullopt, true);
}

// Gives null until the cell is attached and laid out; show() then does nothing and buildCopy()
// gives an empty box.
tk::RenderBox* CellHoverZoomState::cellBox() {
  auto* box = dynamic_cast<tk::RenderBox*>(context().renderObject());
  return box != nullptr && box->attached() && box->hasSize() ? box : nullptr;
}

void CellHoverZoomState::show() {
  if (entry_ || !mounted()) return;
  tk::OverlayState* overlay = tk::Overlay::of(context());
  if (overlay == nullptr || cellBox() == nullptr) return;
  // The overlay holds the entry's builder, so a strong pointer here would tie the state's lifetime
  // to the entry.
  std::weak_ptr<tk::State> self = weak_from_this();
  entry_ = std::make_shared<tk::OverlayEntry>([self](tk::BuildContext& context) -> tk::WidgetPtr {
    const auto state = std::static_pointer_cast<CellHoverZoomState>(self.lock());
    if (!state || !state->mounted()) return tk::SizedBox::shrink();
    return state->buildCopy(context);
  });
  overlay->insert(entry_);
  // Rebuilds the cell so that HoverAnchor learns that the copy is up.
  setState();
}

void CellHoverZoomState::hide() {
  if (!entry_) return;
  remove();
  if (mounted()) setState();
}

// Calls no setState(), because dispose() uses it too, when a rebuild is no longer allowed.
void CellHoverZoomState::remove() {
  if (entry_) entry_->remove();
  entry_.reset();
}

void CellHoverZoomState::didUpdateWidget(const tk::StatefulWidget&) {
  // The copy follows the new content, built again after this frame.
  if (!entry_ || rebuildScheduled_) return;
  // Several updates before the callback runs share one rebuild. The copy may be hidden by then,
  // hence the test of entry_ in the callback.
  rebuildScheduled_ = true;
  std::weak_ptr<tk::State> self = weak_from_this();
  tk::WidgetsBinding::instance().addPostFrameCallback([self](tk::Micros) {
    const auto state = std::static_pointer_cast<CellHoverZoomState>(self.lock());
    if (!state) return;
    state->rebuildScheduled_ = false;
    if (state->entry_) state->entry_->markNeedsBuild();
  });
}

void CellHoverZoomState::dispose() { remove(); }

tk::WidgetPtr CellHoverZoomState::buildCopy(tk::BuildContext&) {
  tk::RenderBox* box = cellBox();
  if (box == nullptr) return tk::SizedBox::shrink();
  const tk::Size size = box->size();
  tk::WidgetPtr copy =
      tk::make<GrowIn>(widget().look.scale, widget().look.duration, widget().alignment, widget().child);
  // The clip lies outside GrowIn, so its rectangle does not grow with the copy, and inside the
  // follower, so it moves with the cell.
  if (const std::optional<tk::Rect> visible = viewport_clip::visibleViewportRect(context(), *box))
    copy = tk::make<FixedRectClip>(*visible, std::move(copy));
  copy = tk::make<tk::IgnorePointer>(std::move(copy));
  copy = tk::make<tk::CompositedTransformFollower>(link_, std::move(copy));
  return tk::make<tk::SizedBox>(size.width, size.height, tk::make<tk::RepaintBoundary>(std::move(copy)));
}

// ---- growing ----

std::unique_ptr<tk::State> GrowIn::createState() const { return std::make_unique<GrowInState>(); }

}  // namespace kestrel
