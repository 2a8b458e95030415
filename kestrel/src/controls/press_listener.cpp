/*
 * Holds the render objects behind two pointer widgets: one drops presses that only close a menu,
 * the other keeps its cursor over its children while a pointer is held. The widgets carry the
 * configuration and write it through updateRenderObject, which createRenderObject also calls, so
 * new and updated objects are set up alike. Press state lives in the render object or behind
 * isHeld and is read as events and hit tests arrive.
 */
#include "kestrel/src/controls/press_listener.h"

#include "toolkit/embedder/engine.h"
#include "toolkit/rendering/painting_context.h"

namespace kestrel {

namespace {

class RenderOwnPressListener final : public tk::RenderProxyBoxWithHitTestBehavior {
 public:
  explicit RenderOwnPressListener(tk::HitTestBehavior behavior) : RenderProxyBoxWithHitTestBehavior(behavior) {}
  tk::PointerListener& listener() { return listener_; }
  void setForeground(std::optional<tk::BoxDecoration> foreground) {
    if (foreground == foreground_) return;
    foreground_ = std::move(foreground);
    markNeedsPaint();
  }

  void paint(tk::PaintingContext& context, tk::Offset offset) override {
    RenderProxyBoxWithHitTestBehavior::paint(context, offset);
    if (foreground_) foreground_->paint(context.canvas(), tk::Rect::fromOffsetSize(offset, size()));
  }

  void handleEvent(const tk::PointerEvent& event, const tk::HitTestEntry& entry) override {
    // Asked on a down event only; the pointer is then remembered, because the menu may be closed
    // by the time its moves and its up arrive.
    if (event.type == tk::PointerEventType::down && OpenMenus::closesOnPress(event)) {
      closingPresses_.insert(event.pointer);
      return;
    }
    if (closingPresses_.count(event.pointer) != 0) {
      // The up or cancel is swallowed as well and ends the record, so the next press of the same
      // pointer is judged afresh. Other pointers are passed on meanwhile.
      if (event.type == tk::PointerEventType::up || event.type == tk::PointerEventType::cancel)
        closingPresses_.erase(event.pointer);
      return;
    }
    listener_.handleEvent(event, entry);
  }

 protected:
  bool hitTestChildren(tk::HitTestResult& result, tk::Offset position) override {
    if (RenderProxyBoxWithHitTestBehavior::hitTestChildren(result, position)) return true;
    // Reached only when no child was hit: the foreground's shape can then still make this box
    // count as hit.
    return foreground_ && foreground_->hitTest(size(), position);
  }

 private:
  tk::PointerListener listener_;
  std::set<std::int64_t> closingPresses_;
  std::optional<tk::BoxDecoration> foreground_;
};

class RenderHeldPointerMouseRegion final : public tk::RenderProxyBoxWithHitTestBehavior {
 public:
  explicit RenderHeldPointerMouseRegion(bool opaque)
      : RenderProxyBoxWithHitTestBehavior(opaque ? tk::HitTestBehavior::opaque : tk::HitTestBehavior::translucent) {}
  tk::MouseTrackerAnnotation& annotation() { return annotation_; }
  void setOpaque(bool opaque) { setBehavior(opaque ? tk::HitTestBehavior::opaque : tk::HitTestBehavior::translucent); }
  std::function<bool()> isHeld;

  // While held, the region puts its annotation ahead of those of its children; otherwise the base
  // class decides. dependOn is asked last, so a region without a cursor or isHeld notes no
  // dependency.
  bool hitTest(tk::HitTestResult& result, tk::Offset position) override {
    // The press state is no part of the tree: the result notes it.
    if (!annotation_.cursor || !isHeld || result.dependOn(*this, position) == 0)
      return RenderProxyBoxWithHitTestBehavior::hitTest(result, position);
    if (!paintBounds().contains(position)) return false;
    // Before the children, so that its cursor is the one shown.
    result.add(annotation_);
    const bool childHit = hitTestChildren(result, position);
    const bool opaque = behavior() == tk::HitTestBehavior::opaque;
    // Comes down to opaque: a translucent region answers false even when a child was hit, so boxes
    // behind it can be hit too.
    return (childHit || opaque) ? opaque : false;
  }
  std::uint64_t hitTestKey(tk::Offset) const override { return isHeld && isHeld() ? 1 : 0; }
  void dispose() override {
    annotation_.validForMouseTracker = false;
    RenderProxyBoxWithHitTestBehavior::dispose();
  }

 protected:
  void addToPath(tk::HitTestResult& result) override { result.add(annotation_); }

 private:
  tk::MouseTrackerAnnotation annotation_;
};

}  // namespace

std::unique_ptr<tk::RenderObject> OwnPressListener::createRenderObject(tk::BuildContext& context) const {
  auto box = std::make_unique<RenderOwnPressListener>(behavior_);
  updateRenderObject(context, *box);
  return box;
}

void OwnPressListener::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  auto& box = static_cast<RenderOwnPressListener&>(renderObject);
  box.setBehavior(behavior_);
  box.setForeground(foreground_);
  // Assigns the callbacks part alone; whatever else the listener holds is left as it is by a
  // rebuild during a press.
  static_cast<tk::PointerListenerCallbacks&>(box.listener()) = callbacks_;
}

std::unique_ptr<tk::RenderObject> HeldPointerMouseRegion::createRenderObject(tk::BuildContext& context) const {
  auto box = std::make_unique<RenderHeldPointerMouseRegion>(opaque_);
  updateRenderObject(context, *box);
  return box;
}

void HeldPointerMouseRegion::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  auto& box = static_cast<RenderHeldPointerMouseRegion&>(renderObject);
  box.setOpaque(opaque_);
  box.isHeld = isHeld_;
  tk::MouseTrackerAnnotation& a = box.annotation();
  a.onEnter = callbacks_.onEnter;
  a.onExit = callbacks_.onExit;
  a.onHover = callbacks_.onHover;
  a.cursor = cursor_;
}

}  // namespace kestrel
