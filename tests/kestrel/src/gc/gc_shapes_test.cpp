// The retained drawer on its own: frames decoded into shapes under the GC
// state, the colours on the theme, dashes, text flags and the image road,
// and the leaf shapes painted against small golden images.
//
// Goldens live in goldens/ beside this file (KESTREL_GOLDEN_DIR); regenerate them with
//   KESTREL_UPDATE_GOLDENS=1 build/release/tests/kestrel/src/gc/gcdrawer_tessel_test
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/gc_wire.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/diagnostics/gc_stats.h"
#include "kestrel/src/gc/gcdrawer_tessel.h"
#include "kestrel/src/images/image_decode.h"
#include "kestrel/src/images/image_utils.h"
#include "kestrel/src/models/image.h"
#include "kestrel/src/models/models.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/canvas_theme_extension.h"
#include "kestrel/src/theme/records/widget_utils.h"
#include "tests/kestrel/src/comm/engine_fixture.h"
#include "tests/kestrel/src/gc/gc_frames.h"
#include "toolkit/painting/canvas.h"

namespace kestrel {
namespace {

// Each cycle repaints the GC in full, as a Paint listener does.
const GcDispose kRepaint{GcDispose::kFull};

using testing::GcFrame;
using testing::RecordBytes;
using namespace testing;

// Runs a GCDrawer without a widget or a canvas around it. Frames go in through apply() and gather
// in cycleShapes(); commit() moves them into the committed scene and starts a new cycle, so
// shape() has to be called before the commit and paint() after it. The GC state in the model
// outlives both.
class Drawer : public EngineTest {
 protected:
  Drawer() {
    auto model = std::make_shared<VGC>();
    model->id = 3;
    drawer = GCDrawer::embedded(model);
  }
  ~Drawer() override { drawer->dispose(); }

  // The future that applyFrame() may answer is dropped here. Tests with work that finishes later,
  // such as image decoding, run the loop themselves before they look at the result.
  void apply(const GcFrame& frame) {
    GcWireReader reader(frame.bytes());
    drawer->applyFrame(reader);
  }
  void apply(const std::vector<uint8_t>& bytes) {
    GcWireReader reader(bytes);
    drawer->applyFrame(reader);
  }
  template <class S>
  const S& shape(std::size_t i) {
    // The index is checked by at(), which throws past the end. A shape of another type is reported
    // as a failure and replaced by a default one, so the caller can go on reading fields. Called
    // as a bare statement, this method serves as a check of the type alone.
    const auto* s = dynamic_cast<const S*>(drawer->cycleShapes().at(i).get());
    EXPECT_NE(s, nullptr) << drawer->cycleShapes().at(i)->typeName();
    static const S none{};
    return s ? *s : none;
  }
  // Switches the GC to themed colours and hands over the theme built for the same mode. The flags
  // live in the model and last until a test changes them.
  void themed(bool dark, bool keepData = true) {
    drawer->model()->themedCanvas = true;
    drawer->model()->keepDataColors = keepData;
    drawer->syncTheme(buildCanvasTheme(recordInputs(dark), dark));
    drawer->setDark(dark);
  }
  // Paints the committed scene on a w x h surface.
  tk::Image paint(int w, int h, tk::Color ground) {
    tk::Canvas canvas(tk::Surface::make(w, h));
    // Paints what commit() has made final; shapes of the current cycle do not show.
    ScenePainter(ground, drawer->committed(), 1.0).paint(canvas, {double(w), double(h)});
    return canvas.snapshot();
  }

  static RecordBytes color(int64_t field, uint32_t argb) {
    RecordBytes r;
    GcFrame::color(r, field, argb);
    return r;
  }

  std::shared_ptr<GCDrawer> drawer;
};

// A frame of one fillPath (174) of host path data.
std::vector<uint8_t> fillPathFrame(const std::vector<float>& points, const std::vector<uint8_t>& verbs) {
  RecordBytes path;
  // Field numbers are written as differences from the one before, so a nested record has to
  // restart the count and end with endNested(). Lists carry their length plus one: ten floats are
  // announced as 11.
  path.byte(1).field(3584).byte(1).restartFields().field(3648).varint(points.size() + 1);
  for (const float f : points) {
    uint32_t bits;
    // Copies the bit pattern of the float, which is then written lowest byte first: 1.0f is
    // 0x3F800000 and goes out as 00 00 80 3F.
    std::memcpy(&bits, &f, 4);
    path.bytes({uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)});
  }
  path.field(3649).varint(verbs.size() + 1);
  for (const uint8_t v : verbs) path.byte(v);
  path.endNested().endNested();
  GcFrame frame;
  // Tag 03 introduces an operation by its number, here the varint AE 01: 0x2E + 128 = 174.
  frame.raw({0x03, 0xAE, 0x01});
  RecordBytes length;
  // The path travels as a block of bytes behind its own length, again plus one. It is therefore
  // built completely before the length can be written.
  length.varint(path.out.size() + 1);
  std::vector<uint8_t> bytes = frame.bytes();
  bytes.insert(bytes.end(), length.out.begin(), length.out.end());
  bytes.insert(bytes.end(), path.out.begin(), path.out.end());
  return bytes;
}

TEST_F(Drawer, TheFirstFillRectangleOfAFrameDecodesFromItsBytes) {
  // B0 01 is the varint for 176, and 01 04 06 08 are the zigzag numbers -1, 2, 3, 4: x, y, width,
  // height. The right edge is -1 + 3 = 2 and the bottom 2 + 4 = 6. Tag 03 gave the operation the
  // short number 5, which the second half uses to draw the same rectangle again.
  apply(hex("03 B0 01 01 04 06 08 05 01 04 06 08"));
  ASSERT_EQ(drawer->cycleShapes().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& r = shape<RectShape>(i);
    EXPECT_EQ(r.rect, tk::Rect::fromLTRB(-1, 2, 2, 6));
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.cap, 1);
    EXPECT_EQ(r.join, 1);
    EXPECT_TRUE(r.fill);
    EXPECT_FALSE(r.clip);
  }
  // The next frame defines its numbers anew: tag 5 names nothing yet.
  ::testing::internal::CaptureStdout();
  apply(hex("05 01 04 06 08"));
  // The unknown tag is logged and adds no shape, and the two shapes decoded earlier stay.
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("[GC DrawerBase] Error in tag 5"), std::string::npos);
  EXPECT_EQ(drawer->cycleShapes().size(), 2u);
  // An empty field update changes nothing.
  apply(hex("01 02 00"));
  EXPECT_EQ(drawer->cycleShapes().size(), 2u);
}

TEST_F(Drawer, ANewStateKeepsIdAndStyleAndResetsTheRest) {
  drawer->model()->style = 9;
  // The first update sets the line width to 4. The second, empty but marked as a new state, brings
  // it back to the default of 1, while id 3 from the fixture and style 9 survive.
  RecordBytes width;
  width.field(kLineWidth).zigzag(4);
  apply(GcFrame()
            .fields(width)
            .op(kDrawRectangle, {0, 0, 5, 5})
            .fields(RecordBytes(), true)
            .op(kDrawRectangle, {0, 0, 5, 5}));
  EXPECT_EQ(shape<RectShape>(0).width, 4);
  EXPECT_EQ(shape<RectShape>(1).width, 1);
  EXPECT_EQ(drawer->model()->id, 3);
  EXPECT_EQ(drawer->model()->style, 9);
}

