// A window's light or dark look on X11: the _GTK_THEME_VARIANT property,
// which window managers and their decorations read. "dark" and "light" are
// fixed; any other theme follows the desktop portal's colour scheme
// (org.freedesktop.appearance), light when no portal answers, and its later
// changes (the portal's SettingChanged signal).
#pragma once

#include <functional>
#include <string>

struct _XDisplay;

namespace quillon {

bool isDark(const std::string& theme);
// Whether `theme` follows the desktop's colour scheme.
bool followsSystem(const std::string& theme);
// Platform thread: `changed` hears each later change of the portal's colour
// scheme (true for dark), on the platform thread, for as long as it answers
// true. Without a session bus nothing changes.
void followSystemAppearance(std::function<bool(bool dark)> changed);
void applyWindowAppearance(_XDisplay* x, unsigned long window, bool dark);

}  // namespace quillon
