// A sliding box follows its animation on paint alone: every frame of the
// slide paints it further right, and no element is built again.
#include <gtest/gtest.h>

#include "kestrel/src/impl/utils/quiet_animations.h"
#include "tests/toolkit/widgets/harness.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

constexpr tk::Color kPill = 0xffff0000;

tk::WidgetPtr slidingAt(double left, tk::Curve curve = tk::curves::easeInOut) {
  tk::BoxDecoration pill;
  pill.color = kPill;
  return tk::make<SlidingBox>(left, 20.0, pill, std::move(curve), 200'000);
}

// The first column of row 5 that shows the pill, or -1.
int pillLeft(tk::testing::Harness& harness) {
  const tk::Surface& surface = harness.view().surface();
  surface.flush();
  for (int x = 0; x < surface.width(); ++x)
    if (surface.pixel(x, 5) == kPill) return x;
  return -1;
}

TEST(QuietAnimationsTest, SlidingBoxRepaintsWithoutRebuilding) {
  tk::testing::Harness harness({120, 10});
  auto& binding = tk::WidgetsBinding::instance();
  harness.show(slidingAt(0));
  EXPECT_EQ(pillLeft(harness), 0);
  harness.view().setContent(slidingAt(60, tk::curves::linear));
  binding.pump(1'000'000);  // the update starts the slide; its first tick comes next frame
  const auto builds = harness.builds();
  binding.pump(1'000'000);
  int last = pillLeft(harness);
  EXPECT_EQ(last, 0);
  for (tk::Micros t = 1'016'000; t < 1'200'000; t += 16'000) {
    binding.pump(t);
    const int now = pillLeft(harness);
    EXPECT_GT(now, last) << t;
    last = now;
  }
  binding.pump(1'200'000);
  EXPECT_EQ(pillLeft(harness), 60);
  EXPECT_EQ(harness.builds(), builds);
  EXPECT_FALSE(binding.hasScheduledFrame());
}

TEST(QuietAnimationsTest, SlidingBoxRetargetsFromWhereItStands) {
  tk::testing::Harness harness({120, 10});
  auto& binding = tk::WidgetsBinding::instance();
  harness.show(slidingAt(0));
  harness.view().setContent(slidingAt(60));
  binding.pump(1'000'000);
  binding.pump(1'000'000);
  binding.pump(1'100'000);  // half-way in time, half-way on the ease
  EXPECT_EQ(pillLeft(harness), 30);
  harness.view().setContent(slidingAt(0));
  binding.pump(1'110'000);
  const int turned = pillLeft(harness);
  EXPECT_GT(turned, 30);  // the turn starts where the box stands, no jump back
  binding.pump(1'120'000);
  EXPECT_EQ(pillLeft(harness), turned);
  binding.pump(1'220'000);
  EXPECT_LT(pillLeft(harness), turned);
  binding.pump(1'320'000);
  EXPECT_EQ(pillLeft(harness), 0);
  EXPECT_FALSE(binding.hasScheduledFrame());
}

}  // namespace
}  // namespace kestrel
