// Shaders fill a paint with a gradient or an image instead of one colour.
// A Shader is an immutable value; copies are cheap.
#pragma once

#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "toolkit/painting/color.h"
#include "toolkit/painting/color_filter.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/painting/image.h"
#include "toolkit/painting/matrix.h"

namespace tk {

// clamp: edge colour/pixel continues; repeated; mirror; decal: transparent outside.
enum class TileMode { clamp, repeated, mirror, decal };

enum class FilterQuality { none, low, medium, high };

struct LinearGradient {
  Offset from;
  Offset to;
  std::vector<Color> colors;
  std::vector<double> stops;  // empty: evenly spaced
  TileMode tileMode = TileMode::clamp;
  std::optional<Matrix> matrix;
};

struct RadialGradient {
  Offset center;
  double radius = 0;
  std::vector<Color> colors;
  std::vector<double> stops;
  TileMode tileMode = TileMode::clamp;
  std::optional<Matrix> matrix;
  // A two-point conical gradient from (focal, focalRadius) to (center, radius).
  std::optional<Offset> focal;
  double focalRadius = 0;
};

struct ImageShader {
  Image image;
  TileMode tileX = TileMode::clamp;
  TileMode tileY = TileMode::clamp;
  // Image space to user space.
  Matrix matrix;
  FilterQuality filterQuality = FilterQuality::low;
};

class Shader {
 public:
  using Kind = std::variant<LinearGradient, RadialGradient, ImageShader>;

  // Throws ArgumentError for fewer than two colours or stops that do not
  // match the colours.
  static Shader linear(LinearGradient g);
  static Shader radial(RadialGradient g);
  static Shader image(ImageShader s);

  const Kind& kind() const { return *kind_; }
  // A Cairo source pattern in user space (the canvas's current transform applies).
  PatternHandle pattern(const std::optional<ColorFilter>& filter = std::nullopt) const;
  bool operator==(const Shader& o) const { return kind_ == o.kind_; }

 private:
  explicit Shader(Kind k) : kind_(std::make_shared<const Kind>(std::move(k))) {}
  std::shared_ptr<const Kind> kind_;
};

}  // namespace tk
