// The model registry driven by "swt.tessel.wire" messages as the host sends
// them: the version gate, refresh requests, references, list changes,
// reference notices and eviction.
#include <gtest/gtest.h>

#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/models/models.h"
#include "kestrel/src/registry/delivery_gate.h"
#include "kestrel/src/registry/style_index_change.h"
#include "kestrel/src/registry/v_registry.h"
#include "tests/kestrel/src/comm/engine_fixture.h"
#include "tests/kestrel/src/registry/wire_model_message.h"

namespace kestrel {
namespace {

using testing::RecordBytes;
using testing::WireMessage;

constexpr int64_t kButton = type::kButton, kComposite = type::kComposite, kLabel = type::kLabel, kTree = type::kTree,
                  kTreeItem = type::kTreeItem, kCTabItem = type::kCTabItem, kStyledText = type::kStyledText,
                  kDisplay = type::kDisplay;

int64_t key(int64_t type, int64_t id) { return WidgetKey::of(type, id); }

struct GateCase {
  bool whole;
  std::optional<int64_t> recorded;
  int64_t version, base;
  FrameAction expected;
};

class GateTable : public EngineTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(GateTable, Decides) {
  const GateCase& c = GetParam();
  DeliveryGate& gate = DeliveryGate::current();
  if (c.recorded) gate.appliedAt(1, *c.recorded);
  EXPECT_EQ(c.whole ? gate.decideWholeAt(1, c.version) : gate.decideChangeAt(1, c.version, c.base), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Decisions, GateTable,
    ::testing::Values(GateCase{true, std::nullopt, 5, 0, FrameAction::replace},
                      GateCase{true, 5, 5, 0, FrameAction::ignore}, GateCase{true, 7, 5, 0, FrameAction::ignore},
                      GateCase{true, 5, 6, 5, FrameAction::replace}, GateCase{true, 5, 6, 4, FrameAction::replace},
                      GateCase{false, std::nullopt, 6, 5, FrameAction::recover},
                      GateCase{false, 6, 6, 5, FrameAction::ignore}, GateCase{false, 5, 6, 5, FrameAction::merge},
                      GateCase{false, 5, 6, 4, FrameAction::recover}));

class RegistryTest : public EngineTest {
 protected:
  RegistryTest() {
    registry.setRefreshSink([this](int64_t id) { refreshes.push_back(id); });
  }
  void apply(const WireMessage& m) {
    const auto bytes = m.bytes();
    registry.applyWire(bytes);
  }
  template <class T>
  std::shared_ptr<T> at(int64_t type, int64_t id) {
    return std::dynamic_pointer_cast<T>(registry.valueAt(key(type, id)));
  }
  Listener counting(std::vector<VChange>& into) {
    return makeListener([&into](const VChange& c) { into.push_back(c); });
  }
  RecordBytes children(std::initializer_list<int64_t> ids) {
    RecordBytes b;
    b.field(1025).varint(ids.size() + 1);
    for (int64_t id : ids) b.ref(id);
    return b;
  }
  // ViewRails read as values; each rails value heard goes into `into`
  // until the returned stop is called.
  auto hearRails(std::vector<std::shared_ptr<VViewRails>>& into) {
    registry.holderRecordsAreValues("ViewRails");
    return registry.onHolder<VViewRails>(
        "ViewRails", [] { return std::make_shared<VViewRails>(); },
        [&into](int64_t, const std::shared_ptr<VViewRails>& r) { into.push_back(r); });
  }

