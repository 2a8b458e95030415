// The SWT CTabFolder: a strip of tabs (the tab bar) above or below a body
// that shows the selected tab's control.
//
// The folder keeps the selected index and a local pick until the host
// echoes it, watches its items' models (a mounted tab rebuilds itself for
// text and image changes), answers the host's "activation" operation and
// sends the folder's events, gated on `enabled` being exactly true. The
// build places the strip, the page stack of the tabs' controls, the
// children the folder does not place itself at their host bounds, the
// outline, the pointer tracking and a view stack's rail drop box.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kestrel/src/comm/tagged_values.h"
#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/tabs/ctab_bar.h"
#include "toolkit/foundation/listenable.h"

namespace kestrel {

class MenuPopup;

// The width of the body's border: one more with SWT.BORDER.
double ctabFolderBodyBorderWidth(std::int64_t style);

class CTabFolderImpl : public CompositeImplOf<CTabFolderSwt, VCTabFolder> {
 public:
  CTabFolderImpl();
  ~CTabFolderImpl() override;

  // The "activation" operation; start-up registers it once.
  static void registerOps();

  tk::WidgetPtr build(tk::BuildContext& context) override;
  LiveMap* liveOfKind() override { return &liveMapOf<CTabFolderImpl>(); }
  const std::set<std::int64_t>& placementKeys() const override;
  bool sizeIsLayoutOnly(const tk::Size& builtSize, double newHeight) override;
  void setValue(const VWidget& current) override;
  void extraSetState() override;
  void initState() override;
  void didUpdateWidget(const tk::StatefulWidget& oldWidget) override;
  void dispose() override;

  // {"tabs": [{"id", "dirty", "close"}]} over the last build's tabs.
  TaggedMap debugRenderFacts() const;

  std::int64_t selectedIndex() const { return selectedIndex_; }
  const std::vector<CTabItem>& tabs() const { return *tabs_; }
  bool chevronPopupOpen() const;
  const std::shared_ptr<tk::ValueNotifier<bool>>& folderHovered() const { return folderHovered_; }
  const std::shared_ptr<tk::ValueNotifier<std::int64_t>>& stripReportRequests() const { return stripReportRequests_; }

  // What the build is made of. The same list while its items and marks
  // stay: the bar finds it unchanged by pointer.
  std::shared_ptr<const std::vector<CTabItem>> getTabItems();
  std::shared_ptr<VComposite> getTopRightComposite();
  bool isViewStack();

 private:
  static OpResult activationOp(std::int64_t id, Bytes bytes, std::size_t start, std::size_t end);

  // ---- state
  bool enabled();
  bool placedByFolder(std::int64_t key);
  bool drawsHeld(std::int64_t childKey);
  std::int64_t heldKey();
  void reconcileSelection(std::size_t count);
  void noteListPopupRequest();
  void watchItems();
  void unwatchItems();
  void itemChanged(std::int64_t key, const VChange& change);
  void viewRailsChanged();
  void setActive(bool active);
  void rebuildAt(std::int64_t index, bool pending);
  CTabItem tabItemFor(const VCTabFolder& model, const std::shared_ptr<VCTabItem>& item, std::size_t index) const;
  std::shared_ptr<const CTabItemSwt> keptTabWidget(const std::shared_ptr<VCTabItem>& item, std::size_t index) const;

  // ---- handlers of the tab bar and the drag row
  void handleTabSelection(std::int64_t index, std::int64_t detail = 0);
  void handleTabDragStarted(std::int64_t index) { handleTabSelection(index, 1); }
  void handleTabClose(const std::shared_ptr<VCTabItem>& item);
  void handleTabReorder(std::int64_t from, std::int64_t to);
  void toggleMinimize();
  void toggleMaximize();
  using ToggleSender = void (CTabFolderSwt::*)(const VCTabFolder&, const VEvent&) const;
  void toggle(bool on, ToggleSender turnOn);
  void handleTabDrop(std::int64_t index, std::optional<std::int64_t> itemId, tk::Offset point);
  // Sends the strip report when it changed; false when a rectangle is not finite yet.
  bool handleStripLayout(const std::vector<DrawnTab>& tabs);
  void handleChevronShowList(tk::BuildContext& chevron, const CTabFolderThemeExtension& theme);
  void doShowChevronPopup();
  void closeChevronPopup();
  std::optional<tk::Offset> dragPointFor(tk::Rect global, std::optional<tk::Offset> point);
  std::optional<tk::Offset> folderPointFor(tk::Offset global);
  const tk::RenderBox* folderBox() const;

  // ---- build
  tk::WidgetPtr buildShown(tk::BuildContext& context);
  CTabBar::Config barConfig(std::shared_ptr<const std::vector<CTabItem>> tabs, double stripHeight, double cutHeight,
                            std::optional<tk::BorderSide> outlineSide);
  tk::WidgetPtr tabBody(const std::shared_ptr<VCTabItem>& item);
  tk::WidgetPtr pageStack(std::size_t shown);
  std::vector<std::shared_ptr<VControl>> looseChildren();
  tk::WidgetPtr looseLayer(tk::BuildContext& context);
  tk::WidgetPtr trackFolderPointer(tk::WidgetPtr child);
  tk::WidgetPtr railDropLayer(tk::WidgetPtr child);

  std::shared_ptr<tk::ValueNotifier<std::int64_t>> stripReportRequests_ =
      std::make_shared<tk::ValueNotifier<std::int64_t>>(0);
  std::shared_ptr<const std::vector<CTabItem>> tabs_ = std::make_shared<const std::vector<CTabItem>>();
  // Keeps the last report sent and what it was made from.
  StripReporter stripReporter_;
  // The last build's page of each tab control.
  std::map<const VControl*, tk::WidgetPtr> bodies_;
  // The last build's pages, in item order, and the page of a tab without a control.
  struct Page {
    tk::WidgetPtr body;
    bool hidden = false;
    tk::WidgetPtr wrapped;
  };
  std::vector<Page> pages_;
  tk::WidgetPtr filler_;
  std::map<std::int64_t, Listener> itemListeners_;
  std::int64_t selectedIndex_ = 0;
  std::int64_t shownListSeq_ = 0;
  std::optional<std::int64_t> pendingSelection_;
  std::optional<std::int64_t> heldKey_;
  bool wasViewStack_ = false;
  std::shared_ptr<tk::ValueNotifier<bool>> folderHovered_ = std::make_shared<tk::ValueNotifier<bool>>(false);
  std::optional<tk::Rect> chevronAnchor_;
  std::unique_ptr<MenuPopup> chevronRoute_;
  VRegistry::Decider drawsHeld_;
  std::optional<tk::ListenerId> railsListener_;
  tk::Lifetime life_;
};

}  // namespace kestrel
