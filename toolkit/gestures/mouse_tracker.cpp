/*
 * Keeps, for each mouse device, the list of regions it was last seen in, and compares that with
 * the regions on a new hit path to decide who hears exit and enter. Both updateWithEvent, for a
 * live event, and updateAllDevices, which replays each device's stored event, end in update, where
 * the lists are swapped, the callbacks run and the cursor is chosen. Entries watch their targets,
 * so a region that dies in between reads as null and is passed over.
 */
#include "toolkit/gestures/mouse_tracker.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include <boost/container/small_vector.hpp>

#include "toolkit/foundation/log.h"

namespace tk {

namespace {

// Null for a target of another kind or one that is gone.
MouseTrackerAnnotation* annotationOf(const HitTestEntry& entry) {
  if (entry.kind() != HitTestTargetKind::mouseRegion) return nullptr;
  // The kind was checked above, so the downcast needs no dynamic_cast; a null target stays null
  // through it.
  return static_cast<MouseTrackerAnnotation*>(entry.target());
}

bool contains(const std::vector<HitTestEntry>& entries, const MouseTrackerAnnotation* a) {
  return std::any_of(entries.begin(), entries.end(), [a](const HitTestEntry& e) { return annotationOf(e) == a; });
}

// The same live regions in the same order: most events leave a mouse
// where it was, among the regions it was in.
bool sameRegions(const std::vector<HitTestEntry>& last, const std::vector<HitTestEntry>& next) {
  if (last.size() != next.size()) return false;
  for (std::size_t i = 0; i < last.size(); ++i) {
    const MouseTrackerAnnotation* a = annotationOf(last[i]);
    // The null check comes first because two dead regions would otherwise compare equal.
    if (a == nullptr || a != annotationOf(next[i])) return false;
  }
  return true;
}

void call(const std::function<void(const PointerEvent&)>& callback, const PointerEvent& event,
          const HitTestEntry& entry) {
  if (!callback) return;
  try {
    // Enter and exit get the event in the region's own coordinates, through the transform stored
    // with its entry. An exception is logged here so that the remaining regions still get their
    // calls.
    callback(*event.transformed(entry.transform()));
  } catch (const std::exception& e) {
    logLine(std::string("[gestures] mouse region callback failed: ") + e.what());
  }
}

}  // namespace

void MouseTrackerAnnotation::handleEvent(const PointerEvent& event, const HitTestEntry&) {
  if (event.type == PointerEventType::hover && onHover && validForMouseTracker) onHover(event);
}

std::vector<HitTestEntry> MouseTracker::annotationsIn(const HitTestResult& result) {
  // Counted first, so that the list takes one allocation.
  std::size_t regions = 0;
  // An upper bound: regions that are repeated or not valid for the tracker are counted too.
  for (const HitTestEntry& entry : result.path()) regions += entry.kind() == HitTestTargetKind::mouseRegion ? 1 : 0;
  std::vector<HitTestEntry> found;
  found.reserve(regions);
  // The regions found, alive while this runs, compared by address alone.
  boost::container::small_vector<const MouseTrackerAnnotation*, 64> seen;
  for (const HitTestEntry& entry : result.path()) {
    const MouseTrackerAnnotation* a = annotationOf(entry);
    // A region on the path twice keeps its first, innermost entry, and so that entry's transform.
    if (a == nullptr || !a->validForMouseTracker || std::find(seen.begin(), seen.end(), a) != seen.end()) continue;
    seen.push_back(a);
    found.push_back(entry);
  }
  return found;
}

void MouseTracker::updateWithEvent(const PointerEvent& event, const HitTestResult& result) {
  if (event.kind != PointerDeviceKind::mouse) return;
  const bool removed = event.type == PointerEventType::removed;
  // Without this check, operator[] below would create a device just to remove it.
  if (removed && devices_.count(event.device) == 0) return;
  Device& device = devices_[event.device];
  // The untransformed event is kept, since a later hit test needs the global position.
  if (!removed) device.lastEvent = event.originalPtr();
  update(device, event, result);
}

void MouseTracker::updateAllDevices(const std::function<HitTestResult(const PointerEvent&)>& hitTest) {
  // Copied: a callback may add or remove devices.
  std::vector<PointerEventPtr> events;
  for (const auto& [id, device] : devices_) {
    if (device.lastEvent) events.push_back(device.lastEvent);
  }
  for (const PointerEventPtr& event : events) {
    // Looked up afresh by id, because callbacks run for an earlier device may have erased this
    // one.
    const auto it = devices_.find(event->device);
    if (it == devices_.end()) continue;
    update(it->second, *event, hitTest(*event));
  }
}

void MouseTracker::update(Device& device, const PointerEvent& event, const HitTestResult& result) {
  const bool removed = event.type == PointerEventType::removed;
  // A removed mouse is in no region, so the empty list makes every live region it was in hear
  // onExit.
  std::vector<HitTestEntry> next = removed ? std::vector<HitTestEntry>{} : annotationsIn(result);
  if (sameRegions(device.annotations, next)) {
    // Nothing entered or left; the entries still take the new transforms.
    device.annotations = std::move(next);
  } else {
    // Copies: a callback may move the mouse again.
    const std::vector<HitTestEntry> last = std::exchange(device.annotations, next);
    for (const HitTestEntry& entry : last) {
      MouseTrackerAnnotation* a = annotationOf(entry);
      // With last = [A, P] and next = [B, P], A hears onExit, then B hears onEnter, and P hears
      // nothing.
      if (a != nullptr && !contains(next, a)) call(a->onExit, event, entry);
    }
    // The list is innermost first, so walking it backwards enters a parent before its child.
    for (auto it = next.rbegin(); it != next.rend(); ++it) {
      MouseTrackerAnnotation* a = annotationOf(*it);
      if (a != nullptr && !contains(last, a)) call(a->onEnter, event, *it);
    }
  }

  if (removed) {
    // Erasing ends the life of device, so nothing after this may touch it.
    devices_.erase(event.device);
    return;
  }
  SystemMouseCursor cursor = SystemMouseCursor::arrow;
  // Reads the device's list rather than next, as a callback may have replaced it meanwhile.
  for (const HitTestEntry& entry : device.annotations) {
    const MouseTrackerAnnotation* a = annotationOf(entry);
    if (a != nullptr && a->cursor) {
      cursor = *a->cursor;
      break;
    }
  }
  // The first update announces even the arrow, which equals the initial value and would otherwise
  // not count as a change.
  const bool changed = cursor != device.cursor || !device.announced;
  device.cursor = cursor;
  device.announced = true;
  if (changed && cursorSetter_) cursorSetter_(event.device, cursor);
}

std::optional<SystemMouseCursor> MouseTracker::cursorOf(std::int64_t device) const {
  const auto it = devices_.find(device);
  if (it == devices_.end()) return std::nullopt;
  return it->second.cursor;
}

}  // namespace tk
