/*
 * Keeps a tree of render objects in step with its pipeline owner: links between parents and
 * children, layout, compositing bits, paint marks, transforms and hit tests. A change marks the
 * object and climbs to the nearest boundary, which joins one of the owner's dirty lists; the flush
 * methods at the end drain those lists, shallowest objects first. Layout can queue paint, and so
 * can a changed compositing bit, so the order is flushLayout, flushCompositingBits, flushPaint. A
 * geometry counter on the owner, raised by marks and flushes, tells when cached root transforms
 * have expired.
 */
#include "toolkit/rendering/render_object.h"

#include <cxxabi.h>
#include <algorithm>
#include <cstdio>
#include <typeinfo>

#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/stable_sort.h"
#include "toolkit/rendering/layer.h"
#include "toolkit/rendering/painting_context.h"

namespace tk {

// Limits of 0 to 100 wide and exactly 50 high give "BoxConstraints(0<=w<=100, 50<=h<=50)".
std::string BoxConstraints::toString() const {
  char buffer[160];
  // Each %g takes at most 13 characters, so four of them and the fixed text stay well below 160.
  std::snprintf(buffer, sizeof buffer, "BoxConstraints(%g<=w<=%g, %g<=h<=%g)", minWidth, maxWidth, minHeight,
                maxHeight);
  return buffer;
}

// ---------------------------------------------------------------- tree

RenderObject::~RenderObject() = default;

// Walks the live list, so the visitor must not add or remove children of this object.
void RenderObject::visitChildren(const std::function<void(RenderObject&)>& visitor) const {
  for (RenderObject* child : children_) visitor(*child);
}

// Data that is already there stays; an object without any gets a plain ParentData that it owns
// itself.
void RenderObject::setupParentData(RenderObject& child) {
  if (child.parentData_ == nullptr) {
    child.ownedParentData_ = std::make_unique<ParentData>();
    child.parentData_ = child.ownedParentData_.get();
  }
}

// parentData_ then points into this very object, so it holds only while the object stays at its
// address. The owned data is freed last, once nothing here points to it.
void RenderObject::useInlineBoxParentData() {
  inlineBoxParentData_ = BoxParentData();
  parentData_ = &inlineBoxParentData_;
  ownedParentData_.reset();
}

void RenderObject::adoptChild(RenderObject& child) {
  // Leaving the old parent first keeps the child out of two child lists. It also detaches the
  // child, so the owner check below attaches it afresh.
  if (child.parent_ != nullptr && child.parent_ != this) child.parent_->removeChild(child);
  setupParentData(child);
  child.parent_ = this;
  redepthChild(child);
  if (owner_ != nullptr && child.owner_ != owner_) child.attachSubtree(*owner_);
  markNeedsLayout();
  markNeedsCompositingBitsUpdate();
}

void RenderObject::dropChild(RenderObject& child) {
  child.parent_ = nullptr;
  // With the flag cleared, a later mark on the child climbs to its new parent instead of stopping
  // at the child, until a layout decides again.
  child.isRelayoutBoundary_ = false;
  if (child.owner_ != nullptr) child.detachSubtree();
  markNeedsLayout();
  markNeedsCompositingBitsUpdate();
  markNeedsPaint();
}

// Depth only has to grow from parent to child, since the flushes sort by it; it never shrinks
// here. Under a parent at depth 3, a child at depth 2 moves to 4 and its own children are checked
// in turn, while a child at 7 stays and the walk ends there.
void RenderObject::redepthChild(RenderObject& child) {
  if (child.depth_ <= depth_) {
    child.depth_ = depth_ + 1;
    for (RenderObject* grandchild : child.children_) child.redepthChild(*grandchild);
  }
}

void RenderObject::setChildren(RenderChildren children) {
  // The count is checked before anything changes, so a throw leaves the old children in place.
  if (children.size() > maxChildren()) throw StateError(typeName() + " takes at most one child");
  if (children == children_) return;
  const auto holds = [](const RenderChildren& list, const RenderObject* child) {
    return std::find(list.begin(), list.end(), child) != list.end();
  };
  // The old children the new list leaves out go in one pass: erasing them
  // one by one shifted the rest each time, quadratic when a long list empties.
  RenderChildren dropped;
  // Compacts the kept children to the front in their old order. children_ then holds only these
  // while the dropped ones are told, and becomes the previous list below, so only real newcomers
  // are adopted.
  std::size_t kept = 0;
  for (RenderObject* old : children_) {
    if (holds(children, old)) {
      children_[kept++] = old;
    } else {
      dropped.push_back(old);
    }
  }
  children_.resize(kept);
  for (RenderObject* old : dropped) dropChild(*old);
  const RenderChildren previous = std::exchange(children_, std::move(children));
  for (RenderObject* child : children_) {
    if (!holds(previous, child)) adoptChild(*child);
  }
  // Needed even when no child came or went: a mere change of order alters layout and painting too.
  markNeedsLayout();
  markNeedsPaint();
}

void RenderObject::removeChild(RenderObject& child) {
  const auto it = std::find(children_.begin(), children_.end(), &child);
  if (it == children_.end()) return;
  // The list entry goes first, so that dropChild runs on a tree that no longer holds the child.
  children_.erase(it);
  dropChild(child);
}

void RenderObject::attachSubtree(PipelineOwner& owner) {
  owner_ = &owner;
  // A stamp is only meaningful against the counter of the owner it came from; another owner's
  // counter could reach the same number and make an old transform look current.
  rootTransformStamp_ = 0;
  // Marks made without an owner only set flags, so the work they stand for is queued now. Objects
  // that are no boundary rely on one above them.
  if (needsLayout_ && isRelayoutBoundary_) owner.layoutDirty_.push_back(this);
  if (needsPaint_ && isRepaintBoundary()) owner.paintDirty_.push_back(this);
  for (RenderObject* child : children_) child->attachSubtree(owner);
}

void RenderObject::detachSubtree() {
  // The dirty lists hold raw pointers, so the object must leave them while owner_ still says whose
  // lists they are.
  if (owner_ != nullptr) owner_->forget(*this);
  owner_ = nullptr;
  rootTransformStamp_ = 0;
  for (RenderObject* child : children_) child->detachSubtree();
}

// Makes this object the root of the owner's tree. It is its own relayout boundary, as there is no
// parent to pass a layout mark to.
void RenderObject::attach(PipelineOwner& owner) {
  isRelayoutBoundary_ = true;
  attachSubtree(owner);
  if (needsLayout_) {
    owner.layoutDirty_.push_back(this);
  }
  if (needsCompositingBitsUpdate_) owner.compositingDirty_.push_back(this);
  owner.requestVisualUpdate();
}

void RenderObject::detach() { detachSubtree(); }

// Unlinks the object from both sides. The children are not destroyed: they lose their parent
// pointer and their owner, and remain with whoever holds them.
void RenderObject::dispose() {
  if (parent_ != nullptr) parent_->removeChild(*this);
  detachSubtree();
  for (RenderObject* child : children_) child->parent_ = nullptr;
  children_.clear();
  layer_.reset();
}

std::string RenderObject::typeName() const {
  int status = 0;
  // The demangler returns a malloc'd buffer, or null on failure, in which case the raw type name
  // is used. free accepts both.
  char* demangled = abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : typeid(*this).name();
  std::free(demangled);
  // Only a leading namespace is cut: "tk::RenderPadding" becomes "RenderPadding".
  if (name.rfind("tk::", 0) == 0) name = name.substr(4);
  return name;
}

// ---------------------------------------------------------------- layout

void RenderObject::markNeedsLayout() {
  // Comes before the early return, so cached root transforms expire even when the object was
  // marked already.
  geometryMayChange();
  if (needsLayout_) {
    // Sizes may have been read and kept since the first mark.
    if (clearLayoutCaches() && parent_ != nullptr) parent_->markNeedsLayout();
    return;
  }
  needsLayout_ = true;
  if (clearLayoutCaches() && parent_ != nullptr) {
    // The parent may have read our intrinsic sizes.
    parent_->markNeedsLayout();
  }
  // The parent may have been marked just above; its second call then finds the flag set and its
  // caches empty, and returns. A boundary queues itself, because its parent does not depend on its
  // new size. Without an owner only the flag remains, for attachSubtree to find.
  if (!isRelayoutBoundary_ && parent_ != nullptr) {
    parent_->markNeedsLayout();
  } else if (owner_ != nullptr) {
    owner_->layoutDirty_.push_back(this);
    owner_->requestVisualUpdate();
  }
}

void RenderObject::markParentNeedsLayout() {
  if (parent_ != nullptr) parent_->markNeedsLayout();
}

// Entry point for queued boundaries: the stored constraints still hold, so performResize is not
// repeated. The flag is cleared only after performLayout, so a mark that reaches this object
// meanwhile does not queue it again.
void RenderObject::layoutWithoutResize() {
  performLayout();
  needsLayout_ = false;
  markNeedsPaint();
}

// ---------------------------------------------------------------- paint bookkeeping

void RenderObject::markNeedsPaint() {
  willMarkNeedsPaint();
  geometryMayChange();
  // A set flag means the mark has already travelled up, so climbing again would gain nothing.
  if (needsPaint_) return;
  needsPaint_ = true;
  // The climb ends at the nearest repaint boundary, as that is the unit flushPaint can repaint by
  // itself.
  if (isRepaintBoundary()) {
    if (owner_ != nullptr) {
      owner_->paintDirty_.push_back(this);
      owner_->requestVisualUpdate();
    }
  } else if (parent_ != nullptr) {
    parent_->markNeedsPaint();
  } else if (owner_ != nullptr) {
    owner_->requestVisualUpdate();
  }
}

void RenderObject::repaintBoundaryChanged() {
  if (!isRepaintBoundary()) layer_.reset();
  if (parent_ != nullptr) parent_->markNeedsPaint();
  // markNeedsPaint returns early on a set flag, yet the mark must now take another route: a new
  // boundary has to queue itself, a former one has to climb to its parent.
  needsPaint_ = false;
  markNeedsPaint();
  markNeedsCompositingBitsUpdate();
}

void RenderObject::markNeedsCompositingBitsUpdate() {
  if (needsCompositingBitsUpdate_) return;
  needsCompositingBitsUpdate_ = true;
  if (parent_ != nullptr) {
    if (parent_->needsCompositingBitsUpdate_) return;
    // updateCompositingBits gives a repaint boundary true whatever lies below it. Between two
    // boundaries the parent's bit therefore cannot change, and the climb ends with this object
    // queued.
    if (!isRepaintBoundary() || !parent_->isRepaintBoundary()) {
      parent_->markNeedsCompositingBitsUpdate();
      return;
    }
  }
  if (owner_ != nullptr) owner_->compositingDirty_.push_back(this);
}

void RenderObject::updateCompositingBits() {
  if (!needsCompositingBitsUpdate_) return;
  const bool old = needsCompositing_;
  bool now = false;
  // Unmarked children return at once, but their stored bit still counts: one composited child is
  // enough to make this object composited.
  for (RenderObject* child : children_) {
    child->updateCompositingBits();
    now = now || child->needsCompositing_;
  }
  now = now || isRepaintBoundary() || alwaysNeedsCompositing();
  needsCompositing_ = now;
  needsCompositingBitsUpdate_ = false;
  if (old != now) {
    // The flag is cleared so that markNeedsPaint does not stop early and the mark reaches a
    // boundary.
    needsPaint_ = false;
    markNeedsPaint();
  }
}

void RenderObject::paint(PaintingContext&, Offset) {}

// Leaves the matrix as it is, so a parent that does not override this adds no step to a transform.
void RenderObject::applyPaintTransform(const RenderObject&, Matrix&) const {}

namespace {

// The product of every step from `from` up to `ancestor` (null: the root).
Matrix walkTransformTo(const RenderObject& from, const RenderObject* ancestor) {
  // Most steps only offset a child: their sum is the product exactly, so
  // matrices are multiplied only from the first step that does more.
  double dx = 0, dy = 0;
  // child is the object whose space has been reached and p the parent about to add its step.
  // Offsets of (10, 5) and then (3, 2) end as one translation by (13, 7). An ancestor that is not
  // on the path is never met, so the walk runs to the root.
  const RenderObject* child = &from;
  const RenderObject* p = from.parent();
  for (; p != nullptr && child != ancestor; child = p, p = p->parent()) {
    Matrix step;
    p->applyPaintTransform(*child, step);
    if (!step.isTranslationOnly()) {
      // Outer steps go on the left because they apply last: an offset of 10 followed by a scale of
      // 2 takes 0 to 10 and then to 20.
      Matrix result = step * Matrix::translation(dx, dy);
      for (child = p, p = p->parent(); p != nullptr && child != ancestor; child = p, p = p->parent()) {
        Matrix next;
        p->applyPaintTransform(*child, next);
        result = next * result;
      }
      return result;
    }
    dx += step.tx;
    dy += step.ty;
  }
  return Matrix::translation(dx, dy);
}

}  // namespace

// The position is ignored: the key changes with any geometry mark, wherever the point lies.
// Without an owner it is 0.
std::uint64_t RenderObject::hitTestKey(Offset) const { return owner_ != nullptr ? owner_->geometryGeneration_ : 0; }

void RenderObject::geometryMayChange() const {
  if (owner_ != nullptr) ++owner_->geometryGeneration_;
}

// Needs an owner, as its counter is read at once. Results are cached on every object along the
// path, so a sibling asked next starts from the shared parent instead of the root.
Matrix RenderObject::transformToRoot() const {
  const std::uint64_t now = owner_->geometryGeneration_;
  if (rootTransformStamp_ == now) return *rootTransform_;
  // This object and its ancestors up to the nearest with a current
  // transform (or the root), nearest first.
  boost::container::small_vector<const RenderObject*, 64> pending;
  const RenderObject* known = nullptr;
  for (const RenderObject* o = this; o != nullptr; o = o->parent_) {
    // Stamps from different owners cannot be compared, so a path that crosses owners is walked
    // without reading or writing the cache.
    if (o->owner_ != owner_) return walkTransformTo(*this, nullptr);
    if (o->rootTransformStamp_ == now) {
      known = o;
      break;
    }
    pending.push_back(o);
  }
  Matrix m = known != nullptr ? *known->rootTransform_ : Matrix();
  // Goes from the outermost object inwards, so each step is multiplied on the right, the reverse
  // of walkTransformTo. With m at (20, 0), a step of (5, 3) gives (25, 3).
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
    const RenderObject& o = **it;
    if (o.parent_ != nullptr) {
      // As in walkTransformTo: offsets add up until a step does more.
      Matrix step;
      o.parent_->applyPaintTransform(o, step);
      if (m.isTranslationOnly() && step.isTranslationOnly()) {
        m.tx += step.tx;
        m.ty += step.ty;
      } else {
        m = m * step;
      }
    }
    if (o.rootTransform_) {
      *o.rootTransform_ = m;
    } else {
      o.rootTransform_ = std::make_unique<Matrix>(m);
    }
    // Stamped with the count read at the start, so a bump during the walk leaves these entries out
    // of date rather than wrongly current.
    o.rootTransformStamp_ = now;
  }
  return m;
}

