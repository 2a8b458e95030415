// Frame statistics: the build and raster durations of every frame drawn
// between a start and a stop, with their distributions.
//
//   FrameStats::start();
//   ...                          // the workload
//   co_await FrameStats::stop();  // after the first frame at or after the stop
//   TaggedMap stats = FrameStats::snapshot();
//
// Frames count from the first frame after the one that began with the
// start, up to the frame before the one that began after the stop; a stop
// forces frames until that frame's timing arrives, or gives up after 2 s.
// The snapshot is {"frames", "elapsedMicros", "build", "raster"}, each
// distribution {"mean", "p50", "p95", "max"} in microseconds.
#pragma once

#include <cstdint>
#include <vector>

#include "kestrel/src/comm/tagged_values.h"
#include "toolkit/foundation/future.h"

namespace kestrel {

class FrameStats {
 public:
  static constexpr std::int64_t kStopLimitMicros = 2'000'000;

  static void start();
  // Completes at once when not running.
  static tk::Future<void> stop();
  static TaggedMap snapshot();
  // The distribution of the values; all 0 for none.
  static TaggedMap distribution(const std::vector<std::int64_t>& values);
};

}  // namespace kestrel
