// Paint: how a primitive is drawn (colour or shader, fill or stroke, blend
// mode, colour filter). A plain copyable value, as in most 2D canvas APIs.
#pragma once

#include <optional>

#include "toolkit/painting/color.h"
#include "toolkit/painting/color_filter.h"
#include "toolkit/painting/shader.h"

namespace tk {

enum class PaintingStyle { fill, stroke };
enum class StrokeCap { butt, round, square };
enum class StrokeJoin { miter, round, bevel };

// Porter-Duff and separable modes. modulate multiplies every premultiplied
// channel including alpha (source times destination).
enum class BlendMode {
  srcOver,
  clear,
  src,
  dst,
  dstOver,
  srcIn,
  dstIn,
  srcOut,
  dstOut,
  srcATop,
  dstATop,
  xorMode,
  plus,
  modulate,
  screen,
  overlay,
  darken,
  lighten,
  multiply,
  difference,
  exclusion
};

// A blur of the drawn shape, as box shadows and glows use.
struct MaskFilter {
  double sigma = 0;
  bool operator==(const MaskFilter&) const = default;
};

struct Paint {
  Color color = colors::black;
  PaintingStyle style = PaintingStyle::fill;
  // 0 strokes a hairline: one device pixel wide whatever the transform.
  double strokeWidth = 0;
  StrokeCap strokeCap = StrokeCap::butt;
  StrokeJoin strokeJoin = StrokeJoin::miter;
  double strokeMiterLimit = 4;
  bool isAntiAlias = true;
  BlendMode blendMode = BlendMode::srcOver;
  // When set the shader replaces the colour; the colour's alpha still scales it.
  std::optional<Shader> shader;
  std::optional<ColorFilter> colorFilter;
  std::optional<MaskFilter> maskFilter;
  FilterQuality filterQuality = FilterQuality::low;

  static Paint fill(Color c) {
    Paint p;
    p.color = c;
    return p;
  }
  static Paint stroke(Color c, double width) {
    Paint p;
    p.color = c;
    p.style = PaintingStyle::stroke;
    p.strokeWidth = width;
    return p;
  }
  bool operator==(const Paint&) const = default;
};

}  // namespace tk
