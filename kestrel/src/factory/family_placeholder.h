// The state of a live widget whose family has no implementation yet. A
// control is a ControlImpl whose content is an empty box of its host
// bounds, inside the common chrome (so it reports pointer input); a
// composite is a CompositeImpl: its ground, its GC and its children at
// their host bounds; a control built on a Canvas is a CanvasImpl. Items and other non-controls build an empty box. It
// draws nothing of the widget itself. A family replaces it by naming its
// own state class in schema/live/live_widgets.txt.
#pragma once

#include <algorithm>
#include <memory>
#include <type_traits>

#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/controls/control_tessel.h"
#include "kestrel/src/families/canvas/canvas_tessel.h"
#include "kestrel/src/live/widget_swt.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {

namespace detail {

inline double boundsLength(int64_t v) { return static_cast<double>(std::max<int64_t>(0, v)); }

// The families that keep the wheel events they report from their enclosing
// controls.
template <class V>
inline constexpr bool kKeepsWheel =
    std::is_base_of_v<VScale, V> || std::is_base_of_v<VTable, V> || std::is_base_of_v<VTree, V>;

template <class W, class V>
using ControlBase = std::conditional_t<
    std::is_base_of_v<VCanvas, V>, CanvasImplOf<W, V>,
    std::conditional_t<std::is_base_of_v<VComposite, V>, CompositeImplOf<W, V>, ControlImplOf<W, V>>>;

template <class W, class V, bool = std::is_base_of_v<VControl, V>>
class PlaceholderBase : public WidgetSwtStateOf<W, V> {};

// The hooks that the control families answer differently.
template <class W, class V>
class PlaceholderBase<W, V, true> : public ControlBase<W, V> {
 public:
  bool keepsWheel() const override { return kKeepsWheel<V>; }
};

}  // namespace detail

template <class W, class V>
class PlaceholderState : public detail::PlaceholderBase<W, V> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override {
    if constexpr (std::is_base_of_v<VCanvas, V>) {
      return CanvasImplOf<W, V>::build(context);
    } else if constexpr (std::is_base_of_v<VComposite, V>) {
      return this->buildComposite(context);
    } else if constexpr (std::is_base_of_v<VControl, V>) {
      const V& control = this->state();
      const double width = control.bounds ? detail::boundsLength(control.bounds->width) : 0.0;
      const double height = control.bounds ? detail::boundsLength(control.bounds->height) : 0.0;
      return this->wrap(context, tk::make<tk::SizedBox>(width, height));
    } else {
      (void)context;
      return tk::SizedBox::shrink();
    }
  }
};

}  // namespace kestrel
