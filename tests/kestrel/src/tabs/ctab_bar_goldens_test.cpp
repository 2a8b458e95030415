// The tab bar's looks in every look: classic strips at the top (active with
// the highlight line and focus ring, a hovered tab, dirty and close marks;
// an inactive folder; a disabled one) and at the bottom (with the host's
// outline, and cut to a host tab height of 24), and pills (selected and
// accented, hovered with its glow, not accented, disabled). Regenerate with
//   KESTREL_UPDATE_GOLDENS=1 ctest -R ctab_bar_test
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/kestrel/src/tabs/ctab_bar_scene.h"

namespace kestrel::testing {
namespace {

constexpr int64_t kFolderHeight = 60, kGap = 6;

// A folder of tabs in the nth place of the column.
FolderScene folderAt(size_t place, std::vector<TabSpec> tabs, int64_t selection) {
  FolderScene scene;
  scene.id = 10 * static_cast<int64_t>(place + 1);
  scene.tabs = std::move(tabs);
  scene.selection = selection;
  scene.showDirty = true;
  scene.y = static_cast<int64_t>(place) * (kFolderHeight + kGap);
  scene.width = 360;
  scene.height = kFolderHeight;
  return scene;
}

std::vector<TabSpec> fourTabs() { return {{"Alpha", true}, {"Beta"}, {"Gamma", false, true}, {"Delta", true}}; }
std::vector<TabSpec> threeTabs() { return {{"One"}, {"Two", true}, {"Three", false, true}}; }

class CTabBarLooks : public CTabBarScene, public ::testing::WithParamInterface<SceneLook> {
 protected:
  void SetUp() override {
    CTabBarScene::SetUp();
    useView({360, 3 * kFolderHeight + 2 * kGap});
  }

  const SceneLook& look() const { return GetParam(); }
  void show(const std::vector<FolderScene>& folders) { showFolders(folders, look()); }

  void hoverTab(int64_t itemId) {
    pointer(tk::PointerEventType::hover, tabRect(itemId).center() + tk::Offset{4, 2});
    settle();
  }

  void expectLookGolden(const std::string& base) {
    pump();
    const std::string name = "ctab_bar_" + base + "_" + look().name();
    expectPngMatchesGolden(headless().readPng(), std::filesystem::path(KESTREL_GOLDEN_DIR) / (name + ".png"), name, 24);
  }
};

TEST_P(CTabBarLooks, ClassicAtTheTop) {
  classicTabs();
  FolderScene active = folderAt(0, fourTabs(), 0);
  active.highlightEnabled = active.highlightActive = true;
  FolderScene inactive = folderAt(1, threeTabs(), 1);
  inactive.highlightEnabled = true;
  inactive.highlightActive = false;
  FolderScene disabled = folderAt(2, threeTabs(), 0);
  disabled.enabled = false;
  show({active, inactive, disabled});
  changeModel(type::kCTabFolder, active.id, RecordBytes().boolean(535, true));  // unselected tabs show close
  settle();
  hoverTab(active.itemId(1));
  expectLookGolden("classic_top");
}

TEST_P(CTabBarLooks, ClassicAtTheBottomOutlinedAndCut) {
  classicTabs(true);
  FolderScene bottom = folderAt(0, threeTabs(), 1);
  bottom.tabPosition = tabs::kBottom;
  bottom.highlightEnabled = bottom.highlightActive = true;
  FolderScene outlined = folderAt(1, fourTabs(), 0);
  outlined.style = tabs::kBorder;
  outlined.highlightEnabled = outlined.highlightActive = true;
  FolderScene cut = folderAt(2, fourTabs(), 2);
  cut.tabHeight = 24;
  cut.highlightEnabled = cut.highlightActive = true;
  show({bottom, outlined, cut});
  expectLookGolden("classic_bottom");
}

TEST_P(CTabBarLooks, Pills) {
  FolderScene accented = folderAt(0, fourTabs(), 0);
  FolderScene inactive = folderAt(1, threeTabs(), 1);
  inactive.highlightEnabled = true;
  inactive.highlightActive = false;
  FolderScene disabled = folderAt(2, threeTabs(), 0);
  disabled.enabled = false;
  show({accented, inactive, disabled});
  hoverTab(accented.itemId(1));
  expectLookGolden("pills");
}

INSTANTIATE_TEST_SUITE_P(Looks, CTabBarLooks, ::testing::ValuesIn(everyLook()),
                         [](const auto& info) { return info.param.name(); });

}  // namespace
}  // namespace kestrel::testing
