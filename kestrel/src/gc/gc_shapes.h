// Retained drawing records of a GC and the painter of a list of them.
//
// A drawer turns each GC op into one leaf shape (a rectangle, a line, a
// text, an image ...) and wraps it in composite shapes for the GC state a
// leaf cannot express (transform, clip path, text mask, pattern stroke,
// render hints, XOR). ScenePainter paints a committed list on a canvas:
//
//   auto painter = std::make_shared<ScenePainter>(background, shapes, dpr);
//   tk::make<tk::CustomPaint>(painter, nullptr, nullptr, size);
//
// GC coordinates name pixel corners: a stroke whose rounded width is odd or
// 0 moves by half a unit so that it covers whole pixel rows and columns.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/painting/canvas.h"
#include "toolkit/painting/color_filter.h"
#include "toolkit/painting/image.h"
#include "toolkit/painting/path.h"
#include "toolkit/painting/picture.h"
#include "toolkit/painting/shader.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/text/paragraph.h"
#include "toolkit/text/text_style.h"

namespace kestrel {

class SvgDocument;

// The kinds the run painter tells apart without a dynamic cast.
enum class ShapeKind {
  other,
  rect,
  oval,
  line,
  segments,
  polygon,
  gradient,
  clipPath,
  region,
  placeholder,
  screenCopy
};

class Shape {
 public:
  virtual ~Shape() = default;
  virtual ShapeKind kind() const { return ShapeKind::other; }
  // Paints the shape itself, ignoring its own clip rectangle.
  virtual void paintBody(tk::Canvas& canvas) const { draw(canvas); }
  // Paints the shape under its own clip rectangle.
  virtual void draw(tk::Canvas& canvas) const;
  virtual std::optional<tk::Rect> clipRect() const { return std::nullopt; }
  virtual bool isLeaf() const { return false; }
  virtual std::optional<tk::Rect> paintedBounds() const { return std::nullopt; }
  virtual bool holdsImages() const { return false; }
  virtual std::optional<tk::Rect> opaqueCoverage() const { return std::nullopt; }
  virtual bool paintsSameAs(const Shape& other) const { return this == &other; }
  virtual std::string_view typeName() const = 0;
  virtual std::string toString() const { return std::string(typeName()); }
};
using ShapePtr = std::shared_ptr<Shape>;
using ShapeList = std::vector<ShapePtr>;

// Paints shapes in order as far as anyone can see. Leaves with equal clip
// rectangles share one clip; neighbouring leaves whose edges fall on whole
// device pixels join one triangle mesh, small ovals are painted from the
// oval atlas, and a shape that joins nothing may wait behind a run when
// nothing joined after it overlaps it. The host's gc_approximate_batching
// false keeps ovals, gradients, polygons and off-grid lines out of runs.
void drawShapeRun(tk::Canvas& canvas, const ShapeList& shapes, std::optional<tk::Color> background = std::nullopt);

// The paint context of the drawing module, per engine.
struct GcPaintContext {
  bool antialias = true;
  std::optional<tk::FilterQuality> filterQuality;
  double deviceScale = 1.0;
  static GcPaintContext& current();
};

// Stroke alignment: (0.5, 0.5) for a stroke whose width rounds to an odd
// number or 0, else none. Fills never move.
tk::Offset strokeShift(bool stroked, double width);

// ---- leaves ----------------------------------------------------------------

struct LeafBase : Shape {
  std::optional<tk::Rect> clip;
  std::optional<tk::Rect> clipRect() const override { return clip; }
  bool isLeaf() const override { return true; }
};

struct RectShape final : LeafBase {
  tk::Rect rect;
  tk::Color color = 0;
  double width = 0;
  int64_t cap = 1, join = 1;
  bool fill = true;
  void paintBody(tk::Canvas& canvas) const override;
  std::optional<tk::Rect> paintedBounds() const override;
  std::optional<tk::Rect> opaqueCoverage() const override;
  std::string_view typeName() const override { return "RectShape"; }
  static constexpr ShapeKind kKind = ShapeKind::rect;
  ShapeKind kind() const override { return kKind; }
};

struct RoundRectShape final : LeafBase {
  tk::Rect rect;
  double radiusX = 0, radiusY = 0;
  tk::Color color = 0;
  double width = 0;
  int64_t cap = 1, join = 1;
  bool fill = true;
  void paintBody(tk::Canvas& canvas) const override;
  std::string_view typeName() const override { return "RoundRectShape"; }
};

struct OvalShape final : LeafBase {
  tk::Rect rect;
  tk::Color color = 0;
  double width = 0;
  bool fill = true;
  void paintBody(tk::Canvas& canvas) const override;
  std::optional<tk::Rect> paintedBounds() const override;
  std::string_view typeName() const override { return "OvalShape"; }
  static constexpr ShapeKind kKind = ShapeKind::oval;
  ShapeKind kind() const override { return kKind; }
};

struct LineShape final : LeafBase {
  tk::Offset p1, p2;
  tk::Color color = 0;
  double width = 0;
  int64_t cap = 1, join = 1;
  void paintBody(tk::Canvas& canvas) const override;
  std::optional<tk::Rect> paintedBounds() const override;
  std::string_view typeName() const override { return "LineShape"; }
  static constexpr ShapeKind kKind = ShapeKind::line;
  ShapeKind kind() const override { return kKind; }
};

// Dashes of a straight line: four floats per segment (x1, y1, x2, y2).
struct SegmentsShape final : LeafBase {
  std::shared_ptr<const std::vector<float>> points;
  tk::Color color = 0;
  double width = 0;
  int64_t cap = 1;
  void paintBody(tk::Canvas& canvas) const override;
  std::optional<tk::Rect> paintedBounds() const override;
  std::string_view typeName() const override { return "SegmentsShape"; }
  static constexpr ShapeKind kKind = ShapeKind::segments;
  ShapeKind kind() const override { return kKind; }
};

struct PathShape final : LeafBase {
  std::shared_ptr<const tk::Path> path;
  tk::Offset offset;
  tk::Color color = 0;
  double width = 0;
  int64_t cap = 1, join = 1;
  bool fill = true;
  void paintBody(tk::Canvas& canvas) const override;
  std::string_view typeName() const override { return "PathShape"; }
};

struct PolygonShape final : LeafBase {
  std::shared_ptr<const std::vector<int64_t>> points;
  tk::Color color = 0;
  double width = 0;
  int64_t cap = 1, join = 1;
  bool fill = true;
  tk::PathFillType fillType = tk::PathFillType::evenOdd;
  void paintBody(tk::Canvas& canvas) const override;
  std::optional<tk::Rect> paintedBounds() const override;
  std::string_view typeName() const override { return "PolygonShape"; }
  static constexpr ShapeKind kKind = ShapeKind::polygon;
  ShapeKind kind() const override { return kKind; }
};

struct PolylineShape final : LeafBase {
  std::shared_ptr<const std::vector<int64_t>> points;
  tk::Color color = 0;
  double width = 0;
  int64_t cap = 1, join = 1;
  void paintBody(tk::Canvas& canvas) const override;
  std::string_view typeName() const override { return "PolylineShape"; }
};

// Angles in radians, clockwise positive.
struct ArcShape final : LeafBase {
  tk::Rect rect;
  double start = 0, sweep = 0;
  tk::Color color = 0;
  double width = 0;
  int64_t cap = 1, join = 1;
  bool fill = true;
  void paintBody(tk::Canvas& canvas) const override;
  std::string_view typeName() const override { return "ArcShape"; }
};

struct PointShape final : LeafBase {
  tk::Offset position;
  tk::Color color = 0;
  void paintBody(tk::Canvas& canvas) const override;
  std::string_view typeName() const override { return "PointShape"; }
};

struct FocusRectShape final : LeafBase {
  tk::Rect rect;
  tk::Color color = 0;
  void paintBody(tk::Canvas& canvas) const override;
  std::string_view typeName() const override { return "FocusRectShape"; }
};

enum class GradientAlign { topCenter, bottomCenter, centerLeft, centerRight };

struct GradientRectShape final : LeafBase {
  tk::Rect rect;  // as recorded: a negative size gives a reversed rectangle
  tk::Color startColor = 0, endColor = 0;
  bool vertical = false;
  void paintBody(tk::Canvas& canvas) const override;
  std::string_view typeName() const override { return "GradientRectShape"; }
  static constexpr ShapeKind kKind = ShapeKind::gradient;
  ShapeKind kind() const override { return kKind; }
};

// A text laid out once, left to right and without a width limit, and the
// colour it is painted in. The layout is shared by every colour of a text
// in one style.
struct LaidOutText {
  LaidOutText(std::shared_ptr<const tk::TextPainter> p, tk::Color c) : painter(std::move(p)), color(c) {}
  void paint(tk::Canvas& canvas, tk::Offset at) const { painter->paint(canvas, at, color); }
  std::shared_ptr<const tk::TextPainter> painter;
  tk::Color color;
};

struct GcTextShape final : LeafBase {
  std::u16string text;
  tk::Offset position;
  tk::TextStyle style;
  // The laid-out text of the layout cache; fetched again after the cache
  // was emptied (its generation moved on).
  std::shared_ptr<const LaidOutText> painter() const;
  void paintBody(tk::Canvas& canvas) const override;
  std::optional<tk::Rect> paintedBounds() const override;
  std::string_view typeName() const override { return "GcTextShape"; }

