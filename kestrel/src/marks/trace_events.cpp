#include "kestrel/src/marks/trace_events.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "kestrel/src/marks/json_text.h"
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
// Events handed to the writer at a time.
constexpr std::size_t kBatchRecords = 256;

}  // namespace

// Formats handed batches into text and writes it out in blocks, on a thread
// of its own. The file is its own from the opening bracket to the closing one.
class TraceEvents::Writer {
 public:
  Writer(int fd, std::string path, std::string ids) : fd_(fd), path_(std::move(path)), ids_(std::move(ids)) {
    out_.reserve(kBlock + 4096);
    // Not `out_ = "["`: GCC 12 at -O3 reports a false -Wrestrict overlap in
    // the inlined assignment (GCC bug 105329).
    out_.push_back('[');
    thread_ = std::thread([this] { run(); });
  }

  ~Writer() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  bool failed() const { return failed_.load(std::memory_order_relaxed); }

  // Takes the batch's events and leaves an empty batch in its place.
  void take(Batch& batch) {
    {
      const std::lock_guard lock(mutex_);
      queue_.push_back(std::move(batch));
      ++handed_;
      if (!spares_.empty()) {
        batch = std::move(spares_.back());
        spares_.pop_back();
      } else {
        batch = Batch{};
      }
    }
    wake_.notify_one();
  }

  // Returns once everything taken so far is in the file (or writing failed).
  void waitUntilWritten() {
    std::unique_lock lock(mutex_);
    flushTo_ = handed_;
    wake_.notify_one();
    done_.wait(lock, [this] { return inFile_ >= flushTo_ || failed(); });
  }

 private:
  void run() {
    std::vector<Batch> work;
    std::uint64_t formatted = 0;
    for (;;) {
      bool stop = false;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return !queue_.empty() || stopping_ || flushTo_ > inFile_; });
        work.swap(queue_);
        stop = stopping_;
      }
      for (const Batch& batch : work) format(batch);
      formatted += work.size();
      if (stop) {
        if (!failed()) out_ += "\n]\n";
        writeOut();
        if (fd_ >= 0) ::close(fd_);
        return;
      }
      bool flushWanted = false;
      {
        const std::lock_guard lock(mutex_);
        flushWanted = flushTo_ > inFile_;
      }
      const bool writing = flushWanted || out_.size() >= kBlock;
      if (writing) writeOut();
      {
        const std::lock_guard lock(mutex_);
        if (writing) inFile_ = formatted;
        for (Batch& batch : work) {
          batch.records.clear();
          batch.names.clear();
          spares_.push_back(std::move(batch));
        }
      }
      work.clear();
      done_.notify_all();
    }
  }

  void format(const Batch& batch) {
    if (failed()) return;
    for (const Record& r : batch.records) {
      const std::string_view name(batch.names.data() + r.nameAt, r.nameLength);
      const std::size_t at = out_.size();
      out_.resize(at + 128 + jsonStringLimit(name.size()) + ids_.size() + 4 * Cursor::kMillisLimit);
      Cursor c{out_.data() + at};
      c.put(first_ ? "\n{\"name\":" : ",\n{\"name\":");
      first_ = false;
      c.p = writeJsonString(c.p, name);
      c.put(r.kind == Kind::complete ? ",\"ph\":\"X\",\"ts\":" : ",\"ph\":\"i\",\"ts\":");
      c.putInt(r.ts);
      c.put(ids_);
      switch (r.kind) {
        case Kind::instant: c.put(",\"s\":\"t\"}"); break;
        case Kind::span:
          c.put(",\"s\":\"t\",\"args\":{\"startMs\":");
          c.putMillis(r.startMs);
          c.put(",\"endMs\":");
          c.putMillis(r.endMs);
          c.put("}}");
          break;
        case Kind::complete:
          c.put(",\"dur\":");
          c.putInt(r.durationUs);
          *c.p++ = '}';
          break;
      }
      out_.resize(static_cast<std::size_t>(c.p - out_.data()));
      if (out_.size() >= kBlock) writeOut();
    }
  }

  void writeOut() {
    std::size_t done = 0;
    while (fd_ >= 0 && done < out_.size()) {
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

  int fd_;
  const std::string path_;
  const std::string ids_;  // ",\"pid\":<pid>,\"tid\":<n>", the same in every event
  std::string out_;        // writer thread only
  bool first_ = true;      // writer thread only
  std::atomic<bool> failed_{false};

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<Batch> queue_, spares_;                    // guarded by mutex_
  std::uint64_t handed_ = 0, inFile_ = 0, flushTo_ = 0;  // counts of batches
  bool stopping_ = false;
  std::thread thread_;
};

TraceEvents::TraceEvents() : pid_(static_cast<long>(::getpid())), tid_(++timelines) {
  path_ = "kestrel-trace-" + std::to_string(pid_) + "-" + std::to_string(tid_) + ".json";
}

TraceEvents::~TraceEvents() {
  if (!writer_) return;
  handOver();
  writer_.reset();
}

TraceEvents& TraceEvents::current() { return tk::EngineContext::current().get<TraceEvents>(); }

std::int64_t TraceEvents::nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void TraceEvents::setPath(std::string path) {
  if (writer_ || failed_) return;
  path_ = std::move(path);
}

bool TraceEvents::open() {
  if (writer_) return !writer_->failed();
  if (failed_) return false;
  // A link planted under the name must not redirect the trace elsewhere.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    failed_ = true;
    tk::logLine("[tessel] performance trace not written: cannot open " + path_ + ": " + std::strerror(errno));
    return false;
  }
  writer_ =
      std::make_unique<Writer>(fd, path_, ",\"pid\":" + std::to_string(pid_) + ",\"tid\":" + std::to_string(tid_));
  batch_.records.reserve(kBatchRecords);
  return true;
}

void TraceEvents::record(Kind kind, std::string_view name, std::int64_t ts, std::int64_t durationUs, double startMs,
                         double endMs) {
  if (!open()) return;
  batch_.records.push_back(Record{.kind = kind,
                                  .nameAt = static_cast<std::uint32_t>(batch_.names.size()),
                                  .nameLength = static_cast<std::uint32_t>(name.size()),
                                  .ts = ts,
                                  .durationUs = durationUs,
                                  .startMs = startMs,
                                  .endMs = endMs});
  batch_.names.append(name);
  if (batch_.records.size() >= kBatchRecords || batch_.names.size() >= kBlock) handOver();
}

void TraceEvents::handOver() {
  if (writer_ && !batch_.records.empty()) {
    writer_->take(batch_);
    batch_.records.reserve(kBatchRecords);
  }
}

void TraceEvents::flush() {
  if (!writer_) return;
  handOver();
  writer_->waitUntilWritten();
}

void TraceEvents::instant(std::string_view name) { record(Kind::instant, name, nowMicros(), 0, 0, 0); }

void TraceEvents::instant(std::string_view name, double startMs, double endMs) {
  record(Kind::span, name, nowMicros(), 0, startMs, endMs);
}

void TraceEvents::complete(std::string_view name, std::int64_t startUs, std::int64_t durationUs) {
  record(Kind::complete, name, startUs, durationUs, 0, 0);
}

}  // namespace kestrel
