/*
 * Takes over a mesh's arrays and checks them against each other in the constructor, which copy()
 * also goes through, so a mismatch throws before any object exists.
 */
#include "toolkit/painting/vertices.h"

#include <string>

#include "toolkit/foundation/errors.h"

namespace tk {

Vertices::Vertices(std::vector<float> positions, std::vector<Color> colors, std::vector<float> texCoords,
                   std::vector<uint16_t> indices)
    : positions_(std::move(positions)),
      colors_(std::move(colors)),
      texCoords_(std::move(texCoords)),
      indices_(std::move(indices)) {
  // Checked before halving: 5 floats would otherwise pass as 2 vertices. The checks read the
  // members, as the parameters have been moved from.
  if (positions_.size() % 2 != 0) throw ArgumentError("vertices: positions hold an odd number of floats");
  const size_t n = positions_.size() / 2;
  // A 16-bit index reaches 65535 at most, so 65536 vertices are the most that can be named.
  if (n > 65536) throw ArgumentError("vertices: more than 65536 vertices");
  if (!colors_.empty() && colors_.size() != n)
    throw ArgumentError("vertices: " + std::to_string(colors_.size()) + " colours for " + std::to_string(n) +
                        " vertices");
  // Both arrays hold two floats per vertex, so their raw sizes compare directly.
  if (!texCoords_.empty() && texCoords_.size() != positions_.size())
    throw ArgumentError("vertices: texture coordinates do not match the positions");
  if (indices_.size() % 3 != 0) throw ArgumentError("vertices: indices are not whole triangles");
  // With no vertices, n is 0 and any index throws.
  for (const uint16_t i : indices_) {
    if (i >= n)
      throw ArgumentError("vertices: index " + std::to_string(i) + " past " + std::to_string(n) + " vertices");
  }
}

Vertices Vertices::copy(std::span<const float> positions, std::span<const Color> colors,
                        std::span<const float> texCoords, std::span<const uint16_t> indices) {
  return Vertices({positions.begin(), positions.end()}, {colors.begin(), colors.end()},
                  {texCoords.begin(), texCoords.end()}, {indices.begin(), indices.end()});
}

}  // namespace tk
