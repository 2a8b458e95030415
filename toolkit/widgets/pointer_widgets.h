// Widgets for raw pointer input and mouse regions.
//
//   make<Listener>(Listener::Callbacks{.onPointerDown = ...}, child, HitTestBehavior::opaque)
//   make<MouseRegion>(MouseRegion::Callbacks{.onEnter = ...}, child, SystemMouseCursor::hand)
//
// Listener hands every pointer event reaching its box to the callbacks,
// outside any gesture arena. MouseRegion tells of a mouse entering, hovering
// over and leaving its box, and sets the cursor while the mouse is inside;
// an opaque region hides the regions behind it.
#pragma once

#include <functional>
#include <optional>

#include "toolkit/rendering/pointer_boxes.h"
#include "toolkit/widgets/framework.h"

namespace tk {

class Listener final : public SingleChildRenderObjectWidget {
 public:
  using Callbacks = PointerListenerCallbacks;

  explicit Listener(Callbacks callbacks, WidgetPtr child = nullptr,
                    HitTestBehavior behavior = HitTestBehavior::deferToChild, KeyPtr key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)),
        callbacks_(std::move(callbacks)),
        behavior_(behavior) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override;

 private:
  Callbacks callbacks_;
  HitTestBehavior behavior_;
};

class MouseRegion final : public SingleChildRenderObjectWidget {
 public:
  using Callback = std::function<void(const PointerEvent&)>;
  struct Callbacks {
    Callback onEnter;
    Callback onExit;
    Callback onHover;
  };

  // An absent cursor defers to the regions behind.
  explicit MouseRegion(Callbacks callbacks, WidgetPtr child = nullptr,
                       std::optional<SystemMouseCursor> cursor = std::nullopt, bool opaque = true, KeyPtr key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)),
        callbacks_(std::move(callbacks)),
        cursor_(cursor),
        opaque_(opaque) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override;

 private:
  Callbacks callbacks_;
  std::optional<SystemMouseCursor> cursor_;
  bool opaque_;
};

}  // namespace tk
