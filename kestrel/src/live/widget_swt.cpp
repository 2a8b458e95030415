/*
 * Keeps a mounted widget state in step with the model at its registry key, and sends events to the
 * host in order with held mouse moves. Mounting registers the model, subscribes a listener and
 * enters the state in its kind's live map; a new key or disposal ends the subscription and the map
 * entry. A change notice makes the state look its model up again and rebuild. The GC layer uses
 * the same rebuild path when the first GC message or the drawing arrives. Listeners and GC waits
 * refer to the state weakly.
 */
#include "kestrel/src/live/widget_swt.h"

#include "kestrel/src/marks/perf_marks.h"

#include <utility>
#include <vector>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/live/live_widgets.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {

namespace {

// A move is held exactly while `send` is set; the timer may be null even then.
struct HeldMove {
  const void* holder = nullptr;
  std::function<void()> send;
  tk::TimerHandle timer;
};

HeldMove& heldMove() { return tk::EngineContext::current().get<HeldMove>(); }

// A shared callback into a state that may be gone, made in one block with
// the weak reference it checks: the function holds only a plain pointer to
// its block, which std::function keeps without a heap block of its own.
template <class... Args, class Body>
std::shared_ptr<const std::function<void(Args...)>> callbackIntoState(std::weak_ptr<tk::State> state, Body body) {
  struct Block {
    std::weak_ptr<tk::State> state;
    Body body;
    std::function<void(Args...)> call;
  };
  auto block = std::make_shared<Block>(Block{std::move(state), std::move(body), nullptr});
  // The function sits inside the block, so capturing the shared pointer here would make a cycle
  // that never frees it. The locked reference keeps the state alive while the body runs.
  block->call = [raw = block.get()](Args... args) {
    if (const auto locked = raw->state.lock()) raw->body(static_cast<WidgetSwtState&>(*locked), args...);
  };
  // The aliasing constructor returns a pointer to `call` that owns the whole block, so the raw
  // pointer stays valid as long as the callback is held.
  return {block, &block->call};
}

}  // namespace

// ---- PendingMove ------------------------------------------------------------

void PendingMove::hold(std::function<void()> send, tk::TimerHandle timer) {
  HeldMove& held = heldMove();
  // A caller may pass the timer that is already running along with a newer move; that one must
  // keep running.
  if (held.timer && held.timer != timer) held.timer->cancel();
  // With no holder, drop() for a control leaves this move alone, and a control's holdFor() sends
  // it first.
  held.holder = nullptr;
  held.send = std::move(send);
  held.timer = std::move(timer);
}

void PendingMove::holdFor(const void* holder, std::function<void()> send, tk::Micros wait) {
  // If A's move is held and B moves, A's is sent now; if A moves again, its older move is replaced
  // unsent.
  if (heldMove().send && heldMove().holder != holder) flush();
  HeldMove& held = heldMove();
  if (held.timer) held.timer->cancel();
  held.holder = holder;
  held.send = std::move(send);
  held.timer = tk::Loop::current().startTimer(wait, [] { flush(); });
}

void PendingMove::drop(const void* holder) {
  HeldMove& held = heldMove();
  // A control that goes away must not discard a move that another control has held since.
  if (!held.send || held.holder != holder) return;
  if (held.timer) held.timer->cancel();
  held = HeldMove{};
}

bool PendingMove::isHeld() { return static_cast<bool>(heldMove().send); }

void PendingMove::flush() {
  HeldMove& held = heldMove();
  if (!held.send) return;
  // Cleared before sending: the send comes back through sendEvent.
  std::function<void()> send = std::move(held.send);
  // A moved-from std::function has no specified value, so it is emptied explicitly for the test of
  // `send` to hold. Were it still set, the flush inside sendEvent would start over.
  held.send = nullptr;
  held.holder = nullptr;
  if (held.timer) held.timer->cancel();
  held.timer = nullptr;
  send();
}

// ---- WidgetSwt --------------------------------------------------------------

WidgetSwt::WidgetSwt(std::shared_ptr<VWidget> value, tk::KeyPtr key)
    : tk::StatefulWidget(std::move(key)), value_(std::move(value)) {
  if (!value_) throw tk::ArgumentError("A live widget needs a model");
}

void WidgetSwt::sendEvent(const VWidget& model, int64_t channel, const VEvent* event) {
  // The host sees the move before the event that followed it. When this event is the held move
  // itself, nothing is held any more and the flush returns at once.
  PendingMove::flush();
  if (event != nullptr)
    VintraCommService::sendTo(model.wireType(), model.id, channel, WirePayload(*event));
  else
    VintraCommService::sendTo(model.wireType(), model.id, channel);
}

