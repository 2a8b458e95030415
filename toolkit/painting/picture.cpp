/*
 * Records drawing into a Cairo recording surface and replays it into an image. PictureRecorder
 * lends out a canvas on that surface, and endRecording moves the surface and cull rectangle into a
 * Picture. One recorder handles one recording at a time but can be used again afterwards.
 */
#include "toolkit/painting/picture.h"

#include <cmath>

#include "toolkit/foundation/errors.h"
#include "toolkit/painting/canvas.h"

namespace tk {

// A cull rectangle is returned as given, even when the drawing covers less of it.
Rect Picture::bounds() const {
  if (!recording_) return {};
  if (cull_) return *cull_;
  double x, y, w, h;
  cairo_recording_surface_ink_extents(recording_.get(), &x, &y, &w, &h);
  return Rect::fromLTWH(x, y, w, h);
}

Image Picture::toImage(int width, int height, double scale) const {
  // Written as !(scale > 0) so that NaN is rejected too.
  if (width <= 0 || height <= 0 || !(scale > 0) || !std::isfinite(scale))
    throw ArgumentError("a picture needs a positive size and scale to rasterise");
  // Rounded up so a partial last pixel is kept: 101 at scale 1.5 gives 152. The limit is checked
  // on doubles, before the conversion to int could overflow.
  const double w = std::ceil(width * scale), h = std::ceil(height * scale);
  if (w > 32768 || h > 32768) throw ArgumentError("picture raster too large");
  Surface s = Surface::make(static_cast<int>(w), static_cast<int>(h));
  if (recording_) {
    const auto cr = ContextHandle::adopt(cairo_create(s.raw()));
    cairo_scale(cr.get(), scale, scale);
    cairo_set_source_surface(cr.get(), recording_.get(), 0, 0);
    cairo_paint(cr.get());
  }
  s.flush();
  return Image::wrap(std::move(s));
}

PictureRecorder::PictureRecorder() = default;
PictureRecorder::~PictureRecorder() = default;

Canvas& PictureRecorder::beginRecording(std::optional<Rect> cullRect) {
  if (canvas_) throw StateError("a recording is already in progress");
  cull_ = cullRect;
  cairo_rectangle_t extents{};
  if (cullRect) extents = {cullRect->left, cullRect->top, cullRect->width(), cullRect->height()};
  recording_ =
      SurfaceHandle::adopt(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, cullRect ? &extents : nullptr));
  canvas_ = std::make_unique<Canvas>(Canvas::RecordingKey(), recording_);
  return *canvas_;
}

Picture PictureRecorder::endRecording() {
  if (!canvas_) throw StateError("no recording in progress");
  canvas_.reset();  // restores open layers and releases the context
  // Leaves the recorder's members empty, ready for the next beginRecording().
  return Picture(std::exchange(recording_, SurfaceHandle()), std::exchange(cull_, std::nullopt));
}

}  // namespace tk
