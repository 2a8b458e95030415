// The picture over a requested theme change: it covers the live UI until
// the answer holds the requested values (then two frames and a 250 ms fade)
// or until 3 s have passed, on the loop's fake clock.
#include "kestrel/src/app/theme_transition.h"

#include <gtest/gtest.h>

#include "kestrel/src/config/config_flags.h"
#include "tests/toolkit/widgets/harness.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

constexpr tk::Color kOld = 0xFFFF0000, kNew = 0xFF0000FF;

class ThemeTransitionTest : public ::testing::Test {
 protected:
  void show(tk::Color ground) {
    harness_.show(tk::make<ThemeTransition>(tk::make<tk::ColoredBox>(ground, tk::make<tk::SizedBox>(200.0, 100.0))));
  }
  void answer() {
    applyConfigFlags(std::make_shared<ConfigFlags>());
    harness_.pump();
  }
  // Frames until the picture is gone, 50 ms apart; how many it took.
  int framesUntilUncovered(int limit) {
    for (int frames = 0; frames < limit; ++frames) {
      if (!ThemeTransition::covering()) return frames;
      harness_.loop().advance(50'000);
      harness_.pump();
    }
    return limit;
  }

  tk::testing::Harness harness_{{200, 100}};
};

TEST_F(ThemeTransitionTest, WithoutATransitionTheRequestGoesAtOnce) {
  EXPECT_TRUE(ThemeTransition::begin([] { return true; }).isComplete());
  EXPECT_FALSE(ThemeTransition::covering());
}

TEST_F(ThemeTransitionTest, TheMatchingAnswerUncoversAfterTwoFramesAndTheFade) {
  show(kOld);
  bool requested = false;
  ASSERT_TRUE(ThemeTransition::begin([&] { return requested; }).isComplete());
  ASSERT_TRUE(ThemeTransition::covering());
  // A second request while covered goes at once and changes nothing.
  EXPECT_TRUE(ThemeTransition::begin([] { return true; }).isComplete());
  show(kNew);
  EXPECT_EQ(harness_.view().pixel(50, 50), kOld);  // the picture hides the new look

  answer();  // not yet the requested values
  EXPECT_EQ(framesUntilUncovered(20), 20);
  requested = true;
  answer();
  const int frames = framesUntilUncovered(20);
  EXPECT_GE(frames, 6);  // two frames, then 250 ms at 50 ms a frame
  EXPECT_LT(frames, 20);
  EXPECT_EQ(harness_.view().pixel(50, 50), kNew);
}

TEST_F(ThemeTransitionTest, WithoutAnAnswerThePictureGoesAfterThreeSeconds) {
  show(kOld);
  ASSERT_TRUE(ThemeTransition::begin([] { return false; }).isComplete());
  show(kNew);
  harness_.loop().advance(2'900'000);
  harness_.pump();
  EXPECT_TRUE(ThemeTransition::covering());
  harness_.loop().advance(100'000);
  harness_.pump();
  EXPECT_LT(framesUntilUncovered(20), 20);
  EXPECT_EQ(harness_.view().pixel(50, 50), kNew);
}

TEST_F(ThemeTransitionTest, DisposingWhileCoveredLeavesNothingBehind) {
  show(kOld);
  ASSERT_TRUE(ThemeTransition::begin({}).isComplete());
  harness_.show(tk::make<tk::ColoredBox>(kNew, tk::make<tk::SizedBox>(200.0, 100.0)));
  EXPECT_FALSE(ThemeTransition::covering());
  harness_.loop().advance(3'000'000);
  harness_.pump();
  EXPECT_EQ(harness_.view().pixel(50, 50), kNew);
}

}  // namespace
}  // namespace kestrel
