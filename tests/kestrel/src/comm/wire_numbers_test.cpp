// The named wire numbers against the schema's own table lines, read here
// apart from the generator, and against the engine's name tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <string>

#include "kestrel/src/comm/wire_names.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "tests/kestrel/src/comm/engine_fixture.h"

namespace kestrel {
namespace {

std::map<std::string, std::int64_t> numbersIn(const std::string& file) {
  std::ifstream in(std::string(KESTREL_SCHEMA_TABLES) + "/" + file);
  std::map<std::string, std::int64_t> numbers;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto space = line.find(' ');
    if (space == std::string::npos) continue;
    numbers[line.substr(space + 1)] = std::stoll(line.substr(0, space));
  }
  return numbers;
}

class WireNumbers : public EngineTest {};

TEST_F(WireNumbers, ConstantsAreTheNumbersOfTheirNamesInTheSchemaTables) {
  const auto channels = numbersIn("channels.txt");
  const auto types = numbersIn("types.txt");
  ASSERT_FALSE(channels.empty());
  ASSERT_FALSE(types.empty());
  struct Case {
    bool isType;
    const char* name;
    std::int64_t constant;
  };
  const Case cases[] = {
      {false, "swt.tessel.wire", channel::kSwtTesselWire},
      {false, "swt.tessel.batch", channel::kSwtTesselBatch},
      {false, "swt.tessel.widget.refresh", channel::kSwtTesselWidgetRefresh},
      {false, "ClientReady", channel::kClientReady},
      {false, "b", channel::kB},
      {false, "Image/requestPixels", channel::kImageRequestPixels},
      {false, "Modify/Modify", channel::kModifyModify},
      {false, "GC/create", channel::kGCCreate},
      {false, "tessel.test.query", channel::kTesselTestQuery},
      {false, "DragDetect/remoteAnswer", channel::kDragDetectRemoteAnswer},
      {true, "GC", type::kGC},
      {true, "Shell", type::kShell},
      {true, "Display", type::kDisplay},
      {true, "WidgetSizeBridge", type::kWidgetSizeBridge},
  };
  for (const Case& c : cases) {
    const auto& table = c.isType ? types : channels;
    const auto it = table.find(c.name);
    ASSERT_NE(it, table.end()) << c.name;
    EXPECT_EQ(c.constant, it->second) << c.name;
    const std::string* name = c.isType ? WireNames::typeNameOf(c.constant) : WireNames::channelName(c.constant);
    ASSERT_NE(name, nullptr) << c.name;
    EXPECT_EQ(*name, c.name);
  }
}

}  // namespace
}  // namespace kestrel
