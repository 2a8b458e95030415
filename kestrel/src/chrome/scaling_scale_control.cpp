#include "kestrel/src/chrome/scaling_scale_control.h"

#include "toolkit/widgets/basic.h"

namespace kestrel {

tk::WidgetPtr ScalingScaleControl() { return tk::make<tk::SizedBox>(0.0, 0.0); }

}  // namespace kestrel