Matrix RenderObject::getTransformTo(const RenderObject* ancestor) const {
  // Only the transform to the root is cached; one to a given ancestor, or without an owner, is
  // walked each time.
  if (ancestor == nullptr && owner_ != nullptr) return transformToRoot();
  return walkTransformTo(*this, ancestor);
}

// ---------------------------------------------------------------- box

Offset RenderBox::offset() const {
  // Without box parent data the offset reads as zero.
  ParentData* data = parentData();
  BoxParentData* box = data == nullptr ? nullptr : data->asBoxParentData();
  return box == nullptr ? Offset() : box->offset;
}

void RenderBox::setupParentData(RenderObject& child) { ensureParentData<BoxParentData>(child); }

// Must describe the same placement as painting does: defaultPaint draws the child at this offset,
// and hitTestChild inverts this matrix to find it again. An override of one needs a matching
// override of the other.
void RenderBox::applyPaintTransform(const RenderObject& child, Matrix& transform) const {
  ParentData* data = child.parentData();
  const BoxParentData* box = data == nullptr ? nullptr : data->asBoxParentData();
  if (box == nullptr) return;
  if (transform.isTranslationOnly()) {
    // The product's own sums, without the multiply.
    transform.tx += box->offset.dx;
    transform.ty += box->offset.dy;
  } else {
    transform = transform * Matrix::translation(box->offset.dx, box->offset.dy);
  }
}