  VRegistry& registry = VRegistry::instance();
  std::vector<int64_t> refreshes;
};

TEST_F(RegistryTest, WholeRecordsResolveReferencesInAnyOrder) {
  std::vector<VChange> heard;
  registry.watchAt(key(kButton, 3), counting(heard));
  apply(WireMessage()
            .whole(kComposite, 1, 1, children({3, 4}))
            .whole(kButton, 3, 1, RecordBytes().field(325).string("OK"))
            .whole(kLabel, 4, 1));
  auto composite = at<VComposite>(kComposite, 1);
  ASSERT_TRUE(composite && composite->children);
  ASSERT_EQ(composite->children->size(), 2u);
  auto button = at<VButton>(kButton, 3);
  EXPECT_EQ((*composite->children)[0], button);
  EXPECT_EQ(button->text, u"OK");
  EXPECT_EQ(button->version, 2);
  EXPECT_EQ(heard.size(), 1u);
  EXPECT_EQ(registry.referrersOf(key(kButton, 3)), std::vector<int64_t>{key(kComposite, 1)});
  EXPECT_TRUE(refreshes.empty());
}

TEST_F(RegistryTest, WholeRecordsUnderTheGate) {
  apply(WireMessage().whole(kButton, 3, 5, RecordBytes().field(325).string("a").field(324).byte(1)));
  auto button = at<VButton>(kButton, 3);
  apply(WireMessage().whole(kButton, 3, 5, RecordBytes().field(325).string("b")));
  EXPECT_EQ(button->text, u"a");  // same version: ignored
  apply(WireMessage().whole(kButton, 3, 6, RecordBytes().field(325).string("c")));
  EXPECT_EQ(at<VButton>(kButton, 3), button);  // the same object, reset and refilled
  EXPECT_EQ(button->text, u"c");
  EXPECT_EQ(button->selection, std::nullopt);  // reset: absent, not false
  EXPECT_EQ(button->version, 6);
}

TEST_F(RegistryTest, ChangesMergeOrAskForTheWidget) {
  apply(WireMessage().whole(kButton, 17, 5, RecordBytes().field(325).string("a")));
  std::vector<VChange> heard;
  registry.watchAt(key(kButton, 17), counting(heard));
  apply(WireMessage().change(kButton, 17, 6, 1, RecordBytes().field(324).byte(1)));
  auto button = at<VButton>(kButton, 17);
  EXPECT_EQ(button->selection, true);
  EXPECT_EQ(button->text, u"a");
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_TRUE(heard[0].touches(324));
  EXPECT_FALSE(heard[0].touches(325));

  // Base 4 against applied 6: dropped, counted, and the widget asked for again.
  const int64_t recoveries = DeliveryGate::current().recoveries();
  apply(WireMessage().change(kButton, 17, 8, 4, RecordBytes().field(325).string("x")));
  EXPECT_EQ(button->text, u"a");
  EXPECT_EQ(refreshes, std::vector<int64_t>{17});
  EXPECT_EQ(DeliveryGate::current().recoveries(), recoveries + 1);

  // A change for a key never entered does nothing at all; for a watched one it asks.
  refreshes.clear();
  apply(WireMessage().change(kButton, 99, 1, 0));
  EXPECT_TRUE(refreshes.empty());
  registry.watchAt(key(kButton, 98), counting(heard));
  apply(WireMessage().change(kButton, 98, 1, 0));
  EXPECT_EQ(refreshes, std::vector<int64_t>{98});
}

TEST_F(RegistryTest, MissingReferencesAskForTheIdThenTheRecord) {
  apply(WireMessage().whole(kComposite, 1, 1, children({7, 7, 3})).whole(kButton, 3, 1));
  EXPECT_EQ(refreshes, (std::vector<int64_t>{7, 7, 1}));
  EXPECT_EQ(at<VComposite>(kComposite, 1)->children->size(), 1u);
}

TEST_F(RegistryTest, BadRecordsAskForTheirWidgetAndTheMessageGoesOn) {
  // Unknown field, truncated value, a wrong kind (a text where a reference list belongs).
  apply(WireMessage()
            .whole(kButton, 3, 1, RecordBytes().field(2880).ref(0))
            .whole(kButton, 4, 1, RecordBytes().field(325).varint(41).bytes({'a'}))
            .whole(kComposite, 5, 1, RecordBytes().field(1025).string("oops"))
            .whole(kLabel, 6, 1, RecordBytes().field(2945).string("fine")));
  EXPECT_EQ(refreshes, (std::vector<int64_t>{3, 4, 5}));
  EXPECT_EQ(testing::idsOf(takeFailedRecords()), (std::vector<int64_t>{3, 4, 5}));
  EXPECT_EQ(at<VLabel>(kLabel, 6)->text, u"fine");

  // The failed record left no version behind: its resend at the same version applies.
  apply(WireMessage().whole(kButton, 3, 1, RecordBytes().field(325).string("again")));
  EXPECT_EQ(at<VButton>(kButton, 3)->text, u"again");
  apply(WireMessage().whole(kButton, 3, 1, RecordBytes().field(325).string("ignored")));
  EXPECT_EQ(at<VButton>(kButton, 3)->text, u"again");
}

TEST_F(RegistryTest, ReadsStopAtTheEndOfTheMessageAndOfEachRecord) {
  // The record claims more bytes than the message has up to `end`.
  auto bytes = WireMessage().whole(kButton, 3, 1, RecordBytes().field(325).string("abc")).bytes();
  const size_t end = bytes.size() - 2;
  EXPECT_THROW(registry.applyWire(bytes, 0, end), tk::FormatError);
  EXPECT_FALSE(registry.valueAt(key(kButton, 3)));

  // A value that would run into the next record fails its own record only.
  RecordBytes cut;
  cut.field(325).varint(2 * 6 + 1).bytes({'a', 'b'});
  apply(WireMessage().whole(kButton, 4, 1, cut).whole(kLabel, 6, 1, RecordBytes().field(2945).string("next")));
  EXPECT_EQ(refreshes, std::vector<int64_t>{4});
  EXPECT_EQ(testing::idsOf(takeFailedRecords()), std::vector<int64_t>{4});
  EXPECT_EQ(at<VLabel>(kLabel, 6)->text, u"next");

  // An even type code fails the whole message.
  RecordBytes header;
  header.varint(16).zigzag(3).varint(1);
  auto even = WireMessage().record(1, header, {}).bytes();
  EXPECT_THROW(registry.applyWire(even), tk::FormatError);
}

TEST_F(RegistryTest, ListChangesSpliceTheHeldList) {
  apply(WireMessage()
            .whole(kComposite, 1, 1, children({5, 6, 7}))
            .whole(kButton, 5, 1)
            .whole(kButton, 6, 1)
            .whole(kButton, 7, 1)
            .whole(kButton, 8, 1));
  auto composite = at<VComposite>(kComposite, 1);
  RecordBytes change;
  change.field(1025).bytes({0x81, 0x80, 0x80, 0x80, 0x08, 0xE1, 0xE1, 0x05, 0x01, 0x01, 0x01, 0x11});
  apply(WireMessage().change(kComposite, 1, 2, 1, change));
  std::vector<int64_t> ids;
  for (auto& c : *composite->children) ids.push_back(c->id);
  EXPECT_EQ(ids, (std::vector<int64_t>{5, 8, 7}));

  // A splice against another list fails and asks for the composite.
  RecordBytes wrong;
  wrong.field(1025).bytes({0x81, 0x80, 0x80, 0x80, 0x08, 0x01, 0x01, 0x01, 0x01, 0x11});
  apply(WireMessage().change(kComposite, 1, 3, 1, wrong));
  EXPECT_EQ(refreshes, std::vector<int64_t>{1});
  EXPECT_EQ(testing::idsOf(takeFailedRecords()), std::vector<int64_t>{1});
}

TEST_F(RegistryTest, ItemsDescribedInPlaceAndUnheardChangesReachTheTree) {
  RecordBytes item;
  item.field(2881).string("row").endNested();
  RecordBytes tree;
  // items: one item, id 9 described inline (even form), version delta 0
  tree.field(5958).varint(2).varint(2 * 18 + 2).varint(0);
  tree.out.insert(tree.out.end(), item.out.begin(), item.out.end());
  std::vector<VChange> treeHeard;
  registry.watchAt(key(kTree, 2), counting(treeHeard));
  apply(WireMessage().whole(kTree, 2, 3, tree));
  auto treeModel = at<VTree>(kTree, 2);
  auto row = at<VTreeItem>(kTreeItem, 9);
  ASSERT_TRUE(treeModel && row && treeModel->items);
  EXPECT_EQ((*treeModel->items)[0], row);
  EXPECT_EQ(row->text, u"row");
  EXPECT_EQ(row->version, 3);
  treeHeard.clear();

  // Two changes of items nobody listens to: the tree hears once, by reference.
  apply(WireMessage()
            .change(kTreeItem, 9, 4, 1, RecordBytes().field(2881).string("a"))
            .change(kTreeItem, 9, 1, 1, RecordBytes().field(2881).string("b")));
  EXPECT_EQ(row->text, u"b");
  ASSERT_EQ(treeHeard.size(), 1u);
  EXPECT_TRUE(treeHeard[0].fromReference);
}

// Long lists are read ahead of the reader: nulls, a missing id, an item
// described in the middle and a list cut short all read as they would one
// entry at a time.
TEST_F(RegistryTest, LongListsReadAsTheirEntriesSay) {
  RecordBytes tree;
  tree.field(5958).varint(41);
  std::vector<int64_t> expected, sent;
  for (int i = 0; i < 40; ++i) {
    const int64_t id = 100 + i;
    if (i == 5) {
      tree.varint(0);  // null
    } else if (i == 21) {
      tree.varint(4 * uint64_t(id) + 2).varint(0);  // described here
      tree.restartFields().field(2881).string("inline").endNested();
      expected.push_back(id);
    } else if (i == 30) {
      tree.varint(4 * uint64_t(900) + 1);  // never sent
    } else {
      tree.varint(4 * uint64_t(id) + 1);
      sent.push_back(id);
      expected.push_back(id);
    }
  }
  RecordBytes composite;
  composite.field(1025).varint(25);
  for (int i = 0; i < 24; ++i) composite.ref(200 + i);
  WireMessage m;
  m.whole(kTree, 2, 1, tree).whole(kComposite, 3, 1, composite);
  for (const int64_t id : sent) m.whole(kTreeItem, id, 0);
  for (int i = 0; i < 24; ++i) m.whole(kButton, 200 + i, 0);
  apply(m);
  auto treeModel = at<VTree>(kTree, 2);
  ASSERT_TRUE(treeModel && treeModel->items);
  std::vector<int64_t> ids;
  for (const auto& item : *treeModel->items) ids.push_back(item->id);
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(at<VTreeItem>(kTreeItem, 121)->text, u"inline");
  EXPECT_EQ(refreshes, (std::vector<int64_t>{900, 2}));
  ASSERT_TRUE(at<VComposite>(kComposite, 3)->children);
  EXPECT_EQ(at<VComposite>(kComposite, 3)->children->size(), 24u);

  // A list that says 40 entries and ends after 20 fails its record alone.
  refreshes.clear();
  RecordBytes cut;
  cut.field(5958).varint(41);
  for (int i = 0; i < 20; ++i) cut.varint(4 * uint64_t(106 + i) + 1);
  apply(WireMessage().whole(kTree, 4, 1, cut).whole(kTreeItem, 150, 0));
  EXPECT_EQ(refreshes, std::vector<int64_t>{4});
  EXPECT_EQ(testing::idsOf(takeFailedRecords()), std::vector<int64_t>{4});
  EXPECT_NE(at<VTreeItem>(kTreeItem, 150), nullptr);
}

TEST_F(RegistryTest, DroppedChildrenLeaveOnceTheQueueHasDrained) {
  std::vector<int64_t> gone;
  registry.addGoneListener(
      std::make_shared<const std::function<void(int64_t)>>([&](int64_t id) { gone.push_back(id); }));
  apply(WireMessage()
            .whole(kComposite, 1, 1, children({3}))
            .whole(kComposite, 2, 0, children({}))
            .whole(kButton, 3, 0)
            .whole(kButton, 4, 0));
  apply(WireMessage().change(kComposite, 1, 2, 1, children({4})));
  EXPECT_TRUE(registry.valueAt(key(kButton, 3)));  // not before the queue drained
  loop().runUntilIdle();
  EXPECT_FALSE(registry.valueAt(key(kButton, 3)));
  EXPECT_EQ(gone, std::vector<int64_t>{3});

  // A dropped composite takes the models that only it referenced along; a
  // model that someone else still references stays.
  apply(WireMessage()
            .whole(kComposite, 10, 5, children({11}))
            .whole(kComposite, 11, 0, children({12, 4}))
            .whole(kButton, 12, 0));
  apply(WireMessage().change(kComposite, 10, 6, 1, children({})));
  loop().runUntilIdle();
  EXPECT_FALSE(registry.valueAt(key(kComposite, 11)));
  EXPECT_FALSE(registry.valueAt(key(kButton, 12)));
  EXPECT_TRUE(registry.valueAt(key(kButton, 4)));

  // Moved from one parent to another in one batch: it stays.
  apply(WireMessage().change(kComposite, 1, 7, 5, children({})).change(kComposite, 2, 0, 6, children({4})));
  loop().runUntilIdle();
  const auto moved = at<VButton>(kButton, 4);
  ASSERT_TRUE(moved);
  const auto from = at<VComposite>(kComposite, 1);
  const auto to = at<VComposite>(kComposite, 2);
  ASSERT_TRUE(from && from->children && to && to->children);
  EXPECT_EQ(from->version, 7);
  EXPECT_TRUE(from->children->empty());
  EXPECT_EQ(to->version, 7);
  EXPECT_EQ(*to->children, (std::vector<std::shared_ptr<VControl>>{moved}));
  EXPECT_EQ(registry.referrersOf(key(kButton, 4)), std::vector<int64_t>{key(kComposite, 2)});
  EXPECT_TRUE(refreshes.empty());
}

// A change of one reference field is reconciled against what that field
// referenced before, and keeps what the other fields still reference.
TEST_F(RegistryTest, AChangeOfOneReferenceFieldKeepsWhatTheOthersReference) {
  constexpr int64_t kBar = type::kScrollBar, kHorizontal = 4480, kVertical = 4481;
  const auto bars = [](std::optional<int64_t> horizontal, std::optional<int64_t> vertical) {
    RecordBytes b;
    if (horizontal) {
      b.field(kHorizontal).ref(*horizontal);
    } else {
      b.field(kHorizontal).varint(0);
    }
    if (vertical) {
      b.field(kVertical).ref(*vertical);
    } else {
      b.field(kVertical).varint(0);
    }
    return b;
  };
  const auto horizontalOnly = [](std::optional<int64_t> bar) {
    RecordBytes b;
    if (bar) {
      b.field(kHorizontal).ref(*bar);
    } else {
      b.field(kHorizontal).varint(0);
    }
    return b;
  };
  const auto held = [this](int64_t id) { return registry.valueAt(key(kBar, id)) != nullptr; };
  const int64_t composite = key(kComposite, 1);
  apply(WireMessage()
            .whole(kComposite, 1, 1, bars(8, 8))
            .whole(kBar, 8, 0)
            .whole(kBar, 9, 0)
            .whole(kBar, 10, 0)
            .whole(kBar, 11, 0));
  int64_t version = 1;
  const auto change = [&](const RecordBytes& fields) {
    apply(WireMessage().change(kComposite, 1, version + 1, 1, fields));
    ++version;
    loop().runUntilIdle();
  };

  change(horizontalOnly(9));  // 8 stays: the vertical bar names it
  EXPECT_TRUE(held(8));
  EXPECT_EQ(registry.referrersOf(key(kBar, 9)), std::vector<int64_t>{composite});
  change(horizontalOnly(10));  // 9 had only the horizontal field
  EXPECT_FALSE(held(9));
  EXPECT_TRUE(held(8));
  change(horizontalOnly(std::nullopt));
  EXPECT_FALSE(held(10));
  EXPECT_EQ(registry.referrersOf(key(kBar, 8)), std::vector<int64_t>{composite});

  // A bar moving from one field to the other in one change stays.
  change(bars(8, std::nullopt));
  change(bars(std::nullopt, 8));
  EXPECT_TRUE(held(8));
  EXPECT_EQ(registry.referrersOf(key(kBar, 8)), std::vector<int64_t>{composite});

  // A field read twice in one change counts as it ends.
  RecordBytes twice = horizontalOnly(11);
  twice.zigzag(0).ref(8);
  change(twice);
  EXPECT_TRUE(held(11));  // nobody let go of it: never counted
  EXPECT_TRUE(registry.referrersOf(key(kBar, 11)).empty());
  change(bars(std::nullopt, std::nullopt));
  EXPECT_FALSE(held(8));

  // What the model holds after a local edit is not what was counted: the
  // next change lets go of what the host's values referenced.
  apply(WireMessage().whole(kBar, 12, 0).whole(kBar, 13, 0));
  change(bars(12, 12));
  change(horizontalOnly(12));
  at<VComposite>(kComposite, 1)->horizontalBar = at<VScrollBar>(kBar, 13);
  change(horizontalOnly(std::nullopt));
  EXPECT_TRUE(held(12));  // still the vertical bar's
  change(bars(std::nullopt, std::nullopt));
  EXPECT_FALSE(held(12));

  // A whole record counts afresh.
  apply(WireMessage().whole(kBar, 14, 0));
  change(horizontalOnly(14));
  apply(WireMessage().whole(kComposite, 1, version + 1, bars(std::nullopt, 14)));
  ++version;
  change(bars(std::nullopt, std::nullopt));
  EXPECT_FALSE(held(14));
  EXPECT_TRUE(refreshes.empty());
}

TEST_F(RegistryTest, ADroppedModelStaysWhenANewerCopyArrived) {
  apply(WireMessage().whole(kComposite, 1, 1, children({3})).whole(kButton, 3, 0));  // both at 1
  apply(WireMessage().change(kComposite, 1, 5, 4, children({})));                    // composite 5 drops it
  EXPECT_TRUE(refreshes.empty());
  apply(WireMessage().whole(kButton, 3, 7));  // button at 7 meanwhile
  loop().runUntilIdle();
  EXPECT_TRUE(registry.valueAt(key(kButton, 3)));

  apply(WireMessage().change(kComposite, 1, 13, 8, children({3})));  // 13: held again
  apply(WireMessage().change(kComposite, 1, 14, 1, children({})));   // 14 drops it, newer than 7
  loop().runUntilIdle();
  EXPECT_FALSE(registry.valueAt(key(kButton, 3)));
}

TEST_F(RegistryTest, AModelNamedOnlyByAnUnadoptedReferenceIsKept) {
  // A tab item's control is never adopted, yet it references the control.
  RecordBytes tab;
  tab.field(576).ref(3);
  apply(WireMessage().whole(kComposite, 1, 1, children({3})).whole(kButton, 3, 0).whole(kCTabItem, 5, 0, tab));
  apply(WireMessage().change(kComposite, 1, 2, 1, children({})));
  loop().runUntilIdle();
  EXPECT_TRUE(registry.valueAt(key(kButton, 3)));
  EXPECT_EQ(registry.referrersOf(key(kButton, 3)), std::vector<int64_t>{key(kCTabItem, 5)});
}

TEST_F(RegistryTest, RegisterTakesTheNewerCopyIntoTheHeldObject) {
  std::vector<VChange> heard;
  registry.watchAt(key(kButton, 3), counting(heard));
  auto first = std::make_shared<VButton>();
  first->id = 3;
  first->version = 2;
  EXPECT_EQ(registry.registerModel(first), first);
  EXPECT_FALSE(registry.isAwaitingAt(key(kButton, 3)));
  EXPECT_TRUE(heard.empty());  // taken over from the placeholder, not told
  auto same = std::make_shared<VButton>();
  same->id = 3;
  same->version = 2;
  EXPECT_EQ(registry.registerModel(same), first);
  EXPECT_TRUE(heard.empty());
  auto newer = std::make_shared<VButton>();
  newer->id = 3;
  newer->version = 3;
  newer->text = u"new";
  EXPECT_EQ(registry.registerModel(newer), first);
  EXPECT_EQ(first->text, u"new");
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].count, -1);
}

TEST_F(RegistryTest, IdIndexAndPlaceholders) {
  auto gc = std::make_shared<VGC>();
  gc->id = 5;
  registry.registerModel(gc);
  EXPECT_FALSE(registry.nodeById(5));
  auto label = std::make_shared<VLabel>();
  label->id = 5;
  registry.registerModel(label);
  auto button = std::make_shared<VButton>();
  button->id = 5;
  registry.registerModel(button);
  EXPECT_EQ(registry.nodeById(5)->model, label);
  registry.evictAt(key(kLabel, 5));
  EXPECT_EQ(registry.nodeById(5)->model, button);
  EXPECT_FALSE(registry.valueAt(key(type::kGC, 5)));  // the GC left with the label

  const auto l = makeListener([](const VChange&) {});
  registry.watchAt(key(kButton, 40), l);
  registry.unwatchAt(key(kButton, 40), l);
  EXPECT_FALSE(registry.isAwaitingAt(key(kButton, 40)));
  registry.mountAt(key(kButton, 5), l);
  registry.unmountAt(key(kButton, 5), l);
  registry.unmountAt(key(kButton, 5), l);
  EXPECT_EQ(registry.nodeAt(key(kButton, 5))->mounts, 0);
}

TEST_F(RegistryTest, HolderRecordsAreKeptForLaterSubscribers) {
  apply(WireMessage().holder(kDisplay, 1, 2, RecordBytes().field(1795).zigzag(9)));
  std::vector<int64_t> seen;
  auto stop = registry.onHolder<VDisplay>(
      "Display", [] { return std::make_shared<VDisplay>(); },
      [&](int64_t id, const std::shared_ptr<VDisplay>& d) { seen.push_back(id * 100 + d->mainShellId.value_or(0)); });
  EXPECT_EQ(seen, std::vector<int64_t>{109});
  apply(WireMessage().holder(kDisplay, 1, 2, RecordBytes().field(1795).zigzag(4)));  // version 2 again: passed over
  apply(WireMessage().holder(kDisplay, 1, 3, RecordBytes().field(1795).zigzag(5)));
  EXPECT_EQ(seen, (std::vector<int64_t>{109, 105}));
  stop();
  // A holder of no generated class before its subscription is passed over
  // and leaves no version.
  apply(WireMessage().holder(type::kWidgetSizeBridge, 1, 1));
  std::vector<int64_t> rails;
  registry.onHolder(
      "WidgetSizeBridge", [] { return std::shared_ptr<WireReadable>(std::make_shared<VShellPopups>()); },
      [&](int64_t id, const std::shared_ptr<WireReadable>&) { rails.push_back(id); });
  EXPECT_TRUE(rails.empty());
  apply(WireMessage().holder(type::kWidgetSizeBridge, 1, 1));
  EXPECT_EQ(rails, std::vector<int64_t>{1});
}

// Headers are decoded in place, checked byte by byte only near the message's
// end: each header must read alike there and far from it (before a long
// record), and whatever the in-place decoding leaves to the checked reader
// must still apply or fail as that reader has it.
TEST_F(RegistryTest, RecordHeadersReadAlikeNearAndFarFromTheMessagesEnd) {
  struct HeaderCase {
    const char* what;
    // The record's header after its kind, and the length to send (else
    // that of the header).
    std::vector<uint8_t> header;
    std::optional<uint64_t> length;
    int64_t id;                      // of the button it describes
    std::optional<int64_t> version;  // when it applies
    const char* error;               // a part of the message when it fails
  };
  const auto header = [](uint64_t code, int64_t id, std::vector<uint8_t> delta) {
    RecordBytes h;
    h.varint(code).zigzag(id);
    h.out.insert(h.out.end(), delta.begin(), delta.end());
    return h.out;
  };
  const auto varint = [](uint64_t v) { return RecordBytes().varint(v).out; };
  const uint64_t code = 2 * kButton + 1;
  int64_t id = 100;
  for (const bool far : {false, true}) {
    const std::vector<HeaderCase> cases = {
        {"short varints", header(code, id + 1, varint(3)), std::nullopt, id + 1, 3, nullptr},
        {"a nine-byte version", header(code, id + 2, varint(uint64_t{1} << 56)), std::nullopt, id + 2, int64_t{1} << 56,
         nullptr},
        {"a ten-byte varint of a small value",
         header(code, id + 3, {0x85, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0}), std::nullopt, id + 3, 5,
         nullptr},
        {"a version beyond 64 bits", header(code, id + 4, varint(uint64_t{1} << 63)), std::nullopt, id + 4,
         std::nullopt, "a version beyond 64 bits"},
        {"an even type code", header(code - 1, id + 5, varint(1)), std::nullopt, id + 5, std::nullopt,
         "without a number"},
        {"a header past its record", header(code, id + 6, varint(1)), 1, id + 6, std::nullopt, "runs past the end"},
        {"a length past the message", header(code, id + 7, varint(1)), 1000, id + 7, std::nullopt, "runs past the end"},
        {"an unended varint", {0x91, 0x81}, std::nullopt, id + 8, std::nullopt, "runs past the end"},
        {"a three-byte version", header(code, id + 9, varint((uint64_t{1} << 21) - 1)), std::nullopt, id + 9,
         (int64_t{1} << 21) - 1, nullptr},
        {"a four-byte version", header(code, id + 10, varint((uint64_t{1} << 28) - 1)), std::nullopt, id + 10,
         (int64_t{1} << 28) - 1, nullptr},
        {"a five-byte version", header(code, id + 11, varint(uint64_t{1} << 28)), std::nullopt, id + 11,
         int64_t{1} << 28, nullptr},
    };
    id += 20;
    for (const HeaderCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (far ? ", far from the end" : ", at the end"));
      std::vector<uint8_t> bytes = {far ? uint8_t{2} : uint8_t{1}, 0, 0, 0, 1};
      const auto length = RecordBytes().varint(c.length.value_or(c.header.size())).out;
      bytes.insert(bytes.end(), length.begin(), length.end());
      bytes.insert(bytes.end(), c.header.begin(), c.header.end());
      if (far) {
        const auto after = WireMessage().whole(kButton, 99, 0, RecordBytes().field(325).string(std::string(80, 'x')));
        const auto rest = after.bytes();
        bytes.insert(bytes.end(), rest.begin() + 4, rest.end());
      }
      if (c.error) {
        try {
          registry.applyWire(bytes);
          ADD_FAILURE() << "applied";
        } catch (const std::exception& e) {
          EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
      } else {
        registry.applyWire(bytes);
        const auto button = at<VButton>(kButton, c.id);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->version, *c.version);
      }
    }
  }
}

