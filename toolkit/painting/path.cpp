/*
 * Records path geometry as two flat lists, one of verbs and one of the points they use, and
 * replays them into a Cairo context. The building methods funnel into moveTo, lineTo,
 * quadraticBezierTo, cubicTo and close, which also keep the current point, the contour's start and
 * whether a contour is open. Arcs, ovals and rounded corners are turned into cubics by arcSegments
 * on the way in. appendTo walks both lists in step, so a verb must always be pushed with its exact
 * number of points.
 */
#include "toolkit/painting/path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "toolkit/painting/cairo_handle.h"

namespace tk {

// Runs before each drawing verb so that every contour in the list begins with a move. After
// close() the current point is the closed contour's start: a rectangle from (0, 0) followed by
// lineTo(5, 5) records a move to (0, 0) and then the line.
void Path::ensureStarted() {
  if (!hasCurrent_) moveTo(last_.dx, last_.dy);
}

void Path::moveTo(double x, double y) {
  verbs_.push_back(Verb::move);
  points_.push_back({x, y});
  last_ = contourStart_ = {x, y};
  hasCurrent_ = true;
}

void Path::relativeMoveTo(double dx, double dy) { moveTo(last_.dx + dx, last_.dy + dy); }

void Path::lineTo(double x, double y) {
  ensureStarted();
  verbs_.push_back(Verb::line);
  points_.push_back({x, y});
  last_ = {x, y};
}

void Path::relativeLineTo(double dx, double dy) { lineTo(last_.dx + dx, last_.dy + dy); }

void Path::quadraticBezierTo(double x1, double y1, double x2, double y2) {
  ensureStarted();
  verbs_.push_back(Verb::quad);
  points_.push_back({x1, y1});
  points_.push_back({x2, y2});
  last_ = {x2, y2};
}

void Path::cubicTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  ensureStarted();
  verbs_.push_back(Verb::cubic);
  points_.push_back({x1, y1});
  points_.push_back({x2, y2});
  points_.push_back({x3, y3});
  last_ = {x3, y3};
}

// Without an open contour this does nothing, so a second close in a row adds no verb. The start
// point is kept as the current point for relative verbs and for the next ensureStarted().
void Path::close() {
  if (!hasCurrent_) return;
  verbs_.push_back(Verb::close);
  last_ = contourStart_;
  hasCurrent_ = false;
}

namespace {
// A sweep past a full turn only retraces it, so a full turn is the most an
// arc draws: four quarter-turn pieces, whatever sweep the caller asks for.
constexpr int kMaxArcSegments = 4;
}  // namespace

// Cubic pieces of at most a quarter turn each approximate the ellipse arc
// closely (error below 0.03% of the radius).
void Path::arcSegments(double cx, double cy, double rx, double ry, double start, double sweep) {
  // A NaN would pass through the clamp below and make the conversion to int undefined.
  if (!std::isfinite(start) || !std::isfinite(sweep)) return;
  const double turn = 2 * std::numbers::pi;
  sweep = std::clamp(sweep, -turn, turn);
  // The small subtraction keeps rounding from adding a piece when the sweep is an exact number of
  // quarter turns. A half turn gives 2 pieces; a sweep of 2 radians is 1.27 quarters and gives 2
  // pieces of 1 radian.
  const double quarters = std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9);
  const int n = std::clamp(static_cast<int>(quarters), 1, kMaxArcSegments);
  const double step = sweep / n;
  // Length of the control handles as a fraction of the radius, about 0.5523 for a quarter turn. A
  // negative sweep makes it negative, so the same formulas also draw counterclockwise.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  double a = start;
  for (int i = 0; i < n; ++i) {
    const double b = a + step;
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    // The handles lie on the tangents at both ends of the piece. Only points after the start are
    // added, so the caller must already have put the current point at the start angle.
    cubicTo(cx + rx * (ca - k * sa), cy + ry * (sa + k * ca), cx + rx * (cb + k * sb), cy + ry * (sb - k * cb),
            cx + rx * cb, cy + ry * sb);
    a = b;
  }
}

