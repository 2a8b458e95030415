// Press handling that many controls share.
//
// A press of the primary button alone while a menu is open only closes it
// (OpenMenus).
// OwnPressListener: a raw pointer listener that swallows such a press and
// everything its pointer does until released, so that clicking beside an
// open menu closes the menu without also pressing the control below.
// HeldPointerMouseRegion: a mouse region whose cursor stays in force while
// its owner holds a pointer, over children with cursors of their own too.
#pragma once

#include <functional>
#include <optional>
#include <set>

#include "kestrel/src/menus/menu_open_menus.h"
#include "toolkit/gestures/pointer_listener.h"
#include "toolkit/painting/decoration.h"
#include "toolkit/rendering/pointer_boxes.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

// A `foreground` decoration is painted over the child and hit on its shape
// as a foreground DecoratedBox just below would be.
class OwnPressListener final : public tk::SingleChildRenderObjectWidget {
 public:
  using Callbacks = tk::PointerListenerCallbacks;
  OwnPressListener(Callbacks callbacks, tk::WidgetPtr child,
                   tk::HitTestBehavior behavior = tk::HitTestBehavior::deferToChild,
                   std::optional<tk::BoxDecoration> foreground = std::nullopt)
      : SingleChildRenderObjectWidget(std::move(child)),
        callbacks_(std::move(callbacks)),
        behavior_(behavior),
        foreground_(std::move(foreground)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override;

 private:
  Callbacks callbacks_;
  tk::HitTestBehavior behavior_;
  std::optional<tk::BoxDecoration> foreground_;
};

class HeldPointerMouseRegion final : public tk::SingleChildRenderObjectWidget {
 public:
  HeldPointerMouseRegion(tk::MouseRegion::Callbacks callbacks, std::optional<tk::SystemMouseCursor> cursor,
                         std::function<bool()> isHeld, tk::WidgetPtr child, bool opaque = true)
      : SingleChildRenderObjectWidget(std::move(child)),
        callbacks_(std::move(callbacks)),
        cursor_(cursor),
        isHeld_(std::move(isHeld)),
        opaque_(opaque) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override;

 private:
  tk::MouseRegion::Callbacks callbacks_;
  std::optional<tk::SystemMouseCursor> cursor_;
  std::function<bool()> isHeld_;
  bool opaque_;
};

}  // namespace kestrel
