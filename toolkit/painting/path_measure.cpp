/*
 * Flattens each contour of a path into a polyline with the running length stored at every point,
 * then answers distance queries on it. The PathMeasure constructor does all the flattening; later
 * queries no longer need the path. getTangentForOffset finds a segment by binary search in the
 * running lengths, and extractPath uses it for both cut ends. Both rely on neighbouring points
 * being distinct, which the constructor ensures.
 */
#include "toolkit/painting/path_measure.h"

#include <algorithm>
#include <cmath>

namespace tk {

namespace {

Offset lerp(Offset a, Offset b, double t) { return a + (b - a) * t; }

// One piece per half unit of control polygon, which is never shorter than the curve: length 10
// gives 20 pieces. Beyond 512 the count stays at 1024 and the pieces grow longer.
int pieces(double controlLength) { return std::clamp(static_cast<int>(std::ceil(controlLength / 0.5)), 1, 1024); }

}  // namespace

// Negates y because y points down, so angles grow counterclockwise on screen: a vector of (0, 1)
// gives minus a quarter turn.
double Tangent::angle() const { return std::atan2(-vector.dy, vector.dx); }

PathMeasure::PathMeasure(const Path& path, bool forceClosed) {
  const auto& verbs = path.verbs();
  const auto& pts = path.points();
  std::size_t i = 0;
  ContourMeasure current;
  // Drops a point equal to the previous one, so no stored segment has zero length and the running
  // lengths rise.
  auto add = [&current](Offset p) {
    if (!current.points_.empty()) {
      const double d = (p - current.points_.back()).distance();
      if (d == 0) return;
      current.length_ += d;
    }
    current.points_.push_back(p);
    current.lengths_.push_back(current.length_);
  };
  // Stores the current contour and starts an empty one. A contour with a single point is dropped.
  // Closing adds the edge back to the first point, so a 10 by 10 rectangle has running lengths 0,
  // 10, 20, 30, 40.
  auto finish = [&](bool closed) {
    if (current.points_.size() > 1) {
      if (closed || forceClosed) {
        add(current.points_.front());
        current.closed_ = true;
      }
      if (current.length_ > 0) contours_.push_back(std::move(current));
    }
    current = ContourMeasure();
  };
  for (const Path::Verb v : verbs) {
    switch (v) {
      case Path::Verb::move:
        finish(false);
        add(pts[i++]);
        break;
      case Path::Verb::line: add(pts[i++]); break;
      case Path::Verb::quad: {
        // A point is always present here, because Path puts a move before the first drawing verb
        // of a contour.
        const Offset a = current.points_.back(), c = pts[i], e = pts[i + 1];
        i += 2;
        const int n = pieces((c - a).distance() + (e - c).distance());
        for (int k = 1; k <= n; ++k) {
          const double t = double(k) / n;
          add(lerp(lerp(a, c, t), lerp(c, e, t), t));
        }
        break;
      }
      case Path::Verb::cubic: {
        const Offset a = current.points_.back(), b = pts[i], c = pts[i + 1], e = pts[i + 2];
        i += 3;
        const int n = pieces((b - a).distance() + (c - b).distance() + (e - c).distance());
        for (int k = 1; k <= n; ++k) {
          const double t = double(k) / n;
          const Offset ab = lerp(a, b, t), bc = lerp(b, c, t), ce = lerp(c, e, t);
          add(lerp(lerp(ab, bc, t), lerp(bc, ce, t), t));
        }
        break;
      }
      case Path::Verb::close: {
        // Must be read before finish(), which empties the current contour.
        const Offset start = current.points_.empty() ? Offset() : current.points_.front();
        finish(true);
        add(start);  // a following segment starts where the contour began
        break;
      }
    }
  }
  finish(false);
}

double PathMeasure::length() const {
  double sum = 0;
  for (const auto& c : contours_) sum += c.length();
  return sum;
}

std::optional<Tangent> ContourMeasure::getTangentForOffset(double distance) const {
  if (points_.size() < 2) return std::nullopt;
  const double d = std::clamp(distance, 0.0, length_);
  // The segment whose end is the first at or beyond d.
  auto it = std::lower_bound(lengths_.begin() + 1, lengths_.end(), d);
  if (it == lengths_.end()) --it;
  // The search starts at the second point, so k is at least 1 and k - 1 is valid. For points (0,
  // 0), (10, 0), (10, 10) and d = 15, k is 2 and t is 0.5, giving position (10, 5) and direction
  // (0, 1). At d = 10, exactly on the corner, the incoming segment is used.
  const std::size_t k = static_cast<std::size_t>(it - lengths_.begin());
  const Offset a = points_[k - 1], b = points_[k];
  const double segment = lengths_[k] - lengths_[k - 1];
  const double t = segment > 0 ? (d - lengths_[k - 1]) / segment : 0;
  const Offset dir = (b - a) / (b - a).distance();
  return Tangent{lerp(a, b, t), dir};
}

Path ContourMeasure::extractPath(double start, double end, bool startWithMoveTo) const {
  Path out;
  start = std::clamp(start, 0.0, length_);
  end = std::clamp(end, 0.0, length_);
  if (start >= end || points_.size() < 2) return out;
  const Offset first = getTangentForOffset(start)->position;
  if (startWithMoveTo)
    out.moveTo(first.dx, first.dy);
  else
    out.lineTo(first.dx, first.dy);
  // Adds only the points strictly between the two cuts, which are added separately. Cutting the
  // same polyline from 5 to 15 gives (5, 0), (10, 0), (10, 5).
  for (std::size_t k = 1; k + 1 < points_.size() && lengths_[k] < end; ++k)
    if (lengths_[k] > start) out.lineTo(points_[k].dx, points_[k].dy);
  const Offset last = getTangentForOffset(end)->position;
  out.lineTo(last.dx, last.dy);
  return out;
}

}  // namespace tk
