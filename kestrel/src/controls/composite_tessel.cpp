/*
 * Builds a composite from its model: a ground, the host's GC drawing, the children at their host
 * bounds, and around them focus and pointer handling. NoLayout turns child models into widgets,
 * and the render object behind it sizes and places them, then records the boxes in a
 * PlacedChildren that the composite reads when it asks whether a point is on a child. Pointer
 * handlers use that answer to report events on the composite's own ground and leave the rest to
 * the children. Panel gaps and the theme record are kept per engine. Helpers at the end keep
 * hidden browsers mounted and remember the last usable size.
 */
#include "kestrel/src/controls/composite_tessel.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <span>
#include <utility>

#include "kestrel/src/config/swt_round.h"
#include "kestrel/src/controls/press_listener.h"
#include "kestrel/src/controls/region_clip.h"
#include "kestrel/src/controls/small_render.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/images/image_utils.h"
#include "kestrel/src/input/control_services.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/theme/records/composite_theme_extension.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/layout_builder.h"
#include "toolkit/widgets/pointer_widgets.h"
#include "toolkit/widgets/semantics.h"

namespace kestrel {

namespace {

VEvent pointAt(tk::Offset local) {
  VEvent e;
  e.x = swtRound(local.dx);
  e.y = swtRound(local.dy);
  return e;
}

bool hasChildren(const VComposite& model) { return model.children && !model.children->empty(); }

// Half-open on both axes: x = 10 with width 5 holds 10 up to but not including 15, so two children
// that touch do not both claim their common edge.
bool contains(const VRectangle& b, tk::Offset p) {
  return static_cast<double>(b.x) <= p.dx && p.dx < static_cast<double>(b.x + b.width) &&
         static_cast<double>(b.y) <= p.dy && p.dy < static_cast<double>(b.y + b.height);
}

tk::Offset relativeTo(const VRectangle& b, tk::Offset p) {
  return {p.dx - static_cast<double>(b.x), p.dy - static_cast<double>(b.y)};
}

// The registry's current object for a model, else the model itself.
std::shared_ptr<VWidget> current(const std::shared_ptr<VWidget>& model) {
  if (!model) return model;
  if (auto live = VRegistry::instance().valueAt(VRegistry::keyOf(*model))) return live;
  return model;
}

// ---- panel gaps ----

struct PanelGaps {
  // The gap a composite leaves around its panels, with a watch on the state that recorded it, so
  // an entry can outlive its composite without being believed.
  struct Entry {
    double gap = 0;
    tk::Lifetime::Watch owner;
  };
  std::map<std::int64_t, Entry> gaps;
  // An upper bound for a quick rejection in gapAt. It grows with new gaps and is not lowered when
  // entries go, which costs some extra checks but misses no gap.
  double largest = 0;
};

PanelGaps& panelGaps() { return tk::EngineContext::current().get<PanelGaps>(); }

// An entry whose owner is gone counts as no gap, even while it still sits in the map.
std::optional<double> ownGapOf(std::int64_t id) {
  const PanelGaps& all = panelGaps();
  const auto it = all.gaps.find(id);
  if (it == all.gaps.end() || !it->second.owner.alive()) return std::nullopt;
  return it->second.gap;
}

// The point is relative to the bounds, so just their width and height matter. With g = 4 and a
// width of 100, x = 3 and x = 96 are in the band while x = 4 is not, unless y puts it there. A NaN
// gap makes every comparison false, so it has no band.
bool inEdgeBand(const VRectangle& bounds, tk::Offset p, double g) {
  return p.dx < g || p.dy < g || p.dx >= static_cast<double>(bounds.width) - g ||
         p.dy >= static_cast<double>(bounds.height) - g;
}

// ---- the absolute layout ----

// Children sit at their models' current host bounds; a bounds change of any
// child lays the children out again, and builds nothing.
class RenderAbsoluteLayout final : public tk::RenderBox {
 public:
  RenderAbsoluteLayout(std::shared_ptr<const VComposite> model, std::vector<std::shared_ptr<VControl>> children)
      : model_(std::move(model)), children_(std::move(children)) {}

  // The old holder is marked stale before it is let go, since others may still share it. The new
  // one is empty until a layout fills it, hence the mark.
  void setPlaced(std::shared_ptr<PlacedChildren> placed) {
    if (placed == placed_) return;
    forgetPlaced();
    placed_ = std::move(placed);
    markNeedsLayout();
  }

  // Every change of the child list comes through here too.
  void markNeedsLayout() override {
    // Both records go stale before the base class is told. Until the next layout, hit tests here
    // read the children's own offsets, and hitsAnyChild reads the models instead of the shared
    // boxes.
    forgetPlaced();
    boxesCurrent_ = false;
    tk::RenderBox::markNeedsLayout();
  }

  void set(std::shared_ptr<const VComposite> model, std::vector<std::shared_ptr<VControl>> children) {
    // Compared before model_ and children_ are replaced. When ids and bounds agree the old child
    // objects stay, which is enough because boundsOf looks up the current object by key.
    const bool relayout = differs(children);
    model_ = std::move(model);
    if (relayout) {
      children_ = std::move(children);
      // The tick subscription is made from the child keys, so a new list needs a new subscription.
      if (attached()) listen();
      markNeedsLayout();
    }
  }

  void attachTicks() { listen(); }
  void detachTicks() { stopListening(); }
  // The tick listener holds a bare this, so it must be removed before the object goes. The shared
  // holder may live on and must no longer claim to be current.
  ~RenderAbsoluteLayout() override {
    stopListening();
    forgetPlaced();
  }

  void paint(tk::PaintingContext& context, tk::Offset offset) override { defaultPaint(context, offset); }

