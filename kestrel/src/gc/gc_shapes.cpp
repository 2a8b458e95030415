/*
 * Draws the shapes of a GC scene and keeps what is costly to make between paints. drawShapeRun
 * walks a list in order, joins neighbouring leaves into one mesh or atlas draw and paints the rest
 * alone; composites set up a clip, transform or layer and mostly hand their children back to it.
 * The scratch buffers, paint hints and caches belong to the current engine context. The device
 * scale has to be in GcPaintContext before a run starts, because the run reads it once. Text
 * layouts, paths and gradient shaders come from the caches near the end.
 */
#include "kestrel/src/gc/gc_shapes.h"

#include <cmath>
#include <functional>
#include <list>
#include <map>
#include <unordered_map>

#include "kestrel/src/batch/batch_geometry.h"
#include "kestrel/src/batch/oval_atlas.h"
#include "kestrel/src/batch/sdf_line_atlas.h"
#include "kestrel/src/batch/shape_masks.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/diagnostics/gc_stats.h"
#include "kestrel/src/images/font_utils.h"
#include "kestrel/src/images/image_decode.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/painting/matrix.h"

namespace kestrel {

namespace {

constexpr double kPi = 3.141592653589793;

// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, where a plain floor(v +
// 0.5) would give -2.
double roundHalfAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// The numbers are SWT's cap constants; 1 (flat) and unknown values become butt.
tk::StrokeCap capOf(int64_t cap) {
  if (cap == 2) return tk::StrokeCap::round;
  if (cap == 3) return tk::StrokeCap::square;
  return tk::StrokeCap::butt;
}

// SWT's join constants, with 1 (miter) and unknown values falling to miter.
tk::StrokeJoin joinOf(int64_t join) {
  if (join == 2) return tk::StrokeJoin::round;
  if (join == 3) return tk::StrokeJoin::bevel;
  return tk::StrokeJoin::miter;
}

// A paint with the module's anti-aliasing and nothing else set.
tk::Paint basePaint() {
  tk::Paint p;
  // Read at paint time, so a RenderHintsShape around the shape decides the anti-aliasing.
  p.isAntiAlias = GcPaintContext::current().antialias;
  return p;
}

tk::Paint geometryPaint(tk::Color color, bool fill, double width, int64_t cap, int64_t join) {
  tk::Paint p = basePaint();
  p.color = color;
  if (!fill) {
    p.style = tk::PaintingStyle::stroke;
    p.strokeWidth = width;
    p.strokeCap = capOf(cap);
    p.strokeJoin = joinOf(join);
  }
  return p;
}

// Puts swapped edges in order: left 10 and right 4 become 4 and 10. Shapes may carry negative
// sizes, and inflating such a rectangle would not give usable bounds.
tk::Rect ordered(const tk::Rect& r) { return tk::Rect::fromPoints(r.topLeft(), r.bottomRight()); }

tk::Paint opacityPaint(int alpha) {
  tk::Paint p;
  // The black only carries the alpha; values outside 0..255 are clamped, so 300 counts as 255.
  p.color = tk::colorWithAlpha(tk::colors::black, static_cast<uint32_t>(std::clamp(alpha, 0, 255)));
  return p;
}

// The values are x, y pairs and an odd last value is ignored. With less than one point the result
// is none, which callers read as unknown bounds, not as an empty area.
std::optional<tk::Rect> pointsBounds(const std::vector<int64_t>& values, double margin) {
  if (values.size() < 2) return std::nullopt;
  double l = static_cast<double>(values[0]), t = static_cast<double>(values[1]), r = l, b = t;
  for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
    const double x = static_cast<double>(values[i]), y = static_cast<double>(values[i + 1]);
    l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
  }
  return tk::Rect::fromLTRB(l, t, r, b).inflate(margin);
}

// Draws the children one by one through draw, so a leaf here sets its own clip and is not joined
// with its neighbours.
void paintChildren(tk::Canvas& canvas, const ShapeList& children) {
  for (const auto& child : children) child->draw(canvas);
}

// Nests a save with a stroke shift around the painting.
template <class F>
void strokeAligned(tk::Canvas& canvas, bool stroked, double width, F&& paint) {
  // The canvas moves, not the path, so a path shared with other shapes stays untouched. Even
  // widths have no shift and save nothing.
  const tk::Offset s = strokeShift(stroked, width);
  if (s.dx == 0 && s.dy == 0) {
    paint();
    return;
  }
  canvas.save();
  canvas.translate(s.dx, s.dy);
  paint();
  canvas.restore();
}

}  // namespace

GcPaintContext& GcPaintContext::current() { return tk::EngineContext::current().get<GcPaintContext>(); }

// Moves strokes of odd width by half a unit so that their edges fall on whole units: a line of
// width 1 at y = 5 would cover 4.5 to 5.5 and covers 5 to 6 after the shift. Width 2 stays in
// place, 2.5 rounds to 3 and shifts, and width 0 is treated like 1. The run painter's shapes and
// the single painting both depend on the stroke standing where this puts it.
tk::Offset strokeShift(bool stroked, double width) {
  if (!stroked) return {};
  const double w = roundHalfAway(width);
  const bool odd = std::fmod(std::fabs(w), 2.0) == 1.0;
  return (odd || w == 0) ? tk::Offset{0.5, 0.5} : tk::Offset{};
}

void Shape::draw(tk::Canvas& canvas) const {
  // The clip belongs to draw, and paintBody leaves it out. Code that calls paintBody directly must
  // have the shape's clip on the canvas already, as drawShapeRun does.
  if (const auto clip = clipRect()) {
    canvas.save();
    canvas.clipRect(*clip);
    paintBody(canvas);
    canvas.restore();
  } else {
    paintBody(canvas);
  }
}

