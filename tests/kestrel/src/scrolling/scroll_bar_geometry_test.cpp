// Scroll-bar arithmetic as a table: thumb sizes, offsets, drags and presses
// over ranges that scroll, ranges that do not, and tracks shorter than the
// minimum thumb.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kestrel/src/scrolling/scroll_bar_geometry.h"

namespace kestrel {
namespace {

TEST(ScrollBarGeometryTest, ThumbSizeAndTravel) {
  struct Case {
    double track, fraction, thumb;
  };
  const Case cases[] = {
      {300, 0.5, 150}, {300, 0.01, 16},  // never below the minimum
      {10, 0.01, 10},                    // unless the track is shorter
      {16, 0.5, 16},   {300, 1.5, 300},  // the whole range is visible
      {0, 0.5, 0},     {-5, 0.5, 0},    {-5, 1.5, 0}, {std::nan(""), 0.5, 0},
  };
  for (const Case& c : cases) {
    const ScrollBarGeometry g(c.track, c.fraction, 0, 100);
    EXPECT_DOUBLE_EQ(g.thumbSize(), c.thumb) << c.track << " " << c.fraction;
  }
  EXPECT_DOUBLE_EQ(ScrollBarGeometry(300, 0.5, 0, 100).travel(), 150);
  EXPECT_DOUBLE_EQ(ScrollBarGeometry(300, 1.5, 0, 100).travel(), 0);
}

TEST(ScrollBarGeometryTest, OffsetsDragsAndValues) {
  // 100-pixel track, 20-pixel thumb, range 0 .. 80: travel 80, one value a pixel.
  const ScrollBarGeometry g(100, 0.2, 0, 80);
  struct Case {
    double value, offset;
  };
  for (const Case c : {Case{0, 0}, Case{40, 40}, Case{80, 80}, Case{120, 80}, Case{-10, 0}})
    EXPECT_DOUBLE_EQ(g.thumbOffset(c.value), c.offset) << c.value;
  EXPECT_DOUBLE_EQ(g.dragged(10, 25), 35);
  EXPECT_DOUBLE_EQ(g.dragged(70, 25), 80);
  EXPECT_DOUBLE_EQ(g.dragged(10, -25), 0);
  EXPECT_DOUBLE_EQ(g.valueAt(30), 30);
  EXPECT_DOUBLE_EQ(g.valueAt(-4), 0);
  EXPECT_DOUBLE_EQ(g.valueAt(95), 80);
  // An offset range: 10 .. 90 over the same track.
  const ScrollBarGeometry shifted(100, 0.2, 10, 90);
  EXPECT_DOUBLE_EQ(shifted.thumbOffset(50), 40);
  EXPECT_DOUBLE_EQ(shifted.valueAt(40), 50);
}

TEST(ScrollBarGeometryTest, TrackPresses) {
  const ScrollBarGeometry g(100, 0.2, 0, 80);  // value 30: thumb covers 30 .. 50
  struct Case {
    bool paging;
    double position;
    std::optional<double> target;
  };
  const Case cases[] = {
      {true, 30, std::nullopt},
      {true, 50, std::nullopt},  // the thumb's first and last pixel
      {true, 40, std::nullopt},
      {true, 70, 40},
      {true, 10, 20},
      {false, 70, 60},  // thumb start 60
      {false, 5, 0},
      {false, 99, 80},  // clamped
  };
  for (const Case& c : cases)
    EXPECT_EQ(g.pressTarget(c.paging, c.position, 30, 10), c.target) << c.paging << " " << c.position;
  EXPECT_EQ(g.pressTarget(true, 99, 75, 10), 80);  // a page past the end stops at the maximum
  EXPECT_EQ(g.pressTarget(true, 1, 5, 10), 0);
}

TEST(ScrollBarGeometryTest, StillBarsChangeNothing) {
  const ScrollBarGeometry cases[] = {
      {100, 0.2, 50, 50},  // range 0
      {100, 0.2, 60, 50},  // inverted range
      {100, 1.5, 0, 80},   // travel 0
      {10, 0.2, 0, 80},    // track shorter than the minimum thumb: travel 0
      {-3, 0.2, 0, 80},
  };
  for (const ScrollBarGeometry& g : cases) {
    EXPECT_DOUBLE_EQ(g.thumbOffset(30), 0);
    EXPECT_DOUBLE_EQ(g.dragged(30, 40), 30);
    EXPECT_EQ(g.pressTarget(true, 90, 30, 10), std::nullopt);
    EXPECT_EQ(g.pressTarget(false, 90, 30, 10), std::nullopt);
  }
  EXPECT_DOUBLE_EQ(ScrollBarGeometry(100, 0.2, 50, 50).valueAt(70), 50);
}

TEST(ScrollBarGeometryTest, ConfineToTrackNeverInvertsItsBounds) {
  struct Case {
    double value, minimum, track, confined;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {30, 16, 100, 30},
      {5, 16, 100, 16},
      {200, 16, 100, 100},
      {30, 16, 10, 10},  // track shorter than the
                         // minimum
      {30, 16, 0, 0},
      {30, 16, -4, 0},
      {30, 16, std::nan(""), 0},
      {inf, 16, 100, 100},
      {std::nan(""), 16, 100, 16},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(confineToTrack(c.value, c.minimum, c.track), c.confined) << c.value << " " << c.track;
}

TEST(ScrollBarGeometryTest, ThumbRectIsCentredAcrossTheBar) {
  EXPECT_EQ(scrollThumbRect(true, {12, 200}, 30, 50), tk::Rect::fromLTWH(2, 30, 8, 50));
  EXPECT_EQ(scrollThumbRect(false, {200, 12}, 30, 4), tk::Rect::fromLTWH(30, 2, 16, 8));
  EXPECT_EQ(scrollThumbRect(true, {12, 10}, 0, 50), tk::Rect::fromLTWH(2, 0, 8, 10));
}

}  // namespace
}  // namespace kestrel
