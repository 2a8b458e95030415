#include "kestrel/src/theme/settings/text_theme_settings.h"

#include <algorithm>

#include "kestrel/src/theme/settings/enabled_reading.h"

namespace kestrel {
namespace {

constexpr int64_t kReadOnly = 0x8;
constexpr int64_t kSearch = 0x80;
constexpr int64_t kIconCancel = 0x100;
constexpr int64_t kIconSearch = 0x200;
constexpr int64_t kBorder = 0x800;
constexpr int64_t kTransparent = 0x40000000;

bool has(int64_t style, int64_t bits) { return (style & bits) == bits; }

}  // namespace

TextFieldDecoration getInputDecoration(const ColorPlace& place, const VText& model, const TextThemeExtension& theme,
                                       std::function<void()> onClear) {
  const bool enabled = readEnabled(EnabledReading::text, model.enabled);
  const int64_t style = model.style;
  const bool bordered = has(style, kBorder);
  const bool readOnly = model.editable == false || has(style, kReadOnly);
  const bool hasIcon = has(style, kIconSearch) || has(style, kIconCancel);

  TextFieldDecoration d;
  d.enabled = true;
  const double glyph = std::min(theme.fontSize * theme.lineHeightFactor, theme.maxGlyphSize);
  TextFieldGlyph base{glyph, glyph + 4, enabled ? theme.textColor : theme.disabledTextColor, 0, nullptr};
  if (has(style, kSearch | kIconSearch)) d.searchIcon = base;
  if (has(style, kSearch | kIconCancel)) {
    TextFieldGlyph clear = base;
    clear.splashRadius = glyph / 2 + 2;
    if (enabled) clear.onPressed = std::move(onClear);
    d.clearButton = std::move(clear);
  }

  d.contentPadding = bordered ? theme.contentPadding : theme_record::insets(3, 0, 3, 0);
  if (d.searchIcon) d.contentPadding.left = 0;
  if (d.clearButton) d.contentPadding.right = 0;

  d.hint = model.message;
  d.hintColor = theme.hintColor;
  d.fillColor = getBackgroundColor(model.background.get(),
                                   enabled ? theme.backgroundColor : theme.disabledBackgroundColor, &place);
  const bool ownBackground = model.hasOwnBackground.value_or(false);
  if (readOnly && !bordered && !hasIcon) {
    d.filled = paintsAppBackground(&place, model.background.get()) && ownBackground;
  }
  if (has(style, kTransparent)) d.filled = ownBackground;
  if (readOnly) d.hoverColor = tk::colorWithOpacity(theme.backgroundColor, 0);

  const TextFieldOutline shape{std::nullopt, theme.borderRadius, 4};
  d.border = d.enabledBorder = d.focusedBorder = d.disabledBorder = shape;
  if (bordered) {
    d.border.side = d.enabledBorder.side = tk::BorderSide{theme.borderColor, theme.borderWidth};
    d.focusedBorder.side = tk::BorderSide{theme.focusedBorderColor, theme.focusedBorderWidth};
    d.disabledBorder.side = tk::BorderSide{theme.disabledBorderColor, theme.borderWidth};
  }
  return d;
}

tk::TextStyle getTextFieldTextStyle(const ColorPlace& place, const VText& model, const TextThemeExtension& theme) {
  const tk::Color color = readEnabled(EnabledReading::text, model.enabled)
                              ? getForegroundColor(place, theme.textColor, model.foreground.get(),
                                                   theme.minTextContrast, std::nullopt, model.background.get())
                              : theme.disabledTextColor;
  tk::TextStyle style;
  style.fontSize = theme.fontSize;
  style.fontWeight = theme.fontWeight;
  style.letterSpacing = theme.letterSpacing;
  style.height = theme.lineHeightFactor;
  style.fontFamily = theme.fontFamily;
  return getTextStyle(style, model.font.get(), color);
}

}  // namespace kestrel
