// A change of a model that nobody listens to reaches the models referring
// to it as one notice per message, which names every model whose own record
// changed: not the items it travelled through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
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

constexpr int64_t kTree = type::kTree, kTreeItem = type::kTreeItem;
constexpr int64_t kTreeItems = 5958, kItemItems = 6155, kText = 2881;
constexpr int64_t kTreeId = 1;

// A list of items by reference: the odd item form, 2 x zigzag(id) + 1.
RecordBytes refs(int64_t field, const std::vector<int64_t>& ids) {
  RecordBytes b;
  b.field(field).varint(ids.size() + 1);
  for (int64_t id : ids) b.varint(4 * static_cast<uint64_t>(id) + 1);
  return b;
}

std::vector<int64_t> idsOf(const VChange& c) {
  std::vector<int64_t> ids;
  for (const int64_t k : c.origins()) {
    EXPECT_EQ(WidgetKey::typeOfKey(k), kTreeItem);
    ids.push_back(WidgetKey::idOfKey(k));
  }
  return ids;
}

struct Case {
  std::string name;
  std::vector<int64_t> top;                                     // the tree's items
  std::vector<std::pair<int64_t, std::vector<int64_t>>> items;  // each item's children
  std::vector<int64_t> changed;                                 // records of the message, in order
  std::optional<int64_t> heardItem;                             // an item with a listener of its own
  std::vector<int64_t> treeHears;                               // origins, in order; empty: no notice
  std::vector<int64_t> itemHears;
};

class ReferenceOriginsTest : public EngineTest, public ::testing::WithParamInterface<Case> {
 protected:
  ReferenceOriginsTest() {
    registry->setRefreshSink([](int64_t) {});
  }
  void apply(const WireMessage& m) {
    const auto bytes = m.bytes();
    registry->applyWire(bytes);
  }
  std::unique_ptr<VRegistry> registry = VRegistry::isolated();
};

TEST_P(ReferenceOriginsTest, OneNoticeNamesEveryOrigin) {
  const Case& c = GetParam();
  WireMessage shape;
  shape.whole(kTree, kTreeId, 1, refs(kTreeItems, c.top));
  for (const auto& [id, children] : c.items) shape.whole(kTreeItem, id, 1, refs(kItemItems, children));
  apply(shape);
  std::vector<VChange> tree, item;
  registry->watchAt(WidgetKey::of(kTree, kTreeId), makeListener([&](const VChange& ch) { tree.push_back(ch); }));
  if (c.heardItem)
    registry->watchAt(WidgetKey::of(kTreeItem, *c.heardItem),
                      makeListener([&](const VChange& ch) { item.push_back(ch); }));

  // Versions count on from record to record: the shape's items hold 2, 3...
  std::map<int64_t, int64_t> versions;
  for (size_t i = 0; i < c.items.size(); ++i) versions[c.items[i].first] = static_cast<int64_t>(i) + 2;
  WireMessage m;
  int64_t version = 100;
  for (const int64_t id : c.changed) {
    const int64_t base = versions[id];
    versions[id] = version;
    m.change(kTreeItem, id, version == 100 ? 100 : 1, static_cast<uint64_t>(version - base),
             RecordBytes().field(kText).string("v" + std::to_string(version)));
    ++version;
  }
  apply(m);
  for (const int64_t id : c.changed) {
    const std::string text = "v" + std::to_string(versions[id]);
    EXPECT_EQ(std::dynamic_pointer_cast<VTreeItem>(registry->valueAt(WidgetKey::of(kTreeItem, id)))->text,
              std::u16string(text.begin(), text.end()))
        << id;
  }

  const auto expectHeard = [](const std::vector<VChange>& heard, const std::vector<int64_t>& origins) {
    if (origins.empty()) {
      EXPECT_TRUE(heard.empty());
      return;
    }
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].fromReference);
    EXPECT_EQ(idsOf(heard[0]), origins);
    // One origin is kept in the notice itself.
    EXPECT_EQ(heard[0].moreOrigins != nullptr, origins.size() > 1);
  };
  expectHeard(tree, c.treeHears);
  expectHeard(item, c.itemHears);
}

// Tree 1 holds 9 and 20; 9 holds 10, which holds 11.
const std::vector<std::pair<int64_t, std::vector<int64_t>>> kChain = {{9, {10}}, {10, {11}}, {11, {}}, {20, {}}};

INSTANTIATE_TEST_SUITE_P(
    Messages, ReferenceOriginsTest,
    ::testing::Values(
        Case{"OneItem", {9, 20}, kChain, {10}, {}, {10}, {}},
        Case{"ParentThenChild", {9, 20}, kChain, {9, 10}, {}, {9, 10}, {}},
        Case{"ChildThenParent", {9, 20}, kChain, {11, 9}, {}, {11, 9}, {}},
        Case{"DeepItemNotItsParents", {9, 20}, kChain, {11}, {}, {11}, {}},
        Case{"TwoBranches", {9, 20}, kChain, {20, 11, 10}, {}, {20, 11, 10}, {}},
        Case{"ChangedTwice", {9, 20}, kChain, {11, 10, 11}, {}, {11, 10}, {}},
        // 11 hangs under both 10 and 20: named once.
        Case{"TwoWaysUp", {9, 20}, {{9, {10}}, {10, {11}}, {11, {}}, {20, {11}}}, {11, 20}, {}, {11, 20}, {}},
        // A listener on 9 takes what happens below it.
        Case{"HeardItemStopsTheNotice", {9, 20}, kChain, {11, 20, 10}, 9, {20}, {11, 10}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// Items that hold each other in a ring still tell the tree once, and the
// walk ends.
TEST_F(ReferenceOriginsTest, ARingEnds) {
  apply(WireMessage()
            .whole(kTree, kTreeId, 1, refs(kTreeItems, {9}))
            .whole(kTreeItem, 9, 1, refs(kItemItems, {10}))
            .whole(kTreeItem, 10, 1, refs(kItemItems, {9})));
  std::vector<VChange> tree;
  registry->watchAt(WidgetKey::of(kTree, kTreeId), makeListener([&](const VChange& ch) { tree.push_back(ch); }));
  // 9 holds version 2, 10 version 3.
  apply(WireMessage()
            .change(kTreeItem, 10, 10, 7, RecordBytes().field(kText).string("a"))
            .change(kTreeItem, 9, 1, 9, RecordBytes().field(kText).string("b")));
  ASSERT_EQ(tree.size(), 1u);
  std::vector<int64_t> ids = idsOf(tree[0]);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int64_t>{9, 10}));
}

}  // namespace
}  // namespace kestrel