// Puts the current point at the start of the arc, by a move or a joining line, and then lets
// arcSegments add the curve. A zero sweep leaves just that move or line.
void Path::arcTo(const Rect& oval, double startAngle, double sweepAngle, bool forceMoveTo) {
  const double cx = oval.center().dx, cy = oval.center().dy;
  const double rx = oval.width() / 2, ry = oval.height() / 2;
  // An arc without a finite start or sweep has no points to draw.
  if (!std::isfinite(startAngle) || !std::isfinite(sweepAngle)) return;
  const double sx = cx + rx * std::cos(startAngle), sy = cy + ry * std::sin(startAngle);
  if (forceMoveTo || !hasCurrent_)
    moveTo(sx, sy);
  else
    lineTo(sx, sy);
  if (sweepAngle != 0) arcSegments(cx, cy, rx, ry, startAngle, sweepAngle);
}

// Finds the circle's centre from the chord, then turns the two end points into a start angle and a
// sweep for arcSegments. A zero radius or an end equal to the start gives a plain line.
void Path::arcToPoint(Offset end, double radius, bool largeArc, bool clockwise) {
  ensureStarted();
  const Offset start = last_;
  double r = std::abs(radius);
  const Offset mid = (start - end) / 2;
  const double dist = mid.distance();
  if (r == 0 || dist == 0) {
    lineTo(end.dx, end.dy);
    return;
  }
  r = std::max(r, dist);  // too small a radius grows until the arc fits
  const double h = std::sqrt(std::max(0.0, r * r - dist * dist));
  // The centre lies on the chord's perpendicular bisector.
  const Offset chordMid = (start + end) / 2;
  const Offset dir = Offset(-(end.dy - start.dy), end.dx - start.dx) / (2 * dist);
  // The two flags pick the side of the chord the centre is on. From (0, 0) to (10, 0) with radius
  // 13, h is 12: the small clockwise arc has its centre at (5, 12) and sweeps about 45 degrees,
  // the large one at (5, -12) and sweeps about 315.
  const double sign = (largeArc != clockwise) ? 1 : -1;
  const Offset c = chordMid + dir * (h * sign);
  const double a0 = std::atan2(start.dy - c.dy, start.dx - c.dx);
  const double a1 = std::atan2(end.dy - c.dy, end.dx - c.dx);
  double sweep = a1 - a0;
  if (clockwise && sweep < 0) sweep += 2 * std::numbers::pi;
  if (!clockwise && sweep > 0) sweep -= 2 * std::numbers::pi;
  // arcSegments adds no points for such a sweep, and the write to points_.back() below would then
  // overwrite an earlier point.
  if (!std::isfinite(sweep)) {
    lineTo(end.dx, end.dy);
    return;
  }
  arcSegments(c.dx, c.dy, r, r, a0, sweep);
  points_.back() = end;  // exact end point
  last_ = end;
}

void Path::addRect(const Rect& r) {
  moveTo(r.left, r.top);
  lineTo(r.right, r.top);
  lineTo(r.right, r.bottom);
  lineTo(r.left, r.bottom);
  close();
}

// Goes clockwise from the end of the top-left corner. Each line stops where the next corner's arc
// starts, as arcSegments requires; with a zero radius the lines meet in the corner itself.
void Path::addRRect(const RRect& in) {
  if (in.isRect()) return addRect(in.rect);
  const RRect r = in.scaleRadii();
  // Four corners of up to two curves each, four edges, a move and a close.
  verbs_.reserve(verbs_.size() + 14);
  points_.reserve(points_.size() + 30);
  const double l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
  constexpr double q = std::numbers::pi / 2;
  moveTo(l + r.topLeft.x, t);
  lineTo(rt - r.topRight.x, t);
  if (!r.topRight.isZero()) arcSegments(rt - r.topRight.x, t + r.topRight.y, r.topRight.x, r.topRight.y, -q, q);
  lineTo(rt, b - r.bottomRight.y);
  if (!r.bottomRight.isZero())
    arcSegments(rt - r.bottomRight.x, b - r.bottomRight.y, r.bottomRight.x, r.bottomRight.y, 0, q);
  lineTo(l + r.bottomLeft.x, b);
  if (!r.bottomLeft.isZero()) arcSegments(l + r.bottomLeft.x, b - r.bottomLeft.y, r.bottomLeft.x, r.bottomLeft.y, q, q);
  lineTo(l, t + r.topLeft.y);
  if (!r.topLeft.isZero()) arcSegments(l + r.topLeft.x, t + r.topLeft.y, r.topLeft.x, r.topLeft.y, 2 * q, q);
  close();
}

