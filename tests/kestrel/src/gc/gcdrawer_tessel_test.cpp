// GC drawing end to end: the test host sends a Canvas model and GC frames
// on a real loopback socket, the canvas mounts in a headless view, and the
// drawn pixels are read back.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/control_tessel.h"
#include "kestrel/src/diagnostics/gc_stats.h"
#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/gc/gcdrawer_tessel.h"
#include "kestrel/src/input/control_services.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/gc/gc_frames.h"
#include "tests/kestrel/src/registry/socket_fixture.h"
#include "tests/kestrel/src/registry/wire_model_message.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {
namespace {

using testing::GcFrame;
using testing::RecordBytes;
using testing::WireMessage;
using namespace testing;  // op and field numbers

// Frames go out on channel kB, which is why the error tests look for a handler error that names
// "b".
constexpr int64_t kCanvas = type::kCanvas, kGcType = type::kGC, kFrame = channel::kB, kGcDispose = channel::kGcDispose;
constexpr int64_t kCanvasId = 7;
// A request the fixture answers.
constexpr int64_t kPing = channel::kTesselTestFrameSync, kPong = channel::kTesselTestFrameSynced;
constexpr int64_t kProperties = channel::kSwtTesselProperties;
// Field number of the boolean that the batching test writes into its properties record.
constexpr int64_t kApproximateBatching = 1133;
// Colours are ARGB with alpha in the top byte, so all three are opaque.
constexpr tk::Color kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

// Fixture that joins the socket host, the comm service and a headless view. Sending only queues
// bytes, so a test must call settle() before it reads pixels or state that the bytes should have
// changed. The usual order is mounted(), then draw(), then pixel checks.
class GcDrawing : public testing::SocketTest {
 protected:
  GcDrawing() : view_({120, 80}) {
    registerWidgetOps();
    // The handler answers at once with an empty pong. settle() counts these answers to learn that
    // the messages sent ahead of the ping have been handled.
    VintraCommService::onBytes(-1, 0, kPing, [](Bytes) -> Pending {
      VintraCommService::sendOn(kPong);
      return {};
    });
  }
  // The content is unmounted before view_ is destroyed and before the base fixture goes, so
  // widgets are torn down while both still exist.
  ~GcDrawing() override { view_.unmountContent(); }
  // Everything the host sent so far has been applied.
  void settle() {
    // The host keeps the pongs of earlier calls, so the wait is for the count to grow. Counting
    // after the send could include the new pong and then wait for one that never comes.
    const std::size_t before = testhost::framesOn(host, kPong).size();
    host.send(testhost::frameOn(kPing));
    ASSERT_TRUE(waitFor([&] { return testhost::framesOn(host, kPong).size() > before; }));
    pump();
  }
  // Loop tasks run before the widget pump, so a round's pump sees the changes they made. The
  // further rounds pick up work that a pump itself leaves on the loop, and the fixed number keeps
  // a repeating animation from hanging the test.
  void pump() {
    for (int i = 0; i < 3; ++i) {
      engine_.loop().runUntilIdle();
      tk::WidgetsBinding::instance().pump();
    }
  }

  // The canvas model, applied by the registry.
  void sendCanvas() {
    // After the leading byte come the bounds x 0, y 0, width 100 and height 60, which leaves the
    // canvas smaller than the 120 by 80 view.
    RecordBytes canvas;
    canvas.field(1154).byte(1).zigzag(0).zigzag(0).zigzag(100).zigzag(60);
    host.send(testhost::frameOn(VRegistry::kWireChannel, WireMessage().whole(kCanvas, kCanvasId, 1, canvas).bytes()));
    // showCanvas() looks the model up in the registry, so it must have arrived before this
    // returns.
    ASSERT_TRUE(waitFor([] { return VRegistry::instance().valueAt(WidgetKey::of(kCanvas, kCanvasId)) != nullptr; }));
  }
  void showCanvas() {
    const auto model = VRegistry::instance().valueAt(WidgetKey::of(kCanvas, kCanvasId));
    ASSERT_TRUE(model);
    // Top left alignment makes canvas coordinates equal view coordinates, which lets the tests
    // pass canvas positions straight to pixel().
    view_.setContent(
        tk::make<ControlOverlay>(tk::make<tk::Align>(tk::Alignment::topLeft(), mapWidgetFromValue(model))));
    pump();
  }
  // Does not wait. Several frames may be sent before one endCycle(), and they then belong to the
  // same cycle.
  void sendFrame(const GcFrame& frame) { host.send(testhost::frameTo(kGcType, kCanvasId, kFrame, frame.bytes())); }
  // Each cycle repaints the canvas in full, as a Paint listener does.
  void endCycle() {
    // The outline test depends on the full repaint: pixel (30, 30) is blue after its first cycle
    // and must be clear after its second.
    const std::vector<uint8_t> full{1, 0};
    host.send(testhost::frameTo(kGcType, kCanvasId, kGcDispose, full));
  }
  // One paint cycle of the frame, drawn.
  void draw(const GcFrame& frame) {
    sendFrame(frame);
    endCycle();
    settle();
  }
  void mounted() {
    sendCanvas();
    showCanvas();
  }

