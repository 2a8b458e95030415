#include "kestrel/src/controls/control_tessel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/config/swt_round.h"
#include "kestrel/src/controls/dnd_utils.h"
#include "kestrel/src/controls/hover_arbiter.h"
#include "kestrel/src/controls/move_flow.h"
#include "kestrel/src/controls/press_listener.h"
#include "kestrel/src/controls/region_clip.h"
#include "kestrel/src/diagnostics/round_trip_timing.h"
#include "kestrel/src/input/control_services.h"
#include "kestrel/src/input/key_forwarding.h"
#include "kestrel/src/input/menu_detect_gate.h"
#include "kestrel/src/input/traversal_order.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/marks/perf_marks.h"
#include "kestrel/src/menus/menu_tessel.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

// What a control's pointer box reports to: the control until it is disposed.
// The box keeps it, as a guarded callback would be kept.
struct ControlPointerCallbacks {
  ControlImpl* owner = nullptr;

  void handleEvent(const tk::PointerEvent& event) {
    if (owner == nullptr) return;
    using T = tk::PointerEventType;
    switch (event.type) {
      case T::down: owner->onPress(event); break;
      case T::move: owner->onMove(event); break;
      case T::up: owner->onRelease(event); break;
      case T::cancel: owner->onCancel(event); break;
      case T::scroll: owner->onSignal(event); break;
      case T::panZoomUpdate: owner->onPanZoomUpdate(event); break;
      default: break;
    }
  }
  void enter(const tk::PointerEvent& event) {
    if (owner != nullptr) owner->onRegionEnter(event);
  }
  void exit(const tk::PointerEvent& event) {
    if (owner != nullptr) owner->onRegionExit(event);
  }
  void hover(const tk::PointerEvent& event) {
    if (owner != nullptr) owner->onRegionHover(event);
  }
};

namespace {

// What the engine's controls share: the mounted controls in order of
// mounting and the last events that some control took or kept.
struct ControlGlobals {
  std::vector<ControlImpl*> mounted;
  tk::PointerEventPtr taken;
  tk::PointerEventPtr keptWheel;
  tk::PointerEventPtr panScrollSource;     // the pan being converted to a scroll
  tk::PointerEventPtr claimedMenuRelease;  // the last release a control opened its menu for
  bool dragTrackerInstalled = false;
};

ControlGlobals& globals() { return tk::EngineContext::current().get<ControlGlobals>(); }

// The least drag tracker: a process-wide pointer-down flag for the hover
// arbiter, settled a frame after each release.
void ensureDragTracker() {
  ControlGlobals& g = globals();
  if (g.dragTrackerInstalled) return;
  g.dragTrackerInstalled = true;
  tk::PointerDispatcher::instance().pointerRouter().addGlobalRoute([](const tk::PointerEvent& event) {
    using T = tk::PointerEventType;
    HoverExclusivityArbiter& arbiter = HoverExclusivityArbiter::instance();
    if (event.type == T::down) {
      arbiter.setPointerDown(true);
    } else if (event.type == T::up || event.type == T::cancel || event.type == T::removed) {
      arbiter.setPointerDown(false);
      arbiter.settleAfterFrame();
    }
  });
}

bool sameEvent(const tk::PointerEventPtr& kept, const tk::PointerEvent& event) {
  return kept && kept.get() == &event.original();
}

VEvent pointAt(tk::Offset local) {
  VEvent e;
  e.x = swtRound(local.dx);
  e.y = swtRound(local.dy);
  return e;
}

double distance(tk::Offset a, tk::Offset b) { return std::hypot(a.dx - b.dx, a.dy - b.dy); }

class KeptSlotState final : public tk::StateOf<KeptSlot> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override {
    const auto& handle = widget().handle;
    handle->builds(context);
    return handle->content ? handle->content : tk::SizedBox::shrink();
  }
  void didUpdateWidget(const tk::StatefulWidget& old) override {
    const auto& before = static_cast<const KeptSlot&>(old).handle;
    if (before != widget().handle) before->disposed(context());
  }
  void dispose() override { widget().handle->disposed(context()); }
};

// A proxy box that fades its child, with a layer only while it really fades.
template <class Box>
class Fading : public Box {
 public:
  using Box::Box;
  void setOpacity(double opacity) {
    if (opacity == opacity_) return;
    const bool layered = alwaysNeedsCompositing();
    opacity_ = opacity;
    if (layered != alwaysNeedsCompositing()) this->markNeedsCompositingBitsUpdate();
    this->markNeedsPaint();
  }
  bool alwaysNeedsCompositing() const override {
    const long alpha = std::lround(std::clamp(opacity_, 0.0, 1.0) * 255);
    return this->child() != nullptr && alpha >= 1 && alpha <= 254;
  }
  void paint(tk::PaintingContext& context, tk::Offset offset) override {
    tk::RenderBox* c = this->child();
    const int alpha = static_cast<int>(std::lround(std::clamp(opacity_, 0.0, 1.0) * 255));
    if (c == nullptr || alpha == 0) return;
    if (alpha == 255) {
      context.paintChild(*c, offset + c->offset());
      return;
    }
    context.pushOpacity(this->needsCompositing(), offset, alpha,
                        [c](tk::PaintingContext& inner, tk::Offset at) { inner.paintChild(*c, at + c->offset()); });
  }

 private:
  double opacity_ = 1;
};

class RenderFadeOpacity final : public Fading<tk::RenderProxyBox> {};

// A control's fade, pointer listener and hover region as one opaque box:
// the region's annotation goes on the hit path just before the listener, as
// when the region sat right below a listener of its own; `ignoring` keeps
// pointers from it and its child, as an IgnorePointer above would.
class RenderControlPointer final : public Fading<tk::RenderProxyBoxWithHitTestBehavior> {
 public:
  explicit RenderControlPointer(std::shared_ptr<ControlPointerCallbacks> callbacks)
      : Fading(tk::HitTestBehavior::opaque), callbacks_(std::move(callbacks)) {
    annotation_.onEnter = [this](const tk::PointerEvent& e) { callbacks_->enter(e); };
    annotation_.onExit = [this](const tk::PointerEvent& e) { callbacks_->exit(e); };
    annotation_.onHover = [this](const tk::PointerEvent& e) { callbacks_->hover(e); };
  }
  void setCallbacks(std::shared_ptr<ControlPointerCallbacks> callbacks) { callbacks_ = std::move(callbacks); }
  void setIgnoring(bool ignoring) { ignoring_ = ignoring; }
  bool hitTest(tk::HitTestResult& result, tk::Offset position) override {
    return !ignoring_ && Fading::hitTest(result, position);
  }
  void handleEvent(const tk::PointerEvent& event, const tk::HitTestEntry&) override { callbacks_->handleEvent(event); }
  void dispose() override {
    annotation_.validForMouseTracker = false;
    Fading::dispose();
  }

