// The arithmetic between an SWT scroll range and a track in pixels: thumb
// length and offset, thumb drags and track presses. One minimum thumb
// length serves every bar the renderer draws, so that the value a bar
// reports matches the thumb it shows.
#pragma once

#include <optional>

#include "toolkit/painting/geometry.h"

namespace kestrel {

inline constexpr double kMinThumbLength = 16;
inline constexpr double kScrollBarThickness = 8;

// The value confined to minimum .. track; a track no longer than the
// minimum is answered whole, one of 0 or less (or not a number) as 0.
double confineToTrack(double value, double minimum, double track);

class ScrollBarGeometry {
 public:
  // thumbFraction: the visible part of the range (1 or more fills the track).
  ScrollBarGeometry(double trackLength, double thumbFraction, double minimum, double maximum)
      : track_(trackLength), fraction_(thumbFraction), minimum_(minimum), maximum_(maximum) {}

  double thumbSize() const;
  double travel() const { return track_ - thumbSize(); }
  double thumbOffset(double value) const;
  double dragged(double startValue, double distance) const;
  // The value a press on the track aims at: none on the thumb; paging steps
  // by a page towards the press, otherwise the thumb centre jumps to it.
  std::optional<double> pressTarget(bool paging, double position, double value, double pageStep) const;
  double valueAt(double position) const;

 private:
  double range() const { return maximum_ - minimum_; }
  double clampValue(double v) const;
  // Nothing to scroll, or no room for the thumb to move.
  bool still() const { return !(range() > 0) || !(travel() > 0); }

  double track_, fraction_, minimum_, maximum_;
};

// The thumb of a bar of the given size, centred across it.
tk::Rect scrollThumbRect(bool vertical, tk::Size size, double thumbOffset, double thumbLength);

}  // namespace kestrel
