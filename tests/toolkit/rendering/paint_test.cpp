/*
 * Builds small widget trees in a harness, pumps frames and checks what comes out: the view's
 * pixels, the layers kept for repaint boundaries, the damaged area and the hit-test path. The
 * repaint tests show a tree, note its layers or surfaces, change a state through a key or a
 * captured setter, pump, and compare with what was noted. Pixels and damage are counted in device
 * pixels while widget sizes are logical, so at ratio 2 a box 40 wide spans 80 columns. Further
 * tests cover flex hit testing, capture of a boundary as an image, layout delegates and text
 * baselines.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/toolkit/widgets/harness.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/layout_builder.h"

namespace tk {
namespace {

using testing::Harness;

// A coloured square whose colour the test changes through setState.
class Swatch final : public StatefulWidget {
 public:
  Swatch(Color color, KeyPtr key) : StatefulWidget(std::move(key)), color(color) {}
  std::unique_ptr<State> createState() const override;
  Color color;
};
class SwatchState final : public StateOf<Swatch> {
 public:
  // While empty, the widget's own colour shows. Tests set it inside setState so that the element
  // is marked for a rebuild; the new colour reaches the pixels with the next pump.
  std::optional<Color> replacement;
  WidgetPtr build(BuildContext&) override { return make<ColoredBox>(replacement.value_or(widget().color)); }
};
// Defined after SwatchState because make_unique needs the complete type.
std::unique_ptr<State> Swatch::createState() const { return std::make_unique<SwatchState>(); }

// Held as a shared pointer so that a replaced layer's address is not reused.
std::shared_ptr<PictureLayer> onlyPicture(RenderObject& boundary) {
  // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function that returns void. The
  // helper therefore goes on after a failure: at(0) throws on an empty list instead of reading
  // past it, and a layer of another type comes back as null.
  EXPECT_EQ(boundary.layer()->children().size(), 1u);
  auto picture = std::dynamic_pointer_cast<PictureLayer>(boundary.layer()->children().at(0));
  EXPECT_NE(picture, nullptr);
  return picture;
}

// Two 40 x 50 boundaries side by side, of which the first is made dirty. The first must get a new
// picture layer, while the second keeps its layer, its surface and its raster count.
TEST(Repaint, OneDirtyBoundaryRepaintsAloneAndTheOthersKeepTheirSurfaces) {
  Harness h({100, 50}, 2.0);
  auto keyA = make<GlobalKey>(), keyB = make<GlobalKey>();
  auto boundaryA = make<GlobalKey>(), boundaryB = make<GlobalKey>();
  h.show(make<Row>(std::vector<WidgetPtr>{
      make<SizedBox>(40.0, 50.0, make<RepaintBoundary>(make<Swatch>(0xffff0000, keyA), boundaryA)),
      make<SizedBox>(40.0, 50.0, make<RepaintBoundary>(make<Swatch>(0xff0000ff, keyB), boundaryB)),
  }));
  RenderObject* a = boundaryA->currentRenderObject();
  RenderObject* b = boundaryB->currentRenderObject();
  const auto pictureA = onlyPicture(*a);
  const auto pictureB = onlyPicture(*b);
  // Kept for comparing addresses. A fresh surface could in principle land on the same address, so
  // the raster count is checked along with it.
  const cairo_surface_t* rasterB = pictureB->raster().raw();
  ASSERT_NE(rasterB, nullptr);
  EXPECT_EQ(pictureB->rasterCount(), 1);
  EXPECT_EQ(h.view().pixel(50, 50), 0xffff0000u);
  const auto repaintsBefore = h.view().pipelineOwner().repaintCount();

  auto* swatch = keyA->currentStateAs<SwatchState>();
  swatch->setState([&] { swatch->replacement = 0xff00ff00; });
  h.pump();
  // One more repaint in the whole pipeline: neither the second boundary nor the root was painted
  // along with the first.
  EXPECT_EQ(h.view().pipelineOwner().repaintCount(), repaintsBefore + 1);
  EXPECT_NE(onlyPicture(*a), pictureA);  // repainted
  EXPECT_EQ(onlyPicture(*b), pictureB);  // kept, with its raster
  EXPECT_EQ(pictureB->raster().raw(), rasterB);
  EXPECT_EQ(pictureB->rasterCount(), 1);
  // Only the first boundary's square (40 x 50 logical at ratio 2) was recomposited.
  EXPECT_EQ(h.view().lastDamage(), (PixelRect{0, 0, 80, 100}));
  EXPECT_EQ(h.view().pixel(50, 50), 0xff00ff00u);
  // Device column 130 is logical 65, inside the second square, which spans columns 80 to 159.
  EXPECT_EQ(h.view().pixel(130, 50), 0xff0000ffu);

  // A frame without changes composites nothing.
  h.binding().scheduleFrame();
  // The frame is asked for explicitly because no widget is dirty; it still runs through the view,
  // which must then report empty damage.
  h.pump();
  EXPECT_TRUE(h.view().lastDamage().isEmpty());
}

// What a boundary paints between its child boundaries is kept as pixels of
// its own area, not of the boundary's whole box, and a repainted child
// damages its own area alone.
TEST(Repaint, PicturesBetweenChildBoundariesKeepOnlyWhatTheyDrew) {
  Harness h({100, 50}, 2.0);
  auto keyA = make<GlobalKey>(), keyB = make<GlobalKey>();
  auto strip = [](WidgetPtr child) { return make<SizedBox>(20.0, 50.0, std::move(child)); };
  h.show(make<Row>(std::vector<WidgetPtr>{
      strip(make<ColoredBox>(0xffff0000)),
      strip(make<RepaintBoundary>(make<Swatch>(0xff0000ff, keyA))),
      strip(make<ColoredBox>(0xff00ff00)),
      strip(make<RepaintBoundary>(make<Swatch>(0xff0000ff, keyB))),
      strip(make<ColoredBox>(0xffffff00)),
  }));
  // The row paints three plain strips with two boundaries between them, so the root's children
  // alternate: picture, boundary, picture, boundary, picture. Even indices are the root's own
  // pictures.
  const auto& layers = h.view().renderView().layer()->children();
  ASSERT_EQ(layers.size(), 5u);
  for (std::size_t i = 2; i < layers.size(); i += 2) {
    auto picture = std::dynamic_pointer_cast<PictureLayer>(layers[i]);
    ASSERT_NE(picture, nullptr);
    // Asserted first, because the size checks below read from the raster.
    ASSERT_TRUE(picture->raster());
    // The strip's 40 x 100 device pixels and at most a pixel each side.
    EXPECT_LE(picture->raster().width(), 42);
    EXPECT_EQ(picture->raster().height(), 100);
  }
  // The strips are 40 device pixels wide, with edges at 40, 80, 120 and 160. The samples sit on
  // both sides of 80 and 120, so a picture placed one pixel off would show the neighbour's colour.
  const std::vector<std::pair<int, Color>> row = {{10, 0xffff0000},  {79, 0xff0000ff},  {80, 0xff00ff00},
                                                  {119, 0xff00ff00}, {120, 0xff0000ff}, {160, 0xffffff00}};
  for (const auto& [x, color] : row) EXPECT_EQ(h.view().pixel(x, 50), color) << x;

  auto* swatch = keyB->currentStateAs<SwatchState>();
  swatch->setState([&] { swatch->replacement = 0xff000000; });
  h.pump();
  // The fourth strip starts at logical 60 and is 20 wide, hence x 120 and width 40 at ratio 2. The
  // pixels at 119 and 160 then show that the neighbours on both sides are untouched.
  EXPECT_EQ(h.view().lastDamage(), (PixelRect{120, 0, 40, 100}));
  EXPECT_EQ(h.view().pixel(119, 50), 0xff00ff00u);
  EXPECT_EQ(h.view().pixel(120, 50), 0xff000000u);
  EXPECT_EQ(h.view().pixel(160, 50), 0xffffff00u);
}

// Red all over, or green on the left half only.
class Halves final : public StatefulWidget {
 public:
  explicit Halves(KeyPtr key) : StatefulWidget(std::move(key)) {}
  std::unique_ptr<State> createState() const override;
};
class HalvesState final : public StateOf<Halves> {
 public:
  // Starts full so that the first frame covers the whole view in red; the half that is later left
  // unpainted would reveal leftovers of it.
  bool full = true;
  WidgetPtr build(BuildContext&) override {
    if (full) return make<ColoredBox>(0xffff0000);
    // The right half is an empty SizedBox, which takes up its 50 columns but paints nothing there.
    return make<Row>(
        std::vector<WidgetPtr>{make<SizedBox>(50.0, 50.0, make<ColoredBox>(0xff00ff00)), make<SizedBox>(50.0, 50.0)});
  }
};
std::unique_ptr<State> Halves::createState() const { return std::make_unique<HalvesState>(); }

// The root's raster is copied into the view instead of blended onto a
// cleared ground, and repainting reuses it: neither may leave stale pixels.
TEST(Repaint, TheRootRasterReplacesTheViewsPixelsAndIsReused) {
  Harness h({100, 50}, 1.0);
  auto key = make<GlobalKey>();
  h.show(make<Halves>(key));
  EXPECT_EQ(h.view().pixel(75, 25), 0xffff0000u);
  // The layer itself is not held here, unlike in the boundary test. The address serves for
  // comparison alone and is not read through after the repaint.
  const cairo_surface_t* raster = onlyPicture(h.view().renderView())->raster().raw();

  auto* halves = key->currentStateAs<HalvesState>();
  halves->setState([&] { halves->full = false; });
  h.pump();
  EXPECT_EQ(onlyPicture(h.view().renderView())->raster().raw(), raster);
  EXPECT_EQ(h.view().pixel(25, 25), 0xff00ff00u);
  EXPECT_EQ(h.view().pixel(75, 25), 0u);  // cleared, not the old red

  // An opaque ground is drawn under the layers.
  h.view().setBackground(0xff0000ff);
  // No widget changed since the last frame, yet the new background must show where the root
  // painted nothing, at column 75, and stay hidden under the green at column 25.
  h.pump();
  EXPECT_EQ(h.view().pixel(25, 25), 0xff00ff00u);
  EXPECT_EQ(h.view().pixel(75, 25), 0xff0000ffu);
}

// A root raster that is all the view shows is presented as it is; an
// overlay layer brings back pixels of the view's own, and every frame of
// the way reads back right, the one that keeps the root's raster too.
TEST(Repaint, AViewPresentsTheRootRasterOnlyWhileItIsTheWholePicture) {
  Harness h({100, 50}, 2.0);
  auto key = make<GlobalKey>();
  bool overlay = false;
  StateSetter set;
  // The builder hands out its setter while building, so `set` is usable once show has run. It
  // reads `overlay` afresh on each build, which is why flipping the flag inside `set` and pumping
  // adds or removes the overlay.
  h.show(make<StatefulBuilder>([&](BuildContext&, const StateSetter& s) {
    set = s;
    std::vector<WidgetPtr> children{make<ColoredBox>(0xffff0000)};
    if (overlay) {
      children.push_back(make<Positioned>(Positioned::Edges{0.0, 0.0, std::nullopt, std::nullopt, 50.0, 50.0},
                                          make<RepaintBoundary>(make<Swatch>(0xff00ff00, key))));
    }
    return make<Stack>(std::move(children), Alignment::topLeft(), StackFit::expand);
  }));
  // Takes the first child without counting, because with the overlay present the root has two
  // layers and onlyPicture would report a failure.
  const auto rootRaster = [&] {
    return std::dynamic_pointer_cast<PictureLayer>(h.view().renderView().layer()->children().at(0))->raster().raw();
  };
  // Column 50 lies under the 50 x 50 logical overlay, which covers device columns 0 to 99; column
  // 150 lies beyond it and shows the root's red throughout.
  const auto expectRow = [&](Color left, Color right) {
    EXPECT_EQ(h.view().pixel(50, 50), left);
    EXPECT_EQ(h.view().pixel(150, 50), right);
  };
  // The same address means that the view hands out the root's raster itself and not a copy.
  EXPECT_EQ(h.view().surface().raw(), rootRaster());
  expectRow(0xffff0000, 0xffff0000);

  set([&] { overlay = true; });
  h.pump();
  ASSERT_EQ(h.view().renderView().layer()->children().size(), 2u);
  EXPECT_NE(h.view().surface().raw(), rootRaster());
  // The view has moved to a surface of its own, which has to be filled completely, so the damage
  // is the full 200 x 100 although the overlay covers half of that.
  EXPECT_EQ(h.view().lastDamage(), (PixelRect{0, 0, 200, 100}));
  expectRow(0xff00ff00, 0xffff0000);

  // The root's raster is kept; only the overlay is recomposited.
  const cairo_surface_t* kept = rootRaster();
  auto* swatch = key->currentStateAs<SwatchState>();
  swatch->setState([&] { swatch->replacement = 0xff0000ff; });
  h.pump();
  EXPECT_EQ(rootRaster(), kept);
  // With the view's own surface already filled, a change in the overlay damages just its 50 x 50
  // logical square. The same address for the root's raster shows that the ground was not
  // rasterised again.
  EXPECT_EQ(h.view().lastDamage(), (PixelRect{0, 0, 100, 100}));
  expectRow(0xff0000ff, 0xffff0000);

  set([&] { overlay = false; });
  h.pump();
  EXPECT_EQ(h.view().surface().raw(), rootRaster());
  // Presenting another surface changes what lies behind every pixel, so the whole view counts as
  // damaged again.
  EXPECT_EQ(h.view().lastDamage(), (PixelRect{0, 0, 200, 100}));
  expectRow(0xffff0000, 0xffff0000);

  // A background of its own composites again.
  h.view().setBackground(0xff000000);
  h.pump();
  EXPECT_NE(h.view().surface().raw(), rootRaster());
  // The opaque red covers the new background, so the colours cannot tell the two ways apart; the
  // surface address above does.
  expectRow(0xffff0000, 0xffff0000);
}

// Changing the opacity rebuilds the widgets above the boundary, but the boundary's picture must
// stay the same object. The fade is then applied to a kept picture instead of painting the child
// again.
TEST(Repaint, OpacityOverABoundaryUsesALayerAndKeepsTheChildRaster) {
  Harness h({20, 20});
  auto boundary = make<GlobalKey>();
  double opacity = 1.0;
  StateSetter set;
  h.view().setBackground(colors::white);
  h.show(make<StatefulBuilder>([&](BuildContext&, const StateSetter& s) {
    set = s;
    return make<Opacity>(opacity, make<RepaintBoundary>(make<ColoredBox>(colors::black), boundary));
  }));
  EXPECT_EQ(h.view().pixel(10, 10), colors::black);
  const auto picture = onlyPicture(*boundary->currentRenderObject());
  set([&] { opacity = 0.5; });
  h.pump();
  EXPECT_EQ(onlyPicture(*boundary->currentRenderObject()), picture);
  const Color mixed = h.view().pixel(10, 10);
  // Black at half opacity over white gives 255 x 0.5 = 127.5; the tolerance of 2 absorbs rounding
  // in the blend.
  EXPECT_NEAR(static_cast<int>(colorRed(mixed)), 127, 2);
}

// The overflow box lets the boundary grow to 100000 logical pixels while the clip keeps the
// visible part within the 50 x 50 view. The layer must still hold its recorded picture, and the
// view must show the right colour from it.
TEST(Repaint, AHugeBoundaryIsRecordedNotRasterised) {
  Harness h({50, 50});
  auto boundary = make<GlobalKey>();
  h.show(make<ClipRect>(make<OverflowBox>(RenderConstrainedOverflowBox::Limits{50.0, 50.0, 100000.0, 100000.0},
                                          make<RepaintBoundary>(make<ColoredBox>(0xff00ff00), boundary),
                                          Alignment::topLeft())));
  const auto picture = onlyPicture(*boundary->currentRenderObject());
  EXPECT_TRUE(static_cast<bool>(picture->picture()));
  EXPECT_EQ(h.view().pixel(25, 25), 0xff00ff00u);
}

TEST(HitTest, PathRunsInnermostFirstThroughTransforms) {
  Harness h({100, 100});
  auto inner = make<GlobalKey>();
  h.show(make<Stack>(std::vector<WidgetPtr>{
      make<Positioned>(Positioned::Edges{10.0, 10.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                       make<Transform>(Matrix::scaling(2, 2),
                                       make<SizedBox>(20.0, 20.0, make<ColoredBox>(colors::black, nullptr, inner)))),
  }));
  // The box starts at 10 and its 20 logical pixels are doubled, so it covers 10 to 50 in the view.
  // The entry's transform takes a view point into the target's own coordinates: (40 - 10) / 2 =
  // 15.
  const HitTestResult hit = h.view().hitTest({40, 40});
  ASSERT_GE(hit.path().size(), 3u);
  EXPECT_EQ(hit.path().front().target(), inner->currentRenderObject());
  EXPECT_EQ(hit.path().front().transform()->mapPoint({40, 40}), Offset(15, 15));
  EXPECT_EQ(hit.path().back().target(), &h.view().renderView());
  // (45, 45) is outside the 20 x 20 box before scaling... but inside after it.
  EXPECT_EQ(h.view().hitTest({49, 49}).path().front().target(), inner->currentRenderObject());
  // 51 maps to (51 - 10) / 2 = 20.5, past the box's extent of 20, while 49 above maps to 19.5 and
  // still hits.
  EXPECT_NE(h.view().hitTest({51, 51}).path().front().target(), inner->currentRenderObject());

  h.show(make<IgnorePointer>(make<ColoredBox>(colors::black)));
  EXPECT_EQ(h.view().hitTest({5, 5}).path().size(), 1u);  // the view alone
  h.show(make<Offstage>(make<ColoredBox>(colors::black)));
  EXPECT_EQ(h.view().hitTest({5, 5}).path().size(), 1u);
}

// A flex of many children finds the one under the point by its place on
// the main axis; a gap, the leading space and the cross axis beyond a child
// hit none.
TEST(HitTest, AFlexOfManyChildrenHitsTheChildUnderThePoint) {
  for (const Axis axis : {Axis::horizontal, Axis::vertical}) {
    SCOPED_TRACE(axis == Axis::horizontal ? "row" : "column");
    Harness h({500, 500});
    std::vector<GlobalKeyPtr> keys;
    std::vector<WidgetPtr> children;
    for (int i = 0; i < 20; ++i) {
      keys.push_back(make<GlobalKey>());
      // 10 long, 10 apart, every other one half as thick.
      const double thick = i % 2 == 0 ? 10.0 : 5.0;
      children.push_back(make<SizedBox>(axis == Axis::horizontal ? 10.0 : thick,
                                        axis == Axis::horizontal ? thick : 10.0,
                                        make<ColoredBox>(colors::black, nullptr, keys[i])));
    }
    RenderFlex::Config config;
    config.direction = axis;
    // Twenty children of 10 take 200 of the 410, and the remaining 210 is split over 21 spaces of
    // 10. Child i therefore starts at 10 + 20 * i. The surrounding box forces the length of 410;
    // with `min` alone there would be no space to spread.
    config.mainAxisAlignment = MainAxisAlignment::spaceEvenly;
    config.mainAxisSize = MainAxisSize::min;
    // Children sit at cross position 0, so a point at cross 2 meets the thick and the thin ones
    // alike.
    config.crossAxisAlignment = CrossAxisAlignment::start;
    h.show(make<Align>(Alignment::topLeft(),
                       make<SizedBox>(axis == Axis::horizontal ? 410.0 : 10.0, axis == Axis::horizontal ? 10.0 : 410.0,
                                      make<Flex>(config, children))));
    // Swaps the coordinates for a column, so that the same expectations serve both axes.
    const auto at = [&](double main, double cross) {
      return axis == Axis::horizontal ? Offset(main, cross) : Offset(cross, main);
    };
    // Looks at the innermost target alone. A miss still leaves outer objects such as the view in
    // the path, so null here means that the front entry is none of the twenty boxes.
    const auto hitOf = [&](Offset point) -> const RenderObject* {
      const HitTestResult hit = h.view().hitTest(point);
      for (int i = 0; i < 20; ++i)
        if (hit.path().front().target() == keys[i]->currentRenderObject()) return keys[i]->currentRenderObject();
      return nullptr;
    };
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(hitOf(at(10 + 20 * i + 5, 2)), keys[i]->currentRenderObject()) << i;
      // For the last child this is 10 + 380 + 15 = 405, in the trailing space before 410.
      EXPECT_EQ(hitOf(at(10 + 20 * i + 15, 2)), nullptr) << "the gap after " << i;
    }
    EXPECT_EQ(hitOf(at(5, 2)), nullptr) << "the leading space";
    // Point 35 on the main axis is the middle of child 1, which is 5 thick, so cross 7 misses it
    // although the flex itself is 10 thick.
    EXPECT_EQ(hitOf(at(10 + 20 + 5, 7)), nullptr) << "beyond the thin child's cross extent";
  }
}

TEST(Capture, ABoundaryRendersAtAPixelRatio) {
  Harness h({50, 50});
  auto key = make<GlobalKey>();
  h.show(make<Center>(make<RepaintBoundary>(
      make<SizedBox>(10.0, 6.0,
                     make<Row>(std::vector<WidgetPtr>{make<SizedBox>(5.0, 6.0, make<ColoredBox>(0xffff0000)),
                                                      make<SizedBox>(5.0, 6.0, make<ColoredBox>(0xff0000ff))})),
      key)));
  // The image starts at the boundary's own origin, wherever it lies in the view, and uses the
  // ratio passed here: 10 x 6 at 3 gives 30 x 18, with the colours meeting at column 15.
  const Image image = captureImage(static_cast<RenderBox&>(*key->currentRenderObject()), 3.0);
  EXPECT_EQ(image.width(), 30);
  EXPECT_EQ(image.height(), 18);
  EXPECT_EQ(image.pixelColor(14, 9), 0xffff0000u);
  EXPECT_EQ(image.pixelColor(15, 9), 0xff0000ffu);

  const auto lines = describeRenderTree(h.view().renderView());
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0].type, "RenderView");
  EXPECT_EQ(lines[1].type, "RenderPositionedBox");
  EXPECT_EQ(lines[2].type, "RenderRepaintBoundary");
  EXPECT_EQ(lines[2].size, Size(10, 6));
  // Centring puts the box at (50 - 10) / 2 = 20 and (50 - 6) / 2 = 22, in logical units that the
  // capture ratio does not affect.
  EXPECT_EQ(lines[2].offset, Offset(20, 22));
}

// Transform, rounded clip and colour filter, drawn on the canvas or, with a
// repaint boundary inside, through their layers: the pixels are the same.
class Effects : public ::testing::TestWithParam<bool> {};

TEST_P(Effects, LookTheSameWithAndWithoutLayers) {
  const bool layers = GetParam();
  Harness h({140, 40});
  h.view().setBackground(colors::white);
  // The repaint boundary is the sole difference between the two variants. It has a layer of its
  // own, so the effect around it has to be applied through layers as well.
  auto content = [&](Color color, double size) -> WidgetPtr {
    WidgetPtr box = make<SizedBox>(size, size, make<ColoredBox>(color));
    return layers ? make<RepaintBoundary>(box) : box;
  };
  auto at = [](double left, WidgetPtr child) {
    return make<Positioned>(Positioned::Edges{left, 0.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                            std::move(child));
  };
  h.show(make<Stack>(std::vector<WidgetPtr>{
      at(0, make<Transform>(Matrix::scaling(2, 2), content(0xffff0000, 10))),
      at(50, make<ClipRRect>(BorderRadius::circular(20), content(0xff0000ff, 40))),
      at(100, make<ColorFiltered>(ColorFilter::tint(0xff00ff00), content(0xffff0000, 40))),
  }));
  struct Point {
    int x, y;
    Color color;
  };
  // The first pair brackets the scaled box, 10 doubled to 20. Radius 20 turns the 40 box at 50
  // into a circle around (70, 20), which leaves its corner at (51, 1) white. The last point shows
  // the tint replacing red with green.
  for (const Point p : {Point{15, 15, 0xffff0000}, Point{25, 5, colors::white}, Point{70, 20, 0xff0000ff},
                        Point{51, 1, colors::white}, Point{120, 20, 0xff00ff00}}) {
    EXPECT_EQ(h.view().pixel(p.x, p.y), p.color) << p.x << ", " << p.y;
  }
  const auto* root = h.view().renderView().layer();
  bool hasContainerChild = false;
  for (const auto& child : root->children()) hasContainerChild |= dynamic_cast<ContainerLayer*>(child.get()) != nullptr;
  // Proves that the two runs really take different ways; otherwise equal pixels would say nothing.
  EXPECT_EQ(hasContainerChild, layers);
}

INSTANTIATE_TEST_SUITE_P(CanvasOrLayers, Effects, ::testing::Bool());

// Puts "a" in the top right corner at the size it chooses, and "b", if there is one, as a 5 x 5
// square at the bottom left. A child is laid out before it is positioned, since the place of "a"
// depends on its width.
class Corner final : public MultiChildLayoutDelegate {
 public:
  void performLayout(Size size) override {
    const Size a = layoutChild("a", BoxConstraints::loose(size));
    positionChild("a", {size.width - a.width, 0});
    if (hasChild("b")) {
      layoutChild("b", BoxConstraints::tight({5, 5}));
      positionChild("b", {0, size.height - 5});
    }
  }
  // The delegate has no fields, so a new instance would lay out exactly as the old one did.
  bool shouldRelayout(const MultiChildLayoutDelegate&) const override { return false; }
};

class Square final : public CustomPainter {
 public:
  void paint(Canvas& canvas, Size size) override {
    // The right half is left unpainted, which lets the test see where the painter's area begins
    // and ends.
    canvas.drawRect(Rect::fromLTWH(0, 0, size.width / 2, size.height), Paint::fill(0xff00ff00));
  }
  bool shouldRepaint(const CustomPainter&) const override { return false; }
};

TEST(Layouts, BuilderCustomLayoutAndCustomPaint) {
  Harness h({60, 40});
  // Records the constraints of each builder run, so its length tells how often the builder ran.
  std::vector<BoxConstraints> seen;
  h.show(make<Padding>(
      EdgeInsets::all(5), make<LayoutBuilder>([&](BuildContext&, const BoxConstraints& c) {
        seen.push_back(c);
        return make<CustomMultiChildLayout>(
            std::make_shared<Corner>(),
            std::vector<WidgetPtr>{
                make<LayoutId>("a", make<SizedBox>(10.0, 10.0, make<CustomPaint>(std::make_shared<Square>()))),
                make<LayoutId>("b", make<ColoredBox>(0xffff0000)),
            });
      })));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], BoxConstraints::tight({50, 30}));
  // "a" at the top right of the 50 x 30 area: its left half green.
  EXPECT_EQ(h.view().pixel(46, 6), 0xff00ff00u);
  // "a" spans 45 to 55 in the view: 50 - 10 = 40 within the area, plus the padding of 5. Column 53
  // falls in its unpainted right half.
  EXPECT_EQ(h.view().pixel(53, 6), 0u);
  // "b" starts at 30 - 5 = 25 within the area, so with the padding it covers rows 30 to 34 and
  // columns 5 to 9.
  EXPECT_EQ(h.view().pixel(6, 33), 0xffff0000u);
  // A new size runs the builder again.
  h.view().resize({80, 40});
  h.pump();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], BoxConstraints::tight({70, 30}));
}

// Compares relations between the measured baselines instead of fixed numbers, so the test does not
// depend on a font's exact metrics.
TEST(Layouts, RowAlignsTextBaselines) {
  Harness h({200, 100});
  auto small = make<GlobalKey>(), big = make<GlobalKey>();
  auto text = [](double size, KeyPtr key) {
    TextStyle style;
    style.fontSize = size;
    return make<Text>(u"Base", style, TextOptions{}, std::move(key));
  };
  RenderFlex::Config config;
  config.crossAxisAlignment = CrossAxisAlignment::baseline;
  config.mainAxisSize = MainAxisSize::min;
  h.show(make<Align>(Alignment::topLeft(), make<Row>(std::vector<WidgetPtr>{text(10, small), text(30, big)}, config)));
  auto& a = static_cast<RenderBox&>(*small->currentRenderObject());
  auto& b = static_cast<RenderBox&>(*big->currentRenderObject());
  const double baselineA = *a.getDistanceToBaseline(TextBaseline::alphabetic);
  const double baselineB = *b.getDistanceToBaseline(TextBaseline::alphabetic);
  EXPECT_GT(baselineB, baselineA);
  // A child's top plus its own baseline distance gives the baseline's place in the row, which must
  // agree for both texts. The larger text has the longer distance, so it stays at 0 and the
  // smaller one is pushed down.
  EXPECT_NEAR(a.offset().dy + baselineA, b.offset().dy + baselineB, 1e-9);
  EXPECT_EQ(b.offset().dy, 0);
  auto& row = static_cast<RenderBox&>(*a.parent());
  // The row reports the shared baseline, which equals the big text's own because that text sits at
  // offset 0.
  EXPECT_NEAR(*row.getDistanceToBaseline(TextBaseline::alphabetic), baselineB, 1e-9);
  EXPECT_NEAR(row.getMaxIntrinsicWidth(kInfinity), a.size().width + b.size().width, 1e-9);
}

}  // namespace
}  // namespace tk
