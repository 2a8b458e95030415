#include "kestrel/src/families/scrolled/scrolledcomposite_tessel.h"

#include <algorithm>
#include <utility>

#include "kestrel/src/config/swt_round.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/wheel_input.h"
#include "kestrel/src/images/quiet_animations.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/scrolling/scroll_bar_painter.h"
#include "kestrel/src/theme/settings/scrolledcomposite_theme_settings.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {
namespace {

constexpr std::int64_t kOriginTag = 4550;

bool hasStyle(const VScrolledComposite& model, std::int64_t bit) { return (model.style & bit) != 0; }

// What the themed composite needs of the model and the state.
struct ViewsSetup {
  std::shared_ptr<tk::ScrollController> horizontal, vertical;
  bool hScroll = false, vScroll = false;
  bool expandHorizontal = false, expandVertical = false;
  tk::Size minSize;
  bool alwaysShowScrollBars = true;
  std::shared_ptr<SizeNotifier> expandSize;
};

struct Expansion {
  bool horizontal = false, vertical = false;
  bool operator==(const Expansion&) const = default;
};

Expansion expansionIn(const ViewsSetup& s, const tk::BoxConstraints& c) {
  return {s.hScroll && s.expandHorizontal && c.hasBoundedWidth() && c.maxWidth >= s.minSize.width,
          s.vScroll && s.expandVertical && c.hasBoundedHeight() && c.maxHeight >= s.minSize.height};
}

// Inside the vertical view a plain wheel is the vertical view's: the
// horizontal one takes only horizontal deltas (Shift turns a wheel so).
tk::WidgetPtr horizontalWheelOnly(const std::shared_ptr<tk::ScrollController>& controller, tk::WidgetPtr view) {
  tk::Listener::Callbacks callbacks;
  std::weak_ptr<tk::ScrollController> weak = controller;
  callbacks.onPointerSignal = [weak](const tk::PointerEvent& e) {
    const auto c = weak.lock();
    const tk::ScrollPosition* p = c ? c->position() : nullptr;
    if (p == nullptr || p->maxScrollExtent() <= 0 || wheel_input::wheelDelta(e).dx == 0) return;
    tk::PointerDispatcher::instance().pointerSignalResolver().registerSignal(e, [weak](const tk::PointerEvent& signal) {
      const auto held = weak.lock();
      if (tk::ScrollPosition* position = held ? held->position() : nullptr)
        position->jumpTo(position->pixels() + wheel_input::wheelDelta(signal).dx);
    });
  };
  return tk::make<tk::Listener>(std::move(callbacks), std::move(view));
}

// The scroll views the style asks for, each under its steady bar; with both
// axes the bars lie outside both views, along the viewport's edges.
tk::WidgetPtr scrollViews(const ViewsSetup& s, tk::WidgetPtr content) {
  const bool thumbs = s.alwaysShowScrollBars;
  if (s.hScroll && s.vScroll) {
    tk::WidgetPtr inner = tk::make<tk::ScrollView>(tk::Axis::horizontal, std::move(content), s.horizontal, nullptr,
                                                   tk::ScrollView::Wheel::leftToOwner);
    tk::WidgetPtr outer =
        tk::make<tk::ScrollView>(tk::Axis::vertical, horizontalWheelOnly(s.horizontal, std::move(inner)), s.vertical);
    return tk::make<SteadyScrollbar>(
        tk::make<SteadyScrollbar>(std::move(outer), s.horizontal, thumbs, tk::Axis::horizontal), s.vertical, thumbs,
        tk::Axis::vertical);
  }
  if (s.hScroll) {
    return tk::make<SteadyScrollbar>(tk::make<tk::ScrollView>(tk::Axis::horizontal, std::move(content), s.horizontal),
                                     s.horizontal, thumbs, tk::Axis::horizontal);
  }
  if (s.vScroll) {
    return tk::make<SteadyScrollbar>(tk::make<tk::ScrollView>(tk::Axis::vertical, std::move(content), s.vertical),
                                     s.vertical, thumbs, tk::Axis::vertical);
  }
  return content;
}

// The content in its scroll views, stretched to the viewport on the axes
// that expand; the views are built again only when an expand decision
// changes.
tk::WidgetPtr themedScrolledComposite(ViewsSetup setup, tk::WidgetPtr content) {
  struct Built {
    std::optional<Expansion> expansion;
    tk::WidgetPtr views;
  };
  auto built = std::make_shared<Built>();
  return tk::make<TimedLayoutBuilder>(
      [setup = std::move(setup), content = std::move(content), built](tk::BuildContext&, const tk::BoxConstraints& c) {
        const Expansion e = expansionIn(setup, c);
        // Every relayout, so that the stretch follows the viewport.
        setup.expandSize->setValue({e.horizontal ? c.maxWidth : 0.0, e.vertical ? c.maxHeight : 0.0});
        if (built->views && built->expansion == e) return built->views;
        built->expansion = e;
        built->views = scrollViews(setup, tk::make<AtLeast>(setup.expandSize, content));
        return built->views;
      });
}

std::shared_ptr<VScrollBar> currentBar(const std::shared_ptr<VScrollBar>& bar) {
  if (!bar) return nullptr;
  if (auto held = std::dynamic_pointer_cast<VScrollBar>(VRegistry::instance().valueAt(VRegistry::keyOf(*bar))))
    return held;
  return bar;
}

}  // namespace

