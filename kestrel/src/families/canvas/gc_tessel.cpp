/*
 * Holds the state of a GC widget: it owns the drawer, builds the picture from the drawer's scene
 * and carries notices between the drawer and the control or owner-drawn row above. On mounting,
 * the drawer gets the model of an earlier GC with the same id if there is one, and in a row also
 * the shapes kept for it. A commit rebuilds the widget and then tells the owner that drawing is
 * there. The callbacks given away hold weak references and check that the state is mounted, since
 * they may run after the widget is gone. On disposal the model, and for a live row the shapes, go
 * to stores kept per engine.
 */
#include "kestrel/src/families/canvas/gc_tessel.h"

#include <list>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/controls/control_tessel.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/families/canvas/canvas_tessel.h"
#include "kestrel/src/families/canvas/owner_drawn_row.h"
#include "kestrel/src/gc/gc_scene_view.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/canvas_theme_extension.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {

namespace {

// The GC states of disposed widgets by id, the newest last.
struct StatesLeft {
  // The list gives the order for dropping the oldest, and the map points into it. List iterators
  // stay valid while other entries come and go, but an entry must leave both containers together.
  std::list<std::pair<std::int64_t, std::shared_ptr<VGC>>> order;
  std::unordered_map<std::int64_t, decltype(order)::iterator> byId;

  void put(std::int64_t id, std::shared_ptr<VGC> state) {
    // An id already present is removed first, so it moves to the newest end and does not cost
    // another entry its place: a full store of 1024 falls to 1023 and nothing is dropped.
    if (const auto it = byId.find(id); it != byId.end()) {
      order.erase(it->second);
      byId.erase(it);
    }
    if (order.size() >= GCImpl::kStatesLeft) {
      byId.erase(order.front().first);
      order.pop_front();
    }
    order.emplace_back(id, std::move(state));
    byId[id] = std::prev(order.end());
  }
  // A state is handed out once and then forgotten; an unknown id gives null.
  std::shared_ptr<VGC> take(std::int64_t id) {
    const auto it = byId.find(id);
    if (it == byId.end()) return nullptr;
    auto state = std::move(it->second->second);
    order.erase(it->second);
    byId.erase(it);
    return state;
  }
  static StatesLeft& current() { return tk::EngineContext::current().get<StatesLeft>(); }
};

}  // namespace

std::size_t GCImpl::statesLeftCount() { return StatesLeft::current().order.size(); }

void GCImpl::initState() {
  WidgetSwtStateOf<GCSwt, VGC>::initState();
  const std::int64_t id = state().id;
  std::shared_ptr<VGC> gcState;
  // A replacement can mount before the widget it replaces is disposed, so a drawer still live for
  // the id is asked first, then the states left behind, and the widget's own model comes last.
  if (GCDrawer* before = GCDrawer::live(id)) gcState = before->model();
  if (!gcState) gcState = StatesLeft::current().take(id);
  if (!gcState) gcState = stateShared();
  std::optional<ShapeList> kept;
  OwnerDrawnRowOverlayState* row = ownerDrawnRow();
  // Asked before the drawer is made, because takePainting discards the kept shapes while fresh
  // drawing is still held for the id, and the new drawer takes that drawing up.
  if (row != nullptr) kept = OwnerDrawnRowOverlay::takePainting(id);
  drawer_ = GCDrawer::embedded(std::move(gcState));
  if (kept) drawer_->adoptShapes(std::move(*kept));
  if (row != nullptr) connectRow(*row);
  std::weak_ptr<tk::State> weak = weak_from_this();
  // Wraps a member function so that the drawer may call it at any time: the drawer is shared with
  // the scene widget and may outlive this state, in which case the call does nothing.
  const auto guarded = [weak](void (GCImpl::*step)()) {
    return [weak, step] {
      const auto self = weak.lock();
      if (self && self->mounted()) (static_cast<GCImpl&>(*self).*step)();
    };
  };
  drawer_->setOnCommit(guarded(&GCImpl::onShapesUpdated));
  drawer_->setOnFullRepaintWanted(guarded(&GCImpl::requestFullRepaintFromParent));
  // Put off until after the frame, so the owner hears of the GC only once the tree around it is
  // built.
  afterFrame(&GCImpl::notifyParentGCSubscribed);
}

