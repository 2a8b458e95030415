// The status bar through the loopback host: a Shell holding a "StatusBar"
// composite with labels; its height rule, the children it leaves out, the
// shift over the panel gap, the menu button and optional controls, and its
// look on pixels in every look. Regenerate the goldens with
//   KESTREL_UPDATE_GOLDENS=1 ctest -R status_bar_test
#include "kestrel/src/workbench/status_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/theme/records/toolbar_theme_extension.h"
#include "tests/kestrel/src/workbench/shell_scene_fixture.h"

namespace kestrel::testing {
namespace {

constexpr int64_t kBar = 10, kFirst = 11, kSecond = 12, kThird = 13, kMenuBar = 20, kMenuItem = 21;

class StatusBar : public ShellSceneTest {
 protected:
  // The bar at (0, top) as wide as the shell, `height` high (no bounds
  // when below 0), over the labels.
  void sendBar(const std::vector<ShellModel>& labels, int64_t height = 30, int64_t top = 270,
               bool menuInStatusBar = false) {
    std::vector<int64_t> ids;
    for (const auto& l : labels) ids.push_back(l.id);
    std::vector<ShellModel> models = labels;
    models.push_back(
        composite(type::kStatusBar, kBar, ids, 0, top, height < 0 ? -1 : int64_t(shellSize_.width), height));
    if (menuInStatusBar) {
      RecordBytes item;
      item.field(2881).string("Help").field(3329).byte(1);
      RecordBytes menu;
      menu.field(3264).byte(1).field(3265).varint(2).ref(kMenuItem).field(6208).zigzag(2);
      models.insert(models.begin(), {{type::kMenuItem, kMenuItem, item}, {type::kMenu, kMenuBar, menu}});
    }
    sendShell({kBar}, models, [&](RecordBytes& shell) {
      if (menuInStatusBar) shell.field(1536).ref(kMenuBar).field(1540).byte(1);
    });
  }
  StatusBarCompositeImpl& bar() { return onlyState<StatusBarCompositeImpl>(kBar); }