TEST_F(Drawer, TransformsMoveWholeTranslationsAndShareWrappers) {
  auto transform = [](std::initializer_list<double> e) {
    RecordBytes r;
    // Six matrix elements, announced as 7. The last two are the translation.
    r.field(kTransform).byte(1).restartFields().field(5888).varint(e.size() + 1);
    for (const double v : e) {
      const float f = static_cast<float>(v);
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      r.bytes({uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)});
    }
    r.endNested();
    return r;
  };
  apply(GcFrame().fields(transform({1, 0, 0, 1, 10, 20})).op(kFillRectangle, {0, 0, 5, 5}));
  // A translation by whole pixels is added to the rectangle itself: 0 + 10 and 0 + 20, without a
  // wrapper.
  EXPECT_EQ(shape<RectShape>(0).rect, tk::Rect::fromLTRB(10, 20, 15, 25));
  apply(GcFrame().fields(transform({1, 0, 0, 1, 10.5, 20})).op(kFillRectangle, {0, 0, 5, 5}));
  // Half a pixel cannot be folded into the coordinates that way, so this fill gets a
  // TransformShape. Index 1 is right because nothing was committed: the shapes of these frames
  // pile up in one cycle.
  EXPECT_EQ(shape<TransformShape>(1).children.size(), 1u);
  apply(GcFrame().fields(transform({2, 0, 0, 2, 0, 0})).op(kFillOval, {0, 0, 5, 5}).op(kFillOval, {5, 0, 5, 5}));
  // Both ovals share one wrapper, so the two operations add a single shape to the two before.
  EXPECT_EQ(drawer->cycleShapes().size(), 3u);
  EXPECT_EQ(shape<TransformShape>(2).children.size(), 2u);
  RecordBytes xorOn;
  xorOn.field(kXorMode).byte(1);
  apply(GcFrame().fields(xorOn).op(kFillOval, {0, 0, 5, 5}).op(kFillOval, {5, 0, 5, 5}));
  // With xor on, the ovals are not gathered: each gets an XorShape of its own with one child, and
  // 3 becomes 5.
  EXPECT_EQ(drawer->cycleShapes().size(), 5u);
  EXPECT_EQ(shape<XorShape>(3).children.size(), 1u);
}

TEST_F(Drawer, PolygonsNeedTheirMinimumAndDrawPointsAsGiven) {
  // Five numbers are two points and a stray 9. A filled polygon needs three points and is dropped;
  // the outline is content with two and keeps four numbers without the stray one. A single number
  // is no point at all, so the polyline vanishes, as does the empty fill.
  apply(GcFrame()
            .points(kFillPolygon, {0, 0, 5, 5, 9})
            .points(kDrawPolygon, {0, 0, 5, 5, 9})
            .points(kDrawPolyline, {0})
            .points(kFillPolygon, {}));
  ASSERT_EQ(drawer->cycleShapes().size(), 1u);
  EXPECT_EQ(shape<PolygonShape>(0).points->size(), 4u);
  EXPECT_FALSE(shape<PolygonShape>(0).fill);
}

TEST_F(Drawer, AnEscapeThatAnswersLaterHoldsTheRestOfTheFrame) {
  tk::Completer<void> answered;
  // The handler answers with a future that is still open, which is what makes the drawer stop in
  // the middle of the frame.
  VintraCommService::on(-1, 0, 161, [&](const TaggedValue&) -> Pending { return Pending(answered.future()); });
  GcFrame frame;
  // Tag 02 is the escape, and C2 02 is the varint 66 + 2 * 128 = 322, the zigzag form of 161, the
  // number registered above. One rectangle stands before it and one behind it.
  frame.op(kFillRectangle, {0, 0, 5, 5}).raw({0x02, 0xC2, 0x02, 0x01}).op(kFillRectangle, {5, 0, 5, 5});
  std::optional<tk::Future<void>> pending;
  {
    // The bytes go away with the message; the rest of the frame keeps its own.
    std::vector<uint8_t> bytes = frame.bytes();
    GcWireReader reader(bytes);
    pending = drawer->applyFrame(reader);
  }
  ASSERT_TRUE(pending);
  // Just the rectangle ahead of the escape is there. Drawing the second one now would break the
  // order of the host's operations.
  EXPECT_EQ(drawer->cycleShapes().size(), 1u);
  answered.complete();
  // Completing the future is not enough: the rest of the frame is decoded when the loop runs.
  loop().runUntilIdle();
  EXPECT_TRUE(pending->isComplete());
  ASSERT_EQ(drawer->cycleShapes().size(), 2u);
  EXPECT_EQ(shape<RectShape>(1).rect, tk::Rect::fromLTRB(5, 0, 10, 5));
}

TEST_F(Drawer, ClipsComeFromTheRectangleOrFromWholeGroupsOfTheRegion) {
  const tk::Color red = 0xFFFF0000, white = 0xFFFFFFFF;
  RecordBytes none = color(kBackground, red);
  // After the byte that says a value is present come x 0, y 0, width 0 and height 10. An empty
  // clip is still a clip and must not be mistaken for no clipping.
  none.field(kClipping).byte(1).zigzag(0).zigzag(0).zigzag(0).zigzag(10);
  apply(GcFrame().fields(none).op(kFillRectangle, {0, 0, 10, 10}));
  drawer->commit(kRepaint);
  EXPECT_EQ(paint(12, 12, white).pixelColor(2, 2), white);  // a clip of width 0 leaves nothing

  RecordBytes region = color(kBackground, red);
  // Six numbers, announced as 7: the group 0, 0, 4, 4 is a rectangle, the remaining 9, 9 is not a
  // full group of four and is ignored. So (2, 2) is inside the clip and (6, 6) outside.
  region.field(2440).varint(7);
  for (const int v : {0, 0, 4, 4, 9, 9}) region.zigzag(v);
  apply(GcFrame().fields(region, true).op(kFillRectangle, {0, 0, 10, 10}));
  shape<ClipPathShape>(0);
  drawer->commit(kRepaint);
  const tk::Image clipped = paint(12, 12, white);
  EXPECT_EQ(clipped.pixelColor(2, 2), red);
  EXPECT_EQ(clipped.pixelColor(6, 6), white);

  RecordBytes partial = color(kBackground, red);
  // Three numbers hold no whole group, hence no clip: the fill stays a bare RectShape. The new
  // state flag on this frame also removes the region of the frame before.
  partial.field(2440).varint(4).zigzag(0).zigzag(0).zigzag(4);
  apply(GcFrame().fields(partial, true).op(kFillRectangle, {0, 0, 10, 10}));
  shape<RectShape>(0);
}

TEST_F(Drawer, HostPathsAreBuiltOncePerSourceAndStopWhereAVerbLacksCoordinates) {
  // move, line, line, close, then a cubic with only four coordinates left
  const auto bytes = fillPathFrame({0, 0, 10, 0, 10, 10, 1, 1, 2, 2}, {1, 2, 2, 5, 4});
  apply(bytes);
  apply(bytes);
  ASSERT_EQ(drawer->cycleShapes().size(), 2u);
  const auto& first = shape<PathShape>(0);
  // Compares pointers: the second frame with equal bytes finds the path built for the first.
  EXPECT_EQ(first.path, shape<PathShape>(1).path);
  EXPECT_EQ(first.path->verbs().size(), 4u);
  EXPECT_TRUE(first.fill);
}

