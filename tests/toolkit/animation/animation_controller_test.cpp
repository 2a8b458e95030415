// The controller steps once per frame by the frame's time stamp, reaches its
// target exactly and stops asking for frames.
#include <gtest/gtest.h>

#include <vector>

#include "tests/toolkit/widgets/harness.h"
#include "toolkit/animation/animation_controller.h"

namespace tk {
namespace {

TEST(AnimationControllerTest, StepsByFrameTimeAndStops) {
  testing::Harness harness;
  auto& binding = WidgetsBinding::instance();
  AnimationController controller(200'000);
  std::vector<double> heard;
  controller.addListener([&] { heard.push_back(controller.value()); });
  controller.forward();
  EXPECT_TRUE(controller.isAnimating());
  for (Micros t : {1'000'000, 1'050'000, 1'100'000, 1'250'000}) binding.pump(t);
  EXPECT_EQ(heard, (std::vector<double>{0, 0.25, 0.5, 1}));
  EXPECT_FALSE(controller.isAnimating());
  EXPECT_FALSE(binding.hasScheduledFrame());
  // Back half-way: half the duration.
  controller.animateTo(0.5);
  binding.pump(2'000'000);
  binding.pump(2'100'000);
  EXPECT_DOUBLE_EQ(controller.value(), 0.5);
  EXPECT_FALSE(controller.isAnimating());
}

TEST(AnimationControllerTest, StoppedOrDestroyedControllersIgnoreTheirTick) {
  testing::Harness harness;
  auto& binding = WidgetsBinding::instance();
  int heard = 0;
  {
    AnimationController gone(100'000);
    gone.addListener([&] { ++heard; });
    gone.forward();
  }
  AnimationController stopped(100'000);
  stopped.addListener([&] { ++heard; });
  stopped.forward();
  stopped.stop();
  binding.pump(1'000'000);
  EXPECT_EQ(heard, 0);
  AnimationController instant(0, curves::easeInOut);
  instant.addListener([&] { ++heard; });
  instant.forward();  // no duration: at once, without a frame
  EXPECT_EQ(heard, 1);
  EXPECT_DOUBLE_EQ(instant.value(), 1);
  EXPECT_DOUBLE_EQ(curves::easeInOut(0.5), 0.5);
}

}  // namespace
}  // namespace tk
