// The SWT ToolBar: lays its items out itself (one row or column, wrapped
// rows, wrapped columns) inside the host's bounds, turns separators into
// thin lines, shows the special groups in place of their items, and keeps
// exactly one item in the Tab order. The arrow keys move between the items;
// the host hears one FocusIn when focus enters the bar and one FocusOut when
// it leaves, not a word while it moves between items.
//
// An item finds its bar with context.findAncestorStateOfType<ToolBarImpl>()
// and reads style() (NO_RADIO_GROUP) and barBox() (its geometry is relative
// to the bar's box).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/families/toolbar/toolbar_config.h"
#include "kestrel/src/live/live_widgets.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/services/focus.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// The SWT style bits a tool bar reads.
namespace toolbar_style {
inline constexpr std::int64_t kSeparator = 0x2;  // of an item
inline constexpr std::int64_t kShadowOut = 0x8;
inline constexpr std::int64_t kWrap = 0x40;
inline constexpr std::int64_t kVertical = 0x200;
inline constexpr std::int64_t kBorder = 0x800;
inline constexpr std::int64_t kRight = 0x20000;
inline constexpr std::int64_t kNoRadioGroup = 0x400000;
inline constexpr std::int64_t kFlat = 0x800000;
inline constexpr std::int64_t kRightToLeft = 0x4000000;
}  // namespace toolbar_style

// The focus node of a bar: never focused itself and skipped by traversal;
// the nodes of the bar's items lie below it.
class ToolBarFocusNode final : public tk::FocusNode {
 public:
  ToolBarFocusNode() : FocusNode("ToolBar") {}
};

class ToolBarImpl : public CompositeImplOf<ToolBarSwt, VToolBar> {
 public:
  ToolBarImpl();
  ~ToolBarImpl() override;

  // The bar's SWT style (0 when unset).
  std::int64_t style();
  // The bar's own box, once laid out; null before.
  const tk::RenderBox* barBox() const;
  // Rebuilds the bar while mounted (a grouped item changed).
  void itemChanged();

  // The item's widget, capped to the item's width when it has one.
  tk::WidgetPtr getWidgetForToolItem(const std::shared_ptr<VToolItem>& item);

  tk::WidgetPtr buildComposite(tk::BuildContext& context) override;
  // A press on the bar focuses nothing: only Tab and the arrows reach items.
  void takeFocusOnPress() override {}
  void initState() override;
  void dispose() override;

  // Read by tests.
  ToolBarFocusNode& barNode() { return barNode_; }
  const ToolItemFocusNode* rememberedItem() const { return remembered_; }

  struct ItemEntry {
    std::shared_ptr<VToolItem> item;
    tk::WidgetPtr widget;  // none for the second item of a group
  };

 private:
  tk::WidgetPtr itemWidget(const std::shared_ptr<VToolItem>& item);
  std::vector<ItemEntry> toolItemEntries(tk::BuildContext& context);
  // One widget per content item, in order; none for an item that a group
  // shows along with an earlier one.
  std::vector<tk::WidgetPtr> buildGroupedItems(const std::vector<std::shared_ptr<VToolItem>>& contentItems,
                                               tk::BuildContext& context);
  std::optional<std::vector<std::vector<tk::WidgetPtr>>> wrappedRows(const std::vector<ItemEntry>& entries);
  tk::KeyEventResult onItemKey(tk::FocusNode& node, const tk::KeyEvent& event);
  void moveFocus(int step);
  void onFocusChange();
  void updateTabStops();
  bool ownsItem(const tk::FocusNode* node) const;
  std::vector<ToolItemFocusNode*> ownedItemNodes() const;

  FocusReport focusReport_;
  ToolBarFocusNode barNode_;
  ToolItemFocusNode* remembered_ = nullptr;
  std::unordered_map<const VToolItem*, tk::WidgetPtr> previousItemWidgets_;
  std::unordered_map<const VToolItem*, tk::WidgetPtr> currentItemWidgets_;
  std::optional<tk::FocusNode::ListenerId> focusListener_;
  tk::Lifetime life_;
};

}  // namespace kestrel
