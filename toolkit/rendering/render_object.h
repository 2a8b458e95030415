// Render objects: the layout and paint tree under the element tree.
//
// A RenderObject keeps its ordered children (raw pointers; the elements own
// the objects), a parent data record that its parent reads, and dirty bits
// for layout and paint. Layout runs from the pipeline owner's dirty list,
// starting at relayout boundaries (objects whose size cannot change their
// parent's layout). Repaint boundaries keep their own layer so that a frame
// repaints only them and recomposites the rest.
//
// RenderBox adds the box protocol: constraints in, size out; intrinsic and
// dry sizes (cached until the next layout change), baselines, and hit
// testing through paint transforms.
#pragma once

#include <algorithm>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "toolkit/gestures/hit_test.h"
#include "toolkit/painting/matrix.h"
#include "toolkit/rendering/box_constraints.h"
#include "toolkit/text/paragraph.h"

namespace tk {

class ContainerLayer;
class OffsetLayer;
class PaintingContext;
class PipelineOwner;
class RenderBox;
class RenderObject;

struct BoxParentData;

// What a parent stores on each child.
struct ParentData {
  virtual ~ParentData() = default;
  // Read on every paint and hit test, where a dynamic_cast would cost a
  // type-name comparison.
  virtual BoxParentData* asBoxParentData() { return nullptr; }
};

struct BoxParentData : ParentData {
  BoxParentData* asBoxParentData() override { return this; }
  Offset offset;
};

// Most render objects have at most one child: that one is held in place.
using RenderChildren = boost::container::small_vector<RenderObject*, 1>;

// Every render object is a hit-test target; those that take pointer events
// override handleEvent.
class RenderObject : public HitTestTarget {
 public:
  RenderObject() = default;
  virtual ~RenderObject();
  RenderObject(const RenderObject&) = delete;
  RenderObject& operator=(const RenderObject&) = delete;

  RenderObject* parent() const { return parent_; }
  const RenderChildren& children() const { return children_; }
  int depth() const { return depth_; }
  PipelineOwner* owner() const { return owner_; }
  bool attached() const { return owner_ != nullptr; }
  ParentData* parentData() const { return parentData_; }
  template <class T>
  T& parentDataAs() const {
    return static_cast<T&>(*parentData_);
  }

  // Children management (elements call these).
  // A new object that will sit below `parent` takes its depth at once, so
  // that adopting a subtree built before it was inserted need not walk it.
  void takeDepthBelow(const RenderObject& parent) { depth_ = std::max(depth_, parent.depth_ + 1); }
  void setChildren(RenderChildren children);
  template <class Allocator>
  void setChildren(const std::vector<RenderObject*, Allocator>& children) {
    setChildren(RenderChildren(children.begin(), children.end()));
  }
  void removeChild(RenderObject& child);
  virtual std::size_t maxChildren() const { return static_cast<std::size_t>(-1); }
  // Gives a new child the parent data this parent reads.
  virtual void setupParentData(RenderObject& child);
  template <class T>
  static void ensureParentData(RenderObject& child) {
    if (dynamic_cast<T*>(child.parentData_) != nullptr) return;
    if constexpr (std::is_same_v<T, BoxParentData>) {
      child.useInlineBoxParentData();
    } else {
      child.ownedParentData_ = std::make_unique<T>();
      child.parentData_ = child.ownedParentData_.get();
    }
  }

  // Root set-up: a view attaches its root to its pipeline.
  void attach(PipelineOwner& owner);
  void detach();
  // Called by the owning element before it destroys this object.
  virtual void dispose();

  // Layout.
  bool needsLayout() const { return needsLayout_; }
  virtual void markNeedsLayout();
  void markParentNeedsLayout();
  // Whether this object's size depends only on its constraints.
  virtual bool sizedByParent() const { return false; }

  // Paint.
  virtual bool isRepaintBoundary() const { return false; }
  virtual bool alwaysNeedsCompositing() const { return false; }
  bool needsCompositing() const { return needsCompositing_; }
  bool needsPaint() const { return needsPaint_; }
  void markNeedsPaint();
  void markNeedsCompositingBitsUpdate();
  virtual void paint(PaintingContext& context, Offset offset);
  // The transform from this child's coordinates to this object's.
  virtual void applyPaintTransform(const RenderObject& child, Matrix& transform) const;
  // The transform from this object's coordinates to `ancestor`'s (null: the
  // root). An attached object keeps its transform to the root until its
  // owner's geometry generation moves on, so that the many asks of one
  // pointer event walk its ancestors once.
  Matrix getTransformTo(const RenderObject* ancestor) const;
  // The boundary's layer, kept between frames.
  OffsetLayer* layer() const { return layer_.get(); }

