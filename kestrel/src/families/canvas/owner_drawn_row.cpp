/*
 * Shows the drawing a host makes for single tree or table rows and keeps track of which rows have
 * any. Each overlay state builds a GC widget that stays offstage until there is drawing; once that
 * GC listens, the state asks for a paint, and the requests of one turn leave as one event per
 * control. The first drawing brings the overlay onstage, counts the row as shown and rebuilds the
 * owner. Shapes of disposed overlays wait in a bounded store until a new overlay takes them, their
 * row is gone or newer ones displace them. One Rows object per engine holds all of this.
 */
#include "kestrel/src/families/canvas/owner_drawn_row.h"

#include <algorithm>
#include <list>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/controls/control_tessel.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {

namespace {

// The engine's bookkeeping of owner-drawn rows.
struct Rows {
  // The number of counted overlays per row id. Two can overlap for the same row, for instance
  // while one replaces the other, so a plain flag would be cleared too early.
  std::unordered_map<std::int64_t, int> shown;
  std::list<std::pair<std::int64_t, ShapeList>> kept;  // oldest first
  std::vector<OwnerDrawnRowOverlay::ShownListener> listeners;
  bool forgetsGone = false;
  VRegistry::GoneListener gone;
  // Pending paint requests per control, rows in the order they came.
  std::vector<std::pair<std::weak_ptr<tk::State>, std::vector<std::pair<std::int64_t, tk::Color>>>> pending;

  static Rows& current() { return tk::EngineContext::current().get<Rows>(); }

  void tell(std::int64_t rowId) {
    const auto listeners = this->listeners;  // a listener may remove itself
    for (const auto& l : listeners) (*l)(rowId);
  }
  std::list<std::pair<std::int64_t, ShapeList>>::iterator keptOf(std::int64_t rowId) {
    return std::find_if(kept.begin(), kept.end(), [rowId](const auto& e) { return e.first == rowId; });
  }
  void forgetPainting(std::int64_t rowId) {
    const auto it = keptOf(rowId);
    if (it == kept.end()) return;
    kept.erase(it);  // its images go with the shapes
    // The listeners hear of it only if the kept painting was the last reason for isShown to say
    // yes.
    if (shown.count(rowId) == 0 && !VintraCommService::holdsWidgetOps(rowId)) tell(rowId);
  }
};

void flushRequests(const std::weak_ptr<tk::State>& control) {
  Rows& rows = Rows::current();
  const auto it = std::find_if(rows.pending.begin(), rows.pending.end(), [&](const auto& e) {
    // Two weak references that order neither way share one owner. This also works once the control
    // is gone, where comparing locked pointers would make all expired ones look alike.
    return !e.first.owner_before(control) && !control.owner_before(e.first);
  });
  if (it == rows.pending.end()) return;
  // The batch is taken out and its entry erased before anything is sent, so a request made
  // meanwhile opens a new entry with a flush of its own. If the control has gone by now, the batch
  // is dropped.
  const auto requests = std::move(it->second);
  rows.pending.erase(it);
  const auto state = control.lock();
  auto* owner = dynamic_cast<ControlImpl*>(state.get());
  if (requests.empty() || owner == nullptr || !owner->mounted()) return;
  std::vector<int64_t> list;
  list.reserve(requests.size() * 2);
  for (const auto& [rowId, color] : requests) {
    // Rows and colours alternate in one flat list, and the mask keeps the low 24 bits of the
    // colour: row 12 with 0xFF336699 adds 12 and 3368601, which is 0x336699.
    list.push_back(rowId);
    list.push_back(static_cast<int64_t>(color & 0xFFFFFF));
  }
  VEvent event;
  event.segments = std::move(list);
  WidgetSwt::sendEvent(*owner->stateModel(), channel::kPaintItemPaintItem, &event);
}

// One request per control and turn: the first of a turn schedules the flush.
void addRequest(ControlImpl& control, std::int64_t rowId, tk::Color color) {
  Rows& rows = Rows::current();
  // A weak reference, so a waiting request does not keep the control alive.
  std::weak_ptr<tk::State> key = control.weak_from_this();
  auto it = std::find_if(rows.pending.begin(), rows.pending.end(),
                         [&](const auto& e) { return !e.first.owner_before(key) && !key.owner_before(e.first); });
  if (it == rows.pending.end()) {
    rows.pending.emplace_back(key, std::vector<std::pair<std::int64_t, tk::Color>>{});
    it = std::prev(rows.pending.end());
    tk::Loop::current().scheduleMicrotask([key] { flushRequests(key); });
  }
  auto& entries = it->second;
  const auto same = std::find_if(entries.begin(), entries.end(), [rowId](const auto& e) { return e.first == rowId; });
  // A row asked for twice in a turn keeps its place and takes the later colour: requests for row
  // 5, row 6 and row 5 again send row 5 with its second colour, then row 6.
  if (same != entries.end())
    same->second = color;
  else
    entries.emplace_back(rowId, color);
}

}  // namespace

