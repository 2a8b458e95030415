// Records that fail to apply: each is logged (repeats of one error folded
// into a count) and answered with a refresh request, and the node that it
// entered goes once the apply queue drains, unless something refers to,
// watches or mounts it. Churn of well-formed records stays flat as well.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/models/models.h"
#include "kestrel/src/registry/v_registry.h"
#include "tests/kestrel/src/comm/engine_fixture.h"
#include "tests/kestrel/src/registry/wire_model_message.h"

namespace kestrel {
namespace {

using testing::RecordBytes;
using testing::WireMessage;

constexpr int64_t kButton = type::kButton, kComposite = type::kComposite, kShell = type::kShell;
constexpr int64_t kText = 325, kChildren = 1025;

int64_t key(int64_t type, int64_t id) { return WidgetKey::of(type, id); }

// A text, then a 0 byte: the same field again with no value, which a
// top-level record (delimited by its length) cannot read.
RecordBytes trailingZero() { return RecordBytes().field(kText).string("a").byte(0); }
RecordBytes unknownField() { return RecordBytes().field(60000).varint(1); }
RecordBytes text(const std::string& t) { return RecordBytes().field(kText).string(t); }

RecordBytes children(const std::vector<int64_t>& ids) {
  RecordBytes b;
  b.field(kChildren).varint(ids.size() + 1);
  for (int64_t id : ids) b.ref(id);
  return b;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

class FailedRecordsTest : public EngineTest {
 protected:
  FailedRecordsTest() {
    registry.setRefreshSink([this](int64_t id) { refreshes.push_back(id); });
  }
  // Applies the message and lets the apply queue drain.
  void apply(const WireMessage& m) {
    const auto bytes = m.bytes();
    registry.applyWire(bytes);
    loop().runUntilIdle();
  }
  bool present(int64_t type, int64_t id) { return registry.nodeAt(key(type, id)) != nullptr; }
  // Records fail here on purpose: each test checks the refresh requests
  // that answered them.
  void TearDown() override {
    takeFailedRecords();
    EngineTest::TearDown();
  }

  VRegistry& registry = VRegistry::instance();
  std::vector<int64_t> refreshes;
};

TEST_F(FailedRecordsTest, EachFailureIsLoggedWithItsIdAndRepeatsFoldIntoACount) {
  ::testing::internal::CaptureStdout();
  WireMessage m;
  for (int64_t id = 100; id < 125; ++id) m.whole(kButton, id, 1, trailingZero());
  m.whole(kButton, 200, 1, unknownField()).whole(kButton, 201, 1, text("fine"));
  apply(m);
  apply(WireMessage().whole(kButton, 202, 1, unknownField()));
  const auto lines = linesOf(::testing::internal::GetCapturedStdout());

  ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0].rfind("[comm] The record of id 100 failed: ", 0), 0u) << lines[0];
  const std::string firstError = lines[0].substr(lines[0].find("failed: ") + 8);
  EXPECT_FALSE(firstError.empty());
  EXPECT_EQ(lines[1].rfind("[comm] 10 more records failed the same way (the last of id 110): ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("[comm] 24 more records failed the same way (the last of id 124): ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("[comm] The record of id 200 failed: ", 0), 0u) << lines[3];
  EXPECT_NE(lines[3].substr(lines[3].find("failed: ") + 8), firstError);

  // 202 repeats 200's error in a later message: it continues that run.
  std::vector<int64_t> asked;
  for (int64_t id = 100; id < 125; ++id) asked.push_back(id);
  asked.insert(asked.end(), {200, 202});
  EXPECT_EQ(refreshes, asked);
  EXPECT_TRUE(present(kButton, 201));
}

TEST_F(FailedRecordsTest, TheNodeOfAFailedRecordGoesUnlessSomethingHoldsIt) {
  std::vector<VChange> heard;
  const Listener watcher = makeListener([&heard](const VChange& c) { heard.push_back(c); });
  registry.watchAt(key(kButton, 6), watcher);
  const auto bytes = WireMessage()
                         .whole(kButton, 5, 1, trailingZero())  // nobody holds it
                         .whole(kButton, 6, 0, trailingZero())  // watched
                         .whole(kButton, 7, 0, trailingZero())  // referred to below
                         .whole(kComposite, 1, 0, children({7}))
                         .whole(kButton, 8, 0, trailingZero())  // and applied by its resend
                         .whole(kButton, 8, 0, text("resent"))
                         .bytes();
  registry.applyWire(bytes);
  // Nothing leaves before the apply queue has drained.
  EXPECT_TRUE(present(kButton, 5));
  loop().runUntilIdle();

  EXPECT_FALSE(present(kButton, 5));
  EXPECT_TRUE(present(kButton, 6));
  EXPECT_TRUE(present(kButton, 7));
  ASSERT_TRUE(present(kButton, 8));
  EXPECT_EQ(std::dynamic_pointer_cast<VButton>(registry.valueAt(key(kButton, 8)))->text, u"resent");
  EXPECT_EQ(refreshes, (std::vector<int64_t>{5, 6, 7, 8}));

  // The refresh request stays good: the resent whole record enters it again.
  refreshes.clear();
  apply(WireMessage().whole(kButton, 5, 2, text("again")));
  ASSERT_TRUE(present(kButton, 5));
  EXPECT_EQ(std::dynamic_pointer_cast<VButton>(registry.valueAt(key(kButton, 5)))->text, u"again");
  EXPECT_TRUE(refreshes.empty());

  // The watched one goes once its watcher leaves; the referred one once its
  // referrer lets go of it.
  registry.unwatchAt(key(kButton, 6), watcher);
  loop().runUntilIdle();
  EXPECT_FALSE(present(kButton, 6));
  apply(WireMessage().whole(kComposite, 1, 2, children({})));
  EXPECT_FALSE(present(kButton, 7));
  EXPECT_TRUE(heard.empty());
}

TEST_F(FailedRecordsTest, RecordsBeforeAHeaderThatFailsGo) {
  apply(WireMessage().whole(kShell, 1, 1));
  const size_t before = registry.nodes().size();
  // A whole record whose type code is even: no type number.
  WireMessage m;
  m.whole(kButton, 5, 1, text("a")).whole(kComposite, 6, 0, children({5}));
  m.record(1, RecordBytes().varint(2 * kButton).zigzag(7).varint(0), {});
  m.whole(kButton, 8, 0, text("after"));
  const auto bytes = m.bytes();
  EXPECT_THROW(registry.applyWire(bytes), std::exception);
  loop().runUntilIdle();

  const std::vector<std::pair<int64_t, int64_t>> sent{{kButton, 5}, {kComposite, 6}, {kButton, 7}, {kButton, 8}};
  for (const auto& [type, id] : sent) EXPECT_FALSE(present(type, id)) << type << "/" << id;
  EXPECT_EQ(registry.nodes().size(), before);

  // Their ids enter again with the next message.
  apply(WireMessage().whole(kButton, 5, 2, text("again")));
  ASSERT_TRUE(present(kButton, 5));
  EXPECT_EQ(std::dynamic_pointer_cast<VButton>(registry.valueAt(key(kButton, 5)))->text, u"again");
}

// An item described in place inside a record that then fails was never
// applied: it goes with the record, while a held tree that the failing
// change was for stays.
TEST_F(FailedRecordsTest, ItemsDescribedInAFailedRecordGo) {
  constexpr int64_t kTree = type::kTree, kTreeItem = type::kTreeItem, kItems = 5958, kItemText = 2881;
  const auto described = [](int64_t id) {
    RecordBytes b;
    b.field(kItems).varint(2).varint(4 * uint64_t(id) + 2).varint(0);
    b.restartFields().field(kItemText).string("row").endNested();
    // The tree's fields go on after the list, with one it cannot read.
    b.zigzag(60000 - kItems).varint(1);
    return b;
  };
  apply(WireMessage().whole(kTree, 2, 1));
  ASSERT_TRUE(present(kTree, 2));
  const size_t before = registry.nodes().size();

  apply(WireMessage().whole(kTree, 3, 1, described(9)));
  apply(WireMessage().change(kTree, 2, 2, 1, described(10)));
  EXPECT_FALSE(present(kTree, 3));
  EXPECT_FALSE(present(kTreeItem, 9));
  EXPECT_FALSE(present(kTreeItem, 10));
  EXPECT_TRUE(present(kTree, 2));
  EXPECT_EQ(registry.nodes().size(), before);
  EXPECT_EQ(refreshes, (std::vector<int64_t>{3, 2}));

  // An item described in a record that applies stays.
  RecordBytes fine;
  fine.field(kItems).varint(2).varint(4 * 11 + 2).varint(0);
  fine.restartFields().field(kItemText).string("kept").endNested();
  apply(WireMessage().whole(kTree, 2, 3, fine));
  ASSERT_TRUE(present(kTreeItem, 11));
  EXPECT_EQ(std::dynamic_pointer_cast<VTreeItem>(registry.valueAt(key(kTreeItem, 11)))->text, u"kept");
}

TEST_F(FailedRecordsTest, FailingRecordsOfNewIdsDoNotGrowTheRegistry) {
  apply(WireMessage().whole(kShell, 1, 1));
  const size_t before = registry.nodes().size();
  int64_t next = 1000;
  for (int round = 0; round < 50; ++round) {
    WireMessage m;
    for (int i = 0; i < 200; ++i) m.whole(kButton, next++, 1, trailingZero());
    apply(m);
    ASSERT_EQ(registry.nodes().size(), before) << "round " << round;
  }
  EXPECT_EQ(refreshes.size(), 50u * 200u);
}

TEST_F(FailedRecordsTest, ButtonsReplacedInRoundsUnderOneShellStayFlat) {
  int64_t next = 1000;
  std::vector<int64_t> newest;
  for (int round = 0; round < 50; ++round) {
    newest.clear();
    WireMessage m;
    for (int i = 0; i < 200; ++i) newest.push_back(next++);
    m.whole(kShell, 1, round + 1, children(newest));  // versions rise from round to round
    for (const int64_t id : newest) m.whole(kButton, id, 0, text("b"));
    apply(m);
    ASSERT_EQ(registry.nodes().size(), 201u) << "round " << round;
  }
  EXPECT_TRUE(refreshes.empty());
  EXPECT_TRUE(present(kButton, newest.back()));
  EXPECT_FALSE(present(kButton, 1000));
}

}  // namespace
}  // namespace kestrel
