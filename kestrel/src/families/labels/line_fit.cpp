/*
 * Lays one child out at its natural size, then either scales it down a little or lays it out again
 * in the room there is, and draws it clipped to the box. performLayout leaves its result in scale_
 * and the child's offset. RenderScaledChild turns these two into one transform, which scaled
 * painting, hit tests and transform queries share, so they agree on where the child shows.
 */
#include "kestrel/src/families/labels/line_fit.h"

#include <algorithm>

#include "toolkit/rendering/painting_context.h"

namespace kestrel {

void RenderLineFit::set(const LineFitOptions& options) {
  if (options == options_) return;
  options_ = options;
  markNeedsLayout();
}

void RenderLineFit::performLayout() {
  const tk::BoxConstraints outer = constraints();
  tk::RenderBox* c = child();
  if (c == nullptr) return setSize(outer.smallest());
  c->layout(tk::BoxConstraints{}, true);
  const double nw = c->size().width, nh = c->size().height;
  const tk::EdgeInsets& padding = options_.padding;
  const tk::Size own = outer.hasBoundedWidth() && outer.hasBoundedHeight()
                           ? outer.biggest()
                           : outer.constrain({nw + padding.horizontal(), nh + padding.vertical()});
  setSize(own);
  tk::EdgeInsets insets = padding;
  if (nw > own.width - padding.horizontal()) insets.left = insets.right = 0;
  if (nh > own.height - padding.vertical()) insets.top = insets.bottom = 0;
  const double aw = std::max(own.width - insets.horizontal(), 0.0);
  const double ah = std::max(own.height - insets.vertical(), 0.0);
  scale_ = 1;
  const bool slightlyWide = nw > aw && nw <= kMaxOverflow * aw;
  const bool slightlyTall = nh > ah && nh <= kMaxOverflow * ah;
  // Both sides must be within the limit. In a box of 100 by 20 without padding, a line of 120 by
  // 16 is scaled by 100 / 120, while one of 120 by 30 is past 1.4 * 20 = 28 and is laid out again
  // in 100 by 20 at full scale.
  if ((slightlyWide && nh <= kMaxOverflow * ah) || (slightlyTall && nw <= kMaxOverflow * aw)) {
    scale_ = std::clamp(std::min(aw / nw, ah / nh), 0.0, 1.0);
  } else if (nw > aw || nh > ah) {
    c->layout(tk::BoxConstraints{0, aw, 0, ah}, true);
  }
  const double sw = c->size().width * scale_, sh = c->size().height * scale_;
  c->parentDataAs<tk::BoxParentData>().offset = {insets.left + (aw - sw) * (options_.alignX + 1) / 2,
                                                 insets.top + (ah - sh) * (options_.alignY + 1) / 2};
}

tk::Size RenderLineFit::computeDryLayout(const tk::BoxConstraints& constraints) {
  if (constraints.hasBoundedWidth() && constraints.hasBoundedHeight()) return constraints.biggest();
  const tk::Size natural = child() ? child()->getDryLayout(tk::BoxConstraints{}) : tk::Size{};
  return constraints.constrain(
      {natural.width + options_.padding.horizontal(), natural.height + options_.padding.vertical()});
}

tk::Matrix RenderScaledChild::childTransform() const {
  const tk::Offset o = child() ? child()->offset() : tk::Offset{};
  return tk::Matrix::translation(o.dx, o.dy).scaled(scale_, scale_);
}

void RenderScaledChild::paintScaledChild(tk::PaintingContext& context, tk::Offset offset) {
  tk::RenderBox* c = child();
  // The negated test turns away a scale of 0 and also NaN, which a plain comparison with 0 would
  // let through.
  if (c == nullptr || !(scale_ > 0)) return;
  if (scale_ == 1) return context.paintChild(*c, offset + c->offset());
  context.pushTransform(needsCompositing(), offset, childTransform(),
                        [c](tk::PaintingContext& inner, tk::Offset at) { inner.paintChild(*c, at); });
}

bool RenderScaledChild::hitTestChildren(tk::HitTestResult& result, tk::Offset position) {
  tk::RenderBox* c = child();
  if (c == nullptr || !(scale_ > 0)) return false;
  // The position is in this box's coordinates, so it goes through the inverse to reach the
  // child's. The same inverse is on the result while the child is tested, and it must come off
  // again whether or not the child is hit.
  const auto toChild = childTransform().invert();
  if (!toChild) return false;
  result.pushTransform(*toChild);
  const bool hit = c->hitTest(result, toChild->mapPoint(position));
  result.popTransform();
  return hit;
}

void RenderScaledChild::applyPaintTransform(const tk::RenderObject&, tk::Matrix& transform) const {
  transform = transform * childTransform();
}

void RenderLineFit::paint(tk::PaintingContext& context, tk::Offset offset) {
  if (child() == nullptr || !(scale_ > 0)) return;
  // Text that does not wrap can still run past the room it was given in the second layout; the
  // clip cuts it at the box.
  context.pushClipRect(
      needsCompositing(), offset, tk::Rect::fromLTWH(0, 0, size().width, size().height),
      [this](tk::PaintingContext& ctx, tk::Offset o) { paintScaledChild(ctx, o); }, tk::Clip::hardEdge);
}

}  // namespace kestrel
