#include "kestrel/src/test_channels/test_registries.h"

#include <unordered_map>

#include "kestrel/src/models/models.h"
#include "toolkit/embedder/engine.h"

namespace kestrel {

namespace {

struct TestTrees {
  std::unordered_map<std::string, TestTreeHandlePtr> handles;
};

TestTrees& trees() { return tk::EngineContext::current().get<TestTrees>(); }

}  // namespace

void registerTestTree(const std::string& identifier, TestTreeHandlePtr handle) {
  trees().handles[identifier] = std::move(handle);
}

void unregisterTestTree(const std::string& identifier, const TestTreeHandlePtr& handle) {
  auto& handles = trees().handles;
  const auto it = handles.find(identifier);
  if (it != handles.end() && it->second == handle) handles.erase(it);
}

TestTreeHandlePtr testTree(const std::string& identifier) {
  const auto& handles = trees().handles;
  const auto it = handles.find(identifier);
  return it == handles.end() ? nullptr : it->second;
}

std::u16string treeItemText(const VTreeItem& item) {
  if (item.text && !item.text->empty()) return *item.text;
  if (item.texts) {
    for (const auto& column : *item.texts) {
      if (column && !column->empty()) return *column;
    }
  }
  return {};
}

tk::WidgetPtr tagSemantics(const VControl&, tk::WidgetPtr built, const std::optional<std::u16string>&) { return built; }

}  // namespace kestrel
