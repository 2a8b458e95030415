// What a tool bar tells the items inside it, and the focus node of one part
// of an item.
//
// ToolBarConfig sits above a bar's content: whether an item's text goes
// beside its image (the bar's SWT.RIGHT) or under it, and whether a Tracker
// runs, while which the items keep their tooltips hidden. ToolItemFocusNode is
// the focus node of an item's main part or of its drop-down arrow; it takes
// focus only from Tab or from the bar's own arrow-key moves, so a bar keeps
// one item in the Tab order.
#pragma once

#include <utility>

#include "kestrel/src/input/traversal_order.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class ToolBarConfig final : public tk::InheritedWidget {
 public:
  ToolBarConfig(bool textBesideImage, bool tracking, tk::WidgetPtr child)
      : InheritedWidget(std::move(child)), textBesideImage(textBesideImage), tracking(tracking) {}
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    const auto& before = static_cast<const ToolBarConfig&>(old);
    return before.textBesideImage != textBesideImage || before.tracking != tracking;
  }
  // The nearest bar's record, with a dependency; none outside a bar.
  static const ToolBarConfig* of(tk::BuildContext& context) {
    return context.dependOnInheritedWidgetOfExactType<ToolBarConfig>();
  }

  const bool textBesideImage;
  const bool tracking;
};

class ToolItemFocusNode final : public TabOnlyFocusNode {
 public:
  explicit ToolItemFocusNode(bool isArrow)
      : TabOnlyFocusNode(isArrow ? "ToolItem arrow" : "ToolItem"), isArrow(isArrow) {}

  // The drop-down arrow part rather than the item's main part.
  const bool isArrow;
};

}  // namespace kestrel
