// A 2D affine transform, column vectors: x' = a*x + c*y + tx, y' = b*x + d*y + ty
// (the same layout as Cairo's matrix). Matrix a * b applies b first, then a.
#pragma once

#include <array>
#include <optional>

#include "toolkit/painting/geometry.h"

namespace tk {

struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static constexpr Matrix identity() { return {}; }
  static constexpr Matrix translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static constexpr Matrix scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static Matrix rotation(double radians);
  // From a column-major 4x4 matrix (16 values); the z row and column are dropped.
  static Matrix fromColumnMajor4x4(const std::array<double, 16>& m);
  std::array<double, 16> toColumnMajor4x4() const;

  constexpr bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
  constexpr bool isTranslationOnly() const { return a == 1 && b == 0 && c == 0 && d == 1; }
  constexpr double determinant() const { return a * d - b * c; }
  std::optional<Matrix> invert() const;

  Matrix operator*(const Matrix& o) const;
  Matrix translated(double x, double y) const { return *this * translation(x, y); }
  Matrix scaled(double sx, double sy) const { return *this * scaling(sx, sy); }
  Matrix rotated(double radians) const { return *this * rotation(radians); }

  constexpr Offset mapPoint(Offset p) const { return {a * p.dx + c * p.dy + tx, b * p.dx + d * p.dy + ty}; }
  constexpr Offset mapVector(Offset v) const { return {a * v.dx + c * v.dy, b * v.dx + d * v.dy}; }
  // The bounds of the mapped rectangle.
  Rect mapRect(const Rect& r) const;

  constexpr bool operator==(const Matrix&) const = default;
};

}  // namespace tk
