/*
 * Turns rectangles, lines, gradients, strokes and convex polygons into coloured triangles and
 * picks which neighbouring shapes may share one mesh. A caller sums the counts functions into a
 * capacity, opens a TriangleList with it, adds the shapes and calls build, which copies the result
 * out of the shared TriangleBuffers. Because those buffers are reused, one list must be built
 * before the next starts writing. DeviceGrid decides between plain hard-edged quads, which need
 * edges on whole device pixels, and shapes that fade out over an alpha ramp. collectRun works
 * before all this, on entries whose counts are already known.
 */
#include "kestrel/src/batch/batch_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kestrel/src/batch/sdf_line_atlas.h"
#include "toolkit/foundation/errors.h"

namespace kestrel::batch {

Box Box::ordered() const {
  return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

double roundHalfAway(double v) { return std::round(v); }

// The tolerance absorbs rounding from scaled coordinates: 3.0000001 counts as whole, 3.001 does
// not.
bool whole(double v) { return std::abs(v - std::round(v)) < 1e-6; }

// Strokes of odd rounded width, and those that round to 0, move by half a unit so that their edges
// fall between pixels. Width 1 gives 0.5, width 2 gives 0, and 2.5 rounds to 3 and gives 0.5.
double strokeShift(bool stroked, double width) {
  if (!stroked) return 0;
  const double w = roundHalfAway(width);
  return (w == 0 || std::fmod(std::abs(w), 2) == 1) ? 0.5 : 0;
}

// The size of one device pixel in local units, taken from the transformed x axis. A matrix scale
// of 2 with a device scale of 1.5 gives 1/3; a collapsed matrix falls back to 1 rather than
// dividing by zero.
double devicePixel(const tk::Matrix& m, double deviceScale) {
  const double s = std::hypot(m.a, m.b) * deviceScale;
  return s > 0 ? 1 / s : 1;
}

DeviceGrid DeviceGrid::read(const tk::Matrix& m, double deviceScale) {
  DeviceGrid g;
  // Rotated, skewed, mirrored or unevenly scaled matrices leave scale unset. The functions below
  // read a scale of 0 as "no usable grid" and then refuse the pixel-exact paths.
  if (m.b == 0 && m.c == 0 && m.a == m.d && m.a > 0) g.scale = m.a * deviceScale;
  g.xOffset = m.tx * deviceScale;
  g.yOffset = m.ty * deviceScale;
  return g;
}

namespace {

tk::Color withAlpha(tk::Color c, int alpha) { return tk::colorWithAlpha(c, static_cast<uint32_t>(alpha)); }

}  // namespace

// --- TriangleList ---

TriangleList::TriangleList(TriangleBuffers& buffers, MeshCounts capacity, double pixel, const PaintContext& context,
                           const SdfLineAtlas* sdf)
    : buffers_(buffers), capacity_(capacity), pixel_(pixel), context_(context), sdf_(sdf) {
  // Indices are stored as uint16_t, so a mesh cannot address more vertices than that type can
  // number.
  if (capacity.vertices < 0 || capacity.vertices > kMaxMeshVertices || capacity.indices < 0)
    throw tk::ArgumentError("triangle list: capacity of " + std::to_string(capacity.vertices) +
                            " vertices is outside 0..65535");
  // The buffers grow but do not shrink here, so they can be longer than this list needs. The
  // vertex and index counts, not the buffer sizes, mark the end of valid data.
  if (buffers_.positions.size() < size_t(2 * capacity.vertices)) buffers_.positions.resize(2 * capacity.vertices);
  if (buffers_.colors.size() < size_t(capacity.vertices)) buffers_.colors.resize(capacity.vertices);
  if (buffers_.indices.size() < size_t(capacity.indices)) buffers_.indices.resize(capacity.indices);
  // An atlas that is not ready is treated as absent, so addSdfLine would throw and lines have to
  // go out as segments.
  if (sdf_ != nullptr && !sdf_->ready()) sdf_ = nullptr;
}

// Checks room without advancing the counts. Each piece calls it before its first write, so a
// refused piece leaves the earlier ones intact.
void TriangleList::reserve(int vertices, int indices) {
  // A shape that writes more than it announced would corrupt the run: refuse.
  if (vertexCount_ + vertices > capacity_.vertices || indexCount_ + indices > capacity_.indices)
    throw tk::StateError("triangle list: a piece wrote past the capacity it announced");
}

void TriangleList::addQuad(tk::Color color, double l, double t, double r, double b) {
  reserve(4, 6);
  const int v = vertexCount_;
  vertex(l, t, color);
  vertex(r, t, color);
  vertex(r, b, color);
  vertex(l, b, color);
  triangle(v, v + 1, v + 2);
  triangle(v, v + 2, v + 3);
}

// Outer corners take v to v+3 and inner corners v+4 to v+7, in the same order, so corner j faces
// corner j+4. Each side is two triangles; for the last side j is 3 and k wraps to 0, giving (3, 0,
// 4) and (3, 4, 7).
void TriangleList::addRing(tk::Color color, Box o, Box i) {
  reserve(8, 24);
  const int v = vertexCount_;
  vertex(o.left, o.top, color);
  vertex(o.right, o.top, color);
  vertex(o.right, o.bottom, color);
  vertex(o.left, o.bottom, color);
  vertex(i.left, i.top, color);
  vertex(i.right, i.top, color);
  vertex(i.right, i.bottom, color);
  vertex(i.left, i.bottom, color);
  for (int j = 0; j < 4; ++j) {
    const int k = (j + 1) % 4;
    triangle(v + j, v + k, v + k + 4);
    triangle(v + j, v + k + 4, v + j + 4);
  }
}

// The blend comes from interpolating corner colours: a vertical gradient has first on both top
// corners, a horizontal one on both left corners.
void TriangleList::addGradientQuad(tk::Color first, tk::Color second, bool vertical, double l, double t, double r,
                                   double b) {
  reserve(4, 6);
  const int v = vertexCount_;
  vertex(l, t, first);
  vertex(r, t, vertical ? first : second);
  vertex(r, b, second);
  vertex(l, b, vertical ? second : first);
  triangle(v, v + 1, v + 2);
  triangle(v, v + 2, v + 3);
}

// All triangles share the first point, so the outline must be convex. Five points give three
// triangles; fewer than three points add nothing.
void TriangleList::addFan(std::span<const float> outline, tk::Color color) {
  const int n = static_cast<int>(outline.size() / 2);
  if (n < 3) return;
  reserve(n, 3 * (n - 2));
  const int v = vertexCount_;
  for (int i = 0; i < n; ++i) vertex(outline[2 * i], outline[2 * i + 1], color);
  for (int i = 1; i + 1 < n; ++i) triangle(v, v + i, v + i + 1);
}

// The fringe needs one point for each outline point, in the same order. Colour fades from the
// outline to alpha 0 at the fringe; a mismatch adds nothing.
void TriangleList::addPolygon(std::span<const float> outline, std::span<const float> fringe, tk::Color color) {
  const int n = static_cast<int>(outline.size() / 2);
  if (n < 3 || fringe.size() != outline.size()) return;
  shape(outline, fringe, n, color, withAlpha(color, 0));
}

void TriangleList::addMesh(std::span<const float> positions, std::span<const tk::Color> colors,
                           std::span<const uint16_t> indices) {
  const int n = static_cast<int>(colors.size());
  if (positions.size() != size_t(2 * n)) throw tk::ArgumentError("triangle list: mesh positions and colours differ");
  reserve(n, static_cast<int>(indices.size()));
  const int v = vertexCount_;
  for (int i = 0; i < n; ++i) vertex(positions[2 * i], positions[2 * i + 1], colors[i]);
  // Mesh indices count from the mesh's own first vertex and are moved up by v. Checking them
  // against n keeps them from reaching vertices of other pieces.
  for (const uint16_t index : indices) {
    if (index >= n) throw tk::ArgumentError("triangle list: mesh index past its vertices");
    buffers_.indices[indexCount_++] = static_cast<uint16_t>(v + index);
  }
}

void TriangleList::shape(std::span<const float> inner, std::span<const float> outer, int count, tk::Color opaque,
                         tk::Color transparent) {
  // The inner fan takes 3 * (count - 2) indices and the ramp 6 * count, together 9 * count - 6.
  // Four corners give 8 vertices and 30 indices, the figures that segmentCounts and lineCounts
  // announce.
  reserve(2 * count, 9 * count - 6);
  const int b = vertexCount_;
  for (int i = 0; i < count; ++i) vertex(inner[2 * i], inner[2 * i + 1], opaque);
  for (int i = 0; i < count; ++i) vertex(outer[2 * i], outer[2 * i + 1], transparent);
  for (int j = 1; j + 1 < count; ++j) triangle(b, b + j, b + j + 1);
  for (int i = 0; i < count; ++i) {
    const int next = i + 1 < count ? i + 1 : 0;
    triangle(b + i, b + count + i, b + count + next);
    triangle(b + i, b + count + next, b + next);
  }
}

// The form for a segment whose opaque core has shrunk to the line S to E. It reads the outer
// corners from outer_, so addSegment must fill that first. O0 and O3 lie at the S end, O1 and O2
// at the E end.
void TriangleList::hairline(tk::Color opaque, tk::Color transparent, double sx, double sy, double ex, double ey) {
  reserve(6, 18);
  const int v = vertexCount_;
  vertex(sx, sy, opaque);
  vertex(ex, ey, opaque);
  for (int i = 0; i < 4; ++i) vertex(outer_[2 * i], outer_[2 * i + 1], transparent);
  const int S = v, E = v + 1, O0 = v + 2, O1 = v + 3, O2 = v + 4, O3 = v + 5;
  triangle(S, O0, O1);
  triangle(S, O1, E);
  triangle(E, O1, O2);
  triangle(E, O2, O3);
  triangle(E, O3, S);
  triangle(S, O3, O0);
}

// Must agree with addSegment's choice between hairline and shape: with antialiasing, a width of up
// to one pixel leaves no opaque core and needs 6 vertices. Width 0 stands for one device pixel.
MeshCounts TriangleList::segmentCounts(double width, double pixel, bool antialias) {
  const double w = width > 0 ? width : pixel;
  if (antialias && w <= pixel) return {6, 18};
  return {8, 30};
}

void TriangleList::addSegment(int cap, tk::Color color, double x1, double y1, double x2, double y2, double width) {
  const double dx = x2 - x1, dy = y2 - y1;
  const double L = std::hypot(dx, dy);
  // A segment without length has no direction to build corners from, so it adds nothing, even with
  // a square cap. Its announced capacity then stays unused.
  if (L == 0 || !std::isfinite(L)) return;
  const double tx = dx / L, ty = dy / L, nx = -ty, ny = tx;
  const double a = context_.antialias ? pixel_ / 2 : 0;
  const double r = width > 0 ? width / 2 : pixel_ / 2;
  const double e = cap == capSquare ? r : 0;
  // The half-unit shift is applied here, so callers pass unshifted end points, unlike for
  // addSdfLine.
  const double s = strokeShift(true, width);
  const double u = L / 2 + e;
  // The ramp runs half a pixel to each side of the ideal edge. The inner half sizes stop at 0 so
  // that thin or short segments do not turn inside out.
  const double wi = std::max(r - a, 0.0), li = std::max(u - a, 0.0);
  const double wo = r + a, lo = u + a;
  const double mx = (x1 + x2) / 2 + s, my = (y1 + y2) / 2 + s;
  // The ramp from the inner to the outer rectangle carries about the ink of a
  // frustum; scale alpha so it matches the ideal stroke.
  const double Ai = 4 * wi * li, Ao = 4 * wo * lo;
  // Compares the ideal area 4 * r * u with the ramp's frustum volume. For width 0.2, length 10, a
  // flat cap and pixel 1, the inner area is 0 and the outer 13.2, so K is 4.4 and the ideal 2; D
  // is about 0.45, and alpha 255 becomes 116. The cap at 1 means alpha is never raised.
  const double K = (Ai + Ao + std::sqrt(Ai * Ao)) / 3;
  const double D = K > 0 ? std::min(1.0, 4 * r * u / K) : 1;
  const tk::Color opaque = withAlpha(color, static_cast<int>(std::lround(tk::colorAlpha(color) * D)));
  const tk::Color transparent = withAlpha(color, 0);
  const auto corners = [&](float* out, double l, double w) {
    const double pts[4][2] = {{-l, -w}, {l, -w}, {l, w}, {-l, w}};
    for (int i = 0; i < 4; ++i) {
      out[2 * i] = static_cast<float>(mx + pts[i][0] * tx + pts[i][1] * nx);
      out[2 * i + 1] = static_cast<float>(my + pts[i][0] * ty + pts[i][1] * ny);
    }
  };
  corners(inner_, li, wi);
  corners(outer_, lo, wo);
  if (wi == 0) {
    hairline(opaque, transparent, mx - li * tx, my - li * ty, mx + li * tx, my + li * ty);
  } else {
    shape(inner_, outer_, 4, opaque, transparent);
  }
}

void TriangleList::addSegments(std::span<const float> points, int cap, tk::Color color, double width) {
  // Four floats make one segment; a trailing incomplete group is ignored.
  for (size_t i = 0; i + 3 < points.size(); i += 4)
    addSegment(cap, color, points[i], points[i + 1], points[i + 2], points[i + 3], width);
}

// Gives vertices from pieces without texture coordinates one fixed coordinate, from texturedCount_
// up to end. The work waits until an atlas line needs it, so a list without such lines never fills
// texture coordinates.
void TriangleList::untextured(int end) {
  if (!textured_) {
    textured_ = true;
    // Sized for the whole capacity at once, since addSdfLine writes coordinates without checking
    // this buffer's size.
    const size_t want = std::max(buffers_.positions.size(), size_t(2 * capacity_.vertices));
    if (buffers_.texCoords.size() < want) buffers_.texCoords.resize(want);
  }
  for (int i = texturedCount_; i < end; ++i) {
    buffers_.texCoords[2 * i] = 0.5f;
    buffers_.texCoords[2 * i + 1] = 0.5f;
  }
  texturedCount_ = end;
}

// Draws the line as a textured grid, three columns along it and two to four rows across. The end
// points must already carry the stroke shift.
void TriangleList::addSdfLine(int cap, tk::Color color, double x1, double y1, double x2, double y2, double width) {
  if (sdf_ == nullptr) throw tk::StateError("triangle list: no hairline atlas for an atlas line");
  const double p = pixel_;
  const double L = std::hypot(x2 - x1, y2 - y1);
  // A zero-length line gets the direction (1, 0), so a cap can still show as a dot.
  const double dx = L > 0 ? (x2 - x1) / L : 1, dy = L > 0 ? (y2 - y1) / L : 0;
  const double o = width / 2;
  const double e = cap == capFlat ? 0 : o;
  // Neither half size falls below half a device pixel, so thin lines keep their coverage and lose
  // alpha instead. Width 0.5 at pixel 1 has o = 0.25 and t = 0.5, which halves alpha when the
  // length is not raised.
  const double t = std::max(o, p / 2), s = std::max(p / 2, L / 2 + e);
  double alpha = tk::colorAlpha(color) / 255.0;
  // A line raised to one device pixel keeps the amount of colour it had.
  if (width != 0 && (t != o || s != L / 2 + e)) alpha *= (o * (L / 2 + e)) / (t * s);
  const tk::Color c = withAlpha(color, static_cast<int>(std::lround(alpha * 255)));
  // The geometry reaches p / 2 + f, or 1.05 pixels, past the line's edge, which leaves room for
  // the fade.
  const double f = 0.55 * p;
  const double along[3] = {-(s + p / 2 + f), 0, s + p / 2 + f};
  // The coordinate changes by 16 for each device pixel. From 25.3 at the outer end, going back
  // 1.05 pixels takes off 16.8 and gives 8.5 at the line's own end, whatever its length. Changing
  // f or either constant alone would move that edge.
  const double alongU[3] = {25.3, 0.5 - (s / p - 0.5) * 16, 25.3};
  double across[4], acrossV[4];
  int A;
  // At the minimum thickness one strip spans both edges, with the coordinate running straight
  // through the hairline row's centre.
  if (t == p / 2) {
    const double hr = SdfLineAtlas::hairlineRowOf(color), reach = (p + f) / p * 16;
    across[0] = -(p + f), acrossV[0] = hr - reach;
    across[1] = p + f, acrossV[1] = hr + reach;
    A = 2;
  } else {
    const double r = SdfLineAtlas::rowOf(color), in = t - p / 2 - f;
    across[0] = -(t + p / 2 + f), acrossV[0] = r + 24.8;
    // Thick lines get a middle band of constant coordinate between -in and in. At pixel 1, width 3
    // gives in = 0.45 and four rows; width 2 gives in below 0, so a single centre row takes the
    // place of the band. Both keep the 16 per pixel slope at the edges.
    if (in > 0) {
      across[1] = -in, acrossV[1] = r - 8.8;
      across[2] = in, acrossV[2] = r - 8.8;
      A = 4;
    } else {
      across[1] = 0, acrossV[1] = r - (t / p - 0.5) * 16;
      A = 3;
    }
    across[A - 1] = t + p / 2 + f, acrossV[A - 1] = r + 24.8;
  }
  reserve(3 * A, 12 * (A - 1));
  // Earlier pieces get their fixed coordinates before this line writes its own, so the filled part
  // has no gap.
  untextured(vertexCount_);
  const int first = vertexCount_;
  const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < A; ++k) {
      buffers_.texCoords[2 * vertexCount_] = static_cast<float>(alongU[i]);
      buffers_.texCoords[2 * vertexCount_ + 1] = static_cast<float>(acrossV[k]);
      vertex(cx + along[i] * dx - across[k] * dy, cy + along[i] * dy + across[k] * dx, c);
    }
  }
  // Marks these vertices as done; otherwise the next untextured call would overwrite their
  // coordinates.
  texturedCount_ = vertexCount_;
  for (int j = 0; j < 2; ++j) {
    for (int k = 0; k + 1 < A; ++k) {
      const int q = first + j * A + k;
      triangle(q, q + A, q + A + 1);
      triangle(q, q + A + 1, q + 1);
    }
  }
}

