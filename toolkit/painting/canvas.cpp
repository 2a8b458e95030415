/*
 * Draws shapes, images, pictures, masks and triangle meshes through a Cairo context, onto a
 * surface or a recording. Drawing methods call settle, so that a delayed clear happens before new
 * pixels arrive; shapes are then built as Cairo's current path and handed to paintPath. That one
 * either lets paintShape draw directly or renders the shape into device pixels, blurs them and
 * passes them to compositePixels, which restore also uses for layers with filters. The state stack
 * runs in step with Cairo's own saves, and singular_ holds a matrix that Cairo cannot take.
 */
#include "toolkit/painting/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "toolkit/foundation/errors.h"
#include "toolkit/painting/cairo_util.h"
#include "toolkit/painting/image_blit.h"
#include "toolkit/painting/triangle_raster.h"

namespace tk {

cairo_operator_t toCairoOperator(BlendMode mode) {
  switch (mode) {
    case BlendMode::srcOver: return CAIRO_OPERATOR_OVER;
    case BlendMode::clear: return CAIRO_OPERATOR_CLEAR;
    case BlendMode::src: return CAIRO_OPERATOR_SOURCE;
    case BlendMode::dst: return CAIRO_OPERATOR_DEST;
    case BlendMode::dstOver: return CAIRO_OPERATOR_DEST_OVER;
    case BlendMode::srcIn: return CAIRO_OPERATOR_IN;
    case BlendMode::dstIn: return CAIRO_OPERATOR_DEST_IN;
    case BlendMode::srcOut: return CAIRO_OPERATOR_OUT;
    case BlendMode::dstOut: return CAIRO_OPERATOR_DEST_OUT;
    case BlendMode::srcATop: return CAIRO_OPERATOR_ATOP;
    case BlendMode::dstATop: return CAIRO_OPERATOR_DEST_ATOP;
    case BlendMode::xorMode: return CAIRO_OPERATOR_XOR;
    case BlendMode::plus: return CAIRO_OPERATOR_ADD;
    // Multiply equals a plain product only where both sides are opaque; elsewhere Cairo adds each
    // side's colour in so far as the other is transparent.
    case BlendMode::modulate: return CAIRO_OPERATOR_MULTIPLY;  // only where no pixels can be reached
    case BlendMode::screen: return CAIRO_OPERATOR_SCREEN;
    case BlendMode::overlay: return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::darken: return CAIRO_OPERATOR_DARKEN;
    case BlendMode::lighten: return CAIRO_OPERATOR_LIGHTEN;
    case BlendMode::multiply: return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::difference: return CAIRO_OPERATOR_DIFFERENCE;
    case BlendMode::exclusion: return CAIRO_OPERATOR_EXCLUSION;
  }
  return CAIRO_OPERATOR_OVER;
}

namespace {

// Cairo's unbounded operators also change pixels outside the shape; the
// canvas limits every blend to what the shape covers.
bool isUnbounded(BlendMode m) {
  // paintShape fills in these modes with a clip and a paint, and drawMask refuses them.
  return m == BlendMode::srcIn || m == BlendMode::dstIn || m == BlendMode::srcOut || m == BlendMode::dstATop;
}

// Blurs, modulate and shaders with an extra alpha are drawn into device
// pixels first, then composited.
bool needsOffscreen(const Paint& p) {
  // setSource ignores the paint's colour when a shader is set, so that colour's alpha needs a
  // separate step; at 255 there is nothing to apply and the shader can go straight to Cairo.
  return p.maskFilter || p.blendMode == BlendMode::modulate || (p.shader && colorAlpha(p.color) != 255);
}

cairo_antialias_t antialias(bool on) { return on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE; }

cairo_line_cap_t toCairo(StrokeCap c) {
  switch (c) {
    case StrokeCap::butt: return CAIRO_LINE_CAP_BUTT;
    case StrokeCap::round: return CAIRO_LINE_CAP_ROUND;
    case StrokeCap::square: return CAIRO_LINE_CAP_SQUARE;
  }
  return CAIRO_LINE_CAP_BUTT;
}

cairo_line_join_t toCairo(StrokeJoin j) {
  switch (j) {
    case StrokeJoin::miter: return CAIRO_LINE_JOIN_MITER;
    case StrokeJoin::round: return CAIRO_LINE_JOIN_ROUND;
    case StrokeJoin::bevel: return CAIRO_LINE_JOIN_BEVEL;
  }
  return CAIRO_LINE_JOIN_MITER;
}

// A clip's bounds limited for Cairo's fixed-point coordinates (recordings
// have no bounds at all).
Rect boundedLocalClip(const Rect& c) {
  constexpr double far = 1e6;
  return Rect::fromLTRB(std::max(c.left, -far), std::max(c.top, -far), std::min(c.right, far), std::min(c.bottom, far));
}

// A device-space integer box.
struct DeviceBox {
  // intersect can leave w or h negative, and empty() counts that as empty too. Test it before
  // making a surface of this size.
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
};

// Box edges are clamped to plus or minus this value, which keeps a box from toDeviceBox at most
// 32768 pixels a side.
constexpr double deviceLimit = 16384;

// The bounds of a box's four corners after map(x, y) moved each in place.
struct Bounds {
  // Starts inside out, so that the first corner sets all four sides.
  double l = INFINITY, t = INFINITY, r = -INFINITY, b = -INFINITY;
};
// All four corners are mapped because a rotation can make any of them the outermost. A 10 by 10
// box turned by 45 degrees has corners at x = 0, 7.07, -7.07 and 0; the first and last alone would
// give a width of 0.
template <class Map>
Bounds mappedCorners(double x1, double y1, double x2, double y2, Map map) {
  double xs[4] = {x1, x2, x1, x2}, ys[4] = {y1, y1, y2, y2};
  Bounds out;
  for (int i = 0; i < 4; ++i) {
    map(&xs[i], &ys[i]);
    out.l = std::min(out.l, xs[i]);
    out.t = std::min(out.t, ys[i]);
    out.r = std::max(out.r, xs[i]);
    out.b = std::max(out.b, ys[i]);
  }
  return out;
}

DeviceBox toDeviceBox(cairo_t* cr, double x1, double y1, double x2, double y2) {
  const Bounds d = mappedCorners(x1, y1, x2, y2, [cr](double* x, double* y) { cairo_user_to_device(cr, x, y); });
  // Rounds outward, so that partly covered pixels are in the box: edges at 10.2 and 20.1 give x =
  // 10 and w = 11.
  const double l = std::clamp(std::floor(d.l), -deviceLimit, deviceLimit);
  const double t = std::clamp(std::floor(d.t), -deviceLimit, deviceLimit);
  const double r = std::clamp(std::ceil(d.r), -deviceLimit, deviceLimit);
  const double b = std::clamp(std::ceil(d.b), -deviceLimit, deviceLimit);
  return {int(l), int(t), int(r - l), int(b - t)};
}

DeviceBox intersect(DeviceBox a, DeviceBox b) {
  // Boxes that do not meet give a negative size: x from 0 to 10 and x from 20 to 25 give l = 20, r
  // = 10 and a width of -10.
  const int l = std::max(a.x, b.x), t = std::max(a.y, b.y);
  const int r = std::min(a.x + a.w, b.x + b.w), bo = std::min(a.y + a.h, b.y + b.h);
  return {l, t, r - l, bo - t};
}

DeviceBox clipBox(cairo_t* cr) {
  double x1, y1, x2, y2;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  // Recordings are unbounded: infinite extents would turn into NaN below.
  constexpr double far = 1e7;
  return toDeviceBox(cr, std::clamp(x1, -far, far), std::clamp(y1, -far, far), std::clamp(x2, -far, far),
                     std::clamp(y2, -far, far));
}

// Pixel work beyond this many pixels is skipped (the effect is dropped and
// the shape drawn plainly), so that a huge shape on an unbounded recording
// cannot allocate gigabytes.
bool tooLarge(DeviceBox b) { return static_cast<int64_t>(b.w) * b.h > int64_t{4096} * 4096; }

// The device-space sigma of a blur, 0 for none; capped, as wider blurs look
// the same as a flat fill.
double deviceSigma(const std::optional<MaskFilter>& m, double scale) {
  // Written as !(sigma > 0), the test also turns NaN away. The cap of 64 applies after scaling, so
  // the reach that paintPath adds is at most 193 pixels a side.
  if (!m || !(m->sigma > 0) || !std::isfinite(m->sigma) || !std::isfinite(scale)) return 0;
  return std::min(m->sigma * scale, 64.0);
}

DeviceBox inflate(DeviceBox b, int d) { return {b.x - d, b.y - d, b.w + 2 * d, b.h + 2 * d}; }

// Where a popped group has pixels, in device space. Groups of a recording
// target are unbounded recordings: their ink tells where they drew.
DeviceBox groupBox(cairo_t* cr, cairo_pattern_t* group) {
  DeviceBox box = clipBox(cr);
  cairo_surface_t* surface = nullptr;
  if (cairo_pattern_get_surface(group, &surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_RECORDING)
    return box;
  double x, y, w, h;
  cairo_recording_surface_ink_extents(surface, &x, &y, &w, &h);
  // Nothing was drawn in the group: the default box is empty, so restore skips the pixel work.
  if (w <= 0 || h <= 0) return {};
  // Recording space -> user space (inverse pattern matrix) -> device.
  cairo_matrix_t m;
  cairo_pattern_get_matrix(group, &m);
  if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) return {};
  const Bounds u =
      mappedCorners(x, y, x + w, y + h, [&m](double* px, double* py) { cairo_matrix_transform_point(&m, px, py); });
  return intersect(box, toDeviceBox(cr, u.l, u.t, u.r, u.b));
}

// Renders a pattern (set in the context's user space) into device pixels of
// `box`, so that pixel operations Cairo lacks can run on it.
Surface rasterise(cairo_t* cr, cairo_pattern_t* pattern, DeviceBox box) {
  // Device pixel (box.x, box.y) becomes pixel (0, 0) of the image, so whoever composites it must
  // place it at the box's origin again.
  Surface img = Surface::make(box.w, box.h);
  const auto c2 = ContextHandle::adopt(cairo_create(img.raw()));
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  cairo_matrix_t shift;
  cairo_matrix_init_translate(&shift, -box.x, -box.y);
  cairo_matrix_t m;
  cairo_matrix_multiply(&m, &ctm, &shift);
  // The matrix must be in place before cairo_set_source, which ties the pattern to the user space
  // of that moment.
  cairo_set_matrix(c2.get(), &m);
  cairo_set_source(c2.get(), pattern);
  cairo_paint(c2.get());
  img.flush();
  return img;
}

// Destination = source * destination per premultiplied channel where the
// source covers; `coverageScale` turns source alpha back into coverage for
// a translucent paint colour.
void modulateInto(const Surface& dst, int dx, int dy, const Surface& src, int sx, int sy, double coverageScale) {
  // Both surfaces are accessed through raw pointers below, so Cairo's pending drawing has to reach
  // memory first.
  dst.flush();
  src.flush();
  // dx, dy and sx, sy are the device positions of each surface's first pixel. The loops run over
  // the overlap, and not at all if there is none.
  const int x0 = std::max(dx, sx), y0 = std::max(dy, sy);
  const int x1 = std::min(dx + dst.width(), sx + src.width()), y1 = std::min(dy + dst.height(), sy + src.height());
  for (int y = y0; y < y1; ++y) {
    auto* d = reinterpret_cast<uint32_t*>(dst.data() + static_cast<std::ptrdiff_t>(y - dy) * dst.stride());
    const auto* s = reinterpret_cast<const uint32_t*>(src.data() + static_cast<std::ptrdiff_t>(y - sy) * src.stride());
    for (int x = x0; x < x1; ++x) {
      const uint32_t sp = s[x - sx];
      uint32_t& dp = d[x - dx];
      // For a paint alpha of 51 the scale is 5: a fully covered pixel has source alpha 51, so its
      // coverage is 0.2 * 5 = 1. A source alpha of 0 means coverage 0, and the old value stays.
      const double coverage = std::min(1.0, (sp >> 24) / 255.0 * coverageScale);
      uint32_t out = 0;
      for (int c = 0; c < 32; c += 8) {
        const double dv = (dp >> c) & 0xff, sv = (sp >> c) & 0xff;
        // With coverage 1, sv = 51 and dv = 200 the result is 51 * 200 / 255 = 40. The second term
        // keeps the old value in proportion to the uncovered part; alpha is treated like the
        // colours.
        const double v = sv * dv / 255.0 + (1 - coverage) * dv;
        out |= static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)) << c;
      }
      dp = out;
    }
  }
  dst.markDirty();
}

}  // namespace

