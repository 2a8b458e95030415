#include "toolkit/text/text_style.h"

#include <algorithm>
#include <cmath>

#include "toolkit/text/inline_span.h"

namespace tk {

TextStyle TextStyle::merge(const TextStyle& o) const {
  TextStyle r = *this;
  auto take = [](auto& field, const auto& other) {
    if (other) field = other;
  };
  take(r.fontFamily, o.fontFamily);
  take(r.fontSize, o.fontSize);
  take(r.fontWeight, o.fontWeight);
  take(r.italic, o.italic);
  take(r.color, o.color);
  take(r.backgroundColor, o.backgroundColor);
  take(r.letterSpacing, o.letterSpacing);
  take(r.decoration, o.decoration);
  take(r.decorationColor, o.decorationColor);
  take(r.height, o.height);
  take(r.tabularFigures, o.tabularFigures);
  return r;
}

RenderComparison TextStyle::compareTo(const TextStyle& o) const {
  if (fontFamily != o.fontFamily || fontSize != o.fontSize || fontWeight != o.fontWeight || italic != o.italic ||
      letterSpacing != o.letterSpacing || height != o.height || tabularFigures != o.tabularFigures)
    return RenderComparison::layout;
  if (color != o.color || backgroundColor != o.backgroundColor || decoration != o.decoration ||
      decorationColor != o.decorationColor)
    return RenderComparison::paint;
  return RenderComparison::identical;
}

std::u16string InlineSpan::toPlainText() const {
  std::u16string out = placeholder ? std::u16string(1, u'\uFFFC') : text;
  for (const InlineSpan& c : children) out += c.toPlainText();
  return out;
}

namespace {

void lerpNumber(std::optional<double>& out, const std::optional<double>& a, const std::optional<double>& b, double t) {
  if (a && b && *a != *b) out = *a + (*b - *a) * t;
}

// An absent colour blends as the other colour made transparent.
void lerpOptionalColor(std::optional<Color>& out, const std::optional<Color>& a, const std::optional<Color>& b,
                       double t) {
  if (a == b || t != t) return;
  const Color from = a.value_or(colorWithAlpha(b.value_or(0), 0));
  const Color to = b.value_or(colorWithAlpha(from, 0));
  out = colorLerp(from, to, t);
}

void lerpWeight(std::optional<FontWeight>& out, const std::optional<FontWeight>& a, const std::optional<FontWeight>& b,
                double t) {
  if (!a || !b || *a == *b || t != t) return;
  const double index = static_cast<int>(*a) / 100 + (static_cast<int>(*b) / 100 - static_cast<int>(*a) / 100) * t;
  out = static_cast<FontWeight>(std::clamp<long>(std::lround(index), 1, 9) * 100);
}

}  // namespace

void lerpTextStyleInPlace(TextStyle& style, const TextStyle& b, double t) {
  if (style == b) return;
  if (t != t) {  // a NaN t counts as the far side
    style = b;
    return;
  }
  const TextStyle::Blended a = style.blended();
  // What does not blend comes whole from the nearer side.
  if (!(t < 0.5)) {
    style.fontFamily = b.fontFamily;
    style.italic = b.italic;
    style.decoration = b.decoration;
    style.tabularFigures = b.tabularFigures;
    style.fontSize = b.fontSize;
    style.fontWeight = b.fontWeight;
    style.color = b.color;
    style.backgroundColor = b.backgroundColor;
    style.letterSpacing = b.letterSpacing;
    style.decorationColor = b.decorationColor;
    style.height = b.height;
  }
  lerpNumber(style.fontSize, a.fontSize, b.fontSize, t);
  lerpWeight(style.fontWeight, a.fontWeight, b.fontWeight, t);
  lerpOptionalColor(style.color, a.color, b.color, t);
  lerpOptionalColor(style.backgroundColor, a.backgroundColor, b.backgroundColor, t);
  lerpNumber(style.letterSpacing, a.letterSpacing, b.letterSpacing, t);
  lerpOptionalColor(style.decorationColor, a.decorationColor, b.decorationColor, t);
  lerpNumber(style.height, a.height, b.height, t);
}

TextStyle lerpTextStyle(const TextStyle& a, const TextStyle& b, double t) {
  TextStyle r = a;
  lerpTextStyleInPlace(r, b, t);
  return r;
}

}  // namespace tk

std::size_t std::hash<tk::TextStyle>::operator()(const tk::TextStyle& s) const noexcept {
  std::size_t h = 0;
  auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  auto opt = [&mix](const auto& o, auto f) { mix(o ? f(*o) + 1 : 0); };
  opt(s.fontFamily, [](const std::string& v) { return std::hash<std::string>()(v); });
  opt(s.fontSize, [](double v) { return std::hash<double>()(v); });
  opt(s.fontWeight, [](tk::FontWeight v) { return static_cast<std::size_t>(v); });
  opt(s.italic, [](bool v) { return static_cast<std::size_t>(v); });
  opt(s.color, [](uint32_t v) { return static_cast<std::size_t>(v); });
  opt(s.backgroundColor, [](uint32_t v) { return static_cast<std::size_t>(v); });
  opt(s.letterSpacing, [](double v) { return std::hash<double>()(v); });
  opt(s.decoration, [](tk::TextDecoration v) { return static_cast<std::size_t>(v.lines); });
  opt(s.decorationColor, [](uint32_t v) { return static_cast<std::size_t>(v); });
  opt(s.height, [](double v) { return std::hash<double>()(v); });
  opt(s.tabularFigures, [](bool v) { return static_cast<std::size_t>(v); });
  return h;
}
