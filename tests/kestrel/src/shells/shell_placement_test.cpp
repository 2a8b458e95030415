// Where a floating shell lies, how large it is, how a resize drag changes
// it and what the host is told, as tables of shells in areas.
#include "kestrel/src/shells/shell_placement.h"

#include <gtest/gtest.h>

namespace kestrel {
namespace {

using namespace shell_placement;
constexpr int64_t kTitle = ShellStyle::kTitle;

PlacementInput shellIn(double areaW, double areaH, int64_t style, std::optional<WireRect> bounds) {
  PlacementInput in;
  in.style.bits = style;
  in.bounds = bounds;
  in.areaWidth = areaW;
  in.areaHeight = areaH;
  return in;
}

struct PlaceCase {
  const char* name;
  PlacementInput in;
  tk::Offset position;
  double w, h;
};

TEST(ShellPlacement, PositionsAndSizesFollowTheFirstRuleThatApplies) {
  PlacementInput progress = shellIn(1000, 700, kTitle, WireRect{0, 0, 300, 100});
  progress.progress = true;
  PlacementInput framed = shellIn(1000, 700, kTitle, WireRect{5, 5, 300, 100});
  framed.framed = true;
  framed.centreIn = tk::Rect::fromLTWH(100, 100, 400, 300);
  PlacementInput moved = shellIn(1280, 800, kTitle, WireRect{100, 50, 500, 400});
  moved.localOffset = tk::Offset{-40, 3};
  PlacementInput originShifted = shellIn(1280, 800, kTitle, WireRect{300, 250, 500, 200});
  originShifted.origin = {200, 100};
  PlacementInput region = shellIn(400, 300, 0, WireRect{0, 0, 50, 50});
  region.hasRegion = true;
  PlacementInput small = shellIn(1280, 800, kTitle, WireRect{10, 10, 50, 40});
  small.minimumSize = WirePoint{100, 80};
  const PlaceCase cases[] = {
      {"centred at (0, 0)", shellIn(1280, 800, kTitle, WireRect{0, 0, 500, 400}), {390, 185}, 500, 400},
      {"at its bounds", shellIn(1280, 800, kTitle, WireRect{100, 50, 500, 400}), {100, 50}, 500, 400},
      {"kept in the area", shellIn(1280, 800, kTitle, WireRect{1000, 50, 500, 400}), {778, 50}, 500, 400},
      {"too wide", shellIn(1280, 800, kTitle, WireRect{0, 0, 3000, 400}), {1, 185}, 1278, 400},
      {"no trim at (0, 0)", shellIn(1280, 800, ShellStyle::kNoTrim, WireRect{0, 0, 50, 40}), {0, 0}, 50, 40},
      {"no bounds", shellIn(1280, 800, kTitle, std::nullopt), {440, 235}, 400, 300},
      {"empty bounds", shellIn(1280, 800, kTitle, WireRect{0, 0, 0, -5}), {540, 310}, 200, 150},
      {"progress corner", progress, {682, 552}, 300, 100},
      {"framed in its page", framed, {149, 184}, 300, 100},
      {"moved by the user", moved, {-40, 3}, 500, 400},
      {"host coordinates", originShifted, {100, 150}, 500, 200},
      {"region at (0, 0)", region, {0, 0}, 50, 50},
      {"minimum size", small, {10, 10}, 100, 80},
  };
  for (const auto& c : cases) {
    const ShellGeometry g = place(c.in);
    EXPECT_EQ(g.position, c.position) << c.name;
    EXPECT_EQ(g.w, c.w) << c.name;
    EXPECT_EQ(g.h, c.h) << c.name;
  }
}

TEST(ShellPlacement, FramesCountTheirTitleBandAndLine) {
  const ShellGeometry titled = place(shellIn(1280, 800, kTitle, WireRect{0, 0, 500, 400}));
  EXPECT_EQ(titled.e, 30);
  EXPECT_EQ(titled.K, 2);
  EXPECT_EQ(titled.S, 430);
  const ShellGeometry tool = place(shellIn(1280, 800, kTitle | ShellStyle::kTool, WireRect{0, 0, 500, 400}));
  EXPECT_EQ(tool.e, 22);
  const ShellGeometry bare = place(shellIn(1280, 800, ShellStyle::kNoTrim | kTitle, WireRect{0, 0, 500, 400}));
  EXPECT_EQ(bare.e, 0);
  EXPECT_EQ(bare.K, 0);
  PlacementInput max = shellIn(1280, 800, kTitle, WireRect{100, 50, 500, 400});
  max.maximized = true;
  max.origin = {7, 9};
  const ShellGeometry filled = place(max);
  EXPECT_EQ(filled.position, (tk::Offset{0, 0}));
  EXPECT_EQ(filled.P, 1280);
  EXPECT_EQ(report(filled, max, false), (BoundsReport{7, 9, 1280, 800, false}));
}

TEST(ShellPlacement, TheFirstReportAndTheAnswersGoOutOncePerBounds) {
  const PlacementInput in = shellIn(1280, 800, kTitle, WireRect{0, 0, 500, 400});
  EXPECT_EQ(report(place(in), in, true), (BoundsReport{390, 185, 500, 400, true}));
  EXPECT_FALSE(sizeAnswer(place(in), in, std::nullopt)) << "the size is shown as asked";

  const PlacementInput wide = shellIn(1280, 800, kTitle, WireRect{0, 0, 3000, 400});
  const ShellGeometry g = place(wide);
  const auto answer = sizeAnswer(g, wide, std::nullopt);
  ASSERT_TRUE(answer);
  EXPECT_EQ(report(g, wide, false).width, 1278);
  EXPECT_FALSE(sizeAnswer(g, wide, answer)) << "the same bounds again get no second answer";

  PlacementInput framed = shellIn(1000, 700, kTitle, WireRect{5, 5, 300, 100});
  framed.framed = true;
  const auto moved = positionAnswer(place(framed), framed, std::nullopt);
  ASSERT_TRUE(moved);
  EXPECT_FALSE(positionAnswer(place(framed), framed, moved));
  EXPECT_FALSE(positionAnswer(place(wide), wide, std::nullopt)) << "only framed dialogs";
}

struct ResizeCase {
  const char* name;
  double width;  // the shell's current width
  ResizeEdge edge;
  tk::Offset delta;
  tk::Size size;
  tk::Offset offset;
};

TEST(ShellPlacement, ResizeEdgesMoveTheOppositeEdgeNever) {
  using E = ResizeEdge;
  const ResizeCase cases[] = {
      {"left narrower", 400, E::left, {50, 0}, {350, 300}, {150, 100}},
      {"left to the minimum", 400, E::left, {400, 0}, {100, 300}, {400, 100}},
      {"right wider", 400, E::right, {30, 9}, {430, 300}, {100, 100}},
      {"bottom taller", 400, E::bottom, {9, 25}, {400, 325}, {100, 100}},
      {"top shorter", 400, E::top, {0, 40}, {400, 260}, {100, 140}},
      {"top to the minimum", 400, E::top, {0, 1000}, {400, 80}, {100, 320}},
      {"nw both", 400, E::nw, {-10, -20}, {410, 320}, {90, 80}},
      {"se both", 400, E::se, {10, 20}, {410, 320}, {100, 100}},
      {"below the minimum grows", 90, E::right, {5, 0}, {95, 300}, {100, 100}},
      {"below the minimum keeps its size", 90, E::right, {-5, 0}, {90, 300}, {100, 100}},
  };
  for (const auto& c : cases) {
    PlacementInput in = shellIn(1280, 800, kTitle | ShellStyle::kResize, WireRect{100, 100, 400, 300});
    in.minimumSize = WirePoint{100, 80};
    in.localSize = tk::Size{c.width, 300};
    const Resized r = resize(place(in), in, c.delta, c.edge);
    EXPECT_EQ(r.size, c.size) << c.name;
    EXPECT_EQ(r.offset, c.offset) << c.name;
  }
}

TEST(ShellPlacement, NotificationCardsKeepSixteenPixelsFromTheirAreasEdges) {
  struct CardCase {
    const char* name;
    double areaW, areaH;
    tk::Offset host, drawn;
  };
  const CardCase cases[] = {
      {"near the corner", 1280, 800, {5, 5}, {16, 16}},
      {"inside", 1280, 800, {300, 200}, {291, 193}},
      {"past the bottom right", 1280, 800, {1200, 780}, {1280 - 300 - 2 - 34, 800 - 100 - 2 - 30}},
      {"an area too small: the clamp's ends trade places", 200, 100, {50, 50}, {-9, -7}},
  };
  for (const auto& c : cases) {
    PlacementInput in = shellIn(c.areaW, c.areaH, 0, WireRect{int64_t(c.host.dx), int64_t(c.host.dy), 300, 100});
    const ShellGeometry g = place(in);
    EXPECT_EQ(cardPosition(g.position, in, g), c.drawn) << c.name;
  }
}

TEST(ShellPlacement, APageShellScrollsWithinTheBandBelowItsStrip) {
  const WireRect page{100, 50, 600, 500};
  struct BandCase {
    const char* name;
    double shellY, S;
    double scroll, overflow, thumbTop;
  };
  const BandCase cases[] = {
      {"at the band's top", 86, 800, 0, 336, 0},
      {"moved up by 100", -14, 800, 100, 336, 100 + (464 - 464.0 * 464 / 800) * 100 / 336},
      {"moved up too far", -500, 800, 336, 336, 586 + 464 - 464.0 * 464 / 800},
      {"fits its band", 86, 400, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const PageBand b = pageBand(page, 36, {0, 0}, {100, c.shellY}, c.S);
    EXPECT_EQ(b.band, 464) << c.name;
    EXPECT_EQ(b.overflow, c.overflow) << c.name;
    EXPECT_EQ(b.scroll, c.scroll) << c.name;
    EXPECT_DOUBLE_EQ(b.thumbTop(c.S), c.thumbTop) << c.name;
    EXPECT_EQ(b.scrolls(), c.overflow > 0) << c.name;
  }
  EXPECT_NEAR(pageBand(page, 36, {}, {100, 86}, 800).thumbLength(800), 269.12, 0.01);
  EXPECT_EQ(pageBand(page, 36, {}, {100, 86}, 100000).thumbLength(100000), PageBand::kMinThumb);
  EXPECT_EQ(pageScrollY(page, 36, 100), -14);
}

}  // namespace
}  // namespace kestrel
