// GestureDetector: recognises taps, double taps, secondary taps, long
// presses and drags on its child. Its state owns one recogniser per kind of
// gesture that has a callback (made and dropped as the configuration
// changes) and hands each press in its box to all of them; their gesture
// arena picks the winner.
//
//   make<GestureDetector>(GestureDetector::Callbacks{.onTap = [] { ... }}, child)
#pragma once

#include <functional>
#include <optional>

#include "toolkit/gestures/drag.h"
#include "toolkit/gestures/long_press.h"
#include "toolkit/gestures/tap.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace tk {

class GestureDetector final : public StatefulWidget {
 public:
  struct Callbacks {
    std::function<void(const TapDownDetails&)> onTapDown;
    std::function<void(const TapUpDetails&)> onTapUp;
    std::function<void()> onTap;
    std::function<void()> onTapCancel;
    std::function<void(const TapDownDetails&)> onSecondaryTapDown;
    std::function<void(const TapUpDetails&)> onSecondaryTapUp;
    std::function<void()> onSecondaryTap;
    std::function<void()> onSecondaryTapCancel;
    std::function<void(const TapDownDetails&)> onDoubleTapDown;
    std::function<void()> onDoubleTap;
    std::function<void()> onDoubleTapCancel;
    std::function<void(const LongPressDetails&)> onLongPressStart;
    std::function<void()> onLongPress;
    std::function<void(const LongPressDetails&)> onLongPressMoveUpdate;
    std::function<void(const LongPressDetails&)> onLongPressEnd;
    std::function<void()> onLongPressUp;
    std::function<void()> onLongPressCancel;
    struct Drag {
      std::function<void(const DragDownDetails&)> onDown;
      std::function<void(const DragStartDetails&)> onStart;
      std::function<void(const DragUpdateDetails&)> onUpdate;
      std::function<void(const DragEndDetails&)> onEnd;
      std::function<void()> onCancel;
      bool any() const { return onDown || onStart || onUpdate || onEnd || onCancel; }
    };
    Drag horizontalDrag;
    Drag verticalDrag;
    Drag pan;
  };

  // Without a behaviour: deferToChild with a child, translucent without.
  explicit GestureDetector(Callbacks callbacks, WidgetPtr child = nullptr,
                           std::optional<HitTestBehavior> behavior = std::nullopt,
                           DragStartBehavior dragStartBehavior = DragStartBehavior::start, KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)),
        callbacks_(std::move(callbacks)),
        child_(std::move(child)),
        behavior_(behavior),
        dragStartBehavior_(dragStartBehavior) {}

  const Callbacks& callbacks() const { return callbacks_; }
  const WidgetPtr& child() const { return child_; }
  HitTestBehavior behavior() const {
    return behavior_.value_or(child_ ? HitTestBehavior::deferToChild : HitTestBehavior::translucent);
  }
  DragStartBehavior dragStartBehavior() const { return dragStartBehavior_; }

  std::unique_ptr<State> createState() const override;

 private:
  Callbacks callbacks_;
  WidgetPtr child_;
  std::optional<HitTestBehavior> behavior_;
  DragStartBehavior dragStartBehavior_;
};

}  // namespace tk
