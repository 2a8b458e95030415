/*
 * Converts colours between bytes, real channels, HSL and OKLab, and searches HSL lightness for a
 * colour that meets a contrast or L* test. legibleOn and boundaryOn return a passing colour
 * untouched, then try black or white as the far end and bisect only when that end passes;
 * withLstar bisects the whole lightness range at once. The searches keep hue, saturation and alpha
 * from toHsl and rebuild each candidate through fromHsl. legibleOn also remembers its results in
 * the current engine context, the one state kept between calls.
 */
#include "kestrel/src/theme/records/widget_utils.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "toolkit/embedder/engine.h"

namespace kestrel::widget_utils {

namespace {

// The sRGB transfer function of IEC 61966-2-1.
double linearise(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
// Negative input takes the linear branch, so pow gets no negative base; fromOklab needs this for
// mixes outside sRGB and clamps afterwards.
double encode(double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }

// Both branches meet at L* 8: 216 / 27 = 8 and 116 * 6 / 29 - 16 = 8. Luminance at or above 1
// gives exactly 100, free of rounding from the cube root.
double lstarOfLuminance(double y) {
  if (y >= 1) return 100;
  return y <= 216.0 / 24389 ? y * 24389 / 27 : 116 * std::cbrt(y) - 16;
}

// At lightness 0 or 1 the channel spread in fromHsl is 0, so the result is pure black or white
// whatever the hue.
RealColor withLightness(const Hsl& hsl, double lightness) {
  Hsl changed = hsl;
  changed.lightness = lightness;
  return fromHsl(changed);
}

// 16 halvings between a failing and a passing lightness; answers the final
// passing bound.
RealColor bisectLightness(const Hsl& hsl, const std::function<bool(const RealColor&)>& passes, double failing,
                          double passing) {
  // The passing bound moves only to a lightness that has just passed, so the answer meets the test
  // if the caller's bound did. It may lie below the failing bound, as in a search towards black. A
  // range of 1 shrinks to 1/65536, well under a byte step.
  for (int i = 0; i < 16; ++i) {
    const double middle = (failing + passing) / 2;
    if (passes(withLightness(hsl, middle))) {
      passing = middle;
    } else {
      failing = middle;
    }
  }
  return withLightness(hsl, passing);
}

// Towards white when white reads at least as well as black on the ground.
bool towardsWhite(const RealColor& background) {
  // The two ratios are equal at a ground luminance of about 0.179, where each is about 4.58;
  // darker grounds send the search to white, lighter ones to black.
  return contrastRatio({1, 1, 1, 1}, background) >= contrastRatio({1, 0, 0, 0}, background);
}

// Doubles are compared exactly, so a colour that differs in the last bit gets its own entry. Alpha
// belongs to the key because the result carries the colour's alpha.
struct LegibleKey {
  RealColor color;
  RealColor background;
  double minRatio;
  std::optional<RealColor> chosenOn;
  bool operator==(const LegibleKey&) const = default;
};

struct LegibleKeyHash {
  std::size_t operator()(const LegibleKey& key) const {
    std::size_t seed = 0;
    auto mix = [&seed](double v) {
      seed ^= std::hash<double>{}(v) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
    };
    auto mixColor = [&mix](const RealColor& c) {
      mix(c.alpha);
      mix(c.red);
      mix(c.green);
      mix(c.blue);
    };
    mixColor(key.color);
    mixColor(key.background);
    mix(key.minRatio);
    // An absent chosenOn mixes in nothing; operator== still tells such a key from one that has it.
    if (key.chosenOn) mixColor(*key.chosenOn);
    return seed;
  }
};

// The engine's legibleOn results.
struct LegibleCache {
  std::unordered_map<LegibleKey, RealColor, LegibleKeyHash> entries;
};

// Settles the target ratio first, then tries the colour itself, a starting lightness and the
// extreme, and bisects last.
RealColor computeLegible(const RealColor& color, const RealColor& background, double minRatio,
                         const std::optional<RealColor>& chosenOn) {
  double target = minRatio;
  bool lowered = false;
  if (chosenOn) {
    const double chosen = contrastRatio(color, *chosenOn);
    // A colour with 3:1 on its own ground and a minRatio of 4.5 is held to 3 here, not lifted
    // above the contrast it was chosen with.
    if (chosen < minRatio) {
      target = chosen;
      lowered = true;
    }
  }
  auto passes = [&](const RealColor& c) { return contrastRatio(c, background) >= target; };
  if (passes(color)) return color;
  const Hsl hsl = toHsl(color);
  const bool white = towardsWhite(background);
  const double extreme = white ? 1 : 0;
  double start = hsl.lightness;
  // Without a lowered target the lightness is mirrored to the readable side. A grey of 0.2 on
  // black has about 1.7:1 and misses 4.5; mirrored to 0.8 it has about 13:1 and is returned
  // without a bisection.
  if (!lowered) start = white ? std::max(start, 1 - start) : std::min(start, 1 - start);
  const RealColor atStart = withLightness(hsl, start);
  if (passes(atStart)) return atStart;
  const RealColor atExtreme = withLightness(hsl, extreme);
  // Neither black nor white may reach a high target: at ground luminance 0.18 black gives 4.6, so
  // a minRatio of 7 ends here with the best available.
  if (!passes(atExtreme)) return atExtreme;
  // The two checks above make start a failing and extreme a passing bound, which the bisection
  // requires.
  return bisectLightness(hsl, passes, start, extreme);
}

}  // namespace

RealColor fromColor(tk::Color color) {
  return {tk::colorAlpha(color) / 255.0, tk::colorRed(color) / 255.0, tk::colorGreen(color) / 255.0,
          tk::colorBlue(color) / 255.0};
}

tk::Color toColor(const RealColor& color) {
  // Clamping comes before the scaling so that a channel slightly outside 0..1 cannot spill into
  // another byte; 0.5 becomes 127.5 and rounds to 128.
  auto byte = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return tk::colorFromARGB(byte(color.alpha), byte(color.red), byte(color.green), byte(color.blue));
}

Hsl toHsl(const RealColor& color) {
  const double maxC = std::max({color.red, color.green, color.blue});
  const double minC = std::min({color.red, color.green, color.blue});
  const double delta = maxC - minC;
  Hsl hsl{color.alpha, 0, 0, (maxC + minC) / 2};
  // A grey has no spread to divide by and keeps hue 0 and saturation 0.
  if (delta > 0) {
    if (maxC == color.red) {
      // fmod keeps the sign of its dividend, so reds leaning to blue come out negative: (1, 0,
      // 0.5) gives -30, which the wrap below turns into 330.
      hsl.hue = 60 * std::fmod((color.green - color.blue) / delta, 6.0);
    } else if (maxC == color.green) {
      hsl.hue = 60 * ((color.blue - color.red) / delta + 2);
    } else {
      hsl.hue = 60 * ((color.red - color.green) / delta + 4);
    }
    if (hsl.hue < 0) hsl.hue += 360;
    const double denominator = 1 - std::abs(2 * hsl.lightness - 1);
    // The clamp absorbs rounding that would lift a full saturation just above 1.
    hsl.saturation = denominator > 0 ? std::clamp(delta / denominator, 0.0, 1.0) : 0;
  }
  return hsl;
}

// c is the spread between the largest and smallest channel, x the middle channel's share, and m
// lifts all three so that lightness is their midpoint. Hue 330, saturation 1, lightness 0.5 gives
// c = 1, x = 0.5, m = 0 and so (1, 0, 0.5).
RealColor fromHsl(const Hsl& hsl) {
  const double c = (1 - std::abs(2 * hsl.lightness - 1)) * hsl.saturation;
  const double h = hsl.hue / 60;
  const double x = c * (1 - std::abs(std::fmod(h, 2.0) - 1));
  const double m = hsl.lightness - c / 2;
  double r = 0, g = 0, b = 0;
  if (h < 1) {
    r = c, g = x;
  } else if (h < 2) {
    r = x, g = c;
  } else if (h < 3) {
    g = c, b = x;
  } else if (h < 4) {
    g = x, b = c;
  } else if (h < 5) {
    r = x, b = c;
  } else {
    // Hue 360 also lands here with x = 0, giving the same red as hue 0.
    r = c, b = x;
  }
  return {hsl.alpha, r + m, g + m, b + m};
}

double relativeLuminance(const RealColor& color) {
  return 0.2126 * linearise(color.red) + 0.7152 * linearise(color.green) + 0.0722 * linearise(color.blue);
}

double contrastRatio(const RealColor& a, const RealColor& b) {
  const double la = relativeLuminance(a);
  const double lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

RealColor legibleOn(const RealColor& color, const RealColor& background, double minRatio,
                    std::optional<RealColor> chosenOn) {
  tk::EngineContext* context = tk::EngineContext::currentOrNull();
  // Without a current engine there is nowhere to keep results, so each call computes afresh.
  if (context == nullptr) return computeLegible(color, background, minRatio, chosenOn);
  auto& entries = context->get<LegibleCache>().entries;
  LegibleKey key{color, background, minRatio, chosenOn};
  if (auto found = entries.find(key); found != entries.end()) return found->second;
  // Emptying before the insertion keeps the map at or below its bound.
  if (entries.size() >= kLegibleCacheBound) entries.clear();
  const RealColor result = computeLegible(color, background, minRatio, chosenOn);
  entries.emplace(std::move(key), result);
  return result;
}

std::size_t legibleCacheSize() {
  tk::EngineContext* context = tk::EngineContext::currentOrNull();
  return context == nullptr ? 0 : context->get<LegibleCache>().entries.size();
}

// Unlike legibleOn it never mirrors the lightness: the search starts at the colour's own, so an
// outline moves only about as far as 3:1 demands.
RealColor boundaryOn(const RealColor& color, const RealColor& surface) {
  auto passes = [&](const RealColor& c) { return contrastRatio(c, surface) >= 3; };
  if (passes(color)) return color;
  const Hsl hsl = toHsl(color);
  const double extreme = towardsWhite(surface) ? 1 : 0;
  const RealColor atExtreme = withLightness(hsl, extreme);
  if (!passes(atExtreme)) return atExtreme;
  return bisectLightness(hsl, passes, hsl.lightness, extreme);
}

double lstar(const RealColor& color) { return lstarOfLuminance(relativeLuminance(color)); }

// Solves contrastRatio for the other luminance. For white, darker, at 4.5: 1.05 / 4.5 - 0.05 =
// 0.183, an L* of about 49.9. A ratio out of reach is clamped to 0 or 100.
double lstarAtContrast(const RealColor& color, bool darker, double ratio) {
  const double y = relativeLuminance(color);
  const double other = darker ? (y + 0.05) / ratio - 0.05 : (y + 0.05) * ratio - 0.05;
  return lstarOfLuminance(std::clamp(other, 0.0, 1.0));
}

RealColor withLstar(const RealColor& color, double targetLstar) {
  const Hsl hsl = toHsl(color);
  auto passes = [targetLstar](const RealColor& c) { return lstar(c) >= targetLstar; };
  // Luminance does not fall as HSL lightness rises, so one crossing is found. The bounds are not
  // tested: a target above 100 gives white, one of 0 or less stops at lightness 1/65536.
  return bisectLightness(hsl, passes, 0, 1);
}

double chroma(const RealColor& color) {
  return std::max({color.red, color.green, color.blue}) - std::min({color.red, color.green, color.blue});
}

// The matrices apply to linear light, hence the linearise step first; alpha is dropped.
Oklab toOklab(const RealColor& color) {
  const double r = linearise(color.red), g = linearise(color.green), b = linearise(color.blue);
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

RealColor fromOklab(const Oklab& lab) {
  const double l = std::pow(lab.l + 0.3963377774 * lab.a + 0.2158037573 * lab.b, 3);
  const double m = std::pow(lab.l - 0.1055613458 * lab.a - 0.0638541728 * lab.b, 3);
  const double s = std::pow(lab.l - 0.0894841775 * lab.a - 1.2914855480 * lab.b, 3);
  auto channel = [](double v) { return std::clamp(encode(v), 0.0, 1.0); };
  return {1, channel(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
          channel(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
          channel(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)};
}

RealColor mixOklab(const RealColor& first, const RealColor& second) {
  const Oklab a = toOklab(first);
  const Oklab b = toOklab(second);
  constexpr double t = 0.15;
  return fromOklab({a.l + (b.l - a.l) * t, a.a + (b.a - a.a) * t, a.b + (b.b - a.b) * t});
}

}  // namespace kestrel::widget_utils
