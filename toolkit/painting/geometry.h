// Geometry value types of the canvas: Offset, Size, Rect, Radius and RRect.
// All are small, copyable and in logical pixels (doubles).
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>

namespace tk {

// Serves both as a point and as a displacement, so the same operators move points and combine
// distances.
struct Offset {
  double dx = 0;
  double dy = 0;

  constexpr Offset() = default;
  constexpr Offset(double x, double y) : dx(x), dy(y) {}

  double distance() const { return std::hypot(dx, dy); }
  constexpr Offset operator+(Offset o) const { return {dx + o.dx, dy + o.dy}; }
  constexpr Offset operator-(Offset o) const { return {dx - o.dx, dy - o.dy}; }
  constexpr Offset operator-() const { return {-dx, -dy}; }
  constexpr Offset operator*(double k) const { return {dx * k, dy * k}; }
  // At run time a zero divisor gives infinities or NaN rather than an error.
  constexpr Offset operator/(double k) const { return {dx / k, dy / k}; }
  Offset& operator+=(Offset o) {
    dx += o.dx;
    dy += o.dy;
    return *this;
  }
  // Compares the doubles exactly, so equal positions reached by different arithmetic can still
  // compare unequal.
  constexpr bool operator==(const Offset&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;

  constexpr Size() = default;
  constexpr Size(double w, double h) : width(w), height(h) {}
  static constexpr Size square(double s) { return {s, s}; }

  // A negative side counts as empty, but a NaN side does not, unlike in Rect::isEmpty().
  constexpr bool isEmpty() const { return width <= 0 || height <= 0; }
  constexpr Size operator*(double k) const { return {width * k, height * k}; }
  constexpr bool operator==(const Size&) const = default;
};

// Stores four edges rather than an origin and a size. Nothing forces left <= right or top <=
// bottom, so inverted rects can exist and have negative widths or heights.
struct Rect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;

  constexpr Rect() = default;
  static constexpr Rect fromLTRB(double l, double t, double r, double b) { return Rect(l, t, r, b); }
  // Converts to edges at once, so width() is a subtraction and may differ from w by rounding.
  static constexpr Rect fromLTWH(double l, double t, double w, double h) { return Rect(l, t, l + w, t + h); }
  static constexpr Rect fromOffsetSize(Offset o, Size s) { return fromLTWH(o.dx, o.dy, s.width, s.height); }
  static constexpr Rect fromCenter(Offset c, double w, double h) {
    return Rect(c.dx - w / 2, c.dy - h / 2, c.dx + w / 2, c.dy + h / 2);
  }
  // Accepts any two opposite corners: (5, 1) and (2, 8) give left 2, top 1, right 5, bottom 8.
  static constexpr Rect fromPoints(Offset a, Offset b) {
    return Rect(std::min(a.dx, b.dx), std::min(a.dy, b.dy), std::max(a.dx, b.dx), std::max(a.dy, b.dy));
  }