// The vertices are copied, so the buffers are free for another list afterwards. Pieces added after
// the last atlas line get their fixed coordinates here.
tk::Vertices TriangleList::build() {
  const std::span<const float> positions(buffers_.positions.data(), 2 * size_t(vertexCount_));
  const std::span<const tk::Color> colors(buffers_.colors.data(), vertexCount_);
  const std::span<const uint16_t> indices(buffers_.indices.data(), indexCount_);
  if (!textured_) return tk::Vertices::copy(positions, colors, {}, indices);
  untextured(vertexCount_);
  return tk::Vertices::copy(positions, colors, {buffers_.texCoords.data(), 2 * size_t(vertexCount_)}, indices);
}

// --- rectangles ---

Box drawnRect(const RectParams& r) {
  // Fills stay where they are and strokes take the half-unit shift. Ordering lets callers pass
  // rectangles with swapped edges.
  const double s = strokeShift(!r.fill, r.width);
  return Box{r.rect.left + s, r.rect.top + s, r.rect.right + s, r.rect.bottom + s}.ordered();
}

bool rectMayJoin(const RectParams& r) {
  // addRect draws square corners, so strokes with round or bevelled joins are refused, as are
  // strokes around a rectangle without width or height.
  if (r.fill) return true;
  if (r.join == joinRound || r.join == joinBevel) return false;
  return r.rect.right != r.rect.left && r.rect.bottom != r.rect.top;
}