Canvas::Canvas(Surface target) : target_(std::move(target)) {
  if (!target_) throw ArgumentError("a canvas needs a surface");
  cr_ = ContextHandle::adopt(cairo_create(target_.raw()));
}

// Leaves the surface's old pixels in place for now. A first drawRect that covers them all opaquely
// cancels the clear, which saves writing every pixel twice.
Canvas::Canvas(Surface target, Cleared) : Canvas(std::move(target)) { clearPending_ = true; }

// target_ stays empty on a recording, which is why snapshot, restore, paintPath and the destructor
// test it.
Canvas::Canvas(RecordingKey, SurfaceHandle recording) { cr_ = ContextHandle::adopt(cairo_create(recording.get())); }

// Open layers are composited first, since their contents reach the target only in restore. settle
// then deals with a clear still pending on a canvas where nothing was drawn, and the flush comes
// last so that it covers both.
Canvas::~Canvas() {
  restoreToCount(1);
  settle();
  if (target_) target_.flush();
}

void Canvas::clearTarget() const {
  clearPending_ = false;
  target_.clear();
}

// Only while nothing is clipped (a clip does the clear first) and outside
// layers (as does saveLayer): an opaque colour over every device pixel
// leaves none of the old ones.
bool Canvas::coversTargetOpaquely(const Rect& r, const Paint& paint) const {
  if (drawsNothing() || paint.style != PaintingStyle::fill || paint.shader || paint.maskFilter) return false;
  if (paint.blendMode != BlendMode::srcOver && paint.blendMode != BlendMode::src) return false;
  // The filter can change the alpha, so the filtered colour is the one tested.
  if (colorAlpha(paint.colorFilter ? paint.colorFilter->apply(paint.color) : paint.color) != 255) return false;
  const Matrix t = getTransform();
  // Without rotation or skew the rectangle stays upright, so its mapped bounds are also the area
  // it fills.
  if (t.b != 0 || t.c != 0) return false;
  const Rect d = t.mapRect(r);
  // Within the reach of Cairo's fixed-point coordinates.
  constexpr double far = 1e6;
  // The edges must reach the target's border or go past it. On a 100 by 50 target at scale 2, a
  // rectangle of 50 by 25 from the origin passes; one of 49.9 by 25 fails, as its right edge is at
  // 99.8.
  return d.left <= 0 && d.top <= 0 && d.right >= target_.width() && d.bottom >= target_.height() && d.left >= -far &&
         d.top >= -far && d.right <= far && d.bottom <= far;
}

