#include "kestrel/src/comm/flat_int_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include "kestrel/src/registry/v_registry.h"

namespace kestrel {
namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Checks the map against a reference map after every step of a random run of
// inserts and erases over a small key range, so that probe runs form, wrap
// around the end of the slots and are pulled back on erase.
template <class Map>
void expectSameAsReference(const std::vector<int64_t>& keyPool, unsigned seed, int steps) {
  Map map;
  std::unordered_map<int64_t, int64_t> reference;
  std::mt19937 random(seed);
  for (int step = 0; step < steps; ++step) {
    const int64_t key = keyPool[random() % keyPool.size()];
    if (random() % 3 == 0) {
      EXPECT_EQ(map.erase(key), reference.erase(key) == 1) << "erase " << key;
    } else {
      const auto [value, added] = map.tryEmplace(key);
      EXPECT_EQ(added, reference.count(key) == 0) << "insert " << key;
      *value = step;
      reference[key] = step;
    }
    ASSERT_EQ(map.size(), reference.size());
    for (const int64_t k : keyPool) {
      const int64_t* found = map.find(k);
      const auto it = reference.find(k);
      ASSERT_EQ(found != nullptr, it != reference.end()) << "key " << k << " at step " << step;
      if (found != nullptr) {
        ASSERT_EQ(*found, it->second) << "key " << k;
      }
    }
  }
  size_t visited = 0;
  map.forEach([&](int64_t k, int64_t v) {
    ++visited;
    EXPECT_EQ(reference.at(k), v);
  });
  EXPECT_EQ(visited, reference.size());
}

TEST(FlatIntMapTest, AgreesWithAReferenceMapThroughInsertsAndErases) {
  // Widget keys (type + id x 65536) of a few types, the extremes, and the
  // key that marks a free slot inside the map.
  std::vector<int64_t> keys = {0, 1, -1, kMin, std::numeric_limits<int64_t>::max(), kMin + 1};
  for (int64_t id = -20; id < 60; ++id)
    for (const int64_t type : {47, 130, 126}) keys.push_back(type + id * 65536);
  for (const unsigned seed : {1u, 2u, 3u}) {
    expectSameAsReference<FlatIntMap<int64_t>>(keys, seed, 3000);
    expectSameAsReference<FlatIntMap<int64_t, true>>(keys, seed, 3000);
  }
}

TEST(FlatIntMapTest, GrowsOnceForAReservedRunAndClears) {
  FlatIntMap<int64_t> map;
  map.reserveMore(1000);
  int64_t* first = map.tryEmplace(7).first;
  for (int64_t k = 0; k < 1000; ++k) map[k * 65536 + 130] = k;
  // No growth within the reserved room: the first slot stayed where it was.
  EXPECT_EQ(map.find(7), first);
  EXPECT_EQ(map.size(), 1001u);
  EXPECT_EQ(*map.find(999 * 65536 + 130), 999);
  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.find(7), nullptr);
  map[kMin] = 3;
  EXPECT_EQ(*map.find(kMin), 3);
  EXPECT_EQ(map.find(5), nullptr);
}

TEST(FlatIntMapTest, ClearingKeepsTheRoomAndDropsEveryValue) {
  FlatIntMap<std::shared_ptr<int>, true> map;
  const auto held = std::make_shared<int>(1);
  for (int64_t k = 0; k < 500; ++k) map[k * 65536 + 8] = held;
  map[kMin] = held;
  map.clearKeepingRoom();
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_EQ(map.find(kMin), nullptr);
  EXPECT_EQ(map.find(8), nullptr);
  // Refilled within the room it kept: no slot moves.
  std::shared_ptr<int>* first = map.tryEmplace(8).first;
  EXPECT_EQ(*first, nullptr);
  for (int64_t k = 1; k < 500; ++k) map[k * 65536 + 8] = held;
  EXPECT_EQ(map.find(8), first);
  EXPECT_EQ(map.size(), 500u);
}

TEST(KeySetTest, KeepsOrderAndMembershipAcrossItsGrowth) {
  KeySet set;
  std::vector<int64_t> order;
  for (int64_t k = 40; k > 0; --k) {
    const int64_t key = k * 65536 + 130;
    EXPECT_TRUE(set.add(key));
    EXPECT_FALSE(set.add(key));
    order.push_back(key);
    EXPECT_EQ(set.keys(), order);
  }
  for (const int64_t k : {10, 3, 40, 1}) {
    set.remove(k * 65536 + 130);
    std::erase(order, k * 65536 + 130);
    EXPECT_FALSE(set.contains(k * 65536 + 130));
  }
  set.remove(12345);  // not a member: nothing changes
  EXPECT_EQ(set.keys(), order);
  for (const int64_t k : order) EXPECT_TRUE(set.contains(k));
  EXPECT_EQ(set.size(), order.size());
}

}  // namespace
}  // namespace kestrel