TEST_F(Drawer, PatternsColourStrokesAndFillsWhileLeavingTheOthersAlone) {
  // The pattern record ends the fields: its end byte restarts the deltas.
  auto pattern = [](int64_t field, std::optional<float> endX, RecordBytes r = {}) {
    // Writes two colours and, if given, the x of the gradient's end as a float. Whatever the
    // caller put into r comes first, since nothing can follow the end of the pattern.
    r.field(field).byte(1).restartFields();
    GcFrame::color(r, 3712, 0xFFFF0000);
    GcFrame::color(r, 3713, 0xFF0000FF);
    if (endX) {
      uint32_t bits;
      std::memcpy(&bits, &*endX, 4);
      r.field(3714).bytes({uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)});
    }
    r.endNested();
    return r;
  };
  // A gradient from red at x 0 to blue at x 40 colours a line's coverage.
  RecordBytes stroke = pattern(2445, 40.0f);
  apply(GcFrame().fields(stroke).op(kDrawLine, {0, 4, 40, 4}).op(kFillRectangle, {0, 10, 40, 4}));
  shape<PatternStrokeShape>(0);
  shape<RectShape>(1);  // fills are not stroked by the foreground pattern
  drawer->commit(kRepaint);
  const tk::Image lines = paint(44, 16, tk::colors::white);
  // Pixel 2 is about 6 percent along the way to 40, so red is still near 240; pixel 37 is the
  // mirror case for blue. The pixel at (20, 2) lies off the line and has to stay white, so the
  // gradient fills the stroke alone and not its surroundings.
  EXPECT_GT(tk::colorRed(lines.pixelColor(2, 4)), 200u);
  EXPECT_GT(tk::colorBlue(lines.pixelColor(37, 4)), 200u);
  EXPECT_EQ(lines.pixelColor(20, 2), 0xFFFFFFFFu);

  // A background pattern whose ends meet fills with its first colour at the GC alpha.
  RecordBytes alpha;
  GcFrame::boxed(alpha, kAlpha, 128);
  // Without an end the gradient has no length. The fill then becomes a single colour, red with the
  // GC alpha of 128, or 0x80.
  RecordBytes fill = pattern(2436, std::nullopt, alpha);
  apply(GcFrame().fields(fill, true).op(kFillRectangle, {0, 0, 10, 10}));
  const auto& solid = shape<PathShape>(0);
  EXPECT_EQ(solid.color, 0x80FF0000u);
}

TEST(StrokeShift, OddAndZeroWidthsMoveByHalfAPixel) {
  const struct {
    double width;
    bool shifted;
  } cases[] = {{0, true}, {0.4, true}, {0.5, true}, {1, true}, {1.5, false}, {2, false}, {2.5, true}, {3, true}};
  // Shifted by half a pixel, a stroke one pixel wide at y 2 covers the row from 2 to 3 instead of
  // half of two rows. The expected values fit a width rounded to whole pixels first: 1.5 counts as
  // 2 and stays, 2.5 counts as 3 and moves. With the first argument false nothing moves.
  for (const auto& c : cases) {
    EXPECT_EQ(strokeShift(true, c.width) == (tk::Offset{0.5, 0.5}), c.shifted) << c.width;
    EXPECT_EQ(strokeShift(false, c.width), tk::Offset{}) << c.width;
  }
}

TEST(TextFlags, DelimitersTabsAndMnemonics) {
  const struct {
    std::u16string text;
    int64_t flags;
    std::u16string drawn;
  } cases[] = {
      {u"a\tb", 0, u"a b"},
      {u"a\tb", 4, u"a        b"},
      {u"one\r\ntwo", 0, u"one two"},
      {u"one\r\ntwo", 2, u"one\ntwo"},
      {u"a\rb\nc", 2, u"a\nb\nc"},
      {u"&File", 8, u"File"},
      {u"a&&b", 8, u"a&b"},
      {u"&File", 0, u"&File"},
      {u"", 0, u""},
  };
  // Flag 2 keeps line breaks, 4 expands a tab to eight blanks and 8 treats & as a mnemonic mark.
  // Without 2 a break turns into one blank, and \r\n counts as one break, not two. A doubled &&
  // stands for a literal &.
  for (const auto& c : cases) EXPECT_EQ(GCDrawer::processTextFlags(c.text, c.flags), c.drawn) << c.flags;
}

TEST_F(Drawer, TextGetsABackgroundExactlyAsLargeAsItsLayoutUnlessTransparent) {
  apply(GcFrame().text(4, 5, 0, "Hi").text(4, 30, 1, "Hi"));
  // Two texts give three shapes: the one with flags 0 has a ground in front of it, the one with
  // the transparent flag 1 has none. The ground comes first in the list, or it would paint over
  // its own text.
  ASSERT_EQ(drawer->cycleShapes().size(), 3u);
  const auto& ground = shape<RectShape>(0);
  const auto& text = shape<GcTextShape>(1);
  const auto laid = text.painter();
  EXPECT_EQ(ground.rect, tk::Rect::fromLTWH(4, 5, laid->painter->width(), laid->painter->height()));
  EXPECT_GT(ground.rect.width(), 0);
  shape<GcTextShape>(2);
  // The same text and style lay out once.
  EXPECT_EQ(shape<GcTextShape>(2).painter(), laid);
}

// A frame of as many distinct texts as a busy chart shows, each in two
// colours, lays each text out once, and none again when the frame repeats.
TEST_F(Drawer, AFrameOfThousandsOfDistinctTextsLaysEachOutOnce) {
  constexpr int64_t kTexts = 2000;
  GcFrame frame;
  // The outer loop makes 4000 text operations from 2000 strings, so a layout that depended on the
  // colour would be counted twice.
  for (const uint32_t argb : {0xFFFF0000u, 0xFF0000FFu}) {
    frame.fields(color(kForeground, argb));
    for (int64_t i = 0; i < kTexts; ++i) frame.text(i % 40 * 30, i / 40 * 14, i % 2, "Label " + std::to_string(i));
  }
  const int64_t before = TextLayouts::made();
  // The first pass expects 2000 new layouts, the second none. For that the layout cache has to
  // hold all 2000 at once; with a smaller one the repeated frame would lay texts out again.
  for (const int64_t made : {kTexts, int64_t{0}}) {
    const int64_t start = TextLayouts::made();
    apply(frame);
    drawer->commit(kRepaint);
    EXPECT_EQ(TextLayouts::made() - start, made) << (start == before ? "first frame" : "repeated frame");
  }
}

// Texts that differ only in colour are laid out once and painted each in its
// own colour; new fonts lay the text out again.
TEST_F(Drawer, ColoursOfATextShareOneLayout) {
  const tk::Color red = 0xFFFF0000, blue = 0xFF0000FF, white = 0xFFFFFFFF;
  apply(GcFrame()
            .fields(color(kForeground, red))
            .text(2, 2, 1, "HHH")
            .fields(color(kForeground, blue))
            .text(2, 22, 1, "HHH"));
  // A copy of the list, so the shapes stay alive after commit() has ended the cycle; the
  // references below point into it.
  const ShapeList texts = drawer->cycleShapes();
  const auto& shown = dynamic_cast<const GcTextShape&>(*texts.at(0));
  const auto first = shown.painter(), second = dynamic_cast<const GcTextShape&>(*texts.at(1)).painter();
  // The handles differ because each carries its colour, but both point to the same painter, the
  // costly part.
  EXPECT_NE(first, second);
  EXPECT_EQ(first->painter, second->painter);
  EXPECT_EQ(first->color, red);
  EXPECT_EQ(second->color, blue);
  drawer->commit(kRepaint);
  const tk::Image image = paint(40, 44, white);
  int reds = 0, blues = 0;  // pixels of each text
  for (int y = 0; y < 44; ++y) {
    for (int x = 0; x < 40; ++x) {
      const tk::Color c = image.pixelColor(x, y);
      if (c == white) continue;
      // Glyph edges blend toward the white ground but keep their hue.
      if (y < 20) {
        EXPECT_EQ(tk::colorRed(c), 255u);
        EXPECT_EQ(tk::colorGreen(c), tk::colorBlue(c));
        ++reds;
      } else {
        EXPECT_EQ(tk::colorBlue(c), 255u);
        EXPECT_EQ(tk::colorRed(c), tk::colorGreen(c));
        ++blues;
      }
    }
  }
  EXPECT_GT(reds, 10);
  EXPECT_GT(blues, 10);
  // New fonts: a fresh layout, though the old one is still held.
  TextLayouts::clear();
  // first still holds the old painter, so a new one cannot reuse its address and the comparison
  // really shows a second layout.
  EXPECT_NE(shown.painter()->painter, first->painter);
}

