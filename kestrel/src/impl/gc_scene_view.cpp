/*
 * Draws a GC's committed shapes into a raster that is kept between paints, so that a change need
 * repaint only the area it damaged. GcScene hands shapes, ground and preferred size to its render
 * object; paint collects the drawer's damage and passes it to SceneRaster::update, which repaints
 * all, a part or nothing and returns the surface for the layer. Where no raster can be used, the
 * same paintScene draws straight into the recording canvas. While it draws, paintScene keeps the
 * ground colour and device scale in shared current objects, then puts the former values back.
 */
#include "kestrel/src/impl/gc_scene_view.h"

#include <cmath>
#include <utility>

#include "kestrel/src/impl/gcdrawer_tessel.h"
#include "kestrel/src/testing/gc_stats.h"
#include "toolkit/rendering/layer.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/rendering/render_object.h"

namespace kestrel {

namespace {

// Rectangles that only share an edge do not overlap: one ending at x = 10 and one starting at x =
// 10 give false.
bool overlaps(const tk::Rect& a, const tk::Rect& b) {
  return a.right > b.left && a.left < b.right && a.bottom > b.top && a.top < b.bottom;
}

// Restores the earlier colour and scale on every way out, so a nested scene cannot change what its
// caller goes on drawing with. The saved values are read through the two references, which must
// therefore stay declared before them.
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
  void set(std::shared_ptr<const ShapeList> shapes, tk::Color background, tk::Size preferred,
           std::weak_ptr<GCDrawer> drawer) {
    // The comparisons need the old values, so they come before the assignments. A list counts as
    // changed when its pointer differs; its contents are not compared.
    if (preferred != preferred_) markNeedsLayout();
    if (shapes != shapes_ || background != background_) markNeedsPaint();
    shapes_ = std::move(shapes);
    background_ = background;
    preferred_ = preferred;
    drawer_ = std::move(drawer);
  }
  std::size_t maxChildren() const override { return 0; }
  bool isRepaintBoundary() const override { return true; }
  const SceneRaster& raster() const { return raster_; }