// ---- WidgetSwtState ---------------------------------------------------------

WidgetSwtState::WidgetSwtState() : gcKey(std::make_shared<const tk::GlobalKey>()) {}

WidgetSwtState::~WidgetSwtState() = default;

// The reference may point at the cache, which a later call can replace, so a caller that needs the
// model for longer copies the shared pointer.
const std::shared_ptr<VWidget>& WidgetSwtState::stateModel() {
  if (fixedValue_) return fixedValue_;
  if (registry_ == nullptr) registry_ = &VRegistry::instance();
  VRegistry& registry = *registry_;
  const int64_t generation = registry.generation();
  // The cached object holds only for the same generation and the same key; a change in either asks
  // the registry again.
  if (cachedGeneration_ == generation && cachedKey_ == key_ && cachedValue_) return cachedValue_;
  std::shared_ptr<VWidget> found = key_ ? registry.valueAt(*key_) : nullptr;
  // A missing object or one of the wrong class is not cached, so the next call looks again and
  // picks up a fitting model once it is registered.
  if (!found || !acceptsModel(*found)) return liveWidget().widgetValue();
  cachedValue_ = std::move(found);
  cachedGeneration_ = generation;
  cachedKey_ = key_;
  return cachedValue_;
}

const Listener& WidgetSwtState::listener() {
  // Made once, so that unmountAt finds the very listener mountAt got.
  if (!listener_) {
    // weak_from_this() is empty until a shared pointer owns the state, so the listener cannot be
    // made in the constructor.
    listener_ = callbackIntoState<const VChange&>(
        weak_from_this(), [](WidgetSwtState& self, const VChange& change) { self.onRegistryChanged(change); });
  }
  return listener_;
}

void WidgetSwtState::initState() { registerModel(); }

void WidgetSwtState::registerModel() {
  const std::shared_ptr<VWidget>& model = liveWidget().widgetValue();
  const int64_t key = VRegistry::keyOf(*model);
  key_ = key;
  VRegistry& registry = VRegistry::instance();
  registry.registerModel(model);
  registry.mountAt(key, listener());
  // Comes last because it replays held widget operations, which may reach this state and need its
  // key and subscription in place.
  enterLive(model->id);
}

void WidgetSwtState::enterLive(int64_t id) {
  LiveMap* map = liveOfKind();
  if (map == nullptr) return;
  // Removes the entry under the former id, which would otherwise still lead to this state.
  leaveLive();
  liveId_ = id;
  (*map)[id] = this;
  VintraCommService::replayWidgetOps(id);
}

void WidgetSwtState::leaveLive() {
  if (liveId_) {
    if (LiveMap* map = liveOfKind()) {
      const auto it = map->find(*liveId_);
      // A newer state may have entered under the same id before this one left, so only the state's
      // own entry is erased.
      if (it != map->end() && it->second == this) map->erase(it);
    }
  }
  liveId_.reset();
}

void WidgetSwtState::onRegistryChanged(const VChange& change) {
  if (!mounted()) return;
  lastChange = change;
  // The notice is only recorded; the value applied is the one the registry answers now.
  setValue(*stateModel());
}

void WidgetSwtState::setValue(const VWidget& /*current*/) {
  if (!mounted()) return;
  // Both stored functions are made on first use and kept, so frequent changes do not build new
  // ones. They capture this, which is sound because the state owns them.
  if (!rebuild_) rebuild_ = [this] { rebuildNow(); };
  if (perfEnabled()) {
    perfMarkDetail(stateModel()->widgetName + ".apply", rebuild_);
  } else {
    rebuild_();
  }
}

void WidgetSwtState::rebuildNow() {
  if (!extraSetState_) extraSetState_ = [this] { extraSetState(); };
  rebuildWith(extraSetState_);
}

void WidgetSwtState::rebuildWith(const std::function<void()>& body) { setState(body); }

void WidgetSwtState::didUpdateWidget(const tk::StatefulWidget& /*oldWidget*/) {
  const std::shared_ptr<VWidget>& model = liveWidget().widgetValue();
  const int64_t key = VRegistry::keyOf(*model);
  if (key_ != key) {
    // Runs while key_ still names the old mount, which it needs to unsubscribe, and clears it; the
    // new key is set afterwards. With an unchanged key the subscription stays and the new widget's
    // model is not registered.
    unsubscribeFromState();
    key_ = key;
    VRegistry& registry = VRegistry::instance();
    registry.registerModel(model);
    registry.mountAt(key, listener());
    enterLive(model->id);
  }
  extraSetState();
}

