// The SWT ScrolledComposite: the host's content control in one or two
// scroll views under the renderer's steady scroll bars.
//
// Until the user first scrolls, the view follows the selections of the
// host's ScrollBars after each build, and the registry spares the composite
// the rebuilds of bar changes that would move nothing (drawsHeld). From the
// first user scroll on, bar changes are ignored and every new whole offset
// goes to the host as the Selection of that axis's ScrollBar. The host's
// origin requests move the view in either phase and are not reported back;
// the shown offsets are written into the mirrored origin.
//
// The toolkit never scrolls an ancestor to reveal a focused descendant, so
// only the user and the host move the view.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/controls/small_render.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/registry/v_registry.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/rendering/stack.h"
#include "toolkit/scrolling/scroll_controller.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class ScrolledCompositeImpl : public CompositeImplOf<ScrolledCompositeSwt, VScrolledComposite> {
 public:
  ScrolledCompositeImpl();
  ~ScrolledCompositeImpl() override;

  tk::WidgetPtr buildComposite(tk::BuildContext& context) override;
  void setValue(const VWidget& current) override;
  void initState() override;
  void dispose() override;

  // Read by tests and benchmarks.
  const std::shared_ptr<tk::ScrollController>& horizontalController() const { return horizontalController_; }
  const std::shared_ptr<tk::ScrollController>& verticalController() const { return verticalController_; }
  bool userScrolled() const { return userScrolled_; }

 private:
  struct Origin {
    std::int64_t x = 0, y = 0;
  };
  // What a controller's view showed when it last told of a change.
  struct Seen {
    const tk::ScrollPosition* position = nullptr;
    double pixels = 0, viewport = 0, maxExtent = 0;
  };

  VScrolledComposite& mirror() { return static_cast<VScrolledComposite&>(*stateModel()); }
  tk::ScrollController& controllerOf(tk::Axis axis);
  // The axis's ScrollBar as the registry holds it now, or null.
  std::shared_ptr<VScrollBar> barOf(tk::Axis axis);

  void followSelectionUntilScrolled();
  bool drawsHeld(std::int64_t changedKey);
  void moveTo(tk::ScrollController& controller, double value, tk::Axis axis);
  void jumpTo(tk::ScrollController& controller, double value);
  // The value within the view's scroll extent.
  static double stop(const tk::ScrollController& controller, double value);
  void onScroll(tk::Axis axis);
  void reportOffset(tk::Axis axis, const tk::ScrollPosition& position);
  void showOrigin();
  // Runs the step once the next frame and its callbacks (the views' new
  // extents among them) are done, while mounted.
  void afterFrame(std::function<void()> step);

  std::shared_ptr<tk::ScrollController> horizontalController_;
  std::shared_ptr<tk::ScrollController> verticalController_;
  tk::ListenerId horizontalListener_ = 0, verticalListener_ = 0;
  Seen seenX_, seenY_;
  bool userScrolled_ = false;
  bool jumping_ = false;  // while this state moves a view itself
  std::optional<std::int64_t> reportedX_, reportedY_;
  std::int64_t originRequest_ = 0;
  std::optional<Origin> requestedOrigin_;
  std::optional<std::int64_t> followedX_, followedY_;
  std::optional<std::int64_t> heldKey_;
  VRegistry::Decider drawsHeld_;
  // The model's minimum content size, and the viewport size on the axes
  // that expand.
  std::shared_ptr<SizeNotifier> minSize_ = std::make_shared<SizeNotifier>(tk::Size{});
  std::shared_ptr<SizeNotifier> expandSize_ = std::make_shared<SizeNotifier>(tk::Size{});
  tk::Lifetime life_;
};

}  // namespace kestrel
