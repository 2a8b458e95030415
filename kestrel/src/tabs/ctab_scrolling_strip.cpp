/*
 * Builds the scrolling tab strip and keeps its scroll bar, its overflow flag and the bar's
 * callbacks in step with the scroll position. Each layout passes the width on through a shared
 * notifier, returns the strip cached for the current generation and queues an overflow check for
 * after the frame. Controller notifications and size changes of the content lead to the same
 * check, which reports a change of the flag and tells the reveal about the metrics. Pointer events
 * and scrolls show the bar, and one restartable timer hides it. Deferred calls go through a
 * lifetime that ends on dispose.
 */
#include "kestrel/src/tabs/ctab_scrolling_strip.h"

#include <cmath>
#include <optional>

#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/hover_arbiter.h"
#include "kestrel/src/controls/small_render.h"
#include "kestrel/src/theme/records/ctabfolder_theme_extension.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/scrolling/scrollbar.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/listenable_builder.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace {

// In microseconds, so 800 ms.
constexpr tk::Micros kScrollbarHideDelay = 800'000;
constexpr double kScrollbarThickness = 2;
// Below half a pixel the tabs count as fitting.
constexpr double kOverflowSlack = 0.5;

// Calls back after the frame in which its size changed; its first layout
// is no change.
class RenderSizeChangeWatcher final : public tk::RenderProxyBox {
 public:
  explicit RenderSizeChangeWatcher(std::function<void()> changed) : changed_(std::move(changed)) {}
  void setChanged(std::function<void()> changed) { changed_ = std::move(changed); }

 protected:
  void performLayout() override {
    tk::RenderProxyBox::performLayout();
    if (last_ && *last_ != size()) {
      // The call waits until layout is over, when this object may be gone, hence the guard. It
      // reads changed_ only when it runs, so a callback replaced in between is the one called.
      tk::WidgetsBinding::instance().addPostFrameCallback(life_.guard([this](tk::Micros) {
        if (changed_) changed_();
      }));
    }
    last_ = size();
  }

 private:
  std::function<void()> changed_;
  std::optional<tk::Size> last_;
  tk::Lifetime life_;
};

class SizeChangeWatcher final : public tk::SingleChildRenderObjectWidget {
 public:
  SizeChangeWatcher(std::function<void()> changed, tk::WidgetPtr child)
      : SingleChildRenderObjectWidget(std::move(child)), changed_(std::move(changed)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderSizeChangeWatcher>(changed_);
  }
  // Swaps the callback in the existing render object, which keeps its last size: a rebuild does
  // not make the next layout count as a first one.
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override {
    static_cast<RenderSizeChangeWatcher&>(renderObject).setChanged(changed_);
  }

 private:
  std::function<void()> changed_;
};

// The thumb in the strip's glyph colour, so that it reads on any bar ground.
tk::ScrollbarSettings stripScrollbar(bool shown, tk::Color ink) {
  tk::ScrollbarSettings s;
  s.axis = tk::Axis::horizontal;
  s.thumbVisibility = shown;
  s.thickness = kScrollbarThickness;
  s.radius = kScrollbarThickness / 2;
  // The bar lies over the tabs' lower edge: the narrower, the fewer presses it takes from them.
  s.crossAxisMargin = 0;
  s.idleColor = tk::colorWithOpacity(ink, 0.35);
  s.hoverColor = tk::colorWithOpacity(ink, 0.5);
  s.dragColor = tk::colorWithOpacity(ink, 0.6);
  // A hidden bar takes no press from the tabs' lower edge.
  s.interactive = shown;
  // The bar would show itself on every scroll; reveals must not flash it.
  if (!shown) s.idleColor = s.hoverColor = s.dragColor = tk::colors::transparent;
  return s;
}

class ScrollingTabStripState final : public tk::StateOf<ScrollingTabStrip> {
 public:
  void initState() override {
    overflowing_ = config().overflowing;
    listen();
  }
  // Takes the bar's flag again, not just the last one reported. If the bar still hands over false
  // after a report of true, the next check sees a difference and reports true again.
  void didUpdateWidget(const tk::StatefulWidget&) override {
    overflowing_ = config().overflowing;
    listen();
  }
  // The controller's listener holds a bare this, so it must be removed while controller_ is still
  // held. Ending life_ then covers the guarded calls still queued.
  void dispose() override {
    cancelTimer();
    if (controller_) controller_->removeListener(listener_);
    controller_.reset();
    life_.end();
  }

  tk::WidgetPtr build(tk::BuildContext&) override {
    const std::uint64_t generation = config().generation;
    return tk::make<TimedLayoutBuilder>([this, generation](tk::BuildContext&, const tk::BoxConstraints& constraints) {
      tk::WidgetsBinding::instance().addPostFrameCallback(life_.guard([this](tk::Micros) { checkOverflow(); }));
      // An unbounded width becomes 0, so the notifier never holds an infinite one. The cached
      // strip reads the width from there, which is why it can be reused when only the width
      // changes.
      const double width = std::isfinite(constraints.maxWidth) ? constraints.maxWidth : 0;
      viewportSize_->setValue({width, 0});
      if (builtGeneration_ != generation || !builtStrip_) {
        builtGeneration_ = generation;
        builtStrip_ = buildStrip();
      }
      return builtStrip_;
    });
  }

 private:
  const ScrollingTabStrip::Config& config() const { return widget().config; }

