// The header cell of one TreeColumn.
//
// The tree builds each column's live widget into its header, under the
// scope values of tree_tessel.h (multi-column, last shown, sort direction,
// header foreground, drop index). The cell shows the column's image, its
// text on one line (upper case in a multi-column tree) and the sort arrow;
// a tap sends Selection (88) to the column, a quick second one
// DefaultSelection (86); a moveable column is dragged to a new place,
// reported as Move (20) with the display index it was dropped at. The
// header itself changes only when the host sends the new column order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "kestrel/src/controls/double_tap_detector.h"
#include "kestrel/src/families/tree/tree_tessel.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/theme/records/tree_theme_extension.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class TreeColumnImpl : public WidgetSwtStateOf<TreeColumnSwt, VTreeColumn> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override;

  // The column's image in a 20-wide box, then 4 of space.
  static tk::WidgetPtr buildHeaderImage(const std::shared_ptr<VImage>& image);
  // A header click: the default position and height, the cell's width.
  static VEvent createEvent(const TreeThemeExtension& theme, std::int64_t width);

  void handleDragStart(tk::Offset global);
  void handleDragUpdate(tk::Offset global);
  void handleDragEnd(const TreeHeaderCellProvider::DropIndexAt& dropIndexAt);
  void handleDragCancel();

  bool dragging() const { return dragging_; }
  const std::optional<tk::Offset>& dragPosition() const { return dragPosition_; }

 private:
  tk::WidgetPtr buildColumnContent(tk::BuildContext& context, const TreeThemeExtension& theme, bool multiColumn,
                                   tk::Color baseColor, tk::Color background, tk::EdgeInsets padding);
  void tapped();

  // The theme of the last build, for the events of later taps.
  std::shared_ptr<const TreeThemeExtension> theme_;
  DoubleTapDetector headerTaps_{5};
  bool dragging_ = false;
  std::optional<tk::Offset> dragPosition_;
};

}  // namespace kestrel
