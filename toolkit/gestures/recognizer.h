// Gesture recognisers' common parts. A recogniser is given each down event
// that hits its owner (addPointer), joins that pointer's arena, follows the
// pointer through the router and reports through its callbacks once it won.
// Destroying a recogniser leaves its arenas and routes quietly.
//
// OneSequenceGestureRecognizer tracks pointers of one sequence;
// PrimaryPointerGestureRecognizer follows the first pointer with a deadline
// and slop tolerances before and after winning.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "toolkit/foundation/loop.h"
#include "toolkit/gestures/arena.h"
#include "toolkit/gestures/constants.h"
#include "toolkit/gestures/pointer_event.h"
#include "toolkit/gestures/pointer_router.h"

namespace tk {

class PointerDispatcher;

class GestureRecognizer : public GestureArenaMember {
 public:
  // Without a set of kinds, every kind of device is supported.
  explicit GestureRecognizer(std::optional<std::set<PointerDeviceKind>> supportedDevices = std::nullopt);
  ~GestureRecognizer() override = default;
  GestureRecognizer(const GestureRecognizer&) = delete;
  GestureRecognizer& operator=(const GestureRecognizer&) = delete;

  void addPointer(const PointerEvent& down);
  virtual bool isPointerAllowed(const PointerEvent& down) const;

 protected:
  virtual void addAllowedPointer(const PointerEvent& down) = 0;
  PointerDispatcher& dispatcher() const { return dispatcher_; }
  PointerDeviceKind kindOf(std::int64_t pointer) const;

 private:
  PointerDispatcher& dispatcher_;
  std::optional<std::set<PointerDeviceKind>> supportedDevices_;
  std::map<std::int64_t, PointerDeviceKind> kinds_;
};

class OneSequenceGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  ~OneSequenceGestureRecognizer() override;

  void acceptGesture(std::int64_t) override {}
  void rejectGesture(std::int64_t) override {}

 protected:
  void addAllowedPointer(const PointerEvent& down) override { startTrackingPointer(down.pointer, down.transform()); }
  virtual void handleEvent(const PointerEvent& event) = 0;
  virtual void didStopTrackingLastPointer(std::int64_t pointer) = 0;

  void resolve(GestureDisposition disposition);
  void resolvePointer(std::int64_t pointer, GestureDisposition disposition);
  void startTrackingPointer(std::int64_t pointer, const std::optional<Matrix>& transform);
  void stopTrackingPointer(std::int64_t pointer);
  void stopTrackingIfPointerNoLongerDown(const PointerEvent& event);

 private:
  std::map<std::int64_t, GestureArenaEntry> entries_;
  std::map<std::int64_t, PointerRouteId> routes_;
};

enum class GestureRecognizerState { ready, possible, defunct };

class PrimaryPointerGestureRecognizer : public OneSequenceGestureRecognizer {
 public:
  explicit PrimaryPointerGestureRecognizer(std::optional<Micros> deadline = std::nullopt,
                                           std::optional<double> preAcceptSlopTolerance = kTouchSlop,
                                           std::optional<double> postAcceptSlopTolerance = kTouchSlop,
                                           std::optional<std::set<PointerDeviceKind>> supportedDevices = std::nullopt);
  ~PrimaryPointerGestureRecognizer() override;

  void acceptGesture(std::int64_t pointer) override;
  void rejectGesture(std::int64_t pointer) override;

  GestureRecognizerState state() const { return state_; }

 protected:
  void addAllowedPointer(const PointerEvent& down) override;
  void handleEvent(const PointerEvent& event) override;
  void didStopTrackingLastPointer(std::int64_t pointer) override;
  virtual void handlePrimaryPointer(const PointerEvent& event) = 0;
  virtual void didExceedDeadline() {}

  std::optional<std::int64_t> primaryPointer() const { return primaryPointer_; }
  Offset initialGlobalPosition() const { return initialPosition_; }

 private:
  void stopTimer();

  std::optional<Micros> deadline_;
  std::optional<double> preAcceptSlopTolerance_;
  std::optional<double> postAcceptSlopTolerance_;
  GestureRecognizerState state_ = GestureRecognizerState::ready;
  std::optional<std::int64_t> primaryPointer_;
  Offset initialPosition_;
  bool gestureAccepted_ = false;
  TimerHandle timer_;
};

}  // namespace tk
