// Estimates a pointer's velocity from its recent positions: a least-squares
// line through the samples of the last 100 ms (at most 20), in logical
// pixels per second. A pause of more than 40 ms means the pointer stopped.
#pragma once

#include <array>
#include <cstddef>

#include "toolkit/foundation/loop.h"
#include "toolkit/painting/matrix.h"

namespace tk {

class VelocityTracker {
 public:
  void addPosition(Micros time, Offset position);
  Offset velocity() const;

 private:
  struct Sample {
    Micros time = 0;
    Offset position;
  };
  static constexpr std::size_t kHistory = 20;
  std::array<Sample, kHistory> samples_{};
  std::size_t count_ = 0;
  std::size_t next_ = 0;
};

}  // namespace tk
