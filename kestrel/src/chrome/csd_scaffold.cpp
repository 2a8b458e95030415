#include "kestrel/src/chrome/csd_scaffold.h"

#include "toolkit/widgets/basic.h"

namespace kestrel {

tk::WidgetPtr CsdShell(tk::WidgetPtr content) { return content; }

tk::WidgetPtr CsdDragView() { return tk::make<tk::SizedBox>(0.0, 0.0); }

}  // namespace kestrel
