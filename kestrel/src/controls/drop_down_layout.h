// DropDownLayout: where a drop-down goes next to the control that opened it.
// Built as an overlay entry's content, it fills the overlay and places its
// one child below the anchor (the opener's rectangle in the overlay's
// coordinates) when it fits there, else above it, pushed inside the overlay.
// With height clamping the child is no taller than the larger free space
// above or below the anchor, so a long list scrolls instead of covering the
// opener.
//
//   make<DropDownLayout>(anchorInOverlay, /*clampHeight=*/true, list)
#pragma once

#include <memory>

#include "toolkit/painting/geometry.h"
#include "toolkit/rendering/box_constraints.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class DropDownLayout final : public tk::SingleChildRenderObjectWidget {
 public:
  DropDownLayout(tk::Rect anchor, bool clampHeight, tk::WidgetPtr child)
      : SingleChildRenderObjectWidget(std::move(child)), anchor_(anchor), clampHeight_(clampHeight) {}

  const tk::Rect& anchor() const { return anchor_; }
  bool clampHeight() const { return clampHeight_; }

  // The overlay's constraints loosened; clamped, no taller than the larger
  // room above or below the anchor.
  tk::BoxConstraints getConstraintsForChild(const tk::BoxConstraints& overlay) const;
  // The child's top left: below the anchor, else above when it fits there or
  // there is more room there; left-aligned with it; kept inside the overlay.
  tk::Offset getPositionForChild(tk::Size overlay, tk::Size child) const;
  bool shouldRelayout(const DropDownLayout& old) const;

  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override;

 private:
  tk::Rect anchor_;
  bool clampHeight_;
};

// The box of a DropDownLayout: as big as the overlay allows, its child placed
// by the layout's rule.
class RenderDropDownLayout final : public tk::RenderProxyBox {
 public:
  RenderDropDownLayout(tk::Rect anchor, bool clampHeight) : anchor_(anchor), clampHeight_(clampHeight) {}
  void set(tk::Rect anchor, bool clampHeight);

 protected:
  void performLayout() override;
  tk::Size computeDryLayout(const tk::BoxConstraints& constraints) override;

 private:
  tk::Rect anchor_;
  bool clampHeight_;
};

}  // namespace kestrel
