// Wire statistics: the named messages received from the host, their size,
// the time spent decoding and applying them, the frames built after them,
// and how often remote renders were rasterised or taken again.
//
//   WireStats::start();  ...  TaggedMap result = WireStats::stop();
//
// While running, WireStats is the comm's receive timer; only messages that
// arrive after the start count, never the harness's own "tessel.test."
// traffic. The result is {"phases": {}, "frames", "bytes", "decodeMicros",
// "applyMicros", "builtFrames", "buildMicros", "rendersRasterised",
// "rendersReused"}. Times are on a stopwatch of its own (now()).
#pragma once

#include <cstdint>
#include <string>

#include "kestrel/src/comm/tagged_values.h"

namespace kestrel {

class WireStats {
 public:
  static void start();
  // Stops and answers the counters (kept until the next start).
  static TaggedMap stop();
  static bool isRunning();
  static std::int64_t now();
  // One measured message: its endpoint's name, body size and three times.
  static void received(const std::string& name, std::size_t bytes, std::int64_t start, std::int64_t decoded,
                       std::int64_t end);
  // Remote renders made synchronously: a new raster, or a kept one reused.
  // Counted only while running.
  static void renderRasterised();
  static void renderReused();
};

}  // namespace kestrel
