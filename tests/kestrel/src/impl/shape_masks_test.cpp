#include "kestrel/src/impl/oval_masks.h"

#include <gtest/gtest.h>

#include "tests/toolkit/painting/pixels.h"

namespace kestrel::batch {
namespace {

struct Oval {
  tk::Rect rect;
  tk::Paint paint;
};

tk::Paint stroke(tk::Color c, double width) { return tk::Paint::stroke(c, width); }

// Draws the ovals through the masks (or plainly) under a transform and a clip.
tk::Surface drawn(const std::vector<Oval>& ovals, const tk::Matrix& transform, OvalMasks* masks) {
  const tk::Surface s = tk::Surface::make(96, 72);
  s.clear(tk::colors::white);
  tk::Canvas canvas(s);
  canvas.clipRect(tk::Rect::fromLTRB(3, 2, 90, 70));
  canvas.setTransform(transform);
  for (const Oval& o : ovals) {
    if (!masks || !masks->draw(canvas, o.rect, o.paint)) canvas.drawOval(o.rect, o.paint);
  }
  return s;
}

// An oval from a mask covers the pixels its own drawing covers, at any
// phase, scale, stroke and colour, also where the clip cuts it.
TEST(OvalMasks, PaintWhatEachOvalPaints) {
  const std::vector<Oval> ovals = {
      {tk::Rect::fromLTWH(0, 0, 12, 8), tk::Paint::fill(0xff2060c0)},
      {tk::Rect::fromLTWH(20.5, 10.5, 12, 8), stroke(0xffc02020, 1)},
      {tk::Rect::fromLTWH(40.25, 3.75, 17, 11), tk::Paint::fill(0x80008000)},
      {tk::Rect::fromLTWH(5.1, 30.3, 9.7, 13.2), stroke(0xff101010, 3)},
      {tk::Rect::fromLTWH(60.5, 30.5, 20, 20), stroke(0xff3070a0, 0)},    // hairline
      {tk::Rect::fromLTWH(80, 50, 30, 30), tk::Paint::fill(0xffa0a000)},  // cut by the clip
      {tk::Rect::fromLTWH(30, 40, 8, 8), tk::Paint::fill(0xff2060c0)},    // a mask used again
      {tk::Rect::fromLTWH(30, 40, 8, 8), tk::Paint::fill(0xffff8000)},
  };
  for (const tk::Matrix& m :
       {tk::Matrix::identity(), tk::Matrix::translation(0.25, 1.5), tk::Matrix{1.5, 0, 0, 1.5, 2, 3}}) {
    OvalMasks masks;
    const tk::Surface viaMasks = drawn(ovals, m, &masks), direct = drawn(ovals, m, nullptr);
    EXPECT_EQ(masks.size(), ovals.size() - 1);
    EXPECT_TRUE(tk::testing::pixelsNear(viaMasks, direct, 1));
  }
}

TEST(OvalMasks, LeaveWhatTheyCannotDrawExactly) {
  OvalMasks masks;
  const tk::Surface s = tk::Surface::make(8, 8);
  tk::Canvas canvas(s);
  const tk::Rect r = tk::Rect::fromLTWH(1, 1, 5, 5);
  tk::Paint aliased = tk::Paint::fill(0xff000000);
  aliased.isAntiAlias = false;
  tk::Paint blurred = tk::Paint::fill(0xff000000);
  blurred.maskFilter = tk::MaskFilter{2};
  EXPECT_FALSE(masks.draw(canvas, r, aliased));
  EXPECT_FALSE(masks.draw(canvas, r, blurred));
  EXPECT_FALSE(masks.draw(canvas, tk::Rect::fromLTRB(6, 6, 1, 1), tk::Paint::fill(0xff000000)));  // reversed
  EXPECT_FALSE(masks.draw(canvas, tk::Rect::fromLTWH(0, 0, 400, 4), tk::Paint::fill(0xff000000)));
  canvas.rotate(0.3);
  EXPECT_FALSE(masks.draw(canvas, r, tk::Paint::fill(0xff000000)));
  EXPECT_EQ(masks.size(), 0u);
  EXPECT_EQ(tk::testing::alphaAt(s, 3, 3), 0);
}

}  // namespace
}  // namespace kestrel::batch
