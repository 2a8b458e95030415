// The caption buttons of a window in the look that csd_os picks: mac
// traffic lights, Windows-style buttons or GNOME-style round buttons. Each
// runs a window function for the window of the surrounding scope; a full
// screen window shows none.
#pragma once

#include "toolkit/widgets/framework.h"

namespace kestrel {

enum class WindowGlyph { minimize, maximize, restore, close };

tk::WidgetPtr WindowControls();

}  // namespace kestrel