namespace {

// The shape as T when it is of T's kind, else null.
template <class T>
const T* as(const Shape& shape) {
  // The kind tag replaces a dynamic_cast, so a kind value must belong to exactly one type; a
  // second type with the same tag would make this cast invalid.
  return shape.kind() == T::kKind ? static_cast<const T*>(&shape) : nullptr;
}

batch::Box boxOf(const tk::Rect& r) { return {r.left, r.top, r.right, r.bottom}; }
std::optional<batch::Box> boxOf(const std::optional<tk::Rect>& r) {
  if (!r) return std::nullopt;
  return boxOf(*r);
}

batch::RectParams rectParams(const RectShape& s) {
  return {boxOf(s.rect), s.color, s.width, static_cast<int>(s.join), s.fill};
}
batch::LineParams lineParams(const LineShape& s) {
  return {s.p1.dx, s.p1.dy, s.p2.dx, s.p2.dy, s.color, s.width, static_cast<int>(s.cap)};
}
batch::GradientParams gradientParams(const GradientRectShape& s) {
  return {boxOf(s.rect), s.startColor, s.endColor, s.vertical};
}
// The span points into the shape's own float vector, so the shape must outlive the parameters, and
// points must not be null; mayJoinRun has checked that before a run gets here.
batch::SegmentsParams segmentsParams(const SegmentsShape& s) {
  return {std::span<const float>(*s.points), s.width, static_cast<int>(s.cap), s.color};
}
batch::OvalParams ovalParams(const OvalShape& s) { return {boxOf(s.rect), s.color, s.width, s.fill, boxOf(s.clip)}; }

// What a run needs per engine: the growing mesh buffers, the atlases and the
// scratch of the run being collected.
struct RunPainter {
  batch::TriangleBuffers buffers;
  batch::OvalAtlas ovals;
  batch::ShapeMasks masks;  // ovals and polygons painted one at a time
  batch::SdfLineAtlas lines;
  std::vector<batch::RunEntry> entries;
  std::vector<std::optional<batch::ConvexFill>> fills;  // per entry, filled polygons only
  std::vector<std::optional<tk::Rect>> runClips;        // per entry
  std::vector<char> joinable;                           // per entry
  std::vector<batch::OvalParams> ovalRun;
  std::vector<double> polygonPoints;
  // The CPU rasteriser samples pixel centres once; it does not multisample.
  static constexpr bool multisampled = false;
};

// What one drawShapeRun call reads at its start and hands to its helpers. The transform and device
// scale must hold for the whole call, since counts, grid tests and vertices are all worked out
// from them.
struct RunScope {
  const tk::Matrix transform;
  const batch::DeviceGrid grid;
  const batch::PaintContext context;
  const bool approximate;
  const double pixel;
  const batch::SdfLineAtlas* sdf;  // lines drawn from the hairline atlas, or null
};

// The clip that must be on the canvas for this shape. A rectangle that can join a run and whose
// exact area lies inside its clip reports none, because the clip changes nothing: with a clip of
// 0..100 an area of 10..20 needs none, while one that ends at 101 keeps it. Such rectangles can
// then share a run with unclipped neighbours.
std::optional<tk::Rect> runClipOf(const Shape& shape, const RunScope& scope) {
  const std::optional<tk::Rect> clip = shape.clipRect();
  if (!clip) return clip;
  if (const auto* rect = as<RectShape>(shape)) {
    const batch::RectParams r = rectParams(*rect);
    if (batch::rectJoinsRun(r, scope.grid, scope.context)) {
      const batch::Box a = batch::rectExactArea(r);
      if (a.left >= clip->left && a.top >= clip->top && a.right <= clip->right && a.bottom <= clip->bottom)
        return std::nullopt;
    }
  }
  return clip;
}

// A cheap test that spares pieceOf the work for shapes that cannot join; passing it is no promise.
// Round caps are refused for lines and segments, and a polygon needs at least six values, which is
// three points. pieceOf relies on the null checks made here.
bool mayJoinRun(const Shape& shape, const RunScope& scope) {
  if (const auto* line = as<LineShape>(shape)) return line->cap != batch::capRound;
  if (const auto* segs = as<SegmentsShape>(shape))
    return segs->cap != batch::capRound && segs->points && !segs->points->empty();
  if (const auto* rect = as<RectShape>(shape)) return batch::rectMayJoin(rectParams(*rect));
  if (const auto* poly = as<PolygonShape>(shape))
    return (scope.approximate || RunPainter::multisampled) && poly->fill && poly->points && poly->points->size() >= 6;
  if (as<GradientRectShape>(shape)) return scope.approximate;  // the drawer makes axis gradients only
  return false;
}

// The piece's counts when the shape joins a run as a piece; a filled
// polygon's convex fill goes to fill.
std::optional<batch::MeshCounts> pieceOf(const Shape& shape, const RunScope& scope, RunPainter& state,
                                         std::optional<batch::ConvexFill>& fill) {
  if (const auto* line = as<LineShape>(shape)) {
    const batch::LineParams l = lineParams(*line);
    const bool quad = batch::lineGridQuad(l, scope.grid).has_value();
    // A line that fits the device grid is one quad: four corners and two triangles of three
    // indices.
    if (quad) return batch::MeshCounts{4, 6};
    if (!scope.approximate) return std::nullopt;
    if (scope.sdf == nullptr) return batch::TriangleList::segmentCounts(l.width, scope.pixel, scope.context.antialias);
    const double h = l.width / 2, p = scope.pixel;
    // With the atlas, lines between one and two device pixels wide are left out. At a pixel of 1,
    // width 1.5 has h = 0.75 and is refused; widths 1 and 2 have h = 0.5 and 1 and go on.
    if (p / 2 < h && h < p) return std::nullopt;
    const double e = l.cap == batch::capFlat ? 0 : h;
    if (std::hypot(l.x2 - l.x1, l.y2 - l.y1) / 2 + e >= p) return batch::lineCounts(true);
    return std::nullopt;
  }
  if (const auto* segs = as<SegmentsShape>(shape)) return batch::strokesCounts(segmentsParams(*segs));
  if (const auto* rect = as<RectShape>(shape)) {
    const batch::RectParams r = rectParams(*rect);
    if (!batch::rectJoinsRun(r, scope.grid, scope.context)) return std::nullopt;
    return batch::rectCounts(r);
  }
  if (const auto* poly = as<PolygonShape>(shape)) {
    if (!scope.approximate && !RunPainter::multisampled) return std::nullopt;
    // The integer points are widened into the engine's scratch vector, which keeps its storage
    // from one polygon to the next.
    state.polygonPoints.assign(poly->points->begin(), poly->points->end());
    fill = batch::convexFillOf({state.polygonPoints, poly->color, poly->fill}, scope.pixel, scope.context,
                               RunPainter::multisampled);
    if (!fill) return std::nullopt;
    return fill->counts();
  }
  if (const auto* gradient = as<GradientRectShape>(shape)) {
    if (!scope.approximate || !batch::gradientOnGrid(gradientParams(*gradient), scope.grid)) return std::nullopt;
    return batch::gradientCounts();
  }
  return std::nullopt;
}

// Writes the triangles of a shape that pieceOf accepted. The list is made for the sum of pieceOf's
// counts, so a change to how a shape is counted there has to be matched here. A polygon arrives
// through its prepared fill, as the last branch.
void addPiece(batch::TriangleList& list, const Shape& shape, const RunScope& scope,
              const std::optional<batch::ConvexFill>& fill) {
  if (const auto* line = as<LineShape>(shape)) {
    batch::addLine(list, lineParams(*line), scope.grid);
  } else if (const auto* segs = as<SegmentsShape>(shape)) {
    batch::addStrokes(list, segmentsParams(*segs));
  } else if (const auto* rect = as<RectShape>(shape)) {
    batch::addRect(list, rectParams(*rect));
  } else if (const auto* gradient = as<GradientRectShape>(shape)) {
    batch::addGradient(list, gradientParams(*gradient));
  } else if (fill) {
    fill->addTo(list);
  }
}

void paintAlone(tk::Canvas& canvas, const Shape& shape, bool counting) {
  if (counting) GcStats::drawnAlone(shape.typeName());
  // paintBody rather than draw: the caller has opened the shape's clip already, or found that it
  // needs none.
  shape.paintBody(canvas);
}

}  // namespace

