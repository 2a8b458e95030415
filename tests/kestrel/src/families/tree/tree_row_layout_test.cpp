/*
 * Measures how wide tree rows and their cells come out, by laying real widgets out in a 300 px
 * wide view and reading back render-object sizes and painted pixels. The row tests share a scene
 * that holds one child widget, gives it a width from a notifier or else a fallback, and counts the
 * child's builds. The cell test builds a fresh harness per case. Sizes are read only after a
 * layout, which follows from showing a widget or from pumping once a notifier has changed.
 */
#include "kestrel/src/families/tree/tree_row_layout.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "tests/toolkit/widgets/harness.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

using tk::testing::Harness;

constexpr tk::Color kRed = 0xFFFF0000;
constexpr tk::Color kWhite = 0xFFFFFFFF;

// Builds of the row's child: a new content width must not build it again.
class CountedChild final : public tk::StatelessWidget {
 public:
  // The counter belongs to the caller and must outlive the widget, since each build writes through
  // the pointer.
  CountedChild(int* builds, tk::GlobalKeyPtr box) : builds_(builds), box_(std::move(box)) {}
  tk::WidgetPtr build(tk::BuildContext&) const override {
    ++*builds_;
    // No width is set here, so the width measured comes from the constraints of the row around it.
    // The 20 px height covers y 10, where the tests read pixels.
    return tk::make<tk::SizedBox>(std::nullopt, 20.0, tk::make<tk::ColoredBox>(kRed), box_);
  }

 private:
  int* builds_;
  tk::GlobalKeyPtr box_;
};

// box must stay declared above child, whose initialiser copies the key. The child also keeps the
// address of builds, so a scene must not be copied or moved.
struct RowWidthScene {
  Harness harness{{300, 100}};
  tk::GlobalKeyPtr box = std::make_shared<tk::GlobalKey>();
  int builds = 0;
  tk::WidgetPtr child = tk::make<CountedChild>(&builds, box);

  void show(TreeContentWidthPtr width, std::optional<double> fallback) {
    harness.show(tk::make<tk::ColoredBox>(
        kWhite, tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<TreeRowWidth>(width, fallback, child))));
  }
  // Needs the child on screen: the render object is dereferenced unchecked.
  double childWidth() const { return static_cast<tk::RenderBox*>(box->currentRenderObject())->size().width; }
};

TEST(TreeRowWidthTest, ChildTakesTheSourceElseTheFallbackElseTheWholeWidth) {
  struct Case {
    const char* name;
    std::optional<std::optional<double>> source;  // outer none: no notifier at all
    std::optional<double> fallback;
    double width;
  };
  const Case cases[] = {
      {"source", std::optional<double>{120.0}, 200.0, 120},
      {"source holds none", std::optional<double>{}, 200.0, 200},
      {"no source", std::nullopt, 210.0, 210},
      {"neither: as wide as allowed", std::nullopt, std::nullopt, 300},
      {"wider than allowed", std::optional<double>{1000.0}, std::nullopt, 300},
  };
  for (const Case& c : cases) {
    RowWidthScene scene;
    // Unwraps the outer optional only. An inner none still makes a notifier, one that holds no
    // width.
    TreeContentWidthPtr source = c.source ? std::make_shared<TreeContentWidth>(*c.source) : nullptr;
    scene.show(source, c.fallback);
    EXPECT_EQ(scene.childWidth(), c.width) << c.name;
    EXPECT_EQ(scene.harness.view().pixel(static_cast<int>(c.width) - 1, 10), kRed) << c.name;
    // At full width the next column, 301, would lie outside the view.
    if (c.width < 300) {
      EXPECT_EQ(scene.harness.view().pixel(static_cast<int>(c.width) + 1, 10), kWhite) << c.name;
    }
  }
}

