// The GC paint cycle end to end: the test host draws on canvases over a
// real socket, ends cycles with "gcDispose" records, and reads back the
// pixels, the "GC/inFrame" acknowledgements and the repaint requests.
#include <gtest/gtest.h>

#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/families/canvas/gc_tessel.h"
#include "kestrel/src/gc/gc_scene_view.h"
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

constexpr int64_t kComposite = type::kComposite, kCanvas = type::kCanvas, kGcType = type::kGC, kFrame = channel::kB,
                  kGcDispose = channel::kGcDispose, kNextFrame = channel::kNextFrame;
constexpr int64_t kInFrame = channel::kGCInFrame, kPaint = channel::kPaintPaint;
constexpr int64_t kPing = channel::kTesselTestFrameSync,
                  kPong = channel::kTesselTestFrameSynced;  // a request the fixture answers
constexpr tk::Color kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

// A record is the flags byte, a varint that is 0 here and, when damage is given, its x, y, width
// and height as zigzag numbers. dispose(2, {10, 10, 20, 20}) gives the bytes 02 00 14 14 28 28.
// The flags are not derived from the rectangle: a caller that passes damage has to pass 2 as well,
// or the flags and the body disagree.
std::vector<uint8_t> dispose(uint8_t flags, std::optional<std::array<int64_t, 4>> damage = std::nullopt) {
  RecordBytes r;
  r.byte(flags).varint(0);
  if (damage)
    for (const int64_t v : *damage) r.zigzag(v);
  return r.out;
}
// Flag 1 makes a full cycle, which replaces the whole scene; 2 announces a damage rectangle and 0
// is a plain commit.
const std::vector<uint8_t> kFull = dispose(1);

RecordBytes colorField(int64_t field, uint32_t argb) {
  RecordBytes r;
  GcFrame::color(r, field, argb);
  return r;
}

class PaintCycle : public testing::HostTest {
 protected:
  // Answers a ping with a pong on the same connection. applied() depends on this handler: without
  // it the wait there could not end in success.
  PaintCycle() {
    registerWidgetOps();
    VintraCommService::onBytes(-1, 0, kPing, [](Bytes) -> Pending {
      VintraCommService::sendOn(kPong);
      return {};
    });
  }

  // Canvases 7 and 8 side by side in a composite, 100 x 60 each.
  void showCanvases() {
    RecordBytes composite;
    // A list is sent as its length plus one, so 3 announces the two children that follow. The same
    // ids, 7 and 8, later address the GCs of the two canvases.
    composite.field(1025).varint(3).ref(7).ref(8);
    rect(composite, 0, 0, 200, 60);
    RecordBytes left, right;
    rect(left, 0, 0, 100, 60);
    rect(right, 100, 0, 100, 60);
    sendModels(WireMessage().whole(kComposite, 1, 1, composite).whole(kCanvas, 7, 1, left).whole(kCanvas, 8, 1, right),
               kCanvas, 8);
    // modelAt() reads the composite here, so the three models must have been sent and taken in
    // first. The top left alignment makes canvas coordinates of GC 7 equal to the surface
    // coordinates that pixel() reads.
    view_->setContent(tk::make<ControlOverlay>(
        tk::make<tk::Align>(tk::Alignment::topLeft(), mapWidgetFromValue(modelAt(kComposite, 1)))));
    pump();
    pump();
  }
  testhost::Message drawing(int64_t gc, const GcFrame& frame) {
    return testhost::frameTo(kGcType, gc, kFrame, frame.bytes());
  }
  testhost::Message end(int64_t gc, const std::vector<uint8_t>& record) {
    return testhost::frameTo(kGcType, gc, kGcDispose, record);
  }
  // Everything the host sent so far applied: a request answered after it.
  void applied() {
    // Counted before the ping goes out, so that answers to earlier calls do not satisfy the wait.
    // The method relies on messages being handled in the order sent. A timeout ends only this
    // helper, not the calling test, because ASSERT returns from the function it stands in.
    const std::size_t before = frames({kPong}).size();
    host.send(testhost::frameOn(kPing));
    ASSERT_TRUE(waitFor([&] { return frames({kPong}).size() > before; }));
  }
  // The messages that carry acknowledgements, each as its frames.
  std::vector<std::vector<testhost::Frame>> ackMessages() {
    // Keeps the message boundaries: two acknowledgements in one batch become one inner list of
    // two, while two separate messages become two lists. Messages without any acknowledgement
    // leave no empty entry, so an empty result means nothing was acknowledged so far.
    std::vector<std::vector<testhost::Frame>> out;
    for (const auto& message : host.received()) {
      std::vector<testhost::Frame> entries;
      if (auto batch = testhost::parseBatch(message))
        entries = *batch;
      else if (auto frame = testhost::parseFrame(message))
        entries.push_back(*frame);
      std::vector<testhost::Frame> acks;
      for (auto& f : entries)
        if (f.channel == kInFrame) acks.push_back(f);
      if (!acks.empty()) out.push_back(acks);
    }
    return out;
  }
  // The expected acknowledgement carries the GC id as its zigzag payload and is compared with the
  // received frame as a whole.
  static testhost::Frame ack(int64_t gc) { return testhost::Frame{kInFrame, -1, 0, testhost::zigzag(gc)}; }
  tk::Color pixel(int x, int y) { return headless().pixel(x, y); }
  // Finds the state of the GC widget with this id in the element tree, then the first render
  // object below it that yields a raster. Both visitors go on while nothing is found. The answer
  // is null when the GC is not mounted, and the tests look it up again after each pump instead of
  // keeping the pointer.
  const SceneRaster* raster(int64_t gc) {
    const SceneRaster* found = nullptr;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      auto* se = dynamic_cast<tk::StatefulElement*>(&e);
      auto* gcState = se ? dynamic_cast<GCImpl*>(&se->state()) : nullptr;
      if (gcState && gcState->state().id == gc)
        gcState->context().visitDescendants([&](tk::Element& inner) {
          if (inner.renderObject() && !found) found = sceneRasterOf(*inner.renderObject());
          return found == nullptr;
        });
      return found == nullptr;
    });
    return found;
  }
};