  tk::Color pixel(int x, int y) const { return view_.pixel(x, y); }
  // Untouched pixels stay fully transparent, so any alpha above zero means that something was
  // drawn there.
  bool inked(int x, int y) const { return tk::colorAlpha(pixel(x, y)) > 0; }
  GCDrawer* drawer() const { return GCDrawer::live(kCanvasId); }

  // Returns the record by value so that a test can append more fields to it before handing it to a
  // frame.
  static RecordBytes colorField(int64_t field, uint32_t argb) {
    RecordBytes r;
    GcFrame::color(r, field, argb);
    return r;
  }

  tk::HeadlessView view_;
};

TEST_F(GcDrawing, AFilledRectangleIsExactlyTheBackgroundAndAlphaBlendsIt) {
  mounted();
  draw(GcFrame().fields(colorField(kBackground, kRed)).op(kFillRectangle, {0, 0, 10, 10}));
  // The first element spells out std::pair, and the braced ones after it take their type from it.
  for (const auto& [x, y] : {std::pair{0, 0}, {9, 9}, {5, 0}, {0, 9}}) EXPECT_EQ(pixel(x, y), kRed) << x << "," << y;
  // A width of 10 from 0 covers pixels 0 to 9, so 10 is the first one outside.
  EXPECT_FALSE(inked(10, 10));
  EXPECT_FALSE(inked(10, 0));

  RecordBytes half = colorField(kBackground, kRed);
  GcFrame::boxed(half, kAlpha, 128);
  // This cycle replaces the opaque square. If the old red remained beneath, the alpha read back
  // would be 255 and not about 128.
  draw(GcFrame().fields(half).op(kFillRectangle, {0, 0, 10, 10}));
  const tk::Color blended = pixel(4, 4);
  EXPECT_NEAR(static_cast<int>(tk::colorAlpha(blended)), 128, 1);
  // Red stays at 255 although alpha is 128, so the view reports colours that are not
  // premultiplied.
  EXPECT_EQ(tk::colorRed(blended), 255u);
  EXPECT_EQ(tk::colorGreen(blended), 0u);
}

TEST_F(GcDrawing, ARectangleOutlineCoversItsEdgesAndTheFillStopsShortOfThem) {
  mounted();
  draw(GcFrame().fields(colorField(kForeground, kBlue)).op(kDrawRectangle, {10, 10, 20, 20}));
  // An outline of width 20 from 10 reaches pixel 30 inclusive, 21 pixels a side, while the fill
  // below ends at 29.
  for (int i = 10; i <= 30; ++i) {
    EXPECT_EQ(pixel(i, 10), kBlue) << i;
    EXPECT_EQ(pixel(i, 30), kBlue) << i;
    EXPECT_EQ(pixel(10, i), kBlue) << i;
    EXPECT_EQ(pixel(30, i), kBlue) << i;
  }
  EXPECT_FALSE(inked(31, 20));
  EXPECT_FALSE(inked(9, 20));
  EXPECT_FALSE(inked(20, 20));

  draw(GcFrame().fields(colorField(kBackground, kBlue)).op(kFillRectangle, {10, 10, 20, 20}));
  EXPECT_EQ(pixel(10, 10), kBlue);
  EXPECT_EQ(pixel(29, 29), kBlue);
  EXPECT_FALSE(inked(30, 30));
  EXPECT_FALSE(inked(30, 15));
}

TEST_F(GcDrawing, FramesSentBeforeTheCanvasExistsAreDrawnWhenItMountsInArrivalOrder) {
  // Only the model is sent. No widget is mounted yet, so the drawing operations have nowhere to
  // go.
  sendCanvas();
  sendFrame(GcFrame().fields(colorField(kBackground, kRed)).op(kFillRectangle, {0, 0, 20, 20}));
  sendFrame(GcFrame().fields(colorField(kBackground, kBlue)).op(kFillRectangle, {10, 0, 20, 20}));
  endCycle();
  settle();
  // settle() has returned, so the frames have arrived and are being held, not merely still in
  // transit.
  EXPECT_TRUE(VintraCommService::holdsWidgetOps(kCanvasId));
  showCanvas();
  settle();
  EXPECT_FALSE(VintraCommService::holdsWidgetOps(kCanvasId));
  // Red covers x 0 to 19 and blue x 10 to 29. The three samples hit red alone, the overlap and
  // blue alone.
  EXPECT_EQ(pixel(5, 5), kRed);
  EXPECT_EQ(pixel(15, 5), kBlue);  // the later frame over the earlier one
  EXPECT_EQ(pixel(25, 5), kBlue);
}

// Two failures of different reach. A bad tag stops the reading of its frame but keeps what was
// already read, while a failing operation is skipped and the ones after it still run.
TEST_F(GcDrawing, AReadingErrorKeepsEarlierEntriesAndAnOpErrorKeepsLaterOps) {
  mounted();
  ::testing::internal::CaptureStdout();
  // Tag 0 after one fill: the comm reports it, the fill stays.
  sendFrame(GcFrame().fields(colorField(kBackground, kRed)).op(kFillRectangle, {0, 0, 10, 10}).raw({0x00, 0x03}));
  // An op whose rectangle is beyond the drawable range fails alone.
  sendFrame(GcFrame()
                .fields(colorField(kBackground, kBlue))
                .op(kFillRectangle, {0, 0, int64_t{1} << 40, 10})
                .op(kFillRectangle, {20, 0, 10, 10}));
  endCycle();
  settle();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[comm] Handler error for \"b\""), std::string::npos) << out;
  EXPECT_NE(out.find("GC frame tag 0 is not one"), std::string::npos) << out;
  // The operation's rectangle is 1 << 40 wide, and the report names both the operation and the
  // coordinate as the cause.
  EXPECT_NE(out.find("[GC DrawerBase] Error in fillRectangleintintintint: coordinate"), std::string::npos) << out;
  EXPECT_EQ(pixel(5, 5), kRed);
  EXPECT_EQ(pixel(25, 5), kBlue);
}

