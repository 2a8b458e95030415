// The engine's timeline: performance events written to a trace-event JSON
// file (the array form that trace viewers open), one file per engine.
//
// The file is kestrel-trace-<pid>-<n>.json in the working directory (n
// counts the engines of the process that wrote a trace), made at the first
// event. Events are instant events, with or without "startMs"/"endMs"
// arguments, and complete duration events; times are on the trace clock,
// a monotonic microsecond clock. Only names are written, never payloads.
// The closing bracket is written when the engine ends; viewers also accept
// a file cut short by a crash.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

class TraceEvents {
 public:
  TraceEvents();
  ~TraceEvents();
  TraceEvents(const TraceEvents&) = delete;
  TraceEvents& operator=(const TraceEvents&) = delete;

  // The current engine's timeline.
  static TraceEvents& current();
  // The trace clock in microseconds (monotonic, real time).
  static std::int64_t nowMicros();

  // An instant event; with a span its arguments are "startMs" and "endMs".
  void instant(std::string_view name);
  void instant(std::string_view name, double startMs, double endMs);
  // A duration event from startUs lasting durationUs.
  void complete(std::string_view name, std::int64_t startUs, std::int64_t durationUs);

  // The file's path; another one may be set before the first event.
  const std::string& path() const { return path_; }
  void setPath(std::string path);
  // Writes what is buffered.
  void flush();

 private:
  bool open();
  // Starts an event in out_ with room for `rest` more bytes and answers where
  // they go (nullptr when there is no file); end() trims to what was written
  // and writes out full blocks.
  char* begin(std::string_view name, char phase, std::int64_t ts, std::size_t rest);
  void end(char* at);
  void writeOut();

  std::string path_;
  int fd_ = -1;
  bool failed_ = false;
  bool first_ = true;
  long pid_ = 0;
  long tid_ = 0;
  std::string ids_;  // ",\"pid\":<pid>,\"tid\":<n>", the same in every event
  // Events are small and frequent: they collect here and go out in blocks.
  std::string out_;
};

}  // namespace kestrel
