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

#include "kestrel/src/theme/records/color_scheme.h"
#include "kestrel/src/theme/records/color_scheme_extension.h"
#include "kestrel/src/theme/records/theme_record_ops.h"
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
// a (opaque) when its contrast against b is at least ratio, else a mixed
// towards black on a light b (white on a dark one) just far enough to reach it.
tk::Color standingOff(tk::Color a, tk::Color b, double ratio);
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

}  // namespace theme_record
}  // namespace kestrel