void RenderBox::layout(const BoxConstraints& constraints, bool parentUsesSize) {
  // Thrown before any field changes, so the previous layout survives.
  if (!constraints.isNormalized()) throw ArgumentError("Layout with " + constraints.toString() + " in " + typeName());
  // A boundary's new size cannot disturb its parent: the parent ignores it, or the constraints
  // alone fix it, as with a width limited to 100<=w<=100, or there is no parent.
  const bool boundary = !parentUsesSize || sizedByParent() || constraints.isTight() || parent() == nullptr;
  // Set before the early return, since parentUsesSize may differ from the last call although the
  // constraints are the same.
  isRelayoutBoundary_ = boundary;
  if (!needsLayout_ && hasConstraints_ && constraints == constraints_) return;
  constraints_ = constraints;
  hasConstraints_ = true;
  // The size comes first here, so performLayout can already use it to place children.
  if (sizedByParent()) performResize();
  performLayout();
  needsLayout_ = false;
  markNeedsPaint();
}

void RenderBox::performResize() { setSize(constraints().smallest()); }

void RenderBox::performLayout() {
  if (RenderBox* c = child()) {
    // Passes true because the size below follows the child's, so a child that changes has to bring
    // this box along.
    c->layout(constraints(), true);
    setSize(constraints().constrain(c->size()));
  } else if (!sizedByParent()) {
    setSize(constraints().smallest());
  }
}