TEST_F(PaintCycle, ACommittedCycleIsPaintedAndAcknowledgedAtTheNextFrame) {
  showCanvases();
  host.send(drawing(7, GcFrame()
                           .fields(colorField(kForeground, kBlue))
                           .op(kDrawRectangle, {10, 10, 20, 20})
                           .op(kDrawLine, {0, 50, 90, 50})));
  host.send(end(7, kFull));
  // The cycle is applied but no frame has been pumped yet, which is the state the next expectation
  // needs. Pumping first would let the acknowledgement out and void that check.
  applied();
  EXPECT_TRUE(ackMessages().empty()) << "acknowledged before a frame";
  pump();
  barrier();
  EXPECT_EQ(ackMessages(), (std::vector<std::vector<testhost::Frame>>{{ack(7)}}));
  // The outline of {10, 10, 20, 20} runs from 10 to 30 inclusive, so (10, 20) lies on its left
  // edge and (30, 30) on its far corner. The point (45, 50) is on the line, and the middle of the
  // rectangle stays transparent because it is not filled.
  EXPECT_EQ(pixel(10, 20), kBlue);
  EXPECT_EQ(pixel(30, 30), kBlue);
  EXPECT_EQ(pixel(45, 50), kBlue);
  EXPECT_EQ(tk::colorAlpha(pixel(20, 20)), 0u);
}

TEST_F(PaintCycle, TwoGcsCommittingInOneTurnAreAcknowledgedInOneMessage) {
  showCanvases();
  host.send(testhost::batch({end(7, kFull), end(8, dispose(0))}));
  applied();
  // "nextFrame" only acknowledges.
  host.send(testhost::frameTo(kGcType, 8, kNextFrame));
  applied();
  pump();
  barrier();
  // The inner list shows one message: 7 and 8 come from the batch, the second 8 from "nextFrame".
  // All three waited for the single pump above.
  EXPECT_EQ(ackMessages(), (std::vector<std::vector<testhost::Frame>>{{ack(7), ack(8), ack(8)}}));
}