// Paints the shapes in three steps: it notes for each leaf its clip, its bounds and whether it can
// be a mesh piece; then it walks the list, sharing clips between neighbours and collecting runs;
// at the end it closes the clip and gives the scratch back. An index moves past what a step has
// painted, so a step must advance it by exactly the entries it took. Composites end a shared clip
// and are drawn between runs.
void drawShapeRun(tk::Canvas& canvas, const ShapeList& shapes, std::optional<tk::Color> /*background*/) {
  RunPainter& state = tk::EngineContext::current().get<RunPainter>();
  state.lines.prepare(RunPainter::multisampled);  // stays unbuilt on the CPU rasteriser
  const GcPaintContext& gc = GcPaintContext::current();
  const tk::Matrix transform = canvas.getTransform();
  const batch::DeviceGrid grid = batch::DeviceGrid::read(transform, gc.deviceScale);
  // The atlas is usable only when it is built and the transform gives a device grid; otherwise the
  // pointer is null and lines are counted and built without a texture.
  const batch::SdfLineAtlas* sdf = state.lines.ready() && grid.scale != 0 ? &state.lines : nullptr;
  const RunScope scope{transform,
                       grid,
                       {gc.antialias, gc.deviceScale},
                       gcApproximateBatching(),
                       batch::devicePixel(transform, gc.deviceScale),
                       sdf};
  const bool counting = GcStats::isRunning();
  const int n = static_cast<int>(shapes.size());

  // The run collector's view of every entry, made once per call (nested
  // calls from composites run between two entries, so they reuse the
  // scratch only after this call is done with it).
  std::vector<batch::RunEntry> entries;
  std::vector<std::optional<batch::ConvexFill>> fills;
  std::vector<std::optional<tk::Rect>> runClips;
  std::vector<char> joinable;
  entries.swap(state.entries);
  fills.swap(state.fills);
  runClips.swap(state.runClips);
  joinable.swap(state.joinable);
  // Reset to the list's length, because the vectors swapped in still hold the values of an earlier
  // call; assign reuses their storage.
  entries.assign(shapes.size(), {});
  fills.assign(shapes.size(), std::nullopt);
  runClips.assign(shapes.size(), std::nullopt);
  joinable.assign(shapes.size(), 0);
  for (int i = 0; i < n; ++i) {
    const Shape& shape = *shapes[i];
    batch::RunEntry& e = entries[i];
    e.leaf = shape.isLeaf();
    // A composite keeps the default entry, with no piece, so the walk below draws it by itself.
    if (!e.leaf) continue;
    e.clip = boxOf(shape.clipRect());
    runClips[i] = runClipOf(shape, scope);
    e.runClip = boxOf(runClips[i]);
    e.paintedBounds = boxOf(shape.paintedBounds());
    joinable[i] = mayJoinRun(shape, scope);
    if (joinable[i]) e.piece = pieceOf(shape, scope, state, fills[i]);
    // Set for rectangles that became pieces; a short run made of these alone skips the mesh
    // further down.
    e.rectangle = e.piece && as<RectShape>(shape) != nullptr;
  }

  // open is the rectangle clipped on the canvas now, and clipped tells whether a save is waiting
  // for its restore. closeClip resets both, so calling it twice does no harm.
  std::optional<tk::Rect> open;
  bool clipped = false;
  const auto closeClip = [&] {
    if (clipped) canvas.restore();
    clipped = false;
    open.reset();
  };
  for (int i = 0; i < n;) {
    const Shape& shape = *shapes[i];
    if (const auto* clipPath = as<ClipPathShape>(shape); clipPath && clipPath->path) {
      // Neighbours clipped by the same path share one clip.
      closeClip();
      // The children of the whole group go into one list in their old order, so they can also join
      // runs across the former borders. Two neighbours with the same path and three children each
      // become one clip around six shapes. A shape without a path does not get here and is drawn
      // as a plain composite.
      ShapeList group;
      int end = i;
      for (; end < n; ++end) {
        const auto* next = as<ClipPathShape>(*shapes[end]);
        if (!next || next->path != clipPath->path) break;
        group.insert(group.end(), next->children.begin(), next->children.end());
      }
      canvas.save();
      canvas.clipPath(*clipPath->path);
      drawShapeRun(canvas, group);
      canvas.restore();
      i = end;
      continue;
    }
    if (!shape.isLeaf()) {
      // The shared clip has to go first: it belongs to the leaves before, and would cut the
      // composite as well.
      closeClip();
      if (counting) GcStats::drawnAlone(shape.typeName());
      shape.draw(canvas);
      ++i;
      continue;
    }
    const std::optional<tk::Rect>& s = runClips[i];
    // Neighbours with equal clips stay under one save: three shapes with the same clip cost one
    // clipRect. A shape that needs no clip closes the open one, which would otherwise cut it.
    if (s != open || (!s && clipped)) {
      closeClip();
      if (s) {
        canvas.save();
        canvas.clipRect(*s);
        if (counting) ++GcStats::counters().clips;
        clipped = true;
        open = s;
      }
    }
    if (scope.approximate && grid.scale != 0 && i + 1 < n) {
      // The atlas is tried when this shape and the next are both ovals wide enough for it; a
      // single oval goes the ordinary way.
      const auto* first = as<OvalShape>(shape);
      const auto* second = as<OvalShape>(*shapes[i + 1]);
      if (first && second && batch::OvalAtlas::wideEnough(ovalParams(*first), grid) &&
          batch::OvalAtlas::wideEnough(ovalParams(*second), grid)) {
        // Only the ovals the atlas can take, so that a long row of ovals it
        // refuses is not read again for each of them.
        state.ovalRun.clear();
        for (int j = i; j < n; ++j) {
          const auto* oval = as<OvalShape>(*shapes[j]);
          // The clip on the canvas is the first oval's, so an oval with another clip ends the row.
          if (!oval || oval->clip != first->clip) break;
          const batch::OvalParams params = ovalParams(*oval);
          if (batch::OvalAtlas::key(params, grid, scope.context, RunPainter::multisampled) == -1) break;
          state.ovalRun.push_back(params);
        }
        // The result is how many ovals were painted from the start of the row. With 3 of 5 painted
        // the walk goes on at the fourth; with 0 the first oval falls through to the code below.
        const int painted = state.ovals.drawRun(canvas, state.ovalRun, 0, grid, scope.context);
        if (painted > 0) {
          if (counting) {
            ++GcStats::counters().runs;
            GcStats::counters().shapesInRuns += painted;
          }
          i += painted;
          continue;
        }
      }
    }
    // The last entry has no neighbour to join, so collecting is skipped for it.
    if (!joinable[i] || i + 1 >= n) {
      paintAlone(canvas, shape, counting);
      ++i;
      continue;
    }
    // pieces are the entries that go into one mesh, deferred the ones passed over that are painted
    // after it, and consumed the number of entries both cover.
    const batch::ShapeRun run = batch::collectRun(entries, i);
    const int k = static_cast<int>(run.pieces.size());
    // A run of one piece gains nothing: the shape is painted alone, and the entries after it are
    // looked at afresh on the next turn.
    if (k <= 1) {
      paintAlone(canvas, shape, counting);
      ++i;
      continue;
    }
    const bool rectangles =
        std::all_of(run.pieces.begin(), run.pieces.end(), [&](int j) { return entries[j].rectangle; });
    // Two or three rectangles are painted one after the other; a mesh is built from four on, or as
    // soon as another kind of piece is in the run.
    if (k <= 3 && rectangles) {
      for (const int j : run.pieces) shapes[j]->paintBody(canvas);
    } else {
      // Summed before the list is made, because the list takes its size up front: two grid lines
      // need 8 vertices and 12 indices.
      batch::MeshCounts total;
      for (const int j : run.pieces) {
        total.vertices += entries[j].piece->vertices;
        total.indices += entries[j].piece->indices;
      }
      batch::TriangleList list(state.buffers, total, scope.pixel, scope.context, sdf);
      for (const int j : run.pieces) addPiece(list, *shapes[j], scope, fills[j]);
      // With the atlas, modulate multiplies the vertex colours by the line texture. Without it,
      // dst keeps the vertex colours as they are, and the default paint's colour does not show.
      if (list.textured()) {
        canvas.drawVertices(list.build(), tk::BlendMode::modulate, state.lines.paint());
      } else {
        canvas.drawVertices(list.build(), tk::BlendMode::dst, tk::Paint{});
      }
    }
    for (const int j : run.deferred) {
      // A deferred shape with the open clip needs no second one; another goes through draw, which
      // sets its own. The shape's full clip is compared here, not the shortened one from
      // runClipOf.
      if (shapes[j]->clipRect() == s) {
        shapes[j]->paintBody(canvas);
      } else {
        shapes[j]->draw(canvas);
      }
    }
    if (counting) {
      GcCounters& c = GcStats::counters();
      ++c.runs;
      c.shapesInRuns += k;
      c.drawnAfterRuns += static_cast<int64_t>(run.deferred.size());
    }
    // Steps over the pieces and the deferred shapes together, since both are on the canvas now.
    i += run.consumed;
  }
  closeClip();
  // The grown vectors go back to the engine, so the next call finds their storage and does not
  // allocate anew.
  entries.swap(state.entries);
  fills.swap(state.fills);
  runClips.swap(state.runClips);
  joinable.swap(state.joinable);
}

