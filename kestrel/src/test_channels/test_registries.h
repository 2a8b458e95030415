// Hooks through which widget families let tests find and drive their parts:
// the tree test registry (each live Tree registers a handle that lists and
// expands its items), the text rule for tree items shared with the tree's
// type-ahead search, and the test anchor that controls pass their
// outermost built element through.
//
// Identifiers are the SWT class name, "/" and the id in decimal ("Tree/7").
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/comm/tagged_values.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class VControl;
class VTreeItem;

// Supplied by a tree's implementation state.
struct TestTreeHandle {
  // One map per item, depth-first pre-order, every level: "treeIdentifier",
  // "identifier", "parentIdentifier", "text", "level", "expanded", "visible".
  std::function<std::vector<TaggedMap>()> items;
  // False when no item has the identifier; else true, after asking the host
  // to expand the item when it is collapsed.
  std::function<bool(const std::string& itemIdentifier)> expand;
};
using TestTreeHandlePtr = std::shared_ptr<const TestTreeHandle>;

// Stores the handle under the identifier, replacing any stored there.
void registerTestTree(const std::string& identifier, TestTreeHandlePtr handle);
// Removes the entry only when it holds this very handle, so that a newer
// tree with the same identifier keeps its registration.
void unregisterTestTree(const std::string& identifier, const TestTreeHandlePtr& handle);
// The handle stored under the identifier, null when none.
TestTreeHandlePtr testTree(const std::string& identifier);

// The item's text when not empty, else its first non-empty column text, else "".
std::u16string treeItemText(const VTreeItem& item);

// Returns the built element unchanged; controls pass their outermost element here.
tk::WidgetPtr tagSemantics(const VControl& model, tk::WidgetPtr built,
                           const std::optional<std::u16string>& id = std::nullopt);

}  // namespace kestrel
