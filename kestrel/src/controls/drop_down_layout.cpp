#include "kestrel/src/controls/drop_down_layout.h"

#include <algorithm>

namespace kestrel {

namespace {

tk::BoxConstraints childConstraints(const tk::Rect& anchor, bool clampHeight, const tk::BoxConstraints& overlay) {
  tk::BoxConstraints c = overlay.loosen();
  // Never taller than the overlay either, for an anchor that lies past its bottom.
  if (clampHeight)
    c.maxHeight = std::clamp(std::max(overlay.maxHeight - anchor.bottom, anchor.top), 0.0, overlay.maxHeight);
  return c;
}

tk::Offset childPosition(const tk::Rect& anchor, tk::Size overlay, tk::Size child) {
  const double roomBelow = overlay.height - anchor.bottom;
  const bool above = child.height > roomBelow && (child.height <= anchor.top || roomBelow < anchor.top);
  const double y = above ? anchor.top - child.height : anchor.bottom;
  const double x = std::max(0.0, std::min(anchor.left, overlay.width - child.width));
  return {x, std::clamp(y, 0.0, std::max(overlay.height - child.height, 0.0))};
}

tk::Offset& childOffset(tk::RenderBox& child) { return child.parentDataAs<tk::BoxParentData>().offset; }

}  // namespace

tk::BoxConstraints DropDownLayout::getConstraintsForChild(const tk::BoxConstraints& overlay) const {
  return childConstraints(anchor_, clampHeight_, overlay);
}

tk::Offset DropDownLayout::getPositionForChild(tk::Size overlay, tk::Size child) const {
  return childPosition(anchor_, overlay, child);
}

bool DropDownLayout::shouldRelayout(const DropDownLayout& old) const {
  return old.anchor_ != anchor_ || old.clampHeight_ != clampHeight_;
}

std::unique_ptr<tk::RenderObject> DropDownLayout::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<RenderDropDownLayout>(anchor_, clampHeight_);
}

void DropDownLayout::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  static_cast<RenderDropDownLayout&>(renderObject).set(anchor_, clampHeight_);
}

void RenderDropDownLayout::set(tk::Rect anchor, bool clampHeight) {
  if (anchor == anchor_ && clampHeight == clampHeight_) return;
  anchor_ = anchor;
  clampHeight_ = clampHeight;
  markNeedsLayout();
}

void RenderDropDownLayout::performLayout() {
  setSize(constraints().biggest());
  tk::RenderBox* c = child();
  if (c == nullptr) return;
  c->layout(childConstraints(anchor_, clampHeight_, constraints()), true);
  childOffset(*c) = childPosition(anchor_, size(), c->size());
}

tk::Size RenderDropDownLayout::computeDryLayout(const tk::BoxConstraints& constraints) { return constraints.biggest(); }

}  // namespace kestrel
