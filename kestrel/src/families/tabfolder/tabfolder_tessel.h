// The SWT TabFolder: a strip of tabs above the pages, or below them with
// SWT.BOTTOM, and in the page area the control of the selected item. Every
// page stays built; only the selected one is in sight.
//
// A primary press on a tab focuses it and selects it at once (Selection
// with BUTTON1 and the held modifiers, after the control's own mouse
// events); the second release of a double click sends DefaultSelection.
// The folder counts as enabled only when `enabled` is exactly true. The
// selection the folder is first mounted with is reported once; the host's
// later selections are shown without an event. FocusIn and FocusOut go out
// when focus enters or leaves the tabs, not when it moves between them, and
// an arrow key cannot bring focus into the folder from another control.
//
// The strip of a sized folder scrolls: the wheel moves it, and once it
// overflows two arrow buttons step from tab start to tab start. While it
// can scroll the host hears "offset,viewport" on TabFolder/stripLaidOut,
// then one empty text when it fits again. The strip's shell (scroll view,
// clip, wheel, arrows) is built only when its inputs change; the row of
// tabs reaches it through a notifier. A tab, a page and an item's widget
// whose inputs did not change are kept from the last build, and each tab
// paints in its own layer, so that a selection costs the two tabs and the
// two pages it touches whatever the number of tabs. The selected tab
// reaches 2 px past the strip's edge towards the pages.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/controls/double_tap_detector.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/scrolling/strip_scroll.h"
#include "kestrel/src/theme/records/tabfolder_theme_extension.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/scrolling/scroll_controller.h"
#include "toolkit/services/focus.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// One tab of a build: the item and its live widget (an empty box for an
// entry the registry could not resolve).
struct TabItem {
  std::shared_ptr<VTabItem> item;
  tk::WidgetPtr widget;
};

class TabFolderImpl : public CompositeImplOf<TabFolderSwt, VTabFolder> {
 public:
  // SWT.BOTTOM: the tabs below the pages.
  static constexpr std::int64_t kBottom = 0x400;

  TabFolderImpl();
  ~TabFolderImpl() override;

  tk::WidgetPtr build(tk::BuildContext& context) override;
  void takeFocusOnPress() override;
  void extraSetState() override;
  void initState() override;
  void dispose() override;

  // What the build is made of.
  std::vector<TabItem> getTabItems();
  tk::WidgetPtr getWidgetForTabItem(const std::shared_ptr<VTabItem>& item);
  std::vector<tk::WidgetPtr> getTabBodies();
  tk::WidgetPtr tabBody(const std::shared_ptr<VTabItem>& item);

  // Read by tests and benchmarks.
  std::int64_t selectedIndex() const { return selectedIndex_; }
  std::optional<std::int64_t> focusedTab() const { return focusedTab_; }
  const std::shared_ptr<tk::ScrollController>& stripController() const { return stripController_; }
  bool stripOverflows() const { return stripOverflows_; }
  std::optional<double> stripHeight() const { return stripHeight_; }
  // The laid-out box of the tab at the position, or null.
  tk::RenderBox* tabBox(std::int64_t position) const;

 private:
  // What the strip's shell is built from.
  struct ShellKey {
    std::shared_ptr<const TabFolderThemeExtension> theme;
    std::optional<double> stripHeight;  // none unless arrows show
    std::optional<bool> enabled;        // none unless arrows show
    bool operator==(const ShellKey& other) const;
  };
  // What one tab's widget is built from.
  struct TabInputs {
    tk::WidgetPtr widget;
    std::shared_ptr<const tk::ThemeExtension> theme;
    bool selected = false, enabled = false, focused = false, bottom = false;
    bool operator==(const TabInputs&) const = default;
  };
  struct BuiltTab {
    TabInputs inputs;
    tk::WidgetPtr widget;
  };
  // The last build's live widgets by position, with the model each shows.
  using KeptWidgets = std::vector<std::pair<std::shared_ptr<VWidget>, tk::WidgetPtr>>;
  struct KeptPage {
    tk::WidgetPtr page;
    bool hidden = false;
    tk::WidgetPtr wrapped;
  };
  struct SeenMetrics {
    double viewport = 0, maxExtent = 0;
    bool operator==(const SeenMetrics&) const = default;
  };

  bool enabled() { return state().enabled == true; }
  bool tabsAtBottom() { return (state().style & kBottom) != 0; }
  bool sized();
  std::int64_t getSelectedIndexFromState();
  StripReveal& reveal();

  // ---- build
  tk::WidgetPtr buildShown(tk::BuildContext& context);
  tk::WidgetPtr buildTabContent(std::vector<tk::WidgetPtr> pages);
  tk::WidgetPtr buildTabBar(tk::BuildContext& context, const TabFolderThemeExtension& theme,
                            const std::vector<TabItem>& tabs);
  tk::WidgetPtr keptTab(std::int64_t position, bool selected, const TabItem& tab, const TabFolderThemeExtension& theme);
  tk::WidgetPtr buildTab(std::int64_t position, bool selected, const TabItem& tab,
                         const TabFolderThemeExtension& theme);
  tk::Border edgeBorder(tk::BorderSide side, std::optional<tk::BorderSide> right = std::nullopt);
  tk::WidgetPtr tabRow();
  tk::WidgetPtr scrollingStrip(const TabFolderThemeExtension& theme);
  tk::WidgetPtr buildStripShell(const TabFolderThemeExtension& theme, bool arrowsShown);
  tk::WidgetPtr scrollArrows(const TabFolderThemeExtension& theme, double side);
  tk::FocusNode& tabNode(std::int64_t position);
  static tk::WidgetPtr kept(KeptWidgets& widgets, std::size_t position, const std::shared_ptr<VWidget>& model);

  // ---- strip
  void stepStrip(int direction);
  void stripChanged();
  void stripMetricsChanged();
  void reportStrip();

  // ---- selection and focus
  void selectPressedTab(std::int64_t position);
  void handleTabSelection(std::int64_t position, std::int64_t stateMask = 0);
  void handleTabTap(std::int64_t position);
  void handleDefaultSelection(std::int64_t position);
  void updateSelection(std::int64_t position);
  void onTabFocusChange(std::int64_t position, bool focused);
  static bool arrowKeyDown();

  std::int64_t selectedIndex_ = -1;
  std::optional<std::int64_t> focusedTab_;
  DoubleTapDetector tapDetector_;
  FocusReport focusReport_;
  std::vector<std::unique_ptr<tk::FocusNode>> tabNodes_;
  std::vector<BuiltTab> builtTabs_;
  KeptWidgets keptLabels_, keptPages_;
  std::vector<KeptPage> keptPageWrappers_;
  std::optional<std::int64_t> pressedTab_;
  std::shared_ptr<tk::ScrollController> stripController_;
  tk::ListenerId stripListener_ = 0;
  tk::GlobalKeyPtr stripKey_;
  // The row of tabs, to find a tab's box by its position.
  tk::GlobalKeyPtr rowKey_;
  bool stripOverflows_ = false;
  std::optional<double> stripHeight_;
  std::optional<SeenMetrics> seenMetrics_;
  std::unique_ptr<StripReveal> reveal_;
  tk::WidgetPtr tabRow_;
  std::optional<std::string> lastStripReport_;
  std::shared_ptr<tk::ValueNotifier<tk::WidgetPtr>> tabRowNotifier_;
  tk::WidgetPtr stripShell_;
  std::optional<ShellKey> stripShellKey_;
  tk::Lifetime life_;
};

}  // namespace kestrel