Box rectExactArea(const RectParams& r) {
  Box b = drawnRect(r);
  if (!r.fill) {
    // A width of 0 counts as one unit here, half on each side of the outline.
    const double h = r.width > 0 ? r.width / 2 : 0.5;
    b = {b.left - h, b.top - h, b.right + h, b.bottom + h};
  }
  return b;
}

bool rectJoinsRun(const RectParams& r, const DeviceGrid& grid, const PaintContext& context) {
  // The quads have no soft edge, so each drawn edge must lie on a device pixel boundary.
  if (!rectMayJoin(r) || grid.scale == 0) return false;
  const Box d = drawnRect(r);
  if (r.fill) return grid.onX(d.left) && grid.onY(d.top) && grid.onX(d.right) && grid.onY(d.bottom);
  const double w = r.width;
  // If the outer left and top edges are on the grid and the stroke width and both sides are whole
  // in device pixels, the other edges land on it too.
  if (w > 0)
    return grid.onX(d.left - w / 2) && grid.onY(d.top - w / 2) && whole(w * grid.scale) &&
           whole((d.right - d.left) * grid.scale) && whole((d.bottom - d.top) * grid.scale);
  // The hairline frame in addRect is one local unit thick, which equals a device pixel only at
  // scale 1.
  return grid.scale == 1 && context.antialias && grid.onX(d.left - 0.5) && grid.onY(d.top - 0.5);
}

