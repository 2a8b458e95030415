/*
 * Does the corner and matrix maths behind clipping, hit testing and coordinate mapping. A hit test
 * on a rounded rect first fits the radii to the rect with scaleRadii() and then checks the point
 * against a corner ellipse. A matrix holds a, b, c, d, tx, ty and sends x to a*x + c*y + tx and y
 * to b*x + d*y + ty; rotation, product, inverse and the 4x4 conversions all rely on that order.
 */
#include "toolkit/painting/geometry.h"

#include <array>

#include "toolkit/painting/matrix.h"

namespace tk {

namespace {

// Clamps each axis at zero: a radius of 4 shrunk by 6 becomes 0, not -2. A square corner grown by
// 3 gets a radius of 3.
Radius grow(Radius r, double d) { return {std::max(0.0, r.x + d), std::max(0.0, r.y + d)}; }

}  // namespace

RRect RRect::inflate(double d) const {
  return {rect.inflate(d), grow(topLeft, d), grow(topRight, d), grow(bottomRight, d), grow(bottomLeft, d)};
}

RRect RRect::scaleRadii() const {
  // One factor for all corners keeps the shape's proportions.
  double k = 1;
  auto limit = [&k](double sum, double extent) {
    // Top radii of 80 and 70 on a width of 100 give k = 100/150, so they become 53.3 and 46.7. The
    // sum > 0 test prevents a division by zero when an inverted rect has a negative extent.
    if (sum > extent && sum > 0) k = std::min(k, extent / sum);
  };
  limit(topLeft.x + topRight.x, width());
  limit(bottomLeft.x + bottomRight.x, width());
  limit(topLeft.y + bottomLeft.y, height());
  limit(topRight.y + bottomRight.y, height());
  // An inverted rect with positive radii makes k negative; the clamp then turns its corners
  // square.
  auto s = [k](Radius r) { return Radius{std::max(0.0, r.x * k), std::max(0.0, r.y * k)}; };
  return {rect, s(topLeft), s(topRight), s(bottomRight), s(bottomLeft)};
}

bool RRect::contains(Offset p) const {
  if (!rect.contains(p)) return false;
  const RRect r = scaleRadii();
  // Inside a corner's square the point must be inside its ellipse.
  auto outside = [&p](double cx, double cy, Radius rad) {
    if (rad.isZero()) return false;
    const double nx = (p.dx - cx) / rad.x;
    const double ny = (p.dy - cy) / rad.y;
    return nx * nx + ny * ny > 1;
  };
  const double l = rect.left, t = rect.top, rr = rect.right, b = rect.bottom;
  // With a 100x100 rect at the origin and radius 10, point (1, 1) gives nx = ny = -0.9, and 1.62 >
  // 1 puts it outside.
  if (p.dx < l + r.topLeft.x && p.dy < t + r.topLeft.y) return !outside(l + r.topLeft.x, t + r.topLeft.y, r.topLeft);
  if (p.dx > rr - r.topRight.x && p.dy < t + r.topRight.y)
    return !outside(rr - r.topRight.x, t + r.topRight.y, r.topRight);
  if (p.dx > rr - r.bottomRight.x && p.dy > b - r.bottomRight.y)
    return !outside(rr - r.bottomRight.x, b - r.bottomRight.y, r.bottomRight);
  if (p.dx < l + r.bottomLeft.x && p.dy > b - r.bottomLeft.y)
    return !outside(l + r.bottomLeft.x, b - r.bottomLeft.y, r.bottomLeft);
  return true;
}

Matrix Matrix::rotation(double radians) {
  const double c = std::cos(radians), s = std::sin(radians);
  return {c, s, -s, c, 0, 0};
}

// Keeps just the 2D affine entries; z and perspective terms are dropped.
Matrix Matrix::fromColumnMajor4x4(const std::array<double, 16>& m) { return {m[0], m[1], m[4], m[5], m[12], m[13]}; }

std::array<double, 16> Matrix::toColumnMajor4x4() const { return {a, b, 0, 0, c, d, 0, 0, 0, 0, 1, 0, tx, ty, 0, 1}; }

std::optional<Matrix> Matrix::invert() const {
  const double det = determinant();
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  // The new translation is the old one sent through the inverted linear part and negated: scale 2
  // with tx 10 inverts to scale 0.5 with tx -5.
  return Matrix{ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

// The right operand applies first: a shift by 10 times a scale by 2 sends x = 3 to 16, not 26.
Matrix Matrix::operator*(const Matrix& o) const {
  return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
          b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
}

// Returns the axis-aligned bounds of the mapped corners. All four are needed because rotation can
// make any of them an extreme; a unit square turned by 45 degrees yields a box about 1.41 wide.
Rect Matrix::mapRect(const Rect& r) const {
  const Offset p[4] = {mapPoint(r.topLeft()), mapPoint(r.topRight()), mapPoint(r.bottomLeft()),
                       mapPoint(r.bottomRight())};
  Rect out = Rect::fromPoints(p[0], p[1]);
  out = out.expandToInclude(Rect::fromPoints(p[2], p[3]));
  return out;
}

}  // namespace tk
