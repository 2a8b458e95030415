// Performance marks: events on the engine's timeline (trace_events.h),
// emitted only in performance mode.
//
// Performance mode is on when the environment maps VINTRA_SWT_PERF to
// exactly "true"; the costlier detail sections (per paint, per rebuild)
// also need VINTRA_SWT_PERF_DETAIL to be exactly "true". Each flag is read
// once per engine, at its first use. While a flag is off every call below
// costs one flag test and, for the sections, just runs the action.
//
//   perfMark("GC.rasterise", [&] { rasterise(); });
//   auto shape = perfMarkValueDetail("StyledText.paint", [&] { return paint(); });
//   const double t0 = perfNow();  ...  perfSpan("RoundTrip.total", t0, perfNow());
//
// Times are milliseconds on the trace clock (0 while performance mode is
// off). A span is an instant event with "startMs" and "endMs"; a count is
// an instant event alone; a section is a duration event around the action.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace kestrel {

// The engine's performance flags.
class PerfFlags {
 public:
  // Reads a variable of the environment; nullopt when it is not set.
  using Environment = std::function<std::optional<std::string>(const char* name)>;

  static PerfFlags& current();

  bool perf();
  bool perfDetail();

  // Replaces the process environment as the flags' source; takes effect
  // only before the first read (tests give each engine its own).
  void setEnvironment(Environment environment) { environment_ = std::move(environment); }

  // The call counter of perfSpanSampled.
  std::int64_t sampled = 0;

 private:
  bool readFlag(const char* name) const;

  Environment environment_;
  std::optional<bool> perf_;
  std::optional<bool> detail_;
};

inline bool perfEnabled() { return PerfFlags::current().perf(); }
inline bool perfDetailEnabled() { return PerfFlags::current().perfDetail(); }

// The trace clock in milliseconds while performance mode is on, else 0.
double perfNow();
void perfSpan(std::string_view name, double startMs, double endMs);
// One call in 20 emits the span "Comm.queueWait".
void perfSpanSampled(double startMs, double endMs);
void perfCount(std::string_view name);

namespace detail {
// Emits the section when it ends, also when the action throws.
class PerfSection {
 public:
  explicit PerfSection(std::string_view name);
  ~PerfSection();
  PerfSection(const PerfSection&) = delete;
  PerfSection& operator=(const PerfSection&) = delete;

 private:
  std::string_view name_;
  std::int64_t startUs_;
};

template <class F>
std::invoke_result_t<F&> marked(bool on, std::string_view name, F&& action) {
  if (!on) return std::forward<F>(action)();
  PerfSection section(name);
  return std::forward<F>(action)();
}
}  // namespace detail

template <class F>
void perfMark(std::string_view name, F&& action) {
  detail::marked(perfEnabled(), name, std::forward<F>(action));
}

template <class F>
std::invoke_result_t<F&> perfMarkValue(std::string_view name, F&& action) {
  return detail::marked(perfEnabled(), name, std::forward<F>(action));
}

template <class F>
void perfMarkDetail(std::string_view name, F&& action) {
  detail::marked(perfDetailEnabled(), name, std::forward<F>(action));
}

template <class F>
std::invoke_result_t<F&> perfMarkValueDetail(std::string_view name, F&& action) {
  return detail::marked(perfDetailEnabled(), name, std::forward<F>(action));
}

}  // namespace kestrel