 protected:
  void addToPath(tk::HitTestResult& result) override {
    result.add(annotation_);
    result.add(*this);
  }

 private:
  std::shared_ptr<ControlPointerCallbacks> callbacks_;
  tk::MouseTrackerAnnotation annotation_;
  bool ignoring_ = false;
};

class ControlPointer final : public tk::SingleChildRenderObjectWidget {
 public:
  ControlPointer(std::shared_ptr<ControlPointerCallbacks> callbacks, tk::WidgetPtr child, double opacity = 1,
                 bool ignoring = false)
      : SingleChildRenderObjectWidget(std::move(child)),
        callbacks_(std::move(callbacks)),
        opacity_(opacity),
        ignoring_(ignoring) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override {
    auto box = std::make_unique<RenderControlPointer>(callbacks_);
    updateRenderObject(context, *box);
    return box;
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override {
    auto& box = static_cast<RenderControlPointer&>(renderObject);
    box.setCallbacks(callbacks_);
    box.setOpacity(opacity_);
    box.setIgnoring(ignoring_);
  }

 private:
  std::shared_ptr<ControlPointerCallbacks> callbacks_;
  double opacity_;
  bool ignoring_;
};

}  // namespace

// ---- masks and buttons ----

std::int64_t swtButtonOf(std::int64_t buttons) {
  switch (buttons) {
    case tk::kPrimaryButton: return 1;
    case tk::kSecondaryButton: return 3;
    case tk::kMiddleButton: return 2;
    case tk::kBackMouseButton: return 4;
    case tk::kForwardMouseButton: return 5;
    default: return 1;
  }
}

std::int64_t swtButtonBit(std::int64_t button) {
  switch (button) {
    case 1: return swt::kButton1;
    case 2: return swt::kButton2;
    case 3: return swt::kButton3;
    case 4: return swt::kButton4;
    case 5: return swt::kButton5;
    default: return 0;
  }
}

std::int64_t moveStateMask(std::int64_t buttons) {
  std::int64_t mask = 0;
  if (buttons & tk::kPrimaryButton) mask |= swt::kButton1;
  if (buttons & tk::kMiddleButton) mask |= swt::kButton2;
  if (buttons & tk::kSecondaryButton) mask |= swt::kButton3;
  if (buttons & tk::kBackMouseButton) mask |= swt::kButton4;
  if (buttons & tk::kForwardMouseButton) mask |= swt::kButton5;
  const tk::HardwareKeyboard& keyboard = tk::HardwareKeyboard::instance();
  if (keyboard.isAltPressed()) mask |= swt::kAlt;
  if (keyboard.isShiftPressed()) mask |= swt::kShift;
  if (keyboard.isControlPressed()) mask |= swt::kCtrl;
  if (keyboard.isMetaPressed()) mask |= swt::kCommand;
  return mask;
}

// Control-click is a secondary click only on macOS; here Control keeps its
// own meaning and only the secondary button asks for a menu.
bool isMenuDetectTrigger(std::int64_t button) { return button == 3; }

bool pointerTakenBelow(const tk::PointerEvent& event) {
  ControlGlobals& g = globals();
  if (sameEvent(g.taken, event)) return true;
  g.taken = event.originalPtr();
  return false;
}

// ---- scopes ----

bool EnabledScope::of(tk::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<EnabledScope>();
  return scope == nullptr || scope->effective;
}

int ControlNestingScope::depthOf(tk::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<ControlNestingScope>();
  return scope == nullptr ? 0 : scope->depth;
}

std::optional<std::string> SwtControlScope::nameOf(tk::BuildContext& context) {
  if (auto* element = dynamic_cast<tk::StatefulElement*>(&context)) {
    if (auto* live = dynamic_cast<WidgetSwtState*>(&element->state())) {
      const VWidget& model = *live->stateModel();
      if (!model.isItem()) return model.widgetName;
    }
  }
  const auto* scope = context.dependOnInheritedWidgetOfExactType<SwtControlScope>();
  if (scope == nullptr) return std::nullopt;
  return scope->name;
}

bool BoundsSlot::places(tk::BuildContext& context, std::int64_t id) {
  const auto* slot = context.getInheritedWidgetOfExactType<BoundsSlot>();
  return slot != nullptr && slot->id == id;
}

// ---- kept rebuilds ----

void KeptRebuild::mark() {
  if (slot_ == nullptr || marked_) return;
  slot_->markNeedsBuild();
  marked_ = true;
}

void KeptRebuild::builds(tk::Element& element) {
  slot_ = &element;
  marked_ = false;
}

void KeptRebuild::disposed(tk::Element& element) {
  if (slot_ != &element) return;
  slot_ = nullptr;
  marked_ = false;
}

std::unique_ptr<tk::State> KeptSlot::createState() const { return std::make_unique<KeptSlotState>(); }

// ---- fade ----

std::unique_ptr<tk::RenderObject> FadeOpacity::createRenderObject(tk::BuildContext&) const {
  auto fade = std::make_unique<RenderFadeOpacity>();
  fade->setOpacity(opacity_);
  return fade;
}

void FadeOpacity::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  static_cast<RenderFadeOpacity&>(renderObject).setOpacity(opacity_);
}

// ---- ControlImpl: life cycle ----

ControlImpl::ControlImpl() = default;
ControlImpl::~ControlImpl() {
  if (pointerCallbacks_) pointerCallbacks_->owner = nullptr;
}

tk::Micros ControlImpl::nowMicros() { return tk::Loop::current().nowMicros(); }

const std::set<std::int64_t>& ControlImpl::unrenderedProperties() const {
  static const std::set<std::int64_t> tags = {1168};
  return tags;
}

const std::set<std::int64_t>& ControlImpl::placementKeys() const {
  static const std::set<std::int64_t> tags = {1154};
  return tags;
}

void ControlImpl::resolveSentinelBounds(const VWidget& model) {
  // The model is the registry's; the stand-in bounds are what every reader sees.
  auto& control = const_cast<VControl&>(static_cast<const VControl&>(model));
  if (!control.bounds) return;
  if (control.bounds->width < 0 || control.bounds->height < 0) {
    if (lastRealBounds_) {
      control.bounds = lastRealBounds_;
    } else {
      auto zero = std::make_shared<VRectangle>();
      zero->x = control.bounds->x;
      zero->y = control.bounds->y;
      control.bounds = std::move(zero);
    }
    return;
  }
  lastRealBounds_ = control.bounds;
}

void ControlImpl::initState() {
  WidgetSwtState::initState();
  globals().mounted.push_back(this);
  resolveSentinelBounds(*stateModel());
  watchFocusRequests();
  applyFocusRequest();
  FocusRequests::instance().registerElement(stateModel()->id, &context());
  ensureDragTracker();
}