// The result says whether anything had been asked since the last clearing. markNeedsLayout uses it
// to decide whether the parent, which may have used an answer, must be laid out again even across
// a relayout boundary.
bool RenderBox::clearLayoutCaches() {
  if (!caches_) return false;
  LayoutCaches& c = *caches_;
  const bool had = !c.intrinsics.empty() || !c.dry.empty() || !c.baselines.empty();
  c.intrinsics.clear();
  c.dry.clear();
  c.baselines.clear();
  return had;
}

double RenderBox::cachedIntrinsic(Intrinsic kind, double argument) {
  // The kind is part of the key, so a minimum and a maximum width for the same height are kept
  // apart.
  const auto key = std::make_pair(static_cast<int>(kind), argument);
  auto& intrinsics = caches().intrinsics;
  if (const auto it = intrinsics.find(key); it != intrinsics.end()) return it->second;
  double value = 0;
  switch (kind) {
    case Intrinsic::minWidth: value = computeMinIntrinsicWidth(argument); break;
    case Intrinsic::maxWidth: value = computeMaxIntrinsicWidth(argument); break;
    case Intrinsic::minHeight: value = computeMinIntrinsicHeight(argument); break;
    case Intrinsic::maxHeight: value = computeMaxIntrinsicHeight(argument); break;
  }
  intrinsics[key] = value;
  return value;
}

