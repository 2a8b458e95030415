#include "kestrel/src/testing/trace_events.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>

#include "kestrel/src/testing/json_text.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/log.h"

namespace kestrel {

namespace {

// Numbers the timelines of this process so that engines get files of their
// own; it names files and holds no renderer state.
std::atomic<long> timelines{0};

void appendNumber(std::string& out, double value) {
  if (!(value == value) || value > 1e300 || value < -1e300) {
    out += '0';  // JSON has no NaN or infinities
    return;
  }
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
  out.append(text, written.ptr);
}

void appendInt(std::string& out, std::int64_t value) {
  char text[24];
  const auto written = std::to_chars(text, text + sizeof text, value);
  out.append(text, written.ptr);
}

}  // namespace

TraceEvents::TraceEvents() : pid_(static_cast<long>(::getpid())), tid_(++timelines) {
  path_ = "kestrel-trace-" + std::to_string(pid_) + "-" + std::to_string(tid_) + ".json";
  ids_ = ",\"pid\":" + std::to_string(pid_) + ",\"tid\":" + std::to_string(tid_);
}

TraceEvents::~TraceEvents() {
  if (!file_) return;
  std::fputs("\n]\n", file_.get());
}

TraceEvents& TraceEvents::current() { return tk::EngineContext::current().get<TraceEvents>(); }

std::int64_t TraceEvents::nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void TraceEvents::setPath(std::string path) {
  if (file_ || failed_) return;
  path_ = std::move(path);
}

bool TraceEvents::open() {
  if (file_) return true;
  if (failed_) return false;
  // A link planted under the name must not redirect the trace elsewhere.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd >= 0) {
    file_.reset(::fdopen(fd, "w"));
    if (!file_) ::close(fd);
  }
  if (!file_) {
    failed_ = true;
    tk::logLine("[tessel] performance trace not written: cannot open " + path_ + ": " + std::strerror(errno));
    return false;
  }
  // Events are small and frequent: write them out in large blocks.
  std::setvbuf(file_.get(), nullptr, _IOFBF, 1 << 16);
  std::fputs("[", file_.get());
  return true;
}

void TraceEvents::write() {
  if (!open()) return;
  std::FILE* file = file_.get();
  std::fputs(first_ ? "\n" : ",\n", file);
  first_ = false;
  std::fwrite(event_.data(), 1, event_.size(), file);
}

void TraceEvents::flush() {
  if (file_) std::fflush(file_.get());
}

void TraceEvents::head(std::string_view name, const char* phase, std::int64_t ts) {
  event_.clear();
  event_ += "{\"name\":";
  appendJsonString(event_, name);
  event_ += ",\"ph\":\"";
  event_ += phase;
  event_ += "\",\"ts\":";
  appendInt(event_, ts);
  event_ += ids_;
}

void TraceEvents::instant(std::string_view name) {
  head(name, "i", nowMicros());
  event_ += ",\"s\":\"t\"}";
  write();
}

void TraceEvents::instant(std::string_view name, double startMs, double endMs) {
  head(name, "i", nowMicros());
  event_ += ",\"s\":\"t\",\"args\":{\"startMs\":";
  appendNumber(event_, startMs);
  event_ += ",\"endMs\":";
  appendNumber(event_, endMs);
  event_ += "}}";
  write();
}

void TraceEvents::complete(std::string_view name, std::int64_t startUs, std::int64_t durationUs) {
  head(name, "X", startUs);
  event_ += ",\"dur\":";
  appendInt(event_, durationUs);
  event_ += '}';
  write();
}

}  // namespace kestrel
