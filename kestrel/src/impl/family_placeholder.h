// The state of a live widget whose family has no implementation yet: an
// empty box of the control's host bounds (zero size for items and other
// non-controls), under the control's GC overlay. It draws nothing of the
// widget itself. A family replaces it by naming its own state class in
// schema/live/live_widgets.txt.
#pragma once

#include <algorithm>
#include <type_traits>

#include "kestrel/src/impl/widget_swt.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {

template <class W, class V>
class PlaceholderState : public WidgetSwtStateOf<W, V> {
 public:
  tk::WidgetPtr build(tk::BuildContext& /*context*/) override {
    if constexpr (std::is_base_of_v<VControl, V>) {
      const VControl& control = this->state();
      const double width = control.bounds ? static_cast<double>(std::max<int64_t>(0, control.bounds->width)) : 0.0;
      const double height = control.bounds ? static_cast<double>(std::max<int64_t>(0, control.bounds->height)) : 0.0;
      return this->wrapWithGCOverlay(tk::make<tk::SizedBox>(width, height));
    } else {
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
