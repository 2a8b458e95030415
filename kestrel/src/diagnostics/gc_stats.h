// GC drawing statistics: counters that the GC drawing code increments while
// the statistics run (applied GC frames, commits, scene paints, batched
// shape runs, clips, shapes drawn alone).
//
//   if (GcStats::isRunning()) {           // one flag test when stopped
//     GcCounters& c = GcStats::counters();
//     ++c.commits; c.commitMicros += GcStats::now() - t0; c.shapesHeld += n;
//   }
//
// stop() answers {"frames", "bytes", "applyMs", "commits", "commitMs",
// "shapesHeld", "paints", "recordMs", "runs", "shapesInRuns", "clips",
// "drawnAfterRuns"} and "alone <type>" per shape type drawn alone; the
// three "Ms" values are milliseconds as doubles.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "kestrel/src/comm/tagged_values.h"

namespace kestrel {

struct GcCounters {
  bool running = false;
  std::int64_t frames = 0;
  std::int64_t bytes = 0;
  std::int64_t applyMicros = 0;
  std::int64_t commits = 0;
  std::int64_t commitMicros = 0;
  std::int64_t shapesHeld = 0;
  std::int64_t paints = 0;
  std::int64_t recordMicros = 0;
  std::int64_t runs = 0;
  std::int64_t shapesInRuns = 0;
  std::int64_t drawnAfterRuns = 0;
  std::int64_t clips = 0;
  std::map<std::string, std::int64_t, std::less<>> alone;  // shape type -> count
};

class GcStats {
 public:
  static GcCounters& counters();
  static bool isRunning() { return counters().running; }
  // Microseconds on the statistics' own stopwatch.
  static std::int64_t now();

  static void start();
  static TaggedMap stop();
  // One applied GC stream of that many bytes, begun at start (now()).
  static void frame(std::int64_t bytes, std::int64_t start);
  // One shape drawn outside any run.
  static void drawnAlone(std::string_view shapeType);
};

}  // namespace kestrel