TEST_F(Drawer, DashPatternsFollowTheLineStyleAndAreValidated) {
  // Writes the three fields straight into the model, including the empty ones, so no case inherits
  // the width or the custom dash of the case before.
  auto set = [&](int64_t style, std::optional<int64_t> width, std::optional<std::vector<int64_t>> dash = {}) {
    drawer->model()->lineStyle = style;
    drawer->model()->lineWidth = width;
    drawer->model()->lineDash = dash;
    return drawer->dashPattern();
  };
  using P = std::optional<std::vector<double>>;
  EXPECT_EQ(set(1, 2), P());
  // Style 2 is a dash of three widths and a gap of one, so width 2 gives 6 and 2. With no width,
  // or 0 as in the style 5 case, fixed lengths are used. The custom dash of style 6 is taken as
  // sent and not scaled by the width of 3; it is refused when it sums to nothing, holds a negative
  // entry or is missing.
  EXPECT_EQ(set(2, std::nullopt), P({18, 6}));
  EXPECT_EQ(set(2, 2), P({6, 2}));
  EXPECT_EQ(set(3, 1), P({1, 1}));
  EXPECT_EQ(set(5, 0), P({9, 3, 3, 3, 3, 3}));
  EXPECT_EQ(set(6, 3, std::vector<int64_t>{3, 2, 1}), P({3, 2, 1}));
  EXPECT_EQ(set(6, 3, std::vector<int64_t>{0, 0}), P());
  EXPECT_EQ(set(6, 3, std::vector<int64_t>{4, -2}), P());
  EXPECT_EQ(set(6, 3), P());

  set(2, 1);
  auto segments = [&](double offset) {
    drawer->model()->lineDashOffset = offset;
    return *drawer->dashSegments({0, 0}, {10, 0}, {3, 1});
  };
  // The pattern repeats every 4 units: dashes at 0 to 3, 4 to 7, and 8 to 10, where the end of the
  // line cuts the last one short. The result lists x and y of both ends of each dash.
  EXPECT_EQ(segments(0), (std::vector<float>{0, 0, 3, 0, 4, 0, 7, 0, 8, 0, 10, 0}));
  // An offset of 2 starts two units into the first dash, which leaves 1 of it. Then come the gap
  // from 1 to 2 and full dashes from 2 to 5 and 6 to 9.
  EXPECT_EQ(segments(2), (std::vector<float>{0, 0, 1, 0, 2, 0, 5, 0, 6, 0, 9, 0}));
  // The same dashed line is cut once.
  EXPECT_EQ(drawer->dashSegments({0, 0}, {10, 0}, {3, 1}), drawer->dashSegments({0, 0}, {10, 0}, {3, 1}));
}

// A custom dash of more entries than the limit is refused with a log line:
// its lines are drawn solid and the rest of the frame applies.
TEST_F(Drawer, ACustomDashOfTooManyEntriesDrawsSolidAndTheFrameGoesOn) {
  const auto frame = [](std::size_t entries) {
    RecordBytes custom;
    // The count goes out as entries + 1 like other lists, and every entry is 2, so the line below
    // would show dashes of 2 with gaps of 2.
    custom.field(kLineDash).varint(entries + 1);
    for (std::size_t i = 0; i < entries; ++i) custom.zigzag(2);
    GcFrame::boxed(custom, kLineStyle, 6);
    return GcFrame().fields(custom).op(kDrawLine, {0, 0, 40, 0}).op(kFillRectangle, {0, 4, 8, 8});
  };
  apply(frame(GCDrawer::kMaxDashEntries));
  ASSERT_EQ(drawer->cycleShapes().size(), 2u);
  ASSERT_NE(shape<SegmentsShape>(0).points, nullptr);
  // 40 units hold ten periods of 4, each with one dash of two points, and each point has two
  // coordinates: 10 * 2 * 2 = 40.
  EXPECT_EQ(shape<SegmentsShape>(0).points->size(), 40u);  // ten dashes of two points
  ::testing::internal::CaptureStdout();
  apply(frame(GCDrawer::kMaxDashEntries + 1));
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("a line dash of 257 entries is more than 256"), std::string::npos) << log;
  // The shapes of the first frame are still in the cycle, so the refused dash shows up at index 2,
  // as a LineShape, and the fill behind it at index 3.
  ASSERT_EQ(drawer->cycleShapes().size(), 4u);
  EXPECT_EQ(shape<LineShape>(2).p2, tk::Offset(40, 0));
  EXPECT_TRUE(shape<RectShape>(3).fill);
}

TEST_F(Drawer, AHugeDottedOutlineIsDrawnSolidAndTheDashCacheIsBounded) {
  RecordBytes dotted;
  GcFrame::boxed(dotted, kLineStyle, 3);
  dotted.field(kLineWidth).zigzag(1);
  // Dots of 1 with gaps of 1 along such an outline would need one segment for every two units, far
  // too many to cut. The drawer falls back to the undashed shape, which the two type checks below
  // prove.
  const int64_t huge = GCDrawer::kMaxCoordinate / 2;
  apply(GcFrame().fields(dotted).op(kDrawRectangle, {0, 0, huge, huge}).op(kDrawOval, {0, 0, huge, huge}));
  ASSERT_EQ(drawer->cycleShapes().size(), 2u);
  EXPECT_FALSE(shape<RectShape>(0).fill);
  EXPECT_FALSE(shape<OvalShape>(1).fill);
  GcFrame many;
  many.fields(dotted);
  // Every line has its own y and so its own cache key. Drawing 1100 different ones pushes against
  // the bound.
  for (int64_t i = 0; i < 1100; ++i) many.op(kDrawLine, {0, i, 10, i});
  apply(many);
  EXPECT_LE(GCDrawer::lineDashCacheSize(), GCDrawer::kMaxLineDashes + 1);
}

// Arcs of any sweep the host sends, plain, dashed and filled: past a full
// turn each paints as the full turn, without a piece for every turn.
TEST_F(Drawer, ArcsSweptPastAFullTurnPaintAsTheFullTurn) {
  RecordBytes solid, dashed;
  GcFrame::boxed(solid, kLineStyle, 1);
  GcFrame::boxed(dashed, kLineStyle, 2);
  // The same arc solid, filled and dashed, side by side on one surface, so a single comparison of
  // the pixels covers all three ways of drawing it.
  const auto draw = [&](int64_t sweep) {
    apply(GcFrame()
              .fields(solid)
              .op(kDrawArc, {2, 2, 20, 14, 30, sweep})
              .op(kFillArc, {26, 2, 20, 14, 30, sweep})
              .fields(dashed)
              .op(kDrawArc, {2, 20, 20, 14, 30, sweep}));
    drawer->commit(kRepaint);
    return paint(48, 36, tk::colors::white);
  };
  const auto turn = draw(360).toRgba();
  // Guards the test itself: if a missing quarter made no difference, the comparisons after it
  // would prove nothing.
  ASSERT_NE(draw(270).toRgba(), turn);  // the turn's last quarter shows
  for (const int64_t sweep : {int64_t{361}, int64_t{720}, int64_t{1} << 50, int64_t{9} << 58})
    EXPECT_EQ(draw(sweep).toRgba(), turn) << sweep;
  // A negative sweep has its own reference, -360, because it runs from the start angle in the
  // opposite direction.
  EXPECT_EQ(draw(-(int64_t{1} << 50)).toRgba(), draw(-360).toRgba());
}