TEST_F(RegistryTest, AnUnchangedRecordOfAValueHolderIsNotReadAgain) {
  constexpr int64_t kRails = type::kViewRails, kFolder = type::kCTabFolder;
  std::vector<std::shared_ptr<VViewRails>> seen;
  auto stop = hearRails(seen);
  int64_t version = 0;
  // The record listing `stacks`, after `models` (of version delta 0); the
  // number of records heard so far.
  const auto send = [&](std::initializer_list<int64_t> stacks, WireMessage models = {}) {
    RecordBytes r;
    r.field(6402).varint(stacks.size() + 1);
    for (const int64_t id : stacks) r.ref(id);
    apply(models.holder(kRails, 1, ++version, r));
    return seen.size();
  };
  const auto stackAt = [&](size_t i) { return seen.back()->stacks->at(i).get(); };

  EXPECT_EQ(send({5}, WireMessage().whole(kFolder, 5, 0)), 1u);
  EXPECT_EQ(send({5}), 1u) << "newer, byte for byte the same";
  EXPECT_EQ(send({5, 6}), 2u);
  EXPECT_EQ(seen.back()->stacks->size(), 1u) << "6 is not known yet";
  EXPECT_EQ(send({5, 6}), 3u) << "a reference left for later is looked up again";
  apply(WireMessage().whole(kFolder, 6, 0));
  EXPECT_EQ(send({5, 6}), 4u);
  EXPECT_EQ(stackAt(1), at<VCTabFolder>(kFolder, 6).get());
  EXPECT_EQ(send({5, 6}), 4u);

  // A GC's node is never found by id: one entered or gone since the read
  // leaves it good.
  auto gc = std::make_shared<VGC>();
  gc->id = 5;
  registry.registerModel(gc);
  EXPECT_EQ(send({5, 6}), 4u);
  registry.evictAt(key(type::kGC, 5));
  ASSERT_FALSE(registry.valueAt(key(type::kGC, 5)));
  EXPECT_EQ(send({5, 6}), 4u);
  // Any other node put or removed since has the next record read: here a
  // placeholder under a referenced id.
  const auto watching = makeListener([](const VChange&) {});
  registry.watchAt(key(kButton, 6), watching);
  EXPECT_EQ(send({5, 6}), 5u);
  registry.unwatchAt(key(kButton, 6), watching);
  EXPECT_EQ(send({5, 6}), 6u);

  // A model the last read resolved that has been replaced since.
  const auto before = at<VCTabFolder>(kFolder, 5);
  registry.evictAt(key(kFolder, 5));
  apply(WireMessage().whole(kFolder, 5, 0));
  ASSERT_NE(at<VCTabFolder>(kFolder, 5).get(), before.get());
  EXPECT_EQ(send({5, 6}), 7u);
  EXPECT_EQ(stackAt(0), at<VCTabFolder>(kFolder, 5).get());
  stop();

  // Holders of other types hear every newer record.
  int displays = 0;
  auto stopDisplays = registry.onHolder<VDisplay>(
      "Display", [] { return std::make_shared<VDisplay>(); },
      [&](int64_t, const std::shared_ptr<VDisplay>&) { ++displays; });
  apply(WireMessage().holder(kDisplay, 1, 2, RecordBytes().field(1795).zigzag(9)));
  apply(WireMessage().holder(kDisplay, 1, 3, RecordBytes().field(1795).zigzag(9)));
  EXPECT_EQ(displays, 2);
  stopDisplays();
}

