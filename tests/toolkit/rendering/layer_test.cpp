#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/toolkit/widgets/harness.h"
#include "toolkit/rendering/layer.h"
#include "toolkit/widgets/basic.h"

namespace tk {
namespace {

using testing::Harness;

std::shared_ptr<PictureLayer> square(double left, double top, double side) {
  return std::make_shared<PictureLayer>(Surface::make(static_cast<int>(side), static_cast<int>(side)),
                                        Rect::fromLTWH(left, top, side, side), 1.0);
}

// Containers keep their subtree's bounds between calls: every change below
// must reach each container holding the changed layer.
TEST(LayerBounds, FollowChangesAnywhereBelow) {
  ContainerLayer root;
  auto outer = std::make_shared<OffsetLayer>(Offset{100, 0});
  auto inner = std::make_shared<OffsetLayer>();
  root.append(outer);
  outer->append(inner);
  EXPECT_FALSE(root.bounds());
  inner->append(square(0, 0, 10));
  EXPECT_EQ(root.bounds(), Rect::fromLTWH(100, 0, 10, 10));
  inner->setOffset({0, 50});
  EXPECT_EQ(root.bounds(), Rect::fromLTWH(100, 50, 10, 10));
  inner->append(square(20, 0, 10));
  EXPECT_EQ(root.bounds(), Rect::fromLTWH(100, 50, 30, 10));
  inner->removeAllChildren();
  EXPECT_FALSE(root.bounds());

  // A layer held by two containers tells both; one that is gone tells none.
  auto other = std::make_shared<ContainerLayer>();
  other->append(inner);
  inner->append(square(0, 0, 5));
  EXPECT_EQ(root.bounds(), Rect::fromLTWH(100, 50, 5, 5));
  EXPECT_EQ(other->bounds(), Rect::fromLTWH(0, 50, 5, 5));
  other.reset();
  inner->setOffset({0, 0});
  EXPECT_EQ(root.bounds(), Rect::fromLTWH(100, 0, 5, 5));

  // A picture giving up its raster draws nothing more.
  auto picture = square(0, 0, 8);
  auto lone = std::make_shared<OffsetLayer>();
  lone->append(picture);
  root.append(lone);
  EXPECT_EQ(root.bounds(), Rect::fromLTWH(0, 0, 105, 5).expandToInclude(Rect::fromLTWH(0, 0, 8, 8)));
  EXPECT_TRUE(picture->releaseRaster());
  EXPECT_EQ(root.bounds(), Rect::fromLTWH(100, 0, 5, 5));
}

// A swatch whose colour the test sets.
class Swatch final : public StatefulWidget {
 public:
  explicit Swatch(KeyPtr key) : StatefulWidget(std::move(key)) {}
  std::unique_ptr<State> createState() const override;
};
class SwatchState final : public StateOf<Swatch> {
 public:
  Color color = 0xffff0000;
  WidgetPtr build(BuildContext&) override { return make<ColoredBox>(color); }
};
std::unique_ptr<State> Swatch::createState() const { return std::make_unique<SwatchState>(); }

// The left half holds boundaries within boundaries that paint nothing of
// their own; the right half holds a boundary repainted between the steps,
// so the left subtree is passed over whole on those frames. What changes
// deep in the left subtree must show on the next frame.
TEST(LayerBounds, ChangesInsideASkippedSubtreeShowAtTheNextFrame) {
  Harness h({100, 50});
  enum class Stage { empty, topLeft, bottomRight, removed } stage = Stage::empty;
  StateSetter setStage;
  auto inner = make<GlobalKey>(), right = make<GlobalKey>();
  h.show(make<Row>(std::vector<WidgetPtr>{
      make<SizedBox>(
          50.0, 50.0,
          make<RepaintBoundary>(make<RepaintBoundary>(make<StatefulBuilder>([&](BuildContext&, const StateSetter& s) {
            setStage = s;
            if (stage == Stage::empty || stage == Stage::removed) return WidgetPtr(make<SizedBox>(0.0, 0.0));
            return WidgetPtr(make<Align>(stage == Stage::topLeft ? Alignment::topLeft() : Alignment::bottomRight(),
                                         make<SizedBox>(10.0, 10.0, make<RepaintBoundary>(make<Swatch>(inner)))));
          })))),
      make<SizedBox>(50.0, 50.0, make<RepaintBoundary>(make<Swatch>(right))),
  }));
  auto repaintRight = [&] {
    auto* swatch = right->currentStateAs<SwatchState>();
    swatch->setState([&] { swatch->color ^= 0x00ffff00; });
    h.pump();
    EXPECT_EQ(h.view().lastDamage(), (PixelRect{50, 0, 50, 50}));
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    Color topLeft, bottomRight;
  };
  const std::vector<Step> steps = {
      {"added", [&] { setStage([&] { stage = Stage::topLeft; }); }, 0xffff0000, 0},
      {"repainted",
       [&] {
         auto* swatch = inner->currentStateAs<SwatchState>();
         swatch->setState([&] { swatch->color = 0xff00ff00; });
       },
       0xff00ff00, 0},
      {"moved", [&] { setStage([&] { stage = Stage::bottomRight; }); }, 0, 0xff00ff00},
      {"removed", [&] { setStage([&] { stage = Stage::removed; }); }, 0, 0},
  };
  EXPECT_EQ(h.view().pixel(5, 5), 0u);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    repaintRight();
    step.change();
    h.pump();
    EXPECT_EQ(h.view().pixel(5, 5), step.topLeft);
    EXPECT_EQ(h.view().pixel(45, 45), step.bottomRight);
  }
}

// A boundary's subtree that stays the same while frames pass over it is
// composited as one image; what changes below it afterwards, and what moves
// over it, must show on the next frame.
TEST(LayerImage, AnUnchangedSubtreeKeptAsOneImageShowsEveryLaterChange) {
  Harness h({100, 50});
  constexpr Color white = 0xffffffff, red = 0xffff0000, green = 0xff00ff00, blue = 0xff0000ff;
  enum class Stage { topLeft, bottomRight, removed } stage = Stage::topLeft;
  StateSetter setStage, setMover;
  double moverX = 40;
  auto holder = make<GlobalKey>(), inner = make<GlobalKey>();
  const WidgetPtr held = make<RepaintBoundary>(
      make<Stack>(std::vector<WidgetPtr>{
          make<Positioned>(Positioned::Edges{0.0, 0.0, 0.0, 0.0, std::nullopt, std::nullopt}, make<ColoredBox>(white)),
          make<Positioned>(Positioned::Edges{0.0, 0.0, 0.0, 0.0, std::nullopt, std::nullopt},
                           make<StatefulBuilder>([&](BuildContext&, const StateSetter& s) {
                             setStage = s;
                             if (stage == Stage::removed) return WidgetPtr(make<SizedBox>(0.0, 0.0));
                             return WidgetPtr(
                                 make<Align>(stage == Stage::topLeft ? Alignment::topLeft() : Alignment::bottomRight(),
                                             make<SizedBox>(10.0, 10.0, make<RepaintBoundary>(make<Swatch>(inner)))));
                           }))}),
      holder);
  h.show(make<StatefulBuilder>([&](BuildContext&, const StateSetter& s) {
    setMover = s;
    return make<Stack>(std::vector<WidgetPtr>{
        make<Positioned>(Positioned::Edges{0.0, 0.0, 0.0, 0.0, std::nullopt, std::nullopt}, held),
        make<Positioned>(Positioned::Edges{moverX, 20.0, std::nullopt, std::nullopt, 10.0, 10.0},
                         make<RepaintBoundary>(make<ColoredBox>(blue)))});
  }));
  const auto image = [&] { return bool(holder->currentRenderObject()->layer()->image()); };
  // Each frame moves the blue square a pixel and composites the holder.
  const auto move = [&] {
    setMover([&] { moverX += 1; });
    h.pump();
    EXPECT_EQ(h.view().pixel(static_cast<int>(moverX) - 1, 25), white) << "a trail at " << moverX - 1;
    EXPECT_EQ(h.view().pixel(static_cast<int>(moverX), 25), blue);
  };
  const auto moveUntilImaged = [&] {
    for (int i = 0; i < OffsetLayer::kStableComposites + 1; ++i) move();
    ASSERT_TRUE(image()) << "the holder is not kept as one image";
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    Color topLeft, bottomRight;
  };
  const std::vector<Step> steps = {
      {"repainted",
       [&] {
         auto* swatch = inner->currentStateAs<SwatchState>();
         swatch->setState([&] { swatch->color = green; });
       },
       green, white},
      {"moved", [&] { setStage([&] { stage = Stage::bottomRight; }); }, white, green},
      {"removed", [&] { setStage([&] { stage = Stage::removed; }); }, white, white},
  };
  EXPECT_EQ(h.view().pixel(5, 5), red);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    moveUntilImaged();
    step.change();
    h.pump();
    EXPECT_FALSE(image()) << "a stale image is kept";
    EXPECT_EQ(h.view().pixel(5, 5), step.topLeft);
    EXPECT_EQ(h.view().pixel(95, 45), step.bottomRight);
    move();
    EXPECT_EQ(h.view().pixel(5, 5), step.topLeft);
    EXPECT_EQ(h.view().pixel(95, 45), step.bottomRight);
  }
}