  constexpr double width() const { return right - left; }
  constexpr double height() const { return bottom - top; }
  constexpr Size size() const { return {width(), height()}; }
  constexpr Offset topLeft() const { return {left, top}; }
  constexpr Offset topRight() const { return {right, top}; }
  constexpr Offset bottomLeft() const { return {left, bottom}; }
  constexpr Offset bottomRight() const { return {right, bottom}; }
  constexpr Offset center() const { return {(left + right) / 2, (top + bottom) / 2}; }
  // Written as a negated test so that a NaN edge makes the rect empty, as do inverted and
  // zero-sized ones.
  constexpr bool isEmpty() const { return !(left < right && top < bottom); }
  // Half-open: the right and bottom edges are outside.
  constexpr bool contains(Offset p) const { return p.dx >= left && p.dx < right && p.dy >= top && p.dy < bottom; }
  // Strict comparisons mean that rects which merely share an edge, such as 0..10 and 10..20, do
  // not overlap.
  constexpr bool overlaps(const Rect& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
  constexpr Rect shift(Offset o) const { return Rect(left + o.dx, top + o.dy, right + o.dx, bottom + o.dy); }
  constexpr Rect translate(double x, double y) const { return shift({x, y}); }
  // A negative delta larger than half a side inverts the rect: 0..10 deflated by 6 becomes 6..4,
  // which isEmpty() reports.
  constexpr Rect inflate(double d) const { return Rect(left - d, top - d, right + d, bottom + d); }
  constexpr Rect deflate(double d) const { return inflate(-d); }
  // Empty rects give an empty (possibly inverted) result; check isEmpty().
  constexpr Rect intersect(const Rect& o) const {
    // Disjoint spans cross over: 0..10 with 20..30 gives left 20 and right 10, a width of -10.
    return Rect(std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom));
  }
  // Empty rects are not skipped. Starting from a default Rect pulls in the origin, so 50..60 grows
  // to 0..60; start from the first real rect, as Matrix::mapRect does.
  constexpr Rect expandToInclude(const Rect& o) const {
    return Rect(std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom));
  }
  constexpr bool operator==(const Rect&) const = default;

 private:
  // Private, so callers have to go through a named factory and say whether the last two numbers
  // are edges or sizes.
  constexpr Rect(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) {}
};

struct Radius {
  double x = 0;
  double y = 0;

  constexpr Radius() = default;
  constexpr Radius(double rx, double ry) : x(rx), y(ry) {}
  static constexpr Radius circular(double r) { return {r, r}; }
  static constexpr Radius elliptical(double rx, double ry) { return {rx, ry}; }
  // One flat axis is enough to make a corner square, so {8, 0} counts as zero.
  constexpr bool isZero() const { return x <= 0 || y <= 0; }
  constexpr bool operator==(const Radius&) const = default;
};

// A rectangle with an elliptical corner each. Radii that do not fit are
// scaled down together when drawn, so adjacent corners never overlap.
struct RRect {
  // The fields run clockwise from the top left, and the factories, shift() and inflate() fill them
  // by position. Reordering them would silently swap corners.
  Rect rect;
  Radius topLeft;
  Radius topRight;
  Radius bottomRight;
  Radius bottomLeft;

  static RRect fromRectAndRadius(const Rect& r, Radius radius) { return {r, radius, radius, radius, radius}; }
  static RRect fromRectAndCorners(const Rect& r, Radius tl, Radius tr, Radius br, Radius bl) {
    return {r, tl, tr, br, bl};
  }
  static RRect fromLTRBR(double l, double t, double r, double b, Radius radius) {
    return fromRectAndRadius(Rect::fromLTRB(l, t, r, b), radius);
  }

  double left() const { return rect.left; }
  double top() const { return rect.top; }
  double right() const { return rect.right; }
  double bottom() const { return rect.bottom; }
  double width() const { return rect.width(); }
  double height() const { return rect.height(); }
  Rect outerRect() const { return rect; }
  // Looks at the corners alone; an empty rect with square corners is still a rect here.
  bool isRect() const { return topLeft.isZero() && topRight.isZero() && bottomRight.isZero() && bottomLeft.isZero(); }

  RRect shift(Offset o) const { return {rect.shift(o), topLeft, topRight, bottomRight, bottomLeft}; }
  // Grows (or with a negative delta shrinks) the rect and every radius.
  RRect inflate(double d) const;
  // Not undone by inflate(): a radius of 4 deflated by 6 stops at 0, and inflating by 6 again
  // gives 6.
  RRect deflate(double d) const { return inflate(-d); }
  // The radii after scaling them down to fit the rect.
  RRect scaleRadii() const;
  // Tests against the scaled-down radii, and points on the right and bottom edges are outside.
  bool contains(Offset p) const;
  // Compares the radii as stored, so two shapes that look alike after scaling can be unequal.
  bool operator==(const RRect&) const = default;
};

}  // namespace tk
