// PathMeasure: lengths along a path's contours, the position and tangent at a
// distance, and the piece between two distances. Curves are flattened to a
// tolerance well below a device pixel.
#pragma once

#include <optional>
#include <vector>

#include "toolkit/painting/path.h"

namespace tk {

struct Tangent {
  Offset position;
  Offset vector;  // unit length
  double angle() const;
};

class ContourMeasure {
 public:
  double length() const { return length_; }
  bool isClosed() const { return closed_; }
  // Distances are clamped to 0..length().
  std::optional<Tangent> getTangentForOffset(double distance) const;
  Path extractPath(double start, double end, bool startWithMoveTo = true) const;

 private:
  friend class PathMeasure;
  std::vector<Offset> points_;   // polyline
  std::vector<double> lengths_;  // cumulative length at each point
  double length_ = 0;
  bool closed_ = false;
};

class PathMeasure {
 public:
  explicit PathMeasure(const Path& path, bool forceClosed = false);
  const std::vector<ContourMeasure>& contours() const { return contours_; }
  double length() const;  // sum over contours

 private:
  std::vector<ContourMeasure> contours_;
};

}  // namespace tk