ScrolledCompositeImpl::ScrolledCompositeImpl() = default;
ScrolledCompositeImpl::~ScrolledCompositeImpl() = default;

tk::ScrollController& ScrolledCompositeImpl::controllerOf(tk::Axis axis) {
  return axis == tk::Axis::vertical ? *verticalController_ : *horizontalController_;
}

std::shared_ptr<VScrollBar> ScrolledCompositeImpl::barOf(tk::Axis axis) {
  const VScrolledComposite& model = state();
  return currentBar(axis == tk::Axis::vertical ? model.verticalBar : model.horizontalBar);
}

void ScrolledCompositeImpl::initState() {
  CompositeImplOf::initState();
  horizontalController_ = std::make_shared<tk::ScrollController>();
  verticalController_ = std::make_shared<tk::ScrollController>();
  horizontalListener_ = horizontalController_->addListener([this] { onScroll(tk::Axis::horizontal); });
  verticalListener_ = verticalController_->addListener([this] { onScroll(tk::Axis::vertical); });
  const VScrolledComposite& model = state();
  originRequest_ = model.originRequest.value_or(0);
  if (model.origin) requestedOrigin_ = Origin{model.origin->x, model.origin->y};
  heldKey_ = VRegistry::keyOf(model);
  drawsHeld_ = std::make_shared<const std::function<bool(std::int64_t)>>(
      [this](std::int64_t changedKey) { return drawsHeld(changedKey); });
  VRegistry::instance().drawsHeldAt(*heldKey_, drawsHeld_);
}

void ScrolledCompositeImpl::dispose() {
  if (heldKey_) VRegistry::instance().forgetDrawsHeldAt(*heldKey_, drawsHeld_);
  horizontalController_->removeListener(horizontalListener_);
  verticalController_->removeListener(verticalListener_);
  life_.end();
  CompositeImplOf::dispose();
}

tk::WidgetPtr ScrolledCompositeImpl::buildComposite(tk::BuildContext& context) {
  const VScrolledComposite& model = state();
  const auto& theme = themeRecordOf<ScrolledCompositeThemeExtension>(context);
  const tk::Color background = getScrolledCompositeBackgroundColor(model, theme, model.enabled != false);
  const tk::Size minSize = getScrolledCompositeMinContentSize(model, theme);
  const tk::Micros animation = animationMicros(theme.animationDuration);

  if (!model.content) {
    QuietAnimatedContainer::Options box;
    box.color = background;
    if (minSize.width > 0) box.width = minSize.width;
    if (minSize.height > 0) box.height = minSize.height;
    return wrap(context, tk::make<QuietAnimatedContainer>(animation, std::move(box)));
  }

  minSize_->setValue({std::max(0.0, minSize.width), std::max(0.0, minSize.height)});
  tk::WidgetPtr content = tk::make<AtLeast>(minSize_, mapWidgetFromValue(model.content));
  followSelectionUntilScrolled();
  ViewsSetup setup;
  setup.horizontal = horizontalController_;
  setup.vertical = verticalController_;
  setup.hScroll = hasStyle(model, swt::kHScroll);
  setup.vScroll = hasStyle(model, swt::kVScroll);
  setup.expandHorizontal = model.expandHorizontal.value_or(false);
  setup.expandVertical = model.expandVertical.value_or(false);
  setup.minSize = minSize;
  setup.alwaysShowScrollBars = model.alwaysShowScrollBars.value_or(true);
  setup.expandSize = expandSize_;
  QuietAnimatedContainer::Options ground;
  ground.color = background;
  ground.child = themedScrolledComposite(std::move(setup), std::move(content));
  // The viewport is the composite's whole box, whatever the content's size.
  tk::WidgetPtr shown = tk::SizedBox::expand(tk::make<QuietAnimatedContainer>(animation, std::move(ground)));
  return wrap(context, wrapSurfaceFocus(std::move(shown), false));
}

void ScrolledCompositeImpl::setValue(const VWidget& current) {
  if (!lastChange || lastChange->touches(kOriginTag)) {
    const VScrolledComposite& model = state();
    requestedOrigin_ = model.origin ? std::optional(Origin{model.origin->x, model.origin->y}) : std::nullopt;
  }
  CompositeImplOf::setValue(current);
  if (!mounted()) return;
  showOrigin();
  const std::int64_t request = state().originRequest.value_or(0);
  if (request == originRequest_) return;
  originRequest_ = request;
  if (!requestedOrigin_) return;
  afterFrame([this, target = *requestedOrigin_] {
    moveTo(*horizontalController_, static_cast<double>(target.x), tk::Axis::horizontal);
    moveTo(*verticalController_, static_cast<double>(target.y), tk::Axis::vertical);
  });
}