void WidgetSwtState::dispose() {
  cancelGCWait();
  unsubscribeFromState();
}

void WidgetSwtState::unsubscribeFromState() {
  if (key_) {
    // The registry may already be gone when the engine ends.
    if (tk::EngineContext* context = tk::EngineContext::currentOrNull()) {
      // find() is used so that a late disposal does not create a registry just to unsubscribe from
      // it.
      if (VRegistry* registry = context->find<VRegistry>()) registry->unmountAt(*key_, listener_);
    }
    key_.reset();
  }
  leaveLive();
}

// ---- the GC overlay ---------------------------------------------------------

bool WidgetSwtState::paintsGCOverlay() const { return !getConfigFlags()->disable_control_gc_overlay.value_or(false); }

// Three stages follow one another: the child alone while waiting, then the child with the GC
// drawing offstage once the first message is known, then the drawing shown when gcValue is set and
// the configuration allows it.
tk::WidgetPtr WidgetSwtState::wrapWithGCOverlay(tk::WidgetPtr child) {
  // Frames that came before the control mounted are its first GC message.
  if (!gcReady && !gcValue && VintraCommService::holdsWidgetOps(stateModel()->id)) gcReady = true;
  if (!gcReady && !gcValue) {
    awaitGC();
    // The overlay joins as a second child later; the content keeps its element.
    return tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{std::move(child)});
  }
  return stackWithOverlay(std::move(child), gcValue != nullptr && paintsGCOverlay());
}

tk::WidgetPtr WidgetSwtState::wrapWithHeldGCOverlay(tk::WidgetPtr child) {
  return stackWithOverlay(std::move(child), gcValue != nullptr && paintsGCOverlay());
}

tk::WidgetPtr WidgetSwtState::stackWithOverlay(tk::WidgetPtr child, bool paints) {
  return tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{std::move(child), gcOverlayLayer(paints)});
}

tk::WidgetPtr WidgetSwtState::gcOverlayLayer(bool paints) {
  const VWidget& model = *stateModel();
  // The layer is made again only when the drawing, its visibility or the model id changes;
  // otherwise the same widget is returned.
  if (!overlay_ || overlayGc_ != gcValue || overlayPaints_ != paints || overlayId_ != model.id) {
    std::shared_ptr<VGC> gc = gcValue;
    if (!gc) {
      gc = std::make_shared<VGC>();
      gc->widgetName = "GC";
      gc->id = model.id;
    }
    // The global key lets the drawing keep its state when it moves between the offstage and the
    // shown layer.
    tk::WidgetPtr drawing = tk::make<GCSwt>(std::move(gc), gcKey);
    if (paints)
      overlay_ = tk::Positioned::fill(tk::make<tk::IgnorePointer>(std::move(drawing)));
    else
      overlay_ = tk::make<tk::Offstage>(std::move(drawing));
    overlayGc_ = gcValue;
    overlayPaints_ = paints;
    overlayId_ = model.id;
  }
  return overlay_;
}

void WidgetSwtState::awaitGC() {
  const int64_t id = stateModel()->id;
  // Builds call this repeatedly, so a wait for the same id is left running; a changed id cancels
  // the old wait and starts another.
  if (gcWait && gcWaitId_ == id) return;
  cancelGCWait();
  gcWaitId_ = id;
  gcWait = callbackIntoState<>(weak_from_this(), [](WidgetSwtState& self) {
    // The wait is over, so a later cancelGCWait has nothing to cancel.
    self.gcWait = nullptr;
    if (self.mounted()) self.rebuildWith([&self] { self.gcReady = true; });
  });
  VintraCommService::onFirstGcMessage(id, gcWait);
  onGCAwaited();
}

void WidgetSwtState::cancelGCWait() {
  // The comm is given the same callback object that was registered, so gcWait is cleared only
  // after this call.
  if (gcWait && gcWaitId_) VintraCommService::cancelFirstGcMessage(*gcWaitId_, gcWait);
  gcWait = nullptr;
}

void WidgetSwtState::notifyGCReady(const std::shared_ptr<VGC>& gc) {
  // The first drawing stays for the life of the state. The body below captures gc by reference, so
  // overrides of rebuildWith must run it before they return.
  if (gcValue || !gc) return;
  if (mounted())
    rebuildWith([this, &gc] { gcValue = gc; });
  else
    gcValue = gc;
}

}  // namespace kestrel
