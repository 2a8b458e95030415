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
  const std::shared_ptr<const HitTestResult> known = route(original);
  if (original->kind != PointerDeviceKind::mouse || original->type == PointerEventType::scroll) return;
  // The regions under a mouse, wherever its press began: a path that holds
  // where the mouse is now serves again.
  mouseTracker_.updateWithEvent(*original, known ? *known : hitTest(*original));
}

void PointerDispatcher::updateMouseDevices() {
  mouseTracker_.updateAllDevices([this](const PointerEvent& event) { return hitTest(event); });
}

std::shared_ptr<const HitTestResult> PointerDispatcher::route(const PointerEventPtr& original) {
  using T = PointerEventType;
  switch (original->type) {
    case T::down:
    case T::panZoomStart: {
      auto result = std::make_shared<const HitTestResult>(hitTest(*original));
      hitTests_[original->pointer] = Press{result, original->position, original->viewId, hitTesterGeneration_};
      dispatchEvent(original, result.get());
      // A target may have ended the sequence already.
      const auto it = hitTests_.find(original->pointer);
      if (it == hitTests_.end()) return nullptr;
      return it->second.result;
    }
    case T::up:
    case T::cancel:
    case T::panZoomEnd: {
      const auto it = hitTests_.find(original->pointer);
      if (it == hitTests_.end()) {
        dispatchEvent(original, nullptr);
        return nullptr;
      }
      const Press press = std::move(it->second);
      hitTests_.erase(it);
      dispatchEvent(original, press.result.get());
      // Asked after the targets heard the end: what they changed counts.
      const bool samePlace = press.position == original->position && press.viewId == original->viewId &&
                             press.hitTesterGeneration == hitTesterGeneration_;
      return samePlace && press.result->stillHolds() ? press.result : nullptr;
    }
    case T::move:
    case T::panZoomUpdate: {
      const auto it = hitTests_.find(original->pointer);
      if (it == hitTests_.end()) {
        dispatchEvent(original, nullptr);
      } else {
        const std::shared_ptr<const HitTestResult> result = it->second.result;  // a target may end the sequence
        dispatchEvent(original, result.get());
      }
      return nullptr;
    }
    case T::hover:
    case T::added:
    case T::removed:
    case T::scroll: {
      auto result = std::make_shared<const HitTestResult>(hitTest(*original));
      dispatchEvent(original, result.get());
      return result;
    }
  }
  return nullptr;
}

PointerEventPtr PointerDispatcher::localised(const PointerEventPtr& event, const Matrix& transform) {
  std::shared_ptr<PointerEvent> spare;
  for (const std::shared_ptr<PointerEvent>& s : spares_) {
    if (s.use_count() == 1) {
      spare = s;
      break;
    }
  }
  if (!spare) {
    // Those still held are their holders' now.
    std::erase_if(spares_, [](const std::shared_ptr<PointerEvent>& s) { return s.use_count() > 1; });
    spare = spares_.emplace_back(std::make_shared<PointerEvent>(PointerEventData()));
  }
  static_cast<PointerEventData&>(*spare) = event->original();
  spare->transform_ = transform;
  spare->original_ = event->originalPtr();
  return spare;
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
    if (!local || local->transform() != entry.transform()) {
      local.reset();  // its spare serves again unless the target kept it
      local = entry.transform() ? localised(event, *entry.transform()) : event->originalPtr();
    }
    try {
      target->handleEvent(*local, entry);
    } catch (const std::exception& e) {
      logLine(std::string("[gestures] pointer event handler failed: ") + e.what());
    }
  }
  local.reset();
  // Spares keep no event alive between dispatches.
  for (const std::shared_ptr<PointerEvent>& s : spares_) {
    if (s.use_count() == 1) s->original_.reset();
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
