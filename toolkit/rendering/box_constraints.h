// Box constraints: the range of sizes a parent allows a child box.
// Tight (one size), loose (zero up to a size) or unbounded (infinite max).
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "toolkit/painting/geometry.h"

namespace tk {

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct EdgeInsets {
  double left = 0, top = 0, right = 0, bottom = 0;
  static EdgeInsets all(double v) { return {v, v, v, v}; }
  static EdgeInsets symmetric(double horizontal, double vertical) {
    return {horizontal, vertical, horizontal, vertical};
  }
  double horizontal() const { return left + right; }
  double vertical() const { return top + bottom; }
  bool operator==(const EdgeInsets&) const = default;
};

struct BoxConstraints {
  double minWidth = 0, maxWidth = kInfinity, minHeight = 0, maxHeight = kInfinity;

  static BoxConstraints tight(Size size) { return {size.width, size.width, size.height, size.height}; }
  static BoxConstraints loose(Size size) { return {0, size.width, 0, size.height}; }
  // A missing size leaves that axis at 0 to infinity, while a given one sets both ends:
  // tightFor(50, nullopt) is 50 to 50 wide and 0 to infinity high.
  static BoxConstraints tightFor(std::optional<double> width, std::optional<double> height) {
    return {width.value_or(0), width.value_or(kInfinity), height.value_or(0), height.value_or(kInfinity)};
  }
  // The minimums are infinite too, so a clamp to a real range, as in enforce(), lands both ends on
  // its maximum: 0 to 300 gives 300 to 300.
  static BoxConstraints expand() { return {kInfinity, kInfinity, kInfinity, kInfinity}; }

  // The test is >= and not ==, so a minimum above its maximum also counts as tight. That agrees
  // with constrainWidth(), where the minimum wins.
  bool isTight() const { return minWidth >= maxWidth && minHeight >= maxHeight; }
  bool hasBoundedWidth() const { return maxWidth < kInfinity; }
  bool hasBoundedHeight() const { return maxHeight < kInfinity; }
  bool hasTightWidth() const { return minWidth >= maxWidth; }
  bool hasTightHeight() const { return minHeight >= maxHeight; }
  bool isNormalized() const {
    return minWidth >= 0 && minWidth <= maxWidth && minHeight >= 0 && minHeight <= maxHeight;
  }

  double constrainWidth(double width = kInfinity) const {
    // std::clamp needs its low bound at or below its high one; the inner max ensures that, so 80
    // to 50 yields 80. The infinite default argument yields the maximum.
    return std::clamp(width, minWidth, std::max(minWidth, maxWidth));
  }
  double constrainHeight(double height = kInfinity) const {
    return std::clamp(height, minHeight, std::max(minHeight, maxHeight));
  }
  Size constrain(Size size) const { return {constrainWidth(size.width), constrainHeight(size.height)}; }
  Size biggest() const { return constrain({kInfinity, kInfinity}); }
  Size smallest() const { return constrain({0, 0}); }

  BoxConstraints loosen() const { return {0, maxWidth, 0, maxHeight}; }
  BoxConstraints deflate(const EdgeInsets& e) const {
    const double h = e.horizontal(), v = e.vertical();
    // Neither end drops below zero, and the maximum stays at or above the new minimum. With h =
    // 20, 100 to 110 becomes 80 to 90, and 10 to 15 becomes 0 to 0; an infinite maximum stays
    // infinite.
    const double dMinW = std::max(0.0, minWidth - h), dMinH = std::max(0.0, minHeight - v);
    return {dMinW, std::max(dMinW, maxWidth - h), dMinH, std::max(dMinH, maxHeight - v)};
  }
  // These constraints moved into `other`'s range as far as they go.
  BoxConstraints enforce(const BoxConstraints& o) const {
    // Both ends are clamped separately, so 50 to 400 enforced by 100 to 300 gives 100 to 300. `o`
    // must be normalized, since std::clamp is undefined when low exceeds high.
    return {std::clamp(minWidth, o.minWidth, o.maxWidth), std::clamp(maxWidth, o.minWidth, o.maxWidth),
            std::clamp(minHeight, o.minHeight, o.maxHeight), std::clamp(maxHeight, o.minHeight, o.maxHeight)};
  }
  BoxConstraints tighten(std::optional<double> width, std::optional<double> height) const {
    BoxConstraints c = *this;
    // A requested 500 within 0 to 300 becomes a tight 300; an absent width keeps its range.
    if (width) c.minWidth = c.maxWidth = std::clamp(*width, minWidth, maxWidth);
    if (height) c.minHeight = c.maxHeight = std::clamp(*height, minHeight, maxHeight);
    return c;
  }
  BoxConstraints widthConstraints() const { return {minWidth, maxWidth, 0, kInfinity}; }
  BoxConstraints heightConstraints() const { return {0, kInfinity, minHeight, maxHeight}; }
  bool operator==(const BoxConstraints&) const = default;
  std::string toString() const;
};

}  // namespace tk