void ControlImpl::didUpdateWidget(const tk::StatefulWidget& oldWidget) {
  resolveSentinelBounds(*liveWidget().widgetValue());
  WidgetSwtState::didUpdateWidget(oldWidget);
  resolveSentinelBounds(*stateModel());
  watchFocusRequests();
}

void ControlImpl::rebuildWith(const std::function<void()>& body) {
  WidgetSwtState::rebuildWith(body);
  builtSize_.reset();
  keptRebuild_->mark();
}

void ControlImpl::activate() { hadFocus_ = false; }

void ControlImpl::deactivate() {
  tk::FocusNode* node = swtFocusNode();
  hadFocus_ = node != nullptr && node->hasFocus();
}

void ControlImpl::dispose() {
  const std::int64_t id = stateModel()->id;
  if (hadFocus_) handFocusToSuccessor();
  cancelHover();
  PendingMove::drop(this);
  heldMoveModel_.reset();
  heldMoveEvent_.reset();
  removeTooltip();
  unwatchFocusRequests();
  FocusRequests& requests = FocusRequests::instance();
  if (focusClaimPending_) {
    focusClaimPending_ = false;
    requests.giveBack(id);
  }
  requests.unregisterElement(id, &context());
  if (hoverRegistered_) HoverExclusivityArbiter::instance().unregister(this);
  DragStartVeto::instance().forget(id);
  MenuDetectGate::forget(id);
  std::erase(globals().mounted, this);
  if (blockNode_) ControlFocusNodes::instance().remove(blockNode_.get());
  if (pointerCallbacks_) pointerCallbacks_->owner = nullptr;
  life_.end();
  WidgetSwtState::dispose();
}

void ControlImpl::forwardKey(const tk::KeyEvent& event) {
  if (mountedDisplayRoots() != 0 || !forwardsKeysFromWrap() || !mounted()) return;
  const auto send = [this](std::int64_t channel) {
    return [this, channel](const VEvent& ev) {
      if (mounted()) WidgetSwt::sendEvent(*stateModel(), channel, &ev);
    };
  };
  key_forwarding::forwardControlKey(event, send(channel::kKeyKeyDown), send(channel::kKeyKeyUp));
}

void ControlImpl::afterFrame(std::function<void()> step) {
  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  binding.addPostFrameCallback([watch = life_.watch(), self = this, step = std::move(step)](tk::Micros) {
    if (watch.alive() && self->mounted()) step();
  });
  binding.scheduleFrame();
}

// ---- change handling ----

void ControlImpl::setValue(const VWidget& current) {
  resolveSentinelBounds(current);
  if (!followsReferencedChanges() && lastChange && lastChange->fromReference) return;
  if (onlyPlaced()) return;
  if (lastChange && lastChange->isOnly(unrenderedProperties())) {
    if (showsTooltip()) showTooltipAtPointer();  // the new text at the same place
    return;
  }
  settleBlockNode();
  WidgetSwtState::setValue(current);
  if (gcOverlaySubscribed_ || gcWait) requestInitialPaint();
  if (hidden()) {
    cancelHover();
    removeTooltip();
    focusClaimPending_ = false;
  }
}

bool ControlImpl::onlyPlaced() {
  const VControl& model = controlModel();
  if (!model.bounds || placesItself()) return false;
  if (!lastChange || !lastChange->isOnly(placementKeys())) return false;
  if (hidden()) return true;
  if (!builtSize_) return false;
  const tk::Size bounds{static_cast<double>(model.bounds->width), static_cast<double>(model.bounds->height)};
  if (builtSize_->width == bounds.width && builtSize_->height == bounds.height) return true;
  if (builtSize_->width > 0 && builtSize_->height > 0 && bounds.width > 0 && bounds.height > 0 &&
      BoundsSlot::places(context(), model.id))
    return sizeIsLayoutOnly(*builtSize_, bounds.height);
  return false;
}

void ControlImpl::builtAtBounds() {
  const VControl& model = controlModel();
  if (!model.bounds) {
    builtSize_.reset();
    return;
  }
  builtSize_ = tk::Size{static_cast<double>(model.bounds->width), static_cast<double>(model.bounds->height)};
}

bool ControlImpl::enabledEffective(tk::BuildContext& context) {
  if (controlModel().enabled == false) return false;
  return EnabledScope::of(context);
}

bool ControlImpl::hidden() { return controlModel().visible == false; }

// ---- paint requests ----

void ControlImpl::requestFullRepaint() {
  if (!mounted()) return;
  beforePaintRequest();
  WidgetSwt::sendEvent(*stateModel(), control_channel::kPaint);
}

void ControlImpl::requestInitialPaint() {
  const VControl& model = controlModel();
  const bool sized = model.bounds && model.bounds->width >= 1 && model.bounds->height > 0;
  if (paintRequested_ && !(sized && !sizedPaintRequested_)) return;
  paintRequested_ = true;
  if (sized) sizedPaintRequested_ = true;
  beforePaintRequest();
  WidgetSwt::sendEvent(model, control_channel::kPaint);
}

void ControlImpl::onGCAwaited() {
  afterFrame([this] {
    if (gcWait) requestInitialPaint();
  });
}

void ControlImpl::onGCOverlaySubscribed() {
  const bool repaint = gcOverlaySubscribed_ || paintRequested_;
  gcOverlaySubscribed_ = true;
  if (repaint)
    requestFullRepaint();
  else
    requestInitialPaint();
}

// ---- focus requests ----

void ControlImpl::watchFocusRequests() {
  const std::int64_t id = stateModel()->id;
  if (watchedId_ == id) return;
  unwatchFocusRequests();
  watchedId_ = id;
  watchToken_ = FocusRequests::instance().watch(id, life_.guard([this] { applyFocusRequest(); }));
}

void ControlImpl::unwatchFocusRequests() {
  if (watchedId_) FocusRequests::instance().unwatch(*watchedId_, watchToken_);
  watchedId_.reset();
}

void ControlImpl::applyFocusRequest() {
  if (swtFocusNode() == nullptr) return;
  if (!FocusRequests::instance().claim(stateModel()->id)) return;
  focusClaimPending_ = true;
  prepareForRequestedFocus();
  afterFrame([this] {
    if (!focusClaimPending_) return;
    focusClaimPending_ = false;
    if (hidden()) return;
    if (tk::FocusNode* node = swtFocusNode()) node->requestFocus();
  });
}

void ControlImpl::handFocusToSuccessor() {
  const std::int64_t id = stateModel()->id;
  for (ControlImpl* other : globals().mounted) {
    if (other == this || other->stateModel()->id != id) continue;
    if (tk::FocusNode* node = other->swtFocusNode(); node && node->parent()) node->requestFocus();
    return;
  }
  FocusRequests::instance().request(id);
}

// ---- the chrome ----