Image Canvas::snapshot() const {
  if (!target_) throw StateError("a recording canvas has no pixels to snapshot");
  // Without this, a canvas still waiting for its clear would hand out the old pixels.
  settle();
  return Image::wrap(target_).clone();
}

// --- state ---

void Canvas::save() {
  // Cairo saves its own matrix and clip but knows nothing of singular_, so the entry carries that.
  // The two stacks must grow and shrink together.
  cairo_save(cr_.get());
  stack_.push_back({false, {}, singular_});
}

void Canvas::saveLayer(const std::optional<Rect>& bounds, const Paint& paint) {
  settle();
  cairo_t* cr = cr_.get();
  // Pairs with the cairo_restore at the end of restore, which takes back the bounds clip along
  // with the source and operator set for compositing. The clip comes before the group, so it
  // limits the layer and its compositing alike.
  cairo_save(cr);
  if (bounds) {
    cairo_rectangle(cr, bounds->left, bounds->top, bounds->width(), bounds->height());
    cairo_clip(cr);
  }
  cairo_push_group(cr);
  stack_.push_back({true, paint, singular_});
}

void Canvas::restore() {
  if (stack_.empty()) return;
  // A copy, not a reference, because pop_back destroys the element.
  const Entry e = stack_.back();
  stack_.pop_back();
  singular_ = e.singular;
  cairo_t* cr = cr_.get();
  if (!e.layer) {
    cairo_restore(cr);
    return;
  }
  // From here on drawing goes to what lies below the layer again; the group comes back as a
  // pattern that this handle owns.
  auto group = PatternHandle::adopt(cairo_pop_group(cr));
  const Paint& p = e.layerPaint;
  const double opacity = colorOpacity(p.color);
  const bool pixelWork = p.colorFilter || p.blendMode == BlendMode::modulate || p.maskFilter;
  // Cairo can blend and fade in one step; colour filters, blurs and modulate need the pixels
  // themselves.
  if (!pixelWork) {
    cairo_set_source(cr, group.get());
    cairo_set_operator(cr, toCairoOperator(p.blendMode));
    cairo_paint_with_alpha(cr, opacity);
  } else {
    DeviceBox box = groupBox(cr, group.get());
    if (target_) box = intersect(box, {0, 0, target_.width(), target_.height()});
    // Over the size limit the layer is still drawn with its opacity and blend mode, but without
    // its colour filter and blur.
    if (tooLarge(box)) {
      cairo_set_source(cr, group.get());
      cairo_set_operator(cr, toCairoOperator(p.blendMode));
      cairo_paint_with_alpha(cr, opacity);
    } else if (!box.empty()) {
      const Surface pixels = rasterise(cr, group.get(), box);
      // The blur is done here, while colour filter, opacity and blend mode are left to
      // compositeDeviceSurface, so that none is applied twice. Without a mask filter the sigma is
      // 0 and blurPixels returns at once.
      Paint composite = p;
      composite.maskFilter.reset();
      blurPixels(pixels.data(), pixels.width(), pixels.height(), pixels.stride(), deviceSigma(p.maskFilter, 1));
      compositeDeviceSurface(pixels, box.x, box.y, composite);
    }
  }
  cairo_restore(cr);
}

