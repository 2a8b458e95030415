// The tooltip that a control shows next to the pointer after MouseHover,
// and the overlay it is shown in.
//
// ControlOverlay stands over a view's content and holds entries built
// above it (the view's root overlay). PointerTooltipLayout places its child
// at the pointer plus an offset, moved left to end a margin before the
// right edge and flipped above the pointer near the bottom edge, and kept a
// margin inside the overlay. pointerTooltip draws the tooltip from the
// theme in force: the tooltip record's box, text, offsets and margin, filled
// with the Display record's tooltip ground. Only a control that offers a
// card (a Canvas) may show its text as a rich card instead. OverlayTip is
// the wait and the entry of one such tip, for the state that shows it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/foundation/loop.h"
#include "toolkit/gestures/hit_test.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class ControlOverlay final : public tk::StatefulWidget {
 public:
  explicit ControlOverlay(tk::WidgetPtr child) : child(std::move(child)) {}
  std::unique_ptr<tk::State> createState() const override;
  const tk::WidgetPtr child;
};

class ControlOverlayState final : public tk::StateOf<ControlOverlay> {
 public:
  // The nearest overlay above a context, or null.
  static ControlOverlayState* of(tk::BuildContext& context);
  // Answers the entry's id.
  std::int64_t insert(tk::WidgetPtr entry);
  void remove(std::int64_t id);
  std::size_t entryCount() const { return entries_.size(); }
  // The hit path at a global position through the content alone, below
  // every entry, each target with its transform from global coordinates.
  tk::HitTestResult hitTestContent(tk::Offset global);
  tk::WidgetPtr build(tk::BuildContext& context) override;

 private:
  std::vector<std::pair<std::int64_t, tk::WidgetPtr>> entries_;
  std::int64_t nextId_ = 1;
};

// One tip of a state in a control overlay: shown after a wait, taken away
// again. The state hides it when it goes.
class OverlayTip {
 public:
  // Starts the wait anew; at its end `show` runs if the state is mounted.
  void wait(tk::State& state, tk::Micros wait, std::function<void()> show);
  // Ends the wait; a shown tip stays.
  void stopWaiting();
  // Puts the entry in the overlay, unless a tip shows already.
  void show(ControlOverlayState& overlay, tk::WidgetPtr entry);
  bool shown() const { return shown_.has_value(); }
  // Ends the wait and takes a shown tip away.
  void hide();

 private:
  tk::TimerHandle timer_;
  std::optional<std::int64_t> shown_;
  std::weak_ptr<tk::State> overlay_;
};

// Fills the overlay and puts its one child, laid out loosely, where place()
// says: the layout under a tip placed by rule.
class RenderOverlayPlacement : public tk::RenderProxyBox {
 protected:
  virtual tk::Offset place(tk::Size overlay, tk::Size content) const = 0;
  void performLayout() override;
  tk::Size computeDryLayout(const tk::BoxConstraints& constraints) override { return constraints.biggest(); }
};

class PointerTooltipLayout final : public tk::SingleChildRenderObjectWidget {
 public:
  PointerTooltipLayout(tk::Offset pointer, tk::Offset offset, double margin, tk::WidgetPtr child)
      : SingleChildRenderObjectWidget(std::move(child)), pointer_(pointer), offset_(offset), margin_(margin) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override;

  // Where content of a size goes in an overlay of a size.
  static tk::Offset place(tk::Size overlay, tk::Size content, tk::Offset pointer, tk::Offset offset, double margin);

 private:
  tk::Offset pointer_;
  tk::Offset offset_;
  double margin_;
};

// The plain tooltip box of a text (without its accelerator marks), unplaced:
// what pointerTooltip places, for tooltips placed another way.
tk::WidgetPtr tooltipBox(const std::u16string& text);

// The tooltip for a text at a position in the overlay; never hit by the
// pointer. With offersCard the text may become a rich card (custom tooltips on).
tk::WidgetPtr pointerTooltip(const std::u16string& text, tk::Offset at, bool offersCard = false);

}  // namespace kestrel