std::optional<ControlCursor> ControlImpl::mouseCursorOf(const std::shared_ptr<VCursor>& cursor) {
  using C = tk::SystemMouseCursor;
  if (!cursor) return std::nullopt;
  if (cursor->cursorStyle && *cursor->cursorStyle >= 0) {
    switch (*cursor->cursorStyle) {
      case 0: return ControlCursor{C::arrow};
      case 1: return ControlCursor{C::wait};
      case 2: return ControlCursor{C::precise};
      case 5: return ControlCursor{C::allScroll};
      case 6: return ControlCursor{C::resizeUpRightDownLeft};
      case 7: return ControlCursor{C::resizeUpDown};
      case 8: return ControlCursor{C::resizeUpLeftDownRight};
      case 9: return ControlCursor{C::resizeLeftRight};
      case 19: return ControlCursor{C::text};
      case 20: return ControlCursor{C::forbidden};
      case 21: return ControlCursor{C::hand};
      default: return ControlCursor{};  // deferred to the regions below
    }
  }
  // Image cursors are not made here: the basic arrow stands in.
  if (cursor->image) return ControlCursor{C::arrow};
  return std::nullopt;
}

tk::WidgetPtr ControlImpl::wrapDnd(tk::WidgetPtr child) {
  const VControl& model = controlModel();
  if (model.dragSource != true && !model.dropTargetId) return child;
  if (model.dragSource == true)
    child = tk::make<tk::Listener>(tk::Listener::Callbacks{}, std::move(child), tk::HitTestBehavior::opaque);
  return wrapDraggable(wrapControlDropTarget(std::move(child)));
}

tk::WidgetPtr ControlImpl::wrapControlDropTarget(tk::WidgetPtr child) {
  DropTargetOptions options;
  options.dropBorder = true;
  return wrapDropTarget(std::move(child),
                        life_.guard([this](const DndDragPayload&, std::optional<std::int64_t>,
                                           std::optional<std::int64_t>, tk::Offset local) { sendControlDrop(local); }),
                        controlModel(), std::move(options));
}

void ControlImpl::sendControlDrop(tk::Offset localPosition) {
  const VControl& model = controlModel();
  if (!model.dropTargetId) return;
  VDropTarget target;
  target.id = *model.dropTargetId;
  const VEvent drop = pointAt(localPosition);
  WidgetSwt::sendEvent(target, control_channel::kDrop, &drop);
}

tk::WidgetPtr ControlImpl::wrapDraggable(tk::WidgetPtr child) {
  DraggableOptions options;
  options.dragDetectGate = &dragDetectGate_;
  options.onDragStarted = life_.guard([this] { startDndDrag(); });
  options.onDragStartVerdict = life_.guard([this](bool doit) { dragStartAnswered(doit); });
  return kestrel::wrapDraggable(
      std::move(child), DndDragPayload{stateModel()->id}, [this] { return dragDetectPayload(); }, emptyFeedback,
      std::dynamic_pointer_cast<const VControl>(stateModel()), std::move(options));
}

void ControlImpl::startDndDrag() {
  const VControl& model = controlModel();
  awaitingDragStart_ = model.dragSource == true && model.dragDetect != false;
  movesHeldForDragStart_.clear();
}

void ControlImpl::dragStartAnswered(bool doit) {
  dragStartVerdict_ = doit;
  std::vector<VEvent> held = std::move(movesHeldForDragStart_);
  movesHeldForDragStart_.clear();
  if (doit || !mounted()) return;
  const std::shared_ptr<VWidget> model = stateModel();
  for (const VEvent& move : held) sendMouseMove(*model, move);
}

tk::WidgetPtr ControlImpl::wrap(tk::BuildContext& context, tk::WidgetPtr child, double opacity, bool ownLayer) {
  const VControl& model = controlModel();
  if (perfEnabled()) perfCount(model.widgetName + ".build");
  const int depth = ControlNestingScope::depthOf(context);
  if (wrapsDnd()) child = wrapDnd(std::move(child));
  if (hidden()) {
    builtChrome_.reset();
    pointerChain_.reset();
    return tk::make<tk::SizedBox>(0.0, 0.0);
  }
  builtAtBounds();
  keptRebuild_->content = child;
  const std::optional<ControlCursor> cursor = mouseCursorOf(model.cursor);
  const bool disabled = model.enabled == false;
  const bool effective = enabledEffective(context);
  ChainInputs inner;
  inner.depth = depth;
  inner.cursor = cursor;
  inner.border = (model.style & swt::kBorder) != 0;
  if (model.menu) inner.menuKey = VRegistry::keyOf(*model.menu);
  inner.closingMenus = closingMenus_.size();
  inner.gc = gcValue.get();
  inner.gcPainted = paintsGCOverlay();
  inner.gcKnown = gcValue != nullptr || gcReady;
  inner.id = model.id;
  inner.opacity = opacity;
  const ChromeInputs outer{inner, disabled, effective, ownLayer};
  keptRebuild_->mark();
  const bool reusable = keptRebuild_->slotElement() != nullptr && !model.region;
  if (builtChrome_ && reusable && chromeInputs_ == outer) return builtChrome_;
  chromeInputs_ = outer;
  if (!pointerChain_ || !reusable || chainInputs_ != inner) {
    chainInputs_ = inner;
    pointerChain_ = innerChain(tk::make<KeptSlot>(keptRebuild_), cursor);
    // Hosting a new menu may have kept the old one.
    chainInputs_->closingMenus = chromeInputs_->inner.closingMenus = closingMenus_.size();
  }
  regionDepth_ = depth;
  tk::WidgetPtr result =
      tk::make<ControlPointer>(pointerCallbacks(), pointerChain_, (disabled ? 0.5 : 1.0) * opacity, !effective);
  result = focusBlock(effective, std::move(result));
  result = RegionClip::maybe(model.region, std::move(result));
  result = tk::make<ControlNestingScope>(depth + 1, std::move(result));
  result = tk::make<SwtControlScope>(model.widgetName, std::move(result));
  if (ownLayer && drawsInOwnLayer()) result = inOwnLayer(std::move(result));
  builtChrome_ = result;
  return result;
}

tk::WidgetPtr ControlImpl::innerChain(tk::WidgetPtr child, const std::optional<ControlCursor>& cursor) {
  const VControl& model = controlModel();
  if (cursor) child = tk::make<tk::MouseRegion>(tk::MouseRegion::Callbacks{}, std::move(child), cursor->shape, true);
  if ((model.style & swt::kBorder) != 0) child = tk::make<tk::Padding>(tk::EdgeInsets::all(0.5), std::move(child));
  child = applyMenu(std::move(child));
  return wrapWithGCOverlay(std::move(child));
}

