#include "kestrel/src/scrolling/scroll_bar_geometry.h"

#include <algorithm>
#include <cmath>

namespace kestrel {

double confineToTrack(double value, double minimum, double track) {
  if (!(track > 0)) return 0;
  if (track <= minimum) return track;
  if (std::isnan(value)) return minimum;
  return std::clamp(value, minimum, track);
}

double ScrollBarGeometry::thumbSize() const {
  if (fraction_ >= 1) return std::max(0.0, track_);
  return confineToTrack(fraction_ * track_, kMinThumbLength, track_);
}

double ScrollBarGeometry::clampValue(double v) const { return std::clamp(v, minimum_, std::max(minimum_, maximum_)); }

double ScrollBarGeometry::thumbOffset(double value) const {
  if (still()) return 0;
  return confineToTrack((value - minimum_) / range() * travel(), 0, travel());
}

double ScrollBarGeometry::dragged(double startValue, double distance) const {
  if (still()) return startValue;
  return clampValue(startValue + distance / travel() * range());
}

std::optional<double> ScrollBarGeometry::pressTarget(bool paging, double position, double value,
                                                     double pageStep) const {
  if (still()) return std::nullopt;
  const double start = thumbOffset(value), size = thumbSize();
  if (position >= start && position <= start + size) return std::nullopt;
  if (!paging) return valueAt(position - size / 2);
  return clampValue(position > start ? value + pageStep : value - pageStep);
}

double ScrollBarGeometry::valueAt(double position) const {
  if (still()) return minimum_;
  const double t = travel();
  return clampValue(std::clamp(position, 0.0, t) / t * range() + minimum_);
}

tk::Rect scrollThumbRect(bool vertical, tk::Size size, double thumbOffset, double thumbLength) {
  constexpr double thick = kScrollBarThickness;
  if (vertical) {
    return tk::Rect::fromLTWH((size.width - thick) / 2, thumbOffset, thick,
                              confineToTrack(thumbLength, kMinThumbLength, size.height));
  }
  return tk::Rect::fromLTWH(thumbOffset, (size.height - thick) / 2,
                            confineToTrack(thumbLength, kMinThumbLength, size.width), thick);
}

}  // namespace kestrel
