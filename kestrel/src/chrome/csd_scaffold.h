// The decorations the renderer draws around a window's content, by the
// configured placement and look: the overlay title strip or floating window
// controls, invisible resize handles on the edges and thin border lines.
// CsdDragView is the area that moves the window when dragged and maximizes
// or restores it on a double click; the overlay strip, the main tool bar
// and the main shell's decorations strip use it. (The strip's height,
// csdContentInsetTop, lives with the configuration, which start-up reads.)
#pragma once

#include "toolkit/widgets/framework.h"

namespace kestrel {

// The decorated scaffold around a window's content.
tk::WidgetPtr CsdShell(tk::WidgetPtr content);

// Watches the pointer over its area and lets every event through.
tk::WidgetPtr CsdDragView();

}  // namespace kestrel
