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
//
// The engine's thread only records events; a writer thread of the timeline
// turns them into text and writes the file, so tracing costs the traced
// thread little and never waits for the disk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
  // Returns once every event recorded so far is in the file.
  void flush();

 private:
  enum class Kind : std::uint8_t { instant, span, complete };
  struct Record {
    Kind kind;
    std::uint32_t nameAt, nameLength;  // in the batch's names
    std::int64_t ts, durationUs;
    double startMs, endMs;
  };
  struct Batch {
    std::vector<Record> records;
    std::string names;
  };
  class Writer;

  bool open();
  void record(Kind kind, std::string_view name, std::int64_t ts, std::int64_t durationUs, double startMs, double endMs);
  void handOver();

  std::string path_;
  bool failed_ = false;  // the file could not be opened
  long pid_ = 0;
  long tid_ = 0;
  Batch batch_;
  std::unique_ptr<Writer> writer_;
};

}  // namespace kestrel
