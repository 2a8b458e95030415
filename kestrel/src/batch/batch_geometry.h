// Triangle-list geometry of batched GC shapes. A run of simple shapes (lines,
// rectangles, axis gradients, stroke segments, convex fills, built polyline
// meshes) is written into one TriangleList and painted with one
// Canvas::drawVertices call; a shape's own painting and the mesh cover the
// same pixels because shapes join only where their edges land on whole
// device pixels (DeviceGrid).
//
// The shapes reach this file as plain parameter structs (RectParams,
// LineParams, ...), so that the retained shape classes map onto them.
//
//   TriangleBuffers& buffers = ...;        // one per engine, reused by runs
//   TriangleList list(buffers, {rectVertices(r), rectIndices(r)}, pixel, ctx);
//   addRect(list, r, grid);
//   canvas.drawVertices(list.build(), tk::BlendMode::dst, tk::Paint{});
//
// Capacities are reserved once per run from the shapes' own counts (upper
// bounds of what they write); the 16-bit indices cap a mesh at 65,535
// vertices, and collectRun() splits runs before that.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "toolkit/painting/color.h"
#include "toolkit/painting/matrix.h"
#include "toolkit/painting/vertices.h"

namespace kestrel::batch {

// SWT's line caps and joins.
enum SwtCap : int { capFlat = 1, capRound = 2, capSquare = 3 };
enum SwtJoin : int { joinMiter = 1, joinRound = 2, joinBevel = 3 };

constexpr int kMaxMeshVertices = 65535;
constexpr int kMaxDeferred = 32;

// A rectangle by its edges as sent (left may exceed right).
struct Box {
  double left = 0, top = 0, right = 0, bottom = 0;
  Box ordered() const;
  bool operator==(const Box&) const = default;
};

// What painting knows while a list is painted.
struct PaintContext {
  bool antialias = true;   // the anti-alias hint
  double deviceScale = 1;  // device pixels per logical unit of the scene
};

// Rounds halves away from zero.
double roundHalfAway(double v);
// True when |v - round(v)| < 1e-6 (false for NaN).
bool whole(double v);
// The stroke alignment shift: 0.5 when stroked and the width rounded is odd or 0.
double strokeShift(bool stroked, double width);
// The local length of one device pixel under transform (1 without a scale).
double devicePixel(const tk::Matrix& transform, double deviceScale);

// Device pixels under a uniform scale plus translation; scale 0 = no grid.
struct DeviceGrid {
  double scale = 0, xOffset = 0, yOffset = 0;
  static DeviceGrid read(const tk::Matrix& transform, double deviceScale);
  bool onX(double x) const { return scale != 0 && whole(x * scale + xOffset); }
  bool onY(double y) const { return scale != 0 && whole(y * scale + yOffset); }
};

// --- shape parameters ---

struct RectParams {
  Box rect;
  tk::Color color = tk::colors::black;
  double width = 0;  // stroke width; fills ignore it
  int join = joinMiter;
  bool fill = true;
};

struct LineParams {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  tk::Color color = tk::colors::black;
  double width = 0;  // 0 = hairline
  int cap = capFlat;
};

struct GradientParams {
  Box rect;  // as sent: a negative extent along the axis swaps the colours
  tk::Color start = tk::colors::black, end = tk::colors::white;
  bool vertical = true;
};

struct SegmentsParams {
  std::span<const float> points;  // x1, y1, x2, y2 per segment
  double width = 0;
  int cap = capFlat;
  tk::Color color = tk::colors::black;
};

struct PolygonParams {
  std::span<const double> points;  // x, y per corner
  tk::Color color = tk::colors::black;
  bool fill = true;
};

struct MeshCounts {
  int vertices = 0, indices = 0;
};

class SdfLineAtlas;

// The storage every run writes into; grown when a run needs more, never shrunk.
struct TriangleBuffers {
  std::vector<float> positions;
  std::vector<tk::Color> colors;
  std::vector<uint16_t> indices;
  std::vector<float> texCoords;
};

class TriangleList {
 public:
  // Reserves room for capacity (grows the shared buffers when too small).
  // sdf: the hairline atlas when lines may be drawn from it, else null.
  TriangleList(TriangleBuffers& buffers, MeshCounts capacity, double pixel, const PaintContext& context,
               const SdfLineAtlas* sdf = nullptr);

  double pixel() const { return pixel_; }
  int vertexCount() const { return vertexCount_; }
  int indexCount() const { return indexCount_; }
  bool textured() const { return textured_; }
  const SdfLineAtlas* sdf() const { return sdf_; }

  void addQuad(tk::Color color, double l, double t, double r, double b);
  void addRing(tk::Color color, Box outer, Box inner);
  void addGradientQuad(tk::Color first, tk::Color second, bool vertical, double l, double t, double r, double b);
  void addFan(std::span<const float> outline, tk::Color color);
  void addPolygon(std::span<const float> outline, std::span<const float> fringe, tk::Color color);
  void addMesh(std::span<const float> positions, std::span<const tk::Color> colors, std::span<const uint16_t> indices);
  // A plain anti-aliased segment: a solid core and a fringe fading over one
  // device pixel, alpha corrected so thin segments carry the ideal ink.
  void addSegment(int cap, tk::Color color, double x1, double y1, double x2, double y2, double width);
  void addSegments(std::span<const float> points, int cap, tk::Color color, double width);
  // A line drawn from the hairline atlas (requires sdf()).
  void addSdfLine(int cap, tk::Color color, double x1, double y1, double x2, double y2, double width);
  // A convex outline as an opaque fan plus a fringe ring to the outer corners.
  void shape(std::span<const float> inner, std::span<const float> outer, int count, tk::Color opaque,
             tk::Color transparent);