  // The height the bar asks for, given room.
  double askedHeight() {
    auto* box = dynamic_cast<tk::RenderBox*>(bar().context().renderObject());
    return box == nullptr ? -1 : box->getDryLayout(tk::BoxConstraints::loose({400, 300})).height;
  }
  // The ids of the controls built in the bar, in tree order.
  std::vector<int64_t> shownIds() {
    std::vector<int64_t> ids;
    bar().context().visitDescendants([&](tk::Element& e) {
      if (auto* se = dynamic_cast<tk::StatefulElement*>(&e)) {
        if (auto* s = dynamic_cast<WidgetSwtState*>(&se->state())) {
          const int64_t id = s->liveWidget().widgetValue()->id;
          if (ids.empty() || ids.back() != id) ids.push_back(id);
        }
      }
      return true;
    });
    return ids;
  }
  void trims(const std::vector<int64_t>& ids) {
    RecordBytes r;
    if (!ids.empty()) refs(r, rails::kTrims, ids);
    sendRails(r);
    pump();
  }
  // The window's placement, with a vertical menu bar: no horizontal bar
  // stands in for the status bar's button.
  static void configure(const std::u16string& placement) {
    applyConfigFlags(ConfigFlags::read(testhost::Record().string(1091, placement).string(1098, u"vleft").bytes()));
  }
  tk::Color barGround() { return sceneTheme({}).extensions.get<ToolBarThemeExtension>()->toolbarAreaBackgroundColor; }
};

TEST_F(StatusBar, IsAsHighAsItsBoundsOrItsChildren) {
  const struct {
    const char* name;
    int64_t height;  // below 0: no bounds
    int64_t childBottom;
    double asked;
  } cases[] = {
      {"children reaching below the bounds", 24, 28, 28},
      {"children ending inside the bounds", 24, 20, 24},
      {"no bounds", -1, 20, 30},
  };
  for (const auto& c : cases) {
    showDisplay();
    sendBar({label(kFirst, 10, c.childBottom - 16, 100, 16)}, c.height);
    EXPECT_EQ(askedHeight(), c.asked) << c.name;
  }
}

TEST_F(StatusBar, LeavesOutHiddenChildrenAndTrimsAndFollowsTheRails) {
  showDisplay();
  // Sent right to left: the bar builds them by x.
  sendBar({label(kThird, 300, 5, 80, 20), label(kSecond, 200, 5, 80, 20, "", false), label(kFirst, 10, 5, 80, 20)});
  EXPECT_EQ(shownIds(), (std::vector<int64_t>{kFirst, kThird}));
  const int64_t barVersion = modelAt(type::kStatusBar, kBar)->version;

  // The rails alone take a child in and give it back, and a child shows
  // by its own record; the bar's model stays.
  trims({kThird});
  EXPECT_EQ(shownIds(), (std::vector<int64_t>{kFirst}));
  trims({});
  EXPECT_EQ(shownIds(), (std::vector<int64_t>{kFirst, kThird}));
  resend(label(kSecond, 200, 5, 80, 20));
  EXPECT_EQ(shownIds(), (std::vector<int64_t>{kFirst, kSecond, kThird}));
  EXPECT_EQ(modelAt(type::kStatusBar, kBar)->version, barVersion);
}

TEST_F(StatusBar, ShiftsUpOverThePanelGapByAtMostTheSmallestTop) {
  const struct {
    int64_t smallestTop;
    double shift;
  } cases[] = {{0, 0}, {1, 1}, {2, 1.5}, {6, 1.5}};
  for (const auto& c : cases) {
    showDisplay();
    sendBar({label(kFirst, 10, c.smallestTop + 4, 80, 20), label(kSecond, 100, c.smallestTop, 80, 20)});
    const double barTop = boxOf(bar()).top;
    EXPECT_EQ(boxOf(onlyState<WidgetSwtState>(kSecond)).top - barTop, double(c.smallestTop) - c.shift)
        << "smallest top " << c.smallestTop;
  }
}

TEST_F(StatusBar, PlacesAChildAgainWhenTheHostMovesItAlone) {
  showDisplay();
  sendBar({label(kFirst, 10, 5, 80, 20)});
  resend(label(kFirst, 150, 5, 80, 20));
  EXPECT_EQ(boxOf(onlyState<WidgetSwtState>(kFirst)).left, 150);
}

// The menu button at the left end and the optional controls at the right,
// seen on pixels away from the label in the middle.
struct MenuCase {
  std::string name;
  bool menuInStatusBar;
  std::u16string placement;
  bool menuButton;
  bool controls;
};

class StatusBarMenu : public StatusBar, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(StatusBarMenu, ShowsTheMenuButtonAndTheOptionalControls) {
  configure(GetParam().placement);
  showDisplay();
  sendBar({label(kFirst, 150, 5, 80, 20)}, 30, 270, GetParam().menuInStatusBar);
  const tk::Color ground = barGround();
  EXPECT_EQ(pixelsOff(tk::Rect::fromLTWH(0, 272, 30, 28), ground) > 20, GetParam().menuButton);
  EXPECT_EQ(pixelsOff(tk::Rect::fromLTWH(300, 272, 100, 28), ground) > 20, GetParam().controls);
}

INSTANTIATE_TEST_SUITE_P(Cases, StatusBarMenu,
                         ::testing::Values(MenuCase{"in_the_status_bar", true, u"toolbar", true, true},
                                           MenuCase{"with_the_overlay_strip", true, u"overlay", true, false},
                                           MenuCase{"elsewhere", false, u"toolbar", false, false}),
                         [](const auto& info) { return info.param.name; });

class StatusBarLooks : public StatusBar, public ::testing::WithParamInterface<SceneLook> {};

TEST_P(StatusBarLooks, ALabelAndTheMenuButton) {
  configure(u"overlay");
  useView({240, 44});
  showDisplay(GetParam());
  sendBar({label(kFirst, 34, 5, 150, 20, "Ready")}, 30, 14, true);
  expectGolden("bar_" + GetParam().name());
}

KESTREL_IN_EVERY_LOOK(StatusBarLooks);

}  // namespace
}  // namespace kestrel::testing
