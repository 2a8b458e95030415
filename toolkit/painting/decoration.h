// Box decorations: a background colour or gradient, a covering image, a border
// with per-side widths and colours, corner radii and shadows, painted for a
// rect.
#pragma once

#include <optional>
#include <vector>

#include "toolkit/painting/canvas.h"
#include "toolkit/painting/image.h"

namespace tk {

enum class BorderStyle { none, solid };

struct BorderSide {
  Color color = colors::black;
  double width = 1;
  BorderStyle style = BorderStyle::solid;

  double paintedWidth() const { return style == BorderStyle::none ? 0 : width; }
  bool operator==(const BorderSide&) const = default;
};

// Painted inside the rect: each side's width reaches inward from its edge.
struct Border {
  BorderSide top{colors::black, 0, BorderStyle::none};
  BorderSide right{colors::black, 0, BorderStyle::none};
  BorderSide bottom{colors::black, 0, BorderStyle::none};
  BorderSide left{colors::black, 0, BorderStyle::none};

  static Border all(Color color, double width = 1) {
    const BorderSide s{color, width};
    return {s, s, s, s};
  }
  static Border sides(BorderSide top, BorderSide right, BorderSide bottom, BorderSide left) {
    return {top, right, bottom, left};
  }
  bool isUniform() const { return top == right && right == bottom && bottom == left; }
  bool operator==(const Border&) const = default;
};

struct BorderRadius {
  Radius topLeft, topRight, bottomRight, bottomLeft;

  static BorderRadius circular(double r) { return all(Radius::circular(r)); }
  static BorderRadius all(Radius r) { return {r, r, r, r}; }
  RRect toRRect(const Rect& r) const {
    return RRect::fromRectAndCorners(r, topLeft, topRight, bottomRight, bottomLeft);
  }
  bool operator==(const BorderRadius&) const = default;
};

struct BoxShadow {
  Color color = 0x33000000;
  Offset offset;
  double blurRadius = 0;
  double spreadRadius = 0;

  // The Gaussian sigma of a blur radius.
  static double convertRadiusToSigma(double radius) { return radius > 0 ? radius * 0.57735 + 0.5 : 0; }
  bool operator==(const BoxShadow&) const = default;
};

// A gradient laid out relative to the painted rect: begin/end/center are
// alignments (-1..1 from the left/top to the right/bottom edge); radius is a
// fraction of the rect's shorter side.
struct BoxGradient {
  enum class Kind { linear, radial };
  Kind kind = Kind::linear;
  Offset begin{-1, 0};
  Offset end{1, 0};
  Offset center{0, 0};
  double radius = 0.5;
  std::vector<Color> colors;
  std::vector<double> stops;
  TileMode tileMode = TileMode::clamp;

  Shader createShader(const Rect& rect) const;
  bool operator==(const BoxGradient&) const = default;
};

enum class BoxShape { rectangle, circle };

// An image over the decoration's colour, scaled to cover the box and
// centred, clipped to the shape. Images are equal when they share pixels.
struct DecorationImage {
  Image image;
  bool operator==(const DecorationImage& o) const { return image.raw() == o.image.raw(); }
};

struct BoxDecoration {
  std::optional<Color> color;
  std::optional<BoxGradient> gradient;  // over the colour
  std::optional<Border> border;
  std::optional<BorderRadius> borderRadius;  // rectangles only
  std::vector<BoxShadow> boxShadow;
  BoxShape shape = BoxShape::rectangle;
  std::optional<DecorationImage> image;  // over the colour and gradient

  void paint(Canvas& canvas, const Rect& rect) const;
  // Whether a point of a box of this size is inside the decorated shape.
  bool hitTest(Size size, Offset position) const;
  bool operator==(const BoxDecoration&) const = default;
};

}  // namespace tk
