// What the generated theme records share: the inputs of their builders, the
// value kinds of their fields with the interpolation and hash of each kind,
// and the colour and text-style derivations that the defaults in
// schema/themes/records.json are written with.
//
// A record's `lerp` interpolates colours and text styles and takes every
// other field whole from one side (this below t = 0.5, other from 0.5 on and
// for a t that is not a number). Its hash folds the type and every field in
// declaration order with a one-at-a-time combiner on 29 bits.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "kestrel/src/theme/color_scheme.h"
#include "toolkit/painting/color.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/rendering/box_constraints.h"
#include "toolkit/rendering/stack.h"
#include "toolkit/text/paragraph.h"
#include "toolkit/text/text_style.h"
#include "toolkit/widgets/theme_extension.h"

namespace kestrel {

// Everything a builder reads besides the dark flag.
struct ThemeInputs {
  ColorScheme scheme;
  ColorSchemeExtension extension;
  TextTheme text;
  bool focusIndicators = true;  // widget_config.focusIndicators
  bool hoverZoom = true;        // widget_config.hoverZoom
  bool pillTabs = true;         // pill_tab.pillTabs

  // The baseline scheme of the brightness, its extension and the Inter scale.
  static ThemeInputs baseline(bool dark);
};

enum class ThemeCurve { linear, easeInOut };

using Millis = std::chrono::milliseconds;

namespace theme_record {

// --- defaults ---
inline tk::EdgeInsets insets(double left, double top, double right, double bottom) {
  return {left, top, right, bottom};
}
inline tk::TextDecoration decoration(uint8_t lines) { return tk::TextDecoration{lines}; }
inline tk::Color withAlpha(tk::Color c, double alpha) { return tk::colorWithOpacity(c, alpha); }
inline tk::Color mix(tk::Color a, tk::Color b, double t) { return tk::colorLerp(a, b, t); }
// Source-over of a onto b.
tk::Color over(tk::Color a, tk::Color b);
double contrastRatio(tk::Color a, tk::Color b);
// a, or a with its lightness moved until its contrast against b reaches ratio.
tk::Color legibleOn(tk::Color a, tk::Color b, double ratio);
// a when its contrast against b is at least 3, else a moved until it is.
tk::Color boundaryOn(tk::Color a, tk::Color b);
inline tk::Color colorOf(const tk::TextStyle& style, tk::Color fallback) { return style.color.value_or(fallback); }
// The scheme's primary at opacity 0.22 over the extension's secondaryPressed.
tk::Color toggleOnColor(const ColorScheme& s, const ColorSchemeExtension& e);

// A role of the text theme with some attributes replaced.
class Restyle {
 public:
  explicit Restyle(tk::TextStyle style) : style_(std::move(style)) {}
  Restyle& color(tk::Color c) {
    style_.color = c;
    return *this;
  }
  Restyle& size(double v) {
    style_.fontSize = v;
    return *this;
  }
  Restyle& weight(int w) {
    style_.fontWeight = static_cast<tk::FontWeight>(w);
    return *this;
  }
  Restyle& spacing(double v) {
    style_.letterSpacing = v;
    return *this;
  }
  Restyle& height(double v) {
    style_.height = v;
    return *this;
  }
  operator tk::TextStyle() const { return style_; }  // NOLINT: reads as the style it builds

 private:
  tk::TextStyle style_;
};
inline Restyle restyle(const tk::TextStyle& role) { return Restyle(role); }

// --- interpolation ---
// Colour interpolation at one t for many colours: channel by channel in
// 16.16 fixed point, rounded and clamped; a NaN t gives the far colour. One
// frame of a theme change runs it for every colour of every record.
class ColorMix {
 public:
  explicit ColorMix(double t)
      : far_(t != t),
        weight_(far_ ? 0 : static_cast<int64_t>(std::clamp(t, -256.0, 256.0) * 65536.0 + (t < 0 ? -0.5 : 0.5))) {}
  [[gnu::always_inline]] tk::Color operator()(tk::Color a, tk::Color b) const {
    if (a == b || far_) return b;
    return channel(a >> 24, b >> 24) << 24 | channel((a >> 16) & 0xff, (b >> 16) & 0xff) << 16 |
           channel((a >> 8) & 0xff, (b >> 8) & 0xff) << 8 | channel(a & 0xff, b & 0xff);
  }
  std::optional<tk::Color> operator()(const std::optional<tk::Color>& a, const std::optional<tk::Color>& b) const;

 private:
  [[gnu::always_inline]] uint32_t channel(int64_t a, int64_t b) const {
    const int64_t v = (a * 65536 + (b - a) * weight_ + 32768) >> 16;
    return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  bool far_;
  int64_t weight_;
};

inline tk::Color lerpValue(tk::Color a, tk::Color b, double t) { return ColorMix(t)(a, b); }
std::optional<tk::Color> lerpValue(const std::optional<tk::Color>& a, const std::optional<tk::Color>& b, double t);
template <class T>
const T& pick(const T& a, const T& b, double t) {
  return t < 0.5 ? a : b;
}

// --- hashing ---
class Hasher {
 public:
  explicit Hasher(std::string_view typeName);
  void add(uint32_t v) {
    h_ = (h_ + v) & 0x1FFFFFFF;
    h_ = (h_ + ((h_ & 0x7FFFF) << 10)) & 0x1FFFFFFF;
    h_ ^= h_ >> 6;
  }
  std::size_t finish() const;

 private:
  uint32_t h_;
};
uint32_t hashOf(double v);
inline uint32_t hashOf(int64_t v) { return static_cast<uint32_t>(v ^ (v >> 32)); }
inline uint32_t hashOf(bool v) { return v ? 1231 : 1237; }
inline uint32_t hashOf(tk::Color v) { return v; }
uint32_t hashOf(const std::optional<tk::Color>& v);
uint32_t hashOf(const tk::TextStyle& v);
uint32_t hashOf(const tk::EdgeInsets& v);
uint32_t hashOf(const tk::Offset& v);
uint32_t hashOf(const std::string& v);
uint32_t hashOf(const std::optional<std::string>& v);
uint32_t hashOf(const std::vector<double>& v);
inline uint32_t hashOf(Millis v) { return hashOf(static_cast<int64_t>(v.count())); }
inline uint32_t hashOf(tk::TextDecoration v) { return v.lines; }
template <class E>
requires std::is_enum_v<E> uint32_t hashOf(E v) { return static_cast<uint32_t>(v); }

}  // namespace theme_record
}  // namespace kestrel
