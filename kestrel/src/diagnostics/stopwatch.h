// A real-time stopwatch that starts at its first reading, for statistics
// that keep a clock of their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace kestrel {

class Stopwatch {
 public:
  // Microseconds since the first call.
  std::int64_t micros() {
    const auto now = std::chrono::steady_clock::now();
    if (!start_) start_ = now;
    return std::chrono::duration_cast<std::chrono::microseconds>(now - *start_).count();
  }

 private:
  std::optional<std::chrono::steady_clock::time_point> start_;
};

}  // namespace kestrel
