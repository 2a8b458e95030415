/*
 * Lays out, paints and hit-tests three boxes with many children: one that overlays them, one that
 * runs them along an axis and one that leaves placement to a delegate. Each settles its own size
 * first and then writes an offset into each child's parent data, which later painting and hit
 * testing read. The stack and the flex share one sizing routine between real and dry layout, so a
 * dry run measures children without laying them out. Real layout also records whether children run
 * past the box, and paint clips only in that case. The delegate reaches children by id, through a
 * table that exists only while its layout call runs.
 */
#include "toolkit/rendering/stack.h"

#include <algorithm>

#include "toolkit/foundation/errors.h"
#include "toolkit/rendering/painting_context.h"

namespace tk {

// ---------------------------------------------------------------- stack

void RenderStack::set(Alignment alignment, StackFit fit, Clip clip) {
  // Layout never reads the clip and records overflow whatever the clip is, so a changed clip needs
  // a repaint but no new layout.
  if (clip != clip_) markNeedsPaint();
  clip_ = clip;
  if (alignment == alignment_ && fit == fit_) return;
  alignment_ = alignment;
  fit_ = fit;
  markNeedsLayout();
}

// parentDataAs is an unchecked static_cast, so the casts in sizing, layout and the intrinsics rely
// on each child having been given this record here.
void RenderStack::setupParentData(RenderObject& child) { ensureParentData<StackParentData>(child); }

namespace {

// Turns the edges and extents of a positioned child into constraints against the finished stack
// size. Two opposite edges win over an explicit extent: in a stack 100 wide, left 10 and right 20
// force a width of 70 even if a width is set. Edges that cross give 0 rather than a negative
// extent. An axis with neither a pair of edges nor an extent keeps the defaults of BoxConstraints.
BoxConstraints positionedConstraints(const StackParentData& d, Size size) {
  BoxConstraints c;
  if (d.left && d.right) {
    c = c.tighten(std::max(0.0, size.width - *d.right - *d.left), std::nullopt);
  } else if (d.width) {
    c = c.tighten(*d.width, std::nullopt);
  }
  if (d.top && d.bottom) {
    c = c.tighten(std::nullopt, std::max(0.0, size.height - *d.bottom - *d.top));
  } else if (d.height) {
    c = c.tighten(std::nullopt, *d.height);
  }
  return c;
}

}  // namespace

// Sizes the stack from its non-positioned children alone. With dry false it also lays those
// children out, and performLayout counts on that when it reads their sizes afterwards. Positioned
// children are passed over because their constraints depend on the size worked out here.
Size RenderStack::computeSize(const BoxConstraints& constraints, bool dry) {
  BoxConstraints nonPositioned;
  switch (fit_) {
    case StackFit::loose: nonPositioned = constraints.loosen(); break;
    case StackFit::expand: nonPositioned = BoxConstraints::tight(constraints.biggest()); break;
    case StackFit::passthrough: nonPositioned = constraints; break;
  }
  bool any = false;
  // Starting at the minimum means small children cannot pull the stack below what its parent
  // demands.
  double width = constraints.minWidth, height = constraints.minHeight;
  for (std::size_t i = 0; i < childCount(); ++i) {
    RenderBox* c = child(i);
    if (c->parentDataAs<StackParentData>().isPositioned()) continue;
    any = true;
    Size s;
    if (dry) {
      s = c->getDryLayout(nonPositioned);
    } else {
      c->layout(nonPositioned, true);
      s = c->size();
    }
    width = std::max(width, s.width);
    height = std::max(height, s.height);
  }
  // With nothing to measure, the stack fills the space it is offered. An unbounded axis falls back
  // to its minimum, since a box cannot have an infinite size: a width limit of 300 with an
  // unbounded height and minimum height 0 gives 300 by 0.
  if (!any) {
    const Size biggest = constraints.biggest();
    return {std::isfinite(biggest.width) ? biggest.width : constraints.minWidth,
            std::isfinite(biggest.height) ? biggest.height : constraints.minHeight};
  }
  return constraints.constrain({width, height});
}

Size RenderStack::computeDryLayout(const BoxConstraints& constraints) { return computeSize(constraints, true); }

void RenderStack::performLayout() {
  // This call lays out the non-positioned children as well, and it has to come first: the loop
  // below aligns them against the final size and resolves positioned children's edges from it.
  setSize(computeSize(constraints(), false));
  hasOverflow_ = false;
  const Size s = size();
  for (std::size_t i = 0; i < childCount(); ++i) {
    RenderBox* c = child(i);
    auto& d = c->parentDataAs<StackParentData>();
    if (!d.isPositioned()) {
      d.offset = alignment_.alongOffset(s, c->size());
    } else {
      // The child's size is read for alignment, for right and bottom edges and for the overflow
      // check, so parentUsesSize is true and the child does not become a relayout boundary on that
      // account.
      c->layout(positionedConstraints(d, s), true);
      const Offset aligned = alignment_.alongOffset(s, c->size());
      // Each axis is settled separately: the leading edge wins, then the trailing edge, then the
      // alignment. In a stack 100 wide, a child 30 wide with only right 20 lands at 100 - 20 - 30
      // = 50. A child given just a top is still aligned horizontally.
      const double x = d.left ? *d.left : d.right ? s.width - *d.right - c->size().width : aligned.dx;
      const double y = d.top ? *d.top : d.bottom ? s.height - *d.bottom - c->size().height : aligned.dy;
      d.offset = {x, y};
    }
    // One child outside on any side is enough. The test looks at the child's box, not at what the
    // child paints beyond it.
    if (d.offset.dx < 0 || d.offset.dy < 0 || d.offset.dx + c->size().width > s.width ||
        d.offset.dy + c->size().height > s.height) {
      hasOverflow_ = true;
    }
  }
}

namespace {

// The largest intrinsic extent among the children that are not positioned.
double maxOverStacked(const RenderStack& stack, const std::function<double(RenderBox&)>& extent) {
  // Starting at 0 makes a stack with no children, or with positioned ones only, report an
  // intrinsic extent of 0.
  double r = 0;
  for (std::size_t i = 0; i < stack.childCount(); ++i) {
    RenderBox& c = *stack.child(i);
    if (!c.parentDataAs<StackParentData>().isPositioned()) r = std::max(r, extent(c));
  }
  return r;
}

}  // namespace

double RenderStack::computeMinIntrinsicWidth(double height) {
  return maxOverStacked(*this, [&](RenderBox& c) { return c.getMinIntrinsicWidth(height); });
}
double RenderStack::computeMaxIntrinsicWidth(double height) {
  return maxOverStacked(*this, [&](RenderBox& c) { return c.getMaxIntrinsicWidth(height); });
}
double RenderStack::computeMinIntrinsicHeight(double width) {
  return maxOverStacked(*this, [&](RenderBox& c) { return c.getMinIntrinsicHeight(width); });
}
double RenderStack::computeMaxIntrinsicHeight(double width) {
  return maxOverStacked(*this, [&](RenderBox& c) { return c.getMaxIntrinsicHeight(width); });
}

std::optional<double> RenderStack::computeDistanceToActualBaseline(TextBaseline baseline) {
  return defaultComputeDistanceToHighestActualBaseline(baseline);
}

void RenderStack::paint(PaintingContext& context, Offset offset) {
  // The clip is pushed only when layout found a child outside the box, which spares the common
  // case a clip.
  if (clip_ != Clip::none && hasOverflow_) {
    context.pushClipRect(
        needsCompositing(), offset, paintBounds(), [this](PaintingContext& ctx, Offset o) { defaultPaint(ctx, o); },
        clip_);
  } else {
    defaultPaint(context, offset);
  }
}

// ---------------------------------------------------------------- flex

namespace {

double mainOf(Axis axis, Size s) { return axis == Axis::horizontal ? s.width : s.height; }
double crossOf(Axis axis, Size s) { return axis == Axis::horizontal ? s.height : s.width; }
Size sizeOf(Axis axis, double main, double cross) {
  return axis == Axis::horizontal ? Size(main, cross) : Size(cross, main);
}

}  // namespace

void RenderFlex::set(const Config& config) {
  if (config == config_) return;
  // The clip is left out of this list because only paint reads it; a change to it alone skips
  // layout and just repaints.
  const bool layoutChanged =
      config.direction != config_.direction || config.mainAxisAlignment != config_.mainAxisAlignment ||
      config.mainAxisSize != config_.mainAxisSize || config.crossAxisAlignment != config_.crossAxisAlignment ||
      config.textBaseline != config_.textBaseline || config.textDirection != config_.textDirection ||
      config.spacing != config_.spacing;
  config_ = config;
  if (layoutChanged) markNeedsLayout();
  markNeedsPaint();
}

void RenderFlex::setupParentData(RenderObject& child) { ensureParentData<FlexParentData>(child); }

// Measures children in two passes. Children without flex go first with an unbounded main axis,
// because the flexible ones share what is left. With 300 available, 60 taken and flex factors 1
// and 2, one share is 240 / 3 = 80, so the flexible children get up to 80 and 160. The result
// holds the constrained main and cross extents, plus the allocated main extent that performLayout
// compares with them.
RenderFlex::Sizes RenderFlex::computeSizes(const BoxConstraints& constraints, bool dry) {
  const Axis axis = config_.direction;
  const double maxMain = axis == Axis::horizontal ? constraints.maxWidth : constraints.maxHeight;
  const double maxCross = axis == Axis::horizontal ? constraints.maxHeight : constraints.maxWidth;
  // An unbounded main axis has no remainder to divide, so flexible children are then measured at
  // their own extent like the others.
  const bool canFlex = maxMain < kInfinity;
  const bool stretch = config_.crossAxisAlignment == CrossAxisAlignment::stretch;
  auto crossConstraints = [&](double minMain, double maxMainExtent) {
    if (axis == Axis::horizontal) {
      return stretch ? BoxConstraints{minMain, maxMainExtent, maxCross, maxCross}
                     : BoxConstraints{minMain, maxMainExtent, 0, maxCross};
    }
    return stretch ? BoxConstraints{maxCross, maxCross, minMain, maxMainExtent}
                   : BoxConstraints{0, maxCross, minMain, maxMainExtent};
  };
  auto layoutOne = [&](RenderBox& c, const BoxConstraints& cc) {
    if (dry) return c.getDryLayout(cc);
    c.layout(cc, true);
    return c.size();
  };
  Sizes s;
  int totalFlex = 0;
  double maxAscent = 0, maxDescent = 0;
  const bool baseline = config_.crossAxisAlignment == CrossAxisAlignment::baseline && axis == Axis::horizontal;
  for (std::size_t i = 0; i < childCount(); ++i) {
    RenderBox& c = *child(i);
    const auto& d = c.parentDataAs<FlexParentData>();
    if (d.flex > 0) {
      // Flexible children are only counted in this pass; a factor of zero or less makes a child
      // inflexible.
      totalFlex += d.flex;
      continue;
    }
    const Size cs = layoutOne(c, crossConstraints(0, kInfinity));
    s.allocated += mainOf(axis, cs);
    s.cross = std::max(s.cross, crossOf(axis, cs));
    if (baseline && !dry) {
      if (auto b = c.getDistanceToBaseline(config_.textBaseline)) {
        maxAscent = std::max(maxAscent, *b);
        maxDescent = std::max(maxDescent, cs.height - *b);
      }
    }
  }
  if (totalFlex > 0) {
    const double freeSpace = std::max(0.0, (canFlex ? maxMain : 0) - s.allocated);
    const double perFlex = canFlex ? freeSpace / totalFlex : kInfinity;
    for (std::size_t i = 0; i < childCount(); ++i) {
      RenderBox& c = *child(i);
      const auto& d = c.parentDataAs<FlexParentData>();
      if (d.flex <= 0) continue;
      const double maxExtent = canFlex ? perFlex * d.flex : kInfinity;
      // A tight fit must fill its share exactly. A loose one may stay smaller, and what it leaves
      // is not handed to its siblings but remains as free space for the main-axis alignment.
      const double minExtent = d.fit == FlexFit::tight && canFlex ? maxExtent : 0;
      const Size cs = layoutOne(c, crossConstraints(minExtent, maxExtent));
      s.allocated += mainOf(axis, cs);
      s.cross = std::max(s.cross, crossOf(axis, cs));
      if (baseline && !dry) {
        if (auto b = c.getDistanceToBaseline(config_.textBaseline)) {
          maxAscent = std::max(maxAscent, *b);
          maxDescent = std::max(maxDescent, cs.height - *b);
        }
      }
    }
  }
  // Lining up baselines can need more room than the tallest child. A child with 20 above and 5
  // below its baseline, next to one with 10 above and 20 below, needs 20 + 20 = 40, though neither
  // is taller than 30.
  if (baseline && !dry) s.cross = std::max(s.cross, maxAscent + maxDescent);
  s.allocated += gaps();
  const double ideal = config_.mainAxisSize == MainAxisSize::max && canFlex ? maxMain : s.allocated;
  // The parent's limits have the last word, so main may end up smaller than allocated;
  // performLayout reads that difference as overflow.
  const Size constrained = constraints.constrain(sizeOf(axis, ideal, s.cross));
  s.main = mainOf(axis, constrained);
  s.cross = crossOf(axis, constrained);
  return s;
}

Size RenderFlex::computeDryLayout(const BoxConstraints& constraints) {
  const Sizes s = computeSizes(constraints, true);
  return sizeOf(config_.direction, s.main, s.cross);
}

// Sizes the children and the box first, then spreads the free main extent by the alignment and
// walks the children once to write their offsets.
void RenderFlex::performLayout() {
  const Axis axis = config_.direction;
  const Sizes s = computeSizes(constraints(), false);
  setSize(sizeOf(axis, s.main, s.cross));
  // A negative remainder is overflow and a positive one is free space, so at most one of the two
  // is nonzero. A main extent of 200 with 230 allocated gives overflow 30 and no free space, and
  // the children then start at the leading edge and run past the end.
  const double remaining = s.main - s.allocated;
  overflow_ = std::max(0.0, -remaining);
  const double free = std::max(0.0, remaining);
  const std::size_t n = childCount();
  double leading = 0, between = 0;
  switch (config_.mainAxisAlignment) {
    case MainAxisAlignment::start: break;
    case MainAxisAlignment::end: leading = free; break;
    case MainAxisAlignment::center: leading = free / 2; break;
    // With 60 free and three children, this case puts 30 between them, spaceAround puts 20 between
    // and 10 at each end, and spaceEvenly puts 15 everywhere. The check on n avoids dividing by
    // zero for a single child.
    case MainAxisAlignment::spaceBetween: between = n > 1 ? free / (n - 1) : 0; break;
    case MainAxisAlignment::spaceAround:
      between = n > 0 ? free / n : 0;
      leading = between / 2;
      break;
    case MainAxisAlignment::spaceEvenly:
      between = n > 0 ? free / (n + 1) : 0;
      leading = between;
      break;
  }
  double maxAscent = 0;
  const bool baseline = config_.crossAxisAlignment == CrossAxisAlignment::baseline && axis == Axis::horizontal;
  // The largest ascent has to be known before any child is placed, because each child is lowered
  // by its difference from it.
  if (baseline) {
    for (std::size_t i = 0; i < n; ++i) {
      if (auto b = child(i)->getDistanceToBaseline(config_.textBaseline)) maxAscent = std::max(maxAscent, *b);
    }
  }
  // The fixed spacing is added after the alignment has shared out the free extent; allocated
  // already includes the gaps, so they are not counted twice.
  between += config_.spacing;
  const bool reversed = axis == Axis::horizontal && config_.textDirection == TextDirection::rtl;
  double position = leading;
  for (std::size_t i = 0; i < n; ++i) {
    RenderBox& c = *child(i);
    const double childMain = mainOf(axis, c.size());
    // Position always advances from the logical start, and only the stored offset is mirrored. In
    // a right-to-left row 300 wide, a first child 50 wide gets 300 - 0 - 50 = 250.
    const double main = reversed ? s.main - position - childMain : position;
    const double childCross = crossOf(axis, c.size());
    double cross = 0;
    switch (config_.crossAxisAlignment) {
      case CrossAxisAlignment::start:
      case CrossAxisAlignment::stretch: cross = 0; break;
      case CrossAxisAlignment::end: cross = s.cross - childCross; break;
      case CrossAxisAlignment::center: cross = (s.cross - childCross) / 2; break;
      // In a column the flag is false and the child stays at cross 0, as with start. A child
      // without a baseline in a row also sits at the top.
      case CrossAxisAlignment::baseline:
        if (baseline) {
          const auto b = c.getDistanceToBaseline(config_.textBaseline);
          cross = b ? maxAscent - *b : 0;
        }
        break;
    }
    c.parentDataAs<FlexParentData>().offset = axis == Axis::horizontal ? Offset(main, cross) : Offset(cross, main);
    position += childMain + between;
  }
}

// The children lie one after another along the main axis, none over
// another, so a point can only hit the child whose stretch of the main axis
// holds it: a row of many tabs or a long column tests one child, found by
// halving. A child that hits outside its box sends the test the long way.
bool RenderFlex::hitTestChildren(HitTestResult& result, Offset position) {
  const std::size_t n = childCount();
  // Below this count the plain walk over the children is used, without the checks and the search.
  constexpr std::size_t kSearchFrom = 8;
  if (n < kSearchFrom) return defaultHitTestChildren(result, position);
  for (std::size_t i = 0; i < n; ++i) {
    if (!child(i)->hitsOnlyInsideItsBox()) return defaultHitTestChildren(result, position);
  }
  const Axis axis = config_.direction;
  // Right to left the children start ever further left: search mirrored.
  const bool reversed = axis == Axis::horizontal && config_.textDirection == TextDirection::rtl;
  const double at = axis == Axis::horizontal ? (reversed ? size().width - position.dx : position.dx) : position.dy;
  const auto start = [&](std::size_t i) {
    const RenderBox& c = *child(i);
    if (reversed) return size().width - c.offset().dx - c.size().width;
    return axis == Axis::horizontal ? c.offset().dx : c.offset().dy;
  };
  // The first child that starts after the point; the one before may hold it.
  std::size_t low = 0, high = n;
  // Children before low start at or before the point and children from high on start after it,
  // with the tie rule below applied. This depends on the starts growing with the index, which is
  // why the right-to-left case is measured from the right edge.
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    // Mirrored, a child's stretch is open at its start and closed at its end.
    if (reversed ? start(mid) < at : start(mid) <= at)
      low = mid + 1;
    else
      high = mid;
  }
  // A low of 0 means the point lies ahead of the first child. Otherwise the candidate may still
  // miss, as when the point falls in a gap or past the last child, so hitTestChild makes the final
  // decision.
  return low > 0 && hitTestChild(result, position, *child(low - 1));
}