// ---- leaves ----------------------------------------------------------------

void RectShape::paintBody(tk::Canvas& canvas) const {
  // A fill gets no shift; moving it by half a unit would blur its edges.
  const tk::Offset s = strokeShift(!fill, width);
  canvas.drawRect(rect.shift(s), geometryPaint(color, fill, width, cap, join));
}

// A stroke reaches half its width outside the rectangle plus the half unit of its shift. Width 3
// needs 2 and gets 3; width 1 needs 1 and gets 1.
std::optional<tk::Rect> RectShape::paintedBounds() const { return fill ? rect : rect.inflate(std::max(width, 1.0)); }

// The area this shape surely hides, or none. A fill with full alpha qualifies; a clip that cuts
// the rectangle gives none rather than the smaller remainder. Others use the result to leave out
// what lies beneath, so it may be too small but must not be too large.
std::optional<tk::Rect> RectShape::opaqueCoverage() const {
  if (!fill || tk::colorAlpha(color) != 255) return std::nullopt;
  if (clip &&
      !(rect.left >= clip->left && rect.top >= clip->top && rect.right <= clip->right && rect.bottom <= clip->bottom))
    return std::nullopt;
  return rect;
}

void RoundRectShape::paintBody(tk::Canvas& canvas) const {
  const tk::Offset s = strokeShift(!fill, width);
  const tk::Radius r{radiusX, radiusY};
  canvas.drawRRect(tk::RRect::fromRectAndRadius(rect.shift(s), r), geometryPaint(color, fill, width, cap, join));
}

void OvalShape::paintBody(tk::Canvas& canvas) const {
  const tk::Rect r = rect.shift(strokeShift(!fill, width));
  const tk::Paint paint = geometryPaint(color, fill, width, 1, 1);
  // The prepared mask is tried first, and the canvas draws the oval itself when the mask painter
  // reports false.
  if (!tk::EngineContext::current().get<RunPainter>().masks.drawOval(canvas, r, paint)) canvas.drawOval(r, paint);
}

std::optional<tk::Rect> OvalShape::paintedBounds() const {
  // Ordered before it is inflated, since an oval may have swapped edges. The extra unit leaves
  // room for the soft edge and, on strokes, for the half-unit shift.
  return ordered(rect).inflate(fill ? 1.0 : std::max(width, 1.0) + 1);
}

void LineShape::paintBody(tk::Canvas& canvas) const {
  // A line is a stroke in every case, so its shift depends on the width alone.
  const tk::Offset s = strokeShift(true, width);
  canvas.drawLine(p1 + s, p2 + s, geometryPaint(color, false, width, cap, join));
}

std::optional<tk::Rect> LineShape::paintedBounds() const {
  return tk::Rect::fromPoints(p1, p2).inflate(std::max(width, 1.0) + 1);
}

void SegmentsShape::paintBody(tk::Canvas& canvas) const {
  if (!points || points->empty()) return;
  tk::Path path;
  // Four floats make one segment, from x, y to x, y; an incomplete rest is dropped. The separate
  // moveTo keeps segments unconnected, yet they go to the canvas in a single drawPath.
  for (std::size_t i = 0; i + 3 < points->size(); i += 4) {
    path.moveTo((*points)[i], (*points)[i + 1]);
    path.lineTo((*points)[i + 2], (*points)[i + 3]);
  }
  strokeAligned(canvas, true, width, [&] { canvas.drawPath(path, geometryPaint(color, false, width, cap, 1)); });
}

std::optional<tk::Rect> SegmentsShape::paintedBounds() const {
  // None means unknown, so such a shape is kept by the bounds tests although it paints nothing.
  if (!points || points->size() < 2) return std::nullopt;
  double l = (*points)[0], t = (*points)[1], r = l, b = t;
  for (std::size_t i = 0; i + 1 < points->size(); i += 2) {
    l = std::min<double>(l, (*points)[i]), r = std::max<double>(r, (*points)[i]);
    t = std::min<double>(t, (*points)[i + 1]), b = std::max<double>(b, (*points)[i + 1]);
  }
  return tk::Rect::fromLTRB(l, t, r, b).inflate(std::max(width, 1.0) + 1);
}

void PathShape::paintBody(tk::Canvas& canvas) const {
  if (!path) return;
  strokeAligned(canvas, !fill, width, [&] {
    // The offset sits inside the stroke shift with its own save, and the stored path keeps its
    // coordinates. The same test guards both save and restore, so the two stay paired.
    if (offset.dx != 0 || offset.dy != 0) {
      canvas.save();
      canvas.translate(offset.dx, offset.dy);
    }
    canvas.drawPath(*path, geometryPaint(color, fill, width, cap, join));
    if (offset.dx != 0 || offset.dy != 0) canvas.restore();
  });
}

void PolygonShape::paintBody(tk::Canvas& canvas) const {
  // A fill needs three points (6 values), an outline two (4 values).
  if (!points || points->size() < (fill ? 6u : 4u)) return;
  // Both parts of the shift are equal, so dx serves for x and y. It is built into the kept path
  // and is part of its key, which lets a fill and an outline of the same points have separate
  // paths.
  const double s = strokeShift(!fill, width).dx;
  const tk::Path& path = KeptPaths::ofPoints(*points, true, fillType, s);
  const tk::Paint paint = geometryPaint(color, fill, width, cap, join);
  if (fill && tk::EngineContext::current().get<RunPainter>().masks.drawPolygon(canvas, *points, fillType, paint))
    return;
  canvas.drawPath(path, paint);
}

std::optional<tk::Rect> PolygonShape::paintedBounds() const {
  if (!points) return std::nullopt;
  // Mitred corners reach further than half the width, so an outline's margin is twice the width
  // plus one: 7 for width 3.
  return pointsBounds(*points, fill ? 1.0 : 2 * std::max(width, 1.0) + 1);
}

