// The folded log of failed records: the count of a run of one error shows
// as soon as the failures stop (a record applies, or a second passes on the
// loop's clock without another one), once, and at once at another error.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/registry/v_registry.h"
#include "tests/kestrel/src/comm/engine_fixture.h"
#include "tests/kestrel/src/registry/wire_model_message.h"

namespace kestrel {
namespace {

using testing::RecordBytes;
using testing::WireMessage;

constexpr int64_t kText = 325;

// A text, then a 0 byte that a record delimited by its length cannot read.
RecordBytes trailingZero() { return RecordBytes().field(kText).string("a").byte(0); }
RecordBytes unknownField() { return RecordBytes().field(60000).varint(1); }

// One step: a message of records (failing ones by their ids, then a good
// one when asked) or a wait, and the log lines that start right after it.
struct Step {
  std::vector<int64_t> failing;
  bool otherError = false;
  bool good = false;
  tk::Micros wait = 0;
  std::vector<std::string> lines;  // the beginnings of the lines
};
struct LogCase {
  const char* name;
  std::vector<Step> steps;
};

std::string first(int64_t id) { return "[comm] The record of id " + std::to_string(id) + " failed: "; }
std::string more(int64_t n, int64_t lastId) {
  return "[comm] " + std::to_string(n) + " more records failed the same way (the last of id " + std::to_string(lastId) +
         "): ";
}

void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

class FailureLog : public EngineTest, public ::testing::WithParamInterface<LogCase> {};

TEST_P(FailureLog, TheCountShowsOnceWhenTheFailuresStop) {
  VRegistry& registry = VRegistry::instance();
  std::vector<int64_t> failed;
  int64_t goodId = 900;
  for (size_t i = 0; i < GetParam().steps.size(); ++i) {
    const Step& step = GetParam().steps[i];
    ::testing::internal::CaptureStdout();
    if (step.wait > 0) {
      loop().advance(step.wait);
    } else {
      WireMessage m;
      for (const int64_t id : step.failing)
        m.whole(type::kButton, id, 1, step.otherError ? unknownField() : trailingZero());
      if (step.good) m.whole(type::kButton, goodId++, 1);
      const auto bytes = m.bytes();
      registry.applyWire(bytes);
      loop().runUntilIdle();
      failed.insert(failed.end(), step.failing.begin(), step.failing.end());
    }
    std::istringstream out(::testing::internal::GetCapturedStdout());
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);)
      if (line.rfind("[comm]", 0) == 0) lines.push_back(line);
    ASSERT_EQ(lines.size(), step.lines.size()) << "step " << i << ": " << ::testing::PrintToString(lines);
    for (size_t l = 0; l < lines.size(); ++l)
      EXPECT_EQ(lines[l].rfind(step.lines[l], 0), 0u) << "step " << i << ": " << lines[l];
  }
  EXPECT_EQ(testing::idsOf(takeFailedRecords()), failed);
  EXPECT_EQ(takeRefreshes(), failed);
}

constexpr tk::Micros kSecond = 1'000'000;
const std::vector<int64_t> kFive{100, 101, 102, 103, 104};

INSTANTIATE_TEST_SUITE_P(
    Runs, FailureLog,
    ::testing::Values(
        LogCase{"aGoodRecordEndsThem",
                {{.failing = kFive, .lines = {first(100)}},
                 {.good = true, .lines = {more(4, 104)}},
                 {.wait = 2 * kSecond},
                 {.good = true}}},
        LogCase{"aGoodRecordInTheSameMessage", {{.failing = kFive, .good = true, .lines = {first(100), more(4, 104)}}}},
        LogCase{"aQuietSecondEndsThem",
                {{.failing = kFive, .lines = {first(100)}},
                 {.wait = kSecond - 1},
                 {.wait = 1, .lines = {more(4, 104)}},
                 {.wait = 2 * kSecond},
                 {.good = true}}},
        LogCase{"aRepeatWithinTheSecondPutsItOff",
                {{.failing = {100, 101}, .lines = {first(100)}},
                 {.wait = kSecond / 2},
                 {.failing = {102}},
                 {.wait = kSecond / 2},
                 {.wait = kSecond / 2 - 1},
                 {.wait = 1, .lines = {more(2, 102)}}}},
        LogCase{"anotherErrorEndsThemAtOnce",
                {{.failing = {100, 101, 102}, .lines = {first(100)}},
                 {.failing = {103}, .otherError = true, .lines = {more(2, 102), first(103)}},
                 {.good = true},
                 {.wait = 2 * kSecond}}},
        LogCase{"repeatsAfterACountAreCountedAnew",
                {{.failing = kFive, .good = true, .lines = {first(100), more(4, 104)}},
                 {.failing = {105, 106}},
                 {.good = true, .lines = {more(2, 106)}}}},
        LogCase{"aSingleFailureHasNoCount", {{.failing = {100}, .lines = {first(100)}}, {.wait = 2 * kSecond}}}),
    [](const ::testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrel
