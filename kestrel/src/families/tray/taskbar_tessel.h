// The placeholder state of SWT's TaskBar (see tray_tessel.h).
#pragma once

#include "kestrel/src/families/tray/tray_tessel.h"

namespace kestrel {

class TaskBarImpl : public NamedPlaceholder<TaskBarSwt, VTaskBar> {
 public:
  TaskBarImpl() : NamedPlaceholder(u"TaskBar") {}
};

}  // namespace kestrel
