// The tab bar's scenes: folders shown through TabsHostTest in a look whose
// theme is what the renderer composes under the host's configuration, the
// colour scheme and classic or pill records included. The baseline looks
// of the shared fixtures carry the records alone, built for pills.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "kestrel/src/config/config_flags.h"
#include "tests/kestrel/src/tabs/tabs_fixture.h"

namespace kestrel::testing {

class CTabBarScene : public TabsHostTest {
 protected:
  void TearDown() override {
    setConfigFlags(ConfigFlags{});
    TabsHostTest::TearDown();
  }

  // Classic tabs from now on, optionally with the host's outline.
  static void classicTabs(bool swtBorder = false) {
    ConfigFlags flags;
    flags.disable_pill_tabs = true;
    if (swtBorder) flags.use_swt_border = true;
    setConfigFlags(flags);
  }

  // The theme of the look as composed under the configuration now.
  static ThemeData barTheme(const SceneLook& look) {
    ThemeData theme = sceneTheme(look);
    if (look.shipped) return theme;
    theme.scheme = look.dark ? ColorScheme::baselineDark() : ColorScheme::baselineLight();
    theme.extensions = buildThemeRecords(recordInputs(look.dark), look.dark);
    return theme;
  }

  // Sends the folders and shows the display, kept where it is, under barTheme.
  void showFolders(const std::vector<FolderScene>& folders, const SceneLook& look = {}) {
    sendFolders(folders, look);
    tk::WidgetPtr display;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (dynamic_cast<const DisplaySwt*>(&e.widget()) != nullptr) display = e.widgetPtr();
      return display == nullptr;
    });
    ASSERT_TRUE(display);
    view_->setContent(
        tk::make<Theme>(barTheme(look), tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{
                                            tk::Positioned::fill(tk::make<tk::ColoredBox>(ground_)), display})));
    settle();
  }

  // One frame takes the start time of the animations the last change began.
  void startAnimations() {
    pump();
    advanceMs(1);
    pump();
  }
  // Runs the tabs' 250 ms changes to their end.
  void settle() {
    startAnimations();
    advanceMs(300);
    pump();
  }
};

}  // namespace kestrel::testing