// Answers all four intrinsic queries: sizingAxis is the axis being measured, extent the space
// given on the other one, and max picks the maximum or minimum variant. Measuring along the flex
// direction adds children up; measuring across it takes the largest.
double RenderFlex::intrinsic(Axis sizingAxis, double extent, bool max) {
  const Axis axis = config_.direction;
  auto childIntrinsic = [&](RenderBox& c, Axis along, double e) {
    if (along == Axis::horizontal) return max ? c.getMaxIntrinsicWidth(e) : c.getMinIntrinsicWidth(e);
    return max ? c.getMaxIntrinsicHeight(e) : c.getMinIntrinsicHeight(e);
  };
  int totalFlex = 0;
  if (sizingAxis == axis) {
    double inflexible = 0, maxFlexFraction = 0;
    for (std::size_t i = 0; i < childCount(); ++i) {
      RenderBox& c = *child(i);
      const int flex = c.parentDataAs<FlexParentData>().flex;
      totalFlex += std::max(flex, 0);
      const double v = childIntrinsic(c, axis, extent);
      if (flex > 0) {
        // The neediest child sets the size of one share for all flexible children. If flex 1 wants
        // 50 and flex 2 wants 60, the shares are 50 and 30, so the total is 50 * 3 = 150 and both
        // fit.
        maxFlexFraction = std::max(maxFlexFraction, v / flex);
      } else {
        inflexible += v;
      }
    }
    return inflexible + maxFlexFraction * totalFlex + gaps();
  }
  // Cross axis: give inflexible children their max main extent, share the
  // rest among the flexible ones, and take the largest cross extent.
  const Axis mainAlong = axis;
  double inflexibleMain = 0, maxCross = 0;
  for (std::size_t i = 0; i < childCount(); ++i) {
    RenderBox& c = *child(i);
    const int flex = c.parentDataAs<FlexParentData>().flex;
    if (flex > 0) {
      totalFlex += flex;
      continue;
    }
    // The cross extent of a child can depend on its main extent, as with wrapping text, so the
    // main extent is fixed first and then passed to the cross query.
    const double main =
        mainAlong == Axis::horizontal ? c.getMaxIntrinsicWidth(kInfinity) : c.getMaxIntrinsicHeight(kInfinity);
    inflexibleMain += main;
    maxCross = std::max(maxCross, childIntrinsic(c, sizingAxis, main));
  }
  // Inflexible children that already exceed the extent leave shares of 0, not negative ones.
  const double perFlex = totalFlex > 0 ? std::max(0.0, extent - inflexibleMain) / totalFlex : 0;
  for (std::size_t i = 0; i < childCount(); ++i) {
    RenderBox& c = *child(i);
    const int flex = c.parentDataAs<FlexParentData>().flex;
    if (flex > 0)
      maxCross = std::max(maxCross, childIntrinsic(c, sizingAxis, std::isfinite(perFlex) ? perFlex * flex : kInfinity));
  }
  return maxCross;
}