 protected:
  // Children take the pointer only inside their own boxes, so a shell of
  // many controls rejects all but the few under the point on their
  // rectangles alone.
  bool hitTestChildren(tk::HitTestResult& result, tk::Offset position) override {
    const std::size_t n = childCount();
    // The boxes as the last layout left them, while no child came or went
    // since: only the few whose grid cells hold the point are tried.
    const bool laidOut = boxesCurrent_ && boxes_.size() == n;
    std::span<const std::uint32_t> near;
    if (laidOut && grid_.candidates(boxes_, position, near)) {
      // The indexes ascend in paint order, so walking them backwards asks the topmost child first.
      // A cell is coarser than a box, which is why each box is still tested.
      for (auto it = near.rbegin(); it != near.rend(); ++it) {
        if (boxes_[*it].contains(position) && hitChild(result, *child(*it), boxes_[*it], position)) return true;
      }
      // No scan is needed after this: the cell lists every box that may hold the point.
      return false;
    }
    // The same topmost-first order without the grid. When the remembered boxes are stale, each
    // rectangle is made from the child's present size and offset.
    for (std::size_t i = n; i-- > 0;) {
      if (laidOut && !boxes_[i].contains(position)) continue;
      tk::RenderBox& box = *child(i);
      const tk::Rect placed = laidOut ? boxes_[i]
                                      : tk::Rect::fromLTWH(0, 0, box.size().width, box.size().height)
                                            .shift(box.parentDataAs<tk::BoxParentData>().offset);
      if (placed.contains(position) && hitChild(result, box, placed, position)) return true;
    }
    return false;
  }

  // Moves the point into the child's own coordinates: a child placed at (10, 20) sees (15, 25) as
  // (5, 5). The offset pushed on the result is popped on a hit as well as on a miss, so the next
  // child starts from the same transform.
  static bool hitChild(tk::HitTestResult& result, tk::RenderBox& box, const tk::Rect& placed, tk::Offset position) {
    const tk::Offset at{placed.left, placed.top};
    const tk::Offset local{position.dx - at.dx, position.dy - at.dy};
    result.pushOffset(at);
    const bool hit = box.hitTest(result, local);
    result.popTransform();
    return hit;
  }

  void performLayout() override {
    // Render children are in paint order: the last model child first.
    const std::size_t n = childCount();
    boxes_.clear();
    boxes_.reserve(n);
    // The grid was built from the old boxes and does not notice new ones by itself.
    grid_.invalidate();
    for (std::size_t i = 0; i < n; ++i) {
      tk::RenderBox& box = *child(i);
      // Turns the render index back into a model index: of three children, render child 0 is model
      // 2. With fewer models than render children the index is used as it stands, and boundsOf
      // answers null past the end.
      const std::size_t modelIndex = children_.size() >= n ? n - 1 - i : i;
      const std::shared_ptr<VRectangle> b = boundsOf(modelIndex);
      // Missing bounds or a side below 1 give a side of zero. The child is still laid out, as a
      // render child has to be, but takes no room.
      const double w = b && b->width >= 1 ? static_cast<double>(b->width) : 0.0;
      const double h = b && b->height >= 1 ? static_cast<double>(b->height) : 0.0;
      box.layout(tk::BoxConstraints::tight({w, h}));
      const tk::Offset at = b ? tk::Offset{static_cast<double>(b->x), static_cast<double>(b->y)} : tk::Offset{};
      box.parentDataAs<tk::BoxParentData>().offset = at;
      boxes_.push_back(tk::Rect::fromLTWH(at.dx, at.dy, box.size().width, box.size().height));
    }
    setSize(computeDryLayout(constraints()));
    // Set when boxes_ holds one entry per render child, the state in which hitTestChildren may
    // index it by child.
    boxesCurrent_ = true;
    rememberPlaced();
  }

  // The size covers the composite's own bounds and the far edges of its children: own width 100
  // with a child at x = 90 and width 30 gives 120, before the constraints apply. Without own
  // bounds, or with a negative side, it takes all the room offered.
  tk::Size computeDryLayout(const tk::BoxConstraints& constraints) override {
    const auto composite = std::dynamic_pointer_cast<VComposite>(
        current(std::const_pointer_cast<VWidget>(std::static_pointer_cast<const VWidget>(model_))));
    const std::shared_ptr<VRectangle> own = composite ? composite->bounds : nullptr;
    if (!own || own->width < 0 || own->height < 0) return constraints.biggest();
    double w = static_cast<double>(own->width), h = static_cast<double>(own->height);
    for (std::size_t i = 0; i < children_.size(); ++i) {
      const std::shared_ptr<VRectangle> b = boundsOf(i);
      if (!b) continue;
      // Width and height count separately: a child of zero width adds nothing to the right but may
      // still extend the bottom.
      if (b->width > 0) w = std::max(w, static_cast<double>(b->x + b->width));
      if (b->height > 0) h = std::max(h, static_cast<double>(b->y + b->height));
    }
    return constraints.constrain({w, h});
  }

 private:
  // Reads the bounds from the registry's present object, so a move by the host is seen though
  // children_ still holds the object of the last build. Null for an index out of range or a model
  // without bounds.
  std::shared_ptr<VRectangle> boundsOf(std::size_t index) const {
    if (index >= children_.size()) return nullptr;
    const auto model = std::dynamic_pointer_cast<VControl>(current(children_[index]));
    return model ? model->bounds : nullptr;
  }

  // Every model child with its box: an unplaced one has an empty box.
  void rememberPlaced() {
    if (!placed_) return;
    placed_->models.clear();
    placed_->boxes.clear();
    // Stored in model order, unlike boxes_, so that an index found in the grid can be used
    // directly on the model's child list.
    for (std::size_t i = 0; i < children_.size(); ++i) {
      const std::shared_ptr<VRectangle> b = boundsOf(i);
      placed_->models.push_back(children_[i].get());
      placed_->boxes.push_back(b ? tk::Rect::fromLTWH(static_cast<double>(b->x), static_cast<double>(b->y),
                                                      static_cast<double>(b->width), static_cast<double>(b->height))
                                 : tk::Rect());
    }
    // Kept to be compared, not followed. Together with the version and the registry generation it
    // lets placesChildren tell whether these boxes still belong to the list it is given.
    placed_->list = model_->children ? model_->children->data() : nullptr;
    placed_->version = model_->version;
    placed_->generation = VRegistry::instance().generation();
    placed_->grid.invalidate();
    placed_->current = true;
  }
  void forgetPlaced() {
    if (placed_) placed_->current = false;
  }

  // Compares ids and bounds position by position, so a mere change of order counts as a
  // difference. Other changes in a child do not call for a layout.
  bool differs(const std::vector<std::shared_ptr<VControl>>& next) const {
    if (next.size() != children_.size()) return true;
    for (std::size_t i = 0; i < next.size(); ++i) {
      const auto& a = next[i];
      const auto& b = children_[i];
      if (a->id != b->id || (a->bounds == nullptr) != (b->bounds == nullptr)) return true;
      if (a->bounds && (a->bounds->x != b->bounds->x || a->bounds->y != b->bounds->y ||
                        a->bounds->width != b->bounds->width || a->bounds->height != b->bounds->height))
        return true;
    }
    return false;
  }