double RenderBox::getMinIntrinsicWidth(double height) { return cachedIntrinsic(Intrinsic::minWidth, height); }
double RenderBox::getMaxIntrinsicWidth(double height) { return cachedIntrinsic(Intrinsic::maxWidth, height); }
double RenderBox::getMinIntrinsicHeight(double width) { return cachedIntrinsic(Intrinsic::minHeight, width); }
double RenderBox::getMaxIntrinsicHeight(double width) { return cachedIntrinsic(Intrinsic::maxHeight, width); }

double RenderBox::computeMinIntrinsicWidth(double height) {
  return child() != nullptr ? child()->getMinIntrinsicWidth(height) : 0;
}
double RenderBox::computeMaxIntrinsicWidth(double height) {
  return child() != nullptr ? child()->getMaxIntrinsicWidth(height) : 0;
}
double RenderBox::computeMinIntrinsicHeight(double width) {
  return child() != nullptr ? child()->getMinIntrinsicHeight(width) : 0;
}
double RenderBox::computeMaxIntrinsicHeight(double width) {
  return child() != nullptr ? child()->getMaxIntrinsicHeight(width) : 0;
}

// Answers what size the box would take under these constraints, without storing them; the default
// computation asks the child the same way and sets no size.
Size RenderBox::getDryLayout(const BoxConstraints& constraints) {
  const DryKey key{constraints};
  auto& dry = caches().dry;
  if (const auto it = dry.find(key); it != dry.end()) return it->second;
  const Size value = computeDryLayout(constraints);
  dry[key] = value;
  return value;
}