tk::WidgetPtr ControlImpl::trackPointer(tk::BuildContext& context, tk::WidgetPtr child) {
  const int depth = ControlNestingScope::depthOf(context);
  tk::WidgetPtr chain = pointerChrome(applyMenu(std::move(child)), depth);
  return tk::make<ControlNestingScope>(depth + 1, blockWhenDisabled(context, std::move(chain)));
}

tk::WidgetPtr ControlImpl::inOwnLayer(tk::WidgetPtr child) { return tk::make<tk::RepaintBoundary>(std::move(child)); }

tk::WidgetPtr ControlImpl::blockWhenDisabled(tk::BuildContext& context, tk::WidgetPtr child,
                                             std::optional<bool> effective) {
  const bool on = effective.value_or(enabledEffective(context));
  return focusBlock(on, tk::make<tk::IgnorePointer>(std::move(child), !on));
}

tk::WidgetPtr ControlImpl::focusBlock(bool on, tk::WidgetPtr blocked) {
  if (!blockNode_) {
    blockNode_ = std::make_unique<tk::FocusScopeNode>(controlModel().widgetName);
    ControlFocusNodes::instance().add(blockNode_.get(), &this->context());
  }
  configureBlockNode(on);
  tk::FocusOptions options;
  options.focusNode = blockNode_.get();
  // Keys of the focus inside the control; the Display root sends them instead while one is mounted.
  // Only the control's own node calls it, and the node goes with the control.
  options.onKeyEvent = [this](tk::FocusNode&, const tk::KeyEvent& event) {
    if (life_.alive()) forwardKey(event);
    return tk::KeyEventResult::ignored;
  };
  options.canRequestFocus = false;
  options.skipTraversal = true;
  options.descendantsAreFocusable = on;
  options.descendantsAreTraversable = on;
  return tk::make<EnabledScope>(on, tk::make<tk::FocusScope>(std::move(options), std::move(blocked)));
}

void ControlImpl::configureBlockNode(bool effective) {
  // Key forwarding waits for its own layer: the node takes no keys yet.
  blockNode_->setCanRequestFocus(false);
  blockNode_->setSkipTraversal(true);
  blockNode_->setDescendantsAreFocusable(effective);
  blockNode_->setDescendantsAreTraversable(effective);
}

void ControlImpl::settleBlockNode() {
  if (!blockNode_ || !mounted()) return;
  const auto* scope = context().getInheritedWidgetOfExactType<EnabledScope>();
  bool effective = scope == nullptr || scope->effective;
  if (controlModel().enabled == false) effective = false;
  if (effective == blockNode_->descendantsAreFocusable()) return;
  // At once, so that focus leaves a control being disabled in this frame.
  configureBlockNode(effective);
}

// ---- pointer input ----

tk::RenderBox* ControlImpl::box() const {
  if (!mounted()) return nullptr;
  auto* found = dynamic_cast<tk::RenderBox*>(context().renderObject());
  return found != nullptr && found->attached() && found->hasSize() ? found : nullptr;
}

std::optional<tk::Offset> ControlImpl::toLocal(tk::Offset global) const {
  tk::RenderBox* b = box();
  if (b == nullptr) return std::nullopt;
  const std::optional<tk::Matrix> inverse = b->getTransformTo(nullptr).invert();
  if (!inverse) return std::nullopt;
  return inverse->mapPoint(global);
}

bool ControlImpl::pressTakenBelow(const tk::PointerEvent& press, const std::function<bool()>& onChild) {
  if (pointerTakenBelow(press)) return true;
  if (!onChild || !onChild()) pressTaken_ = press.originalPtr();
  return false;
}

void ControlImpl::onPress(const tk::PointerEvent& press) {
  if (OpenMenus::closesOnPress(press)) menuClosingPointers_.insert(press.pointer);
  if (pressTakenBelow(press)) return;
  if (menuClosingPointers_.count(press.pointer) != 0) return;
  registerPointerDown(press);
  if (forwardsMouseDownOf(press)) {
    VEvent down = pointAt(press.localPosition());
    down.button = lastButton_;
    down.count = std::max<std::int64_t>(1, clickCount_);
    down.stateMask = swtStateMask(false, press.buttons);
    WidgetSwt::sendEvent(*stateModel(), control_channel::kMouseDown, &down);
    sendDoubleClickOnSecondPress(down);
  }
  if (!mounted()) return;
  if (press.buttons == tk::kPrimaryButton) takeFocusOnPress();
  if (isMenuDetectTrigger(lastButton_)) handleMenuDetect(press);
}

void ControlImpl::registerPointerDown(const tk::PointerEvent& press) {
  const std::int64_t button = swtButtonOf(press.buttons);
  clickCount_ = continuesClickChain(press) ? clickCount_ + 1 : 1;
  lastPressTime_ = press.timeStamp;
  lastPressPosition_ = press.position;
  lastButton_ = button;
  pressedPointer_ = press.pointer;
  pressLocal_ = press.localPosition();
  lastDragPosition_ = std::pair{swtRound(press.position.dx), swtRound(press.position.dy)};
  dragDetectSent_ = false;
  if (tk::RenderBox* b = box()) pressOrigins_[press.pointer] = b->getTransformTo(nullptr).mapPoint(tk::Offset{});
}

bool ControlImpl::continuesClickChain(const tk::PointerEvent& press) {
  if (!lastPressTime_ || !lastPressPosition_) return false;
  if (swtButtonOf(press.buttons) != lastButton_) return false;
  const tk::Micros limit = std::chrono::duration_cast<std::chrono::microseconds>(doubleClickTimeout()).count();
  if (press.timeStamp - *lastPressTime_ > limit) return false;
  const double slop = press.kind == tk::PointerDeviceKind::touch ? 100 : 5;
  return distance(press.position, *lastPressPosition_) <= slop;
}

void ControlImpl::sendDoubleClickOnSecondPress(const VEvent& mouseDown) {
  if (clickCount_ != 2) return;
  VEvent twice = mouseDown;
  twice.count = 2;
  WidgetSwt::sendEvent(*stateModel(), control_channel::kMouseDoubleClick, &twice);
}

std::int64_t ControlImpl::swtStateMask(bool isRelease, std::int64_t buttons) const {
  const std::int64_t bit = swtButtonBit(lastButton_);
  const std::int64_t mask = moveStateMask(buttons);
  return isRelease ? (mask | bit) : (mask & ~bit);
}

tk::Offset ControlImpl::heldLocal(const tk::PointerEvent& event) {
  // Every control along a path hears the release; most never held it.
  const auto it = pressOrigins_.find(event.pointer);
  if (it == pressOrigins_.end()) return event.localPosition();
  tk::RenderBox* b = box();
  if (b == nullptr) return event.localPosition();
  // The path still maps through the place the press found; the host wants
  // the place the control has now.
  const tk::Offset now = b->getTransformTo(nullptr).mapPoint(tk::Offset{});
  const tk::Offset local = event.localPosition();
  return tk::Offset{local.dx - (now.dx - it->second.dx), local.dy - (now.dy - it->second.dy)};
}

