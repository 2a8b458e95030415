// The records of a theme by name, in the order the theme holds them, and
// the order every composed theme holds: the shared roles, then the 40
// families.
#pragma once

#include <string_view>
#include <vector>

#include "kestrel/src/theme/core/theme_core.h"

namespace kestrel::testing {

// Turns a theme's extension set into a plain list of names, so that a test can compare the whole
// order with the expected list in one step. Names are collected in the order the set reports them
// and duplicates are kept, so a missing, repeated or moved record makes the two lists differ.
inline std::vector<std::string_view> recordOrder(const ThemeData& theme) {
  std::vector<std::string_view> names;
  for (const tk::ThemeExtensionPtr& record : theme.extensions.inOrder()) names.push_back(themeRecordName(*record));
  return names;
}

// Holds 41 names, and position matters: a new family has to be entered at the place where the
// theme holds it, not simply at the end. Being inline, the list is one object however many tests
// include it.
inline const std::vector<std::string_view> kComposedOrder{
    "ColorSchemeExtension",      "ButtonThemeExtension",       "LabelThemeExtension",
    "TextThemeExtension",        "TabFolderThemeExtension",    "TabItemThemeExtension",
    "TreeThemeExtension",        "CTabFolderThemeExtension",   "CTabItemThemeExtension",
    "ToolBarThemeExtension",     "ToolItemThemeExtension",     "TableThemeExtension",
    "ComboThemeExtension",       "CComboThemeExtension",       "ProgressBarThemeExtension",
    "ListThemeExtension",        "CLabelThemeExtension",       "LinkThemeExtension",
    "GroupThemeExtension",       "ExpandBarThemeExtension",    "ExpandItemThemeExtension",
    "SliderThemeExtension",      "SpinnerThemeExtension",      "ScrolledCompositeThemeExtension",
    "CompositeThemeExtension",   "ScaleThemeExtension",        "MenuThemeExtension",
    "MenuItemThemeExtension",    "CoolBarThemeExtension",      "CoolItemThemeExtension",
    "TooltipThemeExtension",     "ToastThemeExtension",        "SashThemeExtension",
    "ViewRailsThemeExtension",   "CanvasThemeExtension",       "StyledTextThemeExtension",
    "DisplayThemeExtension",     "ScalingScaleThemeExtension", "MessageBoxThemeExtension",
    "ColorDialogThemeExtension", "FileDialogThemeExtension"};

}  // namespace kestrel::testing
