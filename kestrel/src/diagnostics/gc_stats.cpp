/*
 * Holds the GC drawing counters and their stopwatch per engine context and turns them into a
 * tagged map. A start zeroes the counters, drawing code adds to them while the running flag is
 * set, and a stop clears the flag and reports the totals. The counters keep their values after a
 * stop, so they can be read until the next start.
 */
#include "kestrel/src/diagnostics/gc_stats.h"

#include "kestrel/src/diagnostics/stopwatch.h"
#include "toolkit/embedder/engine.h"

namespace kestrel {

namespace {

struct GcStatsState {
  GcCounters counters;
  Stopwatch clock;

  static GcStatsState& current() { return tk::EngineContext::current().get<GcStatsState>(); }
};

double millis(std::int64_t micros) { return static_cast<double>(micros) / 1000.0; }

}  // namespace

GcCounters& GcStats::counters() { return GcStatsState::current().counters; }

std::int64_t GcStats::now() { return GcStatsState::current().clock.micros(); }

void GcStats::start() {
  GcCounters& c = counters();
  c = GcCounters{};
  c.running = true;
}

TaggedMap GcStats::stop() {
  GcCounters& c = counters();
  c.running = false;
  TaggedMap out{{"frames", c.frames},
                {"bytes", c.bytes},
                {"applyMs", millis(c.applyMicros)},
                {"commits", c.commits},
                {"commitMs", millis(c.commitMicros)},
                {"shapesHeld", c.shapesHeld},
                {"paints", c.paints},
                {"recordMs", millis(c.recordMicros)},
                {"runs", c.runs},
                {"shapesInRuns", c.shapesInRuns},
                {"clips", c.clips},
                {"drawnAfterRuns", c.drawnAfterRuns}};
  for (const auto& [type, count] : c.alone) out.set("alone " + type, count);
  return out;
}

void GcStats::frame(std::int64_t bytes, std::int64_t start) {
  GcCounters& c = counters();
  if (!c.running) return;
  ++c.frames;
  c.bytes += bytes;
  // The start must come from now(), since the difference only has meaning on the same stopwatch.
  c.applyMicros += now() - start;
}

void GcStats::drawnAlone(std::string_view shapeType) {
  GcCounters& c = counters();
  if (!c.running) return;
  // The map's transparent comparison looks up the view directly; a string is built only for a
  // type's first shape.
  const auto it = c.alone.find(shapeType);
  if (it != c.alone.end()) {
    ++it->second;
  } else {
    c.alone.emplace(std::string(shapeType), 1);
  }
}

}  // namespace kestrel