// Each painting cache stays within its bound however many distinct keys it
// is fed, and a scene drawn after the caches overflowed paints as before,
// both on its first sighting and once its paths are kept.
TEST_F(Drawer, PaintingCachesStayWithinTheirBoundsAndStillDrawTheSame) {
  // The gradient shaders: 256 distinct ones are all kept, the next one
  // empties the cache.
  const auto gradient = [](double x) { return tk::LinearGradient{{0, 0}, {x, 0}, {0xFF000000, 0xFFFFFFFF}}; };
  // Keeping this handle also keeps the shader alive, so a later one for the same gradient cannot
  // pass for it. After 257 has emptied the cache, asking for 1 has to make a new shader.
  const tk::Shader first = gradientShader(gradient(1));
  for (int i = 2; i <= 256; ++i) gradientShader(gradient(i));
  EXPECT_EQ(gradientShader(gradient(1)), first);
  gradientShader(gradient(257));
  EXPECT_FALSE(gradientShader(gradient(1)) == first);

  RecordBytes ink = color(kForeground, 0xFF0000FF);
  GcFrame::color(ink, kBackground, 0xFFFF0000);
  // One shape of each kind that goes through the painting caches. The byte 00 after the gradient
  // is its last argument, vertical set to false; left out, the decoder would take the next tag for
  // it.
  std::vector<uint8_t> scene = GcFrame()
                                   .fields(ink)
                                   .points(kFillPolygon, {2, 2, 14, 2, 14, 14, 2, 14})
                                   .points(kDrawPolyline, {2, 30, 40, 30})
                                   .op(kFillArc, {18, 2, 12, 12, 0, 90})
                                   .op(kFillGradient, {34, 2, 20, 12})
                                   .raw({0x00})
                                   .text(2, 36, 1, "Hi")
                                   .bytes();
  const auto path = fillPathFrame({60, 2, 72, 2, 72, 14}, {1, 2, 2, 5});
  // The path bytes open with their own operation tag and need no short number from elsewhere, so
  // they can be added to the end of this frame.
  scene.insert(scene.end(), path.begin(), path.end());
  const auto draw = [&] {
    // Each draw() decodes the frame afresh, and the full commit replaces the scene, so that
    // calling it again does not stack shapes.
    apply(scene);
    drawer->commit(kRepaint);
    return paint(76, 56, tk::colors::white);
  };
  const tk::Image before = draw();
  EXPECT_EQ(before.pixelColor(8, 8), 0xFFFF0000u);           // polygon
  EXPECT_EQ(before.pixelColor(20, 30), 0xFF0000FFu);         // polyline
  EXPECT_EQ(before.pixelColor(27, 5), 0xFFFF0000u);          // pie, upper right quarter
  EXPECT_EQ(before.pixelColor(20, 12), 0xFFFFFFFFu);         // outside it
  EXPECT_GT(tk::colorBlue(before.pixelColor(35, 8)), 200u);  // gradient from blue
  EXPECT_GT(tk::colorRed(before.pixelColor(52, 8)), 200u);   // to red
  EXPECT_EQ(before.pixelColor(70, 4), 0xFFFF0000u);          // host path
  EXPECT_EQ(before.pixelColor(62, 12), 0xFFFFFFFFu);

  // Feeds count distinct keys; the size may never pass bound.
  const auto feed = [](const std::function<void(int64_t)>& add, std::size_t count, std::size_t bound,
                       const std::function<std::size_t()>& size) {
    // The bound is checked after each insertion and not just at the end, since a cache that
    // overshoots for a while and then shrinks would otherwise go unnoticed.
    for (std::size_t i = 0; i < count; ++i) {
      add(static_cast<int64_t>(i));
      ASSERT_LE(size(), bound) << i;
    }
  };
  // The prefix keeps the key sets apart: text t5 from one part of the test cannot be a hit for n5
  // in another.
  const auto name = [](char16_t prefix, int64_t i) {
    std::u16string s(1, prefix);
    for (const char c : std::to_string(i)) s.push_back(char16_t(c));
    return s;
  };
  const tk::TextStyle style;
  constexpr std::size_t kPaths = KeptPaths::kLimit, kLayouts = TextLayouts::kLimit;
  constexpr auto kNonZero = tk::PathFillType::nonZero;
  const struct {
    const char* name;
    std::function<void(int64_t)> add;
  } paths[] = {
      {"points",
       [](int64_t n) {
         KeptPaths::ofPoints({0, 0, n, 1, 1, n}, true, kNonZero, 0);
       }},
      {"pies", [](int64_t n) { KeptPaths::ofPie(tk::Rect::fromLTWH(0, 0, double(n), 4), 0, 1); }},
      {"sources",
       [](int64_t n) {
         KeptPaths::ofSource({1, 2}, {0, 0, double(n), 1}, kNonZero);
       }},
  };
  for (const auto& p : paths) {
    SCOPED_TRACE(p.name);
    // The bound is taken before feeding starts: what is already kept, of whatever kind, plus one
    // full share of kPaths. Twice the limit plus one insertions make the kind under test overflow
    // more than once.
    feed(p.add, 2 * kPaths + 1, KeptPaths::size() + kPaths, KeptPaths::size);
  }
  feed([&](int64_t n) { TextLayouts::of(name(u't', n), style); }, 2 * kLayouts + 1, kLayouts, TextLayouts::size);
  // Long texts are bounded by their length in all.
  TextLayouts::clear();
  // Each text is a little longer than 2000 characters because of its prefix and number, so no more
  // than kChars / 2000 of them fit, well before the limit on entries matters.
  constexpr std::size_t kLong = 2000, kLongs = TextLayouts::kChars / kLong;
  feed([&](int64_t n) { TextLayouts::of(name(u'l', n) + std::u16string(kLong, u'x'), style); }, 2 * kLongs, kLongs,
       TextLayouts::size);

  // Eviction goes by recency: a text used again outlives one made after it
  // but not used since, while fewer than the bound of others came after.
  const auto used = TextLayouts::of(u"used", style), unused = TextLayouts::of(u"unused", style);
  TextLayouts::of(u"used", style);
  // Together with "used" these kLayouts - 1 texts fill the cache exactly. "unused" is older than
  // all of them and is the one that has to go.
  for (std::size_t i = 0; i + 1 < kLayouts; ++i) TextLayouts::of(name(u'n', int64_t(i)), style);
  const int64_t made = TextLayouts::made();
  EXPECT_EQ(TextLayouts::of(u"used", style), used);
  EXPECT_EQ(TextLayouts::made(), made);
  // Asked for last, because this lookup inserts a layout and so may push out another.
  EXPECT_NE(TextLayouts::of(u"unused", style), unused);
  EXPECT_EQ(TextLayouts::made(), made + 1);

  // In round 0 the paths and texts of the scene have been pushed out by the feeding and are made
  // again; round 1 meets the ones kept from round 0. Both must match the first image in every
  // pixel.
  for (int round = 0; round < 2; ++round) {
    const tk::Image after = draw();
    int off = 0;
    for (int y = 0; y < 56; ++y)
      for (int x = 0; x < 76; ++x) off += after.pixelColor(x, y) != before.pixelColor(x, y);
    EXPECT_EQ(off, 0) << "round " << round;
  }
}

// ---- colours ---------------------------------------------------------------

TEST_F(Drawer, HostColoursShowAsSentWithTheGcAlpha) {
  drawer->model()->background = std::make_shared<VColor>();
  drawer->model()->background->alpha = 255;
  drawer->model()->background->red = 255;
  // fillColor() answers the colour without the GC alpha, and applyAlpha() puts it in: 128 turns
  // the leading FF into 80.
  EXPECT_EQ(drawer->applyAlpha(drawer->fillColor()), 0xFFFF0000u);
  drawer->model()->alpha = 128;
  EXPECT_EQ(drawer->applyAlpha(drawer->fillColor()), 0x80FF0000u);
  drawer->model()->background.reset();
  // Without a background the answer depends on the mode: white in light, 1E1E1E in dark. The
  // stroke without a foreground is white in dark.
  EXPECT_EQ(drawer->fillColor(), 0xFFFFFFFFu);
  drawer->setDark(true);
  EXPECT_EQ(drawer->fillColor(), 0xFF1E1E1Eu);
  EXPECT_EQ(drawer->strokeColor(), 0xFFFFFFFFu);
}

std::shared_ptr<VColor> vcolor(uint32_t argb) {
  auto c = std::make_shared<VColor>();
  c->alpha = argb >> 24, c->red = (argb >> 16) & 0xFF, c->green = (argb >> 8) & 0xFF, c->blue = argb & 0xFF;
  return c;
}

