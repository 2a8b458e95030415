// LazyViewport: what the lazy lists share. A vertical scrolling box whose
// children are built by index while it lays out: the box works out which
// indexes meet the view and asks its element for them (buildRange); the
// element builds the children of that range, keeps them by index, deactivates
// the ones that leave it and keeps the render children in index order. A list
// built on them decides the range and places the children (the box), and says
// which widget an index shows (the element).
//
//   class RenderMyList final : public RenderLazyViewport {
//     void performLayout() override {
//       ...; buildRange(first, end);
//       for (RenderObject* child : children()) { /* lay out at indexOf(*child) */ }
//       setLaidOutPixels(pixels);
//       reportMetrics(height, maxExtent);
//     }
//   };
//   class MyListElement final : public LazyViewportElement {
//     WidgetPtr childWidget(std::int64_t index) override { return ...; }
//   };
//
// The element asks for every shown child again when it gets a new
// configuration, when a dependency changes or through rebuildChildren; a
// child that merely stays in view keeps its widget. A rebuilt child whose
// widget is the very same pointer is not rebuilt, and children are matched
// to their elements by the widgets' keys (unkeyed, by index), so a list whose
// indexes shift keeps the elements of children that moved. A child that
// leaves the range is dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "toolkit/rendering/render_object.h"
#include "toolkit/scrolling/scrollable.h"
#include "toolkit/widgets/framework.h"

namespace tk {

struct LazyChildParentData final : BoxParentData {
  std::int64_t index = 0;
};

// The shown children in index order, painted at their offsets, clipped to
// the box.
class RenderLazyViewport : public RenderScrollableBox {
 public:
  // Set by the element: builds the children of [first, end).
  std::function<void(std::int64_t first, std::int64_t end)> onRange;

  void setupParentData(RenderObject& child) override { ensureParentData<LazyChildParentData>(child); }
  static std::int64_t indexOf(const RenderObject& child) { return child.parentDataAs<LazyChildParentData>().index; }
  static void setIndex(RenderObject& child, std::int64_t index) {
    child.parentDataAs<LazyChildParentData>().index = index;
  }

  void paint(PaintingContext& context, Offset offset) override;

 protected:
  // Makes the children of [first, end) the box's children, before they are
  // laid out; a layout may ask more than once.
  void buildRange(std::int64_t first, std::int64_t end) {
    if (onRange) onRange(first, end);
  }
  // The tallest viewport whose children are built: `limit` when given (and a
  // number), else the window's height; infinite in no window.
  double buildLimit(std::optional<double> limit = std::nullopt) const;
  // The position takes the extents at once, so that a jump after this frame
  // is clamped to them; its listeners hear of them after the frame.
  void reportMetrics(double viewport, double maxExtent);
  // The offset the children were placed at: a notice of the extents alone
  // leaves them where they are.
  void setLaidOutPixels(double pixels) { laidOutPixels_ = pixels; }
  void positionChanged() override;

 private:
  double laidOutPixels_ = 0;
};

// Holds the elements of the shown children by index and builds them during
// the box's layout, once the range is known. Its render object is a
// RenderLazyViewport.
class LazyViewportElement : public RenderObjectElement {
 public:
  void mount(Element* parent) override;
  void update(WidgetPtr newWidget) override;
  void unmount() override;
  void visitChildren(const std::function<void(Element&)>& visitor) const override;
  void insertRenderObjectChild(RenderObject& child, Element& slot) override;
  void removeRenderObjectChild(RenderObject& child) override;

  // Asks for the child at the next layout again, when it is shown.
  void rebuildChild(std::int64_t index);
  // Asks for every shown child again at the next layout.
  void rebuildChildren();
  // The children built at the last layout: [first, end).
  std::pair<std::int64_t, std::int64_t> shownRange() const { return {first_, end_}; }
  // The element of a shown child, or null.
  Element* childElement(std::int64_t index) const;

 protected:
  // The widget the child at `index` shows (null: none).
  virtual WidgetPtr childWidget(std::int64_t index) = 0;
  void performRebuild() override;
  std::unique_ptr<Element> forgetChild(Element& child) override;

 private:
  using Children = std::map<std::int64_t, std::unique_ptr<Element>>;

  RenderLazyViewport& box() const { return static_cast<RenderLazyViewport&>(*renderObject()); }
  void layoutRange(std::int64_t first, std::int64_t end);
  void buildRange(std::int64_t first, std::int64_t end);
  void rebuildAll(std::int64_t first, std::int64_t end, Children& old);
  void dropOutside(std::int64_t first, std::int64_t end, Children& leaving);
  void rebuildAsked();
  void buildMissing(std::int64_t first, std::int64_t end);
  void syncRenderChildren(const Element* slot = nullptr, RenderObject* inserted = nullptr);

  Children children_;
  std::vector<std::int64_t> asked_;
  bool askAll_ = true;
  bool updating_ = false;
  std::int64_t first_ = 0, end_ = 0;
};

}  // namespace tk
