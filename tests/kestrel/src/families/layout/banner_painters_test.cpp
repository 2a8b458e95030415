// The CBanner and ViewForm painters on real pixels: what each draws and
// where, and what they leave alone.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "kestrel/src/families/layout/cbanner_tessel.h"
#include "kestrel/src/families/layout/viewform_tessel.h"
#include "toolkit/painting/canvas.h"

namespace kestrel::testing {
namespace {

// A table's case prints as its name.
template <class Case>
requires requires(const Case& c) { c.name; }
// The requires clause limits this to types with a name member. GoogleTest finds it by
// argument-dependent lookup, so it has to stay in the namespace of the case types.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// kNone is what a pixel holds where the painter drew nothing. It is fully transparent, so an
// untouched pixel can't be mistaken for one painted in kGround.
constexpr tk::Color kLine = 0xFF204060, kGround = 0xFFF0F0F0, kRing = 0xFFE08000, kNone = 0;

// The inner scope destroys the canvas before the flush, so that the pixels are read only when
// drawing has ended.
tk::Surface painted(tk::CustomPainter& painter, int w, int h) {
  tk::Surface s = tk::Surface::make(w, h);
  {
    tk::Canvas canvas(s);
    painter.paint(canvas, tk::Size(w, h));
  }
  s.flush();
  return s;
}

bool blank(const tk::Surface& s) {
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x)
      if (s.pixel(x, y) != kNone) return false;
  return true;
}

// Compares all four channels, alpha included. The casts to int let a difference go negative before
// std::abs; in unsigned arithmetic it would wrap. With the default tolerance 0xF0 matches 0xF3 but
// not 0xF4.
bool near(tk::Color a, tk::Color b, int tolerance = 3) {
  for (const int shift : {0, 8, 16, 24})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
      return false;
  return true;
}

TEST(CBannerPainter, SoftensEachChannelThreeQuartersTowardsTheGroundTruncatingTowardZero) {
  struct Case {
    tk::Color line, ground, soft;
  };
  // Green and blue of the first row work like its red: 64 + 191 * 3 / 4 = 207 (0xCF) and 96 + 159
  // * 3 / 4 = 215 (0xD7). The product comes before the division; dividing first would lose more
  // and give 205 for green.
  for (const Case& c : {Case{0xFF204060, 0xFFFFFFFF, 0xFFC7CFD7},   // 32 + 223 * 3 / 4 = 199
                        Case{0xFFFFFFFF, 0xFF000000, 0xFF404040},   // 255 - 765 / 4 = 64, not 63
                        Case{0x80102030, 0x00102030, 0xFF102030}})  // the same channels, made opaque
    EXPECT_EQ(CBannerPainter::softColor(c.line, c.ground), c.soft) << std::hex << c.line;
}

TEST(CBannerPainter, PaintsNothingWithoutALineOrACurveOfTwoPoints) {
  // A curve is a flat list of x, y pairs, so {20, 0, 20} is one point and a half and can't make a
  // segment. The -1 leaves out the bottom line too, or the surface would not be blank.
  for (const auto& curve : {std::optional<std::vector<int64_t>>{}, std::optional<std::vector<int64_t>>{{20, 0, 20}}}) {
    CBannerPainter painter(curve, -1, kLine, kGround);
    EXPECT_TRUE(blank(painted(painter, 40, 40)));
  }
}

TEST(CBannerPainter, ACurveIsDrawnSharpBetweenTwoSoftCopiesAndTheBottomFadesInUpToIt) {
  // A vertical curve keeps the columns exact: 20 has the line, 19 and 21 the soft copies, 22
  // nothing. It ends at y 30, and the bottom line at 35 and the fade in the last row, 39, are
  // apart from it and from each other, so each can be sampled alone.
  CBannerPainter painter(std::vector<int64_t>{20, 0, 20, 30}, 35, kLine, kGround);
  const tk::Surface s = painted(painter, 40, 40);
  const tk::Color soft = CBannerPainter::softColor(kLine, kGround);
  EXPECT_EQ(s.pixel(20, 10), kLine);
  EXPECT_EQ(s.pixel(19, 10), soft);
  EXPECT_EQ(s.pixel(21, 10), soft);
  EXPECT_EQ(s.pixel(22, 10), kNone);
  // The bottom line across the width.
  EXPECT_EQ(s.pixel(0, 35), kLine);
  EXPECT_EQ(s.pixel(39, 35), kLine);
  // The fade along the bottom row, from 0 to the curve's start.
  EXPECT_TRUE(near(s.pixel(0, 39), kGround, 8));
  // Across only 20 pixels the red channel goes from 240 to 32, about 10 a pixel, so even the end
  // pixels are some way off the pure colours and need more than the default tolerance.
  EXPECT_TRUE(near(s.pixel(19, 39), kLine, 16));
  EXPECT_EQ(s.pixel(30, 39), kNone);
}

TEST(CBannerPainter, TheFadeReachesAtMost201PixelsLeftOfTheCurve) {
  // The fade starts at 500 - 201 = 299, which leaves 298 untouched. The curve leans right to 510
  // at the last row, so its soft copies are clear of column 499 there. Over 201 pixels a channel
  // changes by about 1 a pixel, and a tolerance of 4 is enough.
  CBannerPainter painter(std::vector<int64_t>{500, 0, 510, 9}, -1, kLine, kGround);
  const tk::Surface s = painted(painter, 520, 10);
  EXPECT_EQ(s.pixel(298, 9), kNone);
  EXPECT_TRUE(near(s.pixel(299, 9), kGround, 4));
  EXPECT_TRUE(near(s.pixel(499, 9), kLine, 4));
}

TEST(CBannerPainter, RepaintsWhenAnyInputDiffers) {
  const CBannerPainter base(std::vector<int64_t>{1, 2, 3, 4}, 5, kLine, kGround);
  // Equal inputs in a separate vector must not repaint, so the curve has to be compared by value.
  // Each painter after this one differs from base in a single argument, so a comparison that
  // forgets one input fails on its own line.
  EXPECT_FALSE(CBannerPainter(std::vector<int64_t>{1, 2, 3, 4}, 5, kLine, kGround).shouldRepaint(base));
  EXPECT_TRUE(CBannerPainter(std::vector<int64_t>{1, 2, 3, 5}, 5, kLine, kGround).shouldRepaint(base));
  EXPECT_TRUE(CBannerPainter(std::nullopt, 5, kLine, kGround).shouldRepaint(base));
  EXPECT_TRUE(CBannerPainter(std::vector<int64_t>{1, 2, 3, 4}, 6, kLine, kGround).shouldRepaint(base));
  EXPECT_TRUE(CBannerPainter(std::vector<int64_t>{1, 2, 3, 4}, 5, kRing, kGround).shouldRepaint(base));
  EXPECT_TRUE(CBannerPainter(std::vector<int64_t>{1, 2, 3, 4}, 5, kLine, kRing).shouldRepaint(base));
}

// One form on a 40 x 40 surface: highlight is the width of the ring, separator the row of its
// line, and pixels the points to sample with the exact colour expected at each.
struct ViewFormCase {
  std::string name;
  bool border;
  int64_t highlight, separator;
  std::vector<std::pair<tk::Offset, tk::Color>> pixels;
};

class ViewFormPixels : public ::testing::TestWithParam<ViewFormCase> {};

TEST_P(ViewFormPixels, PaintWhereTheHostSays) {
  const ViewFormCase& c = GetParam();
  // Border and separator share kLine while the ring gets kRing, so a sampled colour tells the ring
  // from the other two.
  ViewFormPainter painter(c.border, c.highlight, c.separator, kLine, kRing);
  const tk::Surface s = painted(painter, 40, 40);
  for (const auto& [at, colour] : c.pixels)
    EXPECT_EQ(s.pixel(static_cast<int>(at.dx), static_cast<int>(at.dy)), colour) << at.dx << "," << at.dy;
}

// In the first case row 20 reads, left to right: border at 0, ring from 1 to 3, separator from 4
// to 35, ring from 36 to 38, border at 39. In the last, a ring of 30 from each side of a form 40
// wide would have its inner edges cross. The names become test names, so they must be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewFormPixels,
    ::testing::Values(ViewFormCase{"BorderRingAndSeparator",
                                   true,
                                   3,
                                   20,
                                   {{{0, 10}, kLine},
                                    {{39, 10}, kLine},
                                    {{10, 0}, kLine},
                                    {{10, 39}, kLine},
                                    {{1, 10}, kRing},
                                    {{3, 10}, kRing},
                                    {{10, 38}, kRing},
                                    {{4, 10}, kNone},
                                    {{3, 20}, kRing},  // the ring, where the separator starts after it
                                    {{4, 20}, kLine},
                                    {{35, 20}, kLine},
                                    {{36, 20}, kRing}}},
                      // The ring needs the border; the separator then runs from 3 to w - 2.
                      ViewFormCase{"HighlightWithoutBorder",
                                   false,
                                   3,
                                   20,
                                   {{{1, 10}, kNone},
                                    {{0, 10}, kNone},
                                    {{2, 20}, kNone},
                                    {{3, 20}, kLine},
                                    {{37, 20}, kLine},
                                    {{38, 20}, kNone}}},
                      ViewFormCase{
                          "NothingAtAll", false, 0, -1, {{{0, 0}, kNone}, {{20, 20}, kNone}, {{39, 39}, kNone}}},
                      // Wider than half the form: the ring fills it rather than turning inside out.
                      ViewFormCase{"RingWiderThanTheForm", true, 30, -1, {{{20, 20}, kRing}, {{2, 20}, kRing}}}),
    [](const auto& info) { return info.param.name; });

TEST(ViewFormPainter, RepaintsWhenAnyInputDiffers) {
  const ViewFormPainter base(true, 3, 20, kLine, kRing);
  EXPECT_FALSE(ViewFormPainter(true, 3, 20, kLine, kRing).shouldRepaint(base));
  // Each of these changes one argument of base, in constructor order. The braced list lives as
  // long as the loop, so taking its elements by reference is sound.
  for (const ViewFormPainter& other :
       {ViewFormPainter(false, 3, 20, kLine, kRing), ViewFormPainter(true, 2, 20, kLine, kRing),
        ViewFormPainter(true, 3, 21, kLine, kRing), ViewFormPainter(true, 3, 20, kGround, kRing),
        ViewFormPainter(true, 3, 20, kLine, kGround)})
    EXPECT_TRUE(other.shouldRepaint(base));
}

}  // namespace
}  // namespace kestrel::testing
