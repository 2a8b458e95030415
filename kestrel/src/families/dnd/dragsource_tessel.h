// The state of SWT's DragSource. The drag itself is the dragged control's
// (dnd_utils.wrapDraggable); the DragSource only keeps its model in the
// tree and shows its name.
#pragma once

#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/live/named_placeholder.h"

namespace kestrel {

class DragSourceImpl : public NamedPlaceholder<DragSourceSwt, VDragSource> {
 public:
  DragSourceImpl() : NamedPlaceholder(u"DragSource") {}
};

}  // namespace kestrel
