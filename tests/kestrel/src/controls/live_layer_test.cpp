// LiveLayer on the toolkit's frames with the loop's fake clock: a piece that
// repaints frame after frame gets its own layer from the third frame, never
// in a crowd of more than eight, and gives it up at the first repaint after
// a second of rest; where its test says so, pointers pass through it; asked
// to, it clips its child to its box, with or without its own layer.
#include <gtest/gtest.h>

#include <vector>

#include "kestrel/src/controls/small_render.h"
#include "tests/toolkit/widgets/harness.h"
#include "toolkit/gestures/hit_test.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

class LiveLayers : public ::testing::Test {
 protected:
  void show(int count) {
    std::vector<tk::WidgetPtr> pieces;
    for (int i = 0; i < count; ++i)
      pieces.push_back(tk::make<LiveLayer>(tk::make<tk::ColoredBox>(0xff00ff00, tk::make<tk::SizedBox>(10.0, 10.0))));
    harness.show(tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::Row>(std::move(pieces))));
    harness.pump();  // a frame without repaints: the runs start from here
    layers.clear();
    harness.view().rootElement().visitDescendants([&](tk::Element& e) {
      if (dynamic_cast<const LiveLayer*>(&e.widget()) != nullptr) layers.push_back(e.renderObject());
      return true;
    });
  }
  // Every piece's content asks for paint, then a frame runs.
  void repaintAll() {
    for (tk::RenderObject* layer : layers) layer->children().front()->markNeedsPaint();
    harness.pump();
  }
  int liveCount() const {
    int n = 0;
    for (const tk::RenderObject* layer : layers) n += isLiveLayer(*layer) ? 1 : 0;
    return n;
  }

  tk::testing::Harness harness{{200, 20}};
  std::vector<tk::RenderObject*> layers;
};

TEST_F(LiveLayers, ThreeRepaintingFramesInARowGiveALayer) {
  show(1);
  repaintAll();
  repaintAll();
  EXPECT_EQ(liveCount(), 0);
  repaintAll();
  EXPECT_EQ(liveCount(), 1);
  EXPECT_TRUE(layers.front()->isRepaintBoundary());
  harness.pump();  // the parent paints it as its own layer now
  const tk::Surface& surface = harness.view().surface();
  surface.flush();
  EXPECT_EQ(surface.pixel(5, 5), 0xff00ff00u);

  // A repaint after more than a second of rest gives the layer up at once.
  harness.loop().advance(1'500'000);
  layers.front()->children().front()->markNeedsPaint();
  EXPECT_EQ(liveCount(), 0);
  harness.pump();
  surface.flush();
  EXPECT_EQ(surface.pixel(5, 5), 0xff00ff00u);
}

TEST_F(LiveLayers, AFrameGapRestartsTheRun) {
  show(1);
  repaintAll();
  repaintAll();
  harness.pump();  // a frame without a repaint
  repaintAll();
  EXPECT_EQ(liveCount(), 0);
}

TEST_F(LiveLayers, ACrowdOfMoreThanEightTakesNoLayers) {
  show(9);
  for (int frame = 0; frame < 5; ++frame) repaintAll();
  EXPECT_EQ(liveCount(), 0);
}

TEST_F(LiveLayers, ThePassThroughTestLetsPointersReachWhatLiesBelow) {
  harness.show(
      tk::make<tk::Align>(tk::Alignment::topLeft(),
                          tk::make<LiveLayer>(tk::make<tk::ColoredBox>(0xff00ff00, tk::make<tk::SizedBox>(40.0, 10.0)),
                                              [](tk::Offset p) { return p.dx < 20; })));
  tk::RenderObject* layer = nullptr;
  harness.view().rootElement().visitDescendants([&](tk::Element& e) {
    if (dynamic_cast<const LiveLayer*>(&e.widget()) != nullptr) layer = e.renderObject();
    return layer == nullptr;
  });
  ASSERT_NE(layer, nullptr);
  auto& box = static_cast<tk::RenderBox&>(*layer);
  tk::HitTestResult through, hit;
  EXPECT_FALSE(box.hitTest(through, {10, 5}));
  EXPECT_TRUE(box.hitTest(hit, {30, 5}));
}

// Paints twice as wide as its box.
class WidePainter final : public tk::CustomPainter {
 public:
  void paint(tk::Canvas& canvas, tk::Size size) override {
    canvas.drawRect(tk::Rect::fromLTWH(0, 0, size.width * 2, size.height), tk::Paint::fill(0xff00ff00));
  }
  bool shouldRepaint(const tk::CustomPainter&) const override { return false; }
};

TEST_F(LiveLayers, AClippingLayerKeepsItsChildInsideItsBoxWithOrWithoutALayer) {
  for (const bool clip : {false, true}) {
    harness.show(tk::make<tk::Align>(
        tk::Alignment::topLeft(),
        tk::make<tk::SizedBox>(
            20.0, 10.0,
            tk::make<LiveLayer>(tk::make<tk::CustomPaint>(std::make_shared<WidePainter>(), nullptr, nullptr), nullptr,
                                clip))));
    harness.pump();
    layers.clear();
    harness.view().rootElement().visitDescendants([&](tk::Element& e) {
      if (dynamic_cast<const LiveLayer*>(&e.widget()) != nullptr) layers.push_back(e.renderObject());
      return true;
    });
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(harness.view().pixel(5, 5), 0xff00ff00u) << clip;
    EXPECT_EQ(harness.view().pixel(30, 5) == 0xff00ff00u, !clip) << clip;
    if (!clip) continue;
    for (int frame = 0; frame < 4; ++frame) repaintAll();
    ASSERT_EQ(liveCount(), 1);
    EXPECT_EQ(harness.view().pixel(5, 5), 0xff00ff00u);
    EXPECT_NE(harness.view().pixel(30, 5), 0xff00ff00u);
  }
}

}  // namespace
}  // namespace kestrel