// An unchanged value record is found by comparing its bytes in windows: a
// record of any length that differs in any one byte is read again.
TEST_F(RegistryTest, AValueRecordDifferingInOneByteIsReadAgainAtEveryLength) {
  constexpr int64_t kRails = type::kViewRails;
  std::vector<std::shared_ptr<VViewRails>> seen;
  auto stop = hearRails(seen);
  int64_t version = 0;
  // Places of one byte each, so that n of them make a record of n + 3 or 4.
  const auto send = [&](const std::vector<int64_t>& places) {
    RecordBytes r;
    r.field(6400).varint(places.size() + 1);
    for (const int64_t p : places) r.zigzag(p);
    apply(WireMessage().holder(kRails, 1, ++version, r));
    return seen.size();
  };
  for (size_t n = 0; n <= 300; ++n) {
    SCOPED_TRACE("places " + std::to_string(n));
    const std::vector<int64_t> same(n, 1);
    const size_t heard = send(same);
    ASSERT_EQ(send(same), heard);
    for (size_t at = 0; at < n; ++at) {
      std::vector<int64_t> changed = same;
      changed[at] = 2;
      const size_t before = seen.size();
      ASSERT_EQ(send(changed), before + 1) << "a change at " << at;
      EXPECT_EQ(seen.back()->places->at(at), 2);
      ASSERT_EQ(send(same), before + 2);
    }
  }
  stop();
}

