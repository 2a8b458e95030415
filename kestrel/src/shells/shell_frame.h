// The frame of a floating shell: its content (title row and Decorations
// content, P x S) on a card with the frame's corner radius, a 1 px line
// outside the content (K = 2 counts it on both sides) and the window's
// shadow, as the display theme record paints them.
#pragma once

#include "kestrel/src/models/models.h"
#include "kestrel/src/shells/shell_placement.h"
#include "toolkit/painting/decoration.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {
namespace shell_frame {

// The frame's corner radius: 12 with modern dialogs, 6 without, when the
// border shows and the shell is not a page; 0 otherwise.
double frameRadius(const VShell& shell, bool modernDialogs);
// The decoration of the plain frame.
tk::BoxDecoration frameDecoration(tk::BuildContext& context, const VShell& shell, bool modernDialogs);
// Whether the shell is drawn as a notification card: a kind-5 shell with
// modern dialogs, in a theme with a toast record.
bool isNotificationCard(tk::BuildContext& context, const VShell& shell, bool modernDialogs);
// The size of the decorated frame: (P + K) x (S + K), a card's padding and
// line around P x S for a notification card.
tk::Size frameSize(tk::BuildContext& context, const VShell& shell, bool modernDialogs, const ShellGeometry& g);
// The content inside the decorated frame.
tk::WidgetPtr decorate(tk::BuildContext& context, const VShell& shell, bool modernDialogs, const ShellGeometry& g,
                       tk::WidgetPtr content);

}  // namespace shell_frame
}  // namespace kestrel
