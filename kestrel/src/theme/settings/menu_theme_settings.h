// Getters of menus and menu items, and the text of an SWT accelerator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kestrel/src/theme/records/menu_theme_extension.h"
#include "kestrel/src/theme/records/menuitem_theme_extension.h"
#include "toolkit/painting/decoration.h"

namespace kestrel {

// The border side of every pop-up; none when popupBorderColor is fully
// transparent, so that no transparent line takes up room.
std::optional<tk::BorderSide> getMenuPopupSide(const MenuThemeExtension& theme);
tk::TextStyle getMenuItemTextStyle(const MenuItemThemeExtension& theme, bool enabled);
tk::TextStyle getMenuItemAcceleratorTextStyle(const MenuItemThemeExtension& theme, bool enabled);

// "Ctrl+Shift+S" for an SWT accelerator: modifiers in the order Ctrl, Alt,
// Shift, Super (SWT.COMMAND), then the key's name (UTF-8). Letters are
// capitals (é gives É), any other printable character is itself, function
// keys, keypad and navigation keys have names; a key without a name (a
// control character) leaves the modifiers alone. 0 gives "".
std::string formatAccelerator(int64_t accelerator);

}  // namespace kestrel
