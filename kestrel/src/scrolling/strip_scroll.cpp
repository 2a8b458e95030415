/*
 * Moves a horizontal strip through its scroll position, either by a wheel event or to bring a box
 * into view. The wheel path works out a clamped target twice: once to decide whether to claim the
 * event, and again when the resolver calls back. The reveal path goes from schedule or
 * metricsChanged through a post-frame callback to reveal, which notes the metrics it saw and then
 * jumps. Neither path moves anything until the position has its content dimensions.
 */
#include "kestrel/src/scrolling/strip_scroll.h"

#include <algorithm>
#include <cmath>

#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/scrolling/scrollable.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {

namespace {

// Extents and viewport are known once the strip has been laid out.
bool measured(const tk::ScrollPosition& p) { return p.hasContentDimensions() && p.hasViewportDimension(); }

// Matches the position by address while walking up, so a different scroll view nested between the
// box and the strip is passed over. Null when no ancestor shows this position.
const tk::RenderScrollableBox* viewportOf(const tk::ScrollPosition& position, const tk::RenderBox& box) {
  for (const tk::RenderObject* o = box.parent(); o != nullptr; o = o->parent()) {
    const auto* viewport = dynamic_cast<const tk::RenderScrollableBox*>(o);
    if (viewport != nullptr && viewport->position().get() == &position) return viewport;
  }
  return nullptr;
}

enum class Edge { end, start };

// One keep-visible request: measured afresh, since the one before may have moved the box.
void keepVisible(tk::ScrollPosition& position, const tk::RenderBox& box, const tk::RenderBox& viewport, Edge edge) {
  // In the viewport's coordinates, so 0 is its left edge and the current scroll is already
  // included.
  const tk::Rect r =
      box.getTransformTo(&viewport).mapRect(tk::Rect::fromLTWH(0, 0, box.size().width, box.size().height));
  const double extent = viewport.size().width;
  // With an extent of 300, a box from 280 to 350 scrolls the strip on by 50; one that starts at
  // -20 scrolls it back by 20.
  if (edge == Edge::end && r.right > extent) position.jumpTo(position.pixels() + (r.right - extent));
  if (edge == Edge::start && r.left < 0) position.jumpTo(position.pixels() + r.left);
}

}  // namespace

std::optional<double> stripWheelTarget(const tk::ScrollPosition& position, const tk::PointerEvent& event) {
  // Written as a negation so that a NaN extent is turned away too; past this line the clamp's
  // upper bound is above its lower one.
  if (!position.hasContentDimensions() || !(position.maxScrollExtent() > 0)) return std::nullopt;
  // A vertical wheel scrolls the strip sideways.
  const double delta = event.scrollDelta.dy != 0 ? event.scrollDelta.dy : event.scrollDelta.dx;
  if (!std::isfinite(delta)) return std::nullopt;
  // At 90 of 100, a delta of 30 gives 100; at 100 it gives 100 again, which counts as no move.
  const double t = std::clamp(position.pixels() + delta, 0.0, position.maxScrollExtent());
  if (t == position.pixels()) return std::nullopt;
  return t;
}

void wheelStrip(const std::shared_ptr<tk::ScrollController>& controller, const tk::PointerEvent& event) {
  if (!event.isSignal() || !controller) return;
  const tk::ScrollPosition* position = controller->position();
  // Unclaimed, the wheel reaches an enclosing scroller or the host.
  if (position == nullptr || !stripWheelTarget(*position, event)) return;
  // Held weakly, so a pending signal does not keep the controller alive.
  std::weak_ptr<tk::ScrollController> weak = controller;
  tk::PointerDispatcher::instance().pointerSignalResolver().registerSignal(
      event, [weak](const tk::PointerEvent& signal) {
        const auto c = weak.lock();
        const tk::ScrollPosition* p = c ? c->position() : nullptr;
        if (p == nullptr) return;
        // Worked out again, since the position may have moved or gone since the event was
        // registered.
        if (const auto target = stripWheelTarget(*p, signal)) c->jumpTo(*target);
      });
}

void revealInStrip(tk::ScrollPosition& position, const tk::RenderBox& box) {
  const tk::RenderScrollableBox* viewport = viewportOf(position, box);
  if (viewport == nullptr || !viewport->hasSize() || !box.hasSize()) return;
  // End first, then start: a box wider than the viewport shows its start.
  keepVisible(position, box, *viewport, Edge::end);
  // For a viewport of 100 and a box from 0 to 150, the first step leaves the box at -50 and this
  // one brings it back to 0.
  keepVisible(position, box, *viewport, Edge::start);
}

StripReveal::StripReveal(std::shared_ptr<tk::ScrollController> controller, std::function<tk::RenderBox*()> target,
                         std::function<bool()> canReveal)
    : controller_(std::move(controller)), target_(std::move(target)), canReveal_(std::move(canReveal)) {}

StripReveal::~StripReveal() = default;

void StripReveal::schedule() {
  if (scheduled_) return;
  scheduled_ = true;
  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  binding.addPostFrameCallback(life_.guard([this](tk::Micros) {
    // Cleared before the reveal, so a request made during it is queued for another frame.
    scheduled_ = false;
    // A refusal leaves the remembered metrics alone, so the next metricsChanged can schedule
    // again.
    if (!canReveal_ || canReveal_()) reveal();
  }));
  // The callback runs even when nothing else is drawn.
  binding.scheduleFrame();
}

void StripReveal::metricsChanged() {
  const tk::ScrollPosition* p = controller_ ? controller_->position() : nullptr;
  // An overflow of half a pixel or less counts as none.
  if (p == nullptr || !measured(*p) || !(p->maxScrollExtent() > 0.5)) return;
  // Before the first attempt both remembered values are empty and equal no number, so the first
  // report passes.
  if (p->viewportDimension() == lastViewport_ && p->maxScrollExtent() == lastMaxExtent_) return;
  schedule();
}

void StripReveal::reveal() {
  tk::ScrollPosition* p = controller_ ? controller_->position() : nullptr;
  if (p == nullptr || !measured(*p)) return;
  // Noted before the target is looked up: an attempt that finds no box still counts for these
  // metrics.
  lastViewport_ = p->viewportDimension();
  lastMaxExtent_ = p->maxScrollExtent();
  const tk::RenderBox* box = target_ ? target_() : nullptr;
  if (box == nullptr || !box->attached() || !box->hasSize()) return;
  // Lowers the flag on every way out of the scope, so it spans exactly the jumps below.
  struct Revealing {
    bool& flag;
    explicit Revealing(bool& f) : flag(f) { flag = true; }
    ~Revealing() { flag = false; }
  } revealing(revealing_);
  revealInStrip(*p, *box);
}

}  // namespace kestrel
