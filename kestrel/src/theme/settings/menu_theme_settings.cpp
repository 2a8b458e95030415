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

std::optional<std::string> keyName(int64_t key) {
  if (key >= 'a' && key <= 'z') return std::string(1, static_cast<char>(key - 'a' + 'A'));
  switch (key) {
    case 8: return "Backspace";
    case 9: return "Tab";
    case 13: return "Enter";
    case 27: return "Esc";
    case 32: return "Space";
    case 127: return "Del";
    default: break;
  }
  // Capitals, digits and punctuation name themselves.
  if (key > 32 && key < 127) return std::string(1, static_cast<char>(key));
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