double RenderFlex::computeMinIntrinsicWidth(double height) { return intrinsic(Axis::horizontal, height, false); }
double RenderFlex::computeMaxIntrinsicWidth(double height) { return intrinsic(Axis::horizontal, height, true); }
double RenderFlex::computeMinIntrinsicHeight(double width) { return intrinsic(Axis::vertical, width, false); }
double RenderFlex::computeMaxIntrinsicHeight(double width) { return intrinsic(Axis::vertical, width, true); }

double RenderFlex::gaps() const {
  const std::size_t n = childCount();
  // The check on n matters because n is unsigned: with no children, n - 1 would wrap to a huge
  // count. Four children with spacing 8 give 24.
  return n > 1 ? config_.spacing * static_cast<double>(n - 1) : 0;
}

std::optional<double> RenderFlex::computeDistanceToActualBaseline(TextBaseline baseline) {
  // Children of a row sit side by side, so the highest baseline represents it; in a column the
  // first child that has one does.
  if (config_.direction == Axis::horizontal) return defaultComputeDistanceToHighestActualBaseline(baseline);
  return defaultComputeDistanceToFirstActualBaseline(baseline);
}

void RenderFlex::paint(PaintingContext& context, Offset offset) {
  // The flag comes from the last layout, so a flex whose children fit is painted without a clip
  // even when one is configured.
  if (overflow_ > 0 && config_.clip != Clip::none) {
    context.pushClipRect(
        needsCompositing(), offset, paintBounds(), [this](PaintingContext& ctx, Offset o) { defaultPaint(ctx, o); },
        config_.clip);
  } else {
    defaultPaint(context, offset);
  }
}