  virtual std::string typeName() const;

  void handleEvent(const PointerEvent& /*event*/, const HitTestEntry& /*entry*/) override {}
  // The owner's geometry generation: a result that notes a root rests on
  // the tree as it is.
  std::uint64_t hitTestKey(Offset position) const override;
  // The owning element handed this object a new configuration: what it
  // answers to a hit test may differ even where nothing asked for layout or
  // paint (a hit behaviour, an ignore flag).
  void configurationMayChange() const { geometryMayChange(); }

 protected:
  virtual void performLayout() {}
  virtual void performResize() {}
  // Hears every paint request (also repeated ones) before it is recorded.
  virtual void willMarkNeedsPaint() {}
  // For an object whose isRepaintBoundary answer has just changed: its
  // parent paints again, with or without the object's own layer.
  void repaintBoundaryChanged();
  // Drops cached intrinsic sizes; answers true when something was cached.
  virtual bool clearLayoutCaches() { return false; }
  void visitChildren(const std::function<void(RenderObject&)>& visitor) const;
  void layoutWithoutResize();

 private:
  friend class PipelineOwner;
  friend class PaintingContext;
  void adoptChild(RenderObject& child);
  void dropChild(RenderObject& child);
  void redepthChild(RenderObject& child);
  void attachSubtree(PipelineOwner& owner);
  void detachSubtree();
  void updateCompositingBits();

  void useInlineBoxParentData();
  // Anything that may move this object against the root (or drop the tree).
  void geometryMayChange() const;
  Matrix transformToRoot() const;

  RenderObject* parent_ = nullptr;
  RenderChildren children_;
  // Points at inlineBoxParentData_ (the common record, held in place) or at
  // ownedParentData_ (a parent that keeps another kind).
  ParentData* parentData_ = nullptr;
  std::unique_ptr<ParentData> ownedParentData_;
  BoxParentData inlineBoxParentData_;
  PipelineOwner* owner_ = nullptr;
  int depth_ = 0;
  bool needsLayout_ = true;
  bool needsPaint_ = true;
  bool needsCompositing_ = false;
  bool needsCompositingBitsUpdate_ = true;
  // The transform to the root as of the owner's generation in the stamp
  // (0: none kept). Held apart: only hit testing asks for it, and layout and
  // paint then read fewer lines of each object.
  mutable std::uint64_t rootTransformStamp_ = 0;
  mutable std::unique_ptr<Matrix> rootTransform_;

 protected:
  bool isRelayoutBoundary_ = false;
  std::shared_ptr<OffsetLayer> layer_;
  friend class RenderBox;
};

class RenderBox : public RenderObject {
 public:
  Size size() const { return size_; }
  bool hasSize() const { return hasSize_; }
  const BoxConstraints& constraints() const { return constraints_; }
  // Offset in the parent, when the parent keeps BoxParentData.
  Offset offset() const;

  // Lays this box out; `parentUsesSize` false makes it a relayout boundary.
  void layout(const BoxConstraints& constraints, bool parentUsesSize = false);

  double getMinIntrinsicWidth(double height);
  double getMaxIntrinsicWidth(double height);
  double getMinIntrinsicHeight(double width);
  double getMaxIntrinsicHeight(double width);
  Size getDryLayout(const BoxConstraints& constraints);
  // Distance from the top to the baseline, if this box has one.
  std::optional<double> getDistanceToBaseline(TextBaseline baseline);

  // Adds itself and the hit children to the result when `position` (local)
  // is inside; answers whether it was hit.
  virtual bool hitTest(HitTestResult& result, Offset position);
  // Whether a hit always lies inside this box (true unless hitTest reaches
  // past it), so a parent may pass over it when the point misses its box.
  virtual bool hitsOnlyInsideItsBox() const { return true; }

  RenderBox* child(std::size_t index = 0) const {
    return index < children().size() ? static_cast<RenderBox*>(children()[index]) : nullptr;
  }
  std::size_t childCount() const { return children().size(); }
  Rect paintBounds() const { return Rect::fromLTWH(0, 0, size_.width, size_.height); }

  void setupParentData(RenderObject& child) override;
  void applyPaintTransform(const RenderObject& child, Matrix& transform) const override;

