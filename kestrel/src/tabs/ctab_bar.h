// The tab bar of a CTabFolder: the strip of tabs above (or below) the
// folder's body. The folder makes a new CTabBar at every build and hands it
// its model, its selected index, its tab records and its handlers; the bar
// keeps what only the renderer knows: the hovered tab, whether the strip
// overflows, and a reorder the host has not confirmed yet. Everything the
// bar does to the folder goes through the handlers.
//
// HoverTracker holds one hovered value and tells its listeners only of real
// changes. PendingReorder is a move the user made that the host has not
// confirmed: the bar shows the moved order, and the selected index that
// follows it, until the host's item list changes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/tabs/ctab_strip_report.h"
#include "kestrel/src/theme/records/ctabfolder_theme_extension.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/painting/decoration.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// One tab of the folder's last build, in model order.
struct CTabItem {
  bool close = false;                         // shows a close button
  std::shared_ptr<const CTabItemSwt> widget;  // the tab's live widget: its content
  std::shared_ptr<VCTabItem> item;
  bool dirty = false;  // shows a dirty mark
};

// A hovered value, none while nothing is hovered.
template <class T>
class HoverTracker {
 public:
  tk::ValueNotifier<std::optional<T>> hovered{std::nullopt};
  // Listeners hear only of a value that differs from the held one.
  void update(std::optional<T> value) { hovered.setValue(std::move(value)); }
};

struct PendingReorder {
  std::int64_t from = 0;
  std::int64_t to = 0;
  // The ids of the folder's items when the move was made.
  std::vector<std::int64_t> itemIds;

  static PendingReorder of(std::int64_t from, std::int64_t to, const std::vector<CTabItem>& items);
  // The host has not sent another item list since the move.
  bool madeAgainst(const std::vector<CTabItem>& items) const;
};

// The entries with the move applied; unchanged when an index is out of range.
std::vector<CTabItem> applyPendingReorder(std::vector<CTabItem> entries, const std::optional<PendingReorder>& move);
// Where the selected tab lands after the move.
std::int64_t effectiveSelectedIndex(std::int64_t selected, const std::optional<PendingReorder>& move);

class CTabBar final : public tk::StatefulWidget {
 public:
  struct Config {
    std::shared_ptr<VCTabFolder> model;
    std::shared_ptr<const CTabFolderSwt> folderWidget;
    std::int64_t selectedIndex = 0;  // never negative
    // Never null; the same list while the folder's tabs stay as they were.
    std::shared_ptr<const std::vector<CTabItem>> items = std::make_shared<const std::vector<CTabItem>>();
    // The height the strip is built at: at least 32.
    double tabHeight = 32;
    // The folder's outline along the strip when the host's border is drawn.
    std::optional<tk::BorderSide> outlineSide;
    // How much of the strip is cut away on the body side to meet the host's tab height.
    double cutHeight = 0;
    std::shared_ptr<VComposite> topRight;
    bool isViewStack = false;
    // The folder's; true while the pointer is over the folder.
    std::shared_ptr<tk::ValueNotifier<bool>> folderHovered;
    std::function<void(std::int64_t index, std::int64_t detail)> onTabSelected;
    std::function<void(const std::shared_ptr<VCTabItem>& item)> onTabClose;
    std::function<void()> onMinimize;
    std::function<void()> onMaximize;
    std::function<void(std::int64_t from, std::int64_t to)> onTabReorder;
    std::function<void(std::int64_t index, std::optional<std::int64_t> itemId, tk::Offset point)> onTabDrop;
    std::function<void(std::int64_t index)> onTabDragStarted;
    // The chevron's context and the bar's folder theme.
    std::function<void(tk::BuildContext& chevron, const CTabFolderThemeExtension& theme)> onShowList;
    // The folder's strip report; false: try again after the next frame.
    std::function<bool(const std::vector<DrawnTab>& tabs)> onStripLayout;
    // Raised by the folder when the host asks for a new strip report.
    std::shared_ptr<tk::ValueNotifier<std::int64_t>> stripReportRequests;
    // Global rectangle and point to the folder's coordinates (drag row).
    std::function<std::optional<tk::Offset>(tk::Rect global, std::optional<tk::Offset> point)> dragPointFor;
    std::function<std::optional<tk::Offset>(tk::Offset global)> folderPointFor;
  };

  explicit CTabBar(Config config, tk::KeyPtr key = nullptr);
  std::unique_ptr<tk::State> createState() const override;
  const Config& config() const { return config_; }

 private:
  Config config_;
};

}  // namespace kestrel
