// The SWT ExpandBar: a vertical list of items, each a header (image, text
// and a chevron that turns as the item opens) over its content, which slides
// open and shut. A tap on a header toggles the item, writes the new state
// into the item's mirrored `expanded` and reports Expand (36) or Collapse
// (35) with the item's index to the bar; a host change of `expanded` only
// animates. A sized bar with V_SCROLL builds its items lazily under a
// scroll bar; otherwise all of them stand in a scrolling column, and a bar
// without a size takes the size of its content.
//
// The bar keeps no state of its own; each item's open state and animation
// live in its ExpandItemWidget's state, which a rebuild of the bar hands a
// new widget.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/theme/records/expanditem_theme_extension.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/scrolling/scroll_controller.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class ExpandBarImpl : public CompositeImplOf<ExpandBarSwt, VExpandBar> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override;
  void dispose() override;

  // The scroll controller of the lazily built list.
  const std::shared_ptr<tk::ScrollController>& scrollController() const { return scroll_; }

 private:
  tk::WidgetPtr buildShown(tk::BuildContext& context);
  double spacing();
  std::vector<tk::WidgetPtr> getExpandItems(const ExpandItemThemeExtension& theme);
  tk::WidgetPtr getWidgetForExpandItem(const std::shared_ptr<VExpandItem>& item, const ExpandItemThemeExtension& theme);
  // The user opened or closed the item.
  void expansionChanged(const std::shared_ptr<VExpandItem>& item, bool expanded);

  std::shared_ptr<tk::ScrollController> scroll_ = std::make_shared<tk::ScrollController>();
  tk::Lifetime life_;
};

namespace detail {

// One item of a bar: its header over its content.
class ExpandItemWidget final : public tk::StatefulWidget {
 public:
  ExpandItemWidget(std::shared_ptr<VExpandItem> item, std::shared_ptr<const ExpandItemThemeExtension> theme,
                   std::function<void(bool expanded)> onExpansionChanged, std::shared_ptr<VColor> foreground,
                   std::shared_ptr<VFont> font, tk::KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)),
        item(std::move(item)),
        theme(std::move(theme)),
        onExpansionChanged(std::move(onExpansionChanged)),
        foreground(std::move(foreground)),
        font(std::move(font)) {}
  std::unique_ptr<tk::State> createState() const override;

  const std::shared_ptr<VExpandItem> item;
  const std::shared_ptr<const ExpandItemThemeExtension> theme;
  const std::function<void(bool expanded)> onExpansionChanged;
  const std::shared_ptr<VColor> foreground;  // the bar's
  const std::shared_ptr<VFont> font;         // the bar's
};

class ExpandItemWidgetState final : public tk::StateOf<ExpandItemWidget> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::StatefulWidget& oldWidget) override;
  void dispose() override;
  tk::WidgetPtr build(tk::BuildContext& context) override;

  bool expanded() const { return expanded_; }
  bool hovered() const { return hovered_; }
  // 0 closed, 1 open, on the curve.
  double openness() const { return animation_->value(); }
  // The chevron's turn, 0 to half a turn.
  double chevronTurns() const { return kOpenTurns * openness(); }

  static constexpr double kOpenTurns = 0.5;

 private:
  void handleTap();
  void animateTo(bool expanded);
  tk::WidgetPtr buildContent();

  bool expanded_ = false;
  bool hovered_ = false;
  std::shared_ptr<tk::AnimationController> animation_;
};

}  // namespace detail
}  // namespace kestrel
