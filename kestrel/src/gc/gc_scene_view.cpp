/*
 * Shows a GC's scene on screen through a raster that outlives the frame. A GcScene hands its
 * values to the render box, which marks itself for layout or paint when they differ; at paint time
 * the box picks the drawer's live shapes or the fixed ones, takes the scene's damage and lets
 * SceneRaster repaint the whole or just the damaged area. paintScene does the drawing in both
 * cases, with the ground colour and device scale set in shared contexts while it runs.
 */
#include "kestrel/src/gc/gc_scene_view.h"

#include <cmath>
#include <utility>

#include "kestrel/src/diagnostics/gc_stats.h"
#include "kestrel/src/gc/gcdrawer_tessel.h"
#include "toolkit/rendering/layer.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/rendering/render_object.h"

namespace kestrel {

namespace {

// Strict comparisons: rectangles that merely touch, such as 0..10 and 10..20, do not overlap.
bool overlaps(const tk::Rect& a, const tk::Rect& b) {
  return a.right > b.left && a.left < b.right && a.bottom > b.top && a.top < b.bottom;
}

bool contains(const tk::Rect& outer, const tk::Rect& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

// Puts the ground and device scale in place for one paintScene call and restores the former values
// on any exit, so that a later painter finds its own again.
struct GroundScope {
  SceneGround& ground;
  GcPaintContext& context;
  tk::Color before;
  double scaleBefore;
  GroundScope(tk::Color color, double scale)
      : ground(SceneGround::current()),
        context(GcPaintContext::current()),
        before(ground.color),
        scaleBefore(context.deviceScale) {
    ground.color = color;
    context.deviceScale = scale;
  }
  ~GroundScope() {
    ground.color = before;
    context.deviceScale = scaleBefore;
  }
};

class RenderGcScene final : public tk::RenderBox {
 public:
  void set(std::weak_ptr<GCDrawer> drawer, std::uint64_t generation, std::shared_ptr<const ShapeList> fixed,
           tk::Color background, tk::Size preferred) {
    // Compared before the members are overwritten below: a new size asks for layout; a new
    // generation, list or background asks for paint.
    if (preferred != preferred_) markNeedsLayout();
    if (generation != generation_ || fixed != fixed_ || background != background_) markNeedsPaint();
    drawer_ = std::move(drawer);
    generation_ = generation;
    fixed_ = std::move(fixed);
    background_ = background;
    preferred_ = preferred;
  }
  std::size_t maxChildren() const override { return 0; }
  bool isRepaintBoundary() const override { return true; }
  const SceneRaster& raster() const { return raster_; }

  void paint(tk::PaintingContext& context, tk::Offset offset) override {
    const bool counting = GcStats::isRunning();
    const int64_t start = counting ? GcStats::now() : 0;
    RetainedScene::Damage damage{true, std::nullopt};
    const auto drawer = drawer_.lock();
    const bool live = drawer && !drawer->scene().shapes().empty();
    // A drawer that is gone or holds no shapes leaves the fixed list, and the damage then stays at
    // its initial whole-scene value.
    const ShapeList& shapes = live ? drawer->scene().shapes() : *fixed_;
    if (live) damage = drawer->scene().takeDamage();
    // Another list than the one shown before repaints whole.
    const void* source = live ? static_cast<const void*>(drawer.get()) : fixed_.get();
    // The drawer stands for its list here, because a commit may put the list at another address
    // while the damage still describes the change.
    if (source != shownSource_) damage.all = true;
    shownSource_ = source;
    const double scale = owner() != nullptr ? owner()->rasterScale() : 0;
    const tk::Rect area = tk::Rect::fromLTWH(offset.dx, offset.dy, size().width, size().height);
    // Without an owner the scale is 0; that, a raster too large or a box under one unit falls
    // through to direct drawing.
    if (scale > 0 && tk::PictureLayer::fitsRaster(size().width * scale, size().height * scale) && size().width >= 1 &&
        size().height >= 1) {
      const tk::Surface& pixels = raster_.update(shapes, damage, background_, size(), scale);
      context.addLayer(std::make_shared<tk::PictureLayer>(pixels, area, scale));
    } else {
      // Recorded (a capture): painted as a whole.
      tk::Canvas& canvas = context.canvas();
      canvas.save();
      canvas.translate(offset.dx, offset.dy);
      canvas.clipRect(tk::Rect::fromLTWH(0, 0, size().width, size().height), tk::ClipOp::intersect, false);
      SceneRaster::paintScene(canvas, shapes, background_, std::nullopt, scale > 0 ? scale : 1.0);
      canvas.restore();
    }
    if (counting) {
      GcCounters& c = GcStats::counters();
      ++c.paints;
      c.recordMicros += GcStats::now() - start;
    }
  }

 protected:
  void performLayout() override { setSize(computeDryLayout(constraints())); }
  tk::Size computeDryLayout(const tk::BoxConstraints& c) override { return c.constrain(preferred_); }

 private:
  std::weak_ptr<GCDrawer> drawer_;
  std::uint64_t generation_ = 0;
  std::shared_ptr<const ShapeList> fixed_ = std::make_shared<const ShapeList>();
  const void* shownSource_ = nullptr;
  tk::Color background_ = 0;
  tk::Size preferred_;
  SceneRaster raster_;
};

}  // namespace

void SceneRaster::paintScene(tk::Canvas& canvas, const ShapeList& shapes, tk::Color ground,
                             const std::optional<tk::Rect>& clip, double deviceScale) {
  GroundScope scope(ground, deviceScale);
  if (!clip) {
    // The rectangle reaches far past the box, so the canvas bounds or clip decide where the ground
    // ends; a fully transparent ground is skipped.
    if (tk::colorAlpha(ground) != 0) canvas.drawRect(tk::Rect::fromLTRB(-1e6, -1e6, 1e6, 1e6), tk::Paint::fill(ground));
    drawShapeRun(canvas, shapes, ground);
    return;
  }
  canvas.save();
  canvas.clipRect(*clip, tk::ClipOp::intersect, false);
  // A layer that covers the whole area repaints it from the ground up:
  // nothing before it shows. Shapes that surely stay outside are left out.
  std::size_t first = 0;
  const RegionShape* covering = nullptr;
  // Searched from the end, so the last covering layer wins: with covering layers at 2 and 5,
  // drawing starts at 5.
  for (std::size_t i = shapes.size(); i-- > 0;) {
    const auto* layer = RegionShape::of(*shapes[i]);
    if (layer != nullptr && contains(layer->rect, *clip)) {
      first = i;
      covering = layer;
      break;
    }
  }
  // The ground shows only where the layer's first shape leaves it (an
  // opaque filled rectangle covers whole pixels; an image's edges may not).
  std::optional<tk::Rect> firstCover;
  if (covering != nullptr && !covering->shapes.empty() && covering->shapes.front()->kind() == ShapeKind::rect)
    firstCover = covering->shapes.front()->opaqueCoverage();
  if (!firstCover || !contains(*firstCover, *clip)) {
    tk::Paint fill = tk::Paint::fill(ground);
    // src replaces the pixels instead of blending, so a transparent ground clears what the raster
    // held there.
    fill.blendMode = tk::BlendMode::src;
    canvas.drawRect(*clip, fill);
  }
  if (covering != nullptr) {
    // Under this clip the layer's own clip and ground are the ones just set.
    if (GcStats::isRunning()) GcStats::drawnAlone(covering->typeName());
    for (const ShapePtr& s : covering->shapes) s->draw(canvas);
    // The layer is painted already; the run below starts with the shape after it.
    ++first;
  }
  if (first < shapes.size()) {
    ShapeList reaching;
    reaching.reserve(shapes.size() - first);
    for (std::size_t i = first; i < shapes.size(); ++i) {
      const ShapePtr& s = shapes[i];
      const auto b = s->paintedBounds();
      // Unknown bounds count as reaching in, since leaving such a shape out could lose its pixels.
      if (!b || overlaps(*b, *clip)) reaching.push_back(s);
    }
    if (!reaching.empty()) drawShapeRun(canvas, reaching, ground);
  }
  canvas.restore();
}

const tk::Surface& SceneRaster::update(const ShapeList& shapes, const RetainedScene::Damage& damage, tk::Color ground,
                                       tk::Size size, double scale) {
  // Rounded up so that a partial last pixel is kept: 100.5 units at scale 1.5 are 150.75 and give
  // 151.
  const int w = static_cast<int>(std::ceil(size.width * scale));
  const int h = static_cast<int>(std::ceil(size.height * scale));
  const bool whole =
      damage.all || !raster_ || raster_.width() != w || raster_.height() != h || scale != scale_ || ground != ground_;
  if (!whole && !damage.area) return raster_;
  if (!raster_ || raster_.width() != w || raster_.height() != h) raster_ = tk::Surface::make(w, h);
  size_ = size;
  scale_ = scale;
  ground_ = ground;
  {
    // The canvas ends with this block, before the flush below.
    tk::Canvas canvas(raster_);
    canvas.scale(scale);
    if (whole) {
      raster_.clear();
      paintScene(canvas, shapes, ground, std::nullopt, scale);
      ++fullRepaints_;
    } else {
      // Whole device pixels, so that the edge of the area is not blended twice.
      const tk::Rect a = *damage.area;
      // At scale 1.5 a left edge of 3 is device 4.5, floored to 4 and handed on as 2.67; a right
      // edge of 5 is 7.5, raised to 8, or 5.33.
      const tk::Rect device =
          tk::Rect::fromLTRB(std::floor(a.left * scale) / scale, std::floor(a.top * scale) / scale,
                             std::ceil(a.right * scale) / scale, std::ceil(a.bottom * scale) / scale);
      paintScene(canvas, shapes, ground, device, scale);
      ++partialRepaints_;
    }
  }
  raster_.flush();
  return raster_;
}

std::unique_ptr<tk::RenderObject> GcScene::createRenderObject(tk::BuildContext&) const {
  auto box = std::make_unique<RenderGcScene>();
  box->set(drawer_, generation_, fixed_, background_, preferred_);
  return box;
}

void GcScene::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  static_cast<RenderGcScene&>(renderObject).set(drawer_, generation_, fixed_, background_, preferred_);
}

const SceneRaster* sceneRasterOf(const tk::RenderObject& renderObject) {
  const auto* box = dynamic_cast<const RenderGcScene*>(&renderObject);
  return box == nullptr ? nullptr : &box->raster();
}

}  // namespace kestrel