TEST_F(Drawer, ThemedStrokesKeepASaturatedHueLegibleAndOtherwiseTakeTheTheme) {
  for (const bool dark : {false, true}) {
    themed(dark);
    const auto theme = buildCanvasTheme(recordInputs(dark), dark);
    drawer->model()->foreground = vcolor(0xFF0000FF);
    const tk::Color kept = drawer->lineColor();
    const auto ground = widget_utils::fromColor(drawer->groundColor());
    // The kept colour may be made lighter or darker until it can be read on the ground, so the
    // test asks for contrast and hue and not for an exact value. Pure blue has the hue 240.
    EXPECT_GE(widget_utils::contrastRatio(widget_utils::fromColor(kept), ground), 4.4) << dark;
    const auto hue = widget_utils::toHsl(widget_utils::fromColor(kept)).hue;
    EXPECT_NEAR(hue, 240, 2) << dark;
    drawer->model()->foreground = vcolor(0xFF808080);
    // Grey has no hue worth keeping, so the theme's stroke is used even though data colours are
    // kept. With keepData off, the same goes for the blue that was kept above.
    EXPECT_EQ(drawer->strokeColor(), theme->canvasStrokeColor) << dark;
    themed(dark, false);
    drawer->model()->foreground = vcolor(0xFF0000FF);
    EXPECT_EQ(drawer->strokeColor(), theme->canvasStrokeColor) << dark;
  }
}

TEST_F(Drawer, ThemedFillsTakeDeclaredRolesAndKeepTheirDistanceFromTheNormalFill) {
  for (const bool dark : {false, true}) {
    themed(dark, false);
    const auto theme = buildCanvasTheme(recordInputs(dark), dark);
    auto rgb = [](uint8_t r, uint8_t g, uint8_t b) {
      auto c = std::make_shared<VRGB>();
      c->red = r, c->green = g, c->blue = b;
      return c;
    };
    // The declared fills are matched by their RGB value: a background of EEEEEE equals the hover
    // entry and takes the role fill, 3399FF equals the selection entry and takes the accent fill.
    drawer->model()->hoverFills = std::vector<std::shared_ptr<VRGB>>{rgb(0xEE, 0xEE, 0xEE)};
    drawer->model()->selectionFills = std::vector<std::shared_ptr<VRGB>>{rgb(0x33, 0x99, 0xFF)};
    drawer->model()->background = vcolor(0xFFEEEEEE);
    EXPECT_EQ(drawer->fillColor(), theme->canvasRoleFillColor) << dark;
    drawer->model()->background = vcolor(0xFF3399FF);
    EXPECT_EQ(drawer->fillColor(), theme->canvasAccentFillColor) << dark;
    // The most frequent host fill is the normal one: shown as the theme fill.
    drawer->model()->background = vcolor(0xFFC0C0C0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(drawer->fillColor(), theme->canvasFillColor) << dark;
    drawer->commit(kRepaint);
    // A grey 40 L* darker than the normal fill moves the theme fill by 40 (1 - e^-2).
    const double normalL = widget_utils::lstar(widget_utils::fromColor(0xFFC0C0C0));
    // Takes the grey to the normal fill's lightness minus 40. The trip through 8-bit channels
    // rounds the value, which is one reason for the tolerance below.
    const tk::Color darker =
        widget_utils::toColor(widget_utils::withLstar(widget_utils::fromColor(0xFF808080), normalL - 40));
    drawer->model()->background = vcolor(darker);
    const double shown = widget_utils::lstar(widget_utils::fromColor(drawer->fillColor()));
    const double themeL = widget_utils::lstar(widget_utils::fromColor(theme->canvasFillColor));
    // 40 * (1 - e^-2) is about 34.6. The absolute value is used because the direction of the move
    // is left open: the test demands only its size.
    const double step = 40 * (1 - std::exp(-2.0));
    EXPECT_NEAR(std::fabs(shown - themeL), step, 1.5) << dark;
    // The drawer serves both modes, so the declared roles are cleared and the cycle is closed
    // before the dark pass begins.
    drawer->model()->hoverFills = std::nullopt;
    drawer->model()->selectionFills = std::nullopt;
    drawer->commit(kRepaint);
  }
}

// ---- the image road ----------------------------------------------------------

std::shared_ptr<VImage> hostImage(int64_t id, std::vector<uint8_t> png, int size = 16, int logical = 0) {
  auto image = std::make_shared<VImage>();
  image->id = id;
  image->imageData = std::make_shared<VImageData>();
  image->imageData->data = std::move(png);
  image->width = size;
  image->height = size;
  if (logical > 0) image->logicalWidth = image->logicalHeight = logical;
  // Enters the image under its id, so a frame can name it by number alone. The logical size is set
  // only when one is asked for.
  return rememberOrResolveImage(image);
}

std::vector<uint8_t> solidPng(int w, int h, tk::Color c) {
  RgbaPixels pixels;
  pixels.width = w;
  pixels.height = h;
  // Appends the channels in the order red, green, blue, alpha, which is how the rgba buffer is
  // laid out; tk::Color itself has alpha on top.
  for (int i = 0; i < w * h; ++i)
    for (const uint32_t v : {tk::colorRed(c), tk::colorGreen(c), tk::colorBlue(c), tk::colorAlpha(c)})
      pixels.rgba.push_back(static_cast<uint8_t>(v));
  return encodePngBytes(pixels);
}

TEST_F(Drawer, ImagesTakeTheRoadTheirSourceAndTheGcAsk) {
  const struct {
    const char* name;
    tk::Color color;
    int size;
    bool themedGc;
    bool tinted;
  } cases[] = {
      {"a coloured raster on a host GC", 0xFFFF0000, 16, false, false},
      {"a grey icon on a themed GC is tinted", 0xFF808080, 16, true, true},
      {"a coloured icon on a themed GC is not", 0xFFFF0000, 16, true, false},
      {"a grey image wider than 64 is not", 0xFF808080, 65, true, false},
  };
  int64_t id = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.themedGc) themed(false);
    // Ids run from 101 up, a new one for each case, so no case finds the decoded image of another.
    // Id 101, the red raster, is used again further down.
    hostImage(++id, solidPng(c.size, c.size, c.color), c.size);
    apply(GcFrame().image(id, 10, 20));
    // The loop runs once before the commit to let the decoding finish and once after it, so that
    // whatever replaces a placeholder is in the committed list when it is read.
    loop().runUntilIdle();
    drawer->commit(kRepaint);
    loop().runUntilIdle();
    ASSERT_EQ(drawer->committed()->size(), 1u);
    const ShapePtr& s = drawer->committed()->front();
    const auto* image = dynamic_cast<const ImageShape*>(s.get());
    ASSERT_NE(image, nullptr) << s->typeName();
    EXPECT_EQ(image->type, ImageType::raster);
    EXPECT_EQ(image->dest, tk::Rect::fromLTWH(10, 20, c.size, c.size));
    EXPECT_EQ(image->colorFilter.has_value(), c.tinted);
    // The model outlives the case; without this the next host GC would still count as themed.
    drawer->model()->themedCanvas = std::nullopt;
  }
  // A decoded image is drawn at its pixel size, whatever its logical size.
  hostImage(150, solidPng(16, 16, 0xFFFF0000), 16, 32);
  apply(GcFrame().image(150, 0, 0));
  loop().runUntilIdle();
  drawer->commit(kRepaint);
  loop().runUntilIdle();
  // The image is 16 pixels wide and its logical size 32, and the bounds show 16.
  EXPECT_EQ(drawer->committed()->front()->paintedBounds(), tk::Rect::fromLTWH(0, 0, 16, 16));
  // Decoded once, a host GC places the raster at once, without a placeholder.
  apply(GcFrame().image(101, 0, 0));
  // Looked at straight after apply(), without running the loop: the image must be there at once.
  ASSERT_EQ(drawer->cycleShapes().size(), 1u);
  EXPECT_NE(dynamic_cast<const ImageShape*>(drawer->cycleShapes()[0].get()), nullptr);
  drawer->commit(kRepaint);
  // Nothing decodable: an empty 16 x 16 shape at the destination.
  hostImage(200, {1, 2, 3});
  ::testing::internal::CaptureStdout();
  apply(GcFrame().image(200, 5, 6));
  loop().runUntilIdle();
  drawer->commit(kRepaint);
  loop().runUntilIdle();
  ::testing::internal::GetCapturedStdout();
  const auto* empty = dynamic_cast<const ImageShape*>(drawer->committed()->front().get());
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(empty->image);
  EXPECT_EQ(empty->dest, tk::Rect::fromLTWH(5, 6, 16, 16));
}

