/*
 * Collects enter and exit reports from nested controls and turns them into single crossings.
 * Reports change active_ at once, but the choice waits for resolve(), which setActive and settle
 * queue as a microtask guarded by resolvePending_, so several reports in one turn are judged
 * together. Changing the pointer-down flag queues nothing: after a release, hover catches up at
 * the next setActive or settle.
 */
#include "kestrel/src/controls/hover_arbiter.h"

#include <algorithm>
#include <memory>

#include "toolkit/embedder/engine.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {

HoverExclusivityArbiter& HoverExclusivityArbiter::instance() {
  return tk::EngineContext::current().get<HoverExclusivityArbiter>();
}

HoverExclusivityArbiter::Entry* HoverExclusivityArbiter::find(Control control) {
  const auto it = entries_.find(control);
  return it == entries_.end() ? nullptr : &it->second;
}

void HoverExclusivityArbiter::registerControl(Control control, Crossing crossing, Cancel cancel) {
  // Registering again swaps the callbacks only: the control keeps its place in active_ and stays
  // hovered if it was.
  if (Entry* e = find(control)) {
    e->crossing = std::move(crossing);
    e->cancel = std::move(cancel);
    return;
  }
  entries_.emplace(control, Entry{std::move(crossing), std::move(cancel)});
}

void HoverExclusivityArbiter::unregister(Control control) {
  entries_.erase(control);
  std::erase_if(active_, [&](const auto& a) { return a.first == control; });
  // No exit callback runs for a control that unregisters while hovered, and no resolve is queued
  // here.
  if (hovered_ == control) hovered_ = nullptr;
}

void HoverExclusivityArbiter::setActive(Control control, int depth, bool isActive, tk::Offset globalPosition) {
  position_ = globalPosition;
  const auto it = std::find_if(active_.begin(), active_.end(), [&](const auto& a) { return a.first == control; });
  if (isActive) {
    if (it == active_.end())
      active_.emplace_back(control, depth);
    else
      it->second = depth;
  } else if (it != active_.end()) {
    active_.erase(it);
  }
  if (!resolvePending_) {
    resolvePending_ = true;
    tk::Loop::current().scheduleMicrotask([this] { resolve(); });
  }
}

void HoverExclusivityArbiter::flushPending() {
  if (resolvePending_) resolve();
}

void HoverExclusivityArbiter::settle() {
  if (resolvePending_) return;
  resolvePending_ = true;
  tk::Loop::current().scheduleMicrotask([this] { resolve(); });
}

void HoverExclusivityArbiter::settleAfterFrame() {
  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  binding.addPostFrameCallback([this](tk::Micros) { settle(); });
  binding.scheduleFrame();
}

std::function<void()> HoverExclusivityArbiter::holdSettle() {
  ++holds_;
  auto done = std::make_shared<bool>(false);
  auto timer = std::make_shared<tk::TimerHandle>();
  auto release = [this, done, timer] {
    // Both the caller and the timer may get here; counting one hold down twice would end another
    // hold that is still open.
    if (*done) return;
    *done = true;
    if (*timer) (*timer)->cancel();
    if (--holds_ == 0) settleAfterFrame();
  };
  *timer = tk::Loop::current().startTimer(2'000'000, release);
  return release;
}

void HoverExclusivityArbiter::resolve() {
  resolvePending_ = false;
  Control deepest = nullptr;
  int best = 0;
  for (const auto& [control, depth] : active_) {
    // Strictly greater keeps the earlier entry on a tie: depths 1, 3, 3 pick the second.
    if (deepest == nullptr || depth > best) {
      deepest = control;
      best = depth;
    }
  }
  if (pointerDown_ || holds_ > 0) {
    if (hovered_ != nullptr && hovered_ != deepest) {
      if (Entry* e = find(hovered_); e && e->cancel) e->cancel();
    }
    return;
  }
  if (deepest != hovered_) {
    const Control old = hovered_;
    // Set before the callbacks run, so hovered() already names the new control inside them.
    hovered_ = deepest;
    // Copied: a callback may register or unregister controls.
    Crossing exit = old ? (find(old) ? find(old)->crossing : nullptr) : nullptr;
    Crossing enter = deepest ? (find(deepest) ? find(deepest)->crossing : nullptr) : nullptr;
    if (exit) exit(false);
    if (enter) enter(true);
  }
  position_.reset();
}

}  // namespace kestrel
