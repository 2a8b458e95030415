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

// Events go to the file in blocks of about this size.
constexpr std::size_t kBlock = 1 << 16;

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
  if (fd_ < 0) return;
  out_ += "\n]\n";
  writeOut();
  ::close(fd_);
}

TraceEvents& TraceEvents::current() { return tk::EngineContext::current().get<TraceEvents>(); }

std::int64_t TraceEvents::nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void TraceEvents::setPath(std::string path) {
  if (fd_ >= 0 || failed_) return;
  path_ = std::move(path);
}

bool TraceEvents::open() {
  if (fd_ >= 0) return true;
  if (failed_) return false;
  // A link planted under the name must not redirect the trace elsewhere.
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    failed_ = true;
    tk::logLine("[tessel] performance trace not written: cannot open " + path_ + ": " + std::strerror(errno));
    return false;
  }
  out_.reserve(kBlock + 1024);
  out_ = "[";
  return true;
}

void TraceEvents::writeOut() {
  std::size_t done = 0;
  while (done < out_.size()) {
    const ssize_t n = ::write(fd_, out_.data() + done, out_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A full disk must not stop the renderer; the trace just ends here.
      tk::logLine("[tessel] performance trace cut short: cannot write " + path_ + ": " + std::strerror(errno));
      ::close(fd_);
      fd_ = -1;
      failed_ = true;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  out_.clear();
}

void TraceEvents::flush() {
  if (fd_ >= 0) writeOut();
}

bool TraceEvents::head(std::string_view name, const char* phase, std::int64_t ts) {
  if (!open()) return false;
  out_ += first_ ? "\n" : ",\n";
  first_ = false;
  out_ += "{\"name\":";
  appendJsonString(out_, name);
  out_ += ",\"ph\":\"";
  out_ += phase;
  out_ += "\",\"ts\":";
  appendInt(out_, ts);
  out_ += ids_;
  return true;
}

void TraceEvents::end() {
  if (out_.size() >= kBlock) writeOut();
}

void TraceEvents::instant(std::string_view name) {
  if (!head(name, "i", nowMicros())) return;
  out_ += ",\"s\":\"t\"}";
  end();
}

void TraceEvents::instant(std::string_view name, double startMs, double endMs) {
  if (!head(name, "i", nowMicros())) return;
  out_ += ",\"s\":\"t\",\"args\":{\"startMs\":";
  appendNumber(out_, startMs);
  out_ += ",\"endMs\":";
  appendNumber(out_, endMs);
  out_ += "}}";
  end();
}

void TraceEvents::complete(std::string_view name, std::int64_t startUs, std::int64_t durationUs) {
  if (!head(name, "X", startUs)) return;
  out_ += ",\"dur\":";
  appendInt(out_, durationUs);
  out_ += '}';
  end();
}

}  // namespace kestrel