void PolylineShape::paintBody(tk::Canvas& canvas) const {
  if (!points || points->size() < 4) return;
  const double s = strokeShift(true, width).dx;
  // Not closed, which keeps this path apart from a polygon's with the same points in the cache.
  canvas.drawPath(KeptPaths::ofPoints(*points, false, tk::PathFillType::nonZero, s),
                  geometryPaint(color, false, width, cap, join));
}

void ArcShape::paintBody(tk::Canvas& canvas) const {
  const tk::Paint paint = geometryPaint(color, fill, width, cap, join);
  if (fill) {
    // A filled arc is a pie with its tip in the centre of the rectangle, while the outline below
    // is just the curve, without the two straight sides.
    canvas.drawPath(KeptPaths::ofPie(rect, start, sweep), paint);
    return;
  }
  tk::Path arc;
  // The last argument starts a new contour at the arc's beginning, so no line leads to it.
  arc.arcTo(rect.shift(strokeShift(true, width)), start, sweep, true);
  canvas.drawPath(arc, paint);
}

void PointShape::paintBody(tk::Canvas& canvas) const {
  tk::Paint p = basePaint();
  p.color = color;
  // A point is a filled square of one unit with its top-left corner at the position, so it takes
  // no stroke shift.
  canvas.drawRect(tk::Rect::fromLTWH(position.dx, position.dy, 1, 1), p);
}

namespace {

// Splits the edge into whole steps of about four units and draws the first half of each step. A
// length of 10 gives n = 2 and steps of 5, with dashes from 0 to 2.5 and from 5 to 7.5. n = 0 is
// kept out of the division; a 3-unit edge to the right is drawn solid by the last part.
void addDottedLine(tk::Path& path, tk::Offset a, tk::Offset b) {
  const tk::Offset d = b - a;
  const double length = std::sqrt(d.dx * d.dx + d.dy * d.dy);
  const int n = static_cast<int>(std::floor(length / 4));
  tk::Offset p = a;
  if (n > 0) {
    const tk::Offset step{d.dx / n, d.dy / n};
    for (int i = 0; i < n; ++i) {
      path.moveTo(p.dx, p.dy);
      path.lineTo(p.dx + step.dx / 2, p.dy + step.dy / 2);
      p = p + step;
    }
  }
  if (b.dx > p.dx || b.dy > p.dy) {
    path.moveTo(p.dx, p.dy);
    path.lineTo(b.dx, b.dy);
  }
}

}  // namespace

void FocusRectShape::paintBody(tk::Canvas& canvas) const {
  tk::Path path;
  // The corners are visited in a ring and all four edges go into one path, which is stroked once.
  addDottedLine(path, rect.topLeft(), rect.topRight());
  addDottedLine(path, rect.topRight(), rect.bottomRight());
  addDottedLine(path, rect.bottomRight(), rect.bottomLeft());
  addDottedLine(path, rect.bottomLeft(), rect.topLeft());
  canvas.drawPath(path, geometryPaint(color, false, 1.0, 1, 1));
}

void GradientRectShape::paintBody(tk::Canvas& canvas) const {
  tk::LinearGradient g;
  // The ends are taken from the rectangle as given, before it is ordered. With left and right
  // swapped the start colour therefore stays at the given left, and the gradient runs backwards on
  // screen.
  if (vertical) {
    g.from = {(rect.left + rect.right) / 2, rect.top};
    g.to = {(rect.left + rect.right) / 2, rect.bottom};
  } else {
    g.from = {rect.left, (rect.top + rect.bottom) / 2};
    g.to = {rect.right, (rect.top + rect.bottom) / 2};
  }
  g.colors = {startColor, endColor};
  const tk::Rect area = ordered(rect);
  if (area.isEmpty()) return;
  tk::Paint p = basePaint();
  if (g.from == g.to) {
    p.color = startColor;
  } else {
    p.shader = gradientShader(g);
  }
  canvas.save();
  // drawPaint floods whatever the clip allows, so the clip is what gives the gradient its
  // rectangle.
  canvas.clipRect(area);
  canvas.drawPaint(p);
  canvas.restore();
}

std::shared_ptr<const LaidOutText> GcTextShape::painter() const {
  // The shape keeps its layout between paints and asks again when the generation moves, which
  // clear causes. Its shared pointer keeps the layout alive even after the cache has dropped the
  // entry.
  const int64_t generation = TextLayouts::generation();
  if (!painter_ || generation_ != generation) {
    generation_ = generation;
    painter_ = TextLayouts::of(text, style);
  }
  return painter_;
}

void GcTextShape::paintBody(tk::Canvas& canvas) const {
  // The laid-out glyph runs are shown again: replaying a recording of them
  // would render it through a surface as large as the clip.
  painter()->paint(canvas, position);
}

std::optional<tk::Rect> GcTextShape::paintedBounds() const {
  const auto laid = painter();
  const double h = laid->painter->height();
  // Glyphs may reach outside their layout box, so one text height is added on each side. Text 50
  // wide and 20 high at 10, 10 reports -10..80 across and -10..50 down.
  return tk::Rect::fromLTWH(position.dx, position.dy, laid->painter->width(), h).inflate(h);
}

void ImageShape::paintBody(tk::Canvas& canvas) const {
  const auto& context = GcPaintContext::current();
  switch (type) {
    case ImageType::picture: {
      if (!remotePicture) return;
      const tk::Offset source = srcRect ? srcRect->topLeft() : tk::Offset{};
      canvas.save();
      // Moves the picture so that the source's top-left corner lands on the destination's; the
      // picture is not scaled, and without a source rectangle its own origin is used.
      canvas.translate(dest.left - source.dx, dest.top - source.dy);
      canvas.drawPicture(*remotePicture);
      canvas.restore();
      return;
    }
    case ImageType::svg: {
      // A size of zero or less would make the scale below a division by zero or a mirror image.
      if (!svg || svgSize.width <= 0 || svgSize.height <= 0) return;
      canvas.save();
      // Opacity and colour filter are applied to the finished drawing through a layer. Applied
      // part by part, overlapping pieces of the drawing would show through each other.
      const bool layer = colorFilter.has_value() || alpha != 255;
      if (layer) {
        tk::Paint p = opacityPaint(alpha);
        p.colorFilter = colorFilter;
        canvas.saveLayer(dest, p);
      }
      canvas.translate(dest.left, dest.top);
      canvas.scale(dest.width() / svgSize.width, dest.height() / svgSize.height);
      svg->render(canvas.raw(), tk::Rect::fromLTWH(0, 0, svgSize.width, svgSize.height));
      // The layer ends before the outer save, in the reverse order of their opening.
      if (layer) canvas.restore();
      canvas.restore();
      return;
    }
    case ImageType::raster: {
      if (!image || !srcRect) return;
      const bool scaled = srcRect->width() != dest.width() || srcRect->height() != dest.height();
      tk::Paint p = opacityPaint(alpha);
      // An explicit filter quality from the render hints wins. Otherwise an image drawn at its
      // source size is copied unfiltered, and one of another size is smoothed.
      p.filterQuality = context.filterQuality.value_or(scaled ? tk::FilterQuality::medium : tk::FilterQuality::none);
      p.isAntiAlias = scaled;
      if (inkMask) {
        // Two passes in one layer: the first draws the tinted image, the second draws it through
        // inkMask with dstIn, which keeps the first where the mask result has alpha. Without the
        // layer dstIn would also erase what the canvas held before.
        canvas.saveLayer(dest, opacityPaint(alpha));
        tk::Paint tint = p;
        // Back to opaque, because the layer applies the alpha already; at 128 it would otherwise
        // count twice and leave about a quarter.
        tint.color = tk::colors::black;
        tint.colorFilter = colorFilter;
        canvas.drawImageRect(*image, *srcRect, dest, tint);
        tk::Paint mask = tint;
        mask.colorFilter = inkMask;
        mask.blendMode = tk::BlendMode::dstIn;
        canvas.drawImageRect(*image, *srcRect, dest, mask);
        canvas.restore();
        return;
      }
      p.colorFilter = colorFilter;
      canvas.drawImageRect(*image, *srcRect, dest, p);
      return;
    }
  }
}

