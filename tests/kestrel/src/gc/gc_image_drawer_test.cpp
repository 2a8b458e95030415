// GCs on images and copies into images end to end: the test host draws on
// a GC made on an Image (or on a canvas's GC) over a real socket and reads
// the PNG answers back.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/gc/gc_copy_area.h"
#include "kestrel/src/gc/gc_image_drawer.h"
#include "kestrel/src/gc/gcdrawer_tessel.h"
#include "kestrel/src/images/image_decode.h"
#include "kestrel/src/images/image_utils.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "tests/kestrel/src/controls/host_fixture.h"
#include "tests/kestrel/src/gc/gc_frames.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

using testing::GcFrame;
using testing::RecordBytes;
using testing::rect;
using testing::WireMessage;
using namespace testing;  // op and field numbers

constexpr int64_t kCanvas = type::kCanvas, kGcType = type::kGC, kFrame = channel::kB, kGcDispose = channel::kGcDispose,
                  kImageInit = channel::kImageInit;
constexpr int64_t kRenderSnapshot = channel::kRenderSnapshot, kImageResult = channel::kImageResult,
                  kSnapshotResult = channel::kImageSnapshotResult, kCopyAnswer = channel::kCopyAreaImageintintResponse;
constexpr int64_t kCopyIntoImage = channel::kCopyAreaImageintint, kPing = channel::kTesselTestFrameSync,
                  kPong = channel::kTesselTestFrameSynced;
constexpr int64_t kGcId = 0x77;
constexpr tk::Color kRed = 0xFFFF0000, kWhite = 0xFFFFFFFF;

RecordBytes colorField(int64_t field, uint32_t argb) {
  RecordBytes r;
  GcFrame::color(r, field, argb);
  return r;
}

std::vector<uint8_t> imageOfSize(int64_t w, int64_t h) {
  RecordBytes r;
  r.field(2753).zigzag(h).field(2757).zigzag(w).varint(0);
  return r.out;
}

class ImageGcTest : public testing::HostTest {
 protected:
  ImageGcTest() {
    registerWidgetOps();
    VintraCommService::onBytes(-1, 0, kPing, [](Bytes) -> Pending {
      VintraCommService::sendOn(kPong);
      return {};
    });
  }

  // What the start-up code does for "GC/create".
  void createGc() {
    auto model = std::make_shared<VGC>();
    model->widgetName = "GC";
    model->id = kGcId;
    drawer_ = GCDrawer::standalone(model, [this] { disposed_ = true; });
  }
  void toGc(int64_t channel, std::span<const uint8_t> body = {}, int64_t gc = kGcId) {
    host.send(testhost::frameTo(kGcType, gc, channel, body));
  }
  void applied() {
    const std::size_t before = frames({kPong}).size();
    host.send(testhost::frameOn(kPing));
    ASSERT_TRUE(waitFor([&] { return frames({kPong}).size() > before; }));
  }
  static tk::Image decoded(const testhost::Frame& f) { return decodeImage(f.body); }

  std::shared_ptr<GCDrawer> drawer_;
  bool disposed_ = false;
};

TEST_F(ImageGcTest, AFinalCycleWithThePngBitAnswersThePngAndDisposesTheDrawer) {
  createGc();
  toGc(kImageInit, imageOfSize(100, 100));
  toGc(kFrame, GcFrame().fields(colorField(kBackground, kRed)).op(kFillRectangle, {10, 10, 30, 30}).bytes());
  toGc(kGcDispose, std::vector<uint8_t>{4, 0});
  const auto got = awaitFrames({kImageResult}, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].type, kGcType);
  EXPECT_EQ(got[0].id, kGcId);
  const tk::Image png = decoded(got[0]);
  ASSERT_EQ(png.width(), 100);
  ASSERT_EQ(png.height(), 100);
  EXPECT_EQ(png.pixelColor(20, 20), kRed);
  EXPECT_EQ(png.pixelColor(5, 5), kWhite);
  EXPECT_EQ(png.pixelColor(40, 40), kWhite);
  EXPECT_TRUE(disposed_);
  EXPECT_EQ(GCDrawer::live(kGcId), nullptr);
  // Ops for the id after that are held for a drawer to come.
  toGc(kGcDispose, std::vector<uint8_t>{4, 0});
  applied();
  EXPECT_EQ(frames({kImageResult}).size(), 1u);
}

