/*
 * Implements the state behind GestureDetector, which turns the widget's callbacks into
 * recognisers. On creation and on each widget update syncRecognizers() makes, refills or drops
 * them, while build() wraps the child in a Listener whose pointer-down handler offers the press to
 * those that exist at that moment. The unique_ptr members link the two paths; null means that the
 * gesture isn't wanted.
 */
#include "toolkit/widgets/gesture_detector.h"

#include <memory>

namespace tk {

namespace {

// Keeps `slot` holding a recogniser exactly while `wanted`.
template <class R, class... Args>
R* ensure(std::unique_ptr<R>& slot, bool wanted, Args&&... args) {
  if (!wanted) {
    slot.reset();
    return nullptr;
  }
  // A recogniser that already exists is kept and the arguments go unused, so a rebuild in the
  // middle of a gesture doesn't throw away what it has tracked so far.
  if (!slot) slot = std::make_unique<R>(std::forward<Args>(args)...);
  return slot.get();
}

// Takes the pointer straight from ensure(), which is null when the drag has no callbacks. It works
// on the shared base type, so the three drag recognisers are filled in alike.
void configureDrag(DragGestureRecognizer* r, const GestureDetector::Callbacks::Drag& d, DragStartBehavior start) {
  if (r == nullptr) return;
  r->dragStartBehavior = start;
  r->onDown = d.onDown;
  r->onStart = d.onStart;
  r->onUpdate = d.onUpdate;
  r->onEnd = d.onEnd;
  r->onCancel = d.onCancel;
}

class GestureDetectorState final : public StateOf<GestureDetector> {
 public:
  void initState() override { syncRecognizers(); }
  void didUpdateWidget(const StatefulWidget&) override { syncRecognizers(); }
  void dispose() override {
    tap_.reset();
    doubleTap_.reset();
    longPress_.reset();
    horizontal_.reset();
    vertical_.reset();
    pan_.reset();
  }

  WidgetPtr build(BuildContext&) override {
    return make<Listener>(Listener::Callbacks{.onPointerDown = [this](const PointerEvent& down) { addPointer(down); }},
                          widget().child(), widget().behavior());
  }

 private:
  void addPointer(const PointerEvent& down) {
    if (tap_) tap_->addPointer(down);
    if (doubleTap_) doubleTap_->addPointer(down);
    if (longPress_) longPress_->addPointer(down);
    if (horizontal_) horizontal_->addPointer(down);
    if (vertical_) vertical_->addPointer(down);
    if (pan_) pan_->addPointer(down);
  }

  void syncRecognizers() {
    const GestureDetector::Callbacks& c = widget().callbacks();
    // Primary and secondary taps share one recogniser: with only onSecondaryTap set, tap_ is still
    // made and its onTap stays empty.
    const bool tap = c.onTapDown || c.onTapUp || c.onTap || c.onTapCancel || c.onSecondaryTapDown ||
                     c.onSecondaryTapUp || c.onSecondaryTap || c.onSecondaryTapCancel;
    if (TapGestureRecognizer* r = ensure(tap_, tap)) {
      // Empty callbacks are assigned too, so one that the new configuration drops stops being
      // called.
      r->onTapDown = c.onTapDown;
      r->onTapUp = c.onTapUp;
      r->onTap = c.onTap;
      r->onTapCancel = c.onTapCancel;
      r->onSecondaryTapDown = c.onSecondaryTapDown;
      r->onSecondaryTapUp = c.onSecondaryTapUp;
      r->onSecondaryTap = c.onSecondaryTap;
      r->onSecondaryTapCancel = c.onSecondaryTapCancel;
    }
    if (DoubleTapGestureRecognizer* r =
            ensure(doubleTap_, bool(c.onDoubleTapDown || c.onDoubleTap || c.onDoubleTapCancel))) {
      r->onDoubleTapDown = c.onDoubleTapDown;
      r->onDoubleTap = c.onDoubleTap;
      r->onDoubleTapCancel = c.onDoubleTapCancel;
    }
    const bool longPress = c.onLongPressStart || c.onLongPress || c.onLongPressMoveUpdate || c.onLongPressEnd ||
                           c.onLongPressUp || c.onLongPressCancel;
    if (LongPressGestureRecognizer* r = ensure(longPress_, longPress)) {
      r->onLongPressStart = c.onLongPressStart;
      r->onLongPress = c.onLongPress;
      r->onLongPressMoveUpdate = c.onLongPressMoveUpdate;
      r->onLongPressEnd = c.onLongPressEnd;
      r->onLongPressUp = c.onLongPressUp;
      r->onLongPressCancel = c.onLongPressCancel;
    }
    const DragStartBehavior start = widget().dragStartBehavior();
    // Each drag is judged by itself: with only pan.onEnd set, the first two calls reset their
    // slots and pass null on, and the third makes pan_.
    configureDrag(ensure(horizontal_, c.horizontalDrag.any()), c.horizontalDrag, start);
    configureDrag(ensure(vertical_, c.verticalDrag.any()), c.verticalDrag, start);
    configureDrag(ensure(pan_, c.pan.any()), c.pan, start);
  }

  std::unique_ptr<TapGestureRecognizer> tap_;
  std::unique_ptr<DoubleTapGestureRecognizer> doubleTap_;
  std::unique_ptr<LongPressGestureRecognizer> longPress_;
  std::unique_ptr<HorizontalDragGestureRecognizer> horizontal_;
  std::unique_ptr<VerticalDragGestureRecognizer> vertical_;
  std::unique_ptr<PanGestureRecognizer> pan_;
};

}  // namespace

std::unique_ptr<State> GestureDetector::createState() const { return std::make_unique<GestureDetectorState>(); }

}  // namespace tk
