// ScrollView: one child scrolled along an axis inside a clipped viewport.
// The child is laid out unbounded along the axis; the wheel (or a trackpad
// pan) over the view moves its ScrollPosition, the innermost view under the
// pointer taking the signal. A view given no controller adopts the
// PrimaryScrollController of its context (which a scroll bar provides for
// the view it decorates) and hides it from views nested inside. A view
// whose owner decides about the wheel itself (a strip that must let the
// wheel through at its ends) leaves the wheel to it.
//
//   make<ScrollView>(Axis::vertical, make<Column>(rows), controller)
//   make<ScrollView>(Axis::horizontal, tabs, controller, nullptr, ScrollView::Wheel::leftToOwner)
#pragma once

#include <memory>

#include "toolkit/rendering/stack.h"
#include "toolkit/scrolling/scroll_controller.h"
#include "toolkit/scrolling/scrollable.h"
#include "toolkit/widgets/framework.h"

namespace tk {

class ScrollView final : public StatefulWidget {
 public:
  enum class Wheel { scrolls, leftToOwner };
  ScrollView(Axis axis, WidgetPtr child, std::shared_ptr<ScrollController> controller = nullptr, KeyPtr key = nullptr,
             Wheel wheel = Wheel::scrolls)
      : StatefulWidget(std::move(key)),
        axis(axis),
        child(std::move(child)),
        controller(std::move(controller)),
        wheel(wheel) {}
  std::unique_ptr<State> createState() const override;
  const Axis axis;
  const WidgetPtr child;
  const std::shared_ptr<ScrollController> controller;
  const Wheel wheel;
};

// The state of a mounted ScrollView.
class ScrollViewState : public ScrollableStateOf<ScrollView> {
 public:
  Axis axis() const override { return widget().axis; }
};

}  // namespace tk