std::optional<tk::Rect> ImageShape::opaqueCoverage() const {
  if (type != ImageType::raster || !opaqueSource || alpha != 255 || colorFilter) return std::nullopt;
  if (clip &&
      !(dest.left >= clip->left && dest.top >= clip->top && dest.right <= clip->right && dest.bottom <= clip->bottom))
    return std::nullopt;
  return dest;
}

// ---- composites ------------------------------------------------------------

namespace {
bool anyHoldsImages(const ShapeList& shapes) {
  return std::any_of(shapes.begin(), shapes.end(), [](const ShapePtr& s) { return s->holdsImages(); });
}
}  // namespace

void TransformShape::draw(tk::Canvas& canvas) const {
  canvas.save();
  // Set before the transform, so the clip is in the parent's coordinates and does not turn or
  // scale with the children.
  if (clip) canvas.clipRect(*clip);
  canvas.transform(tk::Matrix::fromColumnMajor4x4(matrix));
  drawShapeRun(canvas, children);
  canvas.restore();
}

bool TransformShape::holdsImages() const { return anyHoldsImages(children); }

void ClipPathShape::draw(tk::Canvas& canvas) const {
  canvas.save();
  // drawShapeRun sets the clip of a shape with a path itself and does not come through here; this
  // serves direct calls and shapes without a path, whose children are drawn unclipped.
  if (path) canvas.clipPath(*path);
  drawShapeRun(canvas, children);
  canvas.restore();
}

void MaskShape::draw(tk::Canvas& canvas) const {
  // The outer layer holds the children and the inner one the mask. The first restore lays the mask
  // over the children with dstIn, which keeps them in proportion to the mask's alpha; the second
  // puts the result on the canvas. Both layers are needed, since dstIn straight on the canvas
  // would erase the shapes painted before.
  canvas.saveLayer(std::nullopt, tk::Paint{});
  paintChildren(canvas, children);
  tk::Paint in;
  in.blendMode = tk::BlendMode::dstIn;
  canvas.saveLayer(std::nullopt, in);
  if (mask) paintChildren(canvas, *mask);
  canvas.restore();
  canvas.restore();
}

void PatternStrokeShape::draw(tk::Canvas& canvas) const {
  // An image shader whose image is not there yet paints nothing; other shaders need no image.
  if (!image && std::holds_alternative<tk::ImageShader>(shader.kind())) return;
  canvas.saveLayer(std::nullopt, tk::Paint{});
  // The children act as a stencil: srcIn replaces their colours with the pattern and keeps their
  // coverage. The layer confines the flood to them.
  paintChildren(canvas, children);
  tk::Paint flood = opacityPaint(alpha);
  flood.shader = shader;
  flood.blendMode = tk::BlendMode::srcIn;
  canvas.drawPaint(flood);
  canvas.restore();
}

void PatternFillShape::draw(tk::Canvas& canvas) const {
  if (!path || (!image && std::holds_alternative<tk::ImageShader>(shader.kind()))) return;
  canvas.save();
  if (clip) canvas.clipRect(*clip);
  // After the clip, so the clip stays where it was given while the path and its pattern move
  // together.
  canvas.translate(offset.dx, offset.dy);
  tk::Paint p = basePaint();
  p.color = opacityPaint(alpha).color;
  p.shader = shader;
  canvas.drawPath(*path, p);
  canvas.restore();
}

std::optional<tk::Rect> PatternFillShape::paintedBounds() const {
  if (!path) return std::nullopt;
  // The clip is not taken into account, so the bounds may be larger than what shows, but not
  // smaller on its account.
  return path->getBounds().shift(offset);
}

void RenderHintsShape::draw(tk::Canvas& canvas) const {
  GcPaintContext& context = GcPaintContext::current();
  // Puts the former hints back when the function ends, even by an exception, so shapes after this
  // one are painted with their own settings. The new hints have to be set before drawShapeRun,
  // which reads the anti-aliasing at its start.
  struct Restore {
    GcPaintContext& context;
    bool aa;
    std::optional<tk::FilterQuality> filter;
    ~Restore() {
      context.antialias = aa;
      context.filterQuality = filter;
    }
  } restore{context, context.antialias, context.filterQuality};
  context.antialias = aa;
  context.filterQuality = filter;
  drawShapeRun(canvas, children);
}

void XorShape::draw(tk::Canvas& canvas) const {
  tk::Paint difference;
  // The children are painted normally into the layer, and the layer is then combined with the
  // canvas as a whole. An opaque white child over a grey of 200 leaves 55, and painting it a
  // second time brings 200 back.
  difference.blendMode = tk::BlendMode::difference;
  canvas.saveLayer(std::nullopt, difference);
  drawShapeRun(canvas, children);
  canvas.restore();
}

bool XorShape::holdsImages() const { return anyHoldsImages(children); }

// ---- the painter -----------------------------------------------------------

void ScenePainter::paint(tk::Canvas& canvas, tk::Size size) {
  // Painted before the scroll translation, so the background stays with the box while the shapes
  // scroll.
  if (tk::colorAlpha(background_) != 0)
    canvas.drawRect(tk::Rect::fromLTWH(0, 0, size.width, size.height), tk::Paint::fill(background_));
  canvas.save();
  if (scrollOffset_ != 0) canvas.translate(0, -scrollOffset_);
  GcPaintContext& context = GcPaintContext::current();
  context.deviceScale = devicePixelRatio_;
  const bool counting = GcStats::isRunning();
  const int64_t start = counting ? GcStats::now() : 0;
  // Closes the save above and sets the device scale to 1.0 on any way out, including an exception
  // from a shape.
  struct Reset {
    GcPaintContext& context;
    tk::Canvas& canvas;
    ~Reset() {
      context.deviceScale = 1.0;
      canvas.restore();
    }
  } reset{context, canvas};
  drawShapeRun(canvas, *shapes_, background_);
  if (counting) {
    GcCounters& c = GcStats::counters();
    ++c.paints;
    c.recordMicros += GcStats::now() - start;
  }
}

