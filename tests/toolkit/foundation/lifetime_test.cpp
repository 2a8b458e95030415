/*
 * Checks that a Lifetime tells callbacks wrapped by guard() and watches from watch() whether it
 * still lives. Both may outlast it and go dead once it is destroyed or ended by hand. Slots are
 * reused by later lifetimes, so the tests also hold old watches against new owners, on one thread
 * and across several.
 */
#include "toolkit/foundation/lifetime.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

namespace tk {
namespace {

TEST(Lifetime, GuardedCallbackRunsOnlyWhileTheOwnerLives) {
  int calls = 0;
  std::function<void(int)> callback;
  Lifetime::Watch watch;
  {
    Lifetime life;
    callback = life.guard([&calls](int n) { calls += n; });
    watch = life.watch();
    callback(2);
    EXPECT_TRUE(watch.alive());
  }
  // Must do nothing: calls stays at the 2 added inside the block instead of reaching 7.
  callback(5);
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(watch.alive());
}

TEST(Lifetime, EndStopsCallbacksBeforeTheOwnerDies) {
  Lifetime life;
  int calls = 0;
  auto callback = life.guard([&calls] { ++calls; });
  life.end();
  callback();
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(life.alive());
  // A watch taken after the end starts out dead, just like one that never had a lifetime.
  EXPECT_FALSE(life.watch().alive());
  EXPECT_FALSE(Lifetime::Watch().alive());
}

TEST(Lifetime, AWatchOfAReusedSlotStaysDead) {
  // Ended lifetimes free their slots, and new ones take them again.
  std::vector<Lifetime::Watch> old;
  // Each round frees its 50 lifetimes at the end, so the next can take the same slots while old
  // still holds their watches, 150 of them after the last round.
  for (int round = 0; round < 3; ++round) {
    std::vector<std::unique_ptr<Lifetime>> lives;
    for (int i = 0; i < 50; ++i) lives.push_back(std::make_unique<Lifetime>());
    std::vector<Lifetime::Watch> now;
    for (const auto& life : lives) now.push_back(life->watch());
    // A copy follows the lifetime and not the watch it was copied from, so ending the lifetime
    // must show in both.
    const Lifetime::Watch copy = now.front();
    for (const auto& watch : old) EXPECT_FALSE(watch.alive());
    for (const auto& watch : now) EXPECT_TRUE(watch.alive());
    lives.front()->end();
    EXPECT_FALSE(copy.alive());
    EXPECT_FALSE(now.front().alive());
    EXPECT_TRUE(now.back().alive());
    old.insert(old.end(), now.begin(), now.end());
  }
  for (const auto& watch : old) EXPECT_FALSE(watch.alive());
}

TEST(Lifetime, AGuardedMemberCallbackIsTwoIntegersAndAPointer) {
  // Small and trivially copyable, so std::function holds it in place.
  struct Owner {
    Lifetime life;
    int calls = 0;
  } owner;
  auto guarded = owner.life.guard([&owner] { ++owner.calls; });
  static_assert(std::is_trivially_copyable_v<Lifetime::Watch>);
  static_assert(std::is_trivially_copyable_v<decltype(guarded)>);
  // With 8-byte pointers the limit is 16 bytes: 8 for the captured reference, which leaves 8 for
  // the watch.
  static_assert(sizeof(guarded) <= 2 * sizeof(void*));
  std::function<void()> callback = guarded;
  callback();
  owner.life.end();
  callback();
  EXPECT_EQ(owner.calls, 1);
}

TEST(Lifetime, LifetimesMayBeMadeEndedAndWatchedOnAnyThread) {
  std::vector<std::unique_ptr<Lifetime>> lives;
  std::vector<Lifetime::Watch> watches;
  std::thread maker([&] {
    for (int i = 0; i < 100; ++i) lives.push_back(std::make_unique<Lifetime>());
    for (const auto& life : lives) watches.push_back(life->watch());
  });
  // Each join comes before the next thread starts, so the plain vectors are never used by two
  // threads at once.
  maker.join();
  std::thread ender([&] {
    // Resets the even indices only; from here on exactly the watches with odd indices are alive.
    for (std::size_t i = 0; i < lives.size(); i += 2) lives[i].reset();
    // The slots freed here are this thread's to reuse.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(Lifetime().alive());
  });
  ender.join();
  std::thread reader([&] {
    for (std::size_t i = 0; i < watches.size(); ++i) EXPECT_EQ(watches[i].alive(), i % 2 == 1) << i;
  });
  reader.join();
  // The threads that ended left their free slots for this one.
  std::vector<std::unique_ptr<Lifetime>> more;
  for (int i = 0; i < 100; ++i) more.push_back(std::make_unique<Lifetime>());
  // Even if the 100 new lifetimes took over freed slots, the even watches must still read dead.
  for (std::size_t i = 0; i < watches.size(); ++i) EXPECT_EQ(watches[i].alive(), i % 2 == 1) << i;
  for (const auto& life : more) EXPECT_TRUE(life->watch().alive());
}

}  // namespace
}  // namespace tk