TEST_F(GcDrawing, AFrameCutShortInABatchDoesNotReadItsNeighbour) {
  mounted();
  ::testing::internal::CaptureStdout();
  // fillRectangle with three of its four ints; the next frame of the batch
  // must not lend it a fourth.
  const GcFrame cut = GcFrame().fields(colorField(kBackground, kRed)).raw({0x03, 0xB0, 0x01, 0x00, 0x00, 0x14});
  const GcFrame whole = GcFrame().fields(colorField(kBackground, kBlue)).op(kFillRectangle, {30, 0, 10, 10});
  // Both frames travel in one message, so a reader that ignored the end of the first would run
  // into the bytes of the second.
  host.send(testhost::batch({testhost::frameTo(kGcType, kCanvasId, kFrame, cut.bytes()),
                             testhost::frameTo(kGcType, kCanvasId, kFrame, whole.bytes())}));
  endCycle();
  settle();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[comm] Handler error for \"b\""), std::string::npos) << out;
  // A borrowed fourth int would complete the red rectangle as 0, 0, 10 and some height, which
  // could ink this pixel.
  EXPECT_FALSE(inked(5, 5));
  EXPECT_EQ(pixel(35, 5), kBlue);
}

TEST_F(GcDrawing, AnOpWithoutADecoderOrAnUndefinedIndexEndsItsFrameAndTheNextApplies) {
  mounted();
  ::testing::internal::CaptureStdout();
  // Op 137 has no decoder: its bytes would be misread as tags.
  sendFrame(GcFrame()
                .fields(colorField(kBackground, kRed))
                .op(kFillRectangle, {0, 0, 10, 10})
                .raw({0x03, 0x89, 0x01, 0x03, 0xB0, 0x01, 0x28, 0x00, 0x14, 0x14}));
  // Tag 9 names a fifth definition the frame never made.
  sendFrame(GcFrame().raw({0x09, 0x00}));
  // Op 200 lies outside the op table.
  sendFrame(GcFrame().raw({0x03, 0xC8, 0x01, 0x00}));
  // A sound frame after three broken ones shows that an error does not carry over to later frames.
  sendFrame(GcFrame().fields(colorField(kBackground, kBlue)).op(kFillRectangle, {40, 0, 10, 10}));
  endCycle();
  settle();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[GC DrawerBase] Error in copyAreaImageintintResponse:"), std::string::npos) << out;
  EXPECT_NE(out.find("[GC DrawerBase] Error in tag 9: GC frame tag 9 refers to operation definition 5"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("[GC DrawerBase] Error in reload:"), std::string::npos) << out;
  // The fill ahead of op 137 stays. The bytes behind it spell a fill at x 20 that is 10 wide, so
  // (25, 5) would be inked had reading gone on.
  EXPECT_EQ(pixel(5, 5), kRed);
  EXPECT_FALSE(inked(25, 5));  // the fill after the unknown op was not read
  EXPECT_EQ(pixel(45, 5), kBlue);
}

TEST_F(GcDrawing, DashesOfWidthTwoAreSixOnTwoOffFromTheTopLeft) {
  mounted();
  RecordBytes dashed = colorField(kForeground, kBlue);
  GcFrame::boxed(dashed, kLineStyle, 2);
  dashed.field(kLineWidth).zigzag(2);
  draw(GcFrame().fields(dashed).op(kDrawRectangle, {10, 10, 80, 40}));
  // Width 2 on the grid: the top edge covers rows 9 and 10.
  std::string top;
  // 24 columns hold three full periods of eight pixels, starting at the corner.
  for (int x = 10; x < 34; ++x) top += inked(x, 10) ? '#' : '.';
  EXPECT_EQ(top, "######..######..######..");
}

TEST_F(GcDrawing, ACustomPatternOfZerosDrawsSolidAndXorOfWhiteOverWhiteIsBlack) {
  mounted();
  RecordBytes custom = colorField(kForeground, kBlue);
  GcFrame::boxed(custom, kLineStyle, 6);
  // The prefix is 3 although two entries follow, so it is not the plain entry count. Both entries
  // are zero, a pattern that never advances along the line.
  custom.field(kLineDash).varint(3).zigzag(0).zigzag(0);
  draw(GcFrame().fields(custom).op(kDrawLine, {0, 5, 40, 5}));
  // Butt caps end half a pixel inside the end pixels.
  for (int x = 1; x < 40; ++x) EXPECT_EQ(pixel(x, 5), kBlue) << x;

  RecordBytes white = colorField(kBackground, kWhite);
  RecordBytes xorOn;
  xorOn.field(kXorMode).byte(1);
  // Fields take effect between operations, so the first fill is plain and only the second uses
  // xor. The background stays white for both, as the second record does not set it.
  draw(GcFrame().fields(white).op(kFillRectangle, {0, 20, 20, 20}).fields(xorOn).op(kFillRectangle, {5, 25, 10, 10}));
  EXPECT_EQ(pixel(2, 22), kWhite);
  // Each colour channel gives 0xFF ^ 0xFF = 0 while alpha stays opaque. The pixel lies inside the
  // inner square, and (2, 22) lies outside it.
  EXPECT_EQ(pixel(10, 30), 0xFF000000u);
}

TEST_F(GcDrawing, TextDrawsInTheForegroundOverItsBackgroundUnlessTransparent) {
  mounted();
  RecordBytes colors = colorField(kForeground, kRed);
  GcFrame::color(colors, kBackground, kBlue);
  // The third argument is the only difference in style between the two texts: 0 paints the
  // background box and 1 leaves it out.
  draw(GcFrame().fields(colors).text(2, 2, 0, "Hello").text(2, 40, 1, "Hello"));
  int red = 0, blue = 0, transparentRed = 0;
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < 60; ++x) {
      const tk::Color c = pixel(x, y);
      // The thresholds skip antialiased edge pixels, which mix red with the blue box. The box
      // itself is matched exactly.
      red += tk::colorRed(c) > 200 && tk::colorBlue(c) < 60;
      blue += c == kBlue;
    }
  for (int y = 38; y < 76; ++y)
    for (int x = 0; x < 60; ++x) transparentRed += tk::colorRed(pixel(x, y)) > 200 && tk::colorAlpha(pixel(x, y)) > 200;
  // Loose lower bounds keep the test independent of the exact glyph shapes.
  EXPECT_GT(red, 10);
  EXPECT_GT(blue, 50);  // the background box around the glyphs
  EXPECT_EQ(pixel(2, 2), kBlue);
  EXPECT_GT(transparentRed, 10);
  EXPECT_FALSE(inked(1, 45));  // no box under transparent text
}