bool ScenePainter::shouldRepaint(const tk::CustomPainter& oldPainter) const {
  const auto* old = dynamic_cast<const ScenePainter*>(&oldPainter);
  if (!old) return true;
  if (old->background_ != background_ || !(old->scrollOffset_ == scrollOffset_) ||
      !(old->devicePixelRatio_ == devicePixelRatio_))
    return true;
  // The same list object means the same picture, so a list handed to a painter must not be changed
  // in place afterwards.
  if (old->shapes_ == shapes_) return false;
  if (old->shapes_->size() != shapes_->size()) return true;
  for (std::size_t i = 0; i < shapes_->size(); ++i) {
    const Shape& now = *(*shapes_)[i];
    const Shape& before = *(*old->shapes_)[i];
    // Lists of equal length are compared shape by shape in order. A shared shape object is settled
    // by its address, and paintsSameAs decides for two separate ones.
    if (&now != &before && !now.paintsSameAs(before)) return true;
  }
  return false;
}

// ---- painting caches -------------------------------------------------------

namespace {

// A text laid out in a style without its colour, and the colours last
// asked of it, each sharing the one layout.
struct LayoutEntry {
  std::u16string text;
  tk::TextStyle style;  // without a colour
  std::size_t hash = 0;
  std::shared_ptr<const tk::TextPainter> painter;
  std::array<std::shared_ptr<const LaidOutText>, TextLayouts::kColours> colours;
  std::size_t nextColour = 0;

  // Finds the text in this colour or puts it in the next slot, going round the slots in turn. The
  // slot's old value may still be held by a shape and lives on there; the layout itself is shared
  // and not made again.
  std::shared_ptr<const LaidOutText> in(tk::Color color) {
    for (const auto& c : colours)
      if (c && c->color == color) return c;
    auto& slot = colours[nextColour];
    nextColour = (nextColour + 1) % colours.size();
    slot = std::make_shared<const LaidOutText>(painter, color);
    return slot;
  }
};

// An entry starts with its key alone; path stays empty until the same points are asked for again.
struct PointsEntry {
  std::vector<int64_t> points;
  bool close = false;
  tk::PathFillType fillType = tk::PathFillType::nonZero;
  double shift = 0;
  std::optional<tk::Path> path;
};

struct PieKey {
  tk::Rect rect;
  double start = 0, sweep = 0;
  bool operator==(const PieKey& o) const {
    return rect.left == o.rect.left && rect.top == o.rect.top && rect.right == o.rect.right &&
           rect.bottom == o.rect.bottom && start == o.start && sweep == o.sweep;
  }
};

std::size_t combine(std::size_t h, std::size_t v) { return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)); }

std::size_t pointsHash(const std::vector<int64_t>& points, bool close, tk::PathFillType type, double shift) {
  std::size_t h = points.size();
  // The hash is cut to 30 bits, so different points may share one. That costs just a comparison,
  // as ofPoints compares the points themselves.
  for (const int64_t v : points) h = ((h * 31) + static_cast<std::size_t>(v)) & 0x3FFFFFFF;
  h = combine(h, std::hash<double>()(shift));
  h = combine(h, close ? 1 : 0);
  return combine(h, type == tk::PathFillType::evenOdd ? 1 : 0);
}

struct SourceEntry {
  std::vector<uint8_t> verbs;
  std::vector<double> points;
  tk::PathFillType fillType;
  std::shared_ptr<const tk::Path> path;
};

// The caches of one engine. layoutIndex holds iterators into layouts, which stay valid while
// entries move within the list, so an entry has to leave the index and the list together.
struct PaintingCaches {
  // Text layouts, the least recently used first, with an index by hash.
  std::list<LayoutEntry> layouts;
  std::unordered_multimap<std::size_t, std::list<LayoutEntry>::iterator> layoutIndex;
  std::size_t layoutChars = 0;  // the length of their texts
  tk::TextStyle probe;          // the asked style without its colour
  int64_t layoutsMade = 0;
  int64_t generation = 0;
  bool fontsHooked = false;

  std::unordered_multimap<std::size_t, PointsEntry> points;
  std::unordered_multimap<std::size_t, std::pair<PieKey, std::optional<tk::Path>>> pies;
  std::unordered_multimap<std::size_t, SourceEntry> sources;
  // Gradient shaders by their ends and colours: at most 256, emptied whole.
  std::map<std::array<double, 6>, tk::Shader> shaders;
  // One path shared by ofPoints and ofPie for shapes seen for the first time; the next such call
  // overwrites it.
  tk::Path scratch;

  static PaintingCaches& current() { return tk::EngineContext::current().get<PaintingCaches>(); }

  void eraseIndex(std::list<LayoutEntry>::iterator it) {
    auto range = layoutIndex.equal_range(it->hash);
    for (auto i = range.first; i != range.second; ++i) {
      // Several texts may have the same hash, so the entry is found by its iterator and not by the
      // key.
      if (i->second == it) {
        layoutIndex.erase(i);
        return;
      }
    }
  }
};

}  // namespace

tk::Shader gradientShader(const tk::LinearGradient& g) {
  auto& shaders = PaintingCaches::current().shaders;
  // Two ends and two colours make the key. at throws when there are fewer than two colours, and
  // further ones would not be told apart.
  const std::array<double, 6> key{
      g.from.dx, g.from.dy, g.to.dx, g.to.dy, double(g.colors.at(0)), double(g.colors.at(1))};
  if (const auto it = shaders.find(key); it != shaders.end()) return it->second;
  // The shader is returned by value, so emptying the map takes nothing away from earlier callers.
  if (shaders.size() >= 256) shaders.clear();
  return shaders.emplace(key, tk::Shader::linear(g)).first->second;
}

std::shared_ptr<const LaidOutText> TextLayouts::of(const std::u16string& text, const tk::TextStyle& style) {
  PaintingCaches& caches = PaintingCaches::current();
  if (!caches.fontsHooked) {
    // The font listener is set up on the first layout and tried again on later calls as long as
    // this returns false. It may fire without a current engine, hence the check inside.
    caches.fontsHooked = FontUtils::listenToSystemFonts([] {
      if (tk::EngineContext::currentOrNull()) TextLayouts::clear();
    });
  }
  const tk::Color color = style.color.value_or(tk::colors::black);
  // Assigned, not copied: the scratch style keeps its string's storage.
  caches.probe = style;
  // The colour does not affect the layout, so it is taken out of the key: the same text in red and
  // in black shares one layout and differs in the slot that in returns.
  caches.probe.color.reset();
  const std::size_t hash = combine(std::hash<std::u16string>()(text), std::hash<tk::TextStyle>()(caches.probe));
  auto range = caches.layoutIndex.equal_range(hash);
  for (auto i = range.first; i != range.second; ++i) {
    LayoutEntry& e = *i->second;
    if (e.text == text && e.style == caches.probe) {
      // Moving the entry to the end marks it as the latest used. splice relinks the node without
      // copying it, so the iterator in the index remains right.
      caches.layouts.splice(caches.layouts.end(), caches.layouts, i->second);
      return e.in(color);
    }
  }
  auto painter =
      std::make_shared<tk::TextPainter>(tk::InlineSpan::textSpan(text, caches.probe), tk::TextDirection::ltr);
  painter->layout();
  ++caches.layoutsMade;
  caches.layouts.push_back(LayoutEntry{text, caches.probe, hash, std::move(painter), {}, 0});
  caches.layoutIndex.emplace(hash, std::prev(caches.layouts.end()));
  // Taken before the clean-up below, so the caller's pointer does not depend on what is dropped.
  auto laid = caches.layouts.back().in(color);
  caches.layoutChars += text.size();
  // The layout just made stays, however long its text.
  while (caches.layouts.size() > 1 && (caches.layouts.size() > kLimit || caches.layoutChars > kChars)) {
    caches.layoutChars -= caches.layouts.front().text.size();
    // The index entry goes first, because finding it needs the list entry's hash and iterator,
    // which pop_front destroys.
    caches.eraseIndex(caches.layouts.begin());
    caches.layouts.pop_front();
  }
  return laid;
}

