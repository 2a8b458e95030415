// SWT's Tray, TrayItem, TaskBar and TaskItem have nothing to show in the
// drawn interface; their states keep the models in the tree and show their
// class name as a plain label (NamedPlaceholder).
#pragma once

#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/live/named_placeholder.h"

namespace kestrel {

class TrayImpl : public NamedPlaceholder<TraySwt, VTray> {
 public:
  TrayImpl() : NamedPlaceholder(u"Tray") {}
};

}  // namespace kestrel