// Versions count from the message's start: a sum of deltas beyond 64 bits
// fails alike near and far from the message's end.
TEST_F(RegistryTest, VersionsSummingBeyond64BitsFail) {
  for (const bool far : {false, true}) {
    SCOPED_TRACE(far ? "far from the end" : "at the end");
    WireMessage m;
    m.whole(kButton, 40, int64_t{1} << 62).whole(kButton, 41, int64_t{1} << 62);
    if (far) m.whole(kButton, 42, 0, RecordBytes().field(325).string(std::string(80, 'x')));
    try {
      apply(m);
      ADD_FAILURE() << "applied";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("a version beyond 64 bits"), std::string::npos) << e.what();
    }
  }
}

TEST_F(RegistryTest, StyleIndexDeltaOfAnUnshownStyledText) {
  apply(WireMessage().whole(kStyledText, 4, 1,
                            RecordBytes().field(4886).varint(6).zigzag(1).zigzag(2).zigzag(3).zigzag(4).zigzag(5)));
  std::vector<int64_t> expected = {1, 9, 3, 4, 5};
  std::vector<int64_t> delta = {kStyleIndexDeltaMarker, intListChecksum(expected), 0, 1, 1, 1, 9};
  RecordBytes change;
  change.field(4886).varint(delta.size() + 1);
  for (int64_t v : delta) change.zigzag(v);
  apply(WireMessage().change(kStyledText, 4, 2, 1, change));
  EXPECT_EQ(at<VStyledText>(kStyledText, 4)->styleIndex, expected);
}

