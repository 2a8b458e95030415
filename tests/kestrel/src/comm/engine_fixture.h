// A headless engine bound to the test's thread, so that code reaching the
// engine context (tables, codecs, the comm) runs as on a UI thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "toolkit/embedder/engine.h"

namespace kestrel {

class EngineTest : public ::testing::Test {
 protected:
  explicit EngineTest(tk::ClockMode mode = tk::ClockMode::fake) : engine_({}, mode), scope_(engine_) {}
  tk::Loop& loop() { return engine_.loop(); }

  tk::Engine engine_;
  tk::Engine::Scope scope_;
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
