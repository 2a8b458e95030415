// Getters of the Text family: the decoration every text field is drawn in
// and the style of the edited text.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "kestrel/src/models/text.h"
#include "kestrel/src/theme/records/text_theme_extension.h"
#include "kestrel/src/theme/settings/host_look.h"
#include "toolkit/painting/decoration.h"

namespace kestrel {

// A glyph beside the text: a magnifier before it, a clear button after it.
struct TextFieldGlyph {
  double size = 0;      // the glyph itself
  double boxWidth = 0;  // the box it sits in, any height
  tk::Color color = 0;
  double splashRadius = 0;          // clear button only
  std::function<void()> onPressed;  // clear button while enabled; none otherwise
};

// The outline of one state of the field; sides lie inside its edge.
struct TextFieldOutline {
  std::optional<tk::BorderSide> side;  // none: the shape without a line
  double radius = 4;
  double gap = 4;  // around a floating label
};

struct TextFieldDecoration {
  bool enabled = true;
  std::optional<TextFieldGlyph> searchIcon;
  std::optional<TextFieldGlyph> clearButton;
  tk::EdgeInsets contentPadding;
  std::optional<std::u16string> hint;
  tk::Color hintColor = 0;
  std::u16string counterText;  // always empty: no counter
  bool dense = true;
  bool filled = true;
  tk::Color fillColor = 0;
  std::optional<tk::Color> hoverColor;  // none: the toolkit's own
  TextFieldOutline border;              // the default one
  TextFieldOutline enabledBorder;
  TextFieldOutline focusedBorder;
  TextFieldOutline disabledBorder;
};

TextFieldDecoration getInputDecoration(const ColorPlace& place, const VText& model, const TextThemeExtension& theme,
                                       std::function<void()> onClear);
tk::TextStyle getTextFieldTextStyle(const ColorPlace& place, const VText& model, const TextThemeExtension& theme);

}  // namespace kestrel
