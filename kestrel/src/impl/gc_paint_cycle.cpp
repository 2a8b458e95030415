/*
 * Keeps what a GC has drawn from one paint cycle to the next and reports to the host which GCs
 * reached a frame. GcDispose::read decodes the record that ends a cycle; commit then either adds
 * the cycle's shapes to the scene or, for a damaged rectangle, drops what it hides and lays a
 * RegionShape on top. Damage gathers until takeDamage collects it. Acknowledgements gather per
 * engine and leave together in a frame callback.
 */
#include "kestrel/src/impl/gc_paint_cycle.h"

#include <algorithm>
#include <utility>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {

namespace {

bool inside(const tk::Rect& a, const tk::Rect& r) {
  return a.left >= r.left && a.top >= r.top && a.right <= r.right && a.bottom <= r.bottom;
}

// Strict comparison: rectangles that only share an edge, such as 0 to 10 and 10 to 20, do not
// overlap, whereas inside() accepts equal edges.
bool overlaps(const tk::Rect& a, const tk::Rect& b) {
  return a.right > b.left && a.left < b.right && a.bottom > b.top && a.top < b.bottom;
}

// Also catches the inverted result of intersecting disjoint rectangles: 0 to 10 and 20 to 30 give
// left 20 and right 10.
bool isEmpty(const tk::Rect& r) { return !(r.left < r.right) || !(r.top < r.bottom); }

tk::Rect intersect(const tk::Rect& a, const tk::Rect& b) {
  return tk::Rect::fromLTRB(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                            std::min(a.bottom, b.bottom));
}

void fillGround(tk::Canvas& canvas, const tk::Rect& rect) {
  tk::Paint ground = tk::Paint::fill(SceneGround::current().color);
  // Replaces the pixels instead of blending, so a translucent ground colour erases what was there
  // too.
  ground.blendMode = tk::BlendMode::src;
  canvas.drawRect(rect, ground);
}

struct InFrameState {
  std::vector<std::int64_t> due;
  bool callbackAsked = false;
};

InFrameState& inFrame() { return tk::EngineContext::current().get<InFrameState>(); }

void sendDueInFrame() {
  InFrameState& state = inFrame();
  // Cleared before anything is sent, and the list is taken out whole below: a report made during
  // the sending goes into a fresh list and asks for its own callback.
  state.callbackAsked = false;
  if (state.due.empty()) return;
  const std::vector<std::int64_t> due = std::exchange(state.due, {});
  VintraCommService::sendAsOne([&due] {
    for (const std::int64_t id : due) {
      WidgetWireWriter body;
      body.zigzag(id);
      const auto bytes = body.bytes();
      VintraCommService::sendOn(channel::kGCInFrame, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
  });
}

}  // namespace

// ---- the record ----

GcDispose GcDispose::read(Bytes bytes, std::size_t start, std::size_t end) {
  GcDispose d;
  WidgetWireReader r;
  r.reset(bytes, start, end);
  // An empty range is accepted and yields the default record.
  if (r.atEnd()) return d;
  d.flags = r.u8();
  d.remoteReference = r.varint();
  // The optional fields carry no tags; the flags alone tell which follow, so they must be read in
  // exactly this order.
  if ((d.flags & kContentKey) != 0) d.contentKey = r.varint();
  if ((d.flags & kDamage) != 0) {
    const std::int64_t x = r.zigzag(), y = r.zigzag(), w = r.zigzag(), h = r.zigzag();
    // A zero or negative size leaves the damage unset, and commit then treats the cycle as one
    // without damage.
    if (w > 0 && h > 0) {
      const double l = static_cast<double>(x), t = static_cast<double>(y);
      d.damage = tk::Rect::fromLTRB(l, t, l + static_cast<double>(w), t + static_cast<double>(h));
    }
  }
  return d;
}

// ---- layer shapes ----

SceneGround& SceneGround::current() { return tk::EngineContext::current().get<SceneGround>(); }

void RegionShape::draw(tk::Canvas& canvas) const {
  canvas.save();
  // The clip keeps the layer's shapes within its rectangle, and the ground fill hides older shapes
  // beneath it before they are drawn.
  canvas.clipRect(rect, tk::ClipOp::intersect, false);
  fillGround(canvas, rect);
  drawShapeRun(canvas, shapes);
  canvas.restore();
}

bool RegionShape::holdsImages() const {
  return std::any_of(shapes.begin(), shapes.end(), [](const ShapePtr& s) { return s->holdsImages(); });
}

void EraseShape::draw(tk::Canvas& canvas) const { fillGround(canvas, rect); }

// ---- the scene ----

RetainedScene::Damage RetainedScene::takeDamage() {
  // Reading clears both parts, so a change is handed out once.
  Damage d;
  d.all = std::exchange(damageAll_, false);
  d.area = std::exchange(damage_, std::nullopt);
  return d;
}

// Grows a single bounding rectangle: 0 to 10 and 20 to 30 become 0 to 30, gap included.
void RetainedScene::markDamage(const tk::Rect& rect) { damage_ = damage_ ? damage_->expandToInclude(rect) : rect; }

// Returns true when a full repaint should be asked for. After that it stays false until a full
// cycle without damage has been committed, so the request is not repeated.
bool RetainedScene::commit(ShapeList cycle, ShapeList late, const GcDispose& dispose) {
  if (!dispose.damage) {
    if (dispose.full()) {
      fullRepaintAsked_ = false;
      shapes_.clear();
    } else {
      // What the cycle covers opaquely no longer shows.
      std::vector<tk::Rect> covers;
      for (const ShapePtr& s : cycle)
        if (const auto c = s->opaqueCoverage(); c && !isEmpty(*c)) covers.push_back(*c);
      if (!covers.empty()) dropHidden(std::nullopt, covers);
    }
    shapes_.reserve(shapes_.size() + cycle.size() + late.size());
    for (ShapePtr& s : cycle) shapes_.push_back(std::move(s));
    for (ShapePtr& s : late) shapes_.push_back(std::move(s));
    // The size right after a full repaint is the yardstick pastLayerBudget measures growth
    // against.
    if (dispose.full()) baseCount_ = shapes_.size();
    markAll();
    return false;
  }
  const tk::Rect& damage = *dispose.damage;
  // Both drops come before the new layer is added, as its own rectangle equals the damage.
  dropHidden(damage, {});
  dropErasedFromLayers(damage);
  auto layer = std::make_shared<RegionShape>();
  layer->rect = damage;
  layer->shapes = std::move(cycle);
  for (ShapePtr& s : late) layer->shapes.push_back(std::move(s));
  shapes_.push_back(std::move(layer));
  markDamage(damage);
  if (fullRepaintAsked_ || !pastLayerBudget()) return false;
  fullRepaintAsked_ = true;
  return true;
}

void RetainedScene::dropHidden(const std::optional<tk::Rect>& within, const std::vector<tk::Rect>& covers) {
  const auto hidden = [&](const ShapePtr& s) {
    const auto b = s->paintedBounds();
    // A shape that cannot tell its bounds is kept. With several covers, one alone must contain the
    // shape; a shape spread over two of them stays.
    if (!b) return false;
    if (within) return inside(*b, *within);
    return std::any_of(covers.begin(), covers.end(), [&](const tk::Rect& c) { return inside(*b, c); });
  };
  // Images go with their last shape: the handles are shared.
  shapes_.erase(std::remove_if(shapes_.begin(), shapes_.end(), hidden), shapes_.end());
}

void RetainedScene::dropErasedFromLayers(const tk::Rect& damage) {
  for (ShapePtr& entry : shapes_) {
    const auto* layer = dynamic_cast<const RegionShape*>(entry.get());
    if (layer == nullptr || !overlaps(layer->rect, damage)) continue;
    const auto erased = [&](const ShapePtr& s) {
      auto b = s->paintedBounds();
      if (!b) return false;
      if (const auto clip = s->clipRect()) b = intersect(*b, *clip);
      // Only the part visible inside the layer counts: a shape from 0 to 50 in a layer from 0 to
      // 20 is erased by damage from 0 to 30.
      const tk::Rect cut = intersect(*b, layer->rect);
      return isEmpty(cut) || inside(cut, damage);
    };
    if (std::none_of(layer->shapes.begin(), layer->shapes.end(), erased)) continue;
    // The layer is replaced by a filtered copy, not edited, so anyone still holding the old one
    // sees it unchanged.
    auto kept = std::make_shared<RegionShape>();
    kept->rect = layer->rect;
    for (const ShapePtr& s : layer->shapes)
      if (!erased(s)) kept->shapes.push_back(s);
    entry = std::move(kept);
  }
}

bool RetainedScene::pastLayerBudget() const {
  std::size_t layers = 0, weight = 0;
  for (const ShapePtr& s : shapes_) {
    if (const auto* layer = dynamic_cast<const RegionShape*>(s.get())) {
      ++layers;
      weight += 1 + layer->shapes.size();
    } else {
      ++weight;
    }
  }
  // A layer weighs one more than its shapes, so four shapes count 5. With a base of 10 the weight
  // must exceed 20, and the layer count must be over its budget as well.
  return layers > kLayerBudget && weight > 2 * baseCount_;
}

void RetainedScene::adopt(ShapeList shapes) {
  shapes_ = std::move(shapes);
  markAll();
}

ShapeList RetainedScene::release() {
  markAll();
  // Leaves the scene empty and hands the shapes to the caller; all is marked as damaged because
  // nothing of them remains here.
  return std::exchange(shapes_, {});
}

// ---- acknowledgements ----

void InFrameAcks::report(std::int64_t gcId) {
  InFrameState& state = inFrame();
  state.due.push_back(gcId);
  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  // The first report asks for the callback and later ones before it runs only join the list.
  if (!state.callbackAsked) {
    state.callbackAsked = true;
    binding.scheduleFrameCallback([](tk::Micros) { sendDueInFrame(); });
  }
  // Asked for on every report, so that the acknowledgement goes out even when nothing else needs a
  // frame.
  binding.scheduleFrame();
}

// Refers to the live list, which empties once the callback has taken it.
const std::vector<std::int64_t>& InFrameAcks::due() { return inFrame().due; }

}  // namespace kestrel
