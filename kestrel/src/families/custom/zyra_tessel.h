// The Zyra widget: a composite named "ZyraWidget" that behaves exactly
// like a plain SWT Composite.
#pragma once

#include "kestrel/src/controls/composite_tessel.h"

namespace kestrel {

class ZyraWidgetImpl final : public CompositeImpl {};

}  // namespace kestrel
