// Whether a window is being resized by its edge now: work that a settled
// size makes once (wrapping long text anew) may wait until it ends. The
// app's resize reports set it; the families only read it.
#pragma once

#include "toolkit/foundation/listenable.h"

namespace kestrel {

tk::ValueNotifier<bool>& windowDraggedNotifier();
inline bool windowDragged() { return windowDraggedNotifier().value(); }

}  // namespace kestrel
