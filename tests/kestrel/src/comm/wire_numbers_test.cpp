// The named wire numbers against the schema's own table lines, read here
// apart from the generator, and against the engine's name tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/src/comm/wire_names.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/comm/wire_numbers_list.h"
#include "tests/kestrel/src/comm/engine_fixture.h"

namespace kestrel {
namespace {

// Checks the generated wire constants against the schema's text tables, which two small parsers
// read: one maps each name to its number, the other keeps the named lines in file order, so that
// duplicates survive. The first test walks the whole generated list in both directions, from
// constant to table and back. The second compares constants written out by identifier with their
// names. Both also look each number up in WireNames, so that table, constants and engine must
// agree.
std::map<std::string, std::int64_t> numbersIn(const std::string& file) {
  std::ifstream in(std::string(KESTREL_SCHEMA_TABLES) + "/" + file);
  std::map<std::string, std::int64_t> numbers;
  std::string line;
  // A file that cannot be opened gives no lines and so an empty map; the caller has to check for
  // that.
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto space = line.find(' ');
    if (space == std::string::npos) continue;
    // Only the first space splits the line, so a name may itself contain spaces. A repeated name
    // keeps its last number here, and a line that does not start with a number makes stoll throw.
    numbers[line.substr(space + 1)] = std::stoll(line.substr(0, space));
  }
  return numbers;
}

// The named lines of a table file as (number, name), in file order.
std::vector<std::pair<std::int64_t, std::string>> namedLinesIn(const std::string& file) {
  std::ifstream in(std::string(KESTREL_SCHEMA_TABLES) + "/" + file);
  std::vector<std::pair<std::int64_t, std::string>> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto space = line.find(' ');
    // A number followed by a space and nothing else, such as "57 ", is skipped, because no
    // constant can be named after it.
    if (space == std::string::npos || space + 1 == line.size()) continue;  // an entry without a name
    lines.emplace_back(std::stoll(line.substr(0, space)), line.substr(space + 1));
  }
  return lines;
}

class WireNumbers : public EngineTest {};

// Every generated constant, not a sample: each is its name's number in the
// table, the engine names it alike, and each named line has its constant.
TEST_F(WireNumbers, EveryConstantIsItsNamesNumberAndEveryNamedEntryHasOne) {
  // One table with the constants generated for it. isType selects the WireNames lookup, since
  // channels and types are looked up separately.
  struct Space {
    const char* file;
    std::span<const wire_numbers_list::Named> constants;
    bool isType;
  };
  const Space spaces[] = {
      {"channels.txt", wire_numbers_list::kChannels, false},
      {"types.txt", wire_numbers_list::kTypes, true},
  };
  for (const Space& space : spaces) {
    SCOPED_TRACE(space.file);
    const auto lines = namedLinesIn(space.file);
    // A floor and not the exact count, so that tables can grow without a change here.
    ASSERT_GT(lines.size(), 50u) << "the table was not read";
    std::map<std::string, std::int64_t> byName;
    // emplace reports false for a name already present, which exposes a name listed twice.
    for (const auto& [number, name] : lines) EXPECT_TRUE(byName.emplace(name, number).second) << "twice: " << name;
    EXPECT_EQ(space.constants.size(), lines.size()) << "one constant a named entry";
    std::set<std::string> covered;
    for (const wire_numbers_list::Named& c : space.constants) {
      EXPECT_TRUE(covered.insert(c.name).second) << "two constants for " << c.name;
      const auto it = byName.find(c.name);
      // An ASSERT, because the next line dereferences the iterator; the null check on the engine's
      // name below stops the test for the same reason.
      ASSERT_NE(it, byName.end()) << c.name << " is no entry of the table";
      EXPECT_EQ(c.constant, it->second) << c.name;
      const std::string* engineName =
          space.isType ? WireNames::typeNameOf(c.constant) : WireNames::channelName(c.constant);
      ASSERT_NE(engineName, nullptr) << c.name;
      EXPECT_EQ(*engineName, c.name);
    }
    // The reverse direction: a table name that no constant covered is reported by name, where the
    // size check above gives only two counts.
    for (const auto& [number, name] : lines) EXPECT_TRUE(covered.count(name)) << "no constant for " << name;
  }
}

TEST_F(WireNumbers, ConstantsAreTheNumbersOfTheirNamesInTheSchemaTables) {
  const auto channels = numbersIn("channels.txt");
  const auto types = numbersIn("types.txt");
  ASSERT_FALSE(channels.empty());
  ASSERT_FALSE(types.empty());
  // A schema name beside the identifier expected to stand for it, spelled out by hand and so
  // independent of the generated list.
  struct Case {
    bool isType;
    const char* name;
    std::int64_t constant;
  };
  // The rows cover how names become identifiers: separators vanish and the next letter is raised,
  // so "Image/requestPixels" is kImageRequestPixels and "b" is kB. "GC" is a type, while
  // "GC/create" is a channel.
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