TEST_F(ImageGcTest, EveryRequestForPixelsIsAnsweredOnce) {
  createGc();
  // A set-up cut short fails; the drawing goes on, on white.
  toGc(kImageInit, std::vector<uint8_t>{0x8c});
  toGc(kFrame, GcFrame().fields(colorField(kBackground, kRed)).op(kFillRectangle, {0, 0, 1, 1}).bytes());
  toGc(kRenderSnapshot);
  // Kept alive without a reference: the cycle is dropped, and still answered.
  toGc(kGcDispose, std::vector<uint8_t>{4 | 8, 0});
  toGc(kRenderSnapshot);
  const auto snapshots = awaitFrames({kSnapshotResult}, 2);
  const auto results = awaitFrames({kImageResult}, 1);
  applied();
  ASSERT_EQ(frames({kSnapshotResult}).size(), 2u);
  ASSERT_EQ(frames({kImageResult}).size(), 1u);
  EXPECT_TRUE(results[0].body.empty());
  // The snapshot shows the cycle in progress and leaves it there.
  EXPECT_EQ(decoded(snapshots[0]).pixelColor(0, 0), kRed);
  EXPECT_EQ(decoded(snapshots[1]).pixelColor(0, 0), kWhite);
  EXPECT_FALSE(disposed_);
}

TEST_F(ImageGcTest, AHugeImageIsCutDownBeforeAnythingIsMade) {
  createGc();
  toGc(kImageInit, imageOfSize(100000, 100000));
  applied();
  ASSERT_NE(drawer_->imageBase(), nullptr);
  EXPECT_EQ(drawer_->imageBase()->width, ImageGcBase::kMaxSide);
  EXPECT_EQ(drawer_->imageBase()->width * drawer_->imageBase()->height, ImageGcBase::kMaxPixels);
}

// Kept-alive cycles under a reference each record over the picture before
// them; the nesting past the limit is flattened to pixels, and every cycle's
// answer still shows all that was drawn.
TEST_F(ImageGcTest, KeptCyclesNestPicturesUpToTheLimitAndFlattenBeyond) {
  constexpr int kCycles = 12;
  constexpr uint8_t kRef = 5;
  createGc();
  toGc(kImageInit, imageOfSize(2 * kCycles, 3));
  std::vector<int> depths, renderDepths;
  std::vector<bool> onPicture;
  for (int i = 0; i < kCycles; ++i) {
    toGc(kFrame, GcFrame().fields(colorField(kBackground, kRed)).op(kFillRectangle, {2 * i, 0, 2, 3}).bytes());
    toGc(kGcDispose, std::vector<uint8_t>{GcDispose::kSendPng | GcDispose::kKeepAlive, kRef});
    const auto got = awaitFrames({kImageResult}, std::size_t(i) + 1);
    ASSERT_EQ(got.size(), std::size_t(i) + 1);
    const tk::Image png = decoded(got[i]);
    ASSERT_EQ(png.width(), 2 * kCycles);
    for (int x = 0; x < 2 * kCycles; ++x)
      ASSERT_EQ(png.pixelColor(x, 1), x < 2 * (i + 1) ? kRed : kWhite) << "cycle " << i << ", x " << x;
    const ImageGcBase& base = *drawer_->imageBase();
    depths.push_back(base.baseDepth);
    onPicture.push_back(base.basePicture.has_value());
    renderDepths.push_back(ImageUtils::remoteRender(kRef)->depth());
  }
  static_assert(ImageGcBase::kMaxDepth == 7);
  // The ninth cycle nests eight deep: it is answered as such, then its
  // pixels become the base that the tenth starts over.
  EXPECT_EQ(renderDepths, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 2}));
  EXPECT_EQ(depths, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 1, 2}));
  EXPECT_EQ(onPicture, (std::vector<bool>{true, true, true, true, true, true, true, true, false, true, true, true}));
}

