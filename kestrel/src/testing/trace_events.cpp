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

// Writes an event's pieces at a cursor into room made beforehand.
struct Cursor {
  char* p;

  void put(std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    p += text.size();
  }
  void putInt(std::int64_t value) { p = std::to_chars(p, p + kIntLimit, value).ptr; }
  // Milliseconds with three decimals. Trace times are whole microseconds, so
  // they are written from an integer count of them.
  void putMillis(double value) {
    if (!(value == value) || value >= 9e12 || value <= -9e12) {
      *p++ = '0';  // JSON has no NaN or infinities; no trace time is that far out
      return;
    }
    const double scaled = value * 1000.0;
    auto micros = static_cast<std::int64_t>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
    if (micros < 0) {
      *p++ = '-';
      micros = -micros;
    }
    putInt(micros / 1000);
    const auto fraction = static_cast<int>(micros % 1000);
    p[0] = '.';
    p[1] = static_cast<char>('0' + fraction / 100);
    p[2] = static_cast<char>('0' + fraction / 10 % 10);
    p[3] = static_cast<char>('0' + fraction % 10);
    p += 4;
  }

  static constexpr std::size_t kIntLimit = 20;
  static constexpr std::size_t kMillisLimit = 2 + kIntLimit + 4;
};

// Events go to the file in blocks of about this size.
constexpr std::size_t kBlock = 1 << 16;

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

char* TraceEvents::begin(std::string_view name, char phase, std::int64_t ts, std::size_t rest) {
  if (!open()) return nullptr;
  const std::size_t at = out_.size();
  out_.resize(at + 64 + jsonStringLimit(name.size()) + ids_.size() + Cursor::kIntLimit + rest);
  Cursor c{out_.data() + at};
  c.put(first_ ? "\n{\"name\":" : ",\n{\"name\":");
  first_ = false;
  c.p = writeJsonString(c.p, name);
  c.put(",\"ph\":\"");
  *c.p++ = phase;
  c.put("\",\"ts\":");
  c.putInt(ts);
  c.put(ids_);
  return c.p;
}

void TraceEvents::end(char* at) {
  out_.resize(static_cast<std::size_t>(at - out_.data()));
  if (out_.size() >= kBlock) writeOut();
}

void TraceEvents::instant(std::string_view name) {
  Cursor c{begin(name, 'i', nowMicros(), 16)};
  if (c.p == nullptr) return;
  c.put(",\"s\":\"t\"}");
  end(c.p);
}

void TraceEvents::instant(std::string_view name, double startMs, double endMs) {
  Cursor c{begin(name, 'i', nowMicros(), 64 + 2 * Cursor::kMillisLimit)};
  if (c.p == nullptr) return;
  c.put(",\"s\":\"t\",\"args\":{\"startMs\":");
  c.putMillis(startMs);
  c.put(",\"endMs\":");
  c.putMillis(endMs);
  c.put("}}");
  end(c.p);
}

void TraceEvents::complete(std::string_view name, std::int64_t startUs, std::int64_t durationUs) {
  Cursor c{begin(name, 'X', startUs, 16 + Cursor::kIntLimit)};
  if (c.p == nullptr) return;
  c.put(",\"dur\":");
  c.putInt(durationUs);
  *c.p++ = '}';
  end(c.p);
}

}  // namespace kestrel