// Counts below 1 are taken as 1, so the state the canvas began with is not popped.
void Canvas::restoreToCount(int count) {
  while (getSaveCount() > std::max(1, count)) restore();
}

// --- transform ---

void Canvas::translate(double dx, double dy) {
  // Cairo treats any matrix it was given as not the identity, and takes
  // slower paths for it: a move by nothing is left out.
  if (dx == 0 && dy == 0) return;
  // While singular_ is set Cairo still holds an older matrix, and a move applied to that would be
  // lost; transform combines it with the singular matrix instead.
  if (!singular_ && std::isfinite(dx) && std::isfinite(dy))
    cairo_translate(cr_.get(), dx, dy);  // cannot make the matrix singular
  else
    transform(Matrix::translation(dx, dy));
}

void Canvas::scale(double sx, double sy) {
  // Moderate factors keep an invertible matrix invertible; the rest is checked.
  auto moderate = [](double v) { return std::abs(v) >= 1e-6 && std::abs(v) <= 1e6; };
  if (sx == 1 && sy == 1) return;  // as for translate
  // Factors of 0 and NaN fail the test and go through transform, so that setTransform checks
  // whether the result can be inverted.
  if (!singular_ && moderate(sx) && moderate(sy))
    cairo_scale(cr_.get(), sx, sy);
  else
    transform(Matrix::scaling(sx, sy));
}
void Canvas::rotate(double radians) { transform(Matrix::rotation(radians)); }
void Canvas::skew(double sx, double sy) { transform(Matrix{1, sy, sx, 1, 0, 0}); }

// m acts on points first and the current matrix after it.
void Canvas::transform(const Matrix& m) { setTransform(getTransform() * m); }

Matrix Canvas::getTransform() const {
  if (singular_) return *singular_;
  cairo_matrix_t m;
  cairo_get_matrix(cr_.get(), &m);
  return fromCairo(m);
}

void Canvas::setTransform(const Matrix& m) {
  const cairo_matrix_t cm = tk::toCairo(m);
  cairo_matrix_t inverse = cm;
  // Cairo puts the whole context in an error state for a singular matrix.
  if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) {
    // After scale(0, 1) the matrix has no inverse: it is kept here, getTransform returns it, and
    // Cairo keeps its last usable one. An invertible matrix set later, or a restore to a state
    // saved before, ends this.
    singular_ = m;
    return;
  }
  singular_.reset();
  cairo_set_matrix(cr_.get(), &cm);
}

// --- clip ---

namespace {

void clipCurrentPath(cairo_t* cr, bool aa, cairo_fill_rule_t rule, bool singular) {
  if (singular) cairo_new_path(cr);  // nothing is inside a clip of zero area
  // The settings changed for the clip are put back, because the plain fill in paintShape takes
  // Cairo's default antialiasing for granted.
  const cairo_antialias_t before = cairo_get_antialias(cr);
  const cairo_fill_rule_t ruleBefore = cairo_get_fill_rule(cr);
  cairo_set_antialias(cr, antialias(aa));
  cairo_set_fill_rule(cr, rule);
  cairo_clip(cr);
  cairo_set_antialias(cr, before);
  cairo_set_fill_rule(cr, ruleBefore);
}

}  // namespace

void Canvas::clipRect(const Rect& r, ClipOp op, bool doAntiAlias) {
  settle();
  cairo_t* cr = cr_.get();
  cairo_new_path(cr);
  if (op == ClipOp::difference) {
    // The outer rectangle holds the bounded clip and r, and under the even-odd rule a point in
    // both rectangles is out. With a clip from 0 to 100 and r from 20 to 40 it runs from -1 to
    // 101: 30 is out and 50 is in.
    const Rect all = boundedLocalClip(getLocalClipBounds()).expandToInclude(r).inflate(1);
    cairo_rectangle(cr, all.left, all.top, all.width(), all.height());
  }
  cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
  clipCurrentPath(cr, doAntiAlias, CAIRO_FILL_RULE_EVEN_ODD, drawsNothing());
}

void Canvas::clipRRect(const RRect& r, bool doAntiAlias) {
  settle();
  Path p;
  p.addRRect(r);
  clipPath(p, doAntiAlias);
}

void Canvas::clipPath(const Path& p, bool doAntiAlias) {
  settle();
  cairo_t* cr = cr_.get();
  cairo_new_path(cr);
  p.appendTo(cr);
  clipCurrentPath(cr, doAntiAlias,
                  p.fillType() == PathFillType::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING,
                  drawsNothing());
}

Rect Canvas::getLocalClipBounds() const {
  double x1, y1, x2, y2;
  cairo_clip_extents(cr_.get(), &x1, &y1, &x2, &y2);
  return Rect::fromLTRB(x1, y1, x2, y2);
}

Rect Canvas::getDestinationClipBounds() const { return getTransform().mapRect(getLocalClipBounds()); }

// --- paint pipeline ---

void Canvas::setSource(const Paint& paint) {
  // The colour filter is worked into the source here, for colours and shaders alike, so whoever
  // draws with this source must not filter the result again.
  cairo_t* cr = cr_.get();
  if (paint.shader) {
    const PatternHandle pattern = paint.shader->pattern(paint.colorFilter);
    cairo_set_source(cr, pattern.get());
  } else {
    setSourceColor(cr, paint.colorFilter ? paint.colorFilter->apply(paint.color) : paint.color);
  }
}

