#include "kestrel/src/chrome/window_controls.h"

#include "toolkit/widgets/basic.h"

namespace kestrel {

tk::WidgetPtr WindowControls() { return tk::make<tk::SizedBox>(0.0, 0.0); }

}  // namespace kestrel
