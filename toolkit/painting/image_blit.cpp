// Unscaled images composited straight into the target's pixels with pixman,
// the rasteriser under Cairo's image surfaces: the same source-over that
// Cairo would run, without building a pattern, a composite rectangle set and
// pixman images of both surfaces for every draw. Icons are painted this way
// by the thousand in a frame.
#include "toolkit/painting/image_blit.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tk {

namespace {

// The pixman image over a surface's pixels (no copy), made on first use and
// then owned by the surface, which releases it when it goes: an image
// surface keeps its pixels, size and stride for its whole life.
pixman_image_t* pixmanOf(cairo_surface_t* surface) {
  // Cairo compares keys by address alone and never writes them.
  static const cairo_user_data_key_t kept{};
  auto* key = const_cast<cairo_user_data_key_t*>(&kept);
  if (auto* image = static_cast<pixman_image_t*>(cairo_surface_get_user_data(surface, key))) return image;
  pixman_image_t* image = pixman_image_create_bits_no_clear(
      PIXMAN_a8r8g8b8, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface),
      reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface)), cairo_image_surface_get_stride(surface));
  if (!image) return nullptr;
  const auto release = [](void* p) { pixman_image_unref(static_cast<pixman_image_t*>(p)); };
  if (cairo_surface_set_user_data(surface, key, image, release) != CAIRO_STATUS_SUCCESS) {
    release(image);
    return nullptr;
  }
  return image;
}

bool argb32(cairo_surface_t* s) {
  return cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE &&
         cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32 && cairo_image_surface_get_data(s) != nullptr;
}

// A whole device pixel within the range pixman's 16-bit coordinates take.
bool wholePixel(double v) { return v == std::floor(v) && std::abs(v) < 16384; }

}  // namespace

bool blitImage(Canvas& canvas, const Image& image, Offset topLeft) {
  if (!image || canvas.drawsNothing()) return true;
  cairo_t* cr = canvas.raw();
  cairo_surface_t* target = cairo_get_group_target(cr);
  cairo_surface_t* source = image.raw();
  if (target == source || !argb32(target) || !argb32(source)) return false;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0) return false;
  double scaleX = 1, scaleY = 1, offsetX = 0, offsetY = 0;
  cairo_surface_get_device_scale(target, &scaleX, &scaleY);
  if (scaleX != 1 || scaleY != 1) return false;
  cairo_surface_get_device_offset(target, &offsetX, &offsetY);
  const double x = m.x0 + topLeft.dx, y = m.y0 + topLeft.dy;
  if (!wholePixel(x) || !wholePixel(y) || !wholePixel(offsetX) || !wholePixel(offsetY)) return false;
  // A clip that is not a set of whole-pixel boxes is Cairo's to apply.
  const RectangleListHandle rects(cairo_copy_clip_rectangle_list(cr));
  if (rects->status != CAIRO_STATUS_SUCCESS) return false;

  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  const int ox = static_cast<int>(offsetX), oy = static_cast<int>(offsetY);
  const int sw = cairo_image_surface_get_width(source), sh = cairo_image_surface_get_height(source);
  const int tw = cairo_image_surface_get_width(target), th = cairo_image_surface_get_height(target);
  cairo_surface_flush(source);
  cairo_surface_flush(target);
  pixman_image_t* src = pixmanOf(source);
  pixman_image_t* dst = pixmanOf(target);
  if (!src || !dst) return false;
  for (int i = 0; i < rects->num_rectangles; ++i) {
    const cairo_rectangle_t& r = rects->rectangles[i];
    // User space is device space shifted by whole pixels here, so the
    // boxes stay whole.
    const double l = std::max({r.x + m.x0, x, -offsetX}), t = std::max({r.y + m.y0, y, -offsetY});
    const double rr = std::min({r.x + r.width + m.x0, x + sw, tw - offsetX});
    const double b = std::min({r.y + r.height + m.y0, y + sh, th - offsetY});
    if (!(rr > l && b > t)) continue;
    const int bl = static_cast<int>(std::floor(l)), bt = static_cast<int>(std::floor(t));
    const int w = static_cast<int>(std::ceil(rr)) - bl, h = static_cast<int>(std::ceil(b)) - bt;
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, bl - ix, bt - iy, 0, 0, bl + ox, bt + oy, w, h);
    // In device space: Cairo adds the offset itself.
    cairo_surface_mark_dirty_rectangle(target, bl, bt, w, h);
  }
  return true;
}

}  // namespace tk
