/*
 * Checks which listeners a notification reaches when the list changes during a round, when a value
 * is set again unchanged, and when several sources are merged. A listener is removed by the id
 * that addListener returned for it.
 */
#include "toolkit/foundation/listenable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tk {
namespace {

using ::testing::ElementsAre;

TEST(Listenable, ListenersRemovedWhileNotifyingAreSkippedAndAddedOnesWaitForTheNextRound) {
  ChangeNotifier notifier;
  std::vector<std::string> calls;
  // The first listener captures both ids by reference, so they may be filled in after it is
  // created, as long as that happens before the notification.
  ListenerId second = 0;
  ListenerId self = 0;
  self = notifier.addListener([&] {
    calls.push_back("a");
    notifier.removeListener(second);
    notifier.removeListener(self);
    notifier.addListener([&] { calls.push_back("late"); });
  });
  second = notifier.addListener([&] { calls.push_back("b"); });
  notifier.addListener([&] { calls.push_back("c"); });
  notifier.notifyListeners();
  EXPECT_THAT(calls, ElementsAre("a", "c"));
  calls.clear();
  notifier.notifyListeners();
  // The first listener removed itself, so it adds no second "late"; the one it did add comes after
  // "c", in order of adding.
  EXPECT_THAT(calls, ElementsAre("c", "late"));
  notifier.removeListener(12345);  // unknown ids are ignored
}

TEST(Listenable, ValueNotifierNotifiesOnlyForADifferentValue) {
  ValueNotifier<double> scale(1.0);
  int calls = 0;
  scale.addListener([&] { ++calls; });
  scale.setValue(1.0);
  scale.setValue(0.75);
  scale.setValue(0.75);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(scale.value(), 0.75);
}

TEST(Listenable, MergedListenableFollowsEveryPartUntilRemoved) {
  ValueNotifier<int> a(0);
  ChangeNotifier b;
  // Built from pointers, so a and b have to outlive it; being declared earlier, they do.
  const auto merged = mergeListenables({&a, &b});
  int calls = 0;
  const ListenerId id = merged->addListener([&] { ++calls; });
  a.setValue(1);
  b.notifyListeners();
  EXPECT_EQ(calls, 2);
  merged->removeListener(id);
  a.setValue(2);
  b.notifyListeners();
  EXPECT_EQ(calls, 2);
  // Removing the merged listener also has to take the forwarding listener off the parts.
  EXPECT_FALSE(b.hasListeners());
}

}  // namespace
}  // namespace tk
