// The state of a live widget whose family has no implementation yet. A
// control is a ControlImpl whose content is an empty box of its host
// bounds, inside the common chrome (so it reports pointer input); a
// composite also places its children at their host bounds. Items and other
// non-controls build an empty box. It draws nothing of the widget itself.
// A family replaces it by naming its own state class in
// schema/live/live_widgets.txt.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "kestrel/src/comm/v_registry.h"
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

// Calls back when the bounds of any of the watched models change: a child
// that only moved is not rebuilt itself, its parent places it again.
class ChildBoundsWatch {
 public:
  ChildBoundsWatch() = default;
  ChildBoundsWatch(const ChildBoundsWatch&) = delete;
  ChildBoundsWatch& operator=(const ChildBoundsWatch&) = delete;
  ~ChildBoundsWatch() { stop(); }

  void watch(std::vector<int64_t> keys, std::function<void()> onMove) {
    if (keys == keys_ && ticks_) return;
    stop();
    keys_ = std::move(keys);
    if (keys_.empty()) return;
    ticks_ = VRegistry::instance().boundsChangesAt(keys_);
    callback_ = std::make_shared<const std::function<void()>>(std::move(onMove));
    ticks_->addListener(callback_);
  }
  void stop() {
    if (ticks_ && callback_) ticks_->removeListener(callback_);
    ticks_.reset();
    callback_.reset();
  }

 private:
  std::vector<int64_t> keys_;
  std::shared_ptr<MergedTicks> ticks_;
  std::shared_ptr<const std::function<void()>> callback_;
};

template <class W, class V>
using PlaceholderBase = std::conditional_t<std::is_base_of_v<VControl, V>, ControlImplOf<W, V>, WidgetSwtStateOf<W, V>>;

}  // namespace detail

template <class W, class V>
class PlaceholderState : public detail::PlaceholderBase<W, V> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override {
    if constexpr (std::is_base_of_v<VControl, V>) {
      const V& control = this->state();
      const double width = control.bounds ? detail::boundsLength(control.bounds->width) : 0.0;
      const double height = control.bounds ? detail::boundsLength(control.bounds->height) : 0.0;
      if constexpr (std::is_base_of_v<VComposite, V>) {
        watchChildBounds(control);
        return this->wrap(context, detail::placedChildren(control, width, height));
      } else
        return this->wrap(context, tk::make<tk::SizedBox>(width, height));
    } else {
      (void)context;
      return tk::SizedBox::shrink();
    }
  }

  void dispose() override {
    childBounds_.stop();
    detail::PlaceholderBase<W, V>::dispose();
  }

  // Composites do not wait for a first GC message.
  tk::WidgetPtr wrapWithGCOverlay(tk::WidgetPtr child) override {
    if constexpr (std::is_base_of_v<VComposite, V>)
      return this->wrapWithHeldGCOverlay(std::move(child));
    else
      return WidgetSwtState::wrapWithGCOverlay(std::move(child));
  }

 private:
  void watchChildBounds(const VComposite& composite) {
    std::vector<int64_t> keys;
    if (composite.children) {
      for (const auto& child : *composite.children) {
        if (child) keys.push_back(VRegistry::keyOf(*child));
      }
    }
    childBounds_.watch(std::move(keys), [weak = this->weak_from_this()] {
      if (const auto self = weak.lock(); self && self->mounted()) self->setState();
    });
  }

  detail::ChildBoundsWatch childBounds_;
};

}  // namespace kestrel
