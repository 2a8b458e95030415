/*
 * Carries host colours and premultiplied RGBA pictures from one theme's lightness anchors to
 * another's. Single colours go through remapAppColor or appGround, which read the anchors held in
 * ThemeCore and end in movedColor, while pictures go through convertAppPixels or moveGroundPixels,
 * which choose a pair of anchors and end in movePixels. appColorState and appGroundPick snapshot
 * those anchors, so a picture can be converted later even if the remap has changed by then.
 * Nothing here writes to ThemeCore, so its remaps must be set before a colour is asked for.
 */
#include "kestrel/src/theme/core/theme_mode_override.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "kestrel/src/theme/records/widget_utils.h"

namespace kestrel {

namespace {

namespace wu = widget_utils;

// A pair whose ground equals its text has no span, and dividing by that span is how lightness is
// moved, so such a pair can't be a source.
bool usable(const std::optional<AnchorPair>& a) { return a && !a->degenerate(); }

// A near-grey within the third of the span nearest the pair's ground (or
// beyond the ground, away from the text).
bool isGround(double lightness, double spread, const AnchorPair& pair) {
  if (pair.degenerate() || spread > 0.2) return false;
  // The quotient is 0 at the ground and 1 at the text, whichever is lighter. With ground 1.0 and
  // text 0.1, lightness 0.8 gives 0.22 and counts as ground, 0.5 gives 0.56 and does not; values
  // beyond the ground come out negative and pass.
  return (lightness - pair.ground) / (pair.text - pair.ground) <= 1.0 / 3.0;
}

std::uint8_t toByte(double v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0)); }

std::vector<std::size_t> sampled(std::size_t n) {
  std::vector<std::size_t> out;
  if (n <= 128) {
    for (std::size_t i = 0; i < n; ++i) out.push_back(i);
    return out;
  }
  // Spreads 128 indices evenly with both ends included: for n = 200, i = 127 gives 199, so the
  // last row or column is always looked at.
  for (std::size_t i = 0; i < 128; ++i) out.push_back((n - 1) * i / 127);
  return out;
}

struct End {
  double lightness = 0;
  double chroma = 0;
};

// The darkest and lightest sampled pixels of a band; none for anything else.
std::optional<std::pair<End, End>> bandEnds(std::span<const std::uint8_t> pixels, std::size_t width) {
  if (width == 0) return std::nullopt;
  // Integer division drops an incomplete last row, so the sampled offsets stay inside the buffer.
  const std::size_t rows = pixels.size() / (4 * width);
  if (rows == 0) return std::nullopt;
  const std::vector<std::size_t> xs = sampled(width), ys = sampled(rows);
  const auto at = [&](std::size_t x, std::size_t y) { return (y * width + x) * 4; };
  const auto same = [&](std::size_t p, std::size_t q) {
    for (int i = 0; i < 4; ++i) {
      // A difference of up to 3 per byte still counts as equal, which lets slight dithering or
      // rounding through.
      if (std::abs(int{pixels[p + i]} - int{pixels[q + i]}) > 3) return false;
    }
    return true;
  };
  const auto uniform = [&](bool byRows) {
    for (const std::size_t y : ys) {
      for (const std::size_t x : xs) {
        if (!same(at(x, y), byRows ? at(0, y) : at(x, 0))) return false;
      }
    }
    return true;
  };
  if (!uniform(true) && !uniform(false)) return std::nullopt;
  std::optional<End> darkest, lightest;
  for (const std::size_t y : ys) {
    for (const std::size_t x : xs) {
      const std::size_t p = at(x, y);
      const double a = pixels[p + 3];
      // A fully transparent pixel has no colour to recover and would divide by zero below; a band
      // made only of these yields none.
      if (a == 0) continue;
      const double hi = std::max({pixels[p], pixels[p + 1], pixels[p + 2]});
      const double lo = std::min({pixels[p], pixels[p + 1], pixels[p + 2]});
      // Dividing by alpha undoes the premultiplication: bytes 64, 64, 64 with alpha 128 give
      // lightness 0.5 and chroma 0.
      const End end{(hi + lo) / 2.0 / a, (hi - lo) / a};
      if (!darkest || end.lightness < darkest->lightness) darkest = end;
      if (!lightest || end.lightness > lightest->lightness) lightest = end;
    }
  }
  if (!darkest) return std::nullopt;
  return std::pair{*darkest, *lightest};
}

}  // namespace

