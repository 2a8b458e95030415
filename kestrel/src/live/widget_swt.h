// The live binding of a host model to the UI.
//
// WidgetSwt: an immutable stateful widget that carries one model (its
// `value`) and a key; one subclass per SWT class (live_widgets.h, generated).
// WidgetSwtState: the base of every family state. On mount it registers the
// model and listens at its widget key; `state` answers the registry's
// object at that key (cached on the node map's generation) or, while the
// registry holds none, the widget's own value. Each change notice of the
// registry rebuilds the state; a parent that hands in a model of another key
// moves the mount. Kinds that widget operations must find by id keep a live
// map per engine (liveOfKind). Over a control the base stacks the GC overlay
// on which the host draws with an SWT GC.
//
// WidgetSwt::sendEvent sends an SWT event to the host, addressed to a model,
// after any mouse move that is still held back (PendingMove).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

#include "kestrel/src/comm/comm_frame.h"
#include "kestrel/src/models/models.h"
#include "kestrel/src/models/v_change.h"
#include "kestrel/src/registry/v_registry.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class WidgetSwtState;

// Live states of one kind by model id.
using LiveMap = std::unordered_map<int64_t, WidgetSwtState*>;

namespace detail {
template <class Kind>
struct LiveMapHolder {
  LiveMap map;
};
}  // namespace detail

// The engine's live map of the family state class Kind.
template <class Kind>
LiveMap& liveMapOf() {
  return tk::EngineContext::current().get<detail::LiveMapHolder<Kind>>().map;
}

// The one throttled mouse move of the engine that is held back, if any.
class PendingMove {
 public:
  // Holds a move: `send` sends it; `timer` (may be null) would send it later
  // and is cancelled when the move leaves early. Replaces a held move.
  static void hold(std::function<void()> send, tk::TimerHandle timer = nullptr);
  // Holds a control's move for `wait` microseconds: the move of another
  // holder leaves first; the same holder's newer move replaces its own and
  // restarts the wait.
  static void holdFor(const void* holder, std::function<void()> send, tk::Micros wait);
  // Discards the holder's move (its control went away).
  static void drop(const void* holder);
  static bool isHeld();
  // Sends the held move now, once; nothing when none is held.
  static void flush();
};

class WidgetSwt : public tk::StatefulWidget {
 public:
  // The model that the parent handed in.
  const std::shared_ptr<VWidget>& widgetValue() const { return value_; }

  // Sends (model's type number, model's id, channel, event or no body) to
  // the host, after a held mouse move.
  static void sendEvent(const VWidget& model, int64_t channel, const VEvent* event = nullptr);

 protected:
  // Throws ArgumentError for a null model.
  WidgetSwt(std::shared_ptr<VWidget> value, tk::KeyPtr key);

 private:
  std::shared_ptr<VWidget> value_;
};

class WidgetSwtState : public tk::State {
 public:
  WidgetSwtState();
  ~WidgetSwtState() override;

  const WidgetSwt& liveWidget() const { return static_cast<const WidgetSwt&>(widgetBase()); }

  // The current model: the fixed value, else the registry's object at the
  // mounted key, else the widget's own value. Never null.
  const std::shared_ptr<VWidget>& stateModel();
  const std::shared_ptr<VWidget>& fixedValue() const { return fixedValue_; }

  // The widget key the state is mounted at (none before mount, after dispose).
  const std::optional<int64_t>& mountedKey() const { return key_; }

  void initState() override;
  void didUpdateWidget(const tk::StatefulWidget& oldWidget) override;
  void dispose() override;

  // Applies a registry change; the base rebuilds (families filter first).
  virtual void setValue(const VWidget& current);
  // Runs inside every registry-driven rebuild and after didUpdateWidget.
  virtual void extraSetState() {}
  // The kind's live map; none for kinds that keep none.
  virtual LiveMap* liveOfKind() { return nullptr; }
  // Stacks the GC overlay over a control's built child; waits for the
  // first GC message of the model's id before placing it.
  virtual tk::WidgetPtr wrapWithGCOverlay(tk::WidgetPtr child);
  // False when the host configuration disables the control GC overlay.
  bool paintsGCOverlay() const;
  // The GC implementation's drawing is ready; only the first call counts.
  void notifyGCReady(const std::shared_ptr<VGC>& gc);
  // Each time a new wait for the first GC message begins.
  virtual void onGCAwaited() {}

  // Read by families and the test facilities.
  std::shared_ptr<VGC> gcValue;
  const tk::GlobalKeyPtr gcKey;
  std::optional<VChange> lastChange;
  bool gcReady = false;
  GcWaiter gcWait;

 protected:
  // The rebuild operation: runs `body` now, then marks the state to be
  // built again. The control base extends it.
  virtual void rebuildWith(const std::function<void()>& body);
  // Whether a registry object can stand for this state's model class.
  virtual bool acceptsModel(const VWidget& /*model*/) const { return true; }
  // The overlay without a wait: the GC drawing kept offstage until
  // gcValue is held, then shown over the child (composite kinds).
  tk::WidgetPtr wrapWithHeldGCOverlay(tk::WidgetPtr child);
  // The GC drawing of the model, positioned to fill and shown when `paints`,
  // else kept offstage; the same element from build to build.
  tk::WidgetPtr gcOverlayLayer(bool paints);
  void setFixedValueBase(std::shared_ptr<VWidget> model) { fixedValue_ = std::move(model); }

 private:
  void registerModel();
  void enterLive(int64_t id);
  void leaveLive();
  void onRegistryChanged(const VChange& change);
  void rebuildNow();
  void unsubscribeFromState();
  void awaitGC();
  void cancelGCWait();
  tk::WidgetPtr stackWithOverlay(tk::WidgetPtr child, bool paints);
  const Listener& listener();

  std::shared_ptr<VWidget> fixedValue_;
  VRegistry* registry_ = nullptr;  // the engine's, looked up once
  std::shared_ptr<VWidget> cachedValue_;
  int64_t cachedGeneration_ = -1;
  std::optional<int64_t> cachedKey_;
  std::optional<int64_t> key_;
  std::optional<int64_t> liveId_;
  tk::WidgetPtr overlay_;
  std::shared_ptr<VGC> overlayGc_;
  std::optional<bool> overlayPaints_;
  std::optional<int64_t> overlayId_;
  std::optional<int64_t> gcWaitId_;
  std::function<void()> rebuild_;
  std::function<void()> extraSetState_;
  Listener listener_;
};

// A state typed on its live widget class W and model class V.
template <class W, class V>
class WidgetSwtStateOf : public WidgetSwtState {
 public:
  const W& widget() const { return static_cast<const W&>(widgetBase()); }
  // The current model (see stateModel).
  const V& state() { return static_cast<const V&>(*stateModel()); }
  std::shared_ptr<V> stateShared() { return std::static_pointer_cast<V>(stateModel()); }
  // A model fixed at creation: `state` answers it and never asks the registry.
  void setFixedValue(std::shared_ptr<V> model) { setFixedValueBase(std::move(model)); }

 protected:
  bool acceptsModel(const VWidget& model) const override { return dynamic_cast<const V*>(&model) != nullptr; }
};

}  // namespace kestrel