  // Drops the former subscription first, so that calling it twice leaves one listener. Without
  // children there is nothing to subscribe to.
  void listen() {
    stopListening();
    std::vector<int64_t> keys;
    keys.reserve(children_.size());
    for (const auto& c : children_) keys.push_back(VRegistry::keyOf(*c));
    if (keys.empty()) return;
    ticks_ = VRegistry::instance().boundsChangesAt(keys);
    // The shared pointer is kept because the same one must be handed to removeListener later.
    onTick_ = std::make_shared<const std::function<void()>>([this] { markNeedsLayout(); });
    ticks_->addListener(onTick_);
  }
  // May be called repeatedly: after the first call both pointers are null and nothing is removed
  // again.
  void stopListening() {
    if (ticks_ && onTick_) ticks_->removeListener(onTick_);
    ticks_.reset();
    onTick_.reset();
  }

  std::shared_ptr<const VComposite> model_;
  std::vector<std::shared_ptr<VControl>> children_;
  std::shared_ptr<MergedTicks> ticks_;
  std::shared_ptr<const std::function<void()>> onTick_;
  // In render order; current from a layout until the next mark.
  std::vector<tk::Rect> boxes_;
  BoxGrid grid_;
  bool boxesCurrent_ = false;
  // Shared with the composite, which reads it in hitsChild; this object fills it after a layout
  // and marks it stale on any change.
  std::shared_ptr<PlacedChildren> placed_;
};

class AbsoluteLayout final : public tk::MultiChildRenderObjectWidget {
 public:
  AbsoluteLayout(std::shared_ptr<const VComposite> model, std::vector<std::shared_ptr<VControl>> models,
                 std::vector<tk::WidgetPtr> children, std::shared_ptr<PlacedChildren> placed)
      : MultiChildRenderObjectWidget(std::move(children)),
        model_(std::move(model)),
        models_(std::move(models)),
        placed_(std::move(placed)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    // The render object gets the models beside the built children. The models are in model order
    // and the widgets are reversed, which performLayout undoes by index.
    auto box = std::make_unique<RenderAbsoluteLayout>(model_, models_);
    box->setPlaced(placed_);
    box->attachTicks();
    return box;
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override {
    auto& box = static_cast<RenderAbsoluteLayout&>(renderObject);
    // Set before the models: a new holder asks for a layout by itself, even when the children turn
    // out to be the same.
    box.setPlaced(placed_);
    box.set(model_, models_);
  }

 private:
  std::shared_ptr<const VComposite> model_;
  std::vector<std::shared_ptr<VControl>> models_;
  std::shared_ptr<PlacedChildren> placed_;
};

tk::WidgetPtr fillingBox() { return tk::SizedBox::expand(); }

// The composite record of the theme. The composed theme does not reach
// the widgets yet, so the light defaults stand in.
const CompositeThemeExtension& compositeTheme() {
  struct Holder {
    std::shared_ptr<const CompositeThemeExtension> record;
  };
  // One record per engine, built on first use and then kept, so the references handed out stay
  // good while the holder lives.
  Holder& holder = tk::EngineContext::current().get<Holder>();
  if (!holder.record) holder.record = buildCompositeTheme(ThemeInputs::baseline(false), false);
  return *holder.record;
}

// The ground colour under a host image tiled from the top-left.
class TiledGroundPainter final : public tk::CustomPainter {
 public:
  TiledGroundPainter(std::shared_ptr<const TiledBackground> tiles, std::optional<tk::Color> color)
      : tiles_(std::move(tiles)), color_(color) {}
  void paint(tk::Canvas& canvas, tk::Size size) override {
    const tk::Rect rect = tk::Rect::fromLTWH(0, 0, size.width, size.height);
    // The colour goes down first and shows wherever the tiles are transparent.
    if (color_) {
      tk::Paint fill;
      fill.color = *color_;
      canvas.drawRect(rect, fill);
    }
    tiles_->paint(canvas, rect);
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* before = dynamic_cast<const TiledGroundPainter*>(&old);
    // Tiles are compared by pointer, so a newly made TiledBackground repaints even if its image is
    // the same.
    return before == nullptr || before->tiles_ != tiles_ || before->color_ != color_;
  }

