/*
 * Holds the working parts behind the theme records: default inputs, colour derivations, blending
 * of optional colours, and hashing. The contrast helpers mostly convert to the widget_utils colour
 * form and back, while standingOff searches for its own answer. For hashing, a Hasher starts from
 * a type name, takes one 32-bit number per added value from the hashOf overloads, and is closed by
 * finish.
 */
#include "kestrel/src/theme/records/theme_record.h"

#include "kestrel/src/theme/records/widget_utils.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace kestrel {

ThemeInputs ThemeInputs::baseline(bool dark) {
  ThemeInputs in;
  in.scheme = dark ? ColorScheme::baselineDark() : ColorScheme::baselineLight();
  // The extension derives from the scheme, so the scheme has to be set first.
  in.extension = ColorSchemeExtension::derive(in.scheme);
  in.text = TextTheme::interScale();
  return in;
}

namespace theme_record {

tk::Color over(tk::Color a, tk::Color b) {
  const double aa = tk::colorOpacity(a), ba = tk::colorOpacity(b);
  const double outA = aa + ba * (1 - aa);
  // Both colours are fully transparent, and the division by outA below would fail.
  if (outA <= 0) return 0;
  auto mixChannel = [&](uint32_t x, uint32_t y) {
    return static_cast<uint32_t>(std::lround((x * aa + y * ba * (1 - aa)) / outA));
  };
  return tk::colorFromARGB(static_cast<uint32_t>(std::lround(outA * 255)), mixChannel(tk::colorRed(a), tk::colorRed(b)),
                           mixChannel(tk::colorGreen(a), tk::colorGreen(b)),
                           mixChannel(tk::colorBlue(a), tk::colorBlue(b)));
}

double contrastRatio(tk::Color a, tk::Color b) {
  return widget_utils::contrastRatio(widget_utils::fromColor(a), widget_utils::fromColor(b));
}

tk::Color legibleOn(tk::Color a, tk::Color b, double ratio) {
  return widget_utils::toColor(widget_utils::legibleOn(widget_utils::fromColor(a), widget_utils::fromColor(b), ratio));
}

tk::Color boundaryOn(tk::Color a, tk::Color b) {
  return widget_utils::toColor(widget_utils::boundaryOn(widget_utils::fromColor(a), widget_utils::fromColor(b)));
}

tk::Color standingOff(tk::Color a, tk::Color b, double ratio) {
  // The ground is made opaque and a is laid over it, so contrast is measured between two solid
  // colours.
  const tk::Color ground = tk::colorWithAlpha(b, 0xFF);
  const tk::Color from = over(a, ground);
  if (contrastRatio(from, ground) >= ratio) return from;
  const tk::Color far =
      contrastRatio(0xFF000000u, ground) >= contrastRatio(0xFFFFFFFFu, ground) ? 0xFF000000u : 0xFFFFFFFFu;
  // The least mix that reaches the ratio, to 1/64.
  double lo = 0, hi = 1;
  // hi holds a mix that reached the ratio, or 1 if none did. If the least mix is 0.3, six halvings
  // end with hi at 0.3125. Returning hi rather than lo keeps the result on the passing side; if
  // even the far colour falls short, the result stays close to it.
  for (int i = 0; i < 6; ++i) {
    const double mid = (lo + hi) / 2;
    (contrastRatio(mix(from, far, mid), ground) >= ratio ? hi : lo) = mid;
  }
  return mix(from, far, hi);
}

tk::Color toggleOnColor(const ColorScheme& s, const ColorSchemeExtension& e) {
  return over(withAlpha(s.primary(), 0.22), e.secondaryPressed);
}

std::optional<tk::Color> lerpValue(const std::optional<tk::Color>& a, const std::optional<tk::Color>& b, double t) {
  return ColorMix(t)(a, b);
}

std::optional<tk::Color> ColorMix::operator()(const std::optional<tk::Color>& a,
                                              const std::optional<tk::Color>& b) const {
  if (!a && !b) return std::nullopt;
  // An absent colour blends as the other one made transparent.
  const tk::Color from = a.value_or(tk::colorWithAlpha(b.value_or(0), 0));
  // Keeping the channels and dropping just the alpha avoids a fade through black: from absent to
  // 0xFFFF0000 at t 0.5 gives 0x80FF0000.
  const tk::Color to = b.value_or(tk::colorWithAlpha(from, 0));
  return (*this)(from, to);
}

// The type name goes in first, so records of different types with equal fields start from
// different states.
Hasher::Hasher(std::string_view typeName) : h_(0x1B873593u & 0x1FFFFFFF) {
  add(static_cast<uint32_t>(std::hash<std::string_view>()(typeName)) & 0x1FFFFFFF);
}

std::size_t Hasher::finish() const {
  // Works on a copy, so the running state is left as it was.
  uint32_t h = h_;
  h = (h + ((h & 0x3FFFFFF) << 3)) & 0x1FFFFFFF;
  h ^= h >> 11;
  h = (h + ((h & 0x3FFF) << 15)) & 0x1FFFFFFF;
  return h;
}

uint32_t hashOf(double v) {
  const std::size_t h = std::hash<double>()(v == 0 ? 0.0 : v);  // 0.0 and -0.0 are equal
  // Folds the upper half in, so bits from the whole hash count.
  return static_cast<uint32_t>(h ^ (h >> 32));
}
// The fixed marker sets an absent colour apart from a present transparent 0.
uint32_t hashOf(const std::optional<tk::Color>& v) { return v ? *v : 0x0BADC0DEu; }
uint32_t hashOf(const tk::TextStyle& v) {
  const std::size_t h = std::hash<tk::TextStyle>()(v);
  return static_cast<uint32_t>(h ^ (h >> 32));
}
uint32_t hashOf(const tk::EdgeInsets& v) {
  // Multiplying by 31 between sides makes their order count.
  return ((hashOf(v.left) * 31 + hashOf(v.top)) * 31 + hashOf(v.right)) * 31 + hashOf(v.bottom);
}
uint32_t hashOf(const tk::Offset& v) { return hashOf(v.dx) * 31 + hashOf(v.dy); }
uint32_t hashOf(const std::string& v) {
  const std::size_t h = std::hash<std::string>()(v);
  return static_cast<uint32_t>(h ^ (h >> 32));
}
uint32_t hashOf(const std::optional<std::string>& v) { return v ? hashOf(*v) : 0x0BADC0DEu; }
uint32_t hashOf(const std::vector<double>& v) {
  // Starting from the length lets it affect the hash as well as the elements.
  uint32_t h = static_cast<uint32_t>(v.size());
  for (double x : v) h = h * 31 + hashOf(x);
  return h;
}

}  // namespace theme_record
}  // namespace kestrel
