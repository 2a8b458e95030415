// Boot marks: the engine's list of named moments and timed steps of its
// start, kept low enough for the comm to mark into; the boot trace
// (kestrel/src/diagnostics/boot_trace.h) adds the first frames' phases and the
// native embedder's steps, and reports them all.
//
//   BootMarks::mark("main");
//   BootMarks::markOnce("comm.open");  // only the first time
//
// Times are wall-clock microseconds since the Unix epoch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrel {

struct BootStep {
  std::string name;
  std::int64_t depth = 0;  // 1 for the phases of the first frames
  std::int64_t startUs = 0;
  std::int64_t endUs = 0;
  bool operator==(const BootStep&) const = default;
};

class BootMarks {
 public:
  static std::int64_t nowMicros();
  static void mark(std::string name);
  // As mark, unless a record of that name exists (of any kind).
  static void markOnce(std::string name);
  static void step(std::string name, std::int64_t startUs);
  static void add(BootStep step);
  // The engine's records, in the order they were added; the list only grows.
  static const std::vector<BootStep>& steps();
};

}  // namespace kestrel