 protected:
  virtual double computeMinIntrinsicWidth(double height);
  virtual double computeMaxIntrinsicWidth(double height);
  virtual double computeMinIntrinsicHeight(double width);
  virtual double computeMaxIntrinsicHeight(double width);
  // Defaults to the smallest size for leaves and the child's for one child.
  virtual Size computeDryLayout(const BoxConstraints& constraints);
  virtual std::optional<double> computeDistanceToActualBaseline(TextBaseline baseline);
  // The first child's baseline, offset by its position.
  std::optional<double> defaultComputeDistanceToFirstActualBaseline(TextBaseline baseline);
  std::optional<double> defaultComputeDistanceToHighestActualBaseline(TextBaseline baseline);

  virtual bool hitTestSelf(Offset /*position*/) { return false; }
  virtual bool hitTestChildren(HitTestResult& result, Offset position);
  // Children in paint order; hit testing runs them front to back.
  bool defaultHitTestChildren(HitTestResult& result, Offset position);
  // One child of defaultHitTestChildren: whether the point hits it.
  bool hitTestChild(HitTestResult& result, Offset position, RenderBox& child);
  void defaultPaint(PaintingContext& context, Offset offset);

  // Default layout: pass constraints to the one child and take its size, or
  // the smallest size when there is no child.
  void performLayout() override;
  void performResize() override;
  bool clearLayoutCaches() override;

  void setSize(Size size) {
    size_ = size;
    hasSize_ = true;
  }

 private:
  friend class RenderObject;
  enum class Intrinsic { minWidth, maxWidth, minHeight, maxHeight };
  double cachedIntrinsic(Intrinsic kind, double argument);
  struct DryKey {
    BoxConstraints c;
    bool operator<(const DryKey& o) const {
      return std::tie(c.minWidth, c.maxWidth, c.minHeight, c.maxHeight) <
             std::tie(o.c.minWidth, o.c.maxWidth, o.c.minHeight, o.c.maxHeight);
    }
  };
  // Made on the first ask: most boxes are never asked for an intrinsic size,
  // a dry layout or a baseline, and the rest of the box stays compact.
  struct LayoutCaches {
    std::map<std::pair<int, double>, double> intrinsics;
    std::map<DryKey, Size> dry;
    std::map<int, std::optional<double>> baselines;
  };
  LayoutCaches& caches() {
    if (!caches_) caches_ = std::make_unique<LayoutCaches>();
    return *caches_;
  }
  Size size_;
  bool hasSize_ = false;
  BoxConstraints constraints_;
  bool hasConstraints_ = false;
  std::unique_ptr<LayoutCaches> caches_;
};

// Runs layout and paint for the trees attached to it.
class PipelineOwner {
 public:
  std::function<void()> onNeedVisualUpdate;

  void requestVisualUpdate() {
    if (onNeedVisualUpdate) onNeedVisualUpdate();
  }
  void flushLayout();
  void flushCompositingBits();
  // Repaints the dirty repaint boundaries (deepest first is not needed: each
  // boundary paints itself and composites its child boundaries' layers).
  void flushPaint();
  bool hasDirtyLayout() const { return !layoutDirty_.empty(); }
  bool hasDirtyPaint() const { return !paintDirty_.empty(); }

  // Device pixels per logical pixel of the surface the layers end up in;
  // boundaries paint straight into rasters at this scale (0: record).
  void setRasterScale(double scale) { rasterScale_ = scale; }
  double rasterScale() const { return rasterScale_; }

  // Boundaries repainted so far (tests and tools count them).
  std::int64_t repaintCount() const { return repaintCount_; }

  // The area (in the root's logical coordinates) that repaints changed since
  // the last takeDamage.
  void addDamage(const Rect& rect) { damage_ = damage_ ? damage_->expandToInclude(rect) : rect; }
  std::optional<Rect> takeDamage() { return std::exchange(damage_, std::nullopt); }

 private:
  friend class RenderObject;
  friend class RenderBox;
  friend class PaintingContext;
  std::optional<Rect> damage_;
  double rasterScale_ = 0;
  void forget(RenderObject& object);
  std::vector<RenderObject*> layoutDirty_;
  std::vector<RenderObject*> paintDirty_;
  std::vector<RenderObject*> compositingDirty_;
  std::int64_t repaintCount_ = 0;
  // Moves on whenever an attached object may have moved against the root:
  // every layout or paint request (a new offset or transform is always
  // followed by one), every change of the tree or of an object's
  // configuration, and every flush. Transforms to the root kept on objects,
  // and hit paths kept by the pointer dispatcher, are good only within one
  // generation.
  std::uint64_t geometryGeneration_ = 1;
  bool inLayout_ = false;
};

}  // namespace tk