// ---------------------------------------------------------------- custom multi-child layout

RenderBox* MultiChildLayoutDelegate::find(const std::string& id) const {
  // The table is set only for the duration of performLayout, so a lookup from a delegate at any
  // other time throws instead of reading a dead pointer.
  if (children_ == nullptr) throw StateError("A layout delegate used outside its layout");
  // A linear search in child order; if two children share an id, the first one is found and the
  // other cannot be reached.
  for (const auto& [childId, box] : *children_) {
    if (childId == id) return box;
  }
  return nullptr;
}

bool MultiChildLayoutDelegate::hasChild(const std::string& id) const { return find(id) != nullptr; }

// Delegates call this from their performLayout to lay out one child and learn its size, which they
// can use to place the others. An unknown id throws, so optional children should be checked with
// hasChild first.
Size MultiChildLayoutDelegate::layoutChild(const std::string& id, const BoxConstraints& constraints) {
  RenderBox* box = find(id);
  if (box == nullptr) throw ArgumentError("No child with layout id \"" + id + "\"");
  box->layout(constraints, true);
  return box->size();
}

void MultiChildLayoutDelegate::positionChild(const std::string& id, Offset offset) {
  RenderBox* box = find(id);
  if (box == nullptr) throw ArgumentError("No child with layout id \"" + id + "\"");
  // Only the offset is stored, so this may be called before or after the child is laid out.
  box->parentDataAs<BoxParentData>().offset = offset;
}

