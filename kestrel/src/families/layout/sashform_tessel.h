// The SWT SashForm: a plain composite. The host lays out the form's
// children and its sashes (Sash controls of their own), so the form builds
// only its ground and its children at their bounds.
#pragma once

#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/live/live_widgets.h"

namespace kestrel {

class SashFormImpl : public CompositeImplOf<SashFormSwt, VSashForm> {};

}  // namespace kestrel
