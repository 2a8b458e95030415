// The state of a live widget whose family has no implementation yet. A
// control is a ControlImpl whose content is an empty box of its host
// bounds, inside the common chrome (so it reports pointer input); a
// composite also places its children at their host bounds. Items and other
// non-controls build an empty box. It draws nothing of the widget itself.
// A family replaces it by naming its own state class in
// schema/live/live_widgets.txt.
#pragma once

#include <algorithm>
#include <type_traits>
#include <vector>

#include "kestrel/src/impl/control_tessel.h"
#include "kestrel/src/impl/widget_swt.h"
#include "kestrel/src/impl/widgets.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {

namespace detail {

inline double boundsLength(int64_t v) { return static_cast<double>(std::max<int64_t>(0, v)); }

// Each child control at its host bounds, in a box of the composite's size.
inline tk::WidgetPtr placedChildren(const VComposite& composite, double width, double height) {
  std::vector<tk::WidgetPtr> placed;
  if (composite.children) {
    placed.reserve(composite.children->size());
    for (const auto& child : *composite.children) {
      const auto control = std::dynamic_pointer_cast<VControl>(child);
      if (!control) continue;
      tk::Positioned::Edges edges;
      if (const auto& b = control->bounds) {
        edges.left = static_cast<double>(b->x);
        edges.top = static_cast<double>(b->y);
        edges.width = boundsLength(b->width);
        edges.height = boundsLength(b->height);
      } else {
        edges = {0.0, 0.0, std::nullopt, std::nullopt, 0.0, 0.0};
      }
      placed.push_back(tk::make<tk::Positioned>(edges, tk::make<BoundsSlot>(control->id, mapWidgetFromValue(control))));
    }
  }
  return tk::make<tk::SizedBox>(width, height, tk::make<tk::Stack>(std::move(placed)));
}

template <class W, class V>
using PlaceholderBase =
    std::conditional_t<std::is_base_of_v<VControl, V>, ControlImplOf<W, V>, WidgetSwtStateOf<W, V>>;

}  // namespace detail

template <class W, class V>
class PlaceholderState : public detail::PlaceholderBase<W, V> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override {
    if constexpr (std::is_base_of_v<VControl, V>) {
      const V& control = this->state();
      const double width = control.bounds ? detail::boundsLength(control.bounds->width) : 0.0;
      const double height = control.bounds ? detail::boundsLength(control.bounds->height) : 0.0;
      if constexpr (std::is_base_of_v<VComposite, V>)
        return this->wrap(context, detail::placedChildren(control, width, height));
      else
        return this->wrap(context, tk::make<tk::SizedBox>(width, height));
    } else {
      (void)context;
      return tk::SizedBox::shrink();
    }
  }

  // Composites do not wait for a first GC message.
  tk::WidgetPtr wrapWithGCOverlay(tk::WidgetPtr child) override {
    if constexpr (std::is_base_of_v<VComposite, V>)
      return this->wrapWithHeldGCOverlay(std::move(child));
    else
      return WidgetSwtState::wrapWithGCOverlay(std::move(child));
  }
};

}  // namespace kestrel