MeshCounts rectCounts(const RectParams& r) {
  if (r.fill) return {4, 6};
  // A hairline is up to twelve quads, eight for the corners and four for the sides, hence 48 and
  // 72. These are upper limits; degenerate shapes write less.
  return r.width > 0 ? MeshCounts{8, 24} : MeshCounts{48, 72};
}

void addRect(TriangleList& list, const RectParams& r) {
  const Box d = drawnRect(r);
  if (r.fill) {
    if (d.left < d.right && d.top < d.bottom) list.addQuad(r.color, d.left, d.top, d.right, d.bottom);
    return;
  }
  if (r.width > 0) {
    const double h = r.width / 2;
    const Box outer{d.left - h, d.top - h, d.right + h, d.bottom + h};
    const Box inner{d.left + h, d.top + h, d.right - h, d.bottom - h};
    // A stroke that covers its own inside becomes one solid quad. Width 4 around a 3 wide
    // rectangle puts the inner left edge at 2 and the inner right at 1, which would fold a ring
    // over itself.
    if (inner.right > inner.left && inner.bottom > inner.top)
      list.addRing(r.color, outer, inner);
    else
      list.addQuad(r.color, outer.left, outer.top, outer.right, outer.bottom);
    return;
  }
  // A hairline frame: corner squares drawn twice at half alpha meet the edges.
  const tk::Color half = withAlpha(r.color, static_cast<int>(tk::colorAlpha(r.color) >> 1));
  const double corners[4][2] = {{d.left, d.top}, {d.right, d.top}, {d.left, d.bottom}, {d.right, d.bottom}};
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& c : corners) list.addQuad(half, c[0] - 0.5, c[1] - 0.5, c[0] + 0.5, c[1] + 0.5);
  }
  // Sides are drawn only when there is space between the corner squares. A width of 3 gives top
  // and bottom pieces from 0.5 to 2.5, so they touch the corners without overlapping them.
  if (d.right - d.left + 1 > 2) {
    list.addQuad(r.color, d.left + 0.5, d.top - 0.5, d.right - 0.5, d.top + 0.5);
    list.addQuad(r.color, d.left + 0.5, d.bottom - 0.5, d.right - 0.5, d.bottom + 0.5);
  }
  if (d.bottom - d.top + 1 > 2) {
    list.addQuad(r.color, d.left - 0.5, d.top + 0.5, d.left + 0.5, d.bottom - 0.5);
    list.addQuad(r.color, d.right - 0.5, d.top + 0.5, d.right + 0.5, d.bottom - 0.5);
  }
}