TEST(TreeRowWidthTest, ANewContentWidthLaysTheRowOutAgainWithoutBuildingIt) {
  RowWidthScene scene;
  const auto source = std::make_shared<TreeContentWidth>(100.0);
  scene.show(source, 250.0);
  ASSERT_EQ(scene.childWidth(), 100);
  // Taken after the first show, so the test asks for no further builds, whatever the first number
  // was.
  const int builds = scene.builds;

  source->setValue(160.0);
  scene.harness.pump();
  EXPECT_EQ(scene.childWidth(), 160);
  // The notifier now holds none, so the width returns to the 250 given as fallback.
  source->setValue(std::nullopt);
  scene.harness.pump();
  EXPECT_EQ(scene.childWidth(), 250);
  EXPECT_EQ(scene.builds, builds);
  EXPECT_EQ(scene.harness.view().pixel(249, 10), kRed);
}

TEST(TreeRowWidthTest, ANewSourceTakesOverAndTheOldOneIsLetGo) {
  RowWidthScene scene;
  const auto first = std::make_shared<TreeContentWidth>(100.0);
  const auto second = std::make_shared<TreeContentWidth>(140.0);
  scene.show(first, std::nullopt);
  ASSERT_TRUE(first->hasListeners());

  scene.show(second, std::nullopt);
  EXPECT_EQ(scene.childWidth(), 140);
  EXPECT_FALSE(first->hasListeners());
  // The released source changes too: 50 must not reach the row, which follows the second one to
  // 180.
  first->setValue(50.0);
  second->setValue(180.0);
  scene.harness.pump();
  EXPECT_EQ(scene.childWidth(), 180);

  // The same source and a new fallback: only the fallback matters, once the source holds none.
  second->setValue(std::nullopt);
  scene.show(second, 90.0);
  EXPECT_EQ(scene.childWidth(), 90);

  // A row gone lets go of the tree's notifier.
  scene.harness.show(tk::SizedBox::shrink());
  EXPECT_FALSE(second->hasListeners());
}

// The content is as wide as the cell or lead + 64, whichever is more: width 60 with lead 30 gives
// 94. The cell clips only when that exceeds its own width, so 94 in 94 does not clip.
TEST(TreeCellBoxTest, ContentKeepsRoomForTextAndIsCutAtTheColumnEdge) {
  struct Case {
    double width, lead;
    double inner;  // the content's width
    bool clips;
  };
  const Case cases[] = {
      {40, 0, 64, true},      // a 40 px cell with lead 0: laid out 64 wide, cut at 40
      {120, 40, 120, false},  // room enough
      {60, 30, 94, true},     // a deep prefix in a narrow first column
      {94, 30, 94, false},    // exactly lead + 64
  };
  for (const Case& c : cases) {
    Harness harness({300, 60});
    const auto content = std::make_shared<tk::GlobalKey>();
    const auto cell = std::make_shared<tk::GlobalKey>();
    harness.show(tk::make<tk::ColoredBox>(
        kWhite,
        tk::make<tk::Align>(
            tk::Alignment::topLeft(),
            tk::make<tk::SizedBox>(
                std::nullopt, 30.0,
                tk::make<tk::Row>(std::vector<tk::WidgetPtr>{tk::make<TreeCellBox>(
                    c.width, c.lead,
                    tk::make<tk::SizedBox>(std::nullopt, 10.0, tk::make<tk::ColoredBox>(kRed), content), cell)})))));
    const auto* box = static_cast<tk::RenderBox*>(cell->currentRenderObject());
    const auto* inner = static_cast<tk::RenderBox*>(content->currentRenderObject());
    EXPECT_EQ(box->size().width, c.width) << c.width << "/" << c.lead;
    EXPECT_EQ(inner->size().width, c.inner) << c.width << "/" << c.lead;
    // Start-aligned and centred in the height.
    EXPECT_EQ(inner->offset().dx, 0);
    EXPECT_EQ(box->size().height, 10);
    // The 10 px high cell is centred in 30 px, covering y 10 to 20, so y 15 runs through it.
    EXPECT_EQ(harness.view().pixel(static_cast<int>(c.width) - 1, 15), kRed);
    EXPECT_EQ(harness.view().pixel(static_cast<int>(c.width) + 1, 15), kWhite) << "painted past the cell";
    EXPECT_EQ(static_cast<const RenderTreeCellBox*>(box)->clips(), c.clips);
  }
}

}  // namespace
}  // namespace kestrel