 private:
  mutable std::shared_ptr<const LaidOutText> painter_;
  mutable int64_t generation_ = -1;
};

enum class ImageType { raster, svg, picture };

struct ImageShape final : LeafBase {
  ImageType type = ImageType::raster;
  tk::Rect dest;
  std::optional<tk::Image> image;
  std::optional<tk::Rect> srcRect;
  std::shared_ptr<const SvgDocument> svg;
  tk::Size svgSize;
  std::optional<tk::Picture> remotePicture;
  std::optional<tk::ColorFilter> colorFilter;
  std::optional<tk::ColorFilter> inkMask;
  bool opaqueSource = false;
  int alpha = 255;
  void paintBody(tk::Canvas& canvas) const override;
  std::optional<tk::Rect> paintedBounds() const override { return dest; }
  bool holdsImages() const override { return type == ImageType::raster && image.has_value(); }
  std::optional<tk::Rect> opaqueCoverage() const override;
  std::string_view typeName() const override { return "ImageShape"; }
};

// ---- composites ------------------------------------------------------------

struct TransformShape final : Shape {
  std::array<double, 16> matrix{};
  ShapeList children;
  std::optional<tk::Rect> clip;
  void draw(tk::Canvas& canvas) const override;
  std::optional<tk::Rect> clipRect() const override { return clip; }
  bool holdsImages() const override;
  std::string_view typeName() const override { return "TransformShape"; }
};

struct ClipPathShape final : Shape {
  std::shared_ptr<const tk::Path> path;
  ShapeList children;
  void draw(tk::Canvas& canvas) const override;
  std::string_view typeName() const override { return "ClipPathShape"; }
  static constexpr ShapeKind kKind = ShapeKind::clipPath;
  ShapeKind kind() const override { return kKind; }
};

struct MaskShape final : Shape {
  std::shared_ptr<const ShapeList> mask;
  ShapeList children;
  void draw(tk::Canvas& canvas) const override;
  std::string_view typeName() const override { return "MaskShape"; }
};

struct PatternStrokeShape final : Shape {
  tk::Shader shader = tk::Shader::linear({{0, 0}, {1, 0}, {0, 0}});
  int alpha = 255;
  ShapeList children;
  std::optional<tk::Image> image;
  void draw(tk::Canvas& canvas) const override;
  std::string_view typeName() const override { return "PatternStrokeShape"; }
};

struct PatternFillShape final : Shape {
  std::optional<tk::Image> image;
  std::shared_ptr<const tk::Path> path;
  tk::Shader shader = tk::Shader::linear({{0, 0}, {1, 0}, {0, 0}});
  int alpha = 255;
  std::optional<tk::Rect> clip;
  tk::Offset offset;
  void draw(tk::Canvas& canvas) const override;
  std::optional<tk::Rect> clipRect() const override { return clip; }
  std::optional<tk::Rect> paintedBounds() const override;
  bool holdsImages() const override { return image.has_value(); }
  std::string_view typeName() const override { return "PatternFillShape"; }
};

struct RenderHintsShape final : Shape {
  bool aa = true;
  std::optional<tk::FilterQuality> filter;
  ShapeList children;
  void draw(tk::Canvas& canvas) const override;
  std::string_view typeName() const override { return "RenderHintsShape"; }
};

struct XorShape final : Shape {
  ShapeList children;
  void draw(tk::Canvas& canvas) const override;
  bool holdsImages() const override;
  std::string_view typeName() const override { return "XorShape"; }
};

// Holds the place of a shape still being made; dropped at commit.
struct PlaceholderShape final : Shape {
  void draw(tk::Canvas&) const override {}
  std::string_view typeName() const override { return "_PlaceholderShape"; }
  ShapeKind kind() const override { return ShapeKind::placeholder; }
  // A null or placeholder slot, told without a cast.
  static bool holds(const ShapePtr& s) { return !s || s->kind() == ShapeKind::placeholder; }
};

// ---- the painter -----------------------------------------------------------

class ScenePainter final : public tk::CustomPainter {
 public:
  ScenePainter(tk::Color background, std::shared_ptr<const ShapeList> shapes, double devicePixelRatio,
               double scrollOffset = 0)
      : background_(background),
        shapes_(std::move(shapes)),
        devicePixelRatio_(devicePixelRatio),
        scrollOffset_(scrollOffset) {}
  void paint(tk::Canvas& canvas, tk::Size size) override;
  bool shouldRepaint(const tk::CustomPainter& oldPainter) const override;
  const ShapeList& shapes() const { return *shapes_; }

