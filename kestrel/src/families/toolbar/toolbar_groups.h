// The special groups a tool bar shows in place of some of its items, and
// the main tool bar's toasts.
//
// SegmentControlWidget shows a "Keyword" item and a "Debug" item as one
// switch: a tap on a segment sends that item's Selection, and the host's
// new selection slides the indicator over (painted, not rebuilt). It
// listens to both items itself; a change of anything but their selection
// and enabled state makes the bar regroup its items.
// SpecialDropdownWidget shows a "Create new Test Case" item as a split
// button: the main part sends Selection, the arrow part (or Arrow Down)
// OpenMenu with the button's box in the bar's coordinates.
// TesselNotification raises a toast for a press of a tool item inside the
// main tool bar while the host asks for notification pop-ups.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kestrel/src/families/toolbar/toolbar_config.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/registry/v_registry.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/listenable_builder.h"

namespace kestrel {

class ToolItemThemeExtension;

class SegmentControlWidget final : public tk::StatefulWidget {
 public:
  SegmentControlWidget(std::shared_ptr<VToolItem> keywordItem, std::shared_ptr<VToolItem> debugItem,
                       tk::KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)), keywordItem(std::move(keywordItem)), debugItem(std::move(debugItem)) {}
  std::unique_ptr<tk::State> createState() const override;

  const std::shared_ptr<VToolItem> keywordItem;
  const std::shared_ptr<VToolItem> debugItem;
};

class SegmentControlWidgetState final : public tk::StateOf<SegmentControlWidget> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::StatefulWidget& oldWidget) override;
  void dispose() override;
  tk::WidgetPtr build(tk::BuildContext& context) override;

  // Read by tests: raised by each selection-only change of either item.
  std::int64_t selectionCount() const { return selection_->value(); }
  std::int64_t buildCount() const { return builds_; }

 private:
  tk::WidgetPtr buildContent(tk::BuildContext& context, const VToolItem& keywordItem, const VToolItem& debugItem,
                             const ToolItemThemeExtension& theme);
  tk::WidgetPtr buildSegment(const std::u16string& label, const std::shared_ptr<VToolItem>& item,
                             const ToolItemThemeExtension& theme);
  tk::WidgetPtr followingSelection(tk::ListenableBuilder::Build builder);
  void watch();
  void unwatch();
  void itemChanged(const VChange& change);

  std::vector<std::int64_t> watched_;
  std::shared_ptr<tk::ValueNotifier<std::int64_t>> selection_ = std::make_shared<tk::ValueNotifier<std::int64_t>>(0);
  Listener listener_;
  std::int64_t builds_ = 0;
  tk::Lifetime life_;
};

class SpecialDropdownWidget final : public tk::StatefulWidget {
 public:
  explicit SpecialDropdownWidget(std::shared_ptr<VToolItem> item, tk::KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)), item(std::move(item)) {}
  std::unique_ptr<tk::State> createState() const override;

  const std::shared_ptr<VToolItem> item;
};

class SpecialDropdownWidgetState final : public tk::StateOf<SpecialDropdownWidget> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override;
  void dispose() override;

  // Read by tests.
  ToolItemFocusNode& mainNode() { return mainNode_; }
  ToolItemFocusNode& arrowNode() { return arrowNode_; }

 private:
  void openMenu();

  ToolItemFocusNode mainNode_{false};
  ToolItemFocusNode arrowNode_{true};
};

namespace TesselNotification {
// A toast for a press of the item, when the host asks for notification
// pop-ups and the context lies inside the main tool bar.
void maybeRaiseFor(tk::BuildContext& context, const VToolItem& item);
}  // namespace TesselNotification

}  // namespace kestrel
