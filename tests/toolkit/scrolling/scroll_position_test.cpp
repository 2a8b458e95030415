// The scroll position's hand-shake with a view that measures as it lays
// out: corrections move the offset silently and make the next dimensions
// unaccepted; dimensions are accepted only once they settle; animateTo runs
// on the frame clock and a jump ends it.
#include <gtest/gtest.h>

#include <vector>

#include "tests/toolkit/widgets/harness.h"
#include "toolkit/scrolling/scroll_controller.h"

namespace tk {
namespace {

TEST(ScrollPosition, DimensionsAreAcceptedOnceTheySettle) {
  ScrollPosition p;
  int heard = 0;
  p.addListener([&] { ++heard; });
  // The first dimensions are new: not accepted.
  EXPECT_FALSE(p.applyViewportDimension(100));
  EXPECT_FALSE(p.applyContentDimensions(0, 500));
  EXPECT_TRUE(p.applyViewportDimension(100));
  EXPECT_TRUE(p.applyContentDimensions(0, 500));
  ASSERT_TRUE(p.jumpTo(300));
  EXPECT_EQ(heard, 1);

  // A correction moves the offset without a word and refuses the next
  // dimensions once; the pass after accepts them.
  p.correctBy(40);
  EXPECT_EQ(p.pixels(), 340);
  EXPECT_EQ(heard, 1);
  EXPECT_FALSE(p.applyViewportDimension(100));
  EXPECT_FALSE(p.applyContentDimensions(0, 500));
  EXPECT_TRUE(p.applyViewportDimension(100));
  EXPECT_TRUE(p.applyContentDimensions(0, 500));

  // Shrinking content clamps the offset into it, and is not accepted then.
  EXPECT_FALSE(p.applyContentDimensions(0, 200));
  EXPECT_EQ(p.pixels(), 200);
  EXPECT_TRUE(p.applyContentDimensions(0, 200));
  // A new viewport size is not accepted the first time either.
  EXPECT_FALSE(p.applyViewportDimension(80));
  EXPECT_TRUE(p.applyViewportDimension(80));
  EXPECT_EQ(heard, 1);
}

TEST(ScrollPosition, AnimateToRunsOnTheFrameClockAndAJumpEndsIt) {
  testing::Harness h;
  ScrollPosition p;
  p.applyViewportDimension(100);
  p.applyContentDimensions(0, 1000);
  std::vector<double> seen;
  p.addListener([&] { seen.push_back(p.pixels()); });
  p.animateTo(400, 100'000);
  EXPECT_TRUE(p.isAnimating());
  for (int i = 0; i < 8; ++i) {
    h.loop().advance(20'000);
    h.pump();
  }
  EXPECT_FALSE(p.isAnimating());
  EXPECT_EQ(p.pixels(), 400);
  ASSERT_GE(seen.size(), 3u);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);

  // Past the extent it stops at the end; a jump midway stops it there.
  p.animateTo(5000, 100'000);
  h.loop().advance(20'000);
  h.pump();
  h.loop().advance(20'000);
  h.pump();
  EXPECT_TRUE(p.isAnimating());
  p.jumpTo(100);
  EXPECT_FALSE(p.isAnimating());
  for (int i = 0; i < 8; ++i) {
    h.loop().advance(20'000);
    h.pump();
  }
  EXPECT_EQ(p.pixels(), 100);
  p.animateTo(5000, 100'000);
  for (int i = 0; i < 8; ++i) {
    h.loop().advance(20'000);
    h.pump();
  }
  EXPECT_EQ(p.pixels(), 1000);
}

}  // namespace
}  // namespace tk