  void paint(tk::PaintingContext& context, tk::Offset offset) override {
    const bool counting = GcStats::isRunning();
    const int64_t start = counting ? GcStats::now() : 0;
    // Starts as "repaint everything"; only when the list shown is the drawer's committed one does
    // the drawer's damage describe it.
    RetainedScene::Damage damage{true, std::nullopt};
    if (const auto drawer = drawer_.lock(); drawer && shapes_ == drawer->committed())
      damage = drawer->scene().takeDamage();
    // A scene other than the drawer's own (a kept snapshot) repaints whole.
    if (shapes_ != shownShapes_ && !damage.area) damage.all = true;
    shownShapes_ = shapes_;
    const double scale = owner() != nullptr ? owner()->rasterScale() : 0;
    const tk::Rect area = tk::Rect::fromLTWH(offset.dx, offset.dy, size().width, size().height);
    // No owner (scale 0), a side below 1 or a raster beyond the layer's limit leads to the
    // recording branch.
    if (scale > 0 && tk::PictureLayer::fitsRaster(size().width * scale, size().height * scale) && size().width >= 1 &&
        size().height >= 1) {
      const tk::Surface& pixels = raster_.update(*shapes_, damage, background_, size(), scale);
      context.addLayer(std::make_shared<tk::PictureLayer>(pixels, area, scale));
    } else {
      // Recorded (a capture): painted as a whole.
      tk::Canvas& canvas = context.canvas();
      canvas.save();
      canvas.translate(offset.dx, offset.dy);
      // The ground fill of paintScene reaches far beyond the box, so this clip is what holds it
      // in.
      canvas.clipRect(tk::Rect::fromLTWH(0, 0, size().width, size().height), tk::ClipOp::intersect, false);
      SceneRaster::paintScene(canvas, *shapes_, background_, std::nullopt, scale > 0 ? scale : 1.0);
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
  std::shared_ptr<const ShapeList> shapes_ = std::make_shared<const ShapeList>();
  std::shared_ptr<const ShapeList> shownShapes_;
  tk::Color background_ = 0;
  tk::Size preferred_;
  std::weak_ptr<GCDrawer> drawer_;
  SceneRaster raster_;
};

}  // namespace

void SceneRaster::paintScene(tk::Canvas& canvas, const ShapeList& shapes, tk::Color ground,
                             const std::optional<tk::Rect>& clip, double deviceScale) {
  GroundScope scope(ground, deviceScale);
  if (!clip) {
    // Without a clip the extent is not known here, so the fill is made huge and left to the
    // canvas's own bounds to cut. A fully transparent ground would add nothing.
    if (tk::colorAlpha(ground) != 0) canvas.drawRect(tk::Rect::fromLTRB(-1e6, -1e6, 1e6, 1e6), tk::Paint::fill(ground));
    drawShapeRun(canvas, shapes, ground);
    return;
  }
  canvas.save();
  canvas.clipRect(*clip, tk::ClipOp::intersect, false);
  tk::Paint fill = tk::Paint::fill(ground);
  // src replaces the old pixels even when the ground is transparent; blending over them would
  // leave the former shapes showing.
  fill.blendMode = tk::BlendMode::src;
  canvas.drawRect(*clip, fill);
  // Shapes that surely stay outside the area are left out.
  ShapeList reaching;
  reaching.reserve(shapes.size());
  for (const ShapePtr& s : shapes) {
    const auto b = s->paintedBounds();
    // A shape that cannot tell its bounds is kept. The list order is kept too, since later shapes
    // cover earlier ones.
    if (!b || overlaps(*b, *clip)) reaching.push_back(s);
  }
  drawShapeRun(canvas, reaching, ground);
  canvas.restore();
}

const tk::Surface& SceneRaster::update(const ShapeList& shapes, const RetainedScene::Damage& damage, tk::Color ground,
                                       tk::Size size, double scale) {
  // Rounded up so that a partly covered last pixel has room: 100.5 wide at scale 1.5 is 150.75,
  // hence 151 pixels.
  const int w = static_cast<int>(std::ceil(size.width * scale));
  const int h = static_cast<int>(std::ceil(size.height * scale));
  // Old pixels can be kept only if they were made with the same pixel size, scale and ground; a
  // partial repaint would otherwise mix two states.
  const bool whole =
      damage.all || !raster_ || raster_.width() != w || raster_.height() != h || scale != scale_ || ground != ground_;
  if (!whole && !damage.area) return raster_;
  if (!raster_ || raster_.width() != w || raster_.height() != h) raster_ = tk::Surface::make(w, h);
  size_ = size;
  scale_ = scale;
  ground_ = ground;
  {
    tk::Canvas canvas(raster_);
    canvas.scale(scale);
    if (whole) {
      raster_.clear();
      paintScene(canvas, shapes, ground, std::nullopt, scale);
      ++fullRepaints_;
    } else {
      // Whole device pixels, so that the edge of the area is not blended twice.
      const tk::Rect a = *damage.area;
      // Rounded outward in device pixels, then taken back to logical units because the canvas is
      // scaled. At scale 1.5 a left edge of 10.3 is 15.45, floored to 15, which gives 10.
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
  box->set(shapes_, background_, preferred_, drawer_);
  return box;
}

// The cast is unchecked and relies on createRenderObject making no other type.
void GcScene::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  static_cast<RenderGcScene&>(renderObject).set(shapes_, background_, preferred_, drawer_);
}

// Null for any other render object. The pointer refers into the render object and must not outlive
// it.
const SceneRaster* sceneRasterOf(const tk::RenderObject& renderObject) {
  const auto* box = dynamic_cast<const RenderGcScene*>(&renderObject);
  return box == nullptr ? nullptr : &box->raster();
}

}  // namespace kestrel
