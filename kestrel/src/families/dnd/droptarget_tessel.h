// The state of SWT's DropTarget. The negotiation with the host is the
// target control's (dnd_utils.wrapDropTarget); the DropTarget only keeps
// its model in the tree and shows its name.
#pragma once

#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/live/named_placeholder.h"

namespace kestrel {

class DropTargetImpl : public NamedPlaceholder<DropTargetSwt, VDropTarget> {
 public:
  DropTargetImpl() : NamedPlaceholder(u"DropTarget") {}
};

}  // namespace kestrel
