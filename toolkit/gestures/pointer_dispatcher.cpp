#include "toolkit/gestures/pointer_dispatcher.h"

#include <exception>
#include <string>

#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/log.h"

namespace tk {

PointerDispatcher& PointerDispatcher::instance() { return EngineContext::current().get<PointerDispatcher>(); }

HitTestResult PointerDispatcher::hitTest(const PointerEvent& event) {
  HitTestResult result;
  if (hitTester_) hitTester_(result, event.position, event.viewId);
  result.add(*this);
  return result;
}

void PointerDispatcher::handlePointerEvent(const PointerEventPtr& event) {
  const PointerEventPtr original = event->originalPtr();
  std::optional<HitTestResult> fresh = route(original);
  if (original->kind != PointerDeviceKind::mouse || original->type == PointerEventType::scroll) return;
  // The regions under a mouse, wherever its press began: a path hit-tested
  // where the mouse is now serves again.
  mouseTracker_.updateWithEvent(*original, fresh ? *fresh : hitTest(*original));
}

void PointerDispatcher::updateMouseDevices() {
  mouseTracker_.updateAllDevices([this](const PointerEvent& event) { return hitTest(event); });
}

std::optional<HitTestResult> PointerDispatcher::route(const PointerEventPtr& original) {
  using T = PointerEventType;
  switch (original->type) {
    case T::down:
    case T::panZoomStart: {
      hitTests_[original->pointer] = hitTest(*original);
      dispatchEvent(original, &hitTests_[original->pointer]);
      const auto it = hitTests_.find(original->pointer);
      if (it == hitTests_.end()) return std::nullopt;
      return it->second;
    }
    case T::up:
    case T::cancel:
    case T::panZoomEnd: {
      const auto it = hitTests_.find(original->pointer);
      if (it == hitTests_.end()) {
        dispatchEvent(original, nullptr);
        return std::nullopt;
      }
      const HitTestResult result = std::move(it->second);
      hitTests_.erase(it);
      dispatchEvent(original, &result);
      return std::nullopt;
    }
    case T::move:
    case T::panZoomUpdate: {
      const auto it = hitTests_.find(original->pointer);
      if (it == hitTests_.end()) {
        dispatchEvent(original, nullptr);
      } else {
        const HitTestResult result = it->second;  // a target may end the sequence
        dispatchEvent(original, &result);
      }
      return std::nullopt;
    }
    case T::hover:
    case T::added:
    case T::removed:
    case T::scroll: {
      HitTestResult result = hitTest(*original);
      dispatchEvent(original, &result);
      return result;
    }
  }
  return std::nullopt;
}

void PointerDispatcher::dispatchEvent(const PointerEventPtr& event, const HitTestResult* result) {
  if (result == nullptr) {
    // No hit path (a sequence that began before this dispatcher knew of
    // it): only the routes and the arena hear of it.
    handleEvent(*event, HitTestEntry(*this));
    return;
  }
  // Neighbours on a path mostly share one transform: they share one event.
  PointerEventPtr local;
  for (const HitTestEntry& entry : result->path()) {
    HitTestTarget* target = entry.target();
    if (target == nullptr) continue;
    if (!local || local->transform() != entry.transform()) local = event->transformed(entry.transform());
    try {
      target->handleEvent(*local, entry);
    } catch (const std::exception& e) {
      logLine(std::string("[gestures] pointer event handler failed: ") + e.what());
    }
  }
}

void PointerDispatcher::handleEvent(const PointerEvent& event, const HitTestEntry&) {
  router_.route(event);
  switch (event.type) {
    case PointerEventType::down:
    case PointerEventType::panZoomStart: arena_.close(event.pointer); break;
    case PointerEventType::up:
    case PointerEventType::cancel:
    case PointerEventType::panZoomEnd: arena_.sweep(event.pointer); break;
    case PointerEventType::scroll: signalResolver_.resolve(event); break;
    default: break;
  }
}

}  // namespace tk
