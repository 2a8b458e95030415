/*
 * Computes a lookup texture of line edge coverage, with one block of rows per luma level, and
 * keeps it as an image shader in paint_. build() does this once, filling the texture through
 * pixels(), which samples coverage() in steps of 1/16; prepare() triggers it only for a
 * multisampling renderer.
 */
#include "kestrel/src/batch/sdf_line_atlas.h"

#include <algorithm>
#include <cmath>

#include "toolkit/painting/shader.h"

namespace kestrel::batch {

// Turns distance into a smooth falloff, then bends it by luma g. On the edge (a = b = 0) v is 0.5,
// which gives about 0.29 for g = 0 and 0.71 for g = 1.
double SdfLineAtlas::coverage(double a, double b, double g) {
  // Signed distance of (a, b) from the quarter plane a <= 0, b <= 0.
  const double dist = std::hypot(std::max(a, 0.0), std::max(b, 0.0)) + std::min(std::max(a, b), 0.0);
  const double f = std::clamp(dist + 0.5, 0.0, 1.0);
  const double v = 1 - f * f * (3 - 2 * f);
  // Dark colours get a lighter fringe, light colours a fuller one.
  return (1 - g) * (1 - std::sqrt(1 - v)) + g * std::sqrt(v);
}

int SdfLineAtlas::luma(tk::Color argb) {
  const double y = 0.2126 * tk::colorRed(argb) + 0.7152 * tk::colorGreen(argb) + 0.0722 * tk::colorBlue(argb);
  return static_cast<int>(std::lround(y / 255 * 63));
}

std::vector<uint8_t> SdfLineAtlas::pixels() {
  std::vector<uint8_t> out;
  out.reserve(size_t{kWidth} * kHeight * 4);
  const auto row = [&](double b, double g) {
    for (int l = 0; l < kWidth; ++l) {
      // Column 8 is the edge (a = 0). Column 0 is fully covered where b is at most -0.5, and
      // coverage reaches 0 from column 16 on.
      const auto d = static_cast<uint8_t>(std::lround(255 * coverage(l / 16.0 - 0.5, b, g)));
      out.insert(out.end(), {d, d, d, d});
    }
  };
  for (int level = 0; level < kLevels; ++level) {
    const double g = level / 63.0;
    for (int k = 0; k < kEdgeRows; ++k) row((k - 18) / 16.0 - 0.5, g);
    for (int k = 0; k < kBlockRows - kEdgeRows; ++k) row(std::abs(k - 34) / 16.0 - 0.5, g);
  }
  return out;
}

void SdfLineAtlas::prepare(bool multisampled) {
  if (started_ || !multisampled) return;
  build();
}

void SdfLineAtlas::build() {
  if (started_) return;
  started_ = true;
  const std::vector<uint8_t> rgba = pixels();
  tk::Paint paint;
  paint.shader = tk::Shader::image({tk::Image::fromRgba(kWidth, kHeight, rgba), tk::TileMode::clamp,
                                    tk::TileMode::clamp, tk::Matrix::identity(), tk::FilterQuality::low});
  paint_ = std::move(paint);
}

}  // namespace kestrel::batch