TEST_F(RegistryTest, AFreshRegistrySharesTheGate) {
  VRegistry bench;
  bench.setRefreshSink([](int64_t) {});
  const auto bytes = WireMessage().whole(kButton, 30, 1).bytes();
  bench.applyWire(bytes);
  bench.clear();
  apply(WireMessage().change(kButton, 30, 2, 1));
  EXPECT_TRUE(refreshes.empty());  // no node here: dropped silently
  registry.watchAt(key(kButton, 30), makeListener([](const VChange&) {}));
  apply(WireMessage().change(kButton, 30, 2, 1));
  EXPECT_EQ(refreshes, std::vector<int64_t>{30});
}

TEST_F(RegistryTest, BoundsNotifiersFollowBoundsChangesUntilCleared) {
  apply(WireMessage().whole(kButton, 3, 1));
  int ticks = 0;
  const auto merged = registry.boundsChangesAt({key(kButton, 3), key(kButton, 4)});
  merged->addListener(std::make_shared<const std::function<void()>>([&] { ++ticks; }));
  apply(WireMessage().change(kButton, 3, 2, 1, RecordBytes().field(325).string("t")));
  EXPECT_EQ(ticks, 0);
  apply(WireMessage().change(kButton, 3, 3, 1, RecordBytes().field(1154).bytes({1, 2, 4, 0xC8, 1, 0x64})));
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(at<VButton>(kButton, 3)->bounds->width, 100);
  registry.clear();
  EXPECT_TRUE(registry.nodes().empty());
  // Newer than the versions the shared gate saw, so that both records apply.
  apply(WireMessage().whole(kButton, 3, 4).change(kButton, 3, 1, 1, RecordBytes().field(1154).bytes({1, 0, 0, 0, 0})));
  const auto again = at<VButton>(kButton, 3);
  ASSERT_TRUE(again && again->bounds);
  EXPECT_EQ(again->version, 5);
  EXPECT_EQ(again->bounds->width, 0);
  EXPECT_TRUE(refreshes.empty());
  EXPECT_EQ(ticks, 1);
}

