/*
 * Copies the widgets' callbacks and settings into their render boxes. Creation goes through
 * updateRenderObject() too, so a setting added there takes effect both on first build and on later
 * updates.
 */
#include "toolkit/widgets/pointer_widgets.h"

namespace tk {

std::unique_ptr<RenderObject> Listener::createRenderObject(BuildContext& context) const {
  auto box = std::make_unique<RenderPointerListener>(behavior_);
  updateRenderObject(context, *box);
  return box;
}

void Listener::updateRenderObject(BuildContext&, RenderObject& renderObject) const {
  auto& box = static_cast<RenderPointerListener&>(renderObject);
  box.setBehavior(behavior_);
  // Assigns only the callbacks part of the listener object; the cast to the base type leaves its
  // other members as they are.
  static_cast<PointerListenerCallbacks&>(box.listener()) = callbacks_;
}

std::unique_ptr<RenderObject> MouseRegion::createRenderObject(BuildContext& context) const {
  auto box = std::make_unique<RenderMouseRegion>(opaque_);
  updateRenderObject(context, *box);
  return box;
}

void MouseRegion::updateRenderObject(BuildContext&, RenderObject& renderObject) const {
  auto& box = static_cast<RenderMouseRegion&>(renderObject);
  box.setOpaque(opaque_);
  // A reference, so the box keeps its annotation object and just the fields change.
  MouseTrackerAnnotation& a = box.annotation();
  a.onEnter = callbacks_.onEnter;
  a.onExit = callbacks_.onExit;
  a.onHover = callbacks_.onHover;
  a.cursor = cursor_;
}

}  // namespace tk