TEST_F(PaintCycle, ADamageCycleRepaintsOnlyItsRectangle) {
  showCanvases();
  host.send(drawing(7, GcFrame().fields(colorField(kBackground, kRed)).op(kFillRectangle, {0, 0, 100, 60})));
  host.send(end(7, kFull));
  applied();
  pump();
  ASSERT_NE(raster(7), nullptr);
  // Remembered so that the check after the damage cycle proves that no further full repaint took
  // place, whatever number the first frames needed.
  const int64_t full = raster(7)->fullRepaints();
  host.send(drawing(7, GcFrame().fields(colorField(kBackground, kBlue)).op(kFillRectangle, {0, 0, 100, 60})));
  host.send(end(7, dispose(2, std::array<int64_t, 4>{10, 10, 20, 20})));
  applied();
  pump();
  // The damage starts at 10 and is 20 wide, so it covers pixels 10 to 29. The blue fill spans the
  // whole canvas, yet 9 and 30 must still be red: the damage clips it.
  EXPECT_EQ(pixel(10, 10), kBlue);
  EXPECT_EQ(pixel(29, 29), kBlue);
  EXPECT_EQ(pixel(30, 30), kRed);
  EXPECT_EQ(pixel(9, 20), kRed);
  EXPECT_EQ(raster(7)->fullRepaints(), full);
  EXPECT_EQ(raster(7)->partialRepaints(), 1);
  // Layers inside layers: one over the same area replaces the one before.
  for (int i = 0; i < 2; ++i) {
    host.send(drawing(7, GcFrame().fields(colorField(kBackground, kRed)).op(kFillRectangle, {0, 0, 100, 60})));
    host.send(end(7, dispose(2, std::array<int64_t, 4>{12, 12, 5, 5})));
    applied();
    pump();
    // The three shapes are the red base fill, the blue layer and the small red layer. The second
    // round covers the same 5 x 5 area, takes the place of the first one, and the count stays at
    // 3.
    EXPECT_EQ(GCDrawer::live(7)->scene().shapes().size(), 3u) << i;
  }
  EXPECT_EQ(pixel(14, 14), kRed);
  EXPECT_EQ(pixel(20, 20), kBlue);
  // A damage rectangle of zero width counts as none: a plain cycle.
  host.send(drawing(7, GcFrame().fields(colorField(kBackground, kRed)).op(kFillRectangle, {0, 0, 100, 60})));
  host.send(end(7, dispose(2, std::array<int64_t, 4>{10, 10, 0, 20})));
  applied();
  pump();
  EXPECT_EQ(pixel(15, 15), kRed);
  EXPECT_EQ(GCDrawer::live(7)->scene().shapes().size(), 1u) << "the opaque fill covers what came before";
}

TEST_F(PaintCycle, ADamageLayerShowsTheGroundWhereItsFirstFillLeavesIt) {
  showCanvases();
  host.send(drawing(7, GcFrame().fields(colorField(kBackground, kRed)).op(kFillRectangle, {0, 0, 100, 60})));
  host.send(end(7, kFull));
  applied();
  pump();
  // The first fill covers the left half of the damage only; the second
  // layer's first fill covers all of it.
  host.send(drawing(7, GcFrame().fields(colorField(kBackground, kBlue)).op(kFillRectangle, {10, 10, 10, 20})));
  host.send(end(7, dispose(2, std::array<int64_t, 4>{10, 10, 20, 20})));
  applied();
  pump();
  host.send(drawing(7, GcFrame()
                           .fields(colorField(kBackground, kBlue))
                           .op(kFillRectangle, {40, 10, 20, 20})
                           .fields(colorField(kBackground, kRed))
                           .op(kFillRectangle, {45, 15, 5, 5})));
  host.send(end(7, dispose(2, std::array<int64_t, 4>{40, 10, 20, 20})));
  applied();
  pump();
  // The fill ends at x 19 while the damage reaches 29, so (25, 15) has lost the old red and got
  // nothing new. The point (35, 15) lies between the two damage areas and keeps the first cycle's
  // red.
  EXPECT_EQ(pixel(12, 15), kBlue);
  EXPECT_EQ(tk::colorAlpha(pixel(25, 15)), 0u) << "the ground, not the old fill";
  EXPECT_EQ(pixel(35, 15), kRed);
  EXPECT_EQ(pixel(41, 11), kBlue);
  EXPECT_EQ(pixel(59, 29), kBlue);
  EXPECT_EQ(pixel(47, 17), kRed);
  EXPECT_EQ(raster(7)->partialRepaints(), 2);
}