// --- lines ---

std::optional<Box> lineGridQuad(const LineParams& line, const DeviceGrid& grid) {
  const double w = line.width;
  // Written as a negation so that a NaN width is refused as well.
  if (!(w > 0) || grid.scale == 0) return std::nullopt;
  if (line.x1 != line.x2 && line.y1 != line.y2) return std::nullopt;
  // A horizontal line from 0 to 20 at y 10 with width 1 and a square cap becomes the box 0, 10,
  // 21, 11, which fits a grid of scale 1 with whole offsets. With a flat cap its ends fall on 0.5
  // and 20.5, so there it is refused.
  const double h = w / 2, e = line.cap == capSquare ? h : 0, f = strokeShift(true, w);
  Box q;
  if (line.y1 != line.y2) {
    q = {line.x1 + f - h, std::min(line.y1, line.y2) - e + f, line.x1 + f + h, std::max(line.y1, line.y2) + e + f};
  } else {
    q = {std::min(line.x1, line.x2) - e + f, line.y1 + f - h, std::max(line.x1, line.x2) + e + f, line.y1 + f + h};
  }
  // A point with a flat cap ends up here as an empty box.
  if (!(q.right > q.left && q.bottom > q.top)) return std::nullopt;
  if (!grid.onX(q.left) || !grid.onX(q.right) || !grid.onY(q.top) || !grid.onY(q.bottom)) return std::nullopt;
  return q;
}

