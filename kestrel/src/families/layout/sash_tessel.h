// The SWT Sash: a thin bar the user drags inside its parent, while the host
// owns the layout. A primary press reports the sash's position, every move
// that changes it reports the new one and the release reports where it was
// dropped, each as a Selection (88). The bar shows the dragged position at
// once and, after the release, stays at the drop until the host's next
// model confirms it or puts the sash where the drag never reported; an
// older position of the same drag arriving late keeps it waiting. Away from
// the model's place the bar is shown in the view's control overlay, tied to
// the sash's box by a layer link: a control paints only inside its bounds.
//
// A vertical sash moves in x, a HORIZONTAL one in y, each kept between 0
// and the parent's extent less its own; in a parent smaller than the sash
// it stays at 0.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "kestrel/src/controls/control_tessel.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/live/live_widgets.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/painting/color.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/rendering/layer_link.h"
#include "toolkit/services/focus.h"

namespace kestrel {

class ControlOverlayState;

class SashImpl : public ControlImplOf<SashSwt, VSash> {
 public:
  // A position in host units relative to the parent.
  using Position = std::pair<std::int64_t, std::int64_t>;

  tk::WidgetPtr build(tk::BuildContext& context) override;
  void initState() override;
  void didUpdateWidget(const tk::StatefulWidget& oldWidget) override;
  void extraSetState() override;
  void dispose() override;
  tk::Offset heldLocal(const tk::PointerEvent& event) override;
  tk::FocusNode* swtFocusNode() override { return focusNode_.get(); }

  // True for a HORIZONTAL sash, which moves up and down.
  bool hasStyle();
  // A drag begins and moves with the pointer at a global position.
  void handleSelectionStart(tk::Offset globalPosition);
  void handleSelectionDrag(tk::Offset globalPosition);
  void handleFocusIn();
  void handleFocusOut();

  // Where the bar is shown instead of the model's place, and whether the
  // host's answer to the last drop is awaited (read by tests).
  std::optional<Position> shownOverride() const;
  bool awaitingHost() const { return awaitingHost_; }

 private:
  void onDown(const tk::PointerEvent& press);
  void onMove(const tk::PointerEvent& move);
  void onUp(const tk::PointerEvent& release);
  void onCancel(const tk::PointerEvent& cancel);
  void endDrag();
  void sendPositionSelection(bool pressed);
  void enterLocalEditMode();
  void answered();
  tk::Size getParentDimensions(tk::BuildContext& context) const;
  // The bar where the drag shows it, as far from the model's place.
  struct DraggedBar {
    tk::Offset shift;
    tk::Size size;
    tk::Color color = 0;
    bool operator==(const DraggedBar&) const = default;
  };
  void showDraggedBar(ControlOverlayState* overlay, const std::optional<DraggedBar>& bar);
  void hideDraggedBar();
  // The model's x and y when the model has bounds.
  std::optional<Position> modelPosition();
  // _dragX/_dragY when set, else the model's place.
  Position shownPosition();

  std::optional<std::int64_t> initialX_, initialY_;
  bool pressedPrimary_ = false;
  bool dragging_ = false;
  std::int64_t grabX_ = 0, grabY_ = 0;
  std::int64_t lastX_ = 0, lastY_ = 0;
  bool localEdit_ = false;
  std::optional<std::int64_t> dragX_, dragY_;
  std::optional<tk::Size> parentSize_;
  // Kept as pairs: any packing of two coordinates into one number collides.
  std::set<Position> sentPositions_;
  bool awaitingHost_ = false;
  std::function<void()> hoverHold_;
  std::optional<tk::Offset> pressOrigin_;
  std::optional<Position> dropPosition_;
  std::optional<std::int64_t> pressPointer_;
  std::unique_ptr<tk::FocusNode> focusNode_ = std::make_unique<tk::FocusNode>("Sash");
  FocusReport focus_;
  // The overlay entry that shows the bar away from the sash's bounds.
  std::shared_ptr<tk::LayerLink> link_ = std::make_shared<tk::LayerLink>();
  std::optional<std::int64_t> barEntry_;
  std::weak_ptr<tk::State> barOverlay_;
  std::optional<DraggedBar> shownBar_;
  tk::Lifetime life_;
};

}  // namespace kestrel