TEST_F(Drawer, ARemoteRenderDrawnUnscaledIsItsPicture) {
  tk::PictureRecorder recorder;
  recorder.beginRecording().drawRect(tk::Rect::fromLTWH(0, 0, 8, 8), tk::Paint::fill(0xFF00FF00));
  // Registers a recorded 8 x 8 picture under 77. The image below has no data of its own, just this
  // number as remoteRef, and is drawn as a picture and not as a raster.
  ImageUtils::registerRemotePicture(77, recorder.endRecording(), 8, 8, 0, 0);
  auto image = std::make_shared<VImage>();
  image->id = 300;
  image->remoteRef = 77;
  rememberOrResolveImage(image);
  apply(GcFrame().image(300, 2, 2));
  loop().runUntilIdle();
  drawer->commit(kRepaint);
  loop().runUntilIdle();
  const auto* shape = dynamic_cast<const ImageShape*>(drawer->committed()->front().get());
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->type, ImageType::picture);
  const tk::Image drawn = paint(12, 12, tk::colors::white);
  // Placed at (2, 2), the picture covers pixels 2 to 9, so (5, 5) is green and (1, 1) still the
  // ground.
  EXPECT_EQ(drawn.pixelColor(5, 5), 0xFF00FF00u);
  EXPECT_EQ(drawn.pixelColor(1, 1), 0xFFFFFFFFu);
}

// ---- leaf shapes on pixels ---------------------------------------------------

// Compares with the golden PNG (each channel within 8), or writes it.
void expectGolden(const tk::Image& image, const std::string& name) {
  const auto dir = std::filesystem::path(KESTREL_GOLDEN_DIR);
  const auto file = dir / (name + ".png");
  // In update mode the file is written and nothing is compared, so such a run passes whatever was
  // painted.
  if (std::getenv("KESTREL_UPDATE_GOLDENS")) {
    std::filesystem::create_directories(dir);
    const auto png = encodePngBytes(image);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    return;
  }
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << "no golden " << file << "; write it with KESTREL_UPDATE_GOLDENS=1";
  const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const tk::Image golden = decodeImage(png);
  // The sizes are checked first, since the loop below indexes both buffers by the length of the
  // first.
  ASSERT_EQ(golden.width(), image.width());
  ASSERT_EQ(golden.height(), image.height());
  const auto a = image.toRgba(), b = golden.toRgba();
  int off = 0;
  // Counts channels, not pixels, that differ by more than 8; a single one is enough to fail.
  for (std::size_t i = 0; i < a.size(); ++i) off += std::abs(int(a[i]) - int(b[i])) > 8;
  EXPECT_EQ(off, 0) << name;
}

class Leaves : public Drawer, public ::testing::WithParamInterface<bool> {};

TEST_P(Leaves, EachLeafPaintsAsItsGolden) {
  const bool dark = GetParam();
  const tk::Color ground = dark ? 0xFF1E1E1E : 0xFFFFFFFF;
  const tk::Color ink = dark ? 0xFFE0E0E0 : 0xFF202020;
  const std::string mode = dark ? "-dark" : "-light";
  // Makes a fresh record for each scene: the ink as foreground and the same blue as background in
  // both modes.
  auto inked = [&] {
    RecordBytes r = color(kForeground, ink);
    GcFrame::color(r, kBackground, 0xFF3070C0);
    return r;
  };
  struct Scene {
    const char* name;
    std::function<GcFrame()> frame;
  };
  const Scene scenes[] = {
      {"alignment",
       [&] {
         RecordBytes two;
         two.field(kLineWidth).zigzag(2);
         return GcFrame()
             .fields(inked())
             .op(kDrawLine, {2, 2, 20, 2})
             .op(kDrawRectangle, {2, 5, 10, 6})
             .op(kFillRectangle, {14, 5, 8, 6})
             .fields(two)
             .op(kDrawLine, {2, 15, 20, 15})
             .op(kDrawOval, {2, 18, 12, 8});
       }},
      {"focus",
       [&] {
         // The second focus rectangle is just 2 high, which brings its two long sides close
         // together.
         return GcFrame().fields(inked()).op(kDrawFocus, {2, 2, 20, 10}).op(kDrawFocus, {2, 16, 10, 2});
       }},
      {"gradient",
       [&] {
         return GcFrame()
             .fields(inked())
             .op(kFillGradient, {24, 2, -20, 10})
             .raw({0x00})  // vertical false ends the op's arguments
             .op(kFillArc, {2, 14, 12, 12, 0, 270});
       }},
      {"xor",
       [&] {
         RecordBytes x;
         x.field(kXorMode).byte(1);
         RecordBytes white = color(kBackground, 0xFFFFFFFF);
         // The update x changes the xor mode alone, so the oval is drawn with the same white. It
         // overlaps the square up to 18 and reaches on to 22, which shows xor both against a shape
         // and against the ground.
         return GcFrame().fields(white).op(kFillRectangle, {2, 2, 16, 16}).fields(x).op(kFillOval, {8, 8, 14, 14});
       }},
  };
  for (const auto& scene : scenes) {
    SCOPED_TRACE(scene.name);
    apply(scene.frame());
    // The full commit clears the previous scene, so each golden holds one scene, and its name
    // carries the mode, as in gc-xor-dark.
    drawer->commit(kRepaint);
    expectGolden(paint(28, 28, ground), std::string("gc-") + scene.name + mode);
  }
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, Leaves, ::testing::Values(false, true));