void Path::addOval(const Rect& r) {
  arcTo(r, 0, 2 * std::numbers::pi, true);
  close();
}

void Path::addArc(const Rect& oval, double startAngle, double sweepAngle) { arcTo(oval, startAngle, sweepAngle, true); }

void Path::addPolygon(const std::vector<Offset>& points, bool closeIt) {
  if (points.empty()) return;
  moveTo(points[0].dx, points[0].dy);
  for (std::size_t i = 1; i < points.size(); ++i) lineTo(points[i].dx, points[i].dy);
  if (closeIt) close();
}

// Copies the other path before inserting, so a path can be added to itself. The other's fill type
// is ignored, and its last contour becomes the current one, so later verbs continue it.
void Path::addPath(const Path& other, Offset offset) {
  const Path moved = other.shift(offset);
  verbs_.insert(verbs_.end(), moved.verbs_.begin(), moved.verbs_.end());
  points_.insert(points_.end(), moved.points_.begin(), moved.points_.end());
  if (!moved.verbs_.empty()) {
    last_ = moved.last_;
    contourStart_ = moved.contourStart_;
    hasCurrent_ = moved.hasCurrent_;
  }
}

void Path::reset() {
  const PathFillType keep = fillType_;
  *this = Path();
  fillType_ = keep;
}

Path Path::shift(Offset o) const { return transform(Matrix::translation(o.dx, o.dy)); }

// Mapping the control points maps the curves exactly, because the transform is affine. The current
// point and contour start are mapped too, so that verbs added to the result continue from the
// right place.
Path Path::transform(const Matrix& m) const {
  Path p = *this;
  for (Offset& pt : p.points_) pt = m.mapPoint(pt);
  p.last_ = m.mapPoint(last_);
  p.contourStart_ = m.mapPoint(contourStart_);
  return p;
}

// A Bézier curve stays within the hull of its points, so this rectangle encloses the shape but can
// be larger than it.
Rect Path::getBounds() const {
  if (points_.empty()) return {};
  Rect r = Rect::fromPoints(points_[0], points_[0]);
  for (const Offset& p : points_) r = r.expandToInclude(Rect::fromPoints(p, p));
  return r;
}

bool Path::contains(Offset p) const {
  if (points_.empty()) return false;
  // The surface only serves to get a context. cairo_in_fill tests geometry and ignores the
  // surface's size, so one pixel is enough for a point anywhere.
  const auto surface = SurfaceHandle::adopt(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
  const auto cr = ContextHandle::adopt(cairo_create(surface.get()));
  appendTo(cr.get());
  cairo_set_fill_rule(cr.get(),
                      fillType_ == PathFillType::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  return cairo_in_fill(cr.get(), p.dx, p.dy);
}

void Path::appendTo(cairo_t* cr) const {
  std::size_t i = 0;
  Offset last, start;
  for (const Verb v : verbs_) {
    switch (v) {
      case Verb::move:
        start = last = points_[i++];
        cairo_move_to(cr, last.dx, last.dy);
        break;
      case Verb::line:
        last = points_[i++];
        cairo_line_to(cr, last.dx, last.dy);
        break;
      case Verb::quad: {
        // A quadratic is the cubic with control points two thirds along.
        const Offset c = points_[i], e = points_[i + 1];
        i += 2;
        // Cairo has only cubic curves. From (0, 0) with control (3, 3) and end (6, 0) the cubic's
        // controls are (2, 2) and (4, 2). This needs the verb's start point, which is why last is
        // tracked through every verb.
        const Offset c1 = last + (c - last) * (2.0 / 3.0), c2 = e + (c - e) * (2.0 / 3.0);
        cairo_curve_to(cr, c1.dx, c1.dy, c2.dx, c2.dy, e.dx, e.dy);
        last = e;
        break;
      }
      case Verb::cubic: {
        const Offset a = points_[i], b = points_[i + 1], e = points_[i + 2];
        i += 3;
        cairo_curve_to(cr, a.dx, a.dy, b.dx, b.dy, e.dx, e.dy);
        last = e;
        break;
      }
      case Verb::close:
        cairo_close_path(cr);
        last = start;
        break;
    }
  }
}

}  // namespace tk
