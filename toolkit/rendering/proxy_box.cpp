/*
 * Implements boxes with at most one child that alter its layout, painting or hit testing and
 * otherwise pass it through. Setters compare with the stored value where they can and mark layout
 * or paint, whichever the change affects. Layout writes the child's position into its parent data,
 * and painting hands the child to the context at the box's offset plus the child's. The dry layout
 * methods repeat the size rules of performLayout without placing anything, so the two must be
 * changed together.
 */
#include "toolkit/rendering/proxy_box.h"

#include <algorithm>
#include <cmath>

#include "toolkit/rendering/painting_context.h"

namespace tk {

namespace {

// Returns a reference into the child's parent data, through which the performLayout methods below
// place the child.
Offset& childOffset(RenderBox& child) { return child.parentDataAs<BoxParentData>().offset; }

}  // namespace

void RenderProxyBox::paint(PaintingContext& context, Offset offset) {
  if (RenderBox* c = child()) context.paintChild(*c, offset + c->offset());
}

// ---------------------------------------------------------------- constrained

void RenderConstrainedBox::setAdditionalConstraints(const BoxConstraints& c) {
  if (c == additional_) return;
  additional_ = c;
  markNeedsLayout();
}

void RenderConstrainedBox::performLayout() {
  // The parent's constraints win: a wish for exactly 200 under a maximum of 150 becomes 150.
  const BoxConstraints c = additional_.enforce(constraints());
  if (RenderBox* ch = child()) {
    // The child's size is read just below, hence true; RenderOffstage passes false where its own
    // size ignores the child.
    ch->layout(c, true);
    setSize(ch->size());
  } else {
    setSize(c.constrain({0, 0}));
  }
}

Size RenderConstrainedBox::computeDryLayout(const BoxConstraints& constraints) {
  const BoxConstraints c = additional_.enforce(constraints);
  return child() != nullptr ? child()->getDryLayout(c) : c.constrain({0, 0});
}

double RenderConstrainedBox::computeMinIntrinsicWidth(double height) {
  // A finite fixed width is the answer whatever the child holds, so the child is not asked. The
  // bounded test keeps an infinite fixed width out of this shortcut.
  if (additional_.hasBoundedWidth() && additional_.hasTightWidth()) return additional_.minWidth;
  return additional_.constrainWidth(RenderBox::computeMinIntrinsicWidth(height));
}
double RenderConstrainedBox::computeMaxIntrinsicWidth(double height) {
  if (additional_.hasBoundedWidth() && additional_.hasTightWidth()) return additional_.minWidth;
  return additional_.constrainWidth(RenderBox::computeMaxIntrinsicWidth(height));
}
double RenderConstrainedBox::computeMinIntrinsicHeight(double width) {
  if (additional_.hasBoundedHeight() && additional_.hasTightHeight()) return additional_.minHeight;
  return additional_.constrainHeight(RenderBox::computeMinIntrinsicHeight(width));
}
double RenderConstrainedBox::computeMaxIntrinsicHeight(double width) {
  if (additional_.hasBoundedHeight() && additional_.hasTightHeight()) return additional_.minHeight;
  return additional_.constrainHeight(RenderBox::computeMaxIntrinsicHeight(width));
}

// ---------------------------------------------------------------- padding

void RenderPadding::setPadding(EdgeInsets padding) {
  if (padding == padding_) return;
  padding_ = padding;
  markNeedsLayout();
}

void RenderPadding::performLayout() {
  RenderBox* c = child();
  if (c == nullptr) {
    setSize(constraints().constrain({padding_.horizontal(), padding_.vertical()}));
    return;
  }
  // With 8 of padding on both sides and a maximum of 100, the child may take 84; a child 50 wide
  // makes this box 66.
  c->layout(constraints().deflate(padding_), true);
  childOffset(*c) = {padding_.left, padding_.top};
  // Constrained again because the padding alone may exceed what the parent allows.
  setSize(constraints().constrain({c->size().width + padding_.horizontal(), c->size().height + padding_.vertical()}));
}

Size RenderPadding::computeDryLayout(const BoxConstraints& constraints) {
  if (child() == nullptr) return constraints.constrain({padding_.horizontal(), padding_.vertical()});
  const Size s = child()->getDryLayout(constraints.deflate(padding_));
  return constraints.constrain({s.width + padding_.horizontal(), s.height + padding_.vertical()});
}

double RenderPadding::computeMinIntrinsicWidth(double height) {
  // The child is asked with the height left inside the padding, never below zero, and the
  // horizontal padding is added to its answer. For a height of 100 and 16 of vertical padding it
  // is asked with 84; an answer of 40 with 16 of horizontal padding gives 56.
  return RenderBox::computeMinIntrinsicWidth(std::max(0.0, height - padding_.vertical())) + padding_.horizontal();
}
double RenderPadding::computeMaxIntrinsicWidth(double height) {
  return RenderBox::computeMaxIntrinsicWidth(std::max(0.0, height - padding_.vertical())) + padding_.horizontal();
}
double RenderPadding::computeMinIntrinsicHeight(double width) {
  return RenderBox::computeMinIntrinsicHeight(std::max(0.0, width - padding_.horizontal())) + padding_.vertical();
}
double RenderPadding::computeMaxIntrinsicHeight(double width) {
  return RenderBox::computeMaxIntrinsicHeight(std::max(0.0, width - padding_.horizontal())) + padding_.vertical();
}

// ---------------------------------------------------------------- align

void RenderPositionedBox::setAlignment(Alignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  markNeedsLayout();
}

void RenderPositionedBox::setFactors(std::optional<double> widthFactor, std::optional<double> heightFactor) {
  if (widthFactor == widthFactor_ && heightFactor == heightFactor_) return;
  widthFactor_ = widthFactor;
  heightFactor_ = heightFactor;
  markNeedsLayout();
}

Size RenderPositionedBox::sizeFor(const BoxConstraints& c, std::optional<Size> childSize) const {
  // An axis shrinks to the child when it has a factor or no bound, and otherwise fills the space.
  // A child 50 wide under a maximum of 300 gives 300 without a factor and 100 with a factor of 2;
  // with no bound and no factor it gives 50.
  const bool shrinkW = widthFactor_.has_value() || !c.hasBoundedWidth();
  const bool shrinkH = heightFactor_.has_value() || !c.hasBoundedHeight();
  // Without a child, a shrinking axis asks for 0 and a filling one for infinity, which constrain
  // cuts to the allowed range.
  if (!childSize) return c.constrain({shrinkW ? 0 : kInfinity, shrinkH ? 0 : kInfinity});
  return c.constrain({shrinkW ? childSize->width * widthFactor_.value_or(1) : kInfinity,
                      shrinkH ? childSize->height * heightFactor_.value_or(1) : kInfinity});
}

void RenderPositionedBox::performLayout() {
  RenderBox* c = child();
  if (c == nullptr) {
    setSize(sizeFor(constraints(), std::nullopt));
    return;
  }
  // Loosened so that the child may be smaller than this box, which leaves room to align it.
  c->layout(constraints().loosen(), true);
  setSize(sizeFor(constraints(), c->size()));
  // Must follow setSize, as the alignment is worked out from the final size of both boxes.
  childOffset(*c) = alignment_.alongOffset(size(), c->size());
}

Size RenderPositionedBox::computeDryLayout(const BoxConstraints& constraints) {
  if (child() == nullptr) return sizeFor(constraints, std::nullopt);
  return sizeFor(constraints, child()->getDryLayout(constraints.loosen()));
}

// ---------------------------------------------------------------- overflow

void RenderConstrainedOverflowBox::set(Alignment alignment, Limits limits) {
  if (alignment == alignment_ && limits == limits_) return;
  alignment_ = alignment;
  limits_ = limits;
  markNeedsLayout();
}

BoxConstraints RenderConstrainedOverflowBox::childConstraints(const BoxConstraints& c) const {
  // A given limit replaces the parent's value and is not clamped to it, which is what lets the
  // child grow beyond this box.
  return {limits_.minWidth.value_or(c.minWidth), limits_.maxWidth.value_or(c.maxWidth),
          limits_.minHeight.value_or(c.minHeight), limits_.maxHeight.value_or(c.maxHeight)};
}

// The size depends on the constraints alone. performLayout reads it without setting it, so this
// has to run first.
void RenderConstrainedOverflowBox::performResize() { setSize(constraints().biggest()); }

void RenderConstrainedOverflowBox::performLayout() {
  if (RenderBox* c = child()) {
    c->layout(childConstraints(constraints()), true);
    // The offset is negative when the child is larger: centred, a child 160 wide in a box of 100
    // starts at -30.
    childOffset(*c) = alignment_.alongOffset(size(), c->size());
  }
}

Size RenderConstrainedOverflowBox::computeDryLayout(const BoxConstraints& constraints) { return constraints.biggest(); }

// ---------------------------------------------------------------- offstage

void RenderOffstage::setOffstage(bool offstage) {
  if (offstage == offstage_) return;
  offstage_ = offstage;
  markNeedsLayout();
  // The parent is marked too, because the switch changes the size and the intrinsic sizes it sees,
  // between the child's and the smallest or zero.
  markParentNeedsLayout();
}

void RenderOffstage::performLayout() {
  if (!offstage_) {
    RenderBox::performLayout();
    return;
  }
  // The child is laid out even while hidden, under the same constraints, but its size has no
  // effect on this box.
  if (RenderBox* c = child()) c->layout(constraints(), false);
  setSize(constraints().smallest());
}

Size RenderOffstage::computeDryLayout(const BoxConstraints& constraints) {
  return offstage_ ? constraints.smallest() : RenderBox::computeDryLayout(constraints);
}
double RenderOffstage::computeMinIntrinsicWidth(double h) {
  return offstage_ ? 0 : RenderBox::computeMinIntrinsicWidth(h);
}
double RenderOffstage::computeMaxIntrinsicWidth(double h) {
  return offstage_ ? 0 : RenderBox::computeMaxIntrinsicWidth(h);
}
double RenderOffstage::computeMinIntrinsicHeight(double w) {
  return offstage_ ? 0 : RenderBox::computeMinIntrinsicHeight(w);
}
double RenderOffstage::computeMaxIntrinsicHeight(double w) {
  return offstage_ ? 0 : RenderBox::computeMaxIntrinsicHeight(w);
}
std::optional<double> RenderOffstage::computeDistanceToActualBaseline(TextBaseline baseline) {
  // A hidden child gives no baseline for the parent to align with.
  if (offstage_) return std::nullopt;
  return RenderBox::computeDistanceToActualBaseline(baseline);
}

void RenderOffstage::paint(PaintingContext& context, Offset offset) {
  // Painting and hit testing both stop while offstage, though the child keeps its layout.
  if (!offstage_) RenderProxyBox::paint(context, offset);
}

bool RenderOffstage::hitTest(HitTestResult& result, Offset position) {
  return !offstage_ && RenderProxyBox::hitTest(result, position);
}

bool RenderIgnorePointer::hitTest(HitTestResult& result, Offset position) {
  // While ignoring, neither this box nor its subtree joins the hit path; layout and painting go
  // on.
  return !ignoring_ && RenderProxyBox::hitTest(result, position);
}

// ---------------------------------------------------------------- transform

void RenderTransform::set(Matrix transform, Offset origin, std::optional<Alignment> alignment, bool transformHitTests) {
  // A change of transformHitTests_ alone alters no pixels, so it is stored without a repaint.
  if (transform == transform_ && origin == origin_ && alignment == alignment_) {
    transformHitTests_ = transformHitTests;
    return;
  }
  transform_ = transform;
  origin_ = origin;
  alignment_ = alignment;
  transformHitTests_ = transformHitTests;
  markNeedsPaint();
}

Matrix RenderTransform::effectiveTransform() const {
  Offset pivot = origin_;
  // The alignment picks a point of the box and the origin is added to it. Centred in a 100 by 40
  // box with an origin of 5,0 the pivot is 55,20. This uses size(), so the box must have been laid
  // out.
  if (alignment_) pivot = pivot + alignment_->alongOffset(size(), Size());
  if (pivot == Offset()) return transform_;
  // Moves the pivot to zero, transforms, and moves back, so the pivot itself stays in place for a
  // rotation or scale.
  return Matrix::translation(pivot.dx, pivot.dy) * transform_ * Matrix::translation(-pivot.dx, -pivot.dy);
}

void RenderTransform::applyPaintTransform(const RenderObject& child, Matrix& transform) const {
  // The box's transform is multiplied in before the base class adds its part for the child,
  // matching paint, where the child's offset lies inside the transform.
  transform = transform * effectiveTransform();
  RenderBox::applyPaintTransform(child, transform);
}

void RenderTransform::paint(PaintingContext& context, Offset offset) {
  RenderBox* c = child();
  if (c == nullptr) return;
  // The painter is merely borrowed for the call, so the lambda can capture the plain child
  // pointer.
  context.pushTransform(needsCompositing(), offset, effectiveTransform(),
                        [c](PaintingContext& ctx, Offset o) { ctx.paintChild(*c, o + c->offset()); });
}

bool RenderTransform::hitTest(HitTestResult& result, Offset position) {
  if (!transformHitTests_) return RenderProxyBox::hitTest(result, position);
  // There is no test against this box's own bounds, because a transformed child may show outside
  // them. The box joins the path after its child, and only when the child is hit.
  if (!hitTestChildren(result, position)) return false;
  result.add(*this);
  return true;
}

bool RenderTransform::hitTestChildren(HitTestResult& result, Offset position) {
  if (!transformHitTests_) {
    // Only the child's own offset counts.
    RenderBox* c = child();
    if (c == nullptr) return false;
    // The offset pushed for the child's entries has to be popped on a hit and on a miss alike,
    // hence the stored result.
    result.pushOffset(c->offset());
    const bool hit = c->hitTest(result, position - c->offset());
    result.popTransform();
    return hit;
  }
  return defaultHitTestChildren(result, position);
}

// ---------------------------------------------------------------- opacity and clips

void RenderOpacity::setOpacity(double opacity) {
  if (opacity == opacity_) return;
  opacity_ = opacity;
  markNeedsPaint();
}

void RenderOpacity::paint(PaintingContext& context, Offset offset) {
  RenderBox* c = child();
  if (c == nullptr) return;
  // Opacity is clamped and rounded to 0 through 255: 0.5 gives 127.5, rounded to 128.
  const int alpha = static_cast<int>(std::lround(std::clamp(opacity_, 0.0, 1.0) * 255));
  // Anything that rounds to 0 is invisible, so the child is not painted at all; anything that
  // rounds to 255 is painted directly, without the cost of a layer.
  if (alpha == 0) return;
  if (alpha == 255) {
    context.paintChild(*c, offset + c->offset());
    return;
  }
  context.pushOpacity(needsCompositing(), offset, alpha,
                      [c](PaintingContext& ctx, Offset o) { ctx.paintChild(*c, o + c->offset()); });
}

void RenderClipRect::setClipBehavior(Clip behavior) {
  if (behavior == behavior_) return;
  behavior_ = behavior;
  markNeedsPaint();
}

void RenderClipRect::paint(PaintingContext& context, Offset offset) {
  RenderBox* c = child();
  if (c == nullptr) return;
  context.pushClipRect(
      needsCompositing(), offset, paintBounds(),
      [c](PaintingContext& ctx, Offset o) { ctx.paintChild(*c, o + c->offset()); }, behavior_);
}

void RenderClipRRect::set(BorderRadius radius, Clip behavior) {
  if (radius == radius_ && behavior == behavior_) return;
  radius_ = radius;
  behavior_ = behavior;
  markNeedsPaint();
}

void RenderClipRRect::paint(PaintingContext& context, Offset offset) {
  RenderBox* c = child();
  if (c == nullptr) return;
  context.pushClipRRect(
      needsCompositing(), offset, radius_.toRRect(paintBounds()),
      [c](PaintingContext& ctx, Offset o) { ctx.paintChild(*c, o + c->offset()); }, behavior_);
}

bool RenderClipRRect::hitTest(HitTestResult& result, Offset position) {
  // A point in a cut-off corner misses the box and its child. Without clipping the corners are
  // visible and so can be hit.
  if (behavior_ != Clip::none && !radius_.toRRect(paintBounds()).contains(position)) return false;
  return RenderProxyBox::hitTest(result, position);
}

// ---------------------------------------------------------------- decoration and filters

void RenderDecoratedBox::set(BoxDecoration decoration, DecorationPosition position) {
  if (decoration == decoration_ && position == position_) return;
  decoration_ = std::move(decoration);
  position_ = position;
  markNeedsPaint();
}

void RenderDecoratedBox::paint(PaintingContext& context, Offset offset) {
  const Rect rect = Rect::fromOffsetSize(offset, size());
  if (position_ == DecorationPosition::background) decoration_.paint(context.canvas(), rect);
  RenderProxyBox::paint(context, offset);
  // The canvas is asked for again, as the child may have ended the picture; the foreground then
  // goes into a new one above the child's layers.
  if (position_ == DecorationPosition::foreground) decoration_.paint(context.canvas(), rect);
}

void RenderColorFiltered::setFilter(const ColorFilter& filter) {
  if (filter == filter_) return;
  filter_ = filter;
  markNeedsPaint();
}

void RenderColorFiltered::paint(PaintingContext& context, Offset offset) {
  RenderBox* c = child();
  if (c == nullptr) return;
  context.pushColorFilter(needsCompositing(), offset, filter_,
                          [c](PaintingContext& ctx, Offset o) { ctx.paintChild(*c, o + c->offset()); });
}

void RenderShaderMask::set(ShaderCallback shader, BlendMode mode) {
  shader_ = std::move(shader);
  mode_ = mode;
  // Marked on each call, since nothing here compares the new callback with the old one.
  markNeedsPaint();
}

void RenderShaderMask::paint(PaintingContext& context, Offset offset) {
  RenderBox* c = child();
  if (c == nullptr) return;
  const Rect box = Rect::fromOffsetSize(offset, size());
  // With no shader or no area the child is painted unmasked.
  if (!shader_ || box.isEmpty()) {
    context.paintChild(*c, offset + c->offset());
    return;
  }
  // The shader is made for a rectangle at zero, so it does not depend on where the box lies; the
  // position is given separately through box.
  Shader shader = shader_(Rect::fromLTWH(0, 0, box.width(), box.height()));
  if (needsCompositing()) {
    context.pushLayer(
        std::make_shared<ShaderMaskLayer>(std::move(shader), box, mode_),
        [c](PaintingContext& ctx, Offset o) { ctx.paintChild(*c, o + c->offset()); }, offset);
    return;
  }
  Canvas& canvas = context.canvas();
  // The child is drawn into a group of its own, so that the mask blends with the child's pixels
  // and not with what was painted beneath.
  canvas.saveLayer(box, Paint{});
  context.paintChild(*c, offset + c->offset());
  drawShaderMask(context.canvas(), shader, box, mode_);
  // The reference still holds because this branch runs when nothing inside needs compositing, so
  // the child must not end the picture.
  canvas.restore();
}

void RenderColoredBox::setColor(Color color) {
  if (color == color_) return;
  color_ = color;
  markNeedsPaint();
}

void RenderColoredBox::paint(PaintingContext& context, Offset offset) {
  // An empty box draws nothing and so does not start a picture just for its colour.
  if (!size().isEmpty()) context.canvas().drawRect(Rect::fromOffsetSize(offset, size()), Paint::fill(color_));
  RenderProxyBox::paint(context, offset);
}

// ---------------------------------------------------------------- custom paint

bool RenderCustomPaint::needsRepaint(const CustomPainterPtr& a, const CustomPainterPtr& b) {
  // The same instance means no repaint, even if its contents have changed; replacing or removing a
  // painter does mean one.
  if (a == b) return false;
  if (!a || !b) return true;
  const CustomPainter& pa = *a;
  const CustomPainter& pb = *b;
  // shouldRepaint is asked only between painters of the same dynamic type, so an implementation
  // may cast its argument to its own class.
  if (typeid(pa) != typeid(pb)) return true;
  return a->shouldRepaint(*b);
}

void RenderCustomPaint::set(CustomPainterPtr painter, CustomPainterPtr foregroundPainter, Size preferredSize) {
  // Compared before the members are overwritten. The new painter comes first, so it is the one
  // asked about the old.
  const bool repaint = needsRepaint(painter, painter_) || needsRepaint(foregroundPainter, foreground_);
  painter_ = std::move(painter);
  foreground_ = std::move(foregroundPainter);
  if (repaint) markNeedsPaint();
  if (preferredSize != preferredSize_) {
    preferredSize_ = preferredSize;
    markNeedsLayout();
  }
}

void RenderCustomPaint::performLayout() {
  if (child() != nullptr) {
    RenderBox::performLayout();
  } else {
    // The preferred size counts only without a child; with one, the base layout decides.
    setSize(constraints().constrain(preferredSize_));
  }
}

Size RenderCustomPaint::computeDryLayout(const BoxConstraints& constraints) {
  return child() != nullptr ? RenderBox::computeDryLayout(constraints) : constraints.constrain(preferredSize_);
}

bool RenderCustomPaint::hitTestChildren(HitTestResult& result, Offset position) {
  // A foreground painter that refuses the point keeps it from the child behind it as well.
  if (foreground_ && !foreground_->hitTest(position)) return false;
  return RenderBox::hitTestChildren(result, position);
}

void RenderCustomPaint::paint(PaintingContext& context, Offset offset) {
  auto paintWith = [&](CustomPainter& painter) {
    // Fetched separately for each painter, because painting the child in between may have replaced
    // the canvas.
    Canvas& canvas = context.canvas();
    canvas.save();
    // The painter draws from 0,0 to size() wherever the box lies, and the restore undoes the move
    // along with any state the painter changed.
    canvas.translate(offset.dx, offset.dy);
    painter.paint(canvas, size());
    canvas.restore();
  };
  if (painter_) paintWith(*painter_);
  RenderProxyBox::paint(context, offset);
  if (foreground_) paintWith(*foreground_);
}

}  // namespace tk