// Counts for the largest form a line can take, since addLine chooses the form later. The atlas
// grid needs up to 12 vertices and 36 indices; a quad or a segment fits in either figure.
MeshCounts lineCounts(bool sdfLines) { return sdfLines ? MeshCounts{12, 36} : MeshCounts{8, 30}; }

// Tries the exact quad first, then the atlas, which also needs a usable grid, and last the ramped
// segment, which works under any matrix.
void addLine(TriangleList& list, const LineParams& line, const DeviceGrid& grid) {
  if (const std::optional<Box> q = lineGridQuad(line, grid)) {
    list.addQuad(line.color, q->left, q->top, q->right, q->bottom);
  } else if (list.sdf() != nullptr && grid.scale != 0) {
    // The shift is added for the atlas only; addSegment adds its own, and doing it in both places
    // would move the line twice.
    const double s = strokeShift(true, line.width);
    list.addSdfLine(line.cap, line.color, line.x1 + s, line.y1 + s, line.x2 + s, line.y2 + s, line.width);
  } else {
    list.addSegment(line.cap, line.color, line.x1, line.y1, line.x2, line.y2, line.width);
  }
}

// --- gradients, strokes ---

bool gradientOnGrid(const GradientParams& g, const DeviceGrid& grid) {
  const Box b = g.rect.ordered();
  if (grid.scale == 0 || b.left >= b.right || b.top >= b.bottom) return false;
  return grid.onX(b.left) && grid.onY(b.top) && grid.onX(b.right) && grid.onY(b.bottom);
}

void addGradient(TriangleList& list, const GradientParams& g) {
  // A reversed rectangle swaps the colours along with its edges. With left 10 and right 0, start
  // stays at x 10, which is the right edge once ordered.
  const double extent = g.vertical ? g.rect.bottom - g.rect.top : g.rect.right - g.rect.left;
  const bool swapped = extent < 0;
  const Box b = g.rect.ordered();
  list.addGradientQuad(swapped ? g.end : g.start, swapped ? g.start : g.end, g.vertical, b.left, b.top, b.right,
                       b.bottom);
}

MeshCounts strokesCounts(const SegmentsParams& s) {
  // Uses the larger segment form for each segment, so thin strokes that need only 6 vertices also
  // fit.
  const int n = static_cast<int>(s.points.size() / 4);
  return {8 * n, 30 * n};
}

void addStrokes(TriangleList& list, const SegmentsParams& s) { list.addSegments(s.points, s.cap, s.color, s.width); }

// --- convex fills ---

MeshCounts ConvexFill::counts() const {
  // Matches addFan without a fringe and addPolygon with one: five points need 5 vertices and 9
  // indices, or 10 and 39.
  const int n = static_cast<int>(inner.size() / 2);
  return outer.empty() ? MeshCounts{n, 3 * n - 6} : MeshCounts{2 * n, 9 * n - 6};
}