double movedLightness(const AnchorPair& from, const AnchorPair& to, double lightness) {
  // From ground 0.9 and text 0.1 to ground 0.1 and text 0.9, lightness 0.7 lies a quarter of the
  // way to the text and lands at 0.3. The source pair must not be degenerate.
  const double moved = to.ground + ((lightness - from.ground) / (from.text - from.ground)) * (to.text - to.ground);
  return std::clamp(moved, 0.0, 1.0);
}

tk::Color movedColor(tk::Color color, const AnchorPair& from, const AnchorPair& to) {
  wu::Hsl hsl = wu::toHsl(wu::fromColor(color));
  hsl.lightness = movedLightness(from, to, hsl.lightness);
  return tk::colorWithAlpha(wu::toColor(wu::fromHsl(hsl)), color >> 24);
}

tk::Color remapAppColor(tk::Color color) {
  const ThemeCore& core = ThemeCore::instance();
  if (!usable(core.colorFrom()) || !core.colorTo()) return color;
  return movedColor(color, *core.colorFrom(), *core.colorTo());
}

tk::Color appGround(tk::Color color) {
  const ThemeCore& core = ThemeCore::instance();
  if (core.groundFrom() && core.groundTo()) {
    const std::vector<tk::Color>& text = core.textPainted();
    // Compared at full alpha, so a translucent shade of a text colour is also kept from being
    // taken for a ground.
    if (std::find(text.begin(), text.end(), tk::colorWithAlpha(color, 0xFF)) == text.end()) {
      const wu::RealColor c = wu::fromColor(color);
      const double spread = std::max({c.red, c.green, c.blue}) - std::min({c.red, c.green, c.blue});
      if (isGround(wu::toHsl(c).lightness, spread, *core.groundFrom())) {
        return movedColor(color, *core.groundFrom(), *core.groundTo());
      }
    }
  }
  return remapAppColor(color);
}

AppColorState appColorState() {
  const ThemeCore& core = ThemeCore::instance();
  return {core.colorFrom().has_value(), core.colorFrom(), core.colorTo(), core.groundFrom(), core.groundTo()};
}

std::optional<GroundPick> appGroundPick() {
  const ThemeCore& core = ThemeCore::instance();
  // With the app-colour remap on as well, there is no pick.
  if (!core.groundFrom() || !core.groundTo() || core.colorFrom()) return std::nullopt;
  return GroundPick{*core.groundFrom(), *core.groundTo()};
}

void movePixels(std::span<std::uint8_t> pixels, const AnchorPair& from, const AnchorPair& to) {
  const double k = (to.text - to.ground) / (from.text - from.ground);
  std::optional<std::array<std::uint8_t, 4>> last;
  for (std::size_t p = 0; p + 3 < pixels.size(); p += 4) {
    const std::array<std::uint8_t, 4> source{pixels[p], pixels[p + 1], pixels[p + 2], pixels[p + 3]};
    const double a = source[3];
    if (a == 0) {
      // The shortcut below copies the pixel just before, which must hold a moved result; after a
      // transparent pixel it would not.
      last.reset();
      continue;
    }
    // The comparison uses the source bytes saved before the write, since the previous pixel in the
    // buffer is already moved.
    if (last && *last == source) {
      for (int i = 0; i < 3; ++i) pixels[p + i] = pixels[p - 4 + i];
      continue;
    }
    std::array<double, 3> c{source[0] / a, source[1] / a, source[2] / a};
    const double hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
    const double l = (hi + lo) / 2.0;
    const double moved = std::clamp(k * (l - from.ground) + to.ground, 0.0, 1.0);
    const double h = hi - lo;
    for (double& x : c) {
      if (h != 0) {
        const double s = h / (1.0 - std::abs(2.0 * l - 1.0));
        // Keeping the HSL saturation means the channel spread must be rescaled for the new
        // lightness; the channels are then placed around it in their old proportions, which keeps
        // the hue.
        const double h2 = s * (1.0 - std::abs(2.0 * moved - 1.0));
        x = (x - lo) * (h2 / h) + (moved - h2 / 2.0);
      } else {
        x = moved;
      }
    }
    for (int i = 0; i < 3; ++i) pixels[p + i] = toByte(std::clamp(c[i], 0.0, 1.0) * a);
    last = source;
  }
}