TEST_F(RegistryTest, ABoundsTickOfSeveralLayoutsCallsEachUntilItLeaves) {
  apply(WireMessage().whole(kButton, 3, 1));
  std::vector<int> ticked;
  const auto one = registry.boundsChangesAt({key(kButton, 3)});
  const auto two = registry.boundsChangesAt({key(kButton, 3), key(kButton, 4)});
  const auto first = std::make_shared<const std::function<void()>>([&] { ticked.push_back(1); });
  const auto second = std::make_shared<const std::function<void()>>([&] { ticked.push_back(2); });
  const auto third = std::make_shared<const std::function<void()>>([&] { ticked.push_back(3); });
  one->addListener(first);
  two->addListener(second);
  one->addListener(third);
  const auto move = [&](int64_t version, uint8_t width) {
    apply(WireMessage().change(kButton, 3, version, 1, RecordBytes().field(1154).bytes({1, 2, 4, 0xC8, 1, width})));
  };
  move(2, 0x64);
  EXPECT_EQ(ticked, (std::vector<int>{1, 2, 3}));
  ticked.clear();
  one->removeListener(first);
  move(3, 0x65);
  EXPECT_EQ(ticked, (std::vector<int>{2, 3}));
  ticked.clear();
  two->removeListener(second);
  one->removeListener(third);
  move(4, 0x66);
  EXPECT_TRUE(ticked.empty());
  one->addListener(first);
  move(5, 0x67);
  EXPECT_EQ(ticked, std::vector<int>{1});
}

TEST(VChangeTest, InlineAndListedKeysAnswerAlike) {
  WireKeys four, five;
  for (int64_t k : {1, 2, 3, 4}) four.add(k);
  for (int64_t k : {1, 2, 3, 4, 5}) five.add(k);
  const VChange a = VChange::ofKeys(four), b = VChange::ofKeys(five);
  EXPECT_EQ(a.allKeys, std::nullopt);  // inline, not listed
  ASSERT_TRUE(b.allKeys);
  EXPECT_TRUE(a.touches(4) && b.touches(5) && !a.touches(5));
  EXPECT_TRUE(a.isOnly({1, 2, 3, 4}) && !b.isOnly({1, 2, 3, 4}));
  EXPECT_EQ(b.keys(), (std::vector<int64_t>{1, 2, 3, 4, 5}));
  EXPECT_FALSE(VChange::everyField().isOnly({}));
  EXPECT_TRUE(VChange::ofKeys(WireKeys()).isOnly({}));
  EXPECT_EQ(VChange::everyField().keys(), std::nullopt);
}

}  // namespace
}  // namespace kestrel