void ScrolledCompositeImpl::followSelectionUntilScrolled() {
  if (userScrolled_) return;
  const auto selectionOf = [this](tk::Axis axis) -> std::int64_t {
    const auto bar = barOf(axis);
    return bar ? bar->selection.value_or(0) : 0;
  };
  followedX_ = selectionOf(tk::Axis::horizontal);
  followedY_ = selectionOf(tk::Axis::vertical);
  afterFrame([this] {
    if (userScrolled_) return;
    jumpTo(*horizontalController_, static_cast<double>(followedX_.value_or(0)));
    jumpTo(*verticalController_, static_cast<double>(followedY_.value_or(0)));
  });
}

bool ScrolledCompositeImpl::drawsHeld(std::int64_t changedKey) {
  if (!mounted()) return true;
  const VScrolledComposite& model = state();
  const auto heldBy = [&](const std::shared_ptr<VScrollBar>& ref,
                          const std::optional<std::int64_t>& followed) -> std::optional<bool> {
    if (!ref || VRegistry::keyOf(*ref) != changedKey) return std::nullopt;
    if (userScrolled_) return false;
    return !followed || currentBar(ref)->selection.value_or(0) != *followed;
  };
  if (const auto h = heldBy(model.horizontalBar, followedX_)) return *h;
  if (const auto v = heldBy(model.verticalBar, followedY_)) return *v;
  return true;
}

double ScrolledCompositeImpl::stop(const tk::ScrollController& controller, double value) {
  const tk::ScrollPosition* p = controller.position();
  return std::clamp(value, 0.0, p != nullptr ? std::max(0.0, p->maxScrollExtent()) : 0.0);
}

void ScrolledCompositeImpl::moveTo(tk::ScrollController& controller, double value, tk::Axis axis) {
  if (!controller.hasClients()) return;
  userScrolled_ = true;
  // The jump is not reported back.
  (axis == tk::Axis::vertical ? reportedY_ : reportedX_) = swtRound(stop(controller, value));
  jumpTo(controller, value);
}

void ScrolledCompositeImpl::jumpTo(tk::ScrollController& controller, double value) {
  if (!controller.hasClients()) return;
  const double target = stop(controller, value);
  if (target == controller.offset()) return;
  jumping_ = true;
  controller.jumpTo(target);
  jumping_ = false;
}

void ScrolledCompositeImpl::onScroll(tk::Axis axis) {
  Seen& seen = axis == tk::Axis::vertical ? seenY_ : seenX_;
  const tk::ScrollPosition* p = controllerOf(axis).position();
  if (p == nullptr) {
    seen = Seen{};
    return;
  }
  const Seen before = std::exchange(seen, Seen{p, p->pixels(), p->viewportDimension(), p->maxScrollExtent()});
  if (before.position != p || before.pixels == seen.pixels) return;
  // A move under unchanged extents that this state did not make came from
  // the wheel, a pan or a bar; a layout that moves the offset changes them.
  if (!jumping_ && before.viewport == seen.viewport && before.maxExtent == seen.maxExtent) userScrolled_ = true;
  showOrigin();
  if (userScrolled_) reportOffset(axis, *p);
}

void ScrolledCompositeImpl::reportOffset(tk::Axis axis, const tk::ScrollPosition& position) {
  const auto bar = barOf(axis);
  if (!bar) return;
  const std::int64_t offset = swtRound(std::clamp(position.pixels(), 0.0, std::max(0.0, position.maxScrollExtent())));
  std::optional<std::int64_t>& reported = axis == tk::Axis::vertical ? reportedY_ : reportedX_;
  if (offset == reported.value_or(bar->selection.value_or(0))) return;
  reported = offset;
  sendScrollBarSelectionEvent(*bar, offset);
}

void ScrolledCompositeImpl::showOrigin() {
  const tk::ScrollPosition* h = horizontalController_->position();
  const tk::ScrollPosition* v = verticalController_->position();
  if (h == nullptr && v == nullptr) return;
  const std::int64_t x = h != nullptr ? swtRound(h->pixels()) : 0;
  const std::int64_t y = v != nullptr ? swtRound(v->pixels()) : 0;
  VScrolledComposite& model = mirror();
  if (model.origin && model.origin->x == x && model.origin->y == y) return;
  auto origin = std::make_shared<VPoint>();
  origin->x = x;
  origin->y = y;
  model.origin = std::move(origin);
}

void ScrolledCompositeImpl::afterFrame(std::function<void()> step) {
  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  binding.addPostFrameCallback(life_.guard([this, step = std::move(step)](tk::Micros) mutable {
    // After every callback of the frame, among them the views' new extents.
    tk::Loop::current().scheduleMicrotask(life_.guard([this, step = std::move(step)] {
      if (mounted()) step();
    }));
  }));
  // A frame under way runs its post-frame callbacks anyway.
  if (!binding.inFrame()) binding.scheduleFrame();
}

}  // namespace kestrel
