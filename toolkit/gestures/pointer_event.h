// Pointer events: one record type for every kind of pointer change (added,
// removed, hover, down, move, up, cancel, scroll signal, trackpad pan-zoom).
// Positions are global logical pixels; an event transformed for a target
// carries the target's transform and refers to the original untransformed
// event, so every target along a hit path sees the very same original.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "toolkit/foundation/loop.h"
#include "toolkit/painting/matrix.h"

namespace tk {

class PointerDispatcher;

enum class PointerDeviceKind { mouse, touch, trackpad, stylus, invertedStylus, unknown };

enum class PointerEventType {
  added,
  removed,
  hover,
  down,
  move,
  up,
  cancel,
  scroll,
  panZoomStart,
  panZoomUpdate,
  panZoomEnd,
};

// Button bits.
inline constexpr std::int64_t kPrimaryButton = 0x01;
inline constexpr std::int64_t kSecondaryButton = 0x02;
inline constexpr std::int64_t kMiddleButton = 0x04;
inline constexpr std::int64_t kBackMouseButton = 0x08;
inline constexpr std::int64_t kForwardMouseButton = 0x10;

struct PointerEventData {
  PointerEventType type = PointerEventType::hover;
  Micros timeStamp = 0;
  std::int64_t pointer = 0;  // unique per press; 0 for hover, added, removed and signals
  PointerDeviceKind kind = PointerDeviceKind::mouse;
  std::int64_t device = 0;
  std::int64_t viewId = 0;
  Offset position;
  Offset delta;
  std::int64_t buttons = 0;
  bool down = false;
  double pressure = 0;
  double pressureMin = 1;
  double pressureMax = 1;
  bool obscured = false;
  bool synthesized = false;
  Offset scrollDelta;  // scroll signals
  Offset pan;          // pan-zoom updates: total pan since start
  Offset panDelta;
  double scale = 1;
  double rotation = 0;
};

class PointerEvent;
using PointerEventPtr = std::shared_ptr<const PointerEvent>;

class PointerEvent : public PointerEventData, public std::enable_shared_from_this<PointerEvent> {
 public:
  explicit PointerEvent(PointerEventData data) : PointerEventData(data) {}

  static PointerEventPtr make(PointerEventData data) { return std::make_shared<const PointerEvent>(data); }

  // Global to local for this event's target; absent on an original event.
  const std::optional<Matrix>& transform() const { return transform_; }
  // The untransformed event this one was made from (itself when original).
  const PointerEvent& original() const { return original_ ? *original_ : *this; }
  PointerEventPtr originalPtr() const { return original_ ? original_ : shared_from_this(); }

  Offset localPosition() const { return transform_ ? transform_->mapPoint(position) : position; }
  Offset localDelta() const;

  // The same event for a target with the given transform; an absent
  // transform gives the original itself.
  PointerEventPtr transformed(const std::optional<Matrix>& transform) const;

  bool isDownLike() const { return type == PointerEventType::down; }
  bool isSignal() const { return type == PointerEventType::scroll; }

 private:
  // Reuses spare transformed events that nobody else holds.
  friend class PointerDispatcher;
  std::optional<Matrix> transform_;
  PointerEventPtr original_;
};

}  // namespace tk
