// The placeholder state of SWT's TrayItem (see tray_tessel.h).
#pragma once

#include "kestrel/src/families/tray/tray_tessel.h"

namespace kestrel {

class TrayItemImpl : public NamedPlaceholder<TrayItemSwt, VTrayItem> {
 public:
  TrayItemImpl() : NamedPlaceholder(u"TrayItem") {}
};

}  // namespace kestrel