void ControlImpl::releasePointer(const tk::PointerEvent& event) { pressOrigins_.erase(event.pointer); }

void ControlImpl::forgetDragDetect(std::int64_t pointer) {
  awaitingDragStart_ = false;
  dragStartVerdict_.reset();
  movesHeldForDragStart_.clear();
  if (pressedPointer_ == pointer) {
    pressedPointer_.reset();
    pressLocal_.reset();
    dragDetectSent_ = false;
  }
}

bool ControlImpl::isOverSelf(const tk::PointerEvent& event) {
  tk::RenderBox* b = box();
  if (b == nullptr) return false;
  const tk::Offset p = event.localPosition();
  return p.dx >= 0 && p.dy >= 0 && p.dx < b->size().width && p.dy < b->size().height;
}

void ControlImpl::answerPress(std::function<void()> callback) {
  pressAnswer_ = std::move(callback);
  tk::Loop::current().scheduleMicrotask(life_.guard([this] { runPressAnswer(); }));
}

void ControlImpl::runPressAnswer() {
  std::function<void()> answer = std::move(pressAnswer_);
  pressAnswer_ = nullptr;
  if (answer && mounted()) answer();
}

void ControlImpl::onMove(const tk::PointerEvent& move) {
  if (pointerTakenBelow(move)) return;
  if (menuClosingPointers_.count(move.pointer) != 0) return;
  cancelHover();
  maybeSendDragDetect(move);
  sendDragMove(*stateModel(), pointAt(heldLocal(move)), move);
}

void ControlImpl::onRelease(const tk::PointerEvent& release) {
  runPressAnswer();
  if (pointerTakenBelow(release)) return;
  forgetDragDetect(release.pointer);
  const tk::Offset local = heldLocal(release);
  releasePointer(release);
  if (menuClosingPointers_.erase(release.pointer) != 0) return;
  VEvent up = pointAt(local);
  up.button = lastButton_;
  up.count = std::max<std::int64_t>(1, clickCount_);
  up.stateMask = swtStateMask(true, release.buttons);
  WidgetSwt::sendEvent(*stateModel(), control_channel::kMouseUp, &up);
  if (mounted() && release.kind == tk::PointerDeviceKind::mouse && isOverSelf(release))
    restartHover(*stateModel(), pointAt(local), release.position);
}

void ControlImpl::onCancel(const tk::PointerEvent& cancel) {
  forgetDragDetect(cancel.pointer);
  releasePointer(cancel);
  menuClosingPointers_.erase(cancel.pointer);
}

// ---- drag detect ----

void ControlImpl::maybeSendDragDetect(const tk::PointerEvent& move) {
  if (dragDetectSent_) return;
  if (move.pointer != pressedPointer_ || !detectsDragOnMove()) return;
  const VControl& model = controlModel();
  if (model.dragDetect == false || model.dragSource == true) return;
  if (!pressLocal_) return;
  if (distance(move.localPosition(), *pressLocal_) < 4) return;
  dragDetectSent_ = true;
  VEvent detect = pointAt(*pressLocal_);
  detect.button = lastButton_;
  detect.stateMask = swtStateMask(false, move.buttons);
  WidgetSwt::sendEvent(model, control_channel::kDragDetect, &detect);
}

VEvent ControlImpl::dragDetectPayload() const {
  VEvent e = pointAt(pressLocal_.value_or(crossingLocal_.value_or(tk::Offset{})));
  e.button = lastButton_;
  e.stateMask = swtStateMask(false, 0);
  return e;
}

// ---- move pacing ----

VEvent& ControlImpl::moveEvent(std::int64_t x, std::int64_t y) {
  if (!hoverMoveEvent_) hoverMoveEvent_.emplace();
  hoverMoveEvent_->x = x;
  hoverMoveEvent_->y = y;
  return *hoverMoveEvent_;
}

tk::Micros ControlImpl::moveWindowMicros() const {
  return std::clamp<tk::Micros>(FrameInterval::micros() * 9 / 10, 4'000, 15'000);
}

void ControlImpl::sendThrottledMouseMove(const VWidget& model, VEvent& event, std::int64_t buttons) {
  HoverExclusivityArbiter::instance().flushPending();
  event.stateMask = moveStateMask(buttons);
  const tk::Micros now = nowMicros();
  const tk::Micros wait = std::max(lastMoveSentMicros_ + moveWindowMicros() - now, MoveFlow::waitMicros(now));
  if (wait < 1) {
    sendMouseMove(model, event);
    return;
  }
  heldMoveModel_ = stateModel();
  heldMoveEvent_ = event;
  PendingMove::holdFor(
      this, [this] { sendHeldMove(); }, wait);
}

void ControlImpl::sendDragMove(const VWidget& model, VEvent event, const tk::PointerEvent& move) {
  perfCount("Move.drag");
  if (awaitingDragStart_ && dragStartVerdict_ == true) return;
  const std::pair<std::int64_t, std::int64_t> p{swtRound(move.position.dx), swtRound(move.position.dy)};
  if (lastDragPosition_ == p) return;
  lastDragPosition_ = p;
  event.stateMask = moveStateMask(move.buttons);
  if (awaitingDragStart_ && !dragStartVerdict_) {
    movesHeldForDragStart_.push_back(std::move(event));
    return;
  }
  const tk::Micros wait = MoveFlow::waitMicros(nowMicros());
  if (wait < 1) {
    sendMouseMove(model, event);
    return;
  }
  perfCount("Move.hold");
  heldMoveModel_ = stateModel();
  heldMoveEvent_ = std::move(event);
  PendingMove::holdFor(
      this, [this] { sendHeldMove(); }, wait);
}

void ControlImpl::sendHeldMove() {
  if (!heldMoveModel_ || !heldMoveEvent_) return;
  const std::shared_ptr<VWidget> model = std::move(heldMoveModel_);
  const VEvent event = std::move(*heldMoveEvent_);
  heldMoveModel_.reset();
  heldMoveEvent_.reset();
  sendMouseMove(*model, event);
}

void ControlImpl::sendMouseMove(const VWidget& model, const VEvent& event) {
  perfCount("Move.send");
  const tk::Micros now = nowMicros();
  lastMoveSentMicros_ = now;
  MoveFlow::sent(now);
  WidgetSwt::sendEvent(model, control_channel::kMouseMove, &event);
  RoundTripTiming::trace();
}

// ---- hover ----

const std::shared_ptr<ControlPointerCallbacks>& ControlImpl::pointerCallbacks() {
  if (!pointerCallbacks_) {
    pointerCallbacks_ = std::make_shared<ControlPointerCallbacks>();
    pointerCallbacks_->owner = this;
  }
  return pointerCallbacks_;
}

