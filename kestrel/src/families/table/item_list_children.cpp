/*
 * Copies the composite's non-editor children into a fresh composite and lays that out over the
 * whole area, leaving the model's own child list untouched.
 */
#include "kestrel/src/families/table/item_list_children.h"

#include <unordered_set>

#include "kestrel/src/controls/composite_tessel.h"
#include "toolkit/widgets/basic.h"

namespace kestrel::item_list_children {

tk::WidgetPtr buildChildControlLayer(const std::shared_ptr<VComposite>& model,
                                     const std::vector<std::shared_ptr<VControl>>& editorControls) {
  if (!model || !model->children || model->children->empty()) return nullptr;
  std::unordered_set<std::int64_t> editorIds;
  for (const auto& control : editorControls) {
    if (control) editorIds.insert(control->id);
  }
  // Keeps the model's id and enabled state, so the layer stands for the same composite with fewer
  // children.
  auto remaining = std::make_shared<VComposite>();
  remaining->id = model->id;
  remaining->enabled = model->enabled;
  remaining->children.emplace();
  for (const auto& child : *model->children) {
    // Matched by id, not by pointer, so an editor control held as another object with the same id
    // is left out too.
    if (child && !editorIds.contains(child->id)) remaining->children->push_back(child);
  }
  if (remaining->children->empty()) return nullptr;
  return tk::Positioned::fill(tk::make<NoLayout>(std::move(remaining)));
}

}  // namespace kestrel::item_list_children
