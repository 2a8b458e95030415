/*
 * Colour derivation, blending and hashing shared by the theme records. legibleOn keeps hue and
 * saturation and searches lightness alone, going through toHsl and fromHsl and judging each
 * candidate with contrastRatio. Optional colours are reduced to the plain ColorMix call, so both
 * kinds round alike. A Hasher starts from the type name, takes 32-bit values such as those of
 * hashOf, and is closed by finish.
 */
#include "kestrel/src/theme/theme_extensions/theme_record.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace kestrel {

ThemeInputs ThemeInputs::baseline(bool dark) {
  ThemeInputs in;
  in.scheme = dark ? ColorScheme::baselineDark() : ColorScheme::baselineLight();
  in.extension = ColorSchemeExtension::derive(in.scheme);
  in.text = TextTheme::interScale();
  return in;
}

namespace theme_record {
namespace {

// All three lie in 0 to 1; hue is a fraction of a full turn, not degrees.
struct Hsl {
  double h, s, l;
};

Hsl toHsl(tk::Color c) {
  const double r = tk::colorRed(c) / 255.0, g = tk::colorGreen(c) / 255.0, b = tk::colorBlue(c) / 255.0;
  const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
  const double l = (hi + lo) / 2;
  // Greys have no hue, and leaving here keeps d above 0 for the divisions below.
  if (hi == lo) return {0, 0, l};
  const double d = hi - lo;
  const double s = l > 0.5 ? d / (2 - hi - lo) : d / (hi + lo);
  // Counts sixths of a turn from the strongest channel. Pure green gives 0 + 2, so h is 1/3;
  // magenta gives -1 + 6, so h is 5/6. The added 6 keeps hues between blue and red from going
  // negative.
  double h = hi == r ? (g - b) / d + (g < b ? 6 : 0) : hi == g ? (b - r) / d + 2 : (r - g) / d + 4;
  return {h / 6, s, l};
}

tk::Color fromHsl(Hsl v, uint32_t alpha) {
  auto channel = [&](double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
  };
  double r = v.l, g = v.l, b = v.l;
  if (v.s > 0) {
    // For h 0, s 1, l 0.5, q is 1 and p is 0: red reads t = 1/3 and gets 1, green reads 0 and gets
    // 0, blue reads -1/3, wraps to 2/3 and gets 0.
    const double q = v.l < 0.5 ? v.l * (1 + v.s) : v.l + v.s - v.l * v.s;
    const double p = 2 * v.l - q;
    r = channel(p, q, v.h + 1.0 / 3);
    g = channel(p, q, v.h);
    b = channel(p, q, v.h - 1.0 / 3);
  }
  auto byte = [](double x) { return static_cast<uint32_t>(std::clamp(std::lround(x * 255), 0L, 255L)); };
  return tk::colorFromARGB(alpha, byte(r), byte(g), byte(b));
}

}  // namespace

tk::Color over(tk::Color a, tk::Color b) {
  const double aa = tk::colorOpacity(a), ba = tk::colorOpacity(b);
  const double outA = aa + ba * (1 - aa);
  // Both colours are fully transparent; the division by outA below needs this exit.
  if (outA <= 0) return 0;
  auto mixChannel = [&](uint32_t x, uint32_t y) {
    // Channels are weighted by opacity and divided by the total again, so the result is not
    // premultiplied. Black at opacity 0.5 on opaque white gives 255 * 0.5, rounded to 128.
    return static_cast<uint32_t>(std::lround((x * aa + y * ba * (1 - aa)) / outA));
  };
  return tk::colorFromARGB(static_cast<uint32_t>(std::lround(outA * 255)), mixChannel(tk::colorRed(a), tk::colorRed(b)),
                           mixChannel(tk::colorGreen(a), tk::colorGreen(b)),
                           mixChannel(tk::colorBlue(a), tk::colorBlue(b)));
}

// Symmetric in its arguments, from 1 for equal luminance to 21 for black against white: 1.05 /
// 0.05.
double contrastRatio(tk::Color a, tk::Color b) {
  const double la = tk::colorLuminance(a), lb = tk::colorLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Returns a unchanged when it already passes; otherwise the conversion keeps its alpha, hue and
// saturation.
tk::Color legibleOn(tk::Color a, tk::Color b, double ratio) {
  if (contrastRatio(a, b) >= ratio) return a;
  const Hsl start = toHsl(a);
  const uint32_t alpha = tk::colorAlpha(a);
  // Move towards whichever end of the lightness range contrasts more.
  const double end = contrastRatio(fromHsl({start.h, start.s, 1}, alpha), b) >=
                             contrastRatio(fromHsl({start.h, start.s, 0}, alpha), b)
                         ? 1.0
                         : 0.0;
  const tk::Color farthest = fromHsl({start.h, start.s, end}, alpha);
  // Even white or black misses the ratio, so the best reachable colour is returned and callers
  // cannot count on the ratio being met.
  if (contrastRatio(farthest, b) < ratio) return farthest;
  // far always holds a lightness that meets the ratio, while near marks the side that falls short.
  // After 24 halvings the gap is far below one step of an 8-bit channel.
  double near = start.l, far = end;
  for (int i = 0; i < 24; ++i) {
    const double mid = (near + far) / 2;
    (contrastRatio(fromHsl({start.h, start.s, mid}, alpha), b) >= ratio ? far : near) = mid;
  }
  // Returning far rather than the midpoint keeps the result on the side that was tested and
  // passed.
  return fromHsl({start.h, start.s, far}, alpha);
}

tk::Color boundaryOn(tk::Color a, tk::Color b) { return legibleOn(a, b, 3.0); }

tk::Color toggleOnColor(const ColorScheme& s, const ColorSchemeExtension& e) {
  return over(withAlpha(s.primary(), 0.22), e.secondaryPressed);
}

std::optional<tk::Color> lerpValue(const std::optional<tk::Color>& a, const std::optional<tk::Color>& b, double t) {
  return ColorMix(t)(a, b);
}

// With a absent, b 0xFF336699 and t 0.5, the blend runs from 0x00336699 and gives 0x80336699: the
// colour fades in without darkening on the way.
std::optional<tk::Color> ColorMix::operator()(const std::optional<tk::Color>& a,
                                              const std::optional<tk::Color>& b) const {
  if (!a && !b) return std::nullopt;
  // An absent colour blends as the other one made transparent.
  const tk::Color from = a.value_or(tk::colorWithAlpha(b.value_or(0), 0));
  const tk::Color to = b.value_or(tk::colorWithAlpha(from, 0));
  return (*this)(from, to);
}

// Starting from the type name lets records of different types with equal fields hash apart.
Hasher::Hasher(std::string_view typeName) : h_(0x1B873593u & 0x1FFFFFFF) {
  add(static_cast<uint32_t>(std::hash<std::string_view>()(typeName)) & 0x1FFFFFFF);
}

// Works on a copy of the state, so calling it does not disturb the hasher. The masks keep each
// step within 29 bits.
std::size_t Hasher::finish() const {
  uint32_t h = h_;
  h = (h + ((h & 0x3FFFFFF) << 3)) & 0x1FFFFFFF;
  h ^= h >> 11;
  h = (h + ((h & 0x3FFF) << 15)) & 0x1FFFFFFF;
  return h;
}

uint32_t hashOf(double v) {
  const std::size_t h = std::hash<double>()(v == 0 ? 0.0 : v);  // 0.0 and -0.0 are equal
  // Folds the upper half in, since a plain cast would drop it.
  return static_cast<uint32_t>(h ^ (h >> 32));
}
// Absence needs some fixed value; a present colour equal to it merely collides, which a hash
// allows.
uint32_t hashOf(const std::optional<tk::Color>& v) { return v ? *v : 0x0BADC0DEu; }
uint32_t hashOf(const tk::TextStyle& v) {
  const std::size_t h = std::hash<tk::TextStyle>()(v);
  return static_cast<uint32_t>(h ^ (h >> 32));
}
// The factor 31 makes the order count, so insets with left and top swapped normally hash apart.
uint32_t hashOf(const tk::EdgeInsets& v) {
  return ((hashOf(v.left) * 31 + hashOf(v.top)) * 31 + hashOf(v.right)) * 31 + hashOf(v.bottom);
}
uint32_t hashOf(const tk::Offset& v) { return hashOf(v.dx) * 31 + hashOf(v.dy); }
uint32_t hashOf(const std::string& v) {
  const std::size_t h = std::hash<std::string>()(v);
  return static_cast<uint32_t>(h ^ (h >> 32));
}
uint32_t hashOf(const std::optional<std::string>& v) { return v ? hashOf(*v) : 0x0BADC0DEu; }
uint32_t hashOf(const std::vector<double>& v) {
  // Seeding with the length tells an empty list from a short one before any element is added.
  uint32_t h = static_cast<uint32_t>(v.size());
  for (double x : v) h = h * 31 + hashOf(x);
  return h;
}

}  // namespace theme_record
}  // namespace kestrel