  // The budget of one segment (6/18 for the hairline form, else 8/30).
  static MeshCounts segmentCounts(double width, double pixel, bool antialias);

  // The mesh of what was written; untextured vertices of a textured list
  // sample the atlas's fully covered first texel.
  tk::Vertices build();

 private:
  void reserve(int vertices, int indices);
  void vertex(double x, double y, tk::Color color) {
    buffers_.positions[2 * vertexCount_] = static_cast<float>(x);
    buffers_.positions[2 * vertexCount_ + 1] = static_cast<float>(y);
    buffers_.colors[vertexCount_++] = color;
  }
  void triangle(int a, int b, int c) {
    buffers_.indices[indexCount_++] = static_cast<uint16_t>(a);
    buffers_.indices[indexCount_++] = static_cast<uint16_t>(b);
    buffers_.indices[indexCount_++] = static_cast<uint16_t>(c);
  }
  void hairline(tk::Color opaque, tk::Color transparent, double sx, double sy, double ex, double ey);
  void untextured(int end);

  TriangleBuffers& buffers_;
  MeshCounts capacity_;
  double pixel_;
  PaintContext context_;
  const SdfLineAtlas* sdf_;
  int vertexCount_ = 0, indexCount_ = 0;
  bool textured_ = false;
  int texturedCount_ = 0;
  float inner_[8] = {}, outer_[8] = {};
};

// --- shapes as pieces of a run ---

// The rectangle as drawn: moved by the stroke alignment when stroked, ordered.
Box drawnRect(const RectParams& r);
bool rectMayJoin(const RectParams& r);
// The painted area: drawn rect, grown by half the stroke (0.5 for width 0).
Box rectExactArea(const RectParams& r);
bool rectJoinsRun(const RectParams& r, const DeviceGrid& grid, const PaintContext& context);
MeshCounts rectCounts(const RectParams& r);
void addRect(TriangleList& list, const RectParams& r);

// The whole-pixel rectangle a thick horizontal or vertical line fills, if any.
std::optional<Box> lineGridQuad(const LineParams& line, const DeviceGrid& grid);
MeshCounts lineCounts(bool sdfLines);
void addLine(TriangleList& list, const LineParams& line, const DeviceGrid& grid);

bool gradientOnGrid(const GradientParams& g, const DeviceGrid& grid);
inline MeshCounts gradientCounts() { return {4, 6}; }
void addGradient(TriangleList& list, const GradientParams& g);

MeshCounts strokesCounts(const SegmentsParams& s);
void addStrokes(TriangleList& list, const SegmentsParams& s);

// A filled convex polygon, with its fringe unless the renderer multisamples.
struct ConvexFill {
  std::vector<float> inner, outer;  // x, y per corner; outer empty without fringe
  tk::Color color = tk::colors::black;
  MeshCounts counts() const;
  void addTo(TriangleList& list) const;
};
// None for a concave, self-crossing, degenerate or too sharp outline.
std::optional<ConvexFill> convexFillOf(const PolygonParams& polygon, double pixel, const PaintContext& context,
                                       bool multisampled = false);

// The meshes of a whole segment list, cut into chunks that stay within the
// 16-bit index limit (8191 full or 10922 hairline segments a mesh).
std::vector<tk::Vertices> segmentMeshes(TriangleBuffers& buffers, const SegmentsParams& s, double pixel,
                                        const PaintContext& context);

// Meshes kept for one segment list while width, cap, colour, device pixel
// and anti-aliasing stay the same.
class HeldTriangles {
 public:
  const std::vector<tk::Vertices>& of(TriangleBuffers& buffers, const SegmentsParams& s, double pixel,
                                      const PaintContext& context);
  int builds() const { return builds_; }

 private:
  double width_ = 0, pixel_ = 0;
  int cap_ = 0;
  tk::Color color_ = 0;
  bool antialias_ = false, held_ = false;
  int builds_ = 0;
  std::vector<tk::Vertices> meshes_;
};

// --- collecting a run ---

// One list entry as the run collector sees it.
struct RunEntry {
  bool leaf = true;
  // The piece's counts when the shape may join and has a piece; whether that
  // piece is a rectangle; its run clip.
  std::optional<MeshCounts> piece;
  bool rectangle = false;
  std::optional<Box> runClip;
  std::optional<Box> clip;           // the shape's clip rectangle
  std::optional<Box> paintedBounds;  // none when unknown
};

struct ShapeRun {
  std::vector<int> pieces;    // entry indices joined into the mesh, in order
  std::vector<int> deferred;  // entry indices painted after the mesh, in order
  int consumed = 0;           // entries from first that the run took
};

// Collects the run starting at first: joins pieces while the mesh stays
// within kMaxMeshVertices, defers at most kMaxDeferred shapes that overlap
// nothing joined after them. A run that would pass a limit ends there; the
// entries after it start the next run.
ShapeRun collectRun(std::span<const RunEntry> entries, int first);

}  // namespace kestrel::batch