bool convertAppPixels(std::span<std::uint8_t> pixels, const AppColorState& made, bool wanted) {
  if (made.remapped == wanted) return false;
  if (made.remapped) {
    // Back to host colours with the anchors the picture was drawn under.
    if (!usable(made.colorFrom) || !usable(made.colorTo)) return false;
    movePixels(pixels, *made.colorTo, *made.colorFrom);
    return true;
  }
  const ThemeCore& core = ThemeCore::instance();
  // When the remap is off by now, the last pair it used stands in, so a render in host colours can
  // still be converted.
  const std::optional<AnchorPair>& from = core.colorFrom() ? core.colorFrom() : core.lastColorFrom();
  const std::optional<AnchorPair>& to = core.colorTo() ? core.colorTo() : core.lastColorTo();
  if (!usable(from) || !usable(to)) return false;
  movePixels(pixels, *from, *to);
  return true;
}

bool moveGroundPixels(std::span<std::uint8_t> pixels, std::size_t width, const std::optional<GroundPick>& pick) {
  const ThemeCore& core = ThemeCore::instance();
  std::optional<AnchorPair> target = core.groundTo() ? core.groundTo() : core.colorTo();
  if (!target && pick) target = pick->launch;
  if (!target) return false;
  std::vector<AnchorPair> candidates;
  if (core.groundFrom()) {
    candidates.push_back(*core.groundFrom());
  } else if (pick) {
    candidates.push_back(pick->launch);
  }
  if (pick) candidates.push_back(pick->picked);
  if (candidates.empty()) return false;
  const std::optional<std::pair<End, End>> ends = bandEnds(pixels, width);
  if (!ends) return false;
  const auto themeOf = [&](const End& end) -> std::optional<AnchorPair> {
    // The shown theme is tried first, so an end that already fits it is left where it is even if a
    // candidate would match too.
    if (isGround(end.lightness, end.chroma, *target)) return target;
    for (const AnchorPair& pair : candidates) {
      if (isGround(end.lightness, end.chroma, pair)) return pair;
    }
    return std::nullopt;
  };
  const std::optional<AnchorPair> p = themeOf(ends->first), q = themeOf(ends->second);
  if (!p || !q) return false;
  if (*p != *q) {
    // The ends belong to different themes, as in a fade between two grounds. Each end is moved by
    // its own theme, and the two lightnesses then serve as anchors, so the pixels between are
    // interpolated. They differ here, because equal ends would have matched the same theme.
    const AnchorPair band{ends->first.lightness, ends->second.lightness};
    const AnchorPair placed{movedLightness(*p, *target, band.ground), movedLightness(*q, *target, band.text)};
    movePixels(pixels, band, placed);
    return true;
  }
  if (*p == *target) return false;
  // Both ends share one theme other than the target; a pick of the target's own brightness leaves
  // the picture as it is.
  if (pick && pick->picked.dark() == target->dark()) return false;
  movePixels(pixels, *p, *target);
  return true;
}

}  // namespace kestrel