// A GC made on an image whose render is a picture nests over that picture
// while it is at most the limit deep; a deeper one is taken as pixels.
TEST_F(ImageGcTest, AGcOnARenderedImageNestsOverItsPictureUpToTheLimit) {
  constexpr uint8_t kRef = 6;
  createGc();
  toGc(kImageInit, imageOfSize(20, 3));
  const auto cycle = [&](int64_t gc, int x, uint8_t flags, uint8_t ref) {
    toGc(kFrame, GcFrame().fields(colorField(kBackground, kRed)).op(kFillRectangle, {x, 0, 1, 3}).bytes(), gc);
    toGc(kGcDispose, std::vector<uint8_t>{flags, ref}, gc);
    applied();
  };
  // A GC of its own on an image of the render of kRef; answers its base.
  std::vector<std::shared_ptr<GCDrawer>> others;
  const auto onRender = [&](int64_t gc) -> const ImageGcBase& {
    auto model = std::make_shared<VGC>();
    model->widgetName = "GC";
    model->id = gc;
    others.push_back(GCDrawer::standalone(model, [] {}));
    RecordBytes image;
    image.field(2753).zigzag(3).field(2755).byte(1).zigzag(kRef).field(2757).zigzag(20).varint(0);
    toGc(kImageInit, image.out, gc);
    applied();
    return *others.back()->imageBase();
  };
  constexpr uint8_t kKept = GcDispose::kKeepAlive, kKeptWithPng = kKept | GcDispose::kSendPng;
  for (int i = 0; i < 8; ++i) cycle(kGcId, i, kKept, kRef);
  ASSERT_EQ(ImageUtils::remoteRender(kRef)->depth(), ImageGcBase::kMaxDepth);
  const ImageGcBase& nested = onRender(0x78);
  EXPECT_TRUE(nested.basePicture.has_value());
  EXPECT_EQ(nested.baseDepth, ImageGcBase::kMaxDepth);
  // Its own kept cycle nests once more, past the limit: flattened.
  cycle(0x78, 10, kKeptWithPng, 7);
  EXPECT_FALSE(nested.basePicture.has_value());
  EXPECT_TRUE(nested.baseImage.has_value());

  // The last cycle of the first GC, one deeper still.
  cycle(kGcId, 8, 0, kRef);
  ASSERT_EQ(ImageUtils::remoteRender(kRef)->depth(), ImageGcBase::kMaxDepth + 1);
  ASSERT_FALSE(ImageUtils::remoteRender(kRef)->rasterised());  // only its depth decides
  const ImageGcBase& flat = onRender(0x79);
  EXPECT_FALSE(flat.basePicture.has_value());
  EXPECT_EQ(flat.baseDepth, 0);
  EXPECT_TRUE(flat.baseImage.has_value());
  cycle(0x79, 12, kKeptWithPng, 8);

  // Both answers show every cycle below their own.
  const auto got = frames({kImageResult});
  ASSERT_EQ(got.size(), 2u);
  for (const auto& [png, drawn] : {std::pair{decoded(got[0]), std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 10}},
                                   std::pair{decoded(got[1]), std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 12}}}) {
    ASSERT_EQ(png.width(), 20);
    for (int x = 0; x < 20; ++x)
      EXPECT_EQ(png.pixelColor(x, 1), std::count(drawn.begin(), drawn.end(), x) ? kRed : kWhite) << x;
  }
  for (const auto& other : others) other->dispose();
}

TEST_F(ImageGcTest, ACopyIntoAnImageAnswersOnceWithItsSizeOrEmptyForNone) {
  RecordBytes c;
  rect(c, 0, 0, 100, 60);
  RecordBytes empty, sized;
  empty.field(2753).zigzag(0).field(2757).zigzag(0);
  // Image data of its size makes it an image the renderer holds.
  RecordBytes data;
  data.field(2818).zigzag(20).field(2819).zigzag(30).endNested();
  sized.field(2753).zigzag(20).field(2754).byte(1);
  sized.out.insert(sized.out.end(), data.out.begin(), data.out.end());
  sized.field(2757).zigzag(30);
  sendModels(WireMessage().image(5, empty).image(6, sized).whole(kCanvas, 7, 1, c), kCanvas, 7);
  view_->setContent(
      tk::make<ControlOverlay>(tk::make<tk::Align>(tk::Alignment::topLeft(), mapWidgetFromValue(modelAt(kCanvas, 7)))));
  pump();
  toGc(kFrame, GcFrame().fields(colorField(kBackground, kRed)).op(kFillRectangle, {0, 0, 100, 60}).bytes(), 7);
  toGc(kGcDispose, std::vector<uint8_t>{1, 0}, 7);
  applied();
  pump();
  // An empty image is answered at once, with an empty body.
  toGc(kFrame, GcFrame().image(5, 0, 0, kCopyIntoImage).bytes(), 7);
  applied();
  const auto none = frames({kCopyAnswer});
  ASSERT_EQ(none.size(), 1u);
  EXPECT_TRUE(none[0].body.empty());
  // A 30 x 20 image from (10, 10): the canvas's red drawing on its pixels.
  toGc(kFrame, GcFrame().image(6, 10, 10, kCopyIntoImage).bytes(), 7);
  applied();
  pump();  // the copy waits for the frame that was asked for
  const auto got = awaitFrames({kCopyAnswer}, 2);
  ASSERT_EQ(got.size(), 2u);
  const tk::Image png = decoded(got[1]);
  EXPECT_EQ(png.width(), 30);
  EXPECT_EQ(png.height(), 20);
  EXPECT_EQ(png.pixelColor(15, 10), kRed);
  pump();
  applied();
  EXPECT_EQ(frames({kCopyAnswer}).size(), 2u);
}

