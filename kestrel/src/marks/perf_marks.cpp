#include "kestrel/src/marks/perf_marks.h"

#include <cstdlib>

#include "kestrel/src/marks/trace_events.h"
#include "toolkit/embedder/engine.h"

namespace kestrel {

PerfFlags& PerfFlags::current() { return tk::EngineContext::current().get<PerfFlags>(); }

bool PerfFlags::readFlag(const char* name) const {
  try {
    if (environment_) return environment_(name) == std::optional<std::string>("true");
    const char* value = std::getenv(name);
    return value != nullptr && std::string_view(value) == "true";
  } catch (...) {
    return false;  // an environment that cannot be read leaves the marks off
  }
}

bool PerfFlags::perf() {
  if (!perf_) perf_ = readFlag("VINTRA_SWT_PERF");
  return *perf_;
}

bool PerfFlags::perfDetail() {
  // The detail variable is not read while performance mode is off.
  if (!detail_) detail_ = perf() && readFlag("VINTRA_SWT_PERF_DETAIL");
  return *detail_;
}

double perfNow() {
  if (!perfEnabled()) return 0;
  return static_cast<double>(TraceEvents::nowMicros()) / 1000.0;
}

void perfSpan(std::string_view name, double startMs, double endMs) {
  if (!perfEnabled()) return;
  TraceEvents::current().instant(name, startMs, endMs);
}

void perfSpanSampled(double startMs, double endMs) {
  PerfFlags& flags = PerfFlags::current();
  if (!flags.perf()) return;
  if (flags.sampled++ % 20 == 0) TraceEvents::current().instant("Comm.queueWait", startMs, endMs);
}

void perfCount(std::string_view name) {
  if (!perfEnabled()) return;
  TraceEvents::current().instant(name);
}

namespace detail {

PerfSection::PerfSection(std::string_view name) : name_(name), startUs_(TraceEvents::nowMicros()) {}

PerfSection::~PerfSection() {
  const std::int64_t end = TraceEvents::nowMicros();
  try {
    TraceEvents::current().complete(name_, startUs_, end - startUs_);
  } catch (...) {
    // A section must not turn a finished action into a failure.
  }
}

}  // namespace detail

}  // namespace kestrel
