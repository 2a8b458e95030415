#include "toolkit/rendering/layer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "toolkit/foundation/errors.h"

namespace tk {

namespace {

std::optional<Rect> unite(std::optional<Rect> a, std::optional<Rect> b) {
  if (!a) return b;
  if (!b) return a;
  return a->expandToInclude(*b);
}

}  // namespace

void Layer::boundsChanged() {
  for (ContainerLayer* parent : parents_) parent->dropChildBounds();
}

// ---------------------------------------------------------------- picture

PictureLayer::PictureLayer(Picture picture, const Rect& cull) : picture_(std::move(picture)) {
  if (picture_) {
    const Rect b = picture_.bounds().intersect(cull);
    if (!b.isEmpty()) bounds_ = b;
  }
}

PictureLayer::PictureLayer(Surface raster, const Rect& area, double scale)
    : bounds_(area), raster_(std::move(raster)), rasterScale_(scale), rasterCount_(1) {
  rasterX_ = static_cast<int>(std::lround(area.left * scale));
  rasterY_ = static_cast<int>(std::lround(area.top * scale));
}

void PictureLayer::composite(Canvas& canvas) {
  if (!bounds_) return;
  const Matrix t = canvas.getTransform();
  if (!picture_) {
    compositeRaster(canvas, t);
    return;
  }
  // Only a uniform scale plus translation can reuse the raster pixel for pixel.
  if (t.b != 0 || t.c != 0 || t.a != t.d || t.a <= 0) {
    canvas.drawPicture(picture_);
    return;
  }
  const double scale = t.a;
  if (!fitsRaster(bounds_->width() * scale, bounds_->height() * scale)) {
    canvas.drawPicture(picture_);
    return;
  }
  const double baseX = std::floor(t.tx), baseY = std::floor(t.ty);
  const double fracX = t.tx - baseX, fracY = t.ty - baseY;
  if (!raster_ || scale != rasterScale_ || fracX != rasterFracX_ || fracY != rasterFracY_) {
    const Rect device = Rect::fromLTRB(bounds_->left * scale + fracX, bounds_->top * scale + fracY,
                                       bounds_->right * scale + fracX, bounds_->bottom * scale + fracY);
    const int x0 = static_cast<int>(std::floor(device.left)), y0 = static_cast<int>(std::floor(device.top));
    const int x1 = static_cast<int>(std::ceil(device.right)), y1 = static_cast<int>(std::ceil(device.bottom));
    raster_ = Surface::make(std::max(1, x1 - x0), std::max(1, y1 - y0));
    {
      Canvas rc(raster_);
      rc.translate(fracX - x0, fracY - y0);
      rc.scale(scale);
      rc.drawPicture(picture_);
    }
    raster_.flush();
    rasterScale_ = scale;
    rasterFracX_ = fracX;
    rasterFracY_ = fracY;
    rasterX_ = x0;
    rasterY_ = y0;
    ++rasterCount_;
  }
  cairo_t* cr = canvas.raw();
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_source_surface(cr, raster_.raw(), baseX + rasterX_, baseY + rasterY_);
  cairo_paint(cr);
  cairo_restore(cr);
}

Surface PictureLayer::releaseRaster() {
  if (!raster_ || cairo_surface_get_reference_count(raster_.raw()) != 1) return Surface();
  bounds_.reset();
  boundsChanged();
  return std::exchange(raster_, Surface());
}

std::optional<std::array<int, 4>> PictureLayer::alignedDeviceRect(const Matrix& t) const {
  // Only a raster drawn directly (no picture to redraw) at this scale and a
  // whole-pixel position is blitted unchanged.
  if (!bounds_ || picture_ || !raster_) return std::nullopt;
  if (t.b != 0 || t.c != 0 || t.a != rasterScale_ || t.d != rasterScale_) return std::nullopt;
  if (t.tx != std::floor(t.tx) || t.ty != std::floor(t.ty)) return std::nullopt;
  return std::array<int, 4>{static_cast<int>(t.tx) + rasterX_, static_cast<int>(t.ty) + rasterY_, raster_.width(),
                            raster_.height()};
}

void PictureLayer::compositeReplacing(Canvas& canvas) {
  const Matrix t = canvas.getTransform();
  const auto rect = alignedDeviceRect(t);
  if (!rect) throw StateError("Only an aligned raster replaces what is below");
  cairo_t* cr = canvas.raw();
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, raster_.raw(), (*rect)[0], (*rect)[1]);
  cairo_paint(cr);
  cairo_restore(cr);
}

void PictureLayer::compositeRaster(Canvas& canvas, const Matrix& t) {
  cairo_t* cr = canvas.raw();
  cairo_save(cr);
  const bool aligned = t.b == 0 && t.c == 0 && t.a == rasterScale_ && t.d == rasterScale_ && t.tx == std::floor(t.tx) &&
                       t.ty == std::floor(t.ty);
  if (aligned) {
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, raster_.raw(), t.tx + rasterX_, t.ty + rasterY_);
  } else {
    // Drawn at another scale or position: resample the pixels.
    cairo_translate(cr, rasterX_ / rasterScale_, rasterY_ / rasterScale_);
    cairo_scale(cr, 1 / rasterScale_, 1 / rasterScale_);
    cairo_set_source_surface(cr, raster_.raw(), 0, 0);
  }
  cairo_paint(cr);
  cairo_restore(cr);
}

