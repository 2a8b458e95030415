// The per-widget binary operations of every family, registered once per
// comm object however often it is asked.
#pragma once

namespace kestrel {

void registerWidgetOps();

}  // namespace kestrel
