/*
 * Turns the paint calls of render objects into a tree of layers. Drawing goes to the current
 * canvas, and stopRecording turns that canvas into a PictureLayer; whatever adds a child layer
 * calls it first, so that layers stack in paint order. Effects either draw between a save and a
 * restore on the shared canvas or open a nested PaintingContext over a new container, whose
 * destructor appends its last picture. repaintCompositedChild rebuilds the kept layer of a repaint
 * boundary, and captureImage paints a boundary into a throwaway layer instead.
 */
#include "toolkit/rendering/painting_context.h"

#include <algorithm>
#include <cmath>

#include "toolkit/foundation/errors.h"

namespace tk {

PaintingContext::PaintingContext(ContainerLayer& container, const Rect& estimatedBounds, double rasterScale)
    : container_(container), estimatedBounds_(estimatedBounds), rasterScale_(rasterScale) {
  // The estimate grows outwards to whole device pixels. At scale 1.5 a left edge of 10.3 is pixel
  // 15.45, floored to 15, so it becomes 10; a right edge of 20.1 is pixel 30.15, raised to 31, so
  // it becomes about 20.67. With a scale of 0 the estimate stays as given and pictures are
  // recorded.
  if (rasterScale_ > 0) {
    // Keep the raster's origin on a device pixel.
    const double s = rasterScale_;
    estimatedBounds_ =
        Rect::fromLTRB(std::floor(estimatedBounds.left * s) / s, std::floor(estimatedBounds.top * s) / s,
                       std::ceil(estimatedBounds.right * s) / s, std::ceil(estimatedBounds.bottom * s) / s);
  }
}

// The last picture reaches the container here, so a context must go out of scope before anyone
// reads or composites its container.
PaintingContext::~PaintingContext() { stopRecording(); }

Surface PaintingContext::takeRaster(int width, int height, bool& stale) {
  const auto spare = std::find_if(spareRasters_.begin(), spareRasters_.end(),
                                  [&](const Surface& r) { return r.width() == width && r.height() == height; });
  // The caller must clear or fully cover a stale raster, as the pixels of an earlier paint are
  // still in it.
  stale = spare != spareRasters_.end();
  if (!stale) return Surface::make(width, height);
  // Moved out before the erase, which destroys the element and invalidates the iterator.
  Surface raster = std::move(*spare);
  spareRasters_.erase(spare);
  return raster;
}

Canvas& PaintingContext::canvas() {
  // The same canvas is handed out until stopRecording; a reference held across a child layer would
  // dangle, so callers ask again after painting children.
  if (canvas_ != nullptr) return *canvas_;
  const Rect& b = estimatedBounds_;
  // Only the first picture of a layer is drawn straight into pixels of the
  // whole estimate (a boundary's ground, usually). Pictures between child
  // layers are recorded and kept as pixels of what they drew alone: a
  // raster of the whole estimate each would cost the boundary's area per
  // picture, in memory and in every composite.
  recordThenRaster_ = rasterScale_ > 0 && !container_.children().empty();
  if (rasterScale_ > 0 && !recordThenRaster_ && !b.isEmpty() &&
      PictureLayer::fitsRaster(b.width() * rasterScale_, b.height() * rasterScale_)) {
    const double s = rasterScale_;
    // The estimate already lies on whole pixels, so rounding only removes floating point error: 10
    // to 20.67 at scale 1.5 gives 16.
    const int width = std::max(1, static_cast<int>(std::lround(b.width() * s)));
    const int height = std::max(1, static_cast<int>(std::lround(b.height() * s)));
    bool stale = false;
    raster_ = takeRaster(width, height, stale);
    // A reused raster is cleared by its canvas, unless its ground covers it.
    rasterCanvas_ = stale ? std::make_unique<Canvas>(raster_, Canvas::Cleared{}) : std::make_unique<Canvas>(raster_);
    // Scaling first and then moving by the logical origin maps a point p to (p - origin) * s,
    // which puts the estimate's corner on pixel 0,0.
    rasterCanvas_->scale(s);
    rasterCanvas_->translate(-b.left, -b.top);
    canvas_ = rasterCanvas_.get();
  } else {
    recorder_.emplace();
    canvas_ = &recorder_->beginRecording(estimatedBounds_);
  }
  return *canvas_;
}

void PaintingContext::stopRecording() {
  if (canvas_ == nullptr) return;
  // Cleared first, so that the next canvas() call starts a new picture and a second stopRecording
  // does nothing.
  canvas_ = nullptr;
  if (rasterCanvas_) {
    // The canvas draws into raster_, so it has to end before the surface is flushed and moved into
    // the layer.
    rasterCanvas_.reset();
    raster_.flush();
    container_.append(std::make_shared<PictureLayer>(std::move(raster_), estimatedBounds_, rasterScale_));
    raster_ = Surface();
    return;
  }
  Picture picture = recorder_->endRecording();
  recorder_.reset();
  // recordThenRaster_ was settled when this picture began; the container may not be looked at
  // afresh here, since the choice must match the recorder in use.
  if (recordThenRaster_) {
    appendInkRaster(std::move(picture));
    return;
  }
  container_.append(std::make_shared<PictureLayer>(std::move(picture), estimatedBounds_));
}

void PaintingContext::appendInkRaster(Picture picture) {
  double x = 0, y = 0, w = 0, h = 0;
  // Cairo reports the area the recorded operations really touched, in logical units, which is
  // often far smaller than the estimate.
  cairo_recording_surface_ink_extents(picture.raw(), &x, &y, &w, &h);
  if (!(w > 0 && h > 0)) return;  // drew nothing
  const double s = rasterScale_;
  const Rect& b = estimatedBounds_;
  // One device pixel of margin for antialiased edges, kept on whole pixels
  // within the estimate.
  const double x0 = std::max(std::floor(x * s) - 1, std::round(b.left * s));
  const double y0 = std::max(std::floor(y * s) - 1, std::round(b.top * s));
  const double x1 = std::min(std::ceil((x + w) * s) + 1, std::round(b.right * s));
  const double y1 = std::min(std::ceil((y + h) * s) + 1, std::round(b.bottom * s));
  // Ink lying wholly outside the estimate leaves an inverted or empty span, and no layer is added.
  if (!(x1 > x0 && y1 > y0)) return;
  const Rect area = Rect::fromLTRB(x0 / s, y0 / s, x1 / s, y1 / s);
  // Too large for a raster, so the recording itself is kept, with the ink area as its bounds.
  if (!PictureLayer::fitsRaster(x1 - x0, y1 - y0)) {
    container_.append(std::make_shared<PictureLayer>(std::move(picture), area));
    return;
  }
  bool stale = false;
  Surface raster = takeRaster(static_cast<int>(x1 - x0), static_cast<int>(y1 - y0), stale);
  // The recording need not cover its whole area, so old pixels would show through the gaps.
  if (stale) raster.clear();
  {
    Canvas rc(raster);
    // x0 and y0 are already device pixels, so the move comes before the scale here, the reverse of
    // canvas(), where the origin is logical.
    rc.translate(-x0, -y0);
    rc.scale(s);
    rc.drawPicture(picture);
  }
  raster.flush();
  container_.append(std::make_shared<PictureLayer>(std::move(raster), area, s));
}

void PaintingContext::addLayer(LayerPtr layer) {
  stopRecording();
  container_.append(std::move(layer));
}

void PaintingContext::paintChild(RenderObject& child, Offset offset) {
  if (child.isRepaintBoundary() && !inlineBoundaries_) {
    // Ends the picture drawn so far, so that it lies beneath the child's layer and later drawing
    // starts a new one above it.
    stopRecording();
    // A boundary that is not dirty keeps its layer's contents and is merely moved to the new
    // offset.
    if (child.needsPaint_ || !child.layer_) repaintCompositedChild(child);
    child.layer_->setOffset(offset);
    container_.append(child.layer_);
    return;
  }
  // Painting inline leaves the dirty flags alone, since the kept layers have not been brought up
  // to date by it.
  if (!inlineBoundaries_) child.needsPaint_ = false;
  child.paint(*this, offset);
}

void PaintingContext::pushLayer(std::shared_ptr<ContainerLayer> layer, const Painter& painter, Offset offset) {
  pushLayerWithin(std::move(layer), painter, offset, estimatedBounds_);
}

void PaintingContext::pushLayerWithin(std::shared_ptr<ContainerLayer> layer, const Painter& painter, Offset offset,
                                      const Rect& estimate) {
  stopRecording();
  container_.append(layer);
  // The nested context appends its last picture when it is destroyed at the end of this function,
  // so the layer is complete on return. It gets no spare rasters.
  PaintingContext child(*layer, estimate, rasterScale_);
  child.inlineBoundaries_ = inlineBoundaries_;
  painter(child, offset);
}

void PaintingContext::pushOpacity(bool needsCompositing, Offset offset, int alpha, const Painter& painter) {
  if (needsCompositing) {
    pushLayer(std::make_shared<OpacityLayer>(alpha, Offset()), painter, offset);
    return;
  }
  Paint paint;
  // Clamped before the cast, as a negative alpha would wrap to a huge unsigned value.
  paint.color = colorWithAlpha(colors::black, static_cast<uint32_t>(std::clamp(alpha, 0, 255)));
  canvas().saveLayer(std::nullopt, paint);
  painter(*this, offset);
  // The painter must not add a layer in this branch: that would end the picture, and this restore
  // would go to a new canvas without the matching save.
  canvas().restore();
}

void PaintingContext::pushClipRect(bool needsCompositing, Offset offset, const Rect& clip, const Painter& painter,
                                   Clip behavior) {
  const Rect shifted = clip.shift(offset);
  if (behavior == Clip::none) {
    painter(*this, offset);
  } else if (needsCompositing) {
    // Narrowing the estimate to the clip keeps the pictures inside from taking pixels that the
    // clip would hide.
    pushLayerWithin(std::make_shared<ClipRectLayer>(shifted, behavior), painter, offset,
                    estimatedBounds_.intersect(shifted));
  } else {
    canvas().save();
    canvas().clipRect(shifted, ClipOp::intersect, behavior == Clip::antiAlias);
    painter(*this, offset);
    canvas().restore();
  }
}

void PaintingContext::pushClipRRect(bool needsCompositing, Offset offset, const RRect& clip, const Painter& painter,
                                    Clip behavior) {
  const RRect shifted = clip.shift(offset);
  if (behavior == Clip::none) {
    painter(*this, offset);
  } else if (needsCompositing) {
    pushLayerWithin(std::make_shared<ClipRRectLayer>(shifted, behavior), painter, offset,
                    estimatedBounds_.intersect(shifted.outerRect()));
  } else {
    canvas().save();
    canvas().clipRRect(shifted, behavior == Clip::antiAlias);
    painter(*this, offset);
    canvas().restore();
  }
}

void PaintingContext::pushTransform(bool needsCompositing, Offset offset, const Matrix& transform,
                                    const Painter& painter) {
  // Applies the transform about the box's own origin instead of the canvas origin. Doubling a box
  // at offset 10 sends x 13 to (13 - 10) * 2 + 10 = 16.
  const Matrix effective =
      Matrix::translation(offset.dx, offset.dy) * transform * Matrix::translation(-offset.dx, -offset.dy);
  if (needsCompositing) {
    stopRecording();
    auto layer = std::make_shared<TransformLayer>(effective);
    container_.append(layer);
    const auto inverse = effective.invert();
    // The estimate is mapped back into the space before the transform, where the child draws;
    // without an inverse it is used unchanged. No raster scale is passed, so the contents are
    // recorded and not fixed to pixels of the untransformed scale.
    PaintingContext child(*layer, inverse ? inverse->mapRect(estimatedBounds_) : estimatedBounds_);
    child.inlineBoundaries_ = inlineBoundaries_;
    painter(child, offset);
    return;
  }
  canvas().save();
  canvas().transform(effective);
  painter(*this, offset);
  canvas().restore();
}

void PaintingContext::pushColorFilter(bool needsCompositing, Offset offset, const ColorFilter& filter,
                                      const Painter& painter) {
  if (needsCompositing) {
    pushLayer(std::make_shared<ColorFilterLayer>(filter), painter, offset);
    return;
  }
  Paint paint;
  paint.colorFilter = filter;
  canvas().saveLayer(std::nullopt, paint);
  painter(*this, offset);
  canvas().restore();
}

void PaintingContext::pushBlendMode(Offset offset, BlendMode mode, const Rect& bounds, const Painter& painter) {
  const Rect within = estimatedBounds_.intersect(bounds);
  if (within.isEmpty()) return;  // nothing of it would be kept
  pushLayerWithin(std::make_shared<BlendLayer>(mode), painter, offset, within);
}

void PaintingContext::repaintCompositedChild(RenderObject& boundary) {
  if (!boundary.layer_) {
    boundary.layer_ = std::make_shared<OffsetLayer>();
    boundary.layer_->setRetained();
  }
  OffsetLayer& layer = *boundary.layer_;
  // Measured before the children are emptied and removed, so that the area the old drawing leaves
  // is redrawn too.
  const std::optional<Rect> before = layer.ContainerLayer::bounds();
  std::vector<Surface> spare;
  for (const LayerPtr& child : layer.children()) {
    // Rasters are taken only from layers held by this list alone; one shared elsewhere still needs
    // its pixels. The loop binds by reference, as a copied pointer would raise the count.
    if (child.use_count() != 1) continue;
    if (auto* picture = dynamic_cast<PictureLayer*>(child.get())) {
      if (Surface raster = picture->releaseRaster()) spare.push_back(std::move(raster));
    }
  }
  layer.removeAllChildren();
  {
    const auto* box = dynamic_cast<const RenderBox*>(&boundary);
    const double scale = boundary.owner() != nullptr ? boundary.owner()->rasterScale() : 0;
    PaintingContext context(layer, box != nullptr ? box->paintBounds() : Rect::fromLTRB(-1e4, -1e4, 1e4, 1e4), scale);
    context.spareRasters_ = std::move(spare);
    boundary.needsPaint_ = false;
    boundary.paint(context, Offset());
  }
  PipelineOwner* owner = boundary.owner();
  if (owner == nullptr) return;
  ++owner->repaintCount_;
  std::optional<Rect> changed = before;
  // Joins old and new bounds: a drawing that went from 0 to 100 to one from 20 to 150 damages 0 to
  // 150.
  if (const auto after = layer.ContainerLayer::bounds()) changed = changed ? changed->expandToInclude(*after) : *after;
  if (changed) owner->addDamage(boundary.getTransformTo(nullptr).mapRect(*changed));
}

Image captureImage(RenderBox& boundary, double pixelRatio) {
  if (!boundary.isRepaintBoundary()) throw ArgumentError("Only a repaint boundary can be captured");
  // Written as a negation so that NaN is refused as well.
  if (!(pixelRatio > 0)) throw ArgumentError("The pixel ratio must be positive");
  // Rounded up so that a partly covered last pixel is kept: a width of 10.2 at ratio 2 gives 21.
  // An empty box still yields a 1 by 1 image.
  const int width = static_cast<int>(std::ceil(boundary.size().width * pixelRatio));
  const int height = static_cast<int>(std::ceil(boundary.size().height * pixelRatio));
  Surface surface = Surface::make(std::max(width, 1), std::max(height, 1));
  // Painted afresh at the capture's own scale, so nothing is resampled.
  ContainerLayer layer;
  {
    PaintingContext context(layer, boundary.paintBounds(), pixelRatio);
    // Child boundaries are drawn into this layer, and their kept layers and dirty flags stay as
    // they are.
    context.setPaintBoundariesInline(true);
    boundary.paint(context, Offset());
  }
  {
    Canvas canvas(surface);
    canvas.scale(pixelRatio);
    layer.composite(canvas);
  }
  surface.flush();
  return Image::wrap(surface);
}

std::vector<RenderNodeInfo> describeRenderTree(const RenderObject& root) {
  std::vector<RenderNodeInfo> lines;
  // A std::function, because the lambda has to call itself by name. Parents are listed before
  // their children, and an object that is not a box keeps the default size.
  std::function<void(const RenderObject&, int)> walk = [&](const RenderObject& object, int depth) {
    RenderNodeInfo info;
    info.type = object.typeName();
    info.depth = depth;
    if (const auto* box = dynamic_cast<const RenderBox*>(&object)) info.size = box->size();
    info.offset = object.getTransformTo(nullptr).mapPoint(Offset());
    lines.push_back(std::move(info));
    for (const RenderObject* child : object.children()) walk(*child, depth + 1);
  };
  walk(root, 0);
  return lines;
}

}  // namespace tk