TEST_F(Drawer, AMaskThatPaintsNothingLeavesNothingOfItsChildren) {
  auto child = std::make_shared<RectShape>();
  child->rect = tk::Rect::fromLTWH(0, 0, 10, 10);
  child->color = 0xFFFF0000;
  auto masked = std::make_shared<MaskShape>();
  // The mask is present but has no shapes, which differs from having no mask: it lets nothing
  // through.
  masked->mask = std::make_shared<const ShapeList>();
  masked->children.push_back(child);
  tk::Canvas canvas(tk::Surface::make(12, 12));
  ScenePainter(tk::colors::white, std::make_shared<const ShapeList>(ShapeList{masked}), 1.0).paint(canvas, {12, 12});
  EXPECT_EQ(canvas.snapshot().pixelColor(5, 5), 0xFFFFFFFFu);
  // Copies the shape and gives the copy another mask, so the two paintings differ in nothing else.
  // The cover is opaque over x 0 to 5: the left half shows the child's red, not the mask's black,
  // and the right half the ground.
  auto half = std::make_shared<MaskShape>(*masked);
  auto cover = std::make_shared<RectShape>();
  cover->rect = tk::Rect::fromLTWH(0, 0, 5, 10);
  cover->color = 0xFF000000;
  half->mask = std::make_shared<const ShapeList>(ShapeList{cover});
  tk::Canvas second(tk::Surface::make(12, 12));
  ScenePainter(tk::colors::white, std::make_shared<const ShapeList>(ShapeList{half}), 1.0).paint(second, {12, 12});
  EXPECT_EQ(second.snapshot().pixelColor(2, 5), 0xFFFF0000u);
  EXPECT_EQ(second.snapshot().pixelColor(7, 5), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

ShapePtr gridRect(double l, double t, double r, double b) {
  auto s = std::make_shared<RectShape>();
  s->rect = tk::Rect::fromLTRB(l, t, r, b);
  s->color = 0xFF2040C0;
  return s;
}

ShapePtr smallOval(double l, double t) {
  auto s = std::make_shared<OvalShape>();
  s->rect = tk::Rect::fromLTWH(l, t, 6, 6);
  s->color = 0xFFC04020;
  return s;
}

// The largest difference of one channel between two images of one size.
int imageDifference(const tk::Image& a, const tk::Image& b) {
  const auto x = a.toRgba(), y = b.toRgba();
  // 256 is more than two channel values can ever differ, so a mismatch in size cannot be taken for
  // a close result.
  if (x.size() != y.size()) return 256;
  int most = 0;
  for (std::size_t i = 0; i < x.size(); ++i) most = std::max(most, std::abs(int(x[i]) - int(y[i])));
  return most;
}

// Paints one list twice, through drawShapeRun() with the counters on and shape by shape as the
// reference. A run may save work, but must show the same pixels unless approximation is allowed.
class Runs : public EngineTest {
 protected:
  // Paints the list through the run painter, counting; answers the pixels.
  tk::Image paint(const ShapeList& shapes, int size = 128) {
    GcStats::start();
    tk::Canvas canvas(tk::Surface::make(size, size));
    drawShapeRun(canvas, shapes);
    // Copied before stop(), so the tests read numbers that belong to this painting alone.
    counters = GcStats::counters();
    GcStats::stop();
    return canvas.snapshot();
  }
  // The same list with every shape drawn on its own.
  static tk::Image plain(const ShapeList& shapes, int size = 128) {
    tk::Canvas canvas(tk::Surface::make(size, size));
    for (const auto& s : shapes) s->draw(canvas);
    return canvas.snapshot();
  }
  int64_t alone(const char* kind) const {
    const auto it = counters.alone.find(kind);
    // A kind that was never drawn alone has no entry, and counts as 0.
    return it == counters.alone.end() ? 0 : it->second;
  }
  GcCounters counters;
};

TEST_F(Runs, RectanglesOnThePixelGridJoinWhileDeferredShapesKeepTheOrder) {
  struct Case {
    const char* name;
    ShapeList shapes;
    int64_t runs, inRuns, after, aloneRects, aloneOvals;
  };
  // The numbers after each list are runs, shapes in runs, shapes drawn after a run, and rectangles
  // and ovals drawn alone. An oval that touches no later rectangle can wait, so all five
  // rectangles join. In the next case it covers 60 to 66 and meets the rectangle ending at 64: the
  // oval must come first, which leaves the first rectangle alone and starts the run with the other
  // four.
  const Case cases[] = {
      {"four in a row",
       {gridRect(0, 0, 4, 4), gridRect(8, 0, 12, 4), gridRect(16, 0, 20, 4), gridRect(24, 0, 28, 4)},
       1,
       4,
       0,
       0,
       0},
      {"three in a row", {gridRect(0, 0, 4, 4), gridRect(8, 0, 12, 4), gridRect(16, 0, 20, 4)}, 1, 3, 0, 0, 0},
      {"an oval overlapping none after it",
       {gridRect(0, 0, 4, 4), smallOval(60, 60), gridRect(8, 0, 12, 4), gridRect(16, 0, 20, 4), gridRect(24, 0, 28, 4),
        gridRect(32, 0, 36, 4)},
       1,
       5,
       1,
       0,
       0},
      {"an oval under the next rectangle",
       {gridRect(0, 0, 4, 4), smallOval(60, 60), gridRect(58, 58, 64, 64), gridRect(16, 0, 20, 4),
        gridRect(24, 0, 28, 4), gridRect(32, 0, 36, 4)},
       1,
       4,
       0,
       1,
       1},
      {"half a pixel off the grid", {gridRect(0.5, 0, 4, 4), gridRect(8.5, 0, 12, 4)}, 0, 0, 0, 2, 0},
  };
  for (const Case& c : cases) {
    const tk::Image runs = paint(c.shapes);
    EXPECT_EQ(counters.runs, c.runs) << c.name;
    EXPECT_EQ(counters.shapesInRuns, c.inRuns) << c.name;
    EXPECT_EQ(counters.drawnAfterRuns, c.after) << c.name;
    EXPECT_EQ(alone("RectShape"), c.aloneRects) << c.name;
    EXPECT_EQ(alone("OvalShape"), c.aloneOvals) << c.name;
    EXPECT_EQ(imageDifference(runs, plain(c.shapes)), 0) << c.name;
  }
}

TEST_F(Runs, AMeshStopsShortOfTheSixteenBitIndexLimit) {
  ShapeList shapes;
  // 128 rows of 128 unit squares with four vertices each make 65,536 vertices. One square fewer
  // makes 16,383 * 4 = 65,532, so the last is drawn on its own.
  for (int i = 0; i < 16384; ++i) shapes.push_back(gridRect(i % 128, i / 128, i % 128 + 1, i / 128 + 1));
  const tk::Image runs = paint(shapes);
  EXPECT_EQ(counters.runs, 1);
  EXPECT_EQ(counters.shapesInRuns, 16383);  // 65,532 vertices
  EXPECT_EQ(alone("RectShape"), 1);
  EXPECT_EQ(imageDifference(runs, plain(shapes)), 0);
}

ShapePtr line(double x1, double y1, double x2, double y2, double width, int64_t cap) {
  auto s = std::make_shared<LineShape>();
  s->p1 = {x1, y1};
  s->p2 = {x2, y2};
  s->width = width;
  s->cap = cap;
  s->color = 0xFF208040;
  return s;
}

ShapePtr triangle(int64_t x, int64_t y) {
  auto s = std::make_shared<PolygonShape>();
  // The first point is repeated at the end, as a host may send a closed polygon. The batching has
  // to see it as a triangle all the same.
  s->points = std::make_shared<const std::vector<int64_t>>(std::vector<int64_t>{x, y, x + 10, y, x + 5, y + 8, x, y});
  s->color = 0xFF804020;
  return s;
}

TEST_F(Runs, ApproximateBatchingDecidesOvalsPolygonsAndLinesOffTheGrid) {
  struct Case {
    const char* name;
    ShapeList shapes;
    int64_t runsOn, runsOff;
  };
  // A line of width 2 from (10, 10) to (20, 10) with square caps covers exactly 9 to 21 by 9 to
  // 11, whole pixels, so it may join with the flag off too. Hairlines, ovals and slanted edges
  // have no such exact form and join only when approximation is on. Round caps stay out either
  // way.
  const Case cases[] = {
      {"square-capped thick lines on the grid",
       {line(10, 10, 20, 10, 2, 3), line(10, 20, 20, 20, 2, 3), line(10, 30, 20, 30, 2, 3)},
       1,
       1},
      {"hairlines", {line(10, 10, 20, 10, 0, 1), line(10, 20, 20, 20, 0, 1), line(10, 30, 20, 30, 0, 1)}, 1, 0},
      {"round caps", {line(10, 10, 20, 10, 2, 2), line(10, 20, 20, 20, 2, 2)}, 0, 0},
      {"small ovals", {smallOval(0, 0), smallOval(10, 0), smallOval(20, 0), smallOval(30, 0)}, 1, 0},
      {"convex polygons, the first point repeated", {triangle(0, 40), triangle(20, 40), triangle(40, 40)}, 1, 0},
  };
  for (const bool on : {true, false}) {
    ConfigFlags flags;
    flags.gc_approximate_batching = on;
    setConfigFlags(flags);
    for (const Case& c : cases) {
      const tk::Image runs = paint(c.shapes);
      EXPECT_EQ(counters.runs, on ? c.runsOn : c.runsOff) << c.name << (on ? " on" : " off");
      // Pixels are compared only where nothing was joined, because an approximate run is allowed
      // to differ from shapes drawn one by one.
      if (counters.runs == 0) {
        EXPECT_EQ(imageDifference(runs, plain(c.shapes)), 0) << c.name;
      }
    }
  }
}

}  // namespace
}  // namespace kestrel