// Fills or strokes the current path. Paints that need pixel work (blur,
// modulate) or a shader with an alpha go through an offscreen group.
void Canvas::paintPath(const Paint& paint) {
  // Every way out of this method uses up the current path, so none of it is left over for the next
  // shape.
  cairo_t* cr = cr_.get();
  if (drawsNothing()) {
    cairo_new_path(cr);
    return;
  }
  if (needsOffscreen(paint)) {
    // Bounds of the shape (plus the blur's reach) limit the pixel work.
    double x1, y1, x2, y2;
    if (paint.style == PaintingStyle::fill)
      cairo_fill_extents(cr, &x1, &y1, &x2, &y2);
    else
      cairo_stroke_extents(cr, &x1, &y1, &x2, &y2);
    // The square root of the determinant is the mean scale of the two axes: scale(2, 8) has
    // determinant 16, so a sigma of 3 becomes 12 device pixels.
    const double sigma = deviceSigma(paint.maskFilter, std::sqrt(std::abs(getTransform().determinant())));
    DeviceBox box = toDeviceBox(cr, x1, y1, x2, y2);
    // A sigma of 2 gives a reach of 7, past the 4 pixels that its three boxes of radius 1, 1 and 2
    // can spread, so the blur is not cut off at the edge of the box.
    const int reach = sigma > 0 ? static_cast<int>(std::ceil(3 * sigma)) + 1 : 0;
    box = inflate(box, reach);
    // Pixels just outside the clip still blur into it.
    box = intersect(box, inflate(clipBox(cr), reach));
    if (target_) box = intersect(box, inflate({0, 0, target_.width(), target_.height()}, reach));
    if (box.empty()) {
      cairo_new_path(cr);
      return;
    }
    if (tooLarge(box)) {
      Paint plain = paint;
      plain.maskFilter.reset();
      paintShape(plain);
      return;
    }
    // The shape goes unclipped into device pixels of the box.
    const Surface pixels = Surface::make(box.w, box.h);
    {
      // Draws into the memory of pixels. The block ends this canvas before the blur reads that
      // memory, because its destructor does the flush.
      Canvas off(pixels);
      // The same user space as the caller's, then a move by whole device pixels. The path is
      // copied in user coordinates, so it lands in the right place without conversion.
      off.setTransform(Matrix::translation(-box.x, -box.y) * getTransform());
      const PathHandle path(cairo_copy_path(cr));
      cairo_append_path(off.raw(), path.get());
      cairo_set_fill_rule(off.raw(), cairo_get_fill_rule(cr));
      // Blur, blend mode and a shader's extra alpha are taken out of this paint and applied once,
      // afterwards, to the finished shape.
      Paint inner = paint;
      inner.maskFilter.reset();
      inner.blendMode = BlendMode::srcOver;
      if (paint.shader) inner.color = colorWithAlpha(paint.color, 255);
      off.paintShape(inner);
    }
    cairo_new_path(cr);
    blurPixels(pixels.data(), pixels.width(), pixels.height(), pixels.stride(), sigma);
    Paint composite;
    // Of this colour compositePixels uses just the alpha. For a shader it is the paint's alpha,
    // held back above; a plain colour already has its alpha in the pixels. The colour filter is
    // left out because setSource has applied it.
    composite.color = paint.shader ? colorWithAlpha(0, colorAlpha(paint.color)) : colors::black;
    composite.blendMode = paint.blendMode;
    // A solid translucent colour: its alpha is known, so coverage is exact.
    const double coverageScale = (!paint.shader && colorAlpha(paint.color) > 0) ? 255.0 / colorAlpha(paint.color) : 1.0;
    compositePixels(pixels, box.x, box.y, composite, coverageScale);
    return;
  }
  paintShape(paint);
}

void Canvas::paintShape(const Paint& paint) {
  cairo_t* cr = cr_.get();
  // The common case (a plain fill) changes only the source: no Cairo save.
  const bool plainFill =
      paint.style == PaintingStyle::fill && paint.blendMode == BlendMode::srcOver && paint.isAntiAlias;
  // Relies on the context resting at the over operator and default antialiasing. Code that changes
  // either must put it back, or later plain fills come out wrong.
  if (plainFill) {
    setSource(paint);
    cairo_fill(cr);
    return;
  }
  cairo_save(cr);
  setSource(paint);
  cairo_set_operator(cr, toCairoOperator(paint.blendMode));
  cairo_set_antialias(cr, antialias(paint.isAntiAlias));
  if (paint.style == PaintingStyle::fill) {
    if (isUnbounded(paint.blendMode)) {
      // The clip confines the operator to the shape, since cairo_paint has nothing outside it to
      // change; cairo_restore removes the clip again.
      cairo_clip(cr);
      cairo_paint(cr);
    } else {
      cairo_fill(cr);
    }
  } else {
    cairo_set_line_cap(cr, toCairo(paint.strokeCap));
    cairo_set_line_join(cr, toCairo(paint.strokeJoin));
    cairo_set_miter_limit(cr, paint.strokeMiterLimit);
    if (paint.strokeWidth <= 0) {
      // A hairline is one device pixel whatever the transform: the path is
      // already in device space, so stroke it there.
      cairo_identity_matrix(cr);
      cairo_set_line_width(cr, 1);
    } else {
      cairo_set_line_width(cr, paint.strokeWidth);
    }
    cairo_stroke(cr);
  }
  cairo_restore(cr);
  // Cairo's saved state does not include the path, so it has to be dropped separately.
  cairo_new_path(cr);
}

void Canvas::drawMask(const CoverageMask& mask, int deviceX, int deviceY, const Paint& paint) {
  settle();
  // Cairo would change pixels outside the mask for these.
  if (isUnbounded(paint.blendMode) || paint.blendMode == BlendMode::modulate)
    throw ArgumentError("drawMask: only modes that keep uncovered pixels");
  if (!mask || drawsNothing()) return;
  cairo_t* cr = cr_.get();
  const Color color = paint.colorFilter ? paint.colorFilter->apply(paint.color) : paint.color;
  if (paint.blendMode == BlendMode::srcOver) {
    // blitMask gets the first try; if it returns false, Cairo draws the mask.
    if (blitMask(*this, mask, deviceX, deviceY, color)) return;
    // Otherwise Cairo's state is kept but for the matrix and source.
    cairo_matrix_t ctm;
    // Saving the matrix by hand spares a full cairo_save. The source may stay changed, because
    // drawing methods set their own before they use it.
    cairo_get_matrix(cr, &ctm);
    cairo_identity_matrix(cr);
    setSourceColor(cr, color);
    cairo_mask_surface(cr, mask.raw(), deviceX, deviceY);
    cairo_set_matrix(cr, &ctm);
    return;
  }
  // The operator must not leak into later plain fills, so this route saves the whole state.
  cairo_save(cr);
  cairo_identity_matrix(cr);
  setSourceColor(cr, color);
  cairo_set_operator(cr, toCairoOperator(paint.blendMode));
  cairo_mask_surface(cr, mask.raw(), deviceX, deviceY);
  cairo_restore(cr);
}

