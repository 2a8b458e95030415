/*
 * Times named steps by the system clock and appends them to one process-wide list until recording
 * is stopped, which is final: nothing here turns it on again.
 */
#include "bridge/boot_trace.h"

#include <chrono>

namespace quillon {

namespace {

struct State {
  bool recording = true;
  std::vector<BootRecord> steps;
};

State& state() {
  static State s;
  return s;
}

}  // namespace

std::int64_t BootTrace::nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void BootTrace::step(const std::string& name, const std::function<void()>& body) {
  const std::int64_t start = nowUs();
  // A body that throws leaves no record; one that runs another step inside it is recorded after
  // that step.
  body();
  record(name, start, nowUs());
}

void BootTrace::record(const std::string& name, std::int64_t startUs, std::int64_t endUs) {
  if (state().recording) state().steps.push_back(BootRecord{name, startUs, endUs});
}

void BootTrace::stopRecording() { state().recording = false; }

const std::vector<BootRecord>& BootTrace::steps() { return state().steps; }

}  // namespace quillon