TEST_F(ImageGcTest, ACopyWithinTheCanvasCopiesItsPixelsAndMovesTheCyclesShapes) {
  RecordBytes c;
  rect(c, 0, 0, 100, 60);
  sendModels(WireMessage().whole(kCanvas, 7, 1, c), kCanvas, 7);
  view_->setContent(
      tk::make<ControlOverlay>(tk::make<tk::Align>(tk::Alignment::topLeft(), mapWidgetFromValue(modelAt(kCanvas, 7)))));
  pump();
  pump();
  constexpr int64_t kCopyArea = channel::kCopyAreaintintintintintintboolean;
  toGc(kFrame, GcFrame().op(kDrawLine, {0, 5, 50, 5}).op(kCopyArea, {0, 0, 100, 20, 0, 10, 1}).bytes(), 7);
  applied();
  const ShapeList& cycle = GCDrawer::live(7)->cycleShapes();
  ASSERT_EQ(cycle.size(), 3u);
  const auto* screen = dynamic_cast<const ScreenCopyShape*>(cycle[1].get());
  ASSERT_NE(screen, nullptr) << cycle[1]->typeName();
  EXPECT_EQ(screen->image->dest, tk::Rect::fromLTRB(0, 10, 100, 30));
  EXPECT_EQ(screen->source, tk::Rect::fromLTRB(0, 0, 100, 20));
  const auto* line = dynamic_cast<const LineShape*>(cycle[2].get());
  ASSERT_NE(line, nullptr) << cycle[2]->typeName();
  EXPECT_EQ(line->p1, (tk::Offset{0, 15}));
  EXPECT_EQ(line->p2, (tk::Offset{50, 15}));
  EXPECT_EQ(line->clip, tk::Rect::fromLTRB(0, 10, 100, 30));
  // A full repaint repaints all the copy covers: it settles as the ground.
  toGc(kGcDispose, std::vector<uint8_t>{1, 0}, 7);
  applied();
  const ShapeList& scene = GCDrawer::live(7)->scene().shapes();
  ASSERT_EQ(scene.size(), 3u);
  EXPECT_NE(dynamic_cast<const EraseShape*>(scene[1].get()), nullptr) << scene[1]->typeName();
}

// Each screen copy settles in place, in order, into its image, its image and
// the ground over the damage it meets, or the ground alone.
TEST(ScreenCopies, SettleInPlaceAsTheDamageMeetsThem) {
  const auto copy = [](tk::Rect source, tk::Offset offset) {
    auto c = std::make_shared<ScreenCopyShape>();
    c->image = std::make_shared<ImageShape>();
    c->image->dest = source.shift(offset);
    c->source = source;
    c->offset = offset;
    return c;
  };
  const auto partly = copy(tk::Rect::fromLTRB(0, 0, 100, 20), {0, 10});  // damage covers its left half
  const auto missed = copy(tk::Rect::fromLTRB(60, 0, 100, 20), {0, 60});
  const auto covered = copy(tk::Rect::fromLTRB(0, 0, 40, 40), {5, 5});
  const auto first = std::make_shared<RectShape>(), between = std::make_shared<RectShape>();
  ShapeList cycle{first, partly, between, missed, covered};
  settleScreenCopies(cycle, tk::Rect::fromLTRB(0, 0, 50, 50), false);
  ASSERT_EQ(cycle.size(), 6u);
  EXPECT_EQ(cycle[0], first);
  EXPECT_EQ(cycle[1], partly->image);
  const auto* ground = dynamic_cast<const EraseShape*>(cycle[2].get());
  ASSERT_NE(ground, nullptr) << cycle[2]->typeName();
  EXPECT_EQ(ground->rect, tk::Rect::fromLTRB(0, 10, 50, 30));
  EXPECT_EQ(cycle[3], between);
  EXPECT_EQ(cycle[4], missed->image);
  const auto* whole = dynamic_cast<const EraseShape*>(cycle[5].get());
  ASSERT_NE(whole, nullptr) << cycle[5]->typeName();
  EXPECT_EQ(whole->rect, tk::Rect::fromLTRB(5, 5, 45, 45));

  // No damage and no full repaint: every copy keeps its pixels.
  ShapeList quiet{partly, first, covered};
  settleScreenCopies(quiet, std::nullopt, false);
  EXPECT_EQ(quiet, (ShapeList{partly->image, first, covered->image}));
}

}  // namespace
}  // namespace kestrel
