#include "kestrel/src/theme/settings/menu_theme_settings.h"

namespace kestrel {
namespace {

constexpr int64_t kAlt = 0x10000;
constexpr int64_t kShift = 0x20000;
constexpr int64_t kCtrl = 0x40000;
constexpr int64_t kCommand = 0x400000;
constexpr int64_t kKeyMask = 0x100FFFF;
constexpr int64_t kKeycodeBit = 0x1000000;

struct KeyName {
  int64_t offset;  // from kKeycodeBit
  const char* name;
};

// SWT's key codes beyond the characters.
constexpr KeyName kKeyNames[] = {
    {1, "Up"},        {2, "Down"},         {3, "Left"},   {4, "Right"},      {5, "Page Up"}, {6, "Page Down"},
    {7, "Home"},      {8, "End"},          {9, "Insert"}, {10, "F1"},        {11, "F2"},     {12, "F3"},
    {13, "F4"},       {14, "F5"},          {15, "F6"},    {16, "F7"},        {17, "F8"},     {18, "F9"},
    {19, "F10"},      {20, "F11"},         {21, "F12"},   {22, "F13"},       {23, "F14"},    {24, "F15"},
    {25, "F16"},      {26, "F17"},         {27, "F18"},   {28, "F19"},       {29, "F20"},    {42, "Num *"},
    {43, "Num +"},    {45, "Num -"},       {46, "Num ."}, {47, "Num /"},     {48, "Num 0"},  {49, "Num 1"},
    {50, "Num 2"},    {51, "Num 3"},       {52, "Num 4"}, {53, "Num 5"},     {54, "Num 6"},  {55, "Num 7"},
    {56, "Num 8"},    {57, "Num 9"},       {61, "Num ="}, {80, "Num Enter"}, {81, "Help"},   {82, "Caps Lock"},
    {83, "Num Lock"}, {84, "Scroll Lock"}, {85, "Pause"}, {86, "Break"},     {87, "Print"},
};

// The capital of a small letter of the Latin, Greek and Cyrillic blocks
// (the keys of the keyboards SWT applications meet); anything else as is.
char32_t capitalOf(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c == 0xFF) return 0x178;
  if (c == 0x131) return U'I';
  if (c == 0x17F) return U'S';
  // Latin Extended-A pairs a capital with the small letter after it.
  const bool pairedOddSmall = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
  const bool pairedEvenSmall = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
  if ((pairedOddSmall && c % 2 == 1) || (pairedEvenSmall && c % 2 == 0)) return c - 1;
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if (c >= 0x3B1 && c <= 0x3CB) return c - 0x20;
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

std::string utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// A character key (below the key-code bit) names itself: a printable code
// point of the basic plane; controls and lone surrogates have no name.
bool namesItself(int64_t key) {
  if (key <= 32 || key > 0xFFFF) return false;
  if (key >= 0x7F && key <= 0x9F) return false;
  return key < 0xD800 || key > 0xDFFF;
}

std::optional<std::string> keyName(int64_t key) {
  switch (key) {
    case 8: return "Backspace";
    case 9: return "Tab";
    case 13: return "Enter";
    case 27: return "Esc";
    case 32: return "Space";
    case 127: return "Del";
    default: break;
  }
  // Letters are capitals; digits, punctuation and other characters are themselves.
  if (namesItself(key)) return utf8Of(capitalOf(static_cast<char32_t>(key)));
  if (key & kKeycodeBit) {
    for (const KeyName& entry : kKeyNames) {
      if (entry.offset == key - kKeycodeBit) return entry.name;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<tk::BorderSide> getMenuPopupSide(const MenuThemeExtension& theme) {
  if (tk::colorAlpha(theme.popupBorderColor) == 0) return std::nullopt;
  return tk::BorderSide{theme.popupBorderColor, theme.popupBorderWidth, tk::BorderStyle::solid};
}

tk::TextStyle getMenuItemTextStyle(const MenuItemThemeExtension& theme, bool enabled) {
  tk::TextStyle style = theme.textStyle;
  style.color = enabled ? theme.textColor : theme.disabledTextColor;
  return style;
}

tk::TextStyle getMenuItemAcceleratorTextStyle(const MenuItemThemeExtension& theme, bool enabled) {
  tk::TextStyle style = theme.acceleratorTextStyle;
  style.color = enabled ? theme.acceleratorColor : theme.disabledTextColor;
  return style;
}

std::string formatAccelerator(int64_t accelerator) {
  if (accelerator == 0) return "";
  std::string text;
  const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : "+") + part; };
  if (accelerator & kCtrl) add("Ctrl");
  if (accelerator & kAlt) add("Alt");
  if (accelerator & kShift) add("Shift");
  if (accelerator & kCommand) add("Super");
  if (const std::optional<std::string> name = keyName(accelerator & kKeyMask)) add(*name);
  return text;
}

}  // namespace kestrel