// ---- the registries ----

bool OwnerDrawnRowOverlay::isShown(std::int64_t rowId) {
  Rows& rows = Rows::current();
  // A row counts as shown while an overlay has drawing, while drawing for it is held, or while a
  // painting is kept. The last two bridge the time when no overlay is mounted.
  return rows.shown.count(rowId) != 0 || VintraCommService::holdsWidgetOps(rowId) ||
         rows.keptOf(rowId) != rows.kept.end();
}

void OwnerDrawnRowOverlay::addShownListener(const ShownListener& listener) {
  Rows::current().listeners.push_back(listener);
}

void OwnerDrawnRowOverlay::removeShownListener(const ShownListener& listener) {
  auto& l = Rows::current().listeners;
  l.erase(std::remove(l.begin(), l.end(), listener), l.end());
}

// The painting leaves the store in either case, even when held drawing makes it stale and the
// caller gets nothing.
std::optional<ShapeList> OwnerDrawnRowOverlay::takePainting(std::int64_t rowId) {
  Rows& rows = Rows::current();
  const auto it = rows.keptOf(rowId);
  if (it == rows.kept.end()) return std::nullopt;
  ShapeList shapes = std::move(it->second);
  rows.kept.erase(it);
  // Fresh drawing is on its way: the kept one is stale.
  if (VintraCommService::holdsWidgetOps(rowId)) return std::nullopt;
  return shapes;
}

void OwnerDrawnRowOverlay::keepPainting(std::int64_t rowId, ShapeList shapes) {
  Rows& rows = Rows::current();
  // The listener for vanished rows is registered with the first painting kept, and only once per
  // engine. It drops the painting of a row that no longer exists.
  if (!rows.forgetsGone) {
    rows.forgetsGone = true;
    rows.gone =
        std::make_shared<const std::function<void(int64_t)>>([](int64_t id) { Rows::current().forgetPainting(id); });
    VRegistry::instance().addGoneListener(rows.gone);
  }
  // An older painting of the same row goes first, so replacing it in a full store does not push
  // out another row's.
  if (const auto it = rows.keptOf(rowId); it != rows.kept.end()) rows.kept.erase(it);
  if (rows.kept.size() >= kKeptPaintings) rows.kept.pop_front();
  rows.kept.emplace_back(rowId, std::move(shapes));
}

bool OwnerDrawnRowOverlay::isLiveRow(std::int64_t rowId) {
  VRegistry& registry = VRegistry::instance();
  // An id alone does not tell whether the row belongs to a tree or a table, so both keys are
  // tried.
  return registry.valueAt(WidgetKey::of(type::kTreeItem, rowId)) != nullptr ||
         registry.valueAt(WidgetKey::of(type::kTableItem, rowId)) != nullptr;
}

std::size_t OwnerDrawnRowOverlay::keptPaintings() { return Rows::current().kept.size(); }

std::unique_ptr<tk::State> OwnerDrawnRowOverlay::createState() const {
  return std::make_unique<OwnerDrawnRowOverlayState>();
}

// ---- the state ----

void OwnerDrawnRowOverlayState::initState() {
  const std::int64_t rowId = widget().row.rowId;
  Rows& rows = Rows::current();
  // Held drawing is looked at first, because the GC then discards a kept painting. The row is
  // counted at once, but painted_ stays false and the overlay offstage until the GC reports.
  if (VintraCommService::holdsWidgetOps(rowId)) {
    count();
  } else if (rows.keptOf(rowId) != rows.kept.end()) {
    painted_ = true;  // the GC widget takes the painting over as it starts
    count();
  }
  listenTo(widget().row.rowFill);
}

void OwnerDrawnRowOverlayState::didUpdateWidget(const tk::StatefulWidget& oldWidget) {
  const auto& before = static_cast<const OwnerDrawnRowOverlay&>(oldWidget).row;
  const auto& now = widget().row;
  if (before.rowFill != now.rowFill) listenTo(now.rowFill);
  // Before the GC listens no request is made here, since onGCSubscribed sends one with the values
  // current by then.
  if (subscribed_ &&
      (before.rowColor != now.rowColor || before.rowHeight != now.rowHeight || before.rowFill != now.rowFill))
    request();
}

