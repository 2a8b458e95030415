// The main composite through the loopback host: a Shell holding
// "MainComposite" composites; its children as panels on pixels, nested
// main composites placing theirs plainly, the hidden composite keeping
// nothing and the childless one filling its ground.
#include "kestrel/src/workbench/main_composite.h"

#include <gtest/gtest.h>

#include <vector>

#include "kestrel/src/theme/records/composite_theme_extension.h"
#include "tests/kestrel/src/workbench/shell_scene_fixture.h"

namespace kestrel::testing {
namespace {

constexpr int64_t kOuter = 30, kPanel = 31, kInner = 32, kInnerChild = 33, kLabel = 41;
constexpr tk::Color kRed = 0xFFFF0000;

class MainCompositeTest : public ShellSceneTest {
 protected:
  void SetUp() override {
    ShellSceneTest::SetUp();
    showDisplay();
  }
};

TEST_F(MainCompositeTest, DrawsItsChildrenAsPanelsButNotThoseOfAMainCompositeInAPanel) {
  sendShell({kOuter}, {composite(type::kComposite, kPanel, {}, 10, 10, 180, 100, true, true),
                       composite(type::kComposite, kInnerChild, {}, 20, 20, 100, 100, true, true),
                       composite(type::kMainComposite, kInner, {kInnerChild}, 200, 10, 190, 200),
                       composite(type::kMainComposite, kOuter, {kPanel, kInner}, 0, 0, 400, 300)});
  // A panel's corner is rounded off; a plain child's is not.
  EXPECT_TRUE(near(pixel(100, 60), kRed));
  EXPECT_FALSE(near(pixel(10, 10), kRed)) << std::hex << pixel(10, 10);
  EXPECT_TRUE(near(pixel(270, 80), kRed));
  EXPECT_TRUE(near(pixel(220, 30), kRed)) << std::hex << pixel(220, 30);
  EXPECT_TRUE(onlyState<MainCompositeImpl>(kOuter).laysOutChildrenAsPanels());
  EXPECT_FALSE(onlyState<MainCompositeImpl>(kInner).laysOutChildrenAsPanels());
}

TEST_F(MainCompositeTest, KeepsNoStateOfItsChildrenWhileHidden) {
  for (const bool visible : {true, false, true}) {
    sendShell({kOuter}, {label(kLabel, 10, 10, 80, 20, "child"),
                         composite(type::kMainComposite, kOuter, {kLabel}, 0, 0, 400, 300, visible)});
    EXPECT_EQ(statesOf(kLabel).size(), visible ? 1u : 0u) << (visible ? "shown" : "hidden");
  }
}

TEST_F(MainCompositeTest, WithoutChildrenFillsItsBoxWithTheMainGround) {
  sendShell({kOuter}, {composite(type::kMainComposite, kOuter, {}, 50, 50, 300, 200)});
  const tk::Color main = sceneTheme({}).extensions.get<CompositeThemeExtension>()->mainBackgroundColor;
  EXPECT_TRUE(near(pixel(200, 150), main)) << std::hex << pixel(200, 150) << " " << main;
  EXPECT_TRUE(near(pixel(345, 245), main));
}

}  // namespace
}  // namespace kestrel::testing
