/*
 * Draws a graph of layers onto a Cairo canvas and keeps pixels and bounds so that unchanged
 * content is cheap to draw again. Compositing runs downward: containers set up an offset, clip,
 * group or transform and then draw those children whose bounds meet the clip. Changes run upward
 * through the parent lists, dropping kept bounds and subtree images on the way. There are two
 * pixel caches: a picture layer's raster, and a retained offset layer's image of its whole
 * subtree, made after enough composites without a change. Both are reused just at the scale and
 * pixel alignment they were made for.
 */
#include "toolkit/rendering/layer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "toolkit/foundation/errors.h"

namespace tk {

namespace {

// An absent rectangle means nothing to draw, so it adds nothing to the union; two absent ones stay
// absent.
std::optional<Rect> unite(std::optional<Rect> a, std::optional<Rect> b) {
  if (!a) return b;
  if (!b) return a;
  return a->expandToInclude(*b);
}

}  // namespace

void Layer::boundsChanged() {
  for (ContainerLayer* parent : parents_) {
    parent->dropChildBounds();
    // Called separately because dropChildBounds() stops early when no bounds were kept, and the
    // images above must go in that case as well.
    parent->contentChanged();
  }
}

// ---------------------------------------------------------------- picture

PictureLayer::PictureLayer(Picture picture, const Rect& cull) : picture_(std::move(picture)) {
  if (picture_) {
    const Rect b = picture_.bounds().intersect(cull);
    // A picture wholly outside the cull rectangle leaves bounds_ unset, and composite() then draws
    // nothing.
    if (!b.isEmpty()) bounds_ = b;
  }
}

PictureLayer::PictureLayer(Surface raster, const Rect& area, double scale)
    : bounds_(area), raster_(std::move(raster)), rasterScale_(scale), rasterCount_(1) {
  // The raster's position is kept in device pixels: an area starting at 10.5 with scale 2 gives
  // 21.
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
  // The raster depends on the fraction of the translation, not its whole part, so a whole-pixel
  // move reuses it: 12.25 and 40.25 both leave 0.25. floor keeps the fraction from 0 up to 1 for
  // negative positions as well, -0.75 giving -1 and 0.25.
  const double baseX = std::floor(t.tx), baseY = std::floor(t.ty);
  if (!fitsRaster(bounds_->width() * scale, bounds_->height() * scale)) {
    compositeWindow(canvas, scale, baseX, baseY);
    return;
  }
  const double fracX = t.tx - baseX, fracY = t.ty - baseY;
  // A windowed raster may hold just a part of the picture, so it cannot stand in for the full one
  // even at the same scale and fraction.
  if (!raster_ || windowed_ || scale != rasterScale_ || fracX != rasterFracX_ || fracY != rasterFracY_) {
    const Rect device = Rect::fromLTRB(bounds_->left * scale + fracX, bounds_->top * scale + fracY,
                                       bounds_->right * scale + fracX, bounds_->bottom * scale + fracY);
    rasterise(static_cast<int>(std::floor(device.left)), static_cast<int>(std::floor(device.top)),
              static_cast<int>(std::ceil(device.right)), static_cast<int>(std::ceil(device.bottom)), scale, fracX,
              fracY);
    windowed_ = false;
  }
  cairo_t* cr = canvas.raw();
  cairo_save(cr);
  cairo_identity_matrix(cr);
  // The base is added back here, since the raster's own position leaves it out. Under the identity
  // matrix each raster pixel lands on one device pixel.
  cairo_set_source_surface(cr, raster_.raw(), baseX + rasterX_, baseY + rasterY_);
  cairo_paint(cr);
  cairo_restore(cr);
}

void PictureLayer::rasterise(int x0, int y0, int x1, int y1, double scale, double fracX, double fracY) {
  // At least one pixel each way, so that very thin bounds still get a surface.
  raster_ = Surface::make(std::max(1, x1 - x0), std::max(1, y1 - y0));
  {
    Canvas rc(raster_);
    // The shift is set before the scale, so it counts in device pixels: at scale 2 and fraction
    // 0.25, a left edge of 3 falls on 6.25, and with x0 = 6 it is drawn at 0.25 in the raster.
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

// Used for a picture too large to rasterise whole. It keeps a raster of the part that shows plus a
// margin, and draws from it until the clip reaches outside or the scale or fraction changes.
void PictureLayer::compositeWindow(Canvas& canvas, double scale, double baseX, double baseY) {
  const Matrix t = canvas.getTransform();
  const double fracX = t.tx - baseX, fracY = t.ty - baseY;
  cairo_t* cr = canvas.raw();
  // What the clip shows, in device pixels relative to the origin's integer part.
  double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
  cairo_save(cr);
  // The clip extents come back in the current coordinates, so the identity matrix makes them
  // device pixels; the restore brings the transform back before drawing.
  cairo_identity_matrix(cr);
  cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
  cairo_restore(cr);
  const Rect device = Rect::fromLTRB(bounds_->left * scale + fracX, bounds_->top * scale + fracY,
                                     bounds_->right * scale + fracX, bounds_->bottom * scale + fracY);
  const Rect shown = Rect::fromLTRB(cx0 - baseX, cy0 - baseY, cx1 - baseX, cy1 - baseY).intersect(device);
  if (shown.isEmpty()) return;
  const int x0 = static_cast<int>(std::floor(shown.left)), y0 = static_cast<int>(std::floor(shown.top));
  const int x1 = static_cast<int>(std::ceil(shown.right)), y1 = static_cast<int>(std::ceil(shown.bottom));
  // The window serves as long as it covers what shows. Its edges are relative to the base, as x0
  // to y1 are, so a scroll shows up as a change in those four.
  const bool holds = raster_ && windowed_ && scale == rasterScale_ && fracX == rasterFracX_ && fracY == rasterFracY_ &&
                     x0 >= rasterX_ && y0 >= rasterY_ && x1 <= rasterX_ + raster_.width() &&
                     y1 <= rasterY_ + raster_.height();
  if (!holds) {
    // If even the visible part is too large, the picture is drawn directly and the old raster
    // stays as it was.
    if (!fitsRaster(x1 - x0, y1 - y0)) {
      canvas.drawPicture(picture_);
      return;
    }
    // As much again on every side, so that scrolling by less than what
    // shows draws nothing again; narrower where that would not fit.
    const int dx0 = static_cast<int>(std::floor(device.left)), dy0 = static_cast<int>(std::floor(device.top));
    const int dx1 = static_cast<int>(std::ceil(device.right)), dy1 = static_cast<int>(std::ceil(device.bottom));
    int mx = x1 - x0, my = y1 - y0;
    // The margin starts at the visible size, so 800 px shown may become 2400. It is halved until
    // the area fits, and the loop ends at the latest with a margin of 0, whose area has just been
    // found to fit.
    while ((mx > 0 || my > 0) && !fitsRaster(std::min(dx1, x1 + mx) - std::max(dx0, x0 - mx),
                                             std::min(dy1, y1 + my) - std::max(dy0, y0 - my))) {
      mx /= 2;
      my /= 2;
    }
    // The margin stops at the picture's edges, beyond which there is nothing to hold.
    rasterise(std::max(dx0, x0 - mx), std::max(dy0, y0 - my), std::min(dx1, x1 + mx), std::min(dy1, y1 + my), scale,
              fracX, fracY);
    windowed_ = true;
  }
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_source_surface(cr, raster_.raw(), baseX + rasterX_, baseY + rasterY_);
  cairo_paint(cr);
  cairo_restore(cr);
}

Surface PictureLayer::releaseRaster() {
  // A reference count other than 1 means something else still uses the pixels, so the raster stays
  // here and the caller gets an empty surface.
  if (!raster_ || cairo_surface_get_reference_count(raster_.raw()) != 1) return Surface();
  // With no bounds the layer draws nothing from now on. They are cleared before the parents are
  // told, so whatever they work out next already leaves this layer out.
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
  // Left, top, width and height in device pixels: a translation of 20 and a raster position of 5
  // give a left of 25.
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
  // The source operator copies the pixels with their alpha instead of blending them, so
  // transparent parts replace what was there too.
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
  // Recorded before the move below, which leaves `child` empty. A child appended twice lists this
  // parent twice.
  child->parents_.push_back(this);
  children_.push_back(std::move(child));
  dropChildBounds();
  contentChanged();
}

void ContainerLayer::removeAllChildren() {
  for (const LayerPtr& child : children_) {
    auto& parents = child->parents_;
    // Erases one entry per place in children_, matching the one that append() added, so a child
    // held twice loses both. Without this the child would keep a pointer to a destroyed parent.
    if (const auto at = std::find(parents.begin(), parents.end(), this); at != parents.end()) parents.erase(at);
  }
  children_.clear();
  dropChildBounds();
  contentChanged();
}

void ContainerLayer::contentChanged() {
  // A watched container has watched containers below it. An unwatched one therefore has no watched
  // parent, and the walk can stop here with no image above left stale.
  if (!watched_) return;
  // Cleared before walking up, so a parent reached along two paths does its work once.
  watched_ = false;
  dropImage();
  for (ContainerLayer* parent : parents_) parent->contentChanged();
}

void ContainerLayer::watchSubtree() {
  // Already watched means the containers below are watched too, so the walk need not go further.
  if (watched_) return;
  watched_ = true;
  for (const LayerPtr& child : children_) {
    if (ContainerLayer* container = child->asContainer()) container->watchSubtree();
  }
}

void ContainerLayer::dropChildBounds() {
  // A parent's kept bounds were built by asking this layer for its own, which kept them here. If
  // none are kept, no parent relies on them and the walk ends.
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
    // A separate flag is needed because an absent result is valid and worth keeping: a container
    // with nothing to draw is not measured again each time.
    childBoundsKept_ = true;
  }
  return childBounds_;
}

void ContainerLayer::compositeChildren(Canvas& canvas) { compositeLayers(canvas, children_); }

void compositeLayers(Canvas& canvas, const std::vector<LayerPtr>& layers, std::size_t first) {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // Cairo reports the clip in the current coordinates, the same ones the layers' bounds use, so
  // they compare directly. Layers without bounds or outside the clip are skipped.
  cairo_clip_extents(canvas.raw(), &x0, &y0, &x1, &y1);
  const Rect clip = Rect::fromLTRB(x0, y0, x1, y1);
  for (std::size_t i = first; i < layers.size(); ++i) {
    const auto b = layers[i]->bounds();
    if (!b || !b->overlaps(clip)) continue;
    layers[i]->composite(canvas);
  }
}

void OffsetLayer::composite(Canvas& canvas) {
  if (retained_ && compositeImage(canvas)) return;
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
  // Just the parents are told. This layer's own image is placed relative to its translation and
  // stays usable after the move.
  boundsChanged();
}

namespace {

// Whether a blend layer lies below `layer`: it blends onto what is beneath
// it, which an image of the subtree alone does not hold.
bool blendsBelow(const ContainerLayer& layer) {
  return std::any_of(layer.children().begin(), layer.children().end(), [](const LayerPtr& child) {
    if (dynamic_cast<const BlendLayer*>(child.get()) != nullptr) return true;
    const auto* container = dynamic_cast<const ContainerLayer*>(child.get());
    return container != nullptr && blendsBelow(*container);
  });
}

// The pictures below `layer`, dropping the images of the layers below it
// (one image above them stands for all).
int forgetImagesBelow(const ContainerLayer& layer, const std::function<void(OffsetLayer&)>& forget) {
  int pictures = 0;
  for (const LayerPtr& child : layer.children()) {
    if (dynamic_cast<const PictureLayer*>(child.get()) != nullptr) {
      ++pictures;
    } else if (auto* container = dynamic_cast<ContainerLayer*>(child.get())) {
      if (auto* offset = dynamic_cast<OffsetLayer*>(container)) forget(*offset);
      pictures += forgetImagesBelow(*container, forget);
    }
  }
  return pictures;
}

}  // namespace

void OffsetLayer::dropImage() {
  image_ = Surface();
  // The count starts again and an earlier refusal is lifted, since changed content may now be
  // worth an image.
  stableComposites_ = 0;
  imageDeclined_ = false;
}

bool OffsetLayer::compositeImage(Canvas& canvas) {
  const Matrix t = canvas.getTransform().translated(offset_.dx, offset_.dy);
  // Only a uniform scale and a whole-pixel position show the image pixel
  // for pixel.
  if (t.b != 0 || t.c != 0 || t.a != t.d || t.a <= 0 || t.tx != std::floor(t.tx) || t.ty != std::floor(t.ty)) {
    dropImage();
    return false;
  }
  if (!watched()) {
    // Changed since the last composite: count afresh from here.
    watchSubtree();
    stableComposites_ = 0;
    return false;
  }
  if (image_ && t.a != imageScale_) dropImage();
  if (!image_) {
    // The composite that starts the watching does not count; the image is made on the
    // kStableComposites-th unchanged one after it. A refusal skips this until dropImage() clears
    // it.
    if (imageDeclined_ || ++stableComposites_ < kStableComposites) return false;
    if (!makeImage(canvas, t)) return false;
  }
  const std::optional<Rect> b = childBounds();
  // Returning true tells composite() that the work is done: with no bounds, or none inside the
  // clip, there is nothing to draw.
  if (!b) return true;
  const Rect need = t.mapRect(*b).intersect(canvas.getDestinationClipBounds());
  if (need.isEmpty()) return true;
  const double x = t.tx + imageX_, y = t.ty + imageY_;
  // Moved to where the image does not reach (it holds only what was on
  // the surface): composited layer by layer.
  if (need.left < x || need.top < y || need.right > x + image_.width() || need.bottom > y + image_.height()) {
    // The image is kept, as the layer may move back to where it covers what shows.
    return false;
  }
  cairo_t* cr = canvas.raw();
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_source_surface(cr, image_.raw(), x, y);
  cairo_paint(cr);
  cairo_restore(cr);
  return true;
}

bool OffsetLayer::makeImage(Canvas& canvas, const Matrix& t) {
  cairo_t* cr = canvas.raw();
  cairo_surface_t* target = cairo_get_target(cr);
  // The image holds what lies on the surface; inside a group the surface's
  // extent is not known.
  if (cairo_get_group_target(cr) != target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  const std::optional<Rect> b = childBounds();
  if (!b) return false;
  if (blendsBelow(*this)) {
    // A refusal lasts until dropImage() clears it. The returns that leave this flag alone let the
    // next composite try again, since the surface or the position may differ then.
    imageDeclined_ = true;
    return false;
  }
  // Counting also drops the images below, even when the count then leads to a refusal.
  if (forgetImagesBelow(*this, [](OffsetLayer& below) { below.dropImage(); }) < 2) {
    imageDeclined_ = true;  // a single picture is blitted as fast as an image of it
    return false;
  }
  const Rect device = t.mapRect(*b);
  // Cut to the surface: a subtree from -20 to 500 on a surface 400 wide gives an image from 0 to
  // 400. compositeImage() therefore checks its reach after a move.
  const int x0 = std::max(0, static_cast<int>(std::floor(device.left)));
  const int y0 = std::max(0, static_cast<int>(std::floor(device.top)));
  const int x1 = std::min(cairo_image_surface_get_width(target), static_cast<int>(std::ceil(device.right)));
  const int y1 = std::min(cairo_image_surface_get_height(target), static_cast<int>(std::ceil(device.bottom)));
  if (x1 <= x0 || y1 <= y0) return false;
  if (!PictureLayer::fitsRaster(x1 - x0, y1 - y0)) {
    imageDeclined_ = true;
    return false;
  }
  Surface image = Surface::make(x1 - x0, y1 - y0);
  {
    Canvas imageCanvas(image);
    // The layer's transform applies first and the shift after it, so device pixel (x0, y0) becomes
    // the image's (0, 0). The transform already includes offset_, so the children are drawn
    // directly and not through composite().
    imageCanvas.setTransform(Matrix::translation(-x0, -y0) * t);
    compositeChildren(imageCanvas);
  }
  image.flush();
  image_ = std::move(image);
  imageScale_ = t.a;
  // Stored relative to the translation, which is whole here, so the image follows the layer: made
  // at x0 = 30 with a translation of 20 it keeps 10, and at a translation of 50 it is drawn at 60.
  imageX_ = x0 - static_cast<int>(t.tx);
  imageY_ = y0 - static_cast<int>(t.ty);
  return true;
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
  // Fully opaque needs no group, so the children are drawn straight onto the canvas.
  if (alpha_ >= 255) {
    compositeChildren(canvas);
  } else {
    Paint paint;
    paint.color = colorWithAlpha(colors::black, static_cast<uint32_t>(alpha_));
    // The group fades the children as one: where two opaque ones overlap at half alpha, the lower
    // does not show through the upper. The black is there to carry the alpha.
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
  // Without a clip the children draw past clip_, so their full bounds must stand. An empty
  // intersection becomes absent, which lets compositeLayers() skip the layer.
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
    // The rounded shape lies within its outer rectangle, so these bounds may include bare corners
    // but do not cut off anything drawn.
    b = b->intersect(clip_.outerRect());
    if (b->isEmpty()) return std::nullopt;
  }
  return b;
}

void ColorFilterLayer::composite(Canvas& canvas) {
  Paint paint;
  paint.colorFilter = filter_;
  // The children gather in a group first, and the filter applies to the result when the group is
  // drawn back at restore.
  canvas.saveLayer(childBounds(), paint);
  compositeChildren(canvas);
  canvas.restore();
}

void BlendLayer::composite(Canvas& canvas) {
  Paint paint;
  paint.blendMode = mode_;
  // The group as a whole blends with what is already on the canvas, so the result depends on what
  // lies beneath; makeImage() refuses a subtree with such a layer for this reason.
  canvas.saveLayer(childBounds(), paint);
  compositeChildren(canvas);
  canvas.restore();
}

void drawShaderMask(Canvas& canvas, const Shader& shader, const Rect& maskRect, BlendMode mode) {
  Paint paint;
  paint.shader = shader;
  paint.blendMode = mode;
  canvas.save();
  // Moving the origin to the mask's corner makes the shader's coordinates start at (0, 0) there,
  // wherever the mask lies.
  canvas.translate(maskRect.left, maskRect.top);
  canvas.drawRect(Rect::fromLTWH(0, 0, maskRect.width(), maskRect.height()), paint);
  canvas.restore();
}

void ShaderMaskLayer::composite(Canvas& canvas) {
  // The group confines the mask's blend mode to the children; without it the mask would also act
  // on what was drawn beneath. The mask must come after them and before the restore.
  canvas.saveLayer(childBounds(), Paint{});
  compositeChildren(canvas);
  drawShaderMask(canvas, shader_, maskRect_, mode_);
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
  // The children's bounds are mapped into the parent's coordinates, the space in which
  // compositeLayers() tests them against the clip.
  if (b) b = transform_.mapRect(*b);
  return b;
}

}  // namespace tk