void GCImpl::dispose() {
  if (drawer_) {
    const std::int64_t id = drawer_->id();
    // If another drawer is already live for the id, nothing is left behind, as an entry stored now
    // would hand this older model to some later widget.
    if (GCDrawer::live(id) == drawer_.get()) {
      StatesLeft::current().put(id, drawer_->model());
      // Shapes are kept only for a row that has some and still exists in the registry. The
      // remembered answer is used here, so disposal does not search the ancestors.
      if (inOwnerDrawnRow_.value_or(false) && !drawer_->scene().shapes().empty() && OwnerDrawnRowOverlay::isLiveRow(id))
        OwnerDrawnRowOverlay::keepPainting(id, drawer_->releaseShapes());
    }
    drawer_->dispose();
  }
  WidgetSwtStateOf<GCSwt, VGC>::dispose();
}

void GCImpl::setValue(const VWidget& current) {
  // A value for the GC counts as painting even if it brings no shape; hasPainted reads this flag.
  valueSeen_ = true;
  WidgetSwtStateOf<GCSwt, VGC>::setValue(current);
}

void GCImpl::extraSetState() { afterFrame(&GCImpl::notifyParentGCReady); }

void GCImpl::afterFrame(void (GCImpl::*step)()) {
  std::weak_ptr<tk::State> weak = weak_from_this();
  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  binding.addPostFrameCallback([weak, step](tk::Micros) {
    const auto self = weak.lock();
    if (self && self->mounted()) (static_cast<GCImpl&>(*self).*step)();
  });
  // A post-frame callback waits for a frame to end, and none may be due, so one is asked for.
  binding.scheduleFrame();
}

tk::WidgetPtr GCImpl::build(tk::BuildContext& context) {
  if (const auto theme = Theme::maybeOf(context)) {
    drawer_->syncTheme(theme->extensions.share<CanvasThemeExtension>());
    drawer_->setDark(theme->dark);
  }
  static const auto none = std::make_shared<const ShapeList>();
  // With no shapes the ground stays transparent, so an empty GC does not cover what lies beneath
  // it.
  const tk::Color ground = drawer_->scene().shapes().empty() ? tk::colors::transparent : canvasBg();
  return tk::make<GcScene>(drawer_, drawer_->scene().generation(), none, ground, bounds());
}

// ---- the own canvas ----

CanvasImpl* GCImpl::ownCanvas() {
  // Gives null unless the canvas in scope is mounted, is exactly a CanvasSwt and has the same id
  // as this GC. Without it canvasBg falls back to transparent and bounds to 64 by 64.
  CanvasImpl* canvas = CanvasGcScope::of(context());
  if (canvas == nullptr || !canvas->mounted()) return nullptr;
  // Only a plain Canvas: the families built on one paint their own ground.
  const tk::Widget& widget = canvas->widgetBase();
  if (typeid(widget) != typeid(CanvasSwt) || canvas->stateModel()->id != state().id) return nullptr;
  return canvas;
}

tk::Color GCImpl::canvasBg() {
  CanvasImpl* canvas = ownCanvas();
  if (canvas == nullptr) return tk::colors::transparent;
  const VCanvas& model = canvas->canvasModel();
  // A canvas with neither a ground nor an image of its own lets the parent's image show through.
  // An unset hasOwnBackground counts as having none. Past this test, a background from the scope
  // goes before the canvas's own ground.
  if (model.hasOwnBackground != true && !model.backgroundImage() &&
      ParentBackgroundScope::peekBackgroundImageOf(context()))
    return tk::colors::transparent;
  if (const auto parent = ParentBackgroundScope::backgroundOf(context())) return *parent;
  return canvas->ownGround().value_or(tk::colors::transparent);
}