void Canvas::compositeDeviceSurface(const Surface& pixels, int deviceX, int deviceY, const Paint& paint) {
  settle();
  // A scale of 1 takes the pixels' own alpha as their coverage, which matters for modulate alone.
  compositePixels(pixels, deviceX, deviceY, paint, 1);
}

void Canvas::compositePixels(const Surface& pixels, int deviceX, int deviceY, const Paint& paint,
                             double coverageScale) {
  if (!pixels) return;
  cairo_t* cr = cr_.get();
  Surface source = pixels;
  if (paint.colorFilter) {
    // The filter writes in place, so it runs on a clone and the caller's pixels stay as they were.
    source = Image::wrap(pixels).clone().surface();
    paint.colorFilter->applyPremultiplied(source.data(), source.width(), source.height(), source.stride());
    source.markDirty();
  }
  const double opacity = colorOpacity(paint.color);
  if (paint.blendMode == BlendMode::modulate) {
    // Inside a layer this is the layer's own surface, otherwise the canvas's target. modulateInto
    // needs an image surface; with any other kind the code falls through to Cairo's multiply.
    cairo_surface_t* group = cairo_get_group_target(cr);
    if (cairo_surface_get_type(group) == CAIRO_SURFACE_TYPE_IMAGE) {
      double ox, oy;
      // The offset leads from device positions to positions on this surface: for a layer that
      // starts at device x = 100, ox is -100, and its first pixel lies at -ox = 100.
      cairo_surface_get_device_offset(group, &ox, &oy);
      Surface faded = source;
      // modulateInto takes no opacity, so a faded copy is made. This lowers colour and alpha
      // alike, and with them the coverage.
      if (opacity < 1) {
        faded = Surface::make(source.width(), source.height());
        const auto c2 = ContextHandle::adopt(cairo_create(faded.raw()));
        cairo_set_source_surface(c2.get(), source.raw(), 0, 0);
        cairo_paint_with_alpha(c2.get(), opacity);
      }
      const DeviceBox clip = intersect(clipBox(cr), {deviceX, deviceY, source.width(), source.height()});
      if (clip.empty()) return;
      // Pixels outside the clip must stay as they are: cut the source to it.
      Surface clipped = Surface::make(clip.w, clip.h);
      {
        const auto c3 = ContextHandle::adopt(cairo_create(clipped.raw()));
        cairo_matrix_t ctm;
        cairo_get_matrix(cr, &ctm);
        // The smaller surface begins at device pixel (clip.x, clip.y), so device positions are
        // moved back by that much.
        cairo_translate(c3.get(), -clip.x, -clip.y);
        cairo_save(c3.get());
        cairo_transform(c3.get(), &ctm);
        const RectangleListHandle rects(cairo_copy_clip_rectangle_list(cr));
        if (rects->status == CAIRO_STATUS_SUCCESS) {
          for (int i = 0; i < rects->num_rectangles; ++i)
            cairo_rectangle(c3.get(), rects->rectangles[i].x, rects->rectangles[i].y, rects->rectangles[i].width,
                            rects->rectangles[i].height);
          cairo_clip(c3.get());
        }
        cairo_restore(c3.get());
        cairo_set_source_surface(c3.get(), faded.raw(), deviceX, deviceY);
        cairo_paint(c3.get());
      }
      const Surface target = Surface::share(group);
      modulateInto(target, static_cast<int>(-ox), static_cast<int>(-oy), clipped, clip.x, clip.y, coverageScale);
      return;
    }
  }
  cairo_save(cr);
  // deviceX and deviceY are device pixels, so the context's matrix must not act on them.
  cairo_identity_matrix(cr);
  cairo_set_source_surface(cr, source.raw(), deviceX, deviceY);
  cairo_set_operator(cr, toCairoOperator(paint.blendMode));
  // Confines the operator to the source's rectangle, because cairo_paint would otherwise reach the
  // whole clip.
  cairo_rectangle(cr, deviceX, deviceY, source.width(), source.height());
  cairo_clip(cr);
  cairo_paint_with_alpha(cr, opacity);
  cairo_restore(cr);
}

// --- drawing ---

void Canvas::drawColor(Color color, BlendMode mode) {
  settle();
  Paint p;
  p.color = color;
  p.blendMode = mode;
  drawPaint(p);
}

void Canvas::drawPaint(const Paint& paint) {
  settle();
  cairo_t* cr = cr_.get();
  if (drawsNothing()) return;
  if (!needsOffscreen(paint)) {
    cairo_save(cr);
    setSource(paint);
    cairo_set_operator(cr, toCairoOperator(paint.blendMode));
    cairo_paint(cr);
    cairo_restore(cr);
    return;
  }
  // The offscreen route needs a shape with bounds, so the clip's bounds stand in for one. The
  // style is forced to fill, as a stroke would just outline them.
  const Rect r = boundedLocalClip(getLocalClipBounds());
  Paint fill = paint;
  fill.style = PaintingStyle::fill;
  cairo_new_path(cr_.get());
  cairo_rectangle(cr_.get(), r.left, r.top, r.width(), r.height());
  paintPath(fill);
}

void Canvas::drawLine(Offset p1, Offset p2, const Paint& paint) {
  settle();
  Paint stroke = paint;
  stroke.style = PaintingStyle::stroke;
  cairo_new_path(cr_.get());
  cairo_move_to(cr_.get(), p1.dx, p1.dy);
  cairo_line_to(cr_.get(), p2.dx, p2.dy);
  paintPath(stroke);
}

void Canvas::drawRect(const Rect& r, const Paint& paint) {
  // Must come before settle: once the clear has run there is nothing left to save. The rectangle
  // replaces every old pixel, so dropping the flag is enough.
  if (clearPending_ && coversTargetOpaquely(r, paint)) clearPending_ = false;
  settle();
  cairo_new_path(cr_.get());
  cairo_rectangle(cr_.get(), r.left, r.top, r.width(), r.height());
  paintPath(paint);
}

