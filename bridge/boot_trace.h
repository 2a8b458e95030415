// The bridge's boot trace: the first window context's start-up steps, each
// timed in wall-clock microseconds, kept for the life of the process and
// answered on the window channel's "bootTrace". Platform thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quillon {

struct BootRecord {
  std::string name;
  std::int64_t startUs = 0;
  std::int64_t endUs = 0;
};

class BootTrace {
 public:
  static std::int64_t nowUs();
  // Runs the step; records it while recording is on.
  static void step(const std::string& name, const std::function<void()>& body);
  static void record(const std::string& name, std::int64_t startUs, std::int64_t endUs);
  static void stopRecording();
  static const std::vector<BootRecord>& steps();
};

}  // namespace quillon