// ---------------------------------------------------------------- containers

ContainerLayer::~ContainerLayer() { removeAllChildren(); }

void ContainerLayer::append(LayerPtr child) {
  child->parents_.push_back(this);
  children_.push_back(std::move(child));
  dropChildBounds();
}

void ContainerLayer::removeAllChildren() {
  for (const LayerPtr& child : children_) {
    auto& parents = child->parents_;
    if (const auto at = std::find(parents.begin(), parents.end(), this); at != parents.end()) parents.erase(at);
  }
  children_.clear();
  dropChildBounds();
}

void ContainerLayer::dropChildBounds() {
  if (!childBoundsKept_) return;
  childBoundsKept_ = false;
  childBounds_.reset();
  boundsChanged();
}

std::optional<Rect> ContainerLayer::childBounds() const {
  if (!childBoundsKept_) {
    std::optional<Rect> result;
    for (const LayerPtr& child : children_) result = unite(result, child->bounds());
    childBounds_ = result;
    childBoundsKept_ = true;
  }
  return childBounds_;
}

void ContainerLayer::compositeChildren(Canvas& canvas) { compositeLayers(canvas, children_); }

void compositeLayers(Canvas& canvas, const std::vector<LayerPtr>& layers, std::size_t first) {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  cairo_clip_extents(canvas.raw(), &x0, &y0, &x1, &y1);
  const Rect clip = Rect::fromLTRB(x0, y0, x1, y1);
  for (std::size_t i = first; i < layers.size(); ++i) {
    const auto b = layers[i]->bounds();
    if (!b || !b->overlaps(clip)) continue;
    layers[i]->composite(canvas);
  }
}

void OffsetLayer::composite(Canvas& canvas) {
  if (offset_ == Offset()) {
    compositeChildren(canvas);
    return;
  }
  canvas.save();
  canvas.translate(offset_.dx, offset_.dy);
  compositeChildren(canvas);
  canvas.restore();
}

void OffsetLayer::setOffset(Offset offset) {
  if (offset == offset_) return;
  offset_ = offset;
  boundsChanged();
}

std::optional<Rect> OffsetLayer::bounds() const {
  auto b = childBounds();
  if (b) b = b->shift(offset_);
  return b;
}

void OpacityLayer::composite(Canvas& canvas) {
  if (alpha_ <= 0) return;
  canvas.save();
  canvas.translate(offset_.dx, offset_.dy);
  if (alpha_ >= 255) {
    compositeChildren(canvas);
  } else {
    Paint paint;
    paint.color = colorWithAlpha(colors::black, static_cast<uint32_t>(alpha_));
    canvas.saveLayer(childBounds(), paint);
    compositeChildren(canvas);
    canvas.restore();
  }
  canvas.restore();
}

std::optional<Rect> OpacityLayer::bounds() const {
  auto b = childBounds();
  if (b) b = b->shift(offset_);
  return b;
}

void ClipRectLayer::composite(Canvas& canvas) {
  canvas.save();
  if (behavior_ != Clip::none) canvas.clipRect(clip_, ClipOp::intersect, behavior_ == Clip::antiAlias);
  compositeChildren(canvas);
  canvas.restore();
}

std::optional<Rect> ClipRectLayer::bounds() const {
  auto b = childBounds();
  if (b && behavior_ != Clip::none) {
    b = b->intersect(clip_);
    if (b->isEmpty()) return std::nullopt;
  }
  return b;
}

void ClipRRectLayer::composite(Canvas& canvas) {
  canvas.save();
  if (behavior_ != Clip::none) canvas.clipRRect(clip_, behavior_ == Clip::antiAlias);
  compositeChildren(canvas);
  canvas.restore();
}

std::optional<Rect> ClipRRectLayer::bounds() const {
  auto b = childBounds();
  if (b && behavior_ != Clip::none) {
    b = b->intersect(clip_.outerRect());
    if (b->isEmpty()) return std::nullopt;
  }
  return b;
}

void ColorFilterLayer::composite(Canvas& canvas) {
  Paint paint;
  paint.colorFilter = filter_;
  canvas.saveLayer(childBounds(), paint);
  compositeChildren(canvas);
  canvas.restore();
}

void TransformLayer::composite(Canvas& canvas) {
  canvas.save();
  canvas.transform(transform_);
  compositeChildren(canvas);
  canvas.restore();
}

std::optional<Rect> TransformLayer::bounds() const {
  auto b = childBounds();
  if (b) b = transform_.mapRect(*b);
  return b;
}

}  // namespace tk
