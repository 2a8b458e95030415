// The layer of a Table's or Tree's own child controls: the children of the
// composite model that are not editor controls, each at its host bounds.
#pragma once

#include <memory>
#include <vector>

#include "kestrel/src/models/models.h"
#include "toolkit/widgets/framework.h"

namespace kestrel::item_list_children {

// None when no child remains once the editor controls are left out.
tk::WidgetPtr buildChildControlLayer(const std::shared_ptr<VComposite>& model,
                                     const std::vector<std::shared_ptr<VControl>>& editorControls);

}  // namespace kestrel::item_list_children
