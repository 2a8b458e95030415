// The SWT List: a box of one-line rows with single or multiple selection.
//
// ListImpl mirrors the host's items, selection and top index. Only the rows
// in view are built (a fixed-extent list, one row height for all); a press
// selects its row, Control toggles one and Shift extends from the anchor
// in a MULTI list, and dragging with the button held selects the rows
// passed over. Each change of the selection goes into the mirrored model at
// once and then to the host as Selection (88) with the row indices; a
// second press on the same row is DefaultSelection (86). The List reports
// its scroll offsets and sizes as Scroll (84) whenever one of them changes
// (once for all that one task changed), follows the host's top index after
// the next frame, and tells FocusIn and FocusOut. Keys are the Display's:
// the List has no key handling.
//
//   ListImpl* list = ...;               // the state of a ListSwt
//   list->verticalController()->jumpTo(24);  // one Scroll record follows
//
// An absent `enabled` counts as disabled here: such a List shows its rows
// in the disabled look and ignores presses and drags.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/live/live_widgets.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/scrolling/scroll_controller.h"
#include "toolkit/services/focus.h"
#include "toolkit/text/text_style.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

namespace swt {
// kHScroll and kVScroll are the composites'.
inline constexpr std::int64_t kListMulti = 0x2;
}  // namespace swt

// What the List last told the host of its scrolling, in whole pixels: the
// vertical offset, viewport and content extent (the largest offset plus the
// viewport), and the horizontal ones while it scrolls across.
struct ListScrollRecord {
  std::int64_t top = 0, viewport = 0, extent = 0;
  std::optional<std::int64_t> left, width, end;
  bool operator==(const ListScrollRecord&) const = default;
};

struct ListCallbacks;  // list_tessel.cpp

class ListImpl : public ScrollableImpl {
 public:
  ListImpl();
  ~ListImpl() override;

  const ListSwt& widget() const { return static_cast<const ListSwt&>(widgetBase()); }
  const VList& state() { return static_cast<const VList&>(*stateModel()); }

  void initState() override;
  void dispose() override;
  void setValue(const VWidget& current) override;
  tk::WidgetPtr build(tk::BuildContext& context) override;
  tk::FocusNode* swtFocusNode() override { return &focusNode_; }
  // A wheel over it is its own, not its parent's.
  bool keepsWheel() const override { return true; }

  // ---- read by tests and benchmarks ----
  const std::shared_ptr<tk::ScrollController>& verticalController() const { return vertical_; }
  const std::shared_ptr<tk::ScrollController>& horizontalController() const { return horizontal_; }
  // The row height of the last build; none before it.
  const std::optional<double>& rowHeight() const { return rowHeight_; }
  const std::optional<ListScrollRecord>& lastScrollRecord() const { return lastScrollRecord_; }
  tk::FocusNode& focusNode() { return focusNode_; }
  // The rows the last layout built: [first, end).
  std::pair<std::int64_t, std::int64_t> shownRows() const;
  // The content width of the last build (H_SCROLL only) and how often the
  // items were measured for it.
  const std::optional<double>& contentWidth() const { return contentWidth_; }
  std::int64_t itemMeasures() const { return itemMeasures_; }

 protected:
  bool acceptsModel(const VWidget& model) const override { return dynamic_cast<const VList*>(&model) != nullptr; }

 private:
  VList& mutableModel() { return static_cast<VList&>(*stateModel()); }
  void selectionChanged(std::vector<std::int64_t> selection);
  void sendDefaultSelection();
  void scrollToTopIndexAfterLayout();
  // Either controller moved or took new extents.
  void scrollChanged();
  void reportScrollOffset();
  // The widest item in the style plus the row padding, measured once per
  // items list and style.
  double measuredContentWidth(const tk::TextStyle& style);

  std::shared_ptr<tk::ScrollController> vertical_;
  std::shared_ptr<tk::ScrollController> horizontal_;
  std::optional<tk::ListenerId> verticalListener_;
  std::optional<tk::ListenerId> horizontalListener_;
  std::optional<double> rowHeight_;
  std::optional<ListScrollRecord> lastScrollRecord_;
  bool reportPending_ = false;
  std::optional<double> contentWidth_;
  tk::FocusNode focusNode_{"List"};
  tk::GlobalKeyPtr rowsKey_;
  std::shared_ptr<const ListCallbacks> callbacks_;
  // What the content width was measured for: the model object, the count
  // of host changes of its items, the style and the fonts' measure epoch.
  struct Measured {
    std::weak_ptr<VWidget> model;
    std::uint64_t itemsChanges = 0;
    tk::TextStyle style;
    std::int64_t measureEpoch = 0;
    double width = 0;
  };
  std::optional<Measured> measured_;
  std::uint64_t itemsChanges_ = 0;
  std::int64_t itemMeasures_ = 0;
  tk::Lifetime life_;
};

}  // namespace kestrel
