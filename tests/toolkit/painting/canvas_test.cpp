/*
 * Draws small scenes through Canvas and checks the pixels that result, either one pixel against a
 * colour or a whole surface against a reference drawing. Tables of named cases drive the
 * parameterised tests: a case's function draws on a fresh canvas, which is then ended or unwound
 * before the pixels are read. The remaining tests cover state handling, blur, recorded pictures,
 * images and surface reuse. Two groups guard shortcuts, direct mask fills and the skipped clear,
 * by demanding the same bytes as the plain route gives.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "tests/toolkit/painting/pixels.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/painting/cairo_util.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/image_blit.h"
#include "toolkit/painting/picture.h"

namespace tk {
namespace {

using testing::alphaAt;
using testing::colorNear;

constexpr Color red = 0xffff0000;
constexpr Color blue = 0xff0000ff;
constexpr Color white = 0xffffffff;

// One drawing and the device pixel to look at. Pixel x spans x to x + 1 with its centre at x +
// 0.5, which decides the edge cases. Expected colours are ARGB with straight alpha: half-covered
// red is 0x80ff0000, and 0 is an untouched pixel.
struct PixelCase {
  const char* name;
  std::function<void(Canvas&)> draw;
  int x, y;
  Color expected;
  int tolerance = 2;
};

class CanvasPixels : public ::testing::TestWithParam<PixelCase> {};

TEST_P(CanvasPixels, PixelHasExpectedColor) {
  const PixelCase& c = GetParam();
  const Surface s = Surface::make(40, 40);
  {
    Canvas canvas(s);
    c.draw(canvas);
  }
  EXPECT_TRUE(colorNear(s, c.x, c.y, c.expected, c.tolerance));
}

Paint strokePaint(Color c, double w) { return Paint::stroke(c, w); }

// A width of 0 means a hairline. Scaled by 4, y = 20.5 / 4 lands on 20.5, the centre of pixel row
// 20, so a line one pixel wide fills that row and leaves row 21 empty.
void drawHairline(Canvas& c) {
  c.scale(4);
  c.drawLine({0, 20.5 / 4}, {10, 20.5 / 4}, strokePaint(blue, 0));
}

// Inside the rect the destination is scaled by the source alpha, 128 of 255. Cairo's own dest-in
// operator is unbounded and would also erase what lies outside the shape, so the case at (30,30)
// checks that the red there survives.
void drawDstIn(Canvas& c) {
  c.drawColor(red);
  Paint p = Paint::fill(colorWithAlpha(0, 128));
  p.blendMode = BlendMode::dstIn;
  c.drawRect(Rect::fromLTWH(0, 0, 20, 20), p);
}

// Red covers only the left half, while the blue rect covers everything. The source shows only
// where the destination has alpha, so pixel 30 stays empty although the blue rect lies over it.
void drawSrcIn(Canvas& c) {
  c.drawRect(Rect::fromLTWH(0, 0, 20, 40), Paint::fill(red));
  Paint p = Paint::fill(blue);
  p.blendMode = BlendMode::srcIn;
  c.drawRect(Rect::fromLTWH(0, 0, 40, 40), p);
}

const PixelCase pixelCases[] = {
    {"fillInside", [](Canvas& c) { c.drawRect(Rect::fromLTWH(10, 10, 10, 10), Paint::fill(red)); }, 15, 15, red},
    {"fillOutside", [](Canvas& c) { c.drawRect(Rect::fromLTWH(10, 10, 10, 10), Paint::fill(red)); }, 20, 15, 0},
    // A rect edge through the middle of a pixel covers half of it.
    {"halfCoveredEdge", [](Canvas& c) { c.drawRect(Rect::fromLTWH(10.5, 10, 10, 10), Paint::fill(red)); }, 10, 15,
     0x80ff0000},
    {"noAntiAliasSnaps",
     [](Canvas& c) {
       // Without anti-aliasing a pixel is filled or not by its centre: 10.5 lies left of the edge
       // at 10.6, so pixel 10 stays empty.
       Paint p = Paint::fill(red);
       p.isAntiAlias = false;
       c.drawRect(Rect::fromLTWH(10.6, 10, 10, 10), p);
     },
     10, 15, 0},
    // A 4-wide stroke centred on x = 20 covers 18..22.
    {"strokeCentred",
     [](Canvas& c) {
       c.drawLine({20, 0}, {20, 40}, strokePaint(blue, 4));
     },
     18, 20, blue},
    {"strokeOutside",
     [](Canvas& c) {
       c.drawLine({20, 0}, {20, 40}, strokePaint(blue, 4));
     },
     22, 20, 0},
    // A hairline stays one device pixel wide under a 4x scale.
    {"hairlineCentre", drawHairline, 10, 20, blue},
    {"hairlineNeighbour", drawHairline, 10, 21, 0},
    {"circleCentre",
     [](Canvas& c) {
       c.drawCircle({20, 20}, 10, Paint::fill(red));
     },
     20, 20, red},
    {"circleCorner",
     [](Canvas& c) {
       // The centre of pixel 11 is 8.5 from the circle's centre on both axes, about 12.0 in all,
       // which is beyond the radius of 10.
       c.drawCircle({20, 20}, 10, Paint::fill(red));
     },
     11, 11, 0},
    {"translateThenScale",
     [](Canvas& c) {
       // Later transforms act inside earlier ones, so the rect covers 10 to 20 and pixel 19 is its
       // last. In the other order it would start at 20.
       c.translate(10, 10);
       c.scale(2);
       c.drawRect(Rect::fromLTWH(0, 0, 5, 5), Paint::fill(red));
     },
     19, 19, red},
    {"rotateQuarterTurn",
     [](Canvas& c) {
       c.translate(20, 20);
       c.rotate(std::numbers::pi / 2);
       c.drawRect(Rect::fromLTWH(0, 0, 10, 2), Paint::fill(red));  // now points down, left of x=20
     },
     19, 28, red},
    {"hardClipEdge",
     [](Canvas& c) {
       // The hard clip keeps pixel 10 whole, as its centre at 10.5 is inside 10.6. The tolerance
       // of 0 would show any softened edge.
       c.clipRect(Rect::fromLTWH(0, 0, 10.6, 40), ClipOp::intersect, false);
       c.drawPaint(Paint::fill(red));
     },
     10, 5, red, 0},
    {"antiAliasedClipEdge",
     [](Canvas& c) {
       c.clipRect(Rect::fromLTWH(0, 0, 10.5, 40));
       c.drawPaint(Paint::fill(red));
     },
     10, 5, 0x80ff0000},
    {"differenceClip",
     [](Canvas& c) {
       c.clipRect(Rect::fromLTWH(10, 10, 20, 20), ClipOp::difference);
       c.drawPaint(Paint::fill(red));
     },
     15, 15, 0},
    {"clipRRectCorner",
     [](Canvas& c) {
       // The pixel centre (1.5,1.5) is about 19.1 away from the corner's arc centre (15,15), more
       // than the radius of 15, so the clip removes it.
       c.clipRRect(RRect::fromRectAndRadius(Rect::fromLTWH(0, 0, 40, 40), Radius::circular(15)));
       c.drawPaint(Paint::fill(red));
     },
     1, 1, 0},
    {"drawColorFills", [](Canvas& c) { c.drawColor(blue); }, 39, 39, blue},
    // Two overlapping opaque rects in a half-opacity layer: the overlap is no darker.
    {"opacityLayerOverlap",
     [](Canvas& c) {
       c.saveLayer(std::nullopt, Paint::fill(colorWithAlpha(0, 128)));
       c.drawRect(Rect::fromLTWH(0, 0, 30, 30), Paint::fill(red));
       c.drawRect(Rect::fromLTWH(10, 10, 30, 30), Paint::fill(red));
       c.restore();
     },
     20, 20, 0x80ff0000},
    {"differenceBlend",
     [](Canvas& c) {
       c.drawColor(white);
       Paint p = Paint::fill(0xffff8000);
       // Each channel becomes the absolute difference: 255-255 = 0, 255-128 = 127 and 255-0 = 255,
       // which gives 0xff007fff.
       p.blendMode = BlendMode::difference;
       c.drawRect(Rect::fromLTWH(0, 0, 20, 20), p);
     },
     5, 5, 0xff007fff},
    {"dstInKeepsOutside", drawDstIn, 30, 30, red},
    {"dstInScalesInside", drawDstIn, 10, 10, 0x80ff0000},
    {"srcInTakesSourceColour", drawSrcIn, 10, 10, blue},
    {"srcInEmptyWhereNoDestination", drawSrcIn, 30, 10, 0},
    {"clearBlend",
     [](Canvas& c) {
       c.drawColor(red);
       Paint p;
       p.blendMode = BlendMode::clear;
       c.drawRect(Rect::fromLTWH(0, 0, 20, 20), p);
     },
     10, 10, 0},
    // Modulate multiplies: (255,128,0) * (128,255,255)/255.
    {"modulateMultiplies",
     [](Canvas& c) {
       c.drawColor(0xffff8000);
       Paint p = Paint::fill(0xff80ffff);
       p.blendMode = BlendMode::modulate;
       c.drawRect(Rect::fromLTWH(0, 0, 20, 20), p);
     },
     10, 10, 0xff808000},
    {"modulateLeavesOutside",
     [](Canvas& c) {
       c.drawColor(0xffff8000);
       Paint p = Paint::fill(0xff000000);
       p.blendMode = BlendMode::modulate;
       c.drawRect(Rect::fromLTWH(0, 0, 20, 20), p);
     },
     30, 30, 0xffff8000},
    {"colorFilterLayerGreyscale",
     [](Canvas& c) {
       Paint layer;
       layer.colorFilter = ColorFilter::greyscale();
       // The filter applies to the finished layer when restore composites it. Pure green turns
       // into a grey of 182 (0xb6), a green weight of about 0.71.
       c.saveLayer(std::nullopt, layer);
       c.drawColor(0xff00ff00);
       c.restore();
     },
     5, 5, 0xffb6b6b6},
    {"colorFilterOnPaint",
     [](Canvas& c) {
       Paint p = Paint::fill(red);
       p.colorFilter = ColorFilter::tint(blue);
       c.drawRect(Rect::fromLTWH(0, 0, 20, 20), p);
     },
     5, 5, blue},
    // Black at x=0 to white at x=40: pixel 10's centre is a quarter along.
    {"linearGradientQuarter",
     [](Canvas& c) {
       Paint p;
       // Colours are taken at pixel centres: 10.5 / 40 of 255 is about 67, or 0x43.
       p.shader = Shader::linear({{0, 0}, {40, 0}, {colors::black, white}});
       c.drawPaint(p);
     },
     10, 5, 0xff434343, 3},
    {"linearGradientClampsBeyondEnd",
     [](Canvas& c) {
       Paint p;
       p.shader = Shader::linear({{0, 0}, {20, 0}, {colors::black, white}});
       c.drawPaint(p);
     },
     30, 5, white},
    {"linearGradientRepeats",
     [](Canvas& c) {
       Paint p;
       // Pixel 20's centre at 20.5 wraps round to 0.5, and 0.5 / 20 of 255 is about 6. Clamping
       // would give white here.
       p.shader = Shader::linear({{0, 0}, {20, 0}, {colors::black, white}, {}, TileMode::repeated});
       c.drawPaint(p);
     },
     20, 5, 0xff060606, 3},
    {"radialGradientCentre",
     [](Canvas& c) {
       Paint p;
       // The pixel's centre is about 0.7 away from the gradient's centre, some 3.5% of the radius,
       // so the expected colour is not quite pure red.
       p.shader = Shader::radial({{20, 20}, 20, {red, blue}});
       c.drawPaint(p);
     },
     20, 20, 0xfff9000a, 6},
    {"radialGradientOutside",
     [](Canvas& c) {
       Paint p;
       p.shader = Shader::radial({{20, 20}, 10, {red, blue}});
       c.drawPaint(p);
     },
     0, 0, blue},
    {"evenOddHole",
     [](Canvas& c) {
       Path p;
       // The centre lies inside both rects. Even-odd counts two and leaves a hole; the next case
       // keeps the default fill type, where two rects wound the same way add up and fill.
       p.setFillType(PathFillType::evenOdd);
       p.addRect(Rect::fromLTWH(0, 0, 40, 40));
       p.addRect(Rect::fromLTWH(10, 10, 20, 20));
       c.drawPath(p, Paint::fill(red));
     },
     20, 20, 0},
    {"nonZeroNoHole",
     [](Canvas& c) {
       Path p;
       p.addRect(Rect::fromLTWH(0, 0, 40, 40));
       p.addRect(Rect::fromLTWH(10, 10, 20, 20));
       c.drawPath(p, Paint::fill(red));
     },
     20, 20, red},
    {"pathClip",
     [](Canvas& c) {
       Path tri;
       tri.addPolygon({{0, 0}, {40, 0}, {0, 40}}, true);
       c.clipPath(tri);
       c.drawPaint(Paint::fill(red));
     },
     30, 30, 0},
    {"drawImageRectScales",
     [](Canvas& c) {
       const uint8_t px[] = {255, 0, 0, 255, 0, 0, 255, 255};  // red | blue
       Paint nearest;
       // With smooth filtering the two source pixels would blend across the enlarged image. Taken
       // unfiltered, each fills 20 columns, so pixel 30 is plain blue.
       nearest.filterQuality = FilterQuality::none;
       c.drawImageRect(Image::fromRgba(2, 1, px), Rect::fromLTWH(0, 0, 2, 1), Rect::fromLTWH(0, 0, 40, 40), nearest);
     },
     30, 30, blue},
    {"imageShaderRepeats",
     [](Canvas& c) {
       const uint8_t px[] = {255, 0, 0, 255, 0, 0, 255, 255};
       Paint p;
       p.shader = Shader::image({Image::fromRgba(2, 1, px), TileMode::repeated, TileMode::repeated,
                                 Matrix::scaling(5, 5), FilterQuality::none});
       c.drawPaint(p);
     },
     22, 3, red},  // 22 / 5 = 4.4 -> image column 0 of the third tile
    {"shaderWithPaintAlpha",
     [](Canvas& c) {
       Paint p;
       // Under a shader only the alpha of the paint's colour counts: its black does not show, and
       // the red comes out at 128 of 255.
       p.color = colorWithAlpha(0, 128);
       p.shader = Shader::linear({{0, 0}, {40, 0}, {red, red}});
       c.drawRect(Rect::fromLTWH(0, 0, 20, 20), p);
     },
     10, 10, 0x80ff0000},
    {"blurredRectCentreFull",
     [](Canvas& c) {
       Paint p = Paint::fill(red);
       // The centre is 15 pixels from the nearest edge, 7.5 times the blur's sigma of 2, so it
       // keeps its full colour.
       p.maskFilter = MaskFilter{2};
       c.drawRect(Rect::fromLTWH(5, 5, 30, 30), p);
     },
     20, 20, red},
};

// The case names become test names, and GoogleTest requires these to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CanvasPixels, ::testing::ValuesIn(pixelCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Canvas, TotalTransformAndSaveRestore) {
  const Surface s = Surface::make(10, 10);
  Canvas c(s);
  c.translate(5, 7);
  c.save();
  c.scale(2, 3);
  // The scale acts in the translated space, so the offset stays at (5,7). A new canvas has a save
  // count of 1, and save raises it to 2.
  EXPECT_EQ(c.getTransform(), (Matrix{2, 0, 0, 3, 5, 7}));
  EXPECT_EQ(c.getSaveCount(), 2);
  c.restore();
  EXPECT_EQ(c.getTransform(), Matrix::translation(5, 7));
  c.restore();  // unbalanced restores are ignored
  EXPECT_EQ(c.getSaveCount(), 1);
  c.clipRect(Rect::fromLTWH(0, 0, 2, 2));
  // The clip was given in local coordinates, but the bounds come back in device pixels, moved by
  // (5,7).
  EXPECT_EQ(c.getDestinationClipBounds(), Rect::fromLTWH(5, 7, 2, 2));
}

// A scale of 0 (an animation's first frame) draws nothing and leaves the
// canvas working after restore.
TEST(Canvas, SingularTransformDrawsNothingUntilRestore) {
  const Surface s = Surface::make(10, 10);
  {
    Canvas c(s);
    c.save();
    // Cairo cannot invert such a matrix, and setting it puts a context into an error state that
    // restoring does not lift. The canvas therefore has to keep the transform it reports, here
    // scale (0,1), without handing it to Cairo.
    c.scale(0, 1);
    EXPECT_TRUE(c.drawsNothing());
    EXPECT_EQ(c.getTransform(), Matrix::scaling(0, 1));
    c.clipRect(Rect::fromLTWH(0, 0, 5, 5));
    c.drawPaint(Paint::fill(red));
    c.drawRect(Rect::fromLTWH(0, 0, 5, 5), Paint::fill(red));
    c.restore();
    EXPECT_FALSE(c.drawsNothing());
    EXPECT_TRUE(colorNear(s, 2, 2, 0));
    c.drawRect(Rect::fromLTWH(0, 0, 5, 5), Paint::fill(blue));
  }
  EXPECT_TRUE(colorNear(s, 2, 2, blue));
  EXPECT_TRUE(colorNear(s, 7, 7, 0));
}

TEST(Canvas, BlurFallsOffAcrossTheEdge) {
  const Surface s = Surface::make(60, 20);
  {
    Canvas c(s);
    Paint p = Paint::fill(colors::black);
    p.maskFilter = MaskFilter{4};
    // The rect overhangs the surface so that only its left edge matters: row 10 is 20 pixels, or 5
    // sigmas, from top and bottom. Pixel 30's centre is half a pixel inside the edge, so it gets
    // about 55% of 255, or 140, the 128 + 12 expected below.
    c.drawRect(Rect::fromLTWH(30, -10, 40, 40), p);  // edge at x = 30
  }
  // About half at the edge, nothing a few sigmas out, monotonic in between.
  EXPECT_NEAR(alphaAt(s, 30, 10), 128 + 12, 25);
  EXPECT_EQ(alphaAt(s, 12, 10), 0);
  for (int x = 18; x < 45; ++x) EXPECT_LE(alphaAt(s, x, 10), alphaAt(s, x + 1, 10)) << x;
  EXPECT_GT(alphaAt(s, 45, 10), 250);
}

// Unusable blur values draw the plain shape; a huge blurred shape in an
// unbounded recording does not allocate a raster of its size.
TEST(Canvas, BlurExtremesStaySafe) {
  const Surface s = Surface::make(10, 10);
  {
    Canvas c(s);
    Paint p = Paint::fill(red);
    p.maskFilter = MaskFilter{std::nan("")};
    c.drawRect(Rect::fromLTWH(0, 0, 5, 5), p);
    // A huge sigma still counts as a blur: the shape fades almost to nothing, unlike NaN, which
    // falls back to the sharp rect.
    p.maskFilter = MaskFilter{1e12};
    c.drawRect(Rect::fromLTWH(5, 5, 5, 5), p);
  }
  EXPECT_TRUE(colorNear(s, 2, 2, red));
  EXPECT_LT(alphaAt(s, 7, 7), 8);  // spread far and thin

  PictureRecorder recorder;
  Paint p = Paint::fill(red);
  p.maskFilter = MaskFilter{3};
  // A raster of this shape would need 4e10 pixels, about 160 GB at four bytes each. Pixel (1,1) is
  // so far from every edge that it must come out full red.
  recorder.beginRecording().drawRect(Rect::fromLTWH(-1e5, -1e5, 2e5, 2e5), p);
  EXPECT_EQ(recorder.endRecording().toImage(4, 4).pixelColor(1, 1), red);
}

TEST(Canvas, PictureReplaysAndRasterises) {
  PictureRecorder recorder;
  Canvas& rc = recorder.beginRecording();
  rc.save();
  rc.clipRect(Rect::fromLTWH(0, 0, 10, 10), ClipOp::difference);  // a recording has no bounds to subtract from
  rc.drawPaint(Paint::fill(0xff00ff00));
  rc.restore();
  rc.drawRect(Rect::fromLTWH(0, 0, 10, 10), Paint::fill(red));
  Paint layer;
  layer.colorFilter = ColorFilter::tint(blue);
  rc.saveLayer(std::nullopt, layer);
  rc.drawRect(Rect::fromLTWH(10, 0, 10, 10), Paint::fill(red));
  rc.restore();
  const Picture pic = recorder.endRecording();
  EXPECT_FALSE(recorder.isRecording());
  // Ending took the recorder out of its recording state, so a second end without a new
  // beginRecording is refused.
  EXPECT_THROW(recorder.endRecording(), StateError);

  // The scale of 2 turns 20 by 20 units into 40 by 40 pixels. Pixel (25,5) is thus at (12.5,2.5)
  // in the picture, inside the tinted layer, and pixel (5,25) lies below both rects, where the
  // green fill shows.
  const Image img = pic.toImage(20, 20, 2);
  ASSERT_EQ(img.width(), 40);
  EXPECT_EQ(img.pixelColor(5, 5), red);
  EXPECT_EQ(img.pixelColor(25, 5), blue);
  EXPECT_EQ(img.pixelColor(5, 25), 0xff00ff00u);

  const Surface s = Surface::make(40, 40);
  {
    Canvas c(s);
    // The translation also moves the replayed drawing: pixel (35,25) shows the picture's (15,5),
    // from the tinted layer.
    c.translate(20, 20);
    c.drawPicture(pic);
  }
  EXPECT_TRUE(colorNear(s, 25, 25, red));
  EXPECT_TRUE(colorNear(s, 35, 25, blue));
  EXPECT_TRUE(colorNear(s, 5, 5, 0xff00ff00));  // the unbounded fill reaches everywhere
}

TEST(Canvas, LayerSurfacesRecompositeAsImages) {
  const Surface layer = Surface::make(10, 10);
  {
    Canvas lc(layer);
    lc.drawColor(red);
  }
  const Surface screen = Surface::make(30, 10);
  Canvas c(screen);
  c.drawImage(Image::wrap(layer), {0, 0});
  const Image before = c.snapshot();
  {
    // The layer is repainted after it was composited once. The first copy, at x = 0, must stay red
    // on the screen, while the second draw picks up the new blue at half opacity.
    Canvas lc(layer);
    lc.drawColor(blue, BlendMode::src);
  }
  c.drawImage(Image::wrap(layer), {20, 0}, Paint::fill(colorWithAlpha(0, 128)));
  EXPECT_EQ(before.pixelColor(25, 5), 0u);  // the snapshot is a copy
  EXPECT_TRUE(colorNear(screen, 5, 5, red));
  EXPECT_TRUE(colorNear(screen, 25, 5, 0x800000ff));
}

TEST(Image, RgbaRoundTripAndErrors) {
  const uint8_t px[] = {10, 20, 30, 255, 200, 100, 50, 128};
  const Image img = Image::fromRgba(2, 1, px);
  // Cairo stores colours multiplied by alpha, so translucent ones lose precision: 200 at alpha 128
  // is kept as 100 and comes back as 199. Opaque pixels return exactly, hence the tolerance for
  // the second pixel only.
  const auto back = img.toRgba();
  EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 4), (std::vector<uint8_t>{10, 20, 30, 255}));
  EXPECT_NEAR(back[4], 200, 2);
  EXPECT_EQ(back[7], 128);
  // Four pixels need 16 bytes, but the array holds 8.
  EXPECT_THROW(Image::fromRgba(2, 2, px), ArgumentError);
  EXPECT_THROW(Surface::make(-1, 4), ArgumentError);
  EXPECT_THROW(Shader::linear({{0, 0}, {1, 0}, {red}}), ArgumentError);
  // Pixel reads assume 32-bit pixels: other formats are refused.
  const SurfaceHandle a8 = SurfaceHandle::adopt(cairo_image_surface_create(CAIRO_FORMAT_A8, 3, 3));
  EXPECT_THROW(Surface::share(a8.get()), ArgumentError);
}

TEST(Image, ANewSurfaceIsClearWhateverEndedSurfacesHeld) {
  // Pixels of ended surfaces may be handed to new ones of the same size:
  // those must start transparent, and never share a live surface's pixels.
  const auto allClear = [](const Surface& s) {
    // Cairo needs a flush before its pixels are read directly. The rows are stepped by the stride,
    // which may be more than four bytes times the width.
    s.flush();
    for (int y = 0; y < s.height(); ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(s.data() + static_cast<std::ptrdiff_t>(y) * s.stride());
      for (int x = 0; x < s.width(); ++x)
        if (row[x] != 0) return false;
    }
    return true;
  };
  const struct { int width, height; } sizes[] = {{40, 40}, {1280, 720}, {513, 300}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    // Each round's surface ends with the round, leaving red pixels behind that a reused block
    // would still hold.
    for (int round = 0; round < 3; ++round) {
      const Surface ended = Surface::make(size.width, size.height);
      ended.clear(red);
    }
    const Surface live = Surface::make(size.width, size.height);
    EXPECT_TRUE(allClear(live));
    live.clear(blue);
    // This one is made while the first is still alive, so it must get memory of its own, and
    // making it must not touch the blue pixels.
    const Surface next = Surface::make(size.width, size.height);
    EXPECT_TRUE(allClear(next));
    EXPECT_NE(live.data(), next.data());
    EXPECT_EQ(live.pixel(size.width - 1, size.height - 1), blue);
  }
}

// Mask fills written straight into the pixels must give Cairo's bytes.
struct MaskFillCase {
  const char* name;
  std::function<void(Canvas&)> setUp;  // transform, clip or layer before the fill
  int x, y;
  bool direct;  // whether the pixels are written without Cairo
};

// The masks are 13 by 9 and the ground is 24 by 24. At (-6,-3) only 7 columns and 6 rows land on
// it; at x = 30 none do, and that still counts as done directly. Clips on whole pixels, even of
// two boxes, keep the direct path, while soft or rounded edges leave it to Cairo.
const MaskFillCase maskFillCases[] = {
    {"plain", [](Canvas&) {}, 3, 4, true},
    {"transformIgnored", [](Canvas& c) { c.translate(5.5, -2); }, 3, 4, true},
    {"offTheTopLeft", [](Canvas&) {}, -6, -3, true},
    {"offTheBottomRight", [](Canvas&) {}, 16, 17, true},
    {"entirelyOutside", [](Canvas&) {}, 30, 2, true},
    {"partialWholePixelClip", [](Canvas& c) { c.clipRect(Rect::fromLTWH(5, 5, 6, 4), ClipOp::intersect, false); }, 3, 3,
     true},
    {"clipOfTwoBoxes", [](Canvas& c) { c.clipRect(Rect::fromLTWH(8, 0, 3, 24), ClipOp::difference, false); }, 2, 2,
     true},
    {"insideALayerWithClip",
     [](Canvas& c) {
       // The mask at (2,4) begins one pixel left of and above the layer, so a direct write has to
       // respect the layer's position as well as the clip inside it.
       c.saveLayer(Rect::fromLTWH(3, 5, 14, 12), Paint());
       c.clipRect(Rect::fromLTWH(4, 6, 9, 9), ClipOp::intersect, false);
     },
     2, 4, true},
    {"antiAliasedClip", [](Canvas& c) { c.clipRect(Rect::fromLTWH(4.5, 4.5, 6, 4)); }, 3, 3, false},
    {"roundedClip",
     [](Canvas& c) { c.clipRRect(RRect::fromRectAndRadius(Rect::fromLTWH(2, 2, 12, 10), Radius::circular(4))); }, 3, 3,
     false},
};

// Translucent, uneven pixels, so that any difference in blending shows.
Surface maskGround() {
  const Surface s = Surface::make(24, 24);
  Canvas c(s);
  c.drawColor(0x80336699, BlendMode::src);
  // The top 12 rows differ from the rest, so a mask 9 rows high at y = 4 blends over both grounds.
  c.drawRect(Rect::fromLTWH(0, 0, 24, 12), Paint::fill(0xc0ffcc00));
  return s;
}

std::vector<uint8_t> bytesOf(const Surface& s) {
  s.flush();
  return {s.data(), s.data() + static_cast<std::size_t>(s.stride()) * s.height()};
}

// Cairo's own fill of the colour through the mask, as the canvas had it drawn.
void cairoMaskFill(Canvas& canvas, const CoverageMask& mask, int x, int y, Color color) {
  cairo_t* cr = canvas.raw();
  cairo_save(cr);
  // The mask is placed in device pixels, whatever the canvas transform. Resetting the matrix
  // leaves the clip in force, and the surrounding save and restore put the transform and source
  // back.
  cairo_identity_matrix(cr);
  setSourceColor(cr, color);
  cairo_mask_surface(cr, mask.raw(), x, y);
  cairo_restore(cr);
}

class MaskFill : public ::testing::TestWithParam<MaskFillCase> {};

TEST_P(MaskFill, MatchesCairoByteForByte) {
  const MaskFillCase& c = GetParam();
  // Full, partial and no coverage; and a frame's rounded rectangle, whose
  // middle rows are covered all across.
  const CoverageMask oval = CoverageMask::render(13, 9, [](Canvas& m) {
    m.drawOval(Rect::fromLTWH(0.5, 0.3, 12, 8.2), Paint::fill(0xff000000));
    m.drawRect(Rect::fromLTWH(2, 3, 9, 1), Paint::fill(0x60000000));
  });
  const CoverageMask frame = CoverageMask::render(13, 9, [](Canvas& m) {
    m.drawRRect(RRect::fromRectAndRadius(Rect::fromLTWH(0, 0, 13, 9), Radius::circular(2.5)), Paint::fill(0xff000000));
  });
  for (const CoverageMask* mask : {&oval, &frame}) {
    // The colours run from opaque to barely visible, and the last has channel values but no alpha.
    for (const Color color : {0xff1e90ffu, 0x80ff0000u, 0x01ffffffu, 0xfe102030u, 0x7f7f7f7fu, 0x00ff00ffu}) {
      SCOPED_TRACE(std::string(mask == &oval ? "oval " : "frame ") + testing::hex(color));
      const Surface direct = maskGround(), reference = maskGround();
      {
        Canvas canvas(direct);
        c.setUp(canvas);
        // A clear colour draws nothing on either path.
        EXPECT_EQ(blitMask(canvas, *mask, c.x, c.y, color), c.direct || colorAlpha(color) == 0);
        // A case may leave a layer open, and its content reaches the surface only when it is
        // restored, so unwinding has to come before the bytes are read.
        canvas.restoreToCount(1);
      }
      {
        Canvas canvas(reference);
        c.setUp(canvas);
        cairoMaskFill(canvas, *mask, c.x, c.y, color);
        canvas.restoreToCount(1);
      }
      // When blitMask returns false it leaves the drawing to the caller, so there is nothing to
      // compare for those cases.
      if (c.direct) {
        EXPECT_EQ(bytesOf(direct), bytesOf(reference));
      }
      // The canvas takes whichever path fits and gives the same bytes.
      const Surface drawn = maskGround();
      {
        Canvas canvas(drawn);
        c.setUp(canvas);
        canvas.drawMask(*mask, c.x, c.y, Paint::fill(color));
        canvas.restoreToCount(1);
      }
      EXPECT_EQ(bytesOf(drawn), bytesOf(reference));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MaskFill, ::testing::ValuesIn(maskFillCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every opacity and channel value is rounded to the source Cairo would make.
TEST(MaskFillColors, EveryAlphaAndChannelMatchesCairo) {
  // Coverage 255, 128, 37 and 0 over a row that is covered all across.
  const CoverageMask mask = CoverageMask::render(4, 2, [](Canvas& m) {
    m.drawRect(Rect::fromLTWH(0, 0, 1, 1), Paint::fill(0xff000000));
    m.drawRect(Rect::fromLTWH(1, 0, 1, 1), Paint::fill(0x80000000));
    m.drawRect(Rect::fromLTWH(2, 0, 1, 1), Paint::fill(0x25000000));
    m.drawRect(Rect::fromLTWH(0, 1, 4, 1), Paint::fill(0xff000000));
  });
  // Each of the 256 channel values gets a two-row strip of its own, hence 512 rows. The surfaces
  // outlive the alpha loop, so later rounds blend over the results of earlier ones.
  const Surface direct = Surface::make(4, 512), reference = Surface::make(4, 512);
  for (uint32_t alpha = 0; alpha < 256; ++alpha) {
    Canvas d(direct), r(reference);
    for (uint32_t v = 0; v < 256; ++v) {
      // Red rises, green falls, and blue steps by 7, which is odd and so also reaches all 256
      // values. For v = 100 the channels are 100, 155 and 700 & 0xff = 188.
      const Color color = alpha << 24 | v << 16 | (255 - v) << 8 | ((v * 7) & 0xff);
      ASSERT_TRUE(blitMask(d, mask, 0, 2 * static_cast<int>(v), color));
      cairoMaskFill(r, mask, 0, 2 * static_cast<int>(v), color);
    }
    ASSERT_EQ(bytesOf(direct), bytesOf(reference)) << "alpha " << alpha;
  }
}

// A canvas made Cleared over stale pixels must give exactly what the same
// drawing gives on a new, clear surface: its clear is left out only when
// the first drawing is an opaque rect over every pixel.
TEST(Canvas, AClearedCanvasOverStalePixelsMatchesAClearOne) {
  const Rect all = Rect::fromLTWH(0, 0, 40, 40);
  const Color translucent = colorWithAlpha(red, 128);
  const struct {
    const char* name;
    std::function<void(Canvas&)> draw;
  } cases[] = {
      {"nothing", [](Canvas&) {}},
      {"opaque cover", [&](Canvas& c) { c.drawRect(all, Paint::fill(blue)); }},
      {"opaque cover, then more",
       [&](Canvas& c) {
         c.drawRect(Rect::fromLTWH(-5, -5, 50, 50), Paint::fill(blue));
         c.drawRect(Rect::fromLTWH(3.5, 3.5, 10, 10), Paint::fill(translucent));
       }},
      {"opaque cover, scaled",
       [](Canvas& c) {
         // Whether the rect covers everything has to be judged in device pixels: 20 units at scale
         // 2 are the full 40.
         c.scale(2);
         c.drawRect(Rect::fromLTWH(0, 0, 20, 20), Paint::fill(blue));
       }},
      {"translucent cover", [&](Canvas& c) { c.drawRect(all, Paint::fill(translucent)); }},
      {"opaque, short by half a pixel",
       [](Canvas& c) { c.drawRect(Rect::fromLTWH(0, 0, 39.5, 40), Paint::fill(blue)); }},
      {"opaque, moved off the corner",
       [&](Canvas& c) {
         // Column 0 is left uncovered, so stale green would show there if the clear were skipped.
         c.translate(1, 0);
         c.drawRect(all, Paint::fill(blue));
       }},
      {"opaque, rotated",
       [](Canvas& c) {
         c.translate(20, 20);
         // The square reaches 25 from the centre towards each corner of the surface, but the
         // corners are about 28.3 away.
         c.rotate(std::numbers::pi / 4);  // its bounds cover the corners, it does not
         c.drawRect(Rect::fromLTWH(-25, -25, 50, 50), Paint::fill(blue));
       }},
      {"opaque, clipped",
       [&](Canvas& c) {
         c.save();
         c.clipRRect(RRect::fromRectAndRadius(all, Radius(10, 10)));
         c.restore();
         // The rounded clip is gone after restore, but this one stays, so the rect fills only the
         // left half and the right half still needs the clear.
         c.clipRect(Rect::fromLTWH(0, 0, 20, 40));
         c.drawRect(all, Paint::fill(blue));
       }},
      {"opaque, in a layer",
       [&](Canvas& c) {
         c.saveLayer(std::nullopt, Paint::fill(translucent));
         c.drawRect(all, Paint::fill(blue));
         c.restore();
       }},
      {"opaque, dst-over",
       [&](Canvas& c) {
         Paint p = Paint::fill(blue);
         // This mode puts the source beneath what is there, so without the clear the stale green
         // would stay on top of the blue.
         p.blendMode = BlendMode::dstOver;
         c.drawRect(all, p);
       }},
      {"opaque colour, translucent filter",
       [&](Canvas& c) {
         Paint p = Paint::fill(blue);
         // The matrix's last row halves alpha, so the opaque paint colour alone does not tell that
         // the result covers what lies below.
         p.colorFilter = ColorFilter::matrix({1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0.5, 0});
         c.drawRect(all, p);
       }},
      {"opaque, stroked", [&](Canvas& c) { c.drawRect(all, Paint::stroke(blue, 4)); }},
      {"gradient",
       [&](Canvas& c) {
         Paint p = Paint::fill(blue);
         // The shader replaces the paint's opaque blue and ends translucent.
         p.shader = Shader::linear({{0, 0}, {40, 0}, {colors::black, translucent}});
         c.drawRect(all, p);
       }},
      {"a path",
       [](Canvas& c) {
         // The radius of 30 reaches past the corners at 28.3, so every pixel is covered, yet by a
         // path and not by a rect.
         c.drawCircle({20, 20}, 30, Paint::fill(blue));
       }},
      {"straight through Cairo",
       [](Canvas& c) {
         // Drawing on the raw context bypasses the canvas's own methods, so a postponed clear has
         // to be done by the time the context is handed out.
         cairo_set_source_rgba(c.raw(), 0, 0, 1, 0.5);
         cairo_paint(c.raw());
       }},
  };
  const auto bytes = [](const Surface& s) {
    s.flush();
    return std::vector<uint8_t>(s.data(), s.data() + static_cast<std::ptrdiff_t>(s.stride()) * s.height());
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Surface expected = Surface::make(40, 40);
    {
      Canvas canvas(expected);
      c.draw(canvas);
    }
    const Surface stale = Surface::make(40, 40);
    // The green stands for old content: a clear wrongly left out shows as a difference in the
    // bytes.
    stale.clear(0xff00ff00);
    {
      // The bytes are read after this canvas has ended, so a clear still pending must be done by
      // then, even for the case that draws nothing.
      Canvas canvas(stale, Canvas::Cleared{});
      c.draw(canvas);
    }
    EXPECT_EQ(bytes(stale), bytes(expected));
  }
}

}  // namespace
}  // namespace tk
