#include "toolkit/text/text_style.h"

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
  return r;
}

RenderComparison TextStyle::compareTo(const TextStyle& o) const {
  if (fontFamily != o.fontFamily || fontSize != o.fontSize || fontWeight != o.fontWeight || italic != o.italic ||
      letterSpacing != o.letterSpacing || height != o.height)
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
  return h;
}
