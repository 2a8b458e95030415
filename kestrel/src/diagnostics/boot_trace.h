// The boot trace: named marks and timed steps of the engine's start (kept
// by BootMarks, kestrel/src/marks/boot_marks.h, where the comm marks too),
// the phases of its first four frames, and, in a snapshot, the native
// embedder's own start-up steps. Always on; the list only grows.
//
//   BootTrace::mark("main");
//   const auto t0 = BootTrace::nowMicros();  ...  BootTrace::step("runApp", t0);
//   BootTrace::markOnce("comm.open");          // only the first time
//
// Times are wall-clock microseconds since the Unix epoch. A snapshot is a
// list of maps {"name", "depth", "startUs", "endUs"} (native records first,
// each with "source": "native"), in standard values.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/src/marks/boot_marks.h"
#include "toolkit/foundation/future.h"
#include "toolkit/services/standard_codec.h"

namespace kestrel {

class BootTrace {
 public:
  static constexpr int kFirstFrames = 4;
  static constexpr const char* kWindowChannel = "dev.vintra.swt/window";

  static std::int64_t nowMicros() { return BootMarks::nowMicros(); }
  static void mark(std::string name) { BootMarks::mark(std::move(name)); }
  // As mark, unless a record of that name exists (of any kind).
  static void markOnce(std::string name) { BootMarks::markOnce(std::move(name)); }
  static void step(std::string name, std::int64_t startUs) { BootMarks::step(std::move(name), startUs); }
  // Records the phases of the first four frames the binding reports.
  static void recordFirstFrames();

  // The engine's records, in the order they were added.
  static const std::vector<BootStep>& steps() { return BootMarks::steps(); }
  // The native records, then this engine's; never fails.
  static tk::Future<tk::StandardList> snapshot();

 private:
  static tk::Future<tk::StandardList> nativeSteps();
};

}  // namespace kestrel
