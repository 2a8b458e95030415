// Tap recognisers. TapGestureRecognizer reports primary and secondary taps
// (down, up, tap, cancel); it waits kPressTimeout before reporting the down
// unless it wins sooner, and gives up when the pointer leaves the slop.
// DoubleTapGestureRecognizer reports two taps close in time and place; it
// holds the first tap's arena, so a competing tap only wins once the second
// tap failed to come within kDoubleTapTimeout.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "toolkit/gestures/recognizer.h"

namespace tk {

struct TapDownDetails {
  Offset globalPosition;
  Offset localPosition;
  PointerDeviceKind kind = PointerDeviceKind::mouse;
};

struct TapUpDetails {
  Offset globalPosition;
  Offset localPosition;
  PointerDeviceKind kind = PointerDeviceKind::mouse;
};

class TapGestureRecognizer : public PrimaryPointerGestureRecognizer {
 public:
  explicit TapGestureRecognizer(std::optional<std::set<PointerDeviceKind>> supportedDevices = std::nullopt);

  std::function<void(const TapDownDetails&)> onTapDown;
  std::function<void(const TapUpDetails&)> onTapUp;
  std::function<void()> onTap;
  std::function<void()> onTapCancel;
  std::function<void(const TapDownDetails&)> onSecondaryTapDown;
  std::function<void(const TapUpDetails&)> onSecondaryTapUp;
  std::function<void()> onSecondaryTap;
  std::function<void()> onSecondaryTapCancel;

  bool isPointerAllowed(const PointerEvent& down) const override;
  void acceptGesture(std::int64_t pointer) override;
  void rejectGesture(std::int64_t pointer) override;

 protected:
  void addAllowedPointer(const PointerEvent& down) override;
  void handlePrimaryPointer(const PointerEvent& event) override;
  void didExceedDeadline() override;

 private:
  void checkDown();
  void checkUp();
  void checkCancel();
  void reset();
  void reportTap(const PointerEvent& down, const PointerEvent& up, bool sentDown) const;

  // Sequences that ended while their arena was still undecided (held by a
  // double-tap) when the next press began; decided later, each on its own.
  struct Pending {
    PointerEventPtr down;
    PointerEventPtr up;
    bool sentTapDown = false;
  };
  std::map<std::int64_t, Pending> pending_;
  PointerEventPtr down_;
  PointerEventPtr up_;
  std::int64_t initialButtons_ = 0;
  bool sentTapDown_ = false;
  bool wonArenaForPrimaryPointer_ = false;
};

class DoubleTapGestureRecognizer : public GestureRecognizer {
 public:
  explicit DoubleTapGestureRecognizer(std::optional<std::set<PointerDeviceKind>> supportedDevices = std::nullopt);
  ~DoubleTapGestureRecognizer() override;

  std::function<void(const TapDownDetails&)> onDoubleTapDown;
  std::function<void()> onDoubleTap;
  std::function<void()> onDoubleTapCancel;

  bool isPointerAllowed(const PointerEvent& down) const override;
  void acceptGesture(std::int64_t) override {}
  void rejectGesture(std::int64_t pointer) override;

 protected:
  void addAllowedPointer(const PointerEvent& down) override;

 private:
  struct Tracker {
    std::int64_t pointer = 0;
    GestureArenaEntry entry;
    Offset initialPosition;
    std::int64_t initialButtons = 0;
    Micros downTime = 0;
    std::optional<PointerRouteId> route;
  };

  void trackTap(const PointerEvent& down);
  void handleEvent(const PointerEvent& event);
  void registerFirstTap(std::int64_t pointer);
  void registerSecondTap(std::int64_t pointer);
  void reject(std::int64_t pointer);
  void reset();
  void freeze(Tracker& tracker);
  void clearTrackers();
  void stopTimer();

  std::map<std::int64_t, Tracker> trackers_;
  std::optional<Tracker> firstTap_;
  TimerHandle timer_;
};

}  // namespace tk
