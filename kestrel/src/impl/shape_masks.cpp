/*
 * Draws ovals from cached coverage masks. Size, stroke and sub-pixel position are rounded to 1/256
 * pixel to form the key, so equal ovals at different whole-pixel places share one mask, which is
 * coloured only when drawn.
 */
#include "kestrel/src/impl/oval_masks.h"

#include <cmath>

namespace kestrel::batch {
namespace {

constexpr double kSteps = 256;  // Cairo's sub-pixel precision
constexpr double kFar = 1 << 24;

// v in 1/256 units, rounded to the nearest.
int64_t steps(double v) { return static_cast<int64_t>(std::llround(v * kSteps)); }

// Whole pixels and the remaining phase (0-255) of a position in steps.
std::pair<int64_t, int> split(int64_t v) {
  // Division truncates towards zero, so negatives are rounded down by hand to keep the phase in
  // range: -1 gives whole -1 and phase 255, -256 gives -1 and 0.
  const int64_t whole = v >= 0 ? v / 256 : -((-v + 255) / 256);
  return {whole, static_cast<int>(v - whole * 256)};
}

}  // namespace

std::size_t OvalMasks::KeyHash::operator()(const Key& k) const {
  std::size_t h = static_cast<std::size_t>(k.width);
  for (const int64_t v : {k.height, k.stroke, int64_t{k.xPhase}, int64_t{k.yPhase}})
    h = h * 1000003u ^ static_cast<std::size_t>(v);
  return h;
}

// False means nothing was drawn and the caller must draw the oval itself; true means it is dealt
// with.
bool OvalMasks::draw(tk::Canvas& canvas, const tk::Rect& rect, const tk::Paint& paint) {
  if (paint.shader || paint.maskFilter || paint.blendMode != tk::BlendMode::srcOver || !paint.isAntiAlias) return false;
  if (canvas.drawsNothing()) return true;
  const tk::Matrix m = canvas.getTransform();
  // A mask can only be shifted, so rotation, skew, mirroring and unequal scales are refused.
  if (!(m.b == 0 && m.c == 0 && m.a == m.d && m.a > 0)) return false;
  const double s = m.a;
  const double left = rect.left * s + m.tx, top = rect.top * s + m.ty;
  const double width = rect.width() * s, height = rect.height() * s;
  // Written as a negated conjunction so that NaN fails as well.
  if (!(width > 0 && height > 0 && std::abs(left) < kFar && std::abs(top) < kFar && width < kMaxSide &&
        height < kMaxSide))
    return false;
  const bool fill = paint.style == tk::PaintingStyle::fill;
  // A hairline is one device pixel whatever the scale.
  const double stroke = fill ? 0 : paint.strokeWidth <= 0 ? 1 : paint.strokeWidth * s;
  if (!(stroke < kMaxSide)) return false;

  const auto [x, xPhase] = split(steps(left));
  const auto [y, yPhase] = split(steps(top));
  // A fill uses -1, which no stroke can have. A left edge of 10.3 becomes 2637 steps: pixel 10,
  // phase 77.
  const Key key{steps(width), steps(height), fill ? -1 : steps(stroke), xPhase, yPhase};
  // Half the stroke lies outside the oval, plus one pixel for soft edges: a stroke of 3 pads by 3.
  const int pad = fill ? 1 : static_cast<int>(std::ceil(stroke / 2)) + 1;
  auto it = masks_.find(key);
  if (it == masks_.end()) {
    // Taken from the rounded key, not the exact input, so the mask is the same whichever draw
    // makes it first.
    const double w = static_cast<double>(key.width) / kSteps, h = static_cast<double>(key.height) / kSteps;
    const double px = xPhase / kSteps, py = yPhase / kSteps;
    const int maskWidth = static_cast<int>(std::ceil(px + w)) + 2 * pad;
    const int maskHeight = static_cast<int>(std::ceil(py + h)) + 2 * pad;
    tk::Paint coverage = paint;
    coverage.color = tk::colors::black;
    coverage.colorFilter.reset();
    if (!fill && paint.strokeWidth > 0) coverage.strokeWidth = static_cast<double>(key.stroke) / kSteps;
    tk::CoverageMask mask = tk::CoverageMask::render(maskWidth, maskHeight, [&](tk::Canvas& c) {
      c.drawOval(tk::Rect::fromLTWH(pad + px, pad + py, w, h), coverage);
    });
    // Over budget, the whole cache is emptied; the lookup result is set again below.
    if (bytes_ + mask.bytes() > kMaxBytes) {
      masks_.clear();
      bytes_ = 0;
    }
    bytes_ += mask.bytes();
    it = masks_.emplace(key, std::move(mask)).first;
  }
  canvas.drawMask(it->second, static_cast<int>(x) - pad, static_cast<int>(y) - pad, paint);
  return true;
}

}  // namespace kestrel::batch
