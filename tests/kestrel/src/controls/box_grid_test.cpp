// The box grid against testing every box: each box that contains a point
// is among the point's candidates, in ascending order, for a field of many
// small boxes, overlapping and large ones; few boxes, or boxes without
// finite edges, are left to a scan.
#include "kestrel/src/controls/box_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace kestrel {
namespace {

std::vector<std::uint32_t> containing(const std::vector<tk::Rect>& boxes, tk::Offset p) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < boxes.size(); ++i)
    if (boxes[i].contains(p)) out.push_back(static_cast<std::uint32_t>(i));
  return out;
}

TEST(BoxGridTest, EveryBoxHoldingAPointIsACandidate) {
  std::vector<tk::Rect> boxes;
  for (int i = 0; i < 1000; ++i) boxes.push_back(tk::Rect::fromLTWH((i % 20) * 64, (i / 20) * 24, 60, 22));
  boxes.push_back(tk::Rect::fromLTWH(100, 100, 500, 300));  // over many others
  boxes.push_back(tk::Rect::fromLTWH(-30, -10, 40, 20));    // reaching past the others' corner
  boxes.push_back(tk::Rect());                              // empty: holds nothing
  BoxGrid grid;
  std::size_t fewer = 0;
  for (double y = -12; y < 1220; y += 5.5) {
    for (double x = -35; x < 1300; x += 7.25) {
      const tk::Offset p{x, y};
      std::span<const std::uint32_t> near;
      ASSERT_TRUE(grid.candidates(boxes, p, near));
      ASSERT_TRUE(std::is_sorted(near.begin(), near.end()));
      std::vector<std::uint32_t> hits;
      for (const std::uint32_t i : near)
        if (boxes[i].contains(p)) hits.push_back(i);
      ASSERT_EQ(hits, containing(boxes, p)) << x << ", " << y;
      fewer += near.size() < 16 ? 1 : 0;
    }
  }
  EXPECT_GT(fewer, 0u);
  // On the edges of boxes and cells.
  std::span<const std::uint32_t> near;
  for (const tk::Offset p : {tk::Offset{60, 5}, tk::Offset{64, 22}, tk::Offset{0, 0}, tk::Offset{1276, 1198},
                             tk::Offset{600, 400}, tk::Offset{-30, -10}}) {
    ASSERT_TRUE(grid.candidates(boxes, p, near));
    std::vector<std::uint32_t> hits;
    for (const std::uint32_t i : near)
      if (boxes[i].contains(p)) hits.push_back(i);
    EXPECT_EQ(hits, containing(boxes, p)) << p.dx << ", " << p.dy;
  }
  // Stale boxes until invalidated.
  boxes[0] = tk::Rect::fromLTWH(1250, 1200, 10, 10);
  grid.invalidate();
  ASSERT_TRUE(grid.candidates(boxes, {1255, 1205}, near));
  EXPECT_NE(std::find(near.begin(), near.end(), 0u), near.end());
}

TEST(BoxGridTest, FewOrUnboundedBoxesAreLeftToAScan) {
  std::vector<tk::Rect> few(BoxGrid::kMinBoxes - 1, tk::Rect::fromLTWH(0, 0, 10, 10));
  BoxGrid grid;
  std::span<const std::uint32_t> near;
  EXPECT_FALSE(grid.candidates(few, {5, 5}, near));
  std::vector<tk::Rect> unbounded(40, tk::Rect::fromLTWH(0, 0, 10, 10));
  unbounded[7].right = std::numeric_limits<double>::infinity();
  grid.invalidate();
  EXPECT_FALSE(grid.candidates(unbounded, {5000, 5}, near));
  std::vector<tk::Rect> empty(40, tk::Rect());
  grid.invalidate();
  ASSERT_TRUE(grid.candidates(empty, {0, 0}, near));
  EXPECT_TRUE(near.empty());
}

}  // namespace
}  // namespace kestrel
