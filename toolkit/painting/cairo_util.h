// Conversions between the canvas's value types and Cairo's (internal).
#pragma once

#include <cairo.h>

#include "toolkit/painting/matrix.h"
#include "toolkit/painting/paint.h"
#include "toolkit/painting/shader.h"

namespace tk {

cairo_extend_t toCairoExtend(TileMode mode);
cairo_filter_t toCairoFilter(FilterQuality q);
cairo_matrix_t toCairo(const Matrix& m);
Matrix fromCairo(const cairo_matrix_t& m);
cairo_operator_t toCairoOperator(BlendMode mode);

inline void setSourceColor(cairo_t* cr, Color c) {
  cairo_set_source_rgba(cr, colorRed(c) / 255.0, colorGreen(c) / 255.0, colorBlue(c) / 255.0, colorOpacity(c));
}

// Blurs premultiplied ARGB32 pixels in place with a Gaussian of the given
// sigma (three box passes per axis).
void blurPixels(uint8_t* data, int width, int height, int stride, double sigma);

}  // namespace tk
