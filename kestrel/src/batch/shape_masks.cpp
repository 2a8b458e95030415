/*
 * Reduces an oval or polygon to a list of integers in device steps, looks that list up among the
 * stored masks and paints the one found or newly rendered. Both draw methods first ask deviceGrid
 * whether canvas and paint allow this, then fill probe_ with the key, then call maskOf, which
 * reads probe_ for the lookup and again for the insertion. The render callbacks draw from the
 * rounded numbers in probe_, not from the caller's, so shapes that round to one key share one
 * geometry.
 */
#include "kestrel/src/batch/shape_masks.h"

#include <cmath>

namespace kestrel::batch {
namespace {

constexpr double kSteps = 256;  // Cairo's sub-pixel precision
constexpr double kFar = 1 << 24;
constexpr int64_t kOval = 0, kPolygon = 1;

// v in 1/256 units, rounded to the nearest.
int64_t steps(double v) { return static_cast<int64_t>(std::llround(v * kSteps)); }

// The whole pixel at or before a position in steps.
int64_t pixelOf(int64_t v) { return v >= 0 ? v / 256 : -((-v + 255) / 256); }

// The paint that draws a shape's coverage into a mask.
tk::Paint coverageOf(const tk::Paint& paint) {
  // The key holds no colour, so colour and colour filter are taken out here; drawMask later
  // applies the caller's own paint.
  tk::Paint coverage = paint;
  coverage.color = tk::colors::black;
  coverage.colorFilter.reset();
  return coverage;
}

}  // namespace

std::size_t ShapeMasks::KeyHash::operator()(const std::vector<int64_t>& key) const {
  std::size_t h = key.size();
  // Multiplying before each xor makes the order of the values count, so swapped coordinates
  // normally hash apart.
  for (const int64_t v : key) h = h * 1000003u ^ static_cast<std::size_t>(v);
  return h;
}

std::optional<tk::Matrix> ShapeMasks::deviceGrid(const tk::Canvas& canvas, const tk::Paint& paint) {
  if (paint.shader || paint.maskFilter || paint.blendMode != tk::BlendMode::srcOver || !paint.isAntiAlias)
    return std::nullopt;
  const tk::Matrix m = canvas.getTransform();
  // Rotation, skew, mirroring and unequal scales fail here, and so does NaN, because the test is
  // negated. Callers may therefore use m.a for both axes.
  if (!(m.b == 0 && m.c == 0 && m.a == m.d && m.a > 0)) return std::nullopt;
  return m;
}

// probe_ must hold the complete key before the call. The returned reference lasts until masks_ is
// cleared, which a later miss can do, so paint with it before asking for another mask.
const tk::CoverageMask& ShapeMasks::maskOf(int width, int height, const std::function<void(tk::Canvas&)>& render) {
  if (const auto it = masks_.find(probe_); it != masks_.end()) return it->second;
  tk::CoverageMask mask = tk::CoverageMask::render(width, height, render);
  // Clearing comes before the insertion, so the new mask survives it and bytes_ stays the sum of
  // the masks held.
  if (bytes_ + mask.bytes() > kMaxBytes) {
    masks_.clear();
    bytes_ = 0;
  }
  bytes_ += mask.bytes();
  return masks_.emplace(probe_, std::move(mask)).first->second;
}

bool ShapeMasks::drawOval(tk::Canvas& canvas, const tk::Rect& rect, const tk::Paint& paint) {
  const std::optional<tk::Matrix> m = deviceGrid(canvas, paint);
  if (!m) return false;
  // True means handled: the caller must not fall back to plain drawing.
  if (canvas.drawsNothing()) return true;
  const double s = m->a;
  const double left = rect.left * s + m->tx, top = rect.top * s + m->ty;
  const double width = rect.width() * s, height = rect.height() * s;
  if (!(width > 0 && height > 0 && std::abs(left) < kFar && std::abs(top) < kFar && width < kMaxSide &&
        height < kMaxSide))
    return false;
  const bool fill = paint.style == tk::PaintingStyle::fill;
  // A hairline is one device pixel whatever the scale.
  const double stroke = fill ? 0 : paint.strokeWidth <= 0 ? 1 : paint.strokeWidth * s;
  if (!(stroke < kMaxSide)) return false;

  const int64_t x = steps(left), y = steps(top);
  // The phase is 0 to 255 even left of the origin, as pixelOf rounds down: left = 10.3 gives x =
  // 2637, pixel 10, phase 77; left = -0.25 gives x = -64, pixel -1, phase 192.
  const int64_t px = x - pixelOf(x) * 256, py = y - pixelOf(y) * 256;
  // A stroke is never negative, so -1 keeps fills apart from even the thinnest stroke.
  probe_.assign({kOval, steps(width), steps(height), fill ? -1 : steps(stroke), px, py});
  // Half the stroke lies outside the rectangle, and one more pixel leaves room for anti-aliasing:
  // a stroke of 3 gives a pad of 3.
  const int pad = fill ? 1 : static_cast<int>(std::ceil(stroke / 2)) + 1;
  const double w = static_cast<double>(probe_[1]) / kSteps, h = static_cast<double>(probe_[2]) / kSteps;
  const double phaseX = static_cast<double>(px) / kSteps, phaseY = static_cast<double>(py) / kSteps;
  const tk::CoverageMask& mask = maskOf(static_cast<int>(std::ceil(phaseX + w)) + 2 * pad,
                                        static_cast<int>(std::ceil(phaseY + h)) + 2 * pad, [&](tk::Canvas& c) {
                                          tk::Paint coverage = coverageOf(paint);
                                          if (!fill && paint.strokeWidth > 0)
                                            coverage.strokeWidth = static_cast<double>(probe_[3]) / kSteps;
                                          c.drawOval(tk::Rect::fromLTWH(pad + phaseX, pad + phaseY, w, h), coverage);
                                        });
  canvas.drawMask(mask, static_cast<int>(pixelOf(x)) - pad, static_cast<int>(pixelOf(y)) - pad, paint);
  return true;
}

bool ShapeMasks::drawPolygon(tk::Canvas& canvas, std::span<const int64_t> points, tk::PathFillType fillType,
                             const tk::Paint& paint) {
  const std::size_t corners = points.size() / 2;
  if (paint.style != tk::PaintingStyle::fill || corners < 3 || corners > kMaxCorners) return false;
  const std::optional<tk::Matrix> m = deviceGrid(canvas, paint);
  if (!m) return false;
  if (canvas.drawsNothing()) return true;
  // Corners in device steps, then relative to the whole pixel at their top left.
  probe_.assign({kPolygon, fillType == tk::PathFillType::evenOdd ? 1 : 0});
  int64_t minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (std::size_t i = 0; i < corners; ++i) {
    const double dx = static_cast<double>(points[2 * i]) * m->a + m->tx,
                 dy = static_cast<double>(points[2 * i + 1]) * m->a + m->ty;
    if (!(std::abs(dx) < kFar && std::abs(dy) < kFar)) return false;
    const int64_t x = steps(dx), y = steps(dy);
    minX = i == 0 ? x : std::min(minX, x), maxX = i == 0 ? x : std::max(maxX, x);
    minY = i == 0 ? y : std::min(minY, y), maxY = i == 0 ? y : std::max(maxY, y);
    // Absolute steps go in first; the origin is known only after the last corner. A return before
    // maskOf leaves nothing behind, since the next shape reassigns probe_.
    probe_.push_back(x);
    probe_.push_back(y);
  }
  if ((maxX - minX) / 256 >= kMaxSide || (maxY - minY) / 256 >= kMaxSide) return false;
  const int64_t originX = pixelOf(minX), originY = pixelOf(minY);
  for (std::size_t i = 2; i < probe_.size(); i += 2) {
    probe_[i] -= originX * 256;
    probe_[i + 1] -= originY * 256;
  }
  constexpr int pad = 1;
  // Rounds up to whole pixels: corners from x = 10.3 to 15.3 are 2637 to 3917 steps, origin pixel
  // 10, so v = 1357 gives 6, and 8 with the padding.
  const auto extent = [](int64_t v) { return static_cast<int>((v + 255) / 256) + 2 * pad; };
  const tk::CoverageMask& mask = maskOf(extent(maxX - originX * 256), extent(maxY - originY * 256), [&](tk::Canvas& c) {
    tk::Path path;
    path.setFillType(fillType);
    const auto at = [&](std::size_t i) { return static_cast<double>(probe_[i]) / kSteps + pad; };
    // Entries 0 and 1 are the kind and fill rule, so the first corner is at 2 and 3.
    path.moveTo(at(2), at(3));
    for (std::size_t i = 4; i < probe_.size(); i += 2) path.lineTo(at(i), at(i + 1));
    path.close();
    c.drawPath(path, coverageOf(paint));
  });
  canvas.drawMask(mask, static_cast<int>(originX) - pad, static_cast<int>(originY) - pad, paint);
  return true;
}

}  // namespace kestrel::batch