Size RenderBox::computeDryLayout(const BoxConstraints& constraints) {
  if (RenderBox* c = child()) return constraints.constrain(c->getDryLayout(constraints));
  return constraints.smallest();
}

// A missing baseline is cached as well, so a child without one is not searched again on each call.
std::optional<double> RenderBox::getDistanceToBaseline(TextBaseline baseline) {
  const int key = static_cast<int>(baseline);
  auto& baselines = caches().baselines;
  if (const auto it = baselines.find(key); it != baselines.end()) return it->second;
  const auto value = computeDistanceToActualBaseline(baseline);
  baselines[key] = value;
  return value;
}

std::optional<double> RenderBox::computeDistanceToActualBaseline(TextBaseline baseline) {
  return defaultComputeDistanceToFirstActualBaseline(baseline);
}

// Takes the first child in list order that has a baseline, not the highest. A baseline 12 below
// the top of a child placed at 30 gives 42. Offsets are read, so the children must have been
// placed.
std::optional<double> RenderBox::defaultComputeDistanceToFirstActualBaseline(TextBaseline baseline) {
  for (std::size_t i = 0; i < childCount(); ++i) {
    if (auto d = child(i)->getDistanceToBaseline(baseline)) return *d + child(i)->offset().dy;
  }
  return std::nullopt;
}

std::optional<double> RenderBox::defaultComputeDistanceToHighestActualBaseline(TextBaseline baseline) {
  std::optional<double> best;
  for (std::size_t i = 0; i < childCount(); ++i) {
    if (auto d = child(i)->getDistanceToBaseline(baseline)) {
      const double v = *d + child(i)->offset().dy;
      // The smallest distance is the highest line: 42 and 35 give 35, whichever child comes first.
      best = best ? std::min(*best, v) : v;
    }
  }
  return best;
}

// ---------------------------------------------------------------- hit testing

bool RenderBox::hitTest(HitTestResult& result, Offset position) {
  // A point outside the box ends the test for the whole subtree, so a class whose children can be
  // hit beyond its bounds has to override this method.
  if (!Rect::fromLTWH(0, 0, size_.width, size_.height).contains(position)) return false;
  // Children are asked first and this box is added after them, so the result runs from the
  // innermost box outwards. hitTestSelf is asked only if no child was hit.
  if (hitTestChildren(result, position) || hitTestSelf(position)) {
    result.add(*this);
    return true;
  }
  return false;
}

bool RenderBox::hitTestChildren(HitTestResult& result, Offset position) {
  return defaultHitTestChildren(result, position);
}