tk::Size GCImpl::bounds() {
  if (CanvasImpl* canvas = ownCanvas()) return canvas->getBounds();
  return {64, 64};
}

// ---- notices ----

OwnerDrawnRowOverlayState* GCImpl::ownerDrawnRow() {
  // The answer is worked out once, at the first call. The keys must be the same object, so a GC
  // that merely lies somewhere inside a row's content does not pass for the row's own.
  if (!inOwnerDrawnRow_) {
    auto* row = context().findAncestorStateOfType<OwnerDrawnRowOverlayState>();
    inOwnerDrawnRow_ = row != nullptr && widget().key() && row->gcKey().get() == widget().key().get();
  }
  // Only the yes or no is remembered; the row state is looked up on each call, so no pointer to it
  // can go stale.
  return *inOwnerDrawnRow_ ? context().findAncestorStateOfType<OwnerDrawnRowOverlayState>() : nullptr;
}

bool GCImpl::hasPainted() const { return valueSeen_ || !drawer_->scene().shapes().empty(); }

void GCImpl::onShapesUpdated() {
  setState();
  if (OwnerDrawnRowOverlayState* row = ownerDrawnRow()) {
    if (const auto fill = row->rowFill()) fill->painted(state().id);
    // Between frames a row shows without waiting for one.
    if (!tk::WidgetsBinding::instance().inFrame()) {
      notifyParentGCReady();
      return;
    }
  }
  // Several commits before the end of a frame share one notice: three in a row queue a single
  // callback.
  if (readyNoticeQueued_) return;
  readyNoticeQueued_ = true;
  std::weak_ptr<tk::State> weak = weak_from_this();
  tk::WidgetsBinding::instance().addPostFrameCallback([weak](tk::Micros) {
    const auto self = weak.lock();
    if (!self) return;
    auto& gc = static_cast<GCImpl&>(*self);
    // Cleared before the notice goes out, so a commit caused by the notice can queue the next one.
    gc.readyNoticeQueued_ = false;
    if (gc.mounted()) gc.notifyParentGCReady();
  });
}

namespace {

// The first control state above whose GC overlay this widget is.
WidgetSwtState* overlayOwner(tk::BuildContext& context, const tk::KeyPtr& key) {
  WidgetSwtState* found = nullptr;
  context.visitAncestors([&](tk::Element& e) {
    auto* element = dynamic_cast<tk::StatefulElement*>(&e);
    auto* state = element ? dynamic_cast<WidgetSwtState*>(&element->state()) : nullptr;
    // The walk goes on while the visitor returns true and so ends at the nearest match. A GC
    // without a key matches no owner.
    if (state != nullptr && key && state->gcKey.get() == key.get()) found = state;
    return found == nullptr;
  });
  return found;
}

}  // namespace

void GCImpl::notifyParentGCReady() {
  if (OwnerDrawnRowOverlayState* row = ownerDrawnRow()) {
    if (hasPainted()) row->onGCReady();
    return;
  }
  WidgetSwtState* owner = overlayOwner(context(), widget().key());
  if (owner == nullptr) return;
  if (hasPainted()) owner->notifyGCReady(stateShared());
  // Connected even when nothing is painted yet, so the drawer can already read the control's
  // colours for its first shapes.
  connectControl(*owner);
}

void GCImpl::notifyParentGCSubscribed() {
  if (OwnerDrawnRowOverlayState* row = ownerDrawnRow()) {
    row->onGCSubscribed();
    return;
  }
  WidgetSwtState* owner = overlayOwner(context(), widget().key());
  if (owner == nullptr) return;
  connectControl(*owner);
  // A plain composite keeps its GC offstage until the host draws on it, and
  // asks for no paint of its own.
  const bool plainComposite = dynamic_cast<CompositeImpl*>(owner) && !dynamic_cast<CanvasImpl*>(owner);
  if (auto* control = dynamic_cast<ControlImpl*>(owner); control && !plainComposite) control->onGCOverlaySubscribed();
}