void ConvexFill::addTo(TriangleList& list) const {
  if (outer.empty())
    list.addFan(inner, color);
  else
    list.addPolygon(inner, outer, color);
}

std::optional<ConvexFill> convexFillOf(const PolygonParams& polygon, double pixel, const PaintContext& context,
                                       bool multisampled) {
  // Returns nothing for any outline that is not a plain convex loop, so the caller needs another
  // way to draw those.
  if (!polygon.fill || polygon.points.size() < 6) return std::nullopt;
  struct P {
    double x, y;
  };
  std::vector<P> pts;
  for (size_t i = 0; i + 1 < polygon.points.size(); i += 2) {
    const P p{polygon.points[i], polygon.points[i + 1]};
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    // Repeated points, and below a closing point equal to the first, are dropped because a
    // zero-length edge would make the normal divide by zero.
    if (!pts.empty() && pts.back().x == p.x && pts.back().y == p.y) continue;
    pts.push_back(p);
  }
  if (pts.size() >= 2 && pts.back().x == pts.front().x && pts.back().y == pts.front().y) pts.pop_back();
  const int n = static_cast<int>(pts.size());
  if (n < 3) return std::nullopt;
  int orientation = 0;
  double turning = 0;
  for (int j = 0; j < n; ++j) {
    const P& prev = pts[(j + n - 1) % n];
    const P& cur = pts[j];
    const P& next = pts[(j + 1) % n];
    const double ux = cur.x - prev.x, uy = cur.y - prev.y, vx = next.x - cur.x, vy = next.y - cur.y;
    const double cross = ux * vy - uy * vx;
    if (cross != 0) {
      const int sign = cross > 0 ? 1 : -1;
      if (orientation == 0) orientation = sign;
      // A corner that bends the other way means the outline is not convex. Points on a straight
      // edge have a cross product of 0 and are allowed.
      if (sign != orientation) return std::nullopt;
    }
    turning += std::atan2(cross, ux * vx + uy * vy);
  }
  // One trip round a convex loop turns by 2 pi in either direction. A five-pointed star bends the
  // same way at each corner but turns by 4 pi, so only this test refuses it. An orientation of 0
  // means all points lie on one line.
  if (orientation == 0 || std::abs(std::abs(turning) - 2 * std::numbers::pi) > 0.01) return std::nullopt;
  ConvexFill fill;
  fill.color = polygon.color;
  // Multisampling smooths the edges, so the bare outline is enough; the empty outer list makes
  // addTo use a fan.
  if (multisampled) {
    for (const P& p : pts) fill.inner.insert(fill.inner.end(), {float(p.x), float(p.y)});
    return fill;
  }
  std::vector<P> normals(n);
  for (int k = 0; k < n; ++k) {
    const P& a = pts[k];
    const P& b = pts[(k + 1) % n];
    const double dx = b.x - a.x, dy = b.y - a.y, L = std::hypot(dx, dy);
    // Multiplying by orientation makes the normals point outwards for either winding.
    normals[k] = {orientation * dy / L, -orientation * dx / L};
  }
  const double a = context.antialias ? pixel / 2 : 0;
  std::vector<P> inner(n), outer(n);
  for (int k = 0; k < n; ++k) {
    const P& before = normals[(k + n - 1) % n];
    const P& after = normals[k];
    // Moves both edges at a corner by exactly a. A right angle has r = 1 and a corner offset of
    // about 1.41 a; as r nears 0 the offset grows without limit, so at 0.2, where it is about 3.16
    // a, the shape is refused.
    const double r = 1 + before.x * after.x + before.y * after.y;
    if (r < 0.2) return std::nullopt;  // sharper than about 37 degrees
    const double ox = (before.x + after.x) / r * a, oy = (before.y + after.y) / r * a;
    inner[k] = {pts[k].x - ox, pts[k].y - oy};
    outer[k] = {pts[k].x + ox, pts[k].y + oy};
  }
  for (int k = 0; k < n; ++k) {
    const int next = (k + 1) % n;
    // Each inset edge must still run in its original direction. A square of side 0.5 at pixel 1
    // would lose half a unit at both ends and reverse, so shapes this thin are refused.
    const double dot = (inner[next].x - inner[k].x) * (pts[next].x - pts[k].x) +
                       (inner[next].y - inner[k].y) * (pts[next].y - pts[k].y);
    if (!(dot > 0)) return std::nullopt;
  }
  for (int k = 0; k < n; ++k) {
    fill.inner.insert(fill.inner.end(), {float(inner[k].x), float(inner[k].y)});
    fill.outer.insert(fill.outer.end(), {float(outer[k].x), float(outer[k].y)});
  }
  return fill;
}

