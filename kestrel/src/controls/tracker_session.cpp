/*
 * Serves a host's tracker from one global pointer route. onPointer records the path of a press
 * even while no tracker is active; open() hands the tracker to begin(), which replays that path,
 * and from then on onPointer sends moves until a release or cancel ends the session. A host must
 * be attached before its open or close is accepted, and attachHost asks for the held operations
 * again. Positions leave through send(), which converts them for the session's host.
 */
#include "kestrel/src/controls/tracker_session.h"

#include <cmath>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/tagged_values.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/live/widget_swt.h"
#include "kestrel/src/models/event.h"
#include "kestrel/src/models/tracker.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {

TrackerSession& TrackerSession::instance() { return tk::EngineContext::current().get<TrackerSession>(); }

void TrackerSession::registerOps() {
  VintraCommService::onWidgetOp(type::kShell, channel::kTrackerOpen,
                                [](std::int64_t id, Bytes bytes, std::size_t start, std::size_t) -> OpResult {
                                  const TaggedValue body = TaggedValues::decodeAt(bytes, start);
                                  // Stays empty when "itemId" is absent or no integer; begin()
                                  // then starts nothing, though the operation still counts as
                                  // handled.
                                  std::optional<std::int64_t> itemId;
                                  if (const TaggedValue* v = body.isMap() ? body.find("itemId") : nullptr;
                                      v != nullptr && v->isInt())
                                    itemId = v->asInt();
                                  return instance().open(id, itemId);
                                });
  VintraCommService::onWidgetOp(
      type::kShell, channel::kTrackerClose,
      [](std::int64_t id, Bytes, std::size_t, std::size_t) -> OpResult { return instance().close(id); });
}

void TrackerSession::attachHost(std::int64_t hostId, Converter converter) {
  const bool known = hosts_.count(hostId) != 0;
  // Stored before the replay below, because open() and close() refuse a host that is not in
  // hosts_. Attaching a known host again just swaps its converter.
  hosts_[hostId] = std::move(converter);
  if (known) return;
  if (!routeInstalled_) {
    routeInstalled_ = true;
    // Looked up at each event: the session ends with the engine.
    tk::PointerDispatcher::instance().pointerRouter().addGlobalRoute(
        [](const tk::PointerEvent& event) { instance().onPointer(event); });
  }
  VintraCommService::replayWidgetOps(hostId);
}

void TrackerSession::detachHost(std::int64_t hostId) {
  hosts_.erase(hostId);
  if (sessionHost_ == hostId) {
    sessionHost_.reset();
    release();
  }
}

bool TrackerSession::open(std::int64_t hostId, std::optional<std::int64_t> trackerId) {
  if (hosts_.count(hostId) == 0) return false;  // held until the Shell attaches
  sessionHost_ = hostId;
  begin(trackerId);
  return true;
}

bool TrackerSession::close(std::int64_t hostId) {
  if (hosts_.count(hostId) == 0) return false;
  // No end event is sent here, since the host itself asked for the close.
  release();
  return true;
}

void TrackerSession::begin(std::optional<std::int64_t> trackerId) {
  if (!trackerId || *trackerId == 0) return;
  active_ = trackerId;
  notifyTracking();
  // A copy, so that a change to path_ during a send cannot invalidate the loop.
  const std::deque<tk::Offset> path = path_;
  for (const tk::Offset& p : path) send(p);
  // The last position may be missing from the path, being less than a step from its last point:
  // after a press at (0,0) and a drag to (30,0) the path holds only (0,0), and (30,0) is sent
  // here.
  if (lastPosition_ && (path.empty() || path.back() != *lastPosition_)) send(*lastPosition_);
  // The button went up before the tracker opened.
  if (pressSeen_ && !pointerDown_) {
    // Must be copied before release() clears active_, as sendEnd() reads the id from lastEnded_.
    lastEnded_ = active_;
    release();
    sendEnd(channel::kTrackerClose);
  }
}