void RenderBox::defaultPaint(PaintingContext& context, Offset offset) {
  // Paints in list order, so later children cover earlier ones. The cast requires every child to
  // be a RenderBox.
  for (RenderObject* c : children()) context.paintChild(*c, offset + static_cast<RenderBox*>(c)->offset());
}

bool RenderBox::defaultHitTestChildren(HitTestResult& result, Offset position) {
  // Runs backwards so that the child painted last, on top, is asked first. The test comes before
  // the decrement, which lets an unsigned index reach 0 and skips an empty list.
  for (std::size_t i = childCount(); i-- > 0;) {
    if (hitTestChild(result, position, *child(i))) return true;
  }
  return false;
}

bool RenderBox::hitTestChild(HitTestResult& result, Offset position, RenderBox& c) {
  Matrix toParent;
  applyPaintTransform(c, toParent);
  // A child only moved into place that the point misses is passed over
  // without the transform's bookkeeping: a parent of many (a long column,
  // a composite of many controls) tests each child for the price of a
  // comparison.
  if (toParent.a == 1 && toParent.b == 0 && toParent.c == 0 && toParent.d == 1 && c.hitsOnlyInsideItsBox() &&
      !Rect::fromLTWH(0, 0, c.size_.width, c.size_.height)
           .contains(Offset(position.dx - toParent.tx, position.dy - toParent.ty)))
    return false;
  // A transform without an inverse, such as a scale of 0, leaves no area to hit.
  const auto toChild = toParent.invert();
  if (!toChild) return false;
  // Push and pop must stay paired on a miss too, or the next child would be tested under this
  // one's transform.
  result.pushTransform(*toChild);
  // For a child at (20, 10), the point (25, 12) becomes (5, 2) in its own space.
  const bool hit = c.hitTest(result, toChild->mapPoint(position));
  result.popTransform();
  return hit;
}

// ---------------------------------------------------------------- pipeline

void PipelineOwner::forget(RenderObject& object) {
  for (auto* list : {&layoutDirty_, &paintDirty_, &compositingDirty_}) {
    list->erase(std::remove(list->begin(), list->end(), &object), list->end());
  }
}

void PipelineOwner::flushLayout() {
  ++geometryGeneration_;
  inLayout_ = true;
  // Layout may mark further objects, so the list is taken in batches until none is left.
  while (!layoutDirty_.empty()) {
    std::vector<RenderObject*> batch;
    batch.swap(layoutDirty_);
    // Laying out a shallow object often lays out deeper queued ones as well; their flag is then
    // clear and they are skipped, as is a second entry for the same object.
    stableSort(batch, [](RenderObject* a, RenderObject* b) { return a->depth_ < b->depth_; });
    for (RenderObject* object : batch) {
      // forget cannot reach the batch, so an object detached since it was queued is recognised by
      // its owner.
      if (object->needsLayout_ && object->owner_ == this) object->layoutWithoutResize();
    }
  }
  inLayout_ = false;
  ++geometryGeneration_;
}

void PipelineOwner::flushCompositingBits() {
  ++geometryGeneration_;
  std::vector<RenderObject*> batch;
  batch.swap(compositingDirty_);
  stableSort(batch, [](RenderObject* a, RenderObject* b) { return a->depth_ < b->depth_; });
  for (RenderObject* object : batch) {
    // An entry already handled through an ancestor has its flag cleared and returns at once.
    if (object->owner_ == this) object->updateCompositingBits();
  }
}

void PipelineOwner::flushPaint() {
  // Paint places nothing, but a painter may still move a child it paints.
  ++geometryGeneration_;
  std::vector<RenderObject*> batch;
  batch.swap(paintDirty_);
  stableSort(batch, [](RenderObject* a, RenderObject* b) { return a->depth_ < b->depth_; });
  for (RenderObject* object : batch) {
    // The state is read again because it may have changed since queueing: an object that is no
    // longer a boundary is painted through its parent instead.
    if (object->needsPaint_ && object->owner_ == this && object->isRepaintBoundary())
      PaintingContext::repaintCompositedChild(*object);
  }
  ++geometryGeneration_;
}

}  // namespace tk