 private:
  tk::Color background_;
  std::shared_ptr<const ShapeList> shapes_;
  double devicePixelRatio_;
  double scrollOffset_;
};

// ---- painting caches -------------------------------------------------------

// Laid-out texts by text and style without its colour, one layout shared
// by every colour (the last kColours asked are kept with it), the least
// recently used evicted first: at most kLimit layouts, so that a frame of
// 4,000 distinct short texts lays none out again, and texts of kChars
// UTF-16 units in all. A short label takes about 3.7 KB, a full cache of them
// about 15 MB; a text's layout grows by some 45 bytes a character, so
// about 18 MB at most. Emptied when the system fonts change.
class TextLayouts {
 public:
  static constexpr std::size_t kLimit = 4096, kChars = 1 << 16, kColours = 4;
  static std::shared_ptr<const LaidOutText> of(const std::u16string& text, const tk::TextStyle& style);
  static int64_t generation();
  static void clear();
  // Layouts held.
  static std::size_t size();
  // Layouts made so far, for the tests and benchmarks.
  static int64_t made();
};

// Paths of point lists, kept from their second sighting on; emptied whole
// when a new key finds 1024 entries.
class KeptPaths {
 public:
  static constexpr std::size_t kLimit = 1024;
  // The first sighting answers a scratch path valid until the next call.
  static const tk::Path& ofPoints(const std::vector<int64_t>& points, bool close, tk::PathFillType fillType,
                                  double shift);
  static const tk::Path& ofPie(const tk::Rect& rect, double start, double sweep);
  // Paths of host path data (verbs 1 move, 2 line, 3 quad, 4 cubic, 5
  // close), one per distinct source; none without verbs or coordinates.
  static std::shared_ptr<const tk::Path> ofSource(const std::vector<uint8_t>& verbs, const std::vector<double>& points,
                                                  tk::PathFillType fillType);
  static std::size_t size();
};

// The linear gradient shader of two colours between two points, clamped;
// one per distinct gradient.
tk::Shader gradientShader(const tk::LinearGradient& gradient);

// A closed wedge of the ellipse in rect from the centre, or the whole
// ellipse for a sweep of a full turn or more.
tk::Path piePath(const tk::Rect& rect, double start, double sweep);

}  // namespace kestrel
