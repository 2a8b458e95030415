// The small geometry that pointer input needs on its own: a point or vector
// in logical pixels and a 2D affine transform from global to local
// coordinates. Render objects hand such transforms to the hit path.
#pragma once

#include <cmath>

namespace tk {

struct PointerOffset {
  double dx = 0;
  double dy = 0;

  double distance() const { return std::hypot(dx, dy); }
  double distanceSquared() const { return dx * dx + dy * dy; }
  PointerOffset operator+(PointerOffset o) const { return {dx + o.dx, dy + o.dy}; }
  PointerOffset operator-(PointerOffset o) const { return {dx - o.dx, dy - o.dy}; }
  PointerOffset operator*(double f) const { return {dx * f, dy * f}; }
  PointerOffset& operator+=(PointerOffset o) {
    dx += o.dx;
    dy += o.dy;
    return *this;
  }
  bool operator==(const PointerOffset&) const = default;
};

// x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct PointerTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static PointerTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static PointerTransform scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

  PointerOffset apply(PointerOffset p) const { return {a * p.dx + c * p.dy + tx, b * p.dx + d * p.dy + ty}; }
  // this after first: apply(first.apply(p)).
  PointerTransform operator*(const PointerTransform& first) const {
    return {a * first.a + c * first.b, b * first.a + d * first.b, a * first.c + c * first.d,
            b * first.c + d * first.d, a * first.tx + c * first.ty + tx, b * first.tx + d * first.ty + ty};
  }
  bool operator==(const PointerTransform&) const = default;
};

}  // namespace tk
