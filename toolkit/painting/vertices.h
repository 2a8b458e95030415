// Triangle meshes and sprite placements for Canvas::drawVertices and
// Canvas::drawAtlas, the two primitives that our own rasteriser draws.
//
//   auto mesh = Vertices::copy(positions, colors, {}, indices);
//   canvas.drawVertices(mesh, BlendMode::dst, Paint{});  // vertex colours alone
//
// A mesh is checked once when it is made (sizes agree, every index names a
// vertex), so drawing never reads past its arrays.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "toolkit/painting/color.h"

namespace tk {

// The placement of one sprite: a rotation-scale (scos, ssin) and a
// translation, mapping sprite-local (x, y) to
// (scos * x - ssin * y + tx, ssin * x + scos * y + ty).
struct RSTransform {
  float scos = 1, ssin = 0, tx = 0, ty = 0;
  bool operator==(const RSTransform&) const = default;
};

// An indexed triangle list: x, y per vertex (local units), one unpremultiplied
// ARGB colour per vertex (or none: the paint's colour), u, v per vertex in
// texels of the paint's image (or none), three indices per triangle.
class Vertices {
 public:
  Vertices() = default;
  // Throws ArgumentError when the arrays disagree or an index is out of range.
  Vertices(std::vector<float> positions, std::vector<Color> colors, std::vector<float> texCoords,
           std::vector<uint16_t> indices);
  static Vertices copy(std::span<const float> positions, std::span<const Color> colors,
                       std::span<const float> texCoords, std::span<const uint16_t> indices);

  int vertexCount() const { return static_cast<int>(positions_.size() / 2); }
  int indexCount() const { return static_cast<int>(indices_.size()); }
  const std::vector<float>& positions() const { return positions_; }
  const std::vector<Color>& colors() const { return colors_; }
  const std::vector<float>& texCoords() const { return texCoords_; }
  const std::vector<uint16_t>& indices() const { return indices_; }
  bool operator==(const Vertices&) const = default;

 private:
  std::vector<float> positions_;
  std::vector<Color> colors_;
  std::vector<float> texCoords_;
  std::vector<uint16_t> indices_;
};

}  // namespace tk
