// The UI zoom control of the optional controls row: a percent field between
// a decrease and an increase button, in steps of 5 between 50 and 200 %,
// that sets the user's application scale.
#pragma once

#include "toolkit/widgets/framework.h"

namespace kestrel {

tk::WidgetPtr ScalingScaleControl();

}  // namespace kestrel
