// The triangle rasteriser behind Canvas::drawVertices and Canvas::drawAtlas
// (Cairo has no triangle-mesh primitive). It writes premultiplied ARGB32
// pixels in place, one sample at each pixel centre, with the top-left fill
// rule, so triangles that share an edge cover every pixel on it exactly once
// (no seams, no double blending). Anti-aliasing is the mesh's own business
// (alpha fringes or coverage textures). Each pixel row's inside stretch
// comes from the edges' crossings, stepped from row to row as an exact
// integer quotient and remainder, so the work follows the pixels covered
// rather than the bounding box: the long thin fringe triangles of lines cost
// their rows only. Along a stretch, colours step in fixed point and pixels
// are blended four at a time; a colour does not depend on where its stretch
// began, so clip boxes that cut a mesh leave no seams.
#pragma once

#include <cstdint>
#include <span>

namespace tk::raster {

// Premultiplied ARGB32 pixels; stride in pixels.
struct Target {
  uint32_t* pixels = nullptr;
  int stride = 0;
  int width = 0, height = 0;
};

// A half-open pixel box [x0, x1) x [y0, y1).
struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

enum class Sampling { nearest, bilinear };

// Premultiplied ARGB32 texels, clamped at the borders.
struct Texture {
  const uint32_t* pixels = nullptr;
  int stride = 0;
  int width = 0, height = 0;
  Sampling sampling = Sampling::nearest;
};

// colors: the interpolated vertex colour alone; modulate: texel times colour
// (every premultiplied channel, alpha included).
enum class Blend { colors, modulate };

// Target pixel coordinates (x, y per vertex), premultiplied ARGB per vertex,
// u, v per vertex in texels (only read with a texture), three indices per
// triangle, all in range (the caller checks).
struct Mesh {
  std::span<const float> positions;
  std::span<const uint32_t> colors;
  std::span<const float> texCoords;
  std::span<const uint16_t> indices;
};

// Draws the mesh source-over into target, inside clip (and the target).
// A texture is required for Blend::modulate.
void drawTriangles(const Target& target, Box clip, const Mesh& mesh, const Texture* texture, Blend blend);

// Premultiplies an unpremultiplied ARGB colour, scaling its alpha by opacity.
uint32_t premultiply(uint32_t argb, double opacity = 1);

}  // namespace tk::raster
