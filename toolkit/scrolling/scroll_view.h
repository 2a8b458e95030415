// ScrollView: one child scrolled along an axis inside a clipped viewport.
// The child is laid out unbounded along the axis; the wheel (or a trackpad
// pan) over the view moves its ScrollPosition, the innermost view under the
// pointer taking the signal. A view given no controller adopts the
// PrimaryScrollController of its context (which a scroll bar provides for
// the view it decorates) and hides it from views nested inside.
//
//   make<ScrollView>(Axis::vertical, make<Column>(rows), controller)
#pragma once

#include <memory>

#include "toolkit/rendering/stack.h"
#include "toolkit/scrolling/scroll_controller.h"
#include "toolkit/widgets/framework.h"

namespace tk {

class RenderBox;

class PrimaryScrollController final : public InheritedWidget {
 public:
  PrimaryScrollController(std::shared_ptr<ScrollController> controller, WidgetPtr child)
      : InheritedWidget(std::move(child)), controller(std::move(controller)) {}
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return static_cast<const PrimaryScrollController&>(old).controller != controller;
  }
  static std::shared_ptr<ScrollController> maybeOf(BuildContext& context);
  const std::shared_ptr<ScrollController> controller;
};

class ScrollView final : public StatefulWidget {
 public:
  ScrollView(Axis axis, WidgetPtr child, std::shared_ptr<ScrollController> controller = nullptr, KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)), axis(axis), child(std::move(child)), controller(std::move(controller)) {}
  std::unique_ptr<State> createState() const override;
  const Axis axis;
  const WidgetPtr child;
  const std::shared_ptr<ScrollController> controller;
};

// The state of a mounted ScrollView, as enclosing views are walked.
class ScrollViewState : public StateOf<ScrollView> {
 public:
  const std::shared_ptr<ScrollPosition>& position() const { return position_; }
  // The view's box, once laid out.
  RenderBox* viewportBox() const;
  // The nearest enclosing view of a context, or null.
  static ScrollViewState* of(BuildContext& context);

 protected:
  std::shared_ptr<ScrollPosition> position_ = std::make_shared<ScrollPosition>();
};

}  // namespace tk
