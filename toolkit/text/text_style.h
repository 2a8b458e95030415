// TextStyle: the look of a run of text. Unset fields inherit from the
// enclosing span (and finally from the paragraph's defaults).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "toolkit/painting/color.h"

namespace tk {

enum class FontWeight : int {
  w100 = 100,
  w200 = 200,
  w300 = 300,
  w400 = 400,
  w500 = 500,
  w600 = 600,
  w700 = 700,
  w800 = 800,
  w900 = 900,
  normal = 400,
  bold = 700
};

// Bit set of decoration lines.
struct TextDecoration {
  static constexpr uint8_t none = 0, underline = 1, overline = 2, lineThrough = 4;
  uint8_t lines = none;
  bool operator==(const TextDecoration&) const = default;
};

// How decoration lines are drawn.
enum class TextDecorationStyle { solid, doubleLine, wavy };

// How two styles differ, from least to most work for a painter.
enum class RenderComparison { identical, metadata, paint, layout };

struct TextStyle {
  std::optional<std::string> fontFamily;
  std::optional<double> fontSize;  // logical pixels
  std::optional<FontWeight> fontWeight;
  std::optional<bool> italic;
  std::optional<Color> color;
  std::optional<Color> backgroundColor;
  std::optional<double> letterSpacing;  // logical pixels added after each character
  std::optional<TextDecoration> decoration;
  std::optional<Color> decorationColor;
  std::optional<TextDecorationStyle> decorationStyle;
  // Line height as a multiple of the font size.
  std::optional<double> height;
  // Digits of one width (the font's tabular figures), for counters.
  std::optional<bool> tabularFigures;

  // This style with every field that `other` sets replaced by other's.
  TextStyle merge(const TextStyle& other) const;
  RenderComparison compareTo(const TextStyle& other) const;
  bool operator==(const TextStyle&) const = default;
};

// The style the fraction t of the way from a to b: colours, sizes, letter
// spacing and line height move smoothly where both styles set them, weights
// step through the nine weights, everything else switches at t = 0.5.
TextStyle lerpTextStyle(const TextStyle& a, const TextStyle& b, double t);
// The same with the result written over a.
void lerpTextStyleInPlace(TextStyle& a, const TextStyle& b, double t);

}  // namespace tk

template <>
struct std::hash<tk::TextStyle> {
  std::size_t operator()(const tk::TextStyle& s) const noexcept;
};
