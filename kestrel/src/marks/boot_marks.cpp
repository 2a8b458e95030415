#include "kestrel/src/marks/boot_marks.h"

#include <algorithm>

#include "toolkit/embedder/engine.h"

namespace kestrel {

namespace {
struct BootMarksState {
  std::vector<BootStep> steps;
  static BootMarksState& current() { return tk::EngineContext::current().get<BootMarksState>(); }
};
}  // namespace

std::int64_t BootMarks::nowMicros() { return tk::Loop::wallClockMicros(); }

void BootMarks::mark(std::string name) {
  const std::int64_t now = nowMicros();
  add({std::move(name), 0, now, now});
}

void BootMarks::markOnce(std::string name) {
  const auto& steps = BootMarksState::current().steps;
  if (std::any_of(steps.begin(), steps.end(), [&](const BootStep& s) { return s.name == name; })) return;
  mark(std::move(name));
}

void BootMarks::step(std::string name, std::int64_t startUs) { add({std::move(name), 0, startUs, nowMicros()}); }

void BootMarks::add(BootStep step) { BootMarksState::current().steps.push_back(std::move(step)); }

const std::vector<BootStep>& BootMarks::steps() { return BootMarksState::current().steps; }

}  // namespace kestrel