// A raster of `width` x `height` at (left, top), filled with `color` from
// `from` to its right edge.
std::shared_ptr<PictureLayer> band(double left, double top, int width, int height, Color color, double from = 0) {
  Surface raster = Surface::make(width, height);
  {
    Canvas canvas(raster);
    Paint paint;
    paint.color = color;
    canvas.drawRect(Rect::fromLTWH(from, 0, width - from, height), paint);
  }
  raster.flush();
  return std::make_shared<PictureLayer>(std::move(raster), Rect::fromLTWH(left, top, width, height), 1.0);
}

// A blend layer acts on what its parent composited before it, though that
// lies in other layers' surfaces, also inside a boundary's layer whose
// subtree would otherwise be kept as one image of itself alone.
TEST(LayerBlend, DifferenceInvertsTheLayersBeneath) {
  constexpr Color white = 0xffffffff, black = 0xff000000;
  ContainerLayer root;
  root.append(band(0, 0, 20, 10, white));
  root.append(band(0, 0, 20, 10, black, 10));  // the right half black
  auto held = std::make_shared<OffsetLayer>(Offset{4, 0});
  held->setRetained();
  root.append(held);
  auto blend = std::make_shared<BlendLayer>(BlendMode::difference);
  held->append(blend);
  blend->append(band(0, 2, 12, 6, white));
  held->append(band(0, 8, 12, 2, black));  // a second picture: worth an image
  Surface surface = Surface::make(20, 10);
  for (int frame = 0; frame < OffsetLayer::kStableComposites + 2; ++frame) {
    SCOPED_TRACE(frame);
    surface.clear();
    {
      Canvas canvas(surface);
      root.composite(canvas);
    }
    surface.flush();
    EXPECT_EQ(surface.pixel(5, 5), black) << "white inverted";
    EXPECT_EQ(surface.pixel(12, 5), white) << "black inverted";
    EXPECT_EQ(surface.pixel(2, 5), white) << "beside the blend";
    EXPECT_EQ(surface.pixel(16, 5), black) << "beside the blend";
    EXPECT_FALSE(held->image()) << "an image of the subtree alone has nothing to blend onto";
  }
}

}  // namespace
}  // namespace tk

