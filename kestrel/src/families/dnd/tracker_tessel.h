// The state of SWT's Tracker. Tracking is the engine's TrackerSession,
// opened through the Shell; the Tracker only keeps its model in the tree
// and shows its name.
#pragma once

#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/live/named_placeholder.h"

namespace kestrel {

class TrackerImpl : public NamedPlaceholder<TrackerSwt, VTracker> {
 public:
  TrackerImpl() : NamedPlaceholder(u"Tracker") {}
};

}  // namespace kestrel