void ControlImpl::onSignal(const tk::PointerEvent& event) {
  if (forwardsWheelFromWrap()) reportWheel(event, event.localPosition());
}

void ControlImpl::onPanZoomUpdate(const tk::PointerEvent& update) {
  if (!forwardsWheelFromWrap()) return;
  if (!wheelKeptBelow(update))
    wheel_input::panAsScroll(update,
                             [this](const tk::PointerEvent& scroll) { reportWheel(scroll, scroll.localPosition()); });
  if (keepsWheel()) markWheelKept(update);
}

void ControlImpl::onRegionEnter(const tk::PointerEvent& event) {
  pointerPosition_ = event.position;
  crossPointer(event, regionDepth_, true);
}

void ControlImpl::onRegionExit(const tk::PointerEvent& event) {
  cancelHover();
  removeTooltip();
  crossPointer(event, regionDepth_, false);
}

void ControlImpl::onRegionHover(const tk::PointerEvent& event) {
  if (pointerTakenBelow(event)) return;
  const tk::Offset local = event.localPosition();
  VEvent& move = moveEvent(swtRound(local.dx), swtRound(local.dy));
  removeTooltip();
  const std::shared_ptr<VWidget> model = stateModel();
  sendThrottledMouseMove(*model, move, event.buttons);
  restartHover(*model, move, event.position);
}

tk::WidgetPtr ControlImpl::pointerChrome(tk::WidgetPtr child, int depth) {
  regionDepth_ = depth;
  return tk::make<ControlPointer>(pointerCallbacks(), std::move(child));
}

void ControlImpl::crossPointer(const tk::PointerEvent& event, int depth, bool isActive) {
  crossingLocal_ = event.localPosition();
  HoverExclusivityArbiter& arbiter = HoverExclusivityArbiter::instance();
  // The arbiter only ever calls back controls that reported a crossing.
  if (!hoverRegistered_) {
    hoverRegistered_ = true;
    arbiter.registerControl(this, life_.guard([this](bool entered) { onCrossing(entered); }),
                            life_.guard([this] { cancelHover(); }));
  }
  arbiter.setActive(this, depth, isActive, event.position);
}

void ControlImpl::onCrossing(bool entered) {
  if (!mounted()) return;
  const std::optional<tk::Offset>& position = HoverExclusivityArbiter::instance().position();
  std::optional<tk::Offset> local = position ? toLocal(*position) : std::nullopt;
  if (!local) local = crossingLocal_;
  std::optional<VEvent> event;
  if (local) {
    event = pointAt(*local);
    event->stateMask = moveStateMask(0);
  }
  const std::shared_ptr<VWidget> model = stateModel();
  if (entered) {
    WidgetSwt::sendEvent(*model, control_channel::kMouseEnter, event ? &*event : nullptr);
    if (event) resetHoverTimer(*model, *event);
  } else {
    cancelHover();
    WidgetSwt::sendEvent(*model, control_channel::kMouseExit, event ? &*event : nullptr);
  }
}

void ControlImpl::restartHover(const VWidget& model, const VEvent& event, tk::Offset globalPosition) {
  pointerPosition_ = globalPosition;
  resetHoverTimer(model, event);
}

void ControlImpl::resetHoverTimer(const VWidget& /*model*/, const VEvent& event) {
  cancelHover();
  const tk::Micros delay = std::chrono::duration_cast<std::chrono::microseconds>(hoverDelay()).count();
  hoverTimer_ = tk::Loop::current().startTimer(delay, life_.guard([this, event] {
    if (!mounted()) return;
    WidgetSwt::sendEvent(*stateModel(), control_channel::kMouseHover, &event);
    showTooltipAtPointer();
  }));
}

void ControlImpl::showTooltipAtPointer() {
  const std::optional<std::u16string>& text = controlModel().toolTipText;
  if (!pointerPosition_ || !text || text->empty() || !mounted()) return;
  ControlOverlayState* overlay = ControlOverlayState::of(context());
  if (overlay == nullptr) return;
  removeTooltip();
  tk::Offset at = *pointerPosition_;
  if (auto* overlayBox = dynamic_cast<tk::RenderBox*>(overlay->context().renderObject())) {
    if (const auto inverse = overlayBox->getTransformTo(nullptr).invert()) at = inverse->mapPoint(at);
  }
  tooltipEntry_ = overlay->insert(pointerTooltip(*text, at, offersTooltipCard()));
  tooltipOverlay_ = overlay->weak_from_this();
}

void ControlImpl::removeTooltip() {
  if (!tooltipEntry_) return;
  if (const auto overlay = tooltipOverlay_.lock(); overlay && overlay->mounted())
    static_cast<ControlOverlayState&>(*overlay).remove(*tooltipEntry_);
  tooltipEntry_.reset();
  tooltipOverlay_.reset();
}

void ControlImpl::cancelHover() {
  if (hoverTimer_) hoverTimer_->cancel();
  hoverTimer_.reset();
}

// ---- wheel ----

void ControlImpl::reportWheel(const tk::PointerEvent& event, tk::Offset localPosition) {
  if (event.type != tk::PointerEventType::scroll) return;
  if (wheelKeptBelow(event)) return;
  const std::shared_ptr<VWidget> model = stateModel();
  for (VEvent& wheel : wheel_input::wheelEvents(event, &wheelGesture_, moveStateMask(0))) {
    wheel.x = swtRound(localPosition.dx);
    wheel.y = swtRound(localPosition.dy);
    WidgetSwt::sendEvent(*model, control_channel::kMouseWheel, &wheel);
  }
  if (keepsWheel()) markWheelKept(event);
}

void ControlImpl::markWheelKept(const tk::PointerEvent& event) {
  ControlGlobals& g = globals();
  g.keptWheel = g.panScrollSource ? g.panScrollSource : event.originalPtr();
}

bool ControlImpl::wheelKeptBelow(const tk::PointerEvent& event) {
  const ControlGlobals& g = globals();
  return sameEvent(g.keptWheel, event) || (g.panScrollSource && g.panScrollSource == g.keptWheel);
}

void wheel_input::panAsScroll(const tk::PointerEvent& update,
                              const std::function<void(const tk::PointerEvent&)>& callback) {
  const tk::Offset delta{-update.panDelta.dx, -update.panDelta.dy};
  if (delta.dx == 0 && delta.dy == 0) return;
  ControlGlobals& g = globals();
  tk::PointerEventData data;
  data.type = tk::PointerEventType::scroll;
  data.timeStamp = update.timeStamp;
  data.kind = update.kind;
  data.device = update.device;
  data.viewId = update.viewId;
  data.position = update.position;
  data.scrollDelta = delta;
  const tk::PointerEventPtr scroll = tk::PointerEvent::make(data)->transformed(update.transform());
  g.panScrollSource = update.originalPtr();
  struct Clear {
    ControlGlobals& g;
    ~Clear() { g.panScrollSource.reset(); }
  } clear{g};
  callback(*scroll);
}