// --- segment meshes ---

std::vector<tk::Vertices> segmentMeshes(TriangleBuffers& buffers, const SegmentsParams& s, double pixel,
                                        const PaintContext& context) {
  const MeshCounts per = TriangleList::segmentCounts(s.width, pixel, context.antialias);
  // Splits the segments so that no mesh passes the vertex limit; at 8 vertices each, a limit of
  // 65535 allows 8191 segments.
  const size_t perMesh = size_t(kMaxMeshVertices / per.vertices);
  const size_t segments = s.points.size() / 4;
  std::vector<tk::Vertices> meshes;
  for (size_t first = 0; first < segments; first += perMesh) {
    const size_t n = std::min(perMesh, segments - first);
    TriangleList list(buffers, {int(n) * per.vertices, int(n) * per.indices}, pixel, context);
    list.addSegments(s.points.subspan(4 * first, 4 * n), s.cap, s.color, s.width);
    // Building before the next turn matters, as the next list writes over the same buffers.
    meshes.push_back(list.build());
  }
  return meshes;
}

const std::vector<tk::Vertices>& HeldTriangles::of(TriangleBuffers& buffers, const SegmentsParams& s, double pixel,
                                                   const PaintContext& context) {
  // The points are not part of this comparison, so one holder must stay with one set of points.
  // The returned reference shows new contents after a rebuild.
  if (held_ && width_ == s.width && cap_ == s.cap && color_ == s.color && pixel_ == pixel &&
      antialias_ == context.antialias)
    return meshes_;
  meshes_ = segmentMeshes(buffers, s, pixel, context);
  held_ = true, width_ = s.width, cap_ = s.cap, color_ = s.color, pixel_ = pixel, antialias_ = context.antialias;
  ++builds_;
  return meshes_;
}

// --- collecting a run ---

ShapeRun collectRun(std::span<const RunEntry> entries, int first) {
  // Walks forward from first, joining pieces that share its clip and setting aside others that
  // later rectangles may be drawn ahead of. An index out of range gives an untouched run.
  ShapeRun run;
  if (first < 0 || size_t(first) >= entries.size()) return run;
  const std::optional<Box> R = entries[first].runClip;
  bool allRectangles = true;
  int vertexSum = 0, end = first + 1;
  size_t kept = 0;  // deferred shapes before the last joined piece
  std::vector<Box> areas;
  const auto overlaps = [&](const Box& b) {
    return std::any_of(areas.begin(), areas.end(), [&](const Box& a) {
      // Strict comparisons let boxes that only share an edge count as separate.
      return b.left < a.right && b.right > a.left && b.top < a.bottom && b.bottom > a.top;
    });
  };
  for (size_t i = first; i < entries.size(); ++i) {
    const RunEntry& e = entries[i];
    if (!e.leaf) break;
    std::optional<MeshCounts> piece = e.piece;
    // A piece under a different clip cannot go into this mesh, but it may still be deferred like
    // any other shape.
    if (piece && e.runClip != R) piece.reset();
    if (!piece && R && e.clip != R) break;
    // Joining now would paint this shape before the deferred ones, so it must be a rectangle with
    // known bounds that touches none of their areas.
    if (piece && !run.deferred.empty()) {
      if (!e.rectangle || !e.paintedBounds || overlaps(*e.paintedBounds)) break;
    }
    if (!piece) {
      // Deferral stops once a non-rectangle has joined, and it needs bounds for the later overlap
      // tests.
      if (!allRectangles || run.deferred.size() == size_t(kMaxDeferred) || !e.paintedBounds) break;
      Box area = *e.paintedBounds;
      if (e.clip) {
        area = {std::max(area.left, e.clip->left), std::max(area.top, e.clip->top), std::min(area.right, e.clip->right),
                std::min(area.bottom, e.clip->bottom)};
      }
      areas.push_back(area);
      run.deferred.push_back(static_cast<int>(i));
      continue;
    }
    if (piece->vertices + vertexSum > kMaxMeshVertices) break;
    run.pieces.push_back(static_cast<int>(i));
    if (!e.rectangle) allRectangles = false;
    vertexSum += piece->vertices;
    end = static_cast<int>(i) + 1;
    kept = run.deferred.size();
  }
  // Deferred shapes after the last joined piece are given back. With pieces at 0 and 2 and other
  // shapes at 1 and 3, the run keeps 1 as deferred and consumes 3 entries, leaving 3 for the next
  // run. A valid first entry consumes at least one, even when nothing joins.
  run.deferred.resize(kept);
  run.consumed = end - first;
  return run;
}

}  // namespace kestrel::batch
