/*
 * Keeps the retained drawing of a GC up to date and acknowledges GCs in a frame. A dispose record
 * says how a cycle joins the scene: it replaces everything, is appended, or becomes a region layer
 * that repaints a damaged rectangle. Shapes that the new ones hide are dropped, and commit tells
 * its caller when the layers have grown too heavy and a full repaint is due. The list and its
 * metadata run in step, index by index, and a list someone else still holds is copied before it
 * changes. Acknowledgements collect until the next frame callback sends them together.
 */
#include "kestrel/src/gc/gc_paint_cycle.h"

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

// Touching edges do not count: 0 to 10 and 10 to 20 do not overlap.
bool overlaps(const tk::Rect& a, const tk::Rect& b) {
  return a.right > b.left && a.left < b.right && a.bottom > b.top && a.top < b.bottom;
}

// The negated comparisons also make a rectangle with a NaN side empty, as well as the inverted one
// that intersect gives for disjoint input.
bool isEmpty(const tk::Rect& r) { return !(r.left < r.right) || !(r.top < r.bottom); }

tk::Rect intersect(const tk::Rect& a, const tk::Rect& b) {
  return tk::Rect::fromLTRB(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                            std::min(a.bottom, b.bottom));
}

void fillGround(tk::Canvas& canvas, const tk::Rect& rect) {
  tk::Paint ground = tk::Paint::fill(SceneGround::current().color);
  // Source mode replaces the pixels; blending would let old drawing show through a translucent
  // ground.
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
  // The flag and the list are reset before sending, so a report made meanwhile asks for a callback
  // of its own.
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
  if (r.atEnd()) return d;
  d.flags = r.u8();
  d.remoteReference = r.varint();
  // The key and the damage are read just when their flag is set, and in this order; the reference
  // is there in any record that is not empty.
  if ((d.flags & kContentKey) != 0) d.contentKey = r.varint();
  if ((d.flags & kDamage) != 0) {
    const std::int64_t x = r.zigzag(), y = r.zigzag(), w = r.zigzag(), h = r.zigzag();
    // A damage without area stays unset, and commit then treats the cycle as one without damage.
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
  canvas.clipRect(rect, tk::ClipOp::intersect, false);
  // Wipes what earlier shapes left in the rectangle, so the layer stands for a repaint of that
  // area.
  fillGround(canvas, rect);
  for (const ShapePtr& s : shapes) s->draw(canvas);
  canvas.restore();
}

bool RegionShape::holdsImages() const {
  return std::any_of(shapes.begin(), shapes.end(), [](const ShapePtr& s) { return s->holdsImages(); });
}

void EraseShape::draw(tk::Canvas& canvas) const { fillGround(canvas, rect); }

// ---- the scene ----

RetainedScene::Damage RetainedScene::takeDamage() {
  Damage d;
  d.all = std::exchange(damageAll_, false);
  d.area = std::exchange(damage_, std::nullopt);
  return d;
}

// Grows one bounding box: 0 to 10 and 20 to 30 become 0 to 30, gap included.
void RetainedScene::markDamage(const tk::Rect& rect) { damage_ = damage_ ? damage_->expandToInclude(rect) : rect; }

RetainedScene::Meta RetainedScene::metaOf(const Shape& shape) {
  Meta m;
  if (const auto b = shape.paintedBounds()) {
    m.bounds = *b;
    m.hasBounds = true;
  }
  // Weight 0 marks a plain shape; a layer of three shapes weighs 4.
  if (const RegionShape* layer = RegionShape::of(shape)) m.layerWeight = 1 + layer->shapes.size();
  return m;
}

// Copies on write: a holder of the old list keeps seeing it unchanged.
ShapeList& RetainedScene::own() {
  if (shapes_.use_count() > 1) shapes_ = std::make_shared<ShapeList>(*shapes_);
  return *shapes_;
}

void RetainedScene::restart() {
  if (shapes_.use_count() > 1) {
    shapes_ = std::make_shared<ShapeList>();
  } else {
    shapes_->clear();
  }
  meta_.clear();
}

void RetainedScene::append(ShapePtr shape) {
  // Measured before the move, which leaves the pointer null.
  meta_.push_back(metaOf(*shape));
  own().push_back(std::move(shape));
}

// Late shapes go on top of the cycle. True asks the caller for a full repaint, and it is not asked
// again until one is committed.
bool RetainedScene::commit(ShapeList cycle, ShapeList late, const GcDispose& dispose) {
  ++generation_;
  if (!dispose.damage) {
    checked_.reset();
    if (dispose.full()) {
      fullRepaintAsked_ = false;
      restart();
    } else {
      // What the cycle covers opaquely no longer shows.
      std::vector<tk::Rect> covers;
      // A shape goes when a single opaque cover holds its bounds: a fill from 0 to 100 drops one
      // from 10 to 50 on both axes. Two covers that hold it just together do not.
      for (const ShapePtr& s : cycle)
        if (const auto c = s->opaqueCoverage(); c && !isEmpty(*c)) covers.push_back(*c);
      if (!covers.empty()) dropHidden(std::nullopt, covers);
    }
    for (ShapePtr& s : cycle) append(std::move(s));
    for (ShapePtr& s : late) append(std::move(s));
    if (dispose.full()) baseCount_ = shapes_->size();
    markAll();
    return false;
  }
  const tk::Rect& damage = *dispose.damage;
  // One pass over the scene: what lies inside the damage goes, layers the
  // damage crosses lose what it erases, and the layers are weighed.
  // The shapes before the last damage pass met a damage that held this one:
  // none of them can lie inside it or lose anything to it.
  std::size_t from = 0, layers = 0, weight = 0;
  // If the last pass ended with 30 shapes, its new layer got index 30, and a pass with the same or
  // a smaller damage starts there and reuses the earlier counts.
  if (checked_ && inside(damage, checked_->damage) && checked_->upTo <= shapes_->size()) {
    from = checked_->upTo;
    layers = checked_->layers;
    weight = checked_->weight;
  }
  keepIf(from, [&](std::size_t i) {
    // Shapes without known bounds stay, since nothing proves them hidden.
    if (meta_[i].hasBounds && inside(meta_[i].bounds, damage)) return false;
    if (meta_[i].layerWeight == 0) {
      ++weight;
      return true;
    }
    if (overlaps(meta_[i].bounds, damage)) {
      ShapePtr& shape = (*shapes_)[i];
      shape = erasedIn(*RegionShape::of(*shape), shape, damage);
      meta_[i] = metaOf(*shape);
    }
    ++layers;
    weight += meta_[i].layerWeight;
    return true;
  });
  auto layer = std::make_shared<RegionShape>();
  layer->rect = damage;
  layer->shapes = std::move(cycle);
  for (ShapePtr& s : late) layer->shapes.push_back(std::move(s));
  // Recorded before the append, so the new layer lies past upTo and the next pass examines it.
  checked_ = Checked{damage, shapes_->size(), layers, weight};
  weight += 1 + layer->shapes.size();
  append(std::move(layer));
  markDamage(damage);
  // Both limits must be passed. With a baseCount_ of 50, 50 plain shapes and six layers of nine
  // shapes weigh 110, which is over 100; the number of layers must exceed its budget too.
  if (fullRepaintAsked_ || !(layers + 1 > kLayerBudget && weight > 2 * baseCount_)) return false;
  fullRepaintAsked_ = true;
  return true;
}

void RetainedScene::dropHidden(const std::optional<tk::Rect>& within, const std::vector<tk::Rect>& covers) {
  // Images go with their last shape: the handles are shared.
  keepIf(0, [&](std::size_t i) {
    const Meta& m = meta_[i];
    if (!m.hasBounds) return true;
    // When given, this area decides alone and the covers are ignored.
    if (within) return !inside(m.bounds, *within);
    return std::none_of(covers.begin(), covers.end(), [&](const tk::Rect& c) { return inside(m.bounds, c); });
  });
}

// Judges a shape by the part that shows through its clip and the layer: in a layer from 0 to 100,
// a shape from 50 to 150 shows 50 to 100 and goes under damage from 40 to 100. One that shows
// nothing goes too. A new layer is built because others may hold the old one; if nothing goes, the
// same pointer comes back.
ShapePtr RetainedScene::erasedIn(const RegionShape& layer, const ShapePtr& self, const tk::Rect& damage) {
  const auto erased = [&](const ShapePtr& s) {
    auto b = s->paintedBounds();
    if (!b) return false;
    if (const auto clip = s->clipRect()) b = intersect(*b, *clip);
    const tk::Rect cut = intersect(*b, layer.rect);
    return isEmpty(cut) || inside(cut, damage);
  };
  if (std::none_of(layer.shapes.begin(), layer.shapes.end(), erased)) return self;
  auto kept = std::make_shared<RegionShape>();
  kept->rect = layer.rect;
  for (const ShapePtr& s : layer.shapes)
    if (!erased(s)) kept->shapes.push_back(s);
  return kept;
}

void RetainedScene::adopt(ShapeList shapes) {
  ++generation_;
  checked_.reset();
  restart();
  for (ShapePtr& s : shapes) append(std::move(s));
  markAll();
}

ShapeList RetainedScene::release() {
  ++generation_;
  checked_.reset();
  markAll();
  // The list is moved out just when nobody else holds it; restart then leaves an empty one either
  // way.
  ShapeList out = shapes_.use_count() > 1 ? *shapes_ : std::move(*shapes_);
  restart();
  return out;
}

// ---- acknowledgements ----

void InFrameAcks::report(std::int64_t gcId) {
  InFrameState& state = inFrame();
  state.due.push_back(gcId);
  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  // One callback serves all ids reported before it runs; an id reported twice is sent twice.
  if (!state.callbackAsked) {
    state.callbackAsked = true;
    binding.scheduleFrameCallback([](tk::Micros) { sendDueInFrame(); });
  }
  binding.scheduleFrame();
}

const std::vector<std::int64_t>& InFrameAcks::due() { return inFrame().due; }

}  // namespace kestrel
