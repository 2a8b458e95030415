#include <gtest/gtest.h>

#include <limits>
#include <numbers>

#include "toolkit/painting/path_measure.h"

namespace tk {
namespace {

TEST(Path, BoundsContainsAndTransform) {
  Path p;
  p.addRRect(RRect::fromRectAndRadius(Rect::fromLTWH(0, 0, 40, 20), Radius::circular(10)));
  EXPECT_EQ(p.getBounds(), Rect::fromLTWH(0, 0, 40, 20));
  EXPECT_TRUE(p.contains({20, 10}));
  EXPECT_FALSE(p.contains({1, 1}));  // cut off by the corner
  const Path moved = p.transform(Matrix::translation(5, 0).scaled(2, 2));
  EXPECT_EQ(moved.getBounds(), Rect::fromLTWH(5, 0, 80, 40));
}

TEST(Path, ArcToPointEndsExactlyAndBulgesTheRightWay) {
  Path p;
  p.moveTo(0, 0);
  p.arcToPoint({20, 0}, 10, false, true);  // a half circle through (10, -10)
  EXPECT_EQ(p.points().back(), Offset(20, 0));
  EXPECT_NEAR(p.getBounds().top, -10 * 4 / 3.0 * 1.0, 4);  // control points reach beyond the arc
  EXPECT_LT(p.getBounds().top, -9.9);
}

// A host may send any sweep: past a full turn the arc is the full turn (at
// most four cubic pieces), and without a finite angle it is nothing.
TEST(Path, ArcSweepsPastAFullTurnAreTheTurnAndNonFiniteOnesNothing) {
  constexpr double kTurn = 2 * std::numbers::pi;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  Path turn;
  turn.addArc(Rect::fromLTWH(0, 0, 40, 20), 0, kTurn);
  Path backTurn;
  backTurn.addArc(Rect::fromLTWH(0, 0, 40, 20), 0, -kTurn);
  const struct {
    double start, sweep;
    const Path* expected;  // nullptr: no points at all
  } cases[] = {
      {0, kTurn * 1.5, &turn}, {0, 9.98e12, &turn}, {0, 1e300, &turn},  {0, kInf, nullptr},
      {0, kNaN, nullptr},      {kNaN, 1, nullptr},  {kInf, 1, nullptr}, {0, -1e300, &backTurn},
  };
  for (const auto& c : cases) {
    Path p;
    p.addArc(Rect::fromLTWH(0, 0, 40, 20), c.start, c.sweep);
    if (c.expected == nullptr) {
      EXPECT_TRUE(p.isEmpty()) << c.start << " " << c.sweep;
    } else {
      EXPECT_EQ(p.verbs().size(), 5u) << c.sweep;  // a move and four quarter turns
      EXPECT_EQ(p.points(), c.expected->points()) << c.sweep;
    }
  }
  Path open;
  open.moveTo(0, 0);
  open.arcToPoint({kNaN, 0}, 10, false, true);  // no sweep to follow: a line as for a zero radius
  EXPECT_EQ(open.verbs().size(), 2u);
}

struct MeasureCase {
  const char* name;
  Path path;
  double length;
  double at;
  Offset position;
};

Path rect10x20() {
  Path p;
  p.addRect(Rect::fromLTWH(0, 0, 10, 20));
  return p;
}

Path circle10() {
  Path p;
  p.addOval(Rect::fromCenter({0, 0}, 20, 20));
  return p;
}

Path quad() {
  Path p;
  p.moveTo(0, 0);
  p.quadraticBezierTo(10, 0, 20, 0);  // a straight quad
  return p;
}

class Measure : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(Measure, LengthAndPosition) {
  const MeasureCase& c = GetParam();
  PathMeasure m(c.path);
  ASSERT_EQ(m.contours().size(), 1u);
  EXPECT_NEAR(m.length(), c.length, 0.02);
  const auto t = m.contours()[0].getTangentForOffset(c.at);
  ASSERT_TRUE(t);
  EXPECT_NEAR(t->position.dx, c.position.dx, 0.02);
  EXPECT_NEAR(t->position.dy, c.position.dy, 0.02);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Measure,
    ::testing::Values(MeasureCase{"rect", rect10x20(), 60, 15, {10, 5}},
                      MeasureCase{"circle", circle10(), 20 * std::numbers::pi, 5 * std::numbers::pi, {0, 10}},
                      MeasureCase{"quad", quad(), 20, 5, {5, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PathMeasure, ExtractSegmentAndContours) {
  Path p = rect10x20();
  p.moveTo(100, 0);
  p.lineTo(100, 7);
  PathMeasure m(p);
  ASSERT_EQ(m.contours().size(), 2u);
  EXPECT_TRUE(m.contours()[0].isClosed());
  EXPECT_DOUBLE_EQ(m.contours()[1].length(), 7);
  const Path piece = m.contours()[0].extractPath(5, 15);  // across the top-right corner
  EXPECT_EQ(piece.points().front(), Offset(5, 0));
  EXPECT_EQ(piece.points().back(), Offset(10, 5));
  EXPECT_NEAR(PathMeasure(piece).length(), 10, 1e-9);
  EXPECT_TRUE(m.contours()[0].extractPath(8, 3).isEmpty());
}

}  // namespace
}  // namespace tk
