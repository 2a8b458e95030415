// The SWT CoolBar: its items in one of three arrangements, as the host
// ordered, sized and wrapped them (the renderer drags, resizes and reorders
// nothing).
//
//   placed   a sized bar whose items' controls have host bounds: the bar's
//            children at their bounds, those with an item inside it;
//   wrapped  the items in display order, broken into rows (columns for a
//            vertical bar) at the host's wrap indices;
//   simple   the items in display order in one row or column.
//
// An item without a size of its own shows the itemSizes entry of its
// display position: the bar writes it into the item's model on every
// build, so that newer sizes from the host show, and keeps a size the host
// sent for the item itself.
//
// The bar is no focus stop; it tells the host FocusIn when focus enters its
// subtree and FocusOut when focus leaves it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/theme/records/coolbar_theme_extension.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/painting/color.h"
#include "toolkit/services/focus.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class CoolBarImpl : public CompositeImplOf<CoolBarSwt, VCoolBar> {
 public:
  tk::WidgetPtr buildComposite(tk::BuildContext& context) override;
  // A press on the bar's ground takes no focus: only its controls do.
  void takeFocusOnPress() override {}
  void initState() override;
  void dispose() override;

 private:
  void focusMoved();
  void onFocusChange(bool focused);
  tk::WidgetPtr buildContent(bool vertical, bool sized);
  // The items' widgets in display order, each item's size following itemSizes.
  std::vector<tk::WidgetPtr> getCoolItems();
  // The bar's children with a non-empty host box, in model order.
  std::vector<std::shared_ptr<VControl>> getPlacedChildren();
  // The items whose controls have a non-empty host box, by control key.
  std::unordered_map<std::int64_t, std::shared_ptr<VCoolItem>> getPlacedItems();
  tk::Color getBackgroundColor(tk::BuildContext& context, const CoolBarThemeExtension& theme);
  std::optional<double> getCrossAxisSize(bool vertical);
  // Writes the itemSizes entry into an item that has no size of the host's
  // own; true when the item's size changed.
  bool followItemSize(VCoolItem& item, const std::shared_ptr<VPoint>& entry);

  FocusReport focus_;
  std::optional<tk::FocusNode::ListenerId> focusListener_;
  bool focusCheckPending_ = false;
  // The itemSizes entry last written into each item, by item id.
  std::unordered_map<std::int64_t, std::shared_ptr<VPoint>> copiedSizes_;
  tk::Lifetime life_;
};

}  // namespace kestrel
