// Press handling that many controls share.
//
// OpenMenus: what press handling asks of the open menus (menus tell it when
// they open and close): a press of the primary button alone while one is
// open only closes it.
// OwnPressListener: a raw pointer listener that swallows such a press and
// everything its pointer does until released, so that clicking beside an
// open menu closes the menu without also pressing the control below.
// HeldPointerMouseRegion: a mouse region whose cursor stays in force while
// its owner holds a pointer, over children with cursors of their own too.
#pragma once

#include <functional>
#include <optional>
#include <set>

#include "toolkit/gestures/pointer_listener.h"
#include "toolkit/rendering/pointer_boxes.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

class OpenMenus {
 public:
  static OpenMenus& instance();
  void opened() { ++open_; }
  void closed() {
    if (open_ > 0) --open_;
  }
  bool any() const { return open_ > 0; }
  // The primary button alone while a menu is open; no side effect.
  static bool closesOnPress(const tk::PointerEvent& press);

 private:
  int open_ = 0;
};

class OwnPressListener final : public tk::SingleChildRenderObjectWidget {
 public:
  using Callbacks = tk::PointerListenerCallbacks;
  OwnPressListener(Callbacks callbacks, tk::WidgetPtr child,
                   tk::HitTestBehavior behavior = tk::HitTestBehavior::deferToChild)
      : SingleChildRenderObjectWidget(std::move(child)), callbacks_(std::move(callbacks)), behavior_(behavior) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override;

 private:
  Callbacks callbacks_;
  tk::HitTestBehavior behavior_;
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