TEST_F(GcDrawing, TheStatisticsCountFramesCommitsAndPaints) {
  mounted();
  // Counting starts after mounting, so that the exact counts below belong to the one draw.
  GcStats::start();
  const GcFrame frame = GcFrame().fields(colorField(kBackground, kRed)).op(kFillRectangle, {0, 0, 10, 10});
  draw(frame);
  const GcCounters& c = GcStats::counters();
  EXPECT_EQ(c.frames, 1);
  // Only the frame's own payload is counted, without the addressing that frameTo adds.
  EXPECT_EQ(c.bytes, static_cast<int64_t>(frame.bytes().size()));
  EXPECT_EQ(c.commits, 1);
  EXPECT_EQ(c.shapesHeld, 1);
  // A lower bound, because settle() pumps several rounds and the view may paint more than once.
  EXPECT_GE(c.paints, 1);
  EXPECT_GE(c.alone.at("RectShape"), 1);
  GcStats::stop();
}

// Hairlines and small ovals on whole pixels: with batching they are painted
// as meshes and atlas sprites, without it one by one, and the pixels agree.
TEST_F(GcDrawing, AGridSceneBatchedOrNotPaintsTheSamePixels) {
  (void)initSwtTesselProperties();
  mounted();
  GcFrame grid;
  grid.fields(colorField(kForeground, kBlue)).fields(colorField(kBackground, kRed));
  for (int x = 0; x <= 100; x += 10) grid.op(kDrawLine, {x, 0, x, 60});
  for (int y = 0; y <= 60; y += 10) grid.op(kDrawLine, {0, y, 100, y});
  // Ten by six ovals, each 7 wide inside a 10 pixel cell: the first spans 2 to 8 and so touches
  // neither the line at 0 nor the one at 10.
  for (int x = 2; x < 100; x += 10)
    for (int y = 2; y < 60; y += 10) grid.op(kFillOval, {x, y, 7, 7});
  grid.op(kDrawLine, {3, 5, 47, 38});  // off the grid

  const auto paintWith = [&](bool batching, std::vector<tk::Color>& pixels) {
    // The setting travels over the same socket as the frames, so it is settled and checked before
    // anything is drawn with it.
    host.send(testhost::frameOn(kProperties, testhost::Record().boolean(kApproximateBatching, batching).bytes()));
    settle();
    EXPECT_EQ(gcApproximateBatching(), batching);
    GcStats::start();
    draw(grid);
    const int64_t runs = GcStats::counters().runs;
    GcStats::stop();
    pixels.clear();
    // Pixels are stored row by row, 100 to a row, which is how the failure message turns index i
    // back into i % 100 and i / 100.
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 100; ++x) pixels.push_back(pixel(x, y));
    return runs;
  };
  std::vector<tk::Color> batched, plain;
  // The run counts prove that the two passes took different paint paths. Without them the pixel
  // comparison could pass with batching never used.
  EXPECT_GT(paintWith(true, batched), 0);
  EXPECT_EQ(paintWith(false, plain), 0);
  int inkedPixels = 0;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    inkedPixels += tk::colorAlpha(plain[i]) > 0;
    // One step per channel is allowed for rounding. The casts to int keep the difference of two
    // unsigned values from wrapping.
    const auto near = [&](uint32_t a, uint32_t b) { return std::abs(int(a) - int(b)) <= 1; };
    EXPECT_TRUE(near(tk::colorAlpha(batched[i]), tk::colorAlpha(plain[i])) &&
                near(tk::colorRed(batched[i]), tk::colorRed(plain[i])) &&
                near(tk::colorGreen(batched[i]), tk::colorGreen(plain[i])) &&
                near(tk::colorBlue(batched[i]), tk::colorBlue(plain[i])))
        << "at " << i % 100 << "," << i / 100 << ": " << std::hex << batched[i] << " vs " << plain[i];
  }
  // Two blank images would also agree. The grid lines alone cross about 1140 of the 6000 pixels.
  EXPECT_GT(inkedPixels, 1000);
}

}  // namespace
}  // namespace kestrel
