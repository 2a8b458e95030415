// A headless engine bound to the test's thread, so that code reaching the
// engine context (tables, codecs, the comm) runs as on a UI thread. A record
// that failed to apply or a refresh request that the test did not take fails
// it; the requests still go out on the wire.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "tests/kestrel/src/comm/refresh_guard.h"
#include "toolkit/embedder/engine.h"

namespace kestrel {

class EngineTest : public ::testing::Test {
 protected:
  explicit EngineTest(tk::ClockMode mode = tk::ClockMode::fake) : engine_({}, mode), scope_(engine_) {}
  // A fixture with a tear-down of its own calls this one at its end.
  void TearDown() override { guard_.expectNoneLeft(); }
  tk::Loop& loop() { return engine_.loop(); }

  // For tests about failures: what the engine's registry heard so far.
  std::vector<int64_t> takeRefreshes() { return guard_.take(); }
  std::vector<testing::FailedRecord> takeFailedRecords() { return guard_.takeFailed(); }

  tk::Engine engine_;
  tk::Engine::Scope scope_;

 private:
  testing::RefreshGuard guard_{testing::RefreshGuard::Requests::sentOn};
};

// Table numbers the comm tests use.
namespace commtest {
inline constexpr std::int64_t kButton = type::kButton;
inline constexpr std::int64_t kGc = type::kGC;
inline constexpr std::int64_t kModify = channel::kModifyModify;
inline constexpr std::int64_t kSelection = channel::kSelectionSelection;
inline constexpr std::int64_t kGcDraw = channel::kB;
}  // namespace commtest

inline std::vector<std::uint8_t> hex(const std::string& text) {
  std::vector<std::uint8_t> out;
  unsigned value = 0;
  int digits = 0;
  for (const char c : text) {
    if (c == ' ') continue;
    value = value * 16 + static_cast<unsigned>(c >= 'A' ? (c & ~0x20) - 'A' + 10 : c - '0');
    if (++digits == 2) {
      out.push_back(static_cast<std::uint8_t>(value));
      value = 0;
      digits = 0;
    }
  }
  return out;
}

}  // namespace kestrel
