// The drag row of a CTabFolder strip: every tab a drag source, the strip a
// drop target. While something is dragged over the strip it finds the
// insertion index and the item under the pointer, tints the strip and
// shows an insertion marker that slides to a new gap in 90 ms. A drop goes
// to the folder's host drop target as "Drop/drop", else a tab of this
// folder is reordered locally. The row also collects the laid-out tabs
// for the strip report, at most once a frame.
//
// The bar keeps the row's global key, so it can ask it for a report
// (scheduleStripReport) and reach the tabs' boxes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kestrel/src/controls/control_dnd.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/tabs/ctab_bar.h"
#include "kestrel/src/tabs/ctab_strip_report.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class TabDragRow final : public tk::StatefulWidget {
 public:
  struct Config {
    std::vector<tk::WidgetPtr> tabs;  // one per item, in folder order
    // Each tab's item id (none without an item), after a pending reorder.
    std::vector<std::optional<std::int64_t>> itemIds;
    std::shared_ptr<const VControl> folder;
    std::shared_ptr<const CTabFolderSwt> folderWidget;
    double rowHeight = 32;
    // Wraps a drag image so that it shows only the strip's visible height.
    std::function<tk::WidgetPtr(tk::WidgetPtr child, double height)> clipToShownHeight;
    // Wraps the row in the scrolling or clipping strip.
    std::function<tk::WidgetPtr(tk::WidgetPtr row)> buildStrip;
    // Builds the compressed row; none while the strip scrolls.
    std::function<tk::WidgetPtr(tk::KeyPtr key, std::vector<tk::WidgetPtr> children)> buildCompressedRow;
    std::function<void(std::int64_t from, std::int64_t to)> onTabReorder;
    std::function<void(std::int64_t index, std::optional<std::int64_t> itemId, tk::Offset point)> onTabDrop;
    std::function<void(std::int64_t index)> onTabDragStarted;
    std::function<void()> onDragBegin;
    // False: try again after the next frame.
    std::function<bool(const std::vector<DrawnTab>& tabs)> onStripLayout;
    std::function<std::optional<tk::Offset>(tk::Rect global, std::optional<tk::Offset> point)> dragPointFor;
    std::function<std::optional<tk::Offset>(tk::Offset global)> folderPointFor;
    bool showsGap = true;  // false for a view stack
  };
  TabDragRow(Config config, tk::GlobalKeyPtr key) : StatefulWidget(std::move(key)), config(std::move(config)) {}
  std::unique_ptr<tk::State> createState() const override;
  const Config config;
};

class TabDragRowState final : public tk::StateOf<TabDragRow> {
 public:
  // One report after the current frame, however often asked.
  void scheduleStripReport();
  void reportStripLayout();
  // The row's box (compressed row or plain row), or null.
  tk::RenderBox* row() const;
  // The tab's box at the index, or null.
  tk::RenderBox* itemBox(std::size_t index) const;
  // The insertion index 0..n for a global point, and the item id under it.
  std::int64_t insertIndexAt(tk::Offset global) const;
  std::optional<std::int64_t> itemIdAt(tk::Offset global) const;
  // Where the insertion marker for a gap is drawn, in the row.
  double gapLeft(std::int64_t gap) const;
  // The gap shown now (none while no drag is over the strip).
  std::optional<std::int64_t> gap() const;

  void initState() override;
  void dispose() override;
  tk::WidgetPtr build(tk::BuildContext& context) override;

 private:
  void ensureItemKeys(std::size_t n);
  tk::WidgetPtr draggableTab(std::size_t index, tk::Color surface);
  // The tab's left edge in the row's coordinates, none while it is not laid out.
  std::optional<double> itemLeft(const tk::RenderBox& row, std::size_t index) const;
  void handleDrop(const DndDragPayload& payload, std::optional<std::int64_t> index, std::optional<std::int64_t> itemId,
                  tk::Offset point);

  struct Impl;
  // Shared: the drop feedback listens to the gap it holds.
  std::shared_ptr<Impl> impl_;
};

}  // namespace kestrel
