// Enter left to the shell: a focused push button or tool item does not
// activate itself on Enter or numpad Enter (without Control, Shift, Alt or
// Meta, repeats included); the key stops before the shortcuts and key
// handlers around it and goes on as an ordinary key of the window.
//
//   leaveEnterToTheShell(button)
#pragma once

#include "toolkit/widgets/framework.h"

namespace kestrel {

tk::WidgetPtr leaveEnterToTheShell(tk::WidgetPtr child);

}  // namespace kestrel
