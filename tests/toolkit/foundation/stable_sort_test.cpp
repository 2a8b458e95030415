/*
 * Checks that stableSort follows the comparator and leaves elements it calls equal in the order
 * they came in. Each item carries its starting index beside its key, which the comparators ignore,
 * so a swap of equal keys shows in the result. A table of small inputs, a list of move-only
 * pointers and shuffled inputs of up to 100000 items go through the same call.
 */
#include "toolkit/foundation/stable_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tk {
namespace {

// Equality covers the tag as well as the key, so comparing two sorted lists also compares the
// order within equal keys.
struct Item {
  int key;
  int tag;  // where the item stood before the sort
  bool operator==(const Item&) const = default;
};

std::vector<Item> tagged(const std::vector<int>& keys) {
  std::vector<Item> items;
  for (int i = 0; i < static_cast<int>(keys.size()); ++i) items.push_back({keys[i], i});
  return items;
}

std::string describe(const std::vector<Item>& items) {
  std::string out;
  for (const Item& item : items) out += std::to_string(item.key) + "/" + std::to_string(item.tag) + " ";
  return out;
}

TEST(StableSort, SortsByTheKeyAndKeepsEqualKeysInTheirOrder) {
  struct Case {
    std::vector<int> keys;
    std::vector<int> tags;  // the expected order, by where each item stood
  };
  // In the fifth row the 1s stood at 1 and 3, the 2 at 4 and the 3s at 0 and 2, which gives 1, 3,
  // 4, 0, 2.
  const Case cases[] = {
      {{}, {}},
      {{7}, {0}},
      {{2, 1}, {1, 0}},
      {{1, 1, 1, 1}, {0, 1, 2, 3}},
      {{3, 1, 3, 1, 2}, {1, 3, 4, 0, 2}},
      {{5, 4, 3, 2, 1, 1}, {4, 5, 3, 2, 1, 0}},
      {{0, 9, 0, 9, 0, 9, 0}, {0, 2, 4, 6, 1, 3, 5}},
  };
  for (const Case& c : cases) {
    std::vector<Item> items = tagged(c.keys);
    stableSort(items, [](const Item& a, const Item& b) { return a.key < b.key; });
    std::vector<int> tags;
    for (const Item& item : items) tags.push_back(item.tag);
    EXPECT_EQ(tags, c.tags) << describe(items);
  }
}

TEST(StableSort, MovesElementsThatCannotBeCopied) {
  std::vector<std::unique_ptr<int>> items;
  for (const int n : {3, 1, 2, 1}) items.push_back(std::make_unique<int>(n));
  // Moving a unique_ptr leaves its int where it is, so the address tells the two equal 1s apart
  // after the sort.
  const int* firstOne = items[1].get();
  const int* secondOne = items[3].get();
  stableSort(items, [](const auto& a, const auto& b) { return *a < *b; });
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].get(), firstOne);
  EXPECT_EQ(items[1].get(), secondOne);
  EXPECT_EQ(*items[2], 2);
  EXPECT_EQ(*items[3], 3);
}

// Against a reference that is stable by construction: the items dealt into
// one bucket per key in their order, buckets taken from the first key in
// the comparator's order.
TEST(StableSort, AgreesWithBucketsOnALargeShuffledInput) {
  constexpr int kKeys = 37;
  std::mt19937 random(20261227);
  std::uniform_int_distribution<int> key(0, kKeys - 1);
  for (const int size : {2, 3, 100, 4096, 100000}) {
    std::vector<int> keys(size);
    for (int& k : keys) k = key(random);
    std::vector<Item> items = tagged(keys);
    std::vector<std::vector<Item>> buckets(kKeys);
    // Key 36 lands in bucket 0 and key 0 in bucket 36, matching the greater-than comparator below.
    for (const Item& item : items) buckets[kKeys - 1 - item.key].push_back(item);  // descending
    std::vector<Item> expected;
    for (const auto& bucket : buckets) expected.insert(expected.end(), bucket.begin(), bucket.end());

    stableSort(items, [](const Item& a, const Item& b) { return a.key > b.key; });
    EXPECT_TRUE(items == expected) << "size " << size;
  }
}

}  // namespace
}  // namespace tk
