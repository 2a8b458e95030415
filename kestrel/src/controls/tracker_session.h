// The SWT Tracker: the host opens one on a Shell ("Tracker/open", 103,
// with the tracker's "itemId") and hears the pointer as "Control/Move" (20)
// in display coordinates until a release ("Tracker/close", 102) or a
// pointer cancel ("Tracker/cancel", 101).
//
// One session per engine, fed by one global pointer route that records the
// path since the last press at all times (at most 64 points, one each 40
// logical pixels) and replays it to a tracker that opens late. Small moves
// while tracking settle: after 100 ms at rest the resting position is sent.
// `tracking` is true while a tracker is served.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>

#include "toolkit/foundation/listenable.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/gestures/pointer_event.h"
#include "toolkit/painting/geometry.h"

namespace kestrel {

class TrackerSession {
 public:
  using Converter = std::function<tk::Offset(tk::Offset global)>;
  static constexpr std::size_t kMaxPath = 64;
  static constexpr double kStep = 40;
  static constexpr tk::Micros kSettle = 100'000;

  static TrackerSession& instance();
  // Registers "Tracker/open" and "Tracker/close" on the Shell type.
  static void registerOps();

  void attachHost(std::int64_t hostId, Converter converter);
  void detachHost(std::int64_t hostId);
  tk::ValueNotifier<bool>& tracking() { return tracking_; }

  std::optional<std::int64_t> activeTracker() const { return active_; }
  std::size_t pathLength() const { return path_.size(); }

 private:
  bool open(std::int64_t hostId, std::optional<std::int64_t> trackerId);
  bool close(std::int64_t hostId);
  void begin(std::optional<std::int64_t> trackerId);
  void release();
  void send(tk::Offset position);
  void sendEnd(std::int64_t channel);
  void onPointer(const tk::PointerEvent& event);
  void settled();
  void notifyTracking();

  std::map<std::int64_t, Converter> hosts_;
  std::deque<tk::Offset> path_;
  tk::ValueNotifier<bool> tracking_{false};
  std::optional<std::int64_t> active_;
  std::optional<std::int64_t> lastEnded_;
  std::optional<std::int64_t> sessionHost_;
  std::optional<tk::Offset> lastPosition_;
  bool pointerDown_ = false;
  bool pressSeen_ = false;
  std::optional<tk::Offset> anchor_;
  tk::TimerHandle settle_;
  bool routeInstalled_ = false;
};

}  // namespace kestrel
