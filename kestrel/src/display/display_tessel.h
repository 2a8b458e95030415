// The Display root: the root of an engine that shows the SWT Display. It
// holds the Display's shells, pop-ups, tooltips and system menu in the
// registry, applies the host's configuration, sets the host's focus holder,
// serves the host's clipboard (16 read, 17 write, answered on 15), owns the
// traverse gate, sends every key of the window to the host as an event of
// the Display, and lays out the drawn shells: the main shell fills the
// view, the dialog frame's pages lie over their strip, pop-up menus above
// them, then the others float at their bounds, the last modal one of each
// page over a scrim on that page (of no page: on the view), and tooltips
// over all. While a Display root is mounted controls forward no keys of
// their own.
//
// The layout rules are free functions (display_layout) so the choice of
// the main shell reads as the table it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/models/models.h"
#include "toolkit/foundation/listenable.h"

namespace kestrel {

// Registers the clipboard operations of the Display (start-up calls it).
void registerDisplayOps();

class VetoGate;
// The traverse gate of the mounted Display root of that id (null without one).
VetoGate* displayTraverseGate(int64_t displayId);

namespace display_layout {

inline constexpr int64_t kModalMask = 0x38000;  // PRIMARY, APPLICATION, SYSTEM modal
inline constexpr int64_t kResize = 0x10;
inline constexpr int64_t kPausesInput = 4;  // presentation kind of a shell that pauses input
// Larger view sides are taken as this; the layout casts sides to integers.
inline constexpr double kMaxSide = 1 << 24;

// A side of the view as an integer: NaN and negatives give 0, infinity and
// huge values the largest side.
int64_t viewSide(double side);
bool isModal(const VShell& shell);
bool fillsViewport(const VShell& shell, int64_t maxWidth, int64_t maxHeight);
bool isMainShell(const VShell& shell, int64_t maxWidth, int64_t maxHeight);
bool qualifiesAsLoneMain(const VShell& shell, int64_t maxWidth, int64_t maxHeight);

}  // namespace display_layout

}  // namespace kestrel