TEST_F(PaintCycle, SeventeenDamageLayersAskOnceForAFullRepaint) {
  showCanvases();
  // Lets anything still under way from showing the canvases arrive first, so that it counts into
  // the number taken below.
  applied();
  const auto paints = [&] { return frames({kPaint}).size(); };
  const std::size_t before = paints();
  // Each layer elsewhere: a layer over an older one's area replaces it.
  int64_t x = 0;
  // x is shared by the calls: the first uses 0 to 15, the second goes on at 16. Starting again at
  // 0 would replace older layers instead of adding to them, and the limit would not be reached.
  const auto damageCycles = [&](int n) {
    for (int i = 0; i < n; ++i, ++x) {
      host.send(drawing(7, GcFrame().op(kFillRectangle, {x, 0, 1, 1})));
      host.send(end(7, dispose(2, std::array<int64_t, 4>{x, 0, 1, 1})));
    }
    applied();
  };
  damageCycles(16);
  EXPECT_EQ(paints(), before);
  // Of layers 17, 18 and 19 the first exceeds the budget of 16 and asks; the other two find the
  // request already made, so the count rises by one and not by three.
  damageCycles(3);
  EXPECT_EQ(paints(), before + 1);
  EXPECT_TRUE(GCDrawer::live(7)->scene().fullRepaintAsked());
  // The full repaint resets the budget.
  host.send(end(7, kFull));
  applied();
  EXPECT_FALSE(GCDrawer::live(7)->scene().fullRepaintAsked());
  EXPECT_EQ(GCDrawer::live(7)->scene().baseCount(), 0u);
}

TEST_F(PaintCycle, AHeldCommittedListStaysAsItWasThroughLaterCommits) {
  showCanvases();
  host.send(drawing(7, GcFrame().op(kFillRectangle, {0, 0, 10, 10}).op(kFillRectangle, {20, 0, 10, 10})));
  host.send(end(7, kFull));
  applied();
  GCDrawer& drawer = *GCDrawer::live(7);
  const auto held = drawer.committed();
  ASSERT_EQ(held->size(), 2u);
  // Holding the pointer keeps the shape alive, so a new shape cannot land at the same address and
  // make the comparisons below meaningless.
  const ShapePtr first = held->front();
  // A damage layer drops the first fill from the scene, a full cycle
  // replaces it all: the held list still shows the two fills.
  host.send(drawing(7, GcFrame().op(kFillRectangle, {0, 0, 5, 5})));
  host.send(end(7, dispose(2, std::array<int64_t, 4>{0, 0, 10, 10})));
  applied();
  // One of the two is the untouched fill at x 20, the other the new layer. The first fill lay
  // entirely inside the damage and is gone from the scene, though not from the held list.
  EXPECT_EQ(drawer.scene().shapes().size(), 2u);
  EXPECT_NE(drawer.scene().shapes().front(), first);
  host.send(drawing(7, GcFrame().op(kFillRectangle, {0, 0, 1, 1})));
  host.send(end(7, kFull));
  applied();
  EXPECT_EQ(drawer.scene().shapes().size(), 1u);
  ASSERT_EQ(held->size(), 2u);
  EXPECT_EQ(held->front(), first);
  EXPECT_EQ(drawer.committed()->size(), 1u);
}

TEST_F(PaintCycle, ABodyCutShortIsAnErrorAndTheNextCycleCommits) {
  showCanvases();
  // Flags 2, the varint 0, then a single coordinate, with the other three missing. The record must
  // not leave anything behind that disturbs the complete cycle after it.
  host.send(end(7, {2, 0, 4}));  // damage announced, rectangle missing
  host.send(drawing(7, GcFrame().fields(colorField(kBackground, kRed)).op(kFillRectangle, {0, 0, 5, 5})));
  host.send(end(7, kFull));
  applied();
  pump();
  EXPECT_EQ(pixel(2, 2), kRed);
}

TEST_F(PaintCycle, AReplacedGcWidgetKeepsTheGcStateButNotTheShapes) {
  showCanvases();
  host.send(drawing(7, GcFrame().fields(colorField(kForeground, kBlue)).op(kDrawLine, {0, 5, 50, 5})));
  host.send(end(7, kFull));
  applied();
  view_->setContent(tk::SizedBox::shrink());
  // The old widget leaves the tree in this frame, and only then does the drawer lookup for GC 7
  // give null.
  pump();
  EXPECT_EQ(GCDrawer::live(7), nullptr);
  showCanvases();
  GCDrawer* again = GCDrawer::live(7);
  ASSERT_NE(again, nullptr);
  // The new drawer starts with an empty scene, yet takes up the GC state from before: the
  // foreground was sent once, ahead of the replacement, and is not sent again here.
  EXPECT_TRUE(again->scene().shapes().empty());
  ASSERT_TRUE(again->model()->foreground);
  EXPECT_EQ(again->strokeColor(), kBlue);
}

}  // namespace
}  // namespace kestrel
