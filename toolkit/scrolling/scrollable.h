// ScrollableState: what the scroll view and the fixed-extent list share. It
// holds the ScrollPosition, attaches it to the widget's controller (or, given
// none, to the PrimaryScrollController of its context) and detaches it on
// dispose; it moves the position on the wheel and on trackpad pans, the
// innermost scrollable under the pointer taking the signal. Lookups of the
// scrollables around a context find both kinds.
//
//   for (auto* s = ScrollableState::of(context); s; s = ScrollableState::of(s->context()))
//     clipTo(s->viewportBox());
#pragma once

#include <memory>

#include "toolkit/rendering/render_object.h"
#include "toolkit/rendering/stack.h"
#include "toolkit/scrolling/scroll_controller.h"
#include "toolkit/widgets/framework.h"

namespace tk {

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

class ScrollableState : public State {
 public:
  virtual Axis axis() const = 0;
  const std::shared_ptr<ScrollPosition>& position() const { return position_; }
  // The scrollable's box, once laid out.
  RenderBox* viewportBox() const;
  // The nearest enclosing scrollable of a context, or null.
  static ScrollableState* of(BuildContext& context);

  void didChangeDependencies() override { attachController(); }
  void didUpdateWidget(const StatefulWidget&) override { attachController(); }
  void dispose() override;

 protected:
  // The controller the widget names, or null.
  virtual std::shared_ptr<ScrollController> widgetController() const = 0;
  // The viewport under the wheel and pan handling. What is inside takes no
  // controller from outside this scrollable. Without `wheel` the signals
  // are left to whoever wraps the scrollable.
  WidgetPtr scrollable(WidgetPtr viewport, bool wheel = true) const;

  std::shared_ptr<ScrollPosition> position_ = std::make_shared<ScrollPosition>();

 private:
  void attachController();

  std::shared_ptr<ScrollController> controller_;
};

// The box of a scrollable: its own repaint boundary, listening to the
// position it is given until given another or destroyed.
class RenderScrollableBox : public RenderBox {
 public:
  ~RenderScrollableBox() override;
  bool isRepaintBoundary() const override { return true; }
  // The position it shows; a reveal finds its viewport by it.
  const std::shared_ptr<ScrollPosition>& position() const { return position_; }

 protected:
  void setPosition(std::shared_ptr<ScrollPosition> position);
  // The position moved, or took new extents.
  virtual void positionChanged() = 0;

 private:
  std::shared_ptr<ScrollPosition> position_;
  ListenerId listener_ = 0;
};

template <class W>
class ScrollableStateOf : public ScrollableState {
 public:
  const W& widget() const { return static_cast<const W&>(widgetBase()); }
};

}  // namespace tk
