#include "toolkit/widgets/tap_region.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit/widgets/harness.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace tk {
namespace {

using testing::Harness;

void press(Offset at, std::int64_t pointer) {
  for (PointerEventType type : {PointerEventType::down, PointerEventType::up})
    PointerDispatcher::instance().handlePointerEvent(PointerEvent::make({.type = type,
                                                                         .pointer = pointer,
                                                                         .device = 1,
                                                                         .position = at,
                                                                         .buttons = type == PointerEventType::down,
                                                                         .down = type == PointerEventType::down}));
}

WidgetPtr box(double left, double width, WidgetPtr child) {
  return make<Positioned>(Positioned::Edges{.left = left, .top = 0, .width = width, .height = 20}, std::move(child));
}

// A list (with its outside handler) and a field in one group, a lone region
// of its own, and an opaque button below nothing: presses at x 5 (list),
// 35 (field), 65 (lone), 95 (button) and 150 (ground).
struct Scene {
  int group = 0;
  std::vector<std::string> told;
  int buttonDowns = 0;
  bool withList = true;

  WidgetPtr widget() {
    std::vector<WidgetPtr> children;
    if (withList)
      children.push_back(box(0, 20,
                             make<TapRegion>(TapRegion::Options{.group = &group,
                                                                .onTapOutside =
                                                                    [this](const PointerEvent&) {
                                                                      told.push_back("list outside");
                                                                      withList = false;  // closes, as a list does
                                                                    }},
                                             make<ColoredBox>(0xffff0000))));
    children.push_back(box(30, 20, make<TapRegion>(TapRegion::Options{.group = &group}, make<SizedBox>(20.0, 20.0))));
    children.push_back(
        box(60, 20,
            make<TapRegion>(TapRegion::Options{.onTapOutside = [this](const PointerEvent&) { told.push_back("lone"); }},
                            make<SizedBox>(20.0, 20.0))));
    children.push_back(
        box(90, 20,
            make<Listener>(Listener::Callbacks{.onPointerDown = [this](const PointerEvent&) { ++buttonDowns; }},
                           make<SizedBox>(20.0, 20.0), HitTestBehavior::opaque)));
    return make<Stack>(std::move(children));
  }
};

TEST(TapRegion, APressOutsideEveryRegionOfAGroupTellsItsRegions) {
  struct Case {
    double x;
    std::vector<std::string> told;
  };
  const std::vector<Case> cases = {
      {5, {"lone"}},
      {35, {"lone"}},          // the field shares the list's group
      {65, {"list outside"}},  // the lone region is its own group
      {95, {"list outside", "lone"}},
      {150, {"list outside", "lone"}},
  };
  for (const Case& c : cases) {
    Harness h({200, 40});
    Scene scene;
    h.show(scene.widget());
    press({c.x, 10}, 1);
    EXPECT_EQ(scene.told, c.told) << "press at " << c.x;
  }
}

TEST(TapRegion, IsHitTranslucentlyAndForgetsRegionsThatLeave) {
  Harness h({200, 40});
  Scene scene;
  // The button lies under a region: the press reaches both.
  auto regionOverButton = [&] {
    return make<Stack>(std::vector<WidgetPtr>{
        scene.widget(),
        box(90, 20, make<TapRegion>(TapRegion::Options{.group = &scene.group}, make<SizedBox>(20.0, 20.0)))});
  };
  h.show(regionOverButton());
  press({95, 10}, 1);
  EXPECT_EQ(scene.buttonDowns, 1);
  EXPECT_EQ(scene.told, (std::vector<std::string>{"lone"}));

  // The list closed itself on an outside press; once it is gone, later
  // presses tell only the regions still mounted.
  scene.told.clear();
  press({150, 10}, 2);
  EXPECT_EQ(scene.told, (std::vector<std::string>{"list outside", "lone"}));
  h.show(regionOverButton());
  scene.told.clear();
  press({150, 10}, 3);
  EXPECT_EQ(scene.told, (std::vector<std::string>{"lone"}));
}

}  // namespace
}  // namespace tk
