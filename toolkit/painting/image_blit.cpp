// Unscaled images and solid mask fills composited straight into the target's
// pixels with pixman, the rasteriser under Cairo's image surfaces: the same
// source-over that Cairo would run, without building a pattern, a composite
// rectangle set and pixman images of both surfaces for every draw. Icons and
// field frames are painted this way by the thousand in a frame.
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
  const bool alpha = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_A8;
  pixman_image_t* image = pixman_image_create_bits_no_clear(
      alpha ? PIXMAN_a8 : PIXMAN_a8r8g8b8, cairo_image_surface_get_width(surface),
      cairo_image_surface_get_height(surface), reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface)),
      cairo_image_surface_get_stride(surface));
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

// The run of rows of a mask that are fully covered, [top, bottom): there an
// opaque colour just replaces the pixels, which a plain fill does without
// reading the mask or the target. Found on first use and kept with the mask.
struct FullRows {
  int top = 0, bottom = 0;
};

FullRows fullRowsOf(cairo_surface_t* mask) {
  static const cairo_user_data_key_t kept{};
  auto* key = const_cast<cairo_user_data_key_t*>(&kept);
  if (const auto* rows = static_cast<const FullRows*>(cairo_surface_get_user_data(mask, key))) return *rows;
  const int width = cairo_image_surface_get_width(mask), height = cairo_image_surface_get_height(mask);
  const int stride = cairo_image_surface_get_stride(mask);
  const uint8_t* data = cairo_image_surface_get_data(mask);
  const auto full = [&](int y) {
    const uint8_t* row = data + static_cast<std::ptrdiff_t>(y) * stride;
    return std::all_of(row, row + width, [](uint8_t a) { return a == 255; });
  };
  auto rows = std::make_unique<FullRows>();
  int y = 0;
  while (y < height && !full(y)) ++y;
  rows->top = y;
  while (y < height && full(y)) ++y;
  rows->bottom = y;
  const FullRows found = *rows;
  const auto release = [](void* p) { std::unique_ptr<FullRows>(static_cast<FullRows*>(p)); };
  if (cairo_surface_set_user_data(mask, key, rows.get(), release) == CAIRO_STATUS_SUCCESS) rows.release();
  return found;
}

struct PixmanUnref {
  void operator()(pixman_image_t* p) const { pixman_image_unref(p); }
};
using PixmanHandle = std::unique_ptr<pixman_image_t, PixmanUnref>;

// The colour as Cairo hands it to pixman after cairo_set_source_rgba:
// premultiplied in doubles, then rounded to 16 bits a channel.
pixman_color_t pixmanColor(Color c) {
  const double a = colorOpacity(c);
  const auto channel = [a](uint32_t v) { return static_cast<uint16_t>(v / 255.0 * a * 65535.0 + 0.5); };
  return {channel(colorRed(c)), channel(colorGreen(c)), channel(colorBlue(c)),
          static_cast<uint16_t>(a * 65535.0 + 0.5)};
}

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

bool blitMask(Canvas& canvas, const CoverageMask& mask, int deviceX, int deviceY, Color color) {
  if (!mask || canvas.drawsNothing()) return true;
  cairo_t* cr = canvas.raw();
  cairo_surface_t* target = cairo_get_group_target(cr);
  if (!argb32(target) || cairo_get_operator(cr) != CAIRO_OPERATOR_OVER) return false;
  // Cairo leaves the pixels alone for a clear source, whatever the clip.
  if (colorAlpha(color) == 0) return true;
  double scaleX = 1, scaleY = 1, offsetX = 0, offsetY = 0;
  cairo_surface_get_device_scale(target, &scaleX, &scaleY);
  if (scaleX != 1 || scaleY != 1) return false;
  cairo_surface_get_device_offset(target, &offsetX, &offsetY);
  if (!wholePixel(offsetX) || !wholePixel(offsetY)) return false;
  // Far enough out that the mask's far edge would not fit an int.
  if (std::abs(deviceX) >= (1 << 30) || std::abs(deviceY) >= (1 << 30)) return false;
  // The clip's boxes in device pixels, as the mask is placed.
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  cairo_identity_matrix(cr);
  const RectangleListHandle rects(cairo_copy_clip_rectangle_list(cr));
  cairo_set_matrix(cr, &ctm);
  // A clip that is not a set of whole-pixel boxes is Cairo's to apply.
  if (rects->status != CAIRO_STATUS_SUCCESS) return false;

  const int ox = static_cast<int>(offsetX), oy = static_cast<int>(offsetY);
  const int tw = cairo_image_surface_get_width(target), th = cairo_image_surface_get_height(target);
  cairo_surface_flush(mask.raw());
  cairo_surface_flush(target);
  pixman_image_t* coverage = pixmanOf(mask.raw());
  pixman_image_t* dst = pixmanOf(target);
  const pixman_color_t solidColor = pixmanColor(color);
  const PixmanHandle solid(pixman_image_create_solid_fill(&solidColor));
  if (!coverage || !dst || !solid) return false;
  const FullRows full = colorAlpha(color) == 255 ? fullRowsOf(mask.raw()) : FullRows{};
  auto* pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(target));
  const int pixelStride = cairo_image_surface_get_stride(target) / 4;
  for (int i = 0; i < rects->num_rectangles; ++i) {
    const cairo_rectangle_t& r = rects->rectangles[i];
    // Whole pixels: the boxes are a region's and the user space is device space.
    const int l = std::max({static_cast<int>(r.x), deviceX, -ox});
    const int t = std::max({static_cast<int>(r.y), deviceY, -oy});
    const int rr = std::min({static_cast<int>(r.x + r.width), deviceX + mask.width(), tw - ox});
    const int b = std::min({static_cast<int>(r.y + r.height), deviceY + mask.height(), th - oy});
    if (rr <= l || b <= t) continue;
    const auto composite = [&](int top, int bottom) {
      if (top < bottom)
        pixman_image_composite32(PIXMAN_OP_OVER, solid.get(), coverage, dst, 0, 0, l - deviceX, top - deviceY, l + ox,
                                 top + oy, rr - l, bottom - top);
    };
    const int fillTop = std::max(t, deviceY + full.top), fillBottom = std::min(b, deviceY + full.bottom);
    if (fillTop < fillBottom) {
      composite(t, fillTop);
      // An opaque premultiplied colour is its own pixel.
      if (!pixman_fill(pixels, pixelStride, 32, l + ox, fillTop + oy, rr - l, fillBottom - fillTop, color))
        composite(fillTop, fillBottom);
      composite(fillBottom, b);
    } else {
      composite(t, b);
    }
    cairo_surface_mark_dirty_rectangle(target, l, t, rr - l, b - t);
  }
  return true;
}

}  // namespace tk