void Canvas::drawRRect(const RRect& r, const Paint& paint) {
  settle();
  Path p;
  p.addRRect(r);
  drawPath(p, paint);
}

void Canvas::drawDRRect(const RRect& outer, const RRect& inner, const Paint& paint) {
  settle();
  Path p;
  // The inner shape counts twice under the even-odd rule and so becomes a hole.
  p.setFillType(PathFillType::evenOdd);
  p.addRRect(outer);
  p.addRRect(inner);
  drawPath(p, paint);
}

void Canvas::drawOval(const Rect& r, const Paint& paint) {
  settle();
  Path p;
  p.addOval(r);
  drawPath(p, paint);
}

void Canvas::drawCircle(Offset c, double radius, const Paint& paint) {
  settle();
  drawOval(Rect::fromCenter(c, 2 * radius, 2 * radius), paint);
}

void Canvas::drawArc(const Rect& oval, double startAngle, double sweepAngle, bool useCenter, const Paint& paint) {
  settle();
  Path p;
  // With useCenter the path starts at the centre and is closed, which makes a wedge. Otherwise the
  // arc stays open, and a fill joins its two ends with a straight line.
  if (useCenter) {
    p.moveTo(oval.center().dx, oval.center().dy);
    p.arcTo(oval, startAngle, sweepAngle, false);
    p.close();
  } else {
    p.arcTo(oval, startAngle, sweepAngle, true);
  }
  drawPath(p, paint);
}