int64_t TextLayouts::generation() { return PaintingCaches::current().generation; }

void TextLayouts::clear() {
  PaintingCaches& caches = PaintingCaches::current();
  caches.layouts.clear();
  caches.layoutIndex.clear();
  caches.layoutChars = 0;
  // Tells text shapes that hold a layout to fetch a new one at their next paint; without it they
  // would go on showing the old fonts.
  ++caches.generation;
}

int64_t TextLayouts::made() { return PaintingCaches::current().layoutsMade; }

std::size_t TextLayouts::size() { return PaintingCaches::current().layouts.size(); }

namespace {

void buildPoints(tk::Path& path, const std::vector<int64_t>& points, bool close, double shift) {
  // Less than one point leaves the path empty; a lone last value is ignored.
  if (points.size() < 2) return;
  path.moveTo(static_cast<double>(points[0]) + shift, static_cast<double>(points[1]) + shift);
  for (std::size_t i = 2; i + 1 < points.size(); i += 2)
    path.lineTo(static_cast<double>(points[i]) + shift, static_cast<double>(points[i + 1]) + shift);
  if (close) path.close();
}

}  // namespace

// Keeps a path from the second request on, so points that appear once cost a key and no stored
// path. The first call returns the shared scratch path, and a full cache is emptied whole, so the
// reference holds only until the next call for points or a pie; callers draw with it at once.
const tk::Path& KeptPaths::ofPoints(const std::vector<int64_t>& points, bool close, tk::PathFillType fillType,
                                    double shift) {
  PaintingCaches& caches = PaintingCaches::current();
  const std::size_t h = pointsHash(points, close, fillType, shift);
  auto range = caches.points.equal_range(h);
  for (auto i = range.first; i != range.second; ++i) {
    PointsEntry& e = i->second;
    // The hash is just a first filter; a full comparison decides, or two polygons with equal
    // hashes would be drawn as one.
    if (e.close != close || e.fillType != fillType || !(e.shift == shift) || e.points != points) continue;
    if (!e.path) {  // second sighting: keep the path from now on
      e.path.emplace();
      e.path->setFillType(fillType);
      buildPoints(*e.path, points, close, shift);
    }
    return *e.path;
  }
  if (caches.points.size() >= kLimit) caches.points.clear();
  caches.points.emplace(h, PointsEntry{points, close, fillType, shift, std::nullopt});
  caches.scratch.reset();
  caches.scratch.setFillType(fillType);
  buildPoints(caches.scratch, points, close, shift);
  return caches.scratch;
}

// Works like ofPoints: the first request gets the scratch path and stores the key, the second
// builds the path to keep. The reference has the same short life.
const tk::Path& KeptPaths::ofPie(const tk::Rect& rect, double start, double sweep) {
  PaintingCaches& caches = PaintingCaches::current();
  const PieKey key{rect, start, sweep};
  std::size_t h = std::hash<double>()(rect.left);
  for (const double v : {rect.top, rect.right, rect.bottom, start, sweep}) h = combine(h, std::hash<double>()(v));
  auto range = caches.pies.equal_range(h);
  for (auto i = range.first; i != range.second; ++i) {
    if (!(i->second.first == key)) continue;
    if (!i->second.second) i->second.second = piePath(rect, start, sweep);
    return *i->second.second;
  }
  if (caches.pies.size() >= kLimit) caches.pies.clear();
  caches.pies.emplace(h, std::make_pair(key, std::optional<tk::Path>()));
  caches.scratch = piePath(rect, start, sweep);
  return caches.scratch;
}

// Builds a path from verbs and their coordinates, or finds the one built before; no verbs give
// null. The result is shared, so it outlives the emptying of the cache, and equal sources yield
// the same object while the entry is kept. drawShapeRun can then see that neighbours share a clip
// path.
std::shared_ptr<const tk::Path> KeptPaths::ofSource(const std::vector<uint8_t>& verbs,
                                                    const std::vector<double>& points, tk::PathFillType fillType) {
  if (verbs.empty()) return nullptr;
  PaintingCaches& caches = PaintingCaches::current();
  std::size_t h = verbs.size();
  for (const uint8_t v : verbs) h = (h * 31 + v) & 0x3FFFFFFF;
  for (const double p : points) h = (h * 31 + std::hash<double>()(p)) & 0x3FFFFFFF;
  h = combine(h, fillType == tk::PathFillType::evenOdd ? 1 : 0);
  auto range = caches.sources.equal_range(h);
  for (auto i = range.first; i != range.second; ++i) {
    const SourceEntry& e = i->second;
    if (e.fillType == fillType && e.verbs == verbs && e.points == points) return e.path;
  }
  if (caches.sources.size() >= kLimit) caches.sources.clear();
  tk::Path path;
  path.setFillType(fillType);
  std::size_t at = 0;
  // Tells whether n more values are left. For verbs 1, 2, 4 with 8 values, the move and the line
  // take 2 each, the cubic needs 6 of the remaining 4, and the path ends after the line.
  auto has = [&](std::size_t n) { return at + n <= points.size(); };
  for (const uint8_t verb : verbs) {
    // The walk stops where a verb lacks its coordinates.
    if (verb == 1 || verb == 2) {
      if (!has(2)) break;
      verb == 1 ? path.moveTo(points[at], points[at + 1]) : path.lineTo(points[at], points[at + 1]);
      at += 2;
    } else if (verb == 3) {
      if (!has(4)) break;
      path.quadraticBezierTo(points[at], points[at + 1], points[at + 2], points[at + 3]);
      at += 4;
    } else if (verb == 4) {
      if (!has(6)) break;
      path.cubicTo(points[at], points[at + 1], points[at + 2], points[at + 3], points[at + 4], points[at + 5]);
      at += 6;
    } else if (verb == 5) {
      path.close();
    }
  }
  auto built = std::make_shared<const tk::Path>(std::move(path));
  caches.sources.emplace(h, SourceEntry{verbs, points, fillType, built});
  return built;
}

std::size_t KeptPaths::size() {
  PaintingCaches& caches = PaintingCaches::current();
  return caches.points.size() + caches.pies.size() + caches.sources.size();
}

tk::Path piePath(const tk::Rect& rect, double start, double sweep) {
  tk::Path path;
  // A full turn or more, in either direction, is a plain oval; built as a pie it would show a line
  // from the centre to the rim.
  if (std::fabs(sweep) >= 2 * kPi) {
    path.addOval(rect);
    return path;
  }
  const tk::Offset c = rect.center();
  path.moveTo(c.dx, c.dy);
  // Without a new contour the arc is joined to the centre by a straight line, and close adds the
  // second side.
  path.arcTo(rect, start, sweep, false);
  path.close();
  return path;
}

}  // namespace kestrel
