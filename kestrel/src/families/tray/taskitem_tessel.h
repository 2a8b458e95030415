// The placeholder state of SWT's TaskItem (see tray_tessel.h).
#pragma once

#include "kestrel/src/families/tray/tray_tessel.h"

namespace kestrel {

class TaskItemImpl : public NamedPlaceholder<TaskItemSwt, VTaskItem> {
 public:
  TaskItemImpl() : NamedPlaceholder(u"TaskItem") {}
};

}  // namespace kestrel
