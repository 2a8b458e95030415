/*
 * Builds Cairo source patterns from gradient and image descriptions, and converts the toolkit's
 * tile modes, filter qualities and matrices to Cairo's. The factory functions validate a
 * description before it is stored as immutable, so pattern() does not check it again. Each call to
 * pattern() makes a new pattern, with any colour filter already worked into its stops or pixels.
 */
#include "toolkit/painting/shader.h"

#include "toolkit/foundation/errors.h"
#include "toolkit/painting/cairo_util.h"

namespace tk {

namespace {

void checkStops(const std::vector<Color>& colors, const std::vector<double>& stops) {
  if (colors.size() < 2) throw ArgumentError("a gradient needs at least two colours");
  if (!stops.empty() && stops.size() != colors.size())
    throw ArgumentError("gradient stops must match the colours one for one");
}

void addStops(cairo_pattern_t* p, const std::vector<Color>& colors, const std::vector<double>& stops,
              const std::optional<ColorFilter>& filter) {
  const std::size_t n = colors.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Three colours without stops land at 0, 0.5 and 1. checkStops guarantees at least two
    // colours, so the divisor is not zero.
    const double at = stops.empty() ? double(i) / double(n - 1) : stops[i];
    // The filter changes the stop colours, and Cairo then blends between the filtered results.
    const Color c = filter ? filter->apply(colors[i]) : colors[i];
    cairo_pattern_add_color_stop_rgba(p, at, colorRed(c) / 255.0, colorGreen(c) / 255.0, colorBlue(c) / 255.0,
                                      colorOpacity(c));
  }
}

// Cairo's pattern matrix goes from user space to pattern space, the reverse of toUser, hence the
// inverse. With a scaling of 2, user point (10, 0) reads the pattern at (5, 0). Without an inverse
// the pattern keeps its identity matrix.
void setPatternMatrix(cairo_pattern_t* p, const std::optional<Matrix>& toUser) {
  if (!toUser) return;
  const auto inverse = toUser->invert();
  if (!inverse) return;  // a degenerate transform draws nothing useful either way
  const cairo_matrix_t m = toCairo(*inverse);
  cairo_pattern_set_matrix(p, &m);
}

}  // namespace

cairo_extend_t toCairoExtend(TileMode mode) {
  switch (mode) {
    case TileMode::clamp: return CAIRO_EXTEND_PAD;
    case TileMode::repeated: return CAIRO_EXTEND_REPEAT;
    case TileMode::mirror: return CAIRO_EXTEND_REFLECT;
    case TileMode::decal: return CAIRO_EXTEND_NONE;
  }
  return CAIRO_EXTEND_PAD;
}

cairo_filter_t toCairoFilter(FilterQuality q) {
  switch (q) {
    case FilterQuality::none: return CAIRO_FILTER_NEAREST;
    case FilterQuality::low: return CAIRO_FILTER_BILINEAR;
    case FilterQuality::medium: return CAIRO_FILTER_GOOD;
    case FilterQuality::high: return CAIRO_FILTER_BEST;
  }
  return CAIRO_FILTER_BILINEAR;
}

// Relies on Cairo's field order xx, yx, xy, yy, x0, y0, which matches a, b, c, d, tx, ty one for
// one.
cairo_matrix_t toCairo(const Matrix& m) { return {m.a, m.b, m.c, m.d, m.tx, m.ty}; }
Matrix fromCairo(const cairo_matrix_t& m) { return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}; }

Shader Shader::linear(LinearGradient g) {
  checkStops(g.colors, g.stops);
  return Shader(std::move(g));
}

Shader Shader::radial(RadialGradient g) {
  checkStops(g.colors, g.stops);
  if (g.radius < 0 || g.focalRadius < 0) throw ArgumentError("a gradient radius must not be negative");
  return Shader(std::move(g));
}

Shader Shader::image(ImageShader s) {
  if (!s.image) throw ArgumentError("an image shader needs an image");
  return Shader(std::move(s));
}

PatternHandle Shader::pattern(const std::optional<ColorFilter>& filter) const {
  struct Make {
    const std::optional<ColorFilter>& filter;
    PatternHandle operator()(const LinearGradient& g) const {
      auto p = PatternHandle::adopt(cairo_pattern_create_linear(g.from.dx, g.from.dy, g.to.dx, g.to.dy));
      addStops(p.get(), g.colors, g.stops, filter);
      cairo_pattern_set_extend(p.get(), toCairoExtend(g.tileMode));
      setPatternMatrix(p.get(), g.matrix);
      return p;
    }
    PatternHandle operator()(const RadialGradient& g) const {
      const Offset f = g.focal.value_or(g.center);
      // Without a focal point the gradient starts from radius 0 at the centre, and focalRadius is
      // ignored.
      const double fr = g.focal ? g.focalRadius : 0;
      auto p = PatternHandle::adopt(cairo_pattern_create_radial(f.dx, f.dy, fr, g.center.dx, g.center.dy, g.radius));
      addStops(p.get(), g.colors, g.stops, filter);
      cairo_pattern_set_extend(p.get(), toCairoExtend(g.tileMode));
      setPatternMatrix(p.get(), g.matrix);
      return p;
    }
    PatternHandle operator()(const ImageShader& s) const {
      Image img = s.image;
      if (filter) {
        // The filter writes pixels in place, so it runs on a clone and the shader's own image
        // stays unfiltered. Cairo needs the flush before its pixels are touched directly and
        // markDirty afterwards.
        img = img.clone();
        const Surface& surf = img.surface();
        surf.flush();
        filter->applyPremultiplied(surf.data(), surf.width(), surf.height(), surf.stride());
        surf.markDirty();
      }
      // The pattern holds its own reference to the surface, so it outlives the local image.
      auto p = PatternHandle::adopt(cairo_pattern_create_for_surface(img.raw()));
      // Cairo has one extend for both axes; repeating wins when the axes differ.
      TileMode mode = s.tileX;
      if (s.tileX != s.tileY)
        mode = (s.tileX == TileMode::repeated || s.tileY == TileMode::repeated) ? TileMode::repeated : s.tileX;
      // Clamp across with repeat down gives repeat; clamp across with mirror down gives clamp, the
      // horizontal mode.
      cairo_pattern_set_extend(p.get(), toCairoExtend(mode));
      cairo_pattern_set_filter(p.get(), toCairoFilter(s.filterQuality));
      setPatternMatrix(p.get(), s.matrix);
      return p;
    }
  };
  // The variant's held type selects the overload. Make keeps only a reference to the filter, which
  // is enough because it is used within this call.
  return std::visit(Make{filter}, *kind_);
}

}  // namespace tk