namespace tk {
namespace {

// A picture 100 wide and 20,000 tall (past what is kept whole as pixels):
// bands of 50 px alternating red and blue.
std::shared_ptr<PictureLayer> tallBands() {
  PictureRecorder recorder;
  Canvas& c = recorder.beginRecording();
  for (int band = 0; band < 400; ++band)
    c.drawRect(Rect::fromLTWH(0, band * 50.0, 100, 50), Paint::fill(band % 2 == 0 ? 0xffff0000 : 0xff0000ff));
  return std::make_shared<PictureLayer>(recorder.endRecording(), Rect::fromLTWH(0, 0, 100, 20000));
}

// Composites the picture scrolled by `scrollY` into a 100 x 100 viewport.
Image showScrolled(PictureLayer& layer, double scrollY) {
  Surface target = Surface::make(100, 100);
  {
    Canvas canvas(target);
    canvas.clipRect(Rect::fromLTWH(0, 0, 100, 100));
    canvas.translate(0, -scrollY);
    layer.composite(canvas);
  }
  return Image::wrap(target);
}

TEST(LayerRaster, ATooLargePictureKeepsPixelsOfWhatShowsAndAMargin) {
  ASSERT_FALSE(PictureLayer::fitsRaster(100, 20000));
  auto layer = tallBands();
  struct Step {
    double scrollY;
    int rasters;  // rasterised so far
    Color top;    // the viewport's first row
  };
  const std::vector<Step> steps = {
      {0, 1, 0xffff0000},      // rows 0..200 kept (100 shown, 100 more below)
      {75, 1, 0xff0000ff},     // still inside what was kept
      {100, 1, 0xffff0000},    //
      {10000, 2, 0xffff0000},  // far away: drawn again around it
      {9925, 2, 0xffff0000},   // the margin above
      {19900, 3, 0xffff0000},  // the last 100 rows
  };
  for (const Step& s : steps) {
    const Image shown = showScrolled(*layer, s.scrollY);
    EXPECT_EQ(layer->rasterCount(), s.rasters) << "scrolled to " << s.scrollY;
    EXPECT_EQ(shown.pixelColor(50, 0), s.top) << "scrolled to " << s.scrollY;
    // Each band boundary lies where the picture puts it.
    const int next = 50 - static_cast<int>(s.scrollY) % 50;
    EXPECT_NE(shown.pixelColor(50, next - 1), shown.pixelColor(50, next)) << "scrolled to " << s.scrollY;
    EXPECT_LE(layer->raster().height(), 300);
  }
}

}  // namespace
}  // namespace tk