 private:
  std::shared_ptr<const TiledBackground> tiles_;
  std::optional<tk::Color> color_;
};

}  // namespace

tk::WidgetPtr tiledGround(std::shared_ptr<const TiledBackground> tiles, std::optional<tk::Color> color,
                          tk::WidgetPtr child) {
  return tk::make<tk::CustomPaint>(std::make_shared<TiledGroundPainter>(std::move(tiles), color), std::move(child));
}

// ---- scopes ----

std::optional<tk::Color> ParentBackgroundScope::backgroundOf(tk::BuildContext& context) {
  // Makes the caller depend on the scope, so it is built again when the scope changes. With no
  // scope above, the answer is the same as for a scope without a colour.
  const auto* scope = context.dependOnInheritedWidgetOfExactType<ParentBackgroundScope>();
  return scope == nullptr ? std::nullopt : scope->background;
}

std::shared_ptr<VImage> ParentBackgroundScope::backgroundImageOf(tk::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<ParentBackgroundScope>();
  return scope == nullptr ? nullptr : scope->image;
}

std::shared_ptr<VImage> ParentBackgroundScope::peekBackgroundImageOf(tk::BuildContext& context) {
  // Looks without depending: the caller gets the image of the moment and is not rebuilt for a
  // later one.
  const auto* scope = context.getInheritedWidgetOfExactType<ParentBackgroundScope>();
  return scope == nullptr ? nullptr : scope->image;
}

bool SashPanelMarker::of(tk::BuildContext& context) {
  // The nearest marker decides, so a false marker further in hides a true one further out.
  const auto* marker = context.dependOnInheritedWidgetOfExactType<SashPanelMarker>();
  return marker != nullptr && marker->panel;
}

bool PanelContent::of(tk::BuildContext& context) {
  // The mere presence of the widget is the answer, and the caller does not depend on it.
  return context.getInheritedWidgetOfExactType<PanelContent>() != nullptr;
}

// ---- panel gaps ----

void PanelEdge::setGap(std::int64_t compositeId, std::optional<double> gap, tk::BuildContext& context) {
  PanelGaps& all = panelGaps();
  // No gap, zero and negative gaps all remove the entry. NaN passes and is stored, though it does
  // not raise largest, since that comparison is false.
  if (!gap || !(*gap > 0 || std::isnan(*gap))) {
    all.gaps.erase(compositeId);
    return;
  }
  // Entries of ended owners are swept just when a new id comes in, so rebuilding a known composite
  // costs no walk over the map.
  if (all.gaps.count(compositeId) == 0) std::erase_if(all.gaps, [](const auto& e) { return !e.second.owner.alive(); });
  tk::Lifetime::Watch owner;
  // The entry lives as long as the nearest composite state above the caller, which is why setGap
  // needs a context.
  if (auto* state = context.findAncestorStateOfType<CompositeImpl>()) owner = state->lifeWatch();
  all.gaps[compositeId] = PanelGaps::Entry{*gap, owner};
  if (*gap > all.largest) all.largest = *gap;
}

// Answers the gap whose strip holds the point, given relative to the widget, or nothing. It goes
// down through the children, because a composite without its own gap passes on the gap of a child
// lying at its edge.
std::optional<double> PanelEdge::gapAt(const VWidget& widget, tk::Offset point) {
  const PanelGaps& all = panelGaps();
  if (all.gaps.empty()) return std::nullopt;
  const auto* model = dynamic_cast<const VComposite*>(&widget);
  if (model == nullptr || !model->bounds || !hasChildren(*model)) return std::nullopt;
  const VRectangle& bounds = *model->bounds;
  // Cheap rejection first: a point further from the edges than the largest gap cannot be in a gap
  // of this composite or in one passed up from below.
  if (!inEdgeBand(bounds, point, all.largest)) return std::nullopt;
  const std::optional<double> own = ownGapOf(model->id);
  for (const auto& entry : *model->children) {
    const auto child = std::dynamic_pointer_cast<VControl>(current(entry));
    // The first visible child that holds the point settles the answer, as the first model child is
    // painted on top.
    if (!child || child->visible == false || !child->bounds || !contains(*child->bounds, point)) continue;
    // With an own gap, the strip is what the children leave free, so a point on a child is not in
    // it.
    if (own) return std::nullopt;
    const std::optional<double> inner = gapAt(*child, relativeTo(*child->bounds, point));
    // The inner gap counts here just if the point is near this composite's edge too. A child at x
    // = 0 with gap 6 and a point at x = 3 gives 6, as 3 is also within 6 of the outer edge.
    if (inner && inEdgeBand(bounds, point, *inner)) return inner;
    return std::nullopt;
  }
  if (own && inEdgeBand(bounds, point, *own)) return own;
  return std::nullopt;
}

namespace {

// Tells whether a child keeps the pointer from its parent's ground. It judges by the registry's
// present object, falling back on the listed one, and a hidden or disabled child or one without
// bounds leaves the point to the parent.
bool takesPointerAt(const VRegistry& registry, const VWidget* entry, tk::Offset point, bool panels) {
  if (entry == nullptr) return false;
  const std::shared_ptr<VWidget> live = registry.valueAt(VRegistry::keyOf(*entry));
  const auto* child = dynamic_cast<const VControl*>(live ? live.get() : entry);
  if (child == nullptr || child->visible == false || child->enabled == false || !child->bounds) return false;
  if (!contains(*child->bounds, point)) return false;
  // A child clipped to a region leaves the rest of its bounds to the ground.
  if (child->region && !RegionClip::contains(*child->region, relativeTo(*child->bounds, point))) return false;
  // Among panels the whole child counts. Elsewhere a point in the child's gap strip is left to
  // this composite, as if the child were not there.
  return panels || !PanelEdge::gapAt(*child, relativeTo(*child->bounds, point));
}

// Whether `placed` still tells where these very children are: the list it
// was made from, of the same version of the composite, with no model put
// or removed since. A host change of the list comes with a new version.
bool placesChildren(const PlacedChildren* placed, const VComposite& model, const VRegistry& registry) {
  // The size check also covers lists with entries that are no controls: NoLayout drops those, so
  // the counts differ and the indexes would no longer match. The null check must come first.
  return placed != nullptr && placed->current && placed->generation == registry.generation() &&
         placed->version == model.version && placed->list == static_cast<const void*>(model.children->data()) &&
         placed->models.size() == model.children->size();
}

}  // namespace

// The point is relative to the composite. The recorded boxes just narrow the search; the final
// word on each child comes from takesPointerAt, which looks at its present state.
bool hitsAnyChild(const VComposite& model, tk::Offset point, bool panels, const PlacedChildren* placed) {
  if (!hasChildren(model)) return false;
  const VRegistry& registry = VRegistry::instance();
  const auto& children = *model.children;
  const bool known = placesChildren(placed, model, registry);
  std::span<const std::uint32_t> near;
  if (known && placed->grid.candidates(placed->boxes, point, near)) {
    // Order does not matter here, as one child that takes the point is enough.
    for (const std::uint32_t i : near) {
      if (placed->boxes[i].contains(point) && takesPointerAt(registry, children[i].get(), point, panels)) return true;
    }
    return false;
  }
  for (std::size_t i = 0; i < children.size(); ++i) {
    // The boxes are known but too few or too widely spread for the grid; they still spare a
    // registry lookup for children elsewhere.
    if (known && !placed->boxes[i].contains(point)) continue;
    if (takesPointerAt(registry, children[i].get(), point, panels)) return true;
  }
  return false;
}

// ---- NoLayout ----

tk::WidgetPtr NoLayout::build(tk::BuildContext& context) const {
  const bool panels = SashPanelMarker::of(context);
  // Recorded on each build, so a composite that stops laying out panels also loses its gap.
  PanelEdge::setGap(model_->id, panels ? std::optional<double>(compositeTheme().panelGap) : std::nullopt, context);
  // A child is enabled just if all composites above it are: the value from above is combined with
  // the model's own and handed down again.
  const bool effective = model_->enabled != false && EnabledScope::of(context);
  std::vector<std::shared_ptr<VControl>> models;
  if (model_->children) {
    for (const auto& entry : *model_->children) {
      // Entries that are no controls are left out here, so models can be shorter than the model's
      // own list.
      if (auto control = std::dynamic_pointer_cast<VControl>(entry)) models.push_back(std::move(control));
    }
  }
  std::vector<tk::WidgetPtr> built;
  built.reserve(models.size());
  // Reversed because later widgets are painted over earlier ones, while the first model child
  // belongs on top. The layout relies on this order to pair widgets with models.
  for (auto it = models.rbegin(); it != models.rend(); ++it) built.push_back(buildChild(*it, panels));
  return tk::make<EnabledScope>(effective,
                                tk::make<AbsoluteLayout>(model_, std::move(models), std::move(built), placed_));
}

tk::WidgetPtr NoLayout::buildChild(const std::shared_ptr<VControl>& child, bool panels) const {
  // Three sources in turn, and the first that yields a widget wins: the caller's builder, a custom
  // composite, then the general mapping by model.
  tk::WidgetPtr subtree = childBuilder_ ? childBuilder_(child) : nullptr;
  if (!subtree) subtree = customCompositeOf(child);
  if (!subtree) subtree = mapWidgetFromValue(child);
  if (panels) {
    const CompositeThemeExtension& look = compositeTheme();
    const tk::BorderRadius radius = tk::BorderRadius::circular(look.panelCornerRadius);
    tk::BoxDecoration border;
    border.border = tk::Border::all(look.panelBorderColor, look.panelBorderWidth);
    border.borderRadius = radius;
    // The rounded clip holds the content alone. The border is painted outside the clip and the
    // shadow outside both, so the clip cuts neither of them.
    tk::WidgetPtr content = tk::make<tk::ClipRRect>(radius, tk::make<PanelContent>(std::move(subtree)));
    content = tk::make<tk::CustomPaint>(nullptr, std::move(content),
                                        std::make_shared<EdgeBandsDecorationPainter>(border, 9, 2));
    tk::BoxDecoration shadow;
    shadow.borderRadius = radius;
    shadow.boxShadow.push_back(tk::BoxShadow{
        look.panelShadowColor, {0, look.panelShadowOffsetY}, look.panelShadowBlurRadius, look.panelShadowSpread});
    subtree = tk::make<BoundsSlot>(child->id, tk::make<tk::DecoratedBox>(std::move(shadow), std::move(content)));
    // Keyed by the model id, so a child keeps its element and state when its siblings change
    // order.
    return tk::make<tk::KeyedSubtree>(std::move(subtree), tk::make<tk::ValueKey<std::int64_t>>(child->id));
  }
  // The keyed layer clips the child itself: a thousand children, two
  // elements and a render object fewer each.
  return tk::make<LiveLayer>(
      tk::make<BoundsSlot>(child->id, std::move(subtree)),
      [child](tk::Offset p) { return PanelEdge::gapAt(*current(child), p).has_value(); }, true,
      tk::make<tk::ValueKey<std::int64_t>>(child->id));
}

// ---- CompositeImpl ----

CompositeImpl::CompositeImpl() {
  // This node stands in for composites that are no tab stop: it groups the children in the focus
  // tree but takes no focus itself and is passed over in traversal.
  childrenFocusNode_.setCanRequestFocus(false);
  childrenFocusNode_.setSkipTraversal(true);
}

CompositeImpl::~CompositeImpl() = default;

void CompositeImpl::initState() {
  ControlImpl::initState();
  // Guarded by life_, which dispose ends, and kept as a handle so that dispose can remove it.
  focusListener_ = surfaceFocusNode_.addListener(life_.guard([this] { handleSurfaceFocusChange(); }));
}

void CompositeImpl::dispose() {
  // The listener goes first, so detaching the node below cannot reach handleSurfaceFocusChange and
  // send a focus event for a composite on its way out.
  if (focusListener_) surfaceFocusNode_.removeListener(*focusListener_);
  focusListener_.reset();
  life_.end();
  surfaceFocusNode_.detach();
  childrenFocusNode_.detach();
  ControlImpl::dispose();
}

// Children decide it, asked anew each time: without any, the composite itself is what the user
// focuses.
bool CompositeImpl::isSurface() { return !hasChildren(compositeModel()); }

void CompositeImpl::handleSurfaceFocusChange() {
  if (surfaceFocusNode_.hasPrimaryFocus()) {
    reportSurfaceFocusIn();
  } else if (surfaceFocusInSent_) {
    // Focus-out is sent just after a matching focus-in, and the flag is cleared before sending so
    // that a change made during the event finds it up to date.
    surfaceFocusInSent_ = false;
    WidgetSwt::sendEvent(*stateModel(), channel::kFocusFocusOut);
  }
}

// Reached both from a press and from the focus listener; the flag lets the first of them send and
// the other pass. It is set before sending for the case that the event leads back here.
void CompositeImpl::reportSurfaceFocusIn() {
  if (surfaceFocusInSent_) return;
  surfaceFocusInSent_ = true;
  WidgetSwt::sendEvent(*stateModel(), channel::kFocusFocusIn);
}

// Reports focus-in at once instead of waiting for the listener, so the host hears of the focus
// while the press is still being handled. Composites with children, already focused ones and those
// with the no-focus style are left alone.
void CompositeImpl::takeFocusOnPress() {
  if (!isSurface() || surfaceFocusNode_.hasFocus() || (compositeModel().style & swt::kNoFocus) != 0) return;
  surfaceFocusNode_.requestFocus();
  reportSurfaceFocusIn();
}

// Holds for a plain composite without scroll bars. The name must match exactly, so a model with
// another widget name answers false.
bool CompositeImpl::sizeIsLayoutOnly(const tk::Size&, double) {
  const VComposite& model = compositeModel();
  return model.widgetName == "Composite" && (model.style & (swt::kHScroll | swt::kVScroll)) == 0;
}

// Leaves the ground as it is. buildComposite sends its ground through here with the colour, which
// is the place to paint something over it.
tk::WidgetPtr CompositeImpl::paintOverGround(tk::WidgetPtr ground, std::optional<tk::Color>) { return ground; }

tk::WidgetPtr CompositeImpl::gcSurface(bool& exists) {
  // The GC drawer's layer of this composite: mounted from the first build,
  // shown once the host has drawn with a GC.
  exists = gcValue != nullptr;
  return gcOverlayLayer(exists);
}

// Stacked from the bottom up: background, GC drawing, children. What the host draws thus covers
// the ground and stays beneath the child controls.
tk::WidgetPtr CompositeImpl::stackGCUnderChildren(const std::function<tk::WidgetPtr(tk::WidgetPtr)>& paintBackground,
                                                  tk::WidgetPtr children,
                                                  const std::function<tk::WidgetPtr(tk::WidgetPtr)>& decorateGC) {
  bool exists = false;
  tk::WidgetPtr gc = gcSurface(exists);
  // Decorated just once there is a drawing; before that the bare layer stays in the stack and
  // holds its place.
  if (exists && decorateGC) gc = tk::Positioned::fill(decorateGC(gc));
  return tk::make<tk::Stack>(
      std::vector<tk::WidgetPtr>{tk::Positioned::fill(paintBackground(fillingBox())), gc, std::move(children)},
      tk::Alignment::topLeft(), tk::StackFit::loose, tk::Clip::hardEdge);
}

tk::WidgetPtr CompositeImpl::wrapWithGCOverlay(tk::WidgetPtr child) {
  bool exists = false;
  // Asked for the exists flag; the layer itself is made in the next statement, where
  // paintsGCOverlay also has a say. Here the drawing lies over the child.
  gcSurface(exists);
  return tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{std::move(child), gcOverlayLayer(exists && paintsGCOverlay())},
                             tk::Alignment::topLeft(), tk::StackFit::loose, tk::Clip::hardEdge);
}

tk::WidgetPtr CompositeImpl::wrapSurfaceFocus(tk::WidgetPtr child, bool canRequestFocus) {
  tk::FocusOptions options;
  options.focusNode = &surfaceFocusNode_;
  options.canRequestFocus = canRequestFocus;
  // A surface that cannot take focus is left out of tab traversal too.
  options.skipTraversal = !canRequestFocus;
  return tk::make<tk::Focus>(std::move(options), std::move(child));
}

tk::WidgetPtr CompositeImpl::buildComposite(tk::BuildContext& context) {
  const VComposite& model = compositeModel();
  const bool panel = SashPanelMarker::of(context);
  const std::optional<tk::Color> parentBackground = ParentBackgroundScope::backgroundOf(context);
  // The model's own colour goes before the one inherited from the parent, and both may be missing.
  const std::optional<tk::Color> groundColor =
      model.background ? std::optional(widget_utils::colorOf(*model.background)) : parentBackground;
  const auto tiled = ImageUtils::buildTiledBackgroundImage(model.backgroundImage().get());
  // An image from above counts just when the model names none. If its own image yields no tiles,
  // the ground falls back to the plain colour instead of the parent's image.
  const bool inheritedImage = !model.backgroundImage() && ParentBackgroundScope::backgroundImageOf(context) != nullptr;
  // Remembers the colour where the ground is a plain fill. Under an image there is no single
  // colour to give, so it is empty.
  paintedGround_ = !tiled && !inheritedImage ? groundColor : std::nullopt;
  auto fillGround = [groundColor, tiled, inheritedImage](tk::WidgetPtr box) -> tk::WidgetPtr {
    // Nothing is painted, so the parent's image shows through without a seam.
    if (inheritedImage) return box;
    if (!tiled) return tk::make<tk::ColoredBox>(groundColor.value_or(tk::colors::transparent), std::move(box));
    return tiledGround(tiled, groundColor, std::move(box));
  };
  auto paintBackground = [this, fillGround, groundColor](tk::WidgetPtr box) {
    return paintOverGround(fillGround(std::move(box)), groundColor);
  };
  const bool tabStop = model.tabStop == true;

  if (hasChildren(model)) {
    const auto shared = std::static_pointer_cast<const VComposite>(stateModel());
    tk::WidgetPtr layout = tk::make<NoLayout>(shared, nullptr, placed_);
    // Governs the colour alone. Without inheritance the new scope carries no colour, which also
    // hides a colour from further up, while an image goes on to the children in either case.
    const bool inherits = model.backgroundMode.value_or(0) != 0 || model.inheritsBackground == true;
    std::shared_ptr<VImage> image = model.backgroundImage();
    if (!image) image = ParentBackgroundScope::backgroundImageOf(context);
    tk::WidgetPtr scope =
        tk::make<ParentBackgroundScope>(inherits ? groundColor : std::nullopt, std::move(image), std::move(layout));
    // The references in the lambda are good because the builder runs, if at all, before this call
    // returns.
    return out_of_sight::keepBrowserOutOfSight(
        model, model.visible == false, [&] { return buildShown(context, scope, paintBackground, panel, tabStop); });
  }

  // Placed by a parent the box is tight anyway; alone it is as large as its bounds.
  tk::WidgetPtr box = fillingBox();
  if (model.bounds && model.bounds->width >= 0 && model.bounds->height >= 0)
    box = tk::make<tk::SizedBox>(static_cast<double>(model.bounds->width), static_cast<double>(model.bounds->height));
  tk::WidgetPtr surface = paintBackground(std::move(box));
  surface = wrap(context, std::move(surface), 1.0, false);
  tk::FocusOptions options;
  options.focusNode = &surfaceFocusNode_;
  options.canRequestFocus = surfaceFocusNode_.canRequestFocus();
  // A click can focus a surface that is no tab stop; it is just left out when the user tabs
  // through the controls.
  options.skipTraversal = !tabStop;
  tk::WidgetPtr focus = tk::make<tk::Focus>(std::move(options), std::move(surface));
  // A hidden surface is returned before the pointer chrome and the separate layer are added.
  if (model.visible == false) return focus;
  return inOwnLayer(wrapCompositeInteractionChrome(*this, context, std::move(focus)));
}

tk::WidgetPtr CompositeImpl::buildShown(tk::BuildContext& context, tk::WidgetPtr scope,
                                        const std::function<tk::WidgetPtr(tk::WidgetPtr)>& paintBackground, bool panel,
                                        bool tabStop) {
  // The NoLayout inside finds this false marker first, so the children of a panel are placed
  // plainly and not framed as panels again.
  if (panel) scope = tk::make<SashPanelMarker>(false, std::move(scope));
  builtAtBounds();
  tk::WidgetPtr stack = wrapDnd(stackGCUnderChildren(paintBackground, std::move(scope)));
  tk::FocusOptions options;
  // A tab stop takes focus on its surface node; otherwise the children's node takes that place,
  // which cannot be focused.
  options.focusNode = tabStop ? &surfaceFocusNode_ : &childrenFocusNode_;
  options.canRequestFocus = tabStop ? surfaceFocusNode_.canRequestFocus() : false;
  options.skipTraversal = !tabStop;
  tk::WidgetPtr focus = tk::make<tk::Focus>(std::move(options), std::move(stack));
  return inOwnLayer(blockWhenDisabled(context, wrapCompositeInteractionChrome(*this, context, std::move(focus))));
}

// ---- the interaction chrome ----

tk::WidgetPtr wrapCompositeInteractionChrome(CompositeImpl& composite, tk::BuildContext& context, tk::WidgetPtr child) {
  return composite.interactionChrome(context, std::move(child));
}

// The recorded boxes are passed along as a shortcut; hitsAnyChild checks by itself whether they
// still apply.
bool CompositeImpl::hitsChild(tk::Offset point) {
  return hitsAnyChild(compositeModel(), point, laysOutChildrenAsPanels(), placed_.get());
}

tk::WidgetPtr CompositeImpl::interactionChrome(tk::BuildContext& context, tk::WidgetPtr child) {
  const VComposite& model = compositeModel();
  // Read from above, before the child is wrapped in its own scope: a composite at depth 2 reports
  // crossings as 2, and controls inside it see 3.
  const int depth = ControlNestingScope::depthOf(context);
  const bool children = hasChildren(model);
  if (model.menu && children) child = applyMenu(std::move(child));
  const std::optional<ControlCursor> cursor = mouseCursorOf(model.cursor);
  child = tk::make<ControlNestingScope>(depth + 1, std::move(child));

  tk::Listener::Callbacks callbacks;
  // The handlers ask for children when the event comes, not when this was built, and report no
  // mouse event for a composite that has none at that moment.
  callbacks.onPointerDown = life_.guard([this](const tk::PointerEvent& press) { onOwnPress(press); });
  callbacks.onPointerMove = life_.guard([this](const tk::PointerEvent& move) { onOwnMove(move); });
  callbacks.onPointerUp = life_.guard([this](const tk::PointerEvent& release) { onOwnRelease(release); });
  callbacks.onPointerCancel = life_.guard([this](const tk::PointerEvent& cancel) {
    if (!hasChildren(compositeModel())) return;
    // A cancelled pointer is forgotten in all three places without a mouse-up. If it stayed in
    // ownPointers_, the region below would go on taking it for held.
    forgetDragDetect(cancel.pointer);
    releasePointer(cancel);
    ownPointers_.erase(cancel.pointer);
  });
  callbacks.onPointerSignal = life_.guard([this](const tk::PointerEvent& signal) {
    if (hasChildren(compositeModel()) && forwardsWheelFromWrap()) reportWheel(signal, signal.localPosition());
  });
  callbacks.onPointerPanZoomUpdate = life_.guard([this](const tk::PointerEvent& update) {
    if (!hasChildren(compositeModel()) || !forwardsWheelFromWrap() || wheelKeptBelow(update)) return;
    // A trackpad pan is turned into scroll events, which are then reported the same way as those
    // of a wheel, unless a control below keeps them.
    wheel_input::panAsScroll(update,
                             [this](const tk::PointerEvent& scroll) { reportWheel(scroll, scroll.localPosition()); });
  });
  child = tk::make<tk::Listener>(std::move(callbacks), std::move(child), tk::HitTestBehavior::translucent);

  tk::MouseRegion::Callbacks region;
  region.onEnter = life_.guard([this, depth](const tk::PointerEvent& e) {
    if (hasChildren(compositeModel())) crossPointer(e, depth, true);
  });
  region.onExit = life_.guard([this, depth](const tk::PointerEvent& e) {
    if (!hasChildren(compositeModel())) return;
    // A pending hover is dropped before the exit is reported, so it cannot fire for a pointer that
    // has already left.
    cancelHover();
    crossPointer(e, depth, false);
  });
  region.onHover = life_.guard([this](const tk::PointerEvent& e) { onOwnHover(e); });
  const std::optional<tk::SystemMouseCursor> shape = cursor ? cursor->shape : std::nullopt;
  // The watch is asked before this is touched, as the check may run after the state has ended. A
  // pointer counts as held from a press on the own ground to its release or cancel.
  child = tk::make<HeldPointerMouseRegion>(
      std::move(region), shape, [watch = life_.watch(), this] { return watch.alive() && !ownPointers_.empty(); },
      std::move(child), true);

  const bool decorations = dynamic_cast<const VDecorations*>(&model) != nullptr;
  // The frame is drawn in front of the content, which is clipped to the same radius so that its
  // corners do not stick out. Models derived from VDecorations get no frame here.
  if ((model.style & swt::kBorder) != 0 && !decorations) {
    const CompositeThemeExtension& look = compositeTheme();
    const tk::BorderRadius radius = tk::BorderRadius::circular(look.borderRadius);
    tk::BoxDecoration frame;
    frame.border = tk::Border::all(look.borderColor, look.borderWidth);
    frame.borderRadius = radius;
    child = tk::make<tk::DecoratedBox>(std::move(frame), tk::make<tk::ClipRRect>(radius, std::move(child)),
                                       tk::DecorationPosition::foreground);
  }
  return child;
}

void CompositeImpl::onOwnPress(const tk::PointerEvent& press) {
  // Whether the press is on a child is asked only when no control below
  // took it: a press deep in nested composites reaches all of them.
  bool onChild = false;
  // The lambda may run or not, depending on whether something below took the press. onChild is
  // read after the call, so a press on a child stops here even when the call itself answers false.
  if (pressTakenBelow(press, [&] { return onChild = hitsChild(press.localPosition()); }) || onChild) return;
  // A press that closes an open menu is used up by that and is not reported as a mouse-down.
  if (OpenMenus::closesOnPress(press)) return;
  if (!hasChildren(compositeModel())) return;
  // Marks the pointer as pressed on the own ground. onOwnRelease sends a mouse-up just for
  // pointers found here, so downs and ups stay paired.
  ownPointers_.insert(press.pointer);
  registerPointerDown(press);
  VEvent down = pointAt(press.localPosition());
  down.button = lastButton();
  // A count of 0 is raised to 1, so a reported press is at least a single click.
  down.count = std::max<std::int64_t>(1, clickCount());
  down.stateMask = swtStateMask(false, press.buttons);
  WidgetSwt::sendEvent(*stateModel(), control_channel::kMouseDown, &down);
  sendDoubleClickOnSecondPress(down);
  // The events above run host code that may remove this composite, so mounted is asked again
  // before the menu is handled.
  if (mounted() && isMenuDetectTrigger(lastButton())) handleMenuDetect(press);
}

void CompositeImpl::onOwnMove(const tk::PointerEvent& move) {
  if (!hasChildren(compositeModel())) return;
  // Hover and drag detection come before the question of who took the move, so both are served
  // even when a control below has it.
  cancelHover();
  maybeSendDragDetect(move);
  if (pointerTakenBelow(move)) return;
  const tk::Offset local = heldLocal(move);
  // A drag begun on the own ground goes on being reported while it passes over children; a pointer
  // that began elsewhere is reported just off them.
  if (ownPointers_.count(move.pointer) == 0 && hitsChild(local)) return;
  sendDragMove(*stateModel(), pointAt(local), move);
}

void CompositeImpl::onOwnRelease(const tk::PointerEvent& release) {
  runPressAnswer();
  if (!hasChildren(compositeModel())) return;
  forgetDragDetect(release.pointer);
  // Who took the pointer and where it is are both read while it is still held, before
  // releasePointer lets it go.
  const bool taken = pointerTakenBelow(release);
  const tk::Offset local = heldLocal(release);
  releasePointer(release);
  // The erase stands first so that the pointer is given up even when a control below took the
  // release.
  if (ownPointers_.erase(release.pointer) == 0 || taken) return;
  VEvent up = pointAt(local);
  up.button = lastButton();
  up.count = std::max<std::int64_t>(1, clickCount());
  up.stateMask = swtStateMask(true, release.buttons);
  WidgetSwt::sendEvent(*stateModel(), control_channel::kMouseUp, &up);
  // Hover starts again for a mouse that is still over the own ground. The event may have removed
  // the composite, so mounted is asked first.
  if (mounted() && release.kind == tk::PointerDeviceKind::mouse && isOverSelf(release) && !hitsChild(local))
    restartHover(*stateModel(), pointAt(local), release.position);
}

void CompositeImpl::onOwnHover(const tk::PointerEvent& hover) {
  if (!hasChildren(compositeModel())) return;
  if (pointerTakenBelow(hover) || hitsChild(hover.localPosition())) return;
  const tk::Offset local = hover.localPosition();
  VEvent& event = moveEvent(swtRound(local.dx), swtRound(local.dy));
  // Held for the whole call, so the model outlives whatever the move event sets off before the
  // hover is restarted.
  const std::shared_ptr<VWidget> model = stateModel();
  sendThrottledMouseMove(*model, event, hover.buttons);
  restartHover(*model, event, hover.position);
}

// ---- out of sight ----

bool out_of_sight::holdsBrowser(const VWidget& model) {
  if (dynamic_cast<const VBrowser*>(&model) != nullptr) return true;
  const auto* composite = dynamic_cast<const VComposite*>(&model);
  if (composite == nullptr || !composite->children) return false;
  for (const auto& child : *composite->children) {
    // Goes down through the registry's present objects, skips empty entries and stops at the first
    // browser found.
    if (child && holdsBrowser(*current(child))) return true;
  }
  return false;
}

tk::WidgetPtr out_of_sight::keepBrowserOutOfSight(const VWidget& model, bool hidden,
                                                  const std::function<tk::WidgetPtr()>& builder) {
  const bool holds = holdsBrowser(model);
  // Without a browser a hidden subtree is not built at all: the builder is not called, and an
  // empty box takes its place.
  if (hidden && !holds) return tk::make<tk::SizedBox>(0.0, 0.0);
  tk::WidgetPtr built = builder();
  if (!holds) return built;
  // With a browser the wrapper is there whether hidden or not, so showing and hiding changes a
  // flag in the same tree and the browser is not torn down.
  return tk::make<OutOfSight>(hidden, std::move(built));
}

tk::WidgetPtr out_of_sight::pageStack(std::vector<tk::WidgetPtr> pages, std::size_t index) {
  // All pages stay mounted and all but the chosen one are hidden; an index past the end hides
  // every page.
  for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = tk::make<OutOfSight>(i != index, std::move(pages[i]));
  return tk::make<tk::Stack>(std::move(pages), tk::Alignment::topLeft(), tk::StackFit::loose, tk::Clip::hardEdge);
}

tk::WidgetPtr clippedAtSize(std::optional<tk::Size> size, tk::WidgetPtr child) {
  tk::RenderConstrainedOverflowBox::Limits limits;
  // Lower and upper limits are equal, so the child gets exactly this size even where less room is
  // offered, and the clip cuts off the rest.
  if (size) limits = {size->width, size->width, size->height, size->height};
  return tk::make<tk::ClipRect>(tk::make<tk::OverflowBox>(limits, std::move(child), tk::Alignment::topLeft()));
}

namespace {

class NonEmptySizeState final : public tk::StateOf<NonEmptySize> {
 public:
  tk::WidgetPtr build(tk::BuildContext&) override {
    return tk::make<tk::LayoutBuilder>(
        [this](tk::BuildContext&, const tk::BoxConstraints& constraints) -> tk::WidgetPtr {
          const bool bounded = constraints.hasBoundedWidth() && constraints.maxHeight < tk::kInfinity;
          const tk::Size size = constraints.biggest();
          // Remembers the last size with both sides above zero. After 300 by 200, an offer of 0 by
          // 200 still lays the child out at 300 by 200, clipped to nothing, so it is not squeezed
          // through an empty size.
          if (bounded && size.width > 0 && size.height > 0) remembered_ = size;
          // Until a usable size has come there is none to fall back on, so the child is not built
          // yet.
          if (bounded && !remembered_) return tk::SizedBox::shrink();
          return clippedAtSize(bounded ? remembered_ : std::nullopt, widget().child);
        });
  }

 private:
  std::optional<tk::Size> remembered_;
};

}  // namespace

std::unique_ptr<tk::State> NonEmptySize::createState() const { return std::make_unique<NonEmptySizeState>(); }

// The same widgets are built for both states and differ just in their flags, so the child keeps
// its state when it is hidden or shown.
tk::WidgetPtr OutOfSight::build(tk::BuildContext&) const {
  // The toolkit keeps no semantics tree yet, so there is none to exclude.
  tk::WidgetPtr child = tk::make<Painted>(!hidden_, child_);
  tk::FocusOptions options;
  // This node serves the flags below: it takes no focus itself, and while hidden it keeps focus
  // and tab traversal from everything inside.
  options.canRequestFocus = false;
  options.skipTraversal = true;
  options.descendantsAreFocusable = !hidden_;
  options.descendantsAreTraversable = !hidden_;
  child = tk::make<tk::Focus>(std::move(options), std::move(child));
  return tk::make<tk::IgnorePointer>(std::move(child), hidden_);
}

}  // namespace kestrel
