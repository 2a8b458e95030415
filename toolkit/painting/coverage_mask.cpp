/*
 * Turns a drawing callback into an 8-bit alpha image: the callback paints on a temporary ARGB32
 * surface, and the top byte of each pixel is copied into an A8 surface that the mask keeps. A
 * default-constructed mask has no surface, and the accessors then answer 0.
 */
#include "toolkit/painting/coverage_mask.h"

#include "toolkit/foundation/errors.h"
#include "toolkit/painting/canvas.h"

namespace tk {

CoverageMask CoverageMask::render(int width, int height, const std::function<void(Canvas&)>& draw) {
  // Drawn by the canvas as any shape would be, then only its alpha kept.
  const Surface pixels = Surface::make(width, height);
  {
    // The inner scope ends the canvas before its pixels are read.
    Canvas canvas(pixels);
    draw(canvas);
  }
  pixels.flush();
  CoverageMask mask;
  mask.alpha_ = SurfaceHandle::adopt(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
  // Cairo reports failure through an error surface, not a null pointer, so the status has to be
  // checked before the data pointer is used.
  if (cairo_surface_status(mask.alpha_.get()) != CAIRO_STATUS_SUCCESS)
    throw ArgumentError("could not create a coverage mask");
  cairo_surface_flush(mask.alpha_.get());
  uint8_t* out = cairo_image_surface_get_data(mask.alpha_.get());
  const int outStride = cairo_image_surface_get_stride(mask.alpha_.get());
  const uint8_t* in = pixels.data();
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(in + static_cast<std::ptrdiff_t>(y) * pixels.stride());
    // Colour is dropped and alpha kept, so a callback painting at alpha 128 records 128 where it
    // covers a pixel fully. The two surfaces have different strides, hence the separate row
    // arithmetic.
    for (int x = 0; x < width; ++x)
      out[static_cast<std::ptrdiff_t>(y) * outStride + x] = static_cast<uint8_t>(row[x] >> 24);
  }
  // Pixels were written behind Cairo's back; without this it could go on using stale cached
  // content.
  cairo_surface_mark_dirty(mask.alpha_.get());
  return mask;
}

int CoverageMask::width() const { return alpha_ ? cairo_image_surface_get_width(alpha_.get()) : 0; }
int CoverageMask::height() const { return alpha_ ? cairo_image_surface_get_height(alpha_.get()) : 0; }

std::size_t CoverageMask::bytes() const {
  // Counts the stride, not the width: Cairo pads A8 rows to 4 bytes, so a 5x10 mask takes 80
  // bytes.
  return alpha_ ? static_cast<std::size_t>(cairo_image_surface_get_stride(alpha_.get())) *
                      static_cast<std::size_t>(height())
                : 0;
}

int CoverageMask::at(int x, int y) const {
  if (!alpha_ || x < 0 || y < 0 || x >= width() || y >= height()) return 0;
  return cairo_image_surface_get_data(
      alpha_.get())[static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(alpha_.get()) + x];
}

}  // namespace tk