namespace {

// The live state behind a weak reference, as its own type.
template <class S>
S* alive(const std::weak_ptr<tk::State>& weak) {
  // The cast is unchecked, so S must be a type the referenced state really has. The lock ends on
  // return, so the pointer is for immediate use and must not be stored.
  const auto state = weak.lock();
  return state && state->mounted() ? static_cast<S*>(state.get()) : nullptr;
}

}  // namespace

void GCImpl::connectRow(OwnerDrawnRowOverlayState& row) {
  std::weak_ptr<tk::State> weak = row.weak_from_this();
  using Row = OwnerDrawnRowOverlayState;
  // The drawer gets functions rather than values, so each read sees what the row shows at that
  // moment, and a row that is gone reads as having no colours.
  drawer_->setRowColors({
      .textGround = [weak]() -> std::optional<RowTextGround> {
        Row* r = alive<Row>(weak);
        return r ? r->textGround() : std::nullopt;
      },
      .rowFill = [weak]() -> std::shared_ptr<OwnerDrawnRowFill> {
        Row* r = alive<Row>(weak);
        return r ? r->rowFill() : nullptr;
      },
      .background = [weak]() -> std::optional<tk::Color> {
        Row* r = alive<Row>(weak);
        return r ? r->background() : std::nullopt;
      },
      .selected = [weak]() -> bool {
        Row* r = alive<Row>(weak);
        return r != nullptr && r->selected();
      },
  });
}

void GCImpl::connectControl(WidgetSwtState& owner) {
  drawer_->setControl(owner.weak_from_this());
  // An owner that is not a control is still set on the drawer but gives no colours. This test also
  // makes the unchecked casts to ControlImpl in the functions below valid.
  if (dynamic_cast<ControlImpl*>(&owner) == nullptr) return;
  std::weak_ptr<tk::State> weak = owner.weak_from_this();
  drawer_->setControlColors({
      .swtGround = [weak]() -> std::shared_ptr<VColor> {
        auto* control = alive<ControlImpl>(weak);
        return control ? control->controlModel().background : nullptr;
      },
      .paintedGround = [weak]() -> std::optional<tk::Color> {
        // A dynamic_cast of null gives null, so a vanished control and one that is not a composite
        // both end in no ground.
        auto* composite = dynamic_cast<CompositeImpl*>(alive<ControlImpl>(weak));
        return composite ? composite->paintedGround() : std::nullopt;
      },
      .paintsAppBackground = [weak]() -> bool {
        auto* control = alive<ControlImpl>(weak);
        return control != nullptr &&
               widget_utils::paintsAppBackground(&control->context(), control->controlModel().background.get());
      },
      .parentBackgroundImage = [weak]() -> std::shared_ptr<VImage> {
        auto* control = alive<ControlImpl>(weak);
        return control ? ParentBackgroundScope::peekBackgroundImageOf(control->context()) : nullptr;
      },
      .parentBackground = [weak]() -> std::optional<tk::Color> {
        auto* control = alive<ControlImpl>(weak);
        if (control == nullptr) return std::nullopt;
        // Read while drawing, outside a build: no dependency is taken.
        tk::BuildContext& context = control->context();
        const auto* scope = context.getInheritedWidgetOfExactType<ParentBackgroundScope>();
        if (scope != nullptr && scope->background) return scope->background;
        // Where no scope supplies a background, the surface colour of the theme stands in.
        if (const auto* theme = context.getInheritedWidgetOfExactType<Theme>()) return theme->data().scheme.surface();
        return std::nullopt;
      },
  });
}

void GCImpl::requestFullRepaintFromParent() {
  if (auto* control = context().findAncestorStateOfType<ControlImpl>()) control->requestFullRepaint();
}

}  // namespace kestrel
