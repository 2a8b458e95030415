// Path: contours of lines and Bézier curves with a fill rule. Arcs, ovals and
// rounded rectangles become cubic curves when added. Copyable value.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "toolkit/painting/geometry.h"
#include "toolkit/painting/matrix.h"

namespace tk {

enum class PathFillType { nonZero, evenOdd };

class Path {
 public:
  enum class Verb : uint8_t { move, line, quad, cubic, close };

  PathFillType fillType() const { return fillType_; }
  void setFillType(PathFillType t) { fillType_ = t; }

  void moveTo(double x, double y);
  void relativeMoveTo(double dx, double dy);
  void lineTo(double x, double y);
  void relativeLineTo(double dx, double dy);
  void quadraticBezierTo(double x1, double y1, double x2, double y2);
  void cubicTo(double x1, double y1, double x2, double y2, double x3, double y3);
  // An arc of the ellipse inscribed in `oval`, angles in radians clockwise from
  // the positive x axis (y down). Joins the current point with a line unless
  // forceMoveTo or there is no current contour.
  void arcTo(const Rect& oval, double startAngle, double sweepAngle, bool forceMoveTo);
  // A circular arc from the current point to (x, y) with the given radius.
  void arcToPoint(Offset end, double radius, bool largeArc, bool clockwise);
  void close();

  void addRect(const Rect& r);
  void addRRect(const RRect& r);
  void addOval(const Rect& r);
  void addArc(const Rect& oval, double startAngle, double sweepAngle);
  void addPolygon(const std::vector<Offset>& points, bool close);
  void addPath(const Path& other, Offset offset = {});
  void reset();

  Path shift(Offset o) const;
  Path transform(const Matrix& m) const;
  bool isEmpty() const { return verbs_.empty(); }
  // The bounds of all points including control points.
  Rect getBounds() const;
  // Whether the fill of the path covers the point.
  bool contains(Offset p) const;

  const std::vector<Verb>& verbs() const { return verbs_; }
  // Points of each verb in order: move 1, line 1, quad 2, cubic 3, close 0.
  const std::vector<Offset>& points() const { return points_; }

  // Appends the path to Cairo's current path (in the context's user space).
  void appendTo(cairo_t* cr) const;
  bool operator==(const Path&) const = default;

 private:
  void ensureStarted();
  void arcSegments(double cx, double cy, double rx, double ry, double start, double sweep);

  std::vector<Verb> verbs_;
  std::vector<Offset> points_;
  PathFillType fillType_ = PathFillType::nonZero;
  Offset last_;  // current point
  Offset contourStart_;
  bool hasCurrent_ = false;
};

}  // namespace tk