void TrackerSession::release() {
  active_.reset();
  // Stops a pending settle from firing for a tracker that is gone. The path and the anchor are
  // kept for the next one.
  if (settle_) settle_->cancel();
  settle_.reset();
  notifyTracking();
}

void TrackerSession::send(tk::Offset position) {
  if (!active_) return;
  const auto it = sessionHost_ ? hosts_.find(*sessionHost_) : hosts_.end();
  // Without an attached session host or a converter, the position goes out unconverted.
  const tk::Offset display = it != hosts_.end() && it->second ? it->second(position) : position;
  VTracker tracker;
  tracker.id = *active_;
  VEvent event;
  event.x = std::llround(display.dx);
  event.y = std::llround(display.dy);
  WidgetSwt::sendEvent(tracker, channel::kControlMove, &event);
}

void TrackerSession::sendEnd(std::int64_t channelNumber) {
  // Sent for the tracker the session just released.
  if (!lastEnded_) return;
  VTracker tracker;
  tracker.id = *lastEnded_;
  const VEvent none;
  WidgetSwt::sendEvent(tracker, channelNumber, &none);
}

void TrackerSession::onPointer(const tk::PointerEvent& event) {
  using T = tk::PointerEventType;
  const tk::Offset position = event.original().position;
  lastPosition_ = position;
  const bool ending = event.type == T::up || event.type == T::cancel;
  if (event.type == T::down) {
    pointerDown_ = true;
    pressSeen_ = true;
    anchor_ = position;
    path_.assign(1, position);
  } else if (ending) {
    pointerDown_ = false;
  }
  if (!ending) {
    if (event.type == T::down) return;
    // Distance is measured from the anchor, not from the previous event, so slow movement adds up:
    // offsets of 25 and then 45 from the anchor pass at the second. Exactly 40, as for (24,32),
    // passes too. Each smaller move restarts the settle timer.
    if (anchor_ && std::hypot(position.dx - anchor_->dx, position.dy - anchor_->dy) < kStep) {
      if (active_) {
        if (settle_) settle_->cancel();
        settle_ = tk::Loop::current().startTimer(kSettle, [] { instance().settled(); });
      }
      return;
    }
  }
  if (settle_) settle_->cancel();
  settle_.reset();
  // Must be worked out before anchor_ takes the new position.
  const bool moved = !anchor_ || *anchor_ != position;
  anchor_ = position;
  // False by now on a release, so the end position is not recorded; begin() picks it up from
  // lastPosition_.
  if (pointerDown_) {
    path_.push_back(position);
    if (path_.size() > kMaxPath) path_.pop_front();
  }
  if (!active_) return;
  if (event.type == T::move || event.type == T::hover) {
    send(position);
  } else if (ending) {
    send(position);
    // A release away from the anchor is sent twice, one at the anchor once, and a cancel once in
    // either case.
    if (event.type == T::up && moved) send(position);
    lastEnded_ = active_;
    release();
    sendEnd(event.type == T::cancel ? channel::kTrackerCancel : channel::kTrackerClose);
  }
}

void TrackerSession::settled() {
  settle_.reset();
  // A resting position equal to the anchor has nothing new to report.
  if (!active_ || !lastPosition_ || !pointerDown_ || anchor_ == lastPosition_) return;
  anchor_ = lastPosition_;
  send(*lastPosition_);
  send(*lastPosition_);
}

void TrackerSession::notifyTracking() {
  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  if (binding.inFrame()) {
    // The value is not changed during a frame, where listeners could disturb the build. active_ is
    // read when the callback runs, so an open and a close within one frame publish the final
    // state.
    binding.addPostFrameCallback([](tk::Micros) {
      TrackerSession& self = instance();
      self.tracking_.setValue(self.active_.has_value());
    });
    return;
  }
  tracking_.setValue(active_.has_value());
}

}  // namespace kestrel