void Canvas::drawPath(const Path& path, const Paint& paint) {
  settle();
  cairo_t* cr = cr_.get();
  cairo_new_path(cr);
  path.appendTo(cr);
  cairo_set_fill_rule(cr,
                      path.fillType() == PathFillType::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  paintPath(paint);
  // Winding is the rule the context rests at, also for shapes that set none themselves, such as
  // drawRect's.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

void Canvas::drawPoints(PointMode mode, const std::vector<Offset>& points, const Paint& paint) {
  settle();
  Paint stroke = paint;
  stroke.style = PaintingStyle::stroke;
  cairo_t* cr = cr_.get();
  cairo_new_path(cr);
  switch (mode) {
    case PointMode::points:
      // Each point is a zero-length segment, drawn by the cap.
      if (stroke.strokeCap == StrokeCap::butt) stroke.strokeCap = StrokeCap::square;
      for (const Offset& p : points) {
        cairo_move_to(cr, p.dx, p.dy);
        cairo_close_path(cr);
      }
      break;
    case PointMode::lines:
      // Points are taken in pairs and an odd last one is dropped: 5 points give the segments 0-1
      // and 2-3. Comparing i + 1 avoids size() - 1, which would wrap for an empty list.
      for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
        cairo_move_to(cr, points[i].dx, points[i].dy);
        cairo_line_to(cr, points[i + 1].dx, points[i + 1].dy);
      }
      break;
    case PointMode::polygon:
      // The outline stays open: n points give n - 1 segments, and a segment back to the start
      // needs the first point repeated.
      for (std::size_t i = 0; i < points.size(); ++i) {
        if (i == 0)
          cairo_move_to(cr, points[i].dx, points[i].dy);
        else
          cairo_line_to(cr, points[i].dx, points[i].dy);
      }
      break;
  }
  paintPath(stroke);
}

void Canvas::drawImage(const Image& image, Offset topLeft, const Paint& paint) {
  settle();
  if (!image) return;
  const bool plain = paint.blendMode == BlendMode::srcOver && colorAlpha(paint.color) == 255 && !paint.colorFilter &&
                     !paint.maskFilter;
  // When blitImage returns false nothing is finished yet, and the image takes the general route as
  // a shader.
  if (plain && blitImage(*this, image, topLeft)) return;
  drawImageRect(image, Rect::fromLTWH(0, 0, image.width(), image.height()),
                Rect::fromLTWH(topLeft.dx, topLeft.dy, image.width(), image.height()), paint);
}

void Canvas::drawImageRect(const Image& image, const Rect& src, const Rect& dst, const Paint& paint) {
  settle();
  // The test also keeps the divisors below, the width and height of src, from being 0.
  if (!image || src.isEmpty() || dst.isEmpty()) return;
  // The image becomes an image shader mapped from src to dst.
  Matrix toDst = Matrix::translation(dst.left, dst.top) *
                 Matrix::scaling(dst.width() / src.width(), dst.height() / src.height()) *
                 Matrix::translation(-src.left, -src.top);
  // In toDst the rightmost factor acts first: with src from 10 to 20 and dst from 100 to 150,
  // image x = 15 becomes 5, then 25, then 125.
  Paint p = paint;
  p.style = PaintingStyle::fill;
  // The image takes the place of any shader on the paint, while the paint's alpha, filters and
  // blend mode still act in paintPath.
  p.shader = Shader::image({image, TileMode::clamp, TileMode::clamp, toDst, paint.filterQuality});
  drawRect(dst, p);
}

void Canvas::drawPicture(const Picture& picture) {
  settle();
  if (!picture || drawsNothing()) return;
  cairo_t* cr = cr_.get();
  cairo_save(cr);
  // Placed at the origin of user space, so the current matrix moves and scales the picture; the
  // save around it keeps it from staying on as the context's source.
  cairo_set_source_surface(cr, picture.raw(), 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

}  // namespace tk

namespace tk {

// Maps the positions to device space, prepares premultiplied colours and texels, and then
// rasterises either straight into the target's pixels or into an offscreen surface that is
// composited afterwards.
void Canvas::drawVertices(const Vertices& vertices, BlendMode mode, const Paint& paint) {
  settle();
  if (mode != BlendMode::dst && mode != BlendMode::modulate)
    throw ArgumentError("drawVertices: only the dst and modulate modes combine vertex colours");
  const ImageShader* imageShader = nullptr;
  if (mode == BlendMode::modulate) {
    if (paint.shader) imageShader = std::get_if<ImageShader>(&paint.shader->kind());
    if (imageShader == nullptr || !imageShader->image)
      throw ArgumentError("drawVertices: modulate needs an image shader on the paint");
  }
  if (singular_ || vertices.indexCount() == 0) return;
  cairo_t* cr = cr_.get();
  const Matrix ctm = getTransform();
  const int n = vertices.vertexCount();
  const std::vector<float>& local = vertices.positions();
  std::vector<float> device(local.size());
  double l = INFINITY, t = INFINITY, r = -INFINITY, b = -INFINITY;
  for (int i = 0; i < n; ++i) {
    const Offset p = ctm.mapPoint({local[2 * i], local[2 * i + 1]});
    device[2 * i] = static_cast<float>(p.dx);
    device[2 * i + 1] = static_cast<float>(p.dy);
    l = std::min(l, p.dx), t = std::min(t, p.dy), r = std::max(r, p.dx), b = std::max(b, p.dy);
  }
  if (!(l <= r && t <= b)) return;  // NaN positions

  const bool ownColors = !vertices.colors().empty();
  // Vertex colours are faded by the paint's alpha. Without them paint.color is used, which carries
  // that alpha itself, so the factor is 1 to keep it from counting twice.
  const double opacity = ownColors ? colorOpacity(paint.color) : 1;
  std::vector<uint32_t> colors(n);
  for (int i = 0; i < n; ++i) colors[i] = raster::premultiply(ownColors ? vertices.colors()[i] : paint.color, opacity);

  std::vector<float> texels;
  raster::Texture texture;
  if (imageShader) {
    // The shader's matrix leads from the image to user space, as toDst does in drawImageRect, and
    // texels need the way back. Without an inverse nothing is drawn.
    const std::optional<Matrix> toImage = imageShader->matrix.invert();
    if (!toImage) return;
    // Without texture coordinates the untransformed positions serve instead, so the image lies in
    // user space.
    const std::vector<float>& uv = vertices.texCoords().empty() ? local : vertices.texCoords();
    texels.resize(uv.size());
    for (int i = 0; i < n; ++i) {
      const Offset q = toImage->mapPoint({uv[2 * i], uv[2 * i + 1]});
      texels[2 * i] = static_cast<float>(q.dx);
      texels[2 * i + 1] = static_cast<float>(q.dy);
    }
    const Surface& s = imageShader->image.surface();
    s.flush();
    texture = {
        reinterpret_cast<const uint32_t*>(s.data()), s.stride() / 4, s.width(), s.height(),
        imageShader->filterQuality == FilterQuality::none ? raster::Sampling::nearest : raster::Sampling::bilinear};
  }
  const raster::Blend blend = imageShader ? raster::Blend::modulate : raster::Blend::colors;
  const auto meshAt = [&](const std::vector<float>& positions) {
    return raster::Mesh{positions, colors, texels, vertices.indices()};
  };

  // Straight into the pixels when nothing but source-over within whole-pixel
  // clip boxes stands between the mesh and the target.
  cairo_surface_t* group = cairo_get_group_target(cr);
  if (paint.blendMode == BlendMode::srcOver && !paint.colorFilter &&
      cairo_surface_get_type(group) == CAIRO_SURFACE_TYPE_IMAGE &&
      cairo_image_surface_get_format(group) == CAIRO_FORMAT_ARGB32) {
    // Cairo gives an error status for a clip that is not made of whole-pixel rectangles, and the
    // offscreen route takes over. That route needs device unshifted, so the offset is added only
    // once the status is known.
    const RectangleListHandle rects(cairo_copy_clip_rectangle_list(cr));
    if (rects->status == CAIRO_STATUS_SUCCESS) {
      double ox, oy;
      cairo_surface_get_device_offset(group, &ox, &oy);
      cairo_surface_flush(group);
      const raster::Target target{reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(group)),
                                  cairo_image_surface_get_stride(group) / 4, cairo_image_surface_get_width(group),
                                  cairo_image_surface_get_height(group)};
      for (int i = 0; i < n; ++i) {
        device[2 * i] += static_cast<float>(ox);
        device[2 * i + 1] += static_cast<float>(oy);
      }
      // The whole mesh is drawn once per clip rectangle, limited to it. The rectangles come in
      // user space, go back to device space, and reach the surface's own pixels by its offset.
      for (int i = 0; i < rects->num_rectangles; ++i) {
        const cairo_rectangle_t& c = rects->rectangles[i];
        const DeviceBox box = toDeviceBox(cr, c.x, c.y, c.x + c.width, c.y + c.height);
        const int x0 = box.x + static_cast<int>(ox), y0 = box.y + static_cast<int>(oy);
        raster::drawTriangles(target, {x0, y0, x0 + box.w, y0 + box.h}, meshAt(device), &texture, blend);
      }
      // Cairo did not see these writes to its memory and has to be told.
      cairo_surface_mark_dirty(group);
      return;
    }
  }

  const auto edge = [](double v, double (*round)(double)) {
    return static_cast<int>(round(std::clamp(v, -deviceLimit, deviceLimit)));
  };
  const int x0 = edge(l, std::floor), y0 = edge(t, std::floor);
  // The far edges get one pixel more than the ceiling: l = 10.3 and r = 20 give x0 = 10 and a
  // width of 11, so pixel 20 is still in the box.
  const DeviceBox box = intersect(clipBox(cr), {x0, y0, edge(r, std::ceil) + 1 - x0, edge(b, std::ceil) + 1 - y0});
  // Over the size limit the mesh is left out; unlike paintPath, this method has no plain shape to
  // fall back on.
  if (box.empty() || tooLarge(box)) return;
  const Surface pixels = Surface::make(box.w, box.h);
  for (int i = 0; i < n; ++i) {
    device[2 * i] -= static_cast<float>(box.x);
    device[2 * i + 1] -= static_cast<float>(box.y);
  }
  raster::drawTriangles({reinterpret_cast<uint32_t*>(pixels.data()), pixels.stride() / 4, box.w, box.h},
                        {0, 0, box.w, box.h}, meshAt(device), &texture, blend);
  pixels.markDirty();
  // Colour filter and blend mode stay on this paint for compositePixels to apply, while the
  // shader's image is already in the pixels.
  Paint composite = paint;
  composite.color = colors::black;  // its alpha is in the vertex colours already
  composite.shader.reset();
  compositeDeviceSurface(pixels, box.x, box.y, composite);
}

}  // namespace tk
