/*
 * Keeps the latest positions in a ring buffer and, on request, fits a line through the recent ones
 * for each axis. velocity walks back from the newest sample and stops at the first long gap or at
 * the horizon.
 */
#include "toolkit/gestures/velocity_tracker.h"

#include <vector>

namespace tk {

namespace {

constexpr Micros kHorizon = 100'000;
constexpr Micros kAssumePointerStopped = 40'000;

// Slope of the least-squares line through (t, v).
double slope(const std::vector<double>& t, const std::vector<double>& v) {
  const double n = static_cast<double>(t.size());
  double st = 0, sv = 0, stt = 0, stv = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    st += t[i];
    sv += v[i];
    stt += t[i] * t[i];
    stv += t[i] * v[i];
  }
  const double denominator = n * stt - st * st;
  // Samples that all share one time would make a vertical line, which gives 0 here.
  return denominator == 0 ? 0 : (n * stv - st * sv) / denominator;
}

}  // namespace

void VelocityTracker::addPosition(Micros time, Offset position) {
  samples_[next_] = {time, position};
  next_ = (next_ + 1) % kHistory;
  if (count_ < kHistory) ++count_;
}

Offset VelocityTracker::velocity() const {
  if (count_ < 2) return {};
  const Sample& newest = samples_[(next_ + kHistory - 1) % kHistory];
  std::vector<double> t, x, y;
  Micros previous = newest.time;
  for (std::size_t i = 0; i < count_; ++i) {
    const Sample& s = samples_[(next_ + kHistory - 1 - i) % kHistory];
    if (newest.time - s.time > kHorizon || previous - s.time > kAssumePointerStopped) break;
    previous = s.time;
    // Seconds relative to the newest sample: small numbers lose little precision when slope
    // squares them.
    t.push_back(static_cast<double>(s.time - newest.time) / 1e6);
    x.push_back(s.position.dx);
    y.push_back(s.position.dy);
  }
  if (t.size() < 2) return {};
  return {slope(t, x), slope(t, y)};
}

}  // namespace tk