void RenderCustomMultiChildLayoutBox::setDelegate(MultiChildLayoutDelegatePtr delegate) {
  if (delegate == delegate_) return;
  bool relayout = !delegate || !delegate_;
  if (!relayout) {
    // Named first: typeid of a dereferenced pointer would evaluate the call.
    const MultiChildLayoutDelegate& next = *delegate;
    const MultiChildLayoutDelegate& last = *delegate_;
    // A different delegate class always forces layout. The short circuit means shouldRelayout is
    // only asked about a delegate of the same dynamic type, so an override can cast its argument
    // to its own class.
    relayout = typeid(next) != typeid(last) || next.shouldRelayout(last);
  }
  // The new delegate replaces the old one even when no layout is needed, so later layouts and
  // comparisons use the latest.
  delegate_ = std::move(delegate);
  if (relayout) markNeedsLayout();
}

void RenderCustomMultiChildLayoutBox::setupParentData(RenderObject& child) {
  ensureParentData<MultiChildLayoutParentData>(child);
}

Size RenderCustomMultiChildLayoutBox::computeDryLayout(const BoxConstraints& constraints) {
  return constraints.constrain(delegate_->getSize(constraints));
}

void RenderCustomMultiChildLayoutBox::performLayout() {
  // The size is fixed before the id table exists, so getSize can work from the constraints but not
  // from the children. Using the same expression as computeDryLayout keeps the dry and real sizes
  // equal.
  setSize(constraints().constrain(delegate_->getSize(constraints())));
  std::vector<std::pair<std::string, RenderBox*>> byId;
  for (std::size_t i = 0; i < childCount(); ++i) {
    byId.emplace_back(child(i)->parentDataAs<MultiChildLayoutParentData>().id, child(i));
  }
  delegate_->children_ = &byId;
  // The table is a local variable, so the pointer to it must be cleared on every way out,
  // including an exception thrown by the delegate for an unknown id. Being declared after byId,
  // the guard runs before the table is destroyed.
  struct Reset {
    MultiChildLayoutDelegate* d;
    ~Reset() { d->children_ = nullptr; }
  } reset{delegate_.get()};
  // The delegate has to lay out and position each child itself; nothing here does it for a child
  // that it passes over.
  delegate_->performLayout(size());
}

}  // namespace tk
