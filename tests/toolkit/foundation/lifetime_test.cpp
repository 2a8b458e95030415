#include "toolkit/foundation/lifetime.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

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
  EXPECT_FALSE(life.watch().alive());
  EXPECT_FALSE(Lifetime::Watch().alive());
}

}  // namespace
}  // namespace tk