// ---- context menus ----

tk::WidgetPtr ControlImpl::applyMenu(tk::WidgetPtr child) {
  const std::shared_ptr<VMenu>& menu = controlModel().menu;
  if (!menu) return child;
  std::vector<tk::WidgetPtr> layers{std::move(child)};
  tk::WidgetPtr hosted = contextMenuFor(menu);
  for (const auto& [key, closing] : closingMenus_) layers.push_back(closing);
  layers.push_back(std::move(hosted));
  tk::WidgetPtr stack =
      tk::make<tk::Stack>(std::move(layers), tk::Alignment::topLeft(), tk::StackFit::loose, tk::Clip::hardEdge);
  // Control+click stays an ordinary click here; only the secondary tap opens the menu directly.
  tk::GestureDetector::Callbacks taps;
  taps.onSecondaryTapUp = life_.guard([this](const tk::TapUpDetails& up) { openMenuAt(up.localPosition); });
  tk::WidgetPtr tapped =
      tk::make<tk::GestureDetector>(std::move(taps), std::move(stack), tk::HitTestBehavior::translucent);
  tk::Listener::Callbacks presses;
  presses.onPointerDown = life_.guard([this](const tk::PointerEvent& press) { onMenuPress(press); });
  presses.onPointerUp = life_.guard([this](const tk::PointerEvent& release) { onMenuRelease(release); });
  presses.onPointerCancel = life_.guard([this](const tk::PointerEvent& cancel) {
    if (menuReleaseCandidate_ && menuReleaseCandidate_->second == cancel.pointer) menuReleaseCandidate_.reset();
  });
  return tk::make<tk::Listener>(std::move(presses), std::move(tapped), tk::HitTestBehavior::translucent);
}

tk::WidgetPtr ControlImpl::contextMenuFor(const std::shared_ptr<VMenu>& menu) {
  // The menu's live element is kept while the menu's key stays, so that its
  // state survives rebuilds.
  const std::int64_t key = VRegistry::keyOf(*menu);
  if (hostedMenu_ && hostedMenu_->first == key) return hostedMenu_->second;
  // Made with the first menu: most controls never get one.
  if (!menuKey_) menuKey_ = std::make_shared<const tk::GlobalKey>();
  if (hostedMenu_) {
    // A replaced menu that is open or opening stays until it reports that it closed.
    auto* old = menuKey_->currentStateAs<MenuImpl>();
    if (old != nullptr && old->presentsPopup()) {
      closingMenus_.emplace_back(menuKey_, hostedMenu_->second);
      menuKey_ = std::make_shared<const tk::GlobalKey>();
    }
  }
  const tk::GlobalKeyPtr menuKey = menuKey_;
  auto onClosed = [this, menuKey, watch = life_.watch()] {
    if (watch.alive()) forgetClosingMenu(menuKey);
  };
  hostedMenu_.emplace(key, tk::make<HostedContextMenu>(std::move(onClosed), tk::make<MenuSwt>(menu, menuKey),
                                                       tk::make<tk::ObjectKey>(menuKey)));
  return hostedMenu_->second;
}

void ControlImpl::forgetClosingMenu(const tk::GlobalKeyPtr& key) {
  const auto kept = [&key](const auto& entry) { return entry.first == key; };
  if (std::none_of(closingMenus_.begin(), closingMenus_.end(), kept)) return;
  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  binding.addPostFrameCallback(life_.guard([this, key](tk::Micros) {
    if (!mounted()) return;
    rebuildWith([&] { std::erase_if(closingMenus_, [&key](const auto& entry) { return entry.first == key; }); });
  }));
  binding.scheduleFrame();
}

bool ControlImpl::claimMenuRelease(const tk::PointerEvent& release) {
  ControlGlobals& g = globals();
  if (sameEvent(g.claimedMenuRelease, release)) return false;
  g.claimedMenuRelease = release.originalPtr();
  return true;
}

void ControlImpl::onMenuPress(const tk::PointerEvent& press) {
  menuPressSeen_ = press.originalPtr();
  const OpenMenus* menus = tk::EngineContext::current().find<OpenMenus>();
  if (press.buttons == tk::kSecondaryButton && menus != nullptr && menus->anyOpen()) {
    menuReleaseCandidate_.emplace(press.position, press.pointer);
  } else {
    menuReleaseCandidate_.reset();
  }
}

void ControlImpl::onMenuRelease(const tk::PointerEvent& release) {
  if (!menuReleaseCandidate_ || menuReleaseCandidate_->second != release.pointer) return;
  const tk::Offset pressedAt = menuReleaseCandidate_->first;
  menuReleaseCandidate_.reset();
  // The press closed a menu instead of tapping; its release opens this one.
  if (distance(release.position, pressedAt) <= 18 && claimMenuRelease(release)) openMenuAt(release.localPosition());
}

void ControlImpl::openMenuAt(tk::Offset local) {
  // Only for a press this control took itself, and not one its MenuDetect answers.
  if (!pressTaken_ || pressTaken_ != menuPressSeen_) return;
  if (menuDetectPointer_ == pressTaken_->pointer) return;
  if (auto* menu = menuKey_ ? menuKey_->currentStateAs<MenuImpl>() : nullptr) menu->openContextMenuAt(local);
}

void ControlImpl::handleMenuDetect(const tk::PointerEvent& press) {
  if (!forwardsMouseDownOf(press)) return;
  withholdContextMenu(press.position, press.pointer);
  VEvent detect = pointAt(press.localPosition());
  WidgetSwt::sendEvent(*stateModel(), control_channel::kMenuDetect, &detect);
}

void ControlImpl::withholdContextMenu(tk::Offset globalPosition, std::int64_t pointer) {
  menuDetectPointer_ = pointer;
  const VWidget& model = *stateModel();
  MenuDetectGate::withhold(
      model.wireType(), model.id, life_.guard([this, globalPosition] {
        tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
        binding.addPostFrameCallback(life_.guard([this, globalPosition](tk::Micros) {
          if (mounted()) openContextMenu(globalPosition);
        }));
        binding.scheduleFrame();
      }),
      [this, watch = life_.watch()] { return watch.alive() && mounted() && controlModel().menu != nullptr; });
}

void ControlImpl::openContextMenu(tk::Offset globalPosition) {
  auto* menu = menuKey_ ? menuKey_->currentStateAs<MenuImpl>() : nullptr;
  if (menu == nullptr || !menu->mounted()) return;
  tk::Offset local = globalPosition;
  if (const tk::RenderObject* box = menu->context().renderObject(); box != nullptr && box->attached()) {
    if (const auto inverse = box->getTransformTo(nullptr).invert()) local = inverse->mapPoint(globalPosition);
  }
  menu->openContextMenuAt(local);
}

}  // namespace kestrel