void OwnerDrawnRowOverlayState::dispose() {
  listenTo(nullptr);
  if (!counted_) return;
  Rows& rows = Rows::current();
  const std::int64_t rowId = widget().row.rowId;
  const auto it = rows.shown.find(rowId);
  // Only the last overlay of a row removes the entry and tells the listeners: a count of 2 falls
  // to 1 in silence, and the next disposal reports the row.
  if (it == rows.shown.end() || it->second <= 1) {
    if (it != rows.shown.end()) rows.shown.erase(it);
    rows.tell(rowId);
  } else {
    --it->second;
  }
}

void OwnerDrawnRowOverlayState::listenTo(const std::shared_ptr<OwnerDrawnRowFill>& fill) {
  // The old listener is removed first, so a replaced fill can no longer trigger requests. Passing
  // null only stops listening, as dispose does.
  if (listened_ && fillListener_) listened_->removeListener(*fillListener_);
  fillListener_.reset();
  listened_ = fill;
  if (!fill) return;
  std::weak_ptr<tk::State> weak = weak_from_this();
  fillListener_ = fill->addListener([weak] {
    const auto self = weak.lock();
    auto* state = static_cast<OwnerDrawnRowOverlayState*>(self.get());
    if (state && state->mounted() && state->subscribed_) state->request();
  });
}

tk::WidgetPtr OwnerDrawnRowOverlayState::build(tk::BuildContext&) {
  auto gc = std::make_shared<VGC>();
  gc->widgetName = "GC";
  gc->id = widget().row.rowId;
  // The GC takes the row's id, so the host's drawing for the row reaches it. GCImpl compares the
  // key with gcKey() to recognise this overlay as its own.
  tk::WidgetPtr drawing = tk::make<GCSwt>(std::move(gc), gcKey_);
  if (widget().row.clip) drawing = tk::make<tk::ClipRect>(std::move(drawing));
  // Offstage the GC is still built and can listen and receive drawing; it is only not shown.
  if (!painted_) return tk::make<tk::Offstage>(std::move(drawing));
  return tk::make<tk::IgnorePointer>(std::move(drawing));
}

void OwnerDrawnRowOverlayState::count() {
  if (counted_) return;
  counted_ = true;
  Rows& rows = Rows::current();
  const std::int64_t rowId = widget().row.rowId;
  // A missing entry starts at 0, so the listeners hear of the first overlay of a row and not of
  // further ones.
  if (rows.shown[rowId]++ == 0) rows.tell(rowId);
}

void OwnerDrawnRowOverlayState::request() {
  if (auto* control = context().findAncestorStateOfType<ControlImpl>())
    addRequest(*control, widget().row.rowId, widget().row.rowColor);
}

void OwnerDrawnRowOverlayState::onGCSubscribed() {
  if (!mounted()) return;
  subscribed_ = true;
  request();
}

void OwnerDrawnRowOverlayState::onGCReady() {
  // Only the first drawing passes. Later ones redraw through the GC's own rebuild and need nothing
  // from the row or its owner.
  if (painted_ || !mounted()) return;
  painted_ = true;
  count();
  setState();
  if (auto* owner = context().findAncestorStateOfType<WidgetSwtState>(); owner && owner->mounted())
    owner->context().markNeedsBuild();
}

std::optional<tk::Color> OwnerDrawnRowOverlayState::background() {
  // When the app paints its own colours, the host's item background is withheld; rowFill does the
  // same with the fill.
  if (widget_utils::appPaintsColors(&context())) return std::nullopt;
  return widget().row.itemBackground;
}

std::shared_ptr<OwnerDrawnRowFill> OwnerDrawnRowOverlayState::rowFill() {
  if (widget_utils::appPaintsColors(&context())) return nullptr;
  return widget().row.rowFill;
}

std::optional<RowTextGround> OwnerDrawnRowOverlayState::textGround() {
  const bool own = widget_utils::appPaintsColors(&context());
  const ThemeCore& core = ThemeCore::instance();
  // With app colours an answer needs both groundFrom and groundTo from the theme; if either is
  // missing there is none.
  if (own && !(core.groundFrom() && core.groundTo())) return std::nullopt;
  const OwnerDrawnRowOverlay::Row& row = widget().row;
  RowTextGround ground{
      .appPaintsColors = own, .hostGround = row.hostRowColor, .rowColor = row.rowColor, .rowHeight = row.rowHeight};
  // The width can be read only after layout, so until then overlayWidth keeps its default.
  if (const auto* box = dynamic_cast<const tk::RenderBox*>(context().renderObject()); box && box->hasSize())
    ground.overlayWidth = box->size().width;
  return ground;
}

}  // namespace kestrel