  // Nested from the inside out: content, size watcher, minimum size, scroll view, scroll bar,
  // pointer listener, hover region. Only the scroll bar is rebuilt when scrollbarShown_ flips; the
  // view inside it is reused.
  tk::WidgetPtr buildStrip() {
    const auto controller = config().controller;
    const auto content = tk::make<SizeChangeWatcher>(life_.guard([this] { sizeChanged(); }), config().content);
    const auto view = tk::make<tk::ScrollView>(tk::Axis::horizontal, tk::make<AtLeast>(viewportSize_, content),
                                               controller, nullptr, tk::ScrollView::Wheel::leftToOwner);
    const auto shown = scrollbarShown_;
    const auto bar = tk::make<tk::ListenableBuilder>(shown, [view, controller, shown](tk::BuildContext& context) {
      const tk::Color ink = themeRecordOf<CTabFolderThemeExtension>(context).controlIconColor;
      return tk::WidgetPtr(tk::make<tk::RawScrollbar>(view, controller, stripScrollbar(shown->value(), ink)));
    });

    tk::Listener::Callbacks pointer;
    // A press also cancels a pending hide and starts no new one: the bar stays until the pointer
    // leaves or a scroll restarts the delay.
    pointer.onPointerDown = life_.guard([this](const tk::PointerEvent&) { showScrollbar(); });
    pointer.onPointerSignal = [controller](const tk::PointerEvent& e) { wheelStrip(controller, e); };
    tk::MouseRegion::Callbacks hover;
    hover.onEnter = life_.guard([this](const tk::PointerEvent&) {
      if (!HoverExclusivityArbiter::instance().pointerDown()) showScrollbar();
    });
    hover.onExit = life_.guard([this](const tk::PointerEvent&) { hideScrollbarAfterDelay(); });
    return tk::make<tk::MouseRegion>(hover, tk::make<tk::Listener>(pointer, bar), std::nullopt, true);
  }

  // With the same controller, the listener and seen_ stay. A new one clears seen_, so its first
  // position counts as new metrics and not as a scroll.
  void listen() {
    if (config().controller == controller_) return;
    if (controller_) controller_->removeListener(listener_);
    controller_ = config().controller;
    seen_.reset();
    if (controller_) listener_ = controller_->addListener([this] { positionChanged(); });
  }

  // Tells scrolls from new metrics: the view applies its metrics after the
  // frame, so a change of them is the moment the overflow is known.
  void positionChanged() {
    const tk::ScrollPosition* p = controller_->position();
    if (p == nullptr || !p->hasContentDimensions()) {
      seen_.reset();
      return;
    }
    // Example: from pixels 120, extent 200 to pixels 80, extent 80 is both measured and scrolled,
    // so the overflow is checked and a report asked for, but the bar stays as it is. From 120 to
    // 150 with the same metrics is a plain scroll and shows the bar, unless a reveal is running.
    const Seen now{p->pixels(), p->viewportDimension(), p->maxScrollExtent()};
    const bool measured = !seen_ || seen_->viewport != now.viewport || seen_->maxExtent != now.maxExtent;
    const bool scrolled = seen_ && seen_->pixels != now.pixels;
    // Stored before the calls below, so that a notification arriving during them is compared with
    // this position.
    seen_ = now;
    if (measured) checkOverflow();
    if (!scrolled) return;
    // A clamp to new metrics is no scroll of the user's.
    const bool revealing = config().reveal && config().reveal->revealing();
    if (!measured && !revealing) {
      showScrollbar();
      hideScrollbarAfterDelay();
    }
    if (config().onStripChanged) config().onStripChanged();
  }

  void sizeChanged() {
    checkOverflow();
    if (config().onStripChanged) config().onStripChanged();
  }

  void checkOverflow() {
    if (!mounted()) return;
    const tk::ScrollPosition* p = controller_ ? controller_->position() : nullptr;
    // A missing or unmeasured position counts as fitting. An extent of 0.5 still fits, 0.6
    // overflows.
    const bool overflow = p != nullptr && p->hasContentDimensions() && p->maxScrollExtent() > kOverflowSlack;
    if (overflow != overflowing_) {
      // Set before the callback, so that further checks before the bar rebuilds do not report the
      // same change twice.
      overflowing_ = overflow;
      if (config().onOverflow) config().onOverflow(overflow);
    }
    if (config().reveal) config().reveal->metricsChanged();
  }

  void showScrollbar() {
    if (!overflowing_) return;
    cancelTimer();
    scrollbarShown_->setValue(true);
  }
  // Each call restarts the delay: scrolls at 0 and 500 ms hide the bar at 1300 ms.
  void hideScrollbarAfterDelay() {
    cancelTimer();
    scrollbarTimer_ = tk::Loop::current().startTimer(kScrollbarHideDelay, life_.guard([this] {
      scrollbarTimer_.reset();
      if (mounted()) scrollbarShown_->setValue(false);
    }));
  }
  void cancelTimer() {
    if (scrollbarTimer_) scrollbarTimer_->cancel();
    scrollbarTimer_.reset();
  }

  struct Seen {
    double pixels, viewport, maxExtent;
  };

  std::shared_ptr<tk::ValueNotifier<bool>> scrollbarShown_ = std::make_shared<tk::ValueNotifier<bool>>(false);
  tk::TimerHandle scrollbarTimer_;
  std::shared_ptr<SizeNotifier> viewportSize_ = std::make_shared<SizeNotifier>();
  // Empty until the first layout, so that generation 0 is not taken for one already built.
  std::optional<std::uint64_t> builtGeneration_;
  tk::WidgetPtr builtStrip_;
  // The bar's flag as last handed over or reported.
  bool overflowing_ = false;
  std::shared_ptr<tk::ScrollController> controller_;
  tk::ListenerId listener_ = 0;
  std::optional<Seen> seen_;
  tk::Lifetime life_;
};

}  // namespace

std::unique_ptr<tk::State> ScrollingTabStrip::createState() const { return std::make_unique<ScrollingTabStripState>(); }

}  // namespace kestrel
