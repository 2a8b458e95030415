// What a tab folder tells the tab it builds: whether the tab is selected
// and enabled and, from the custom tab folder only, whether it is
// highlighted or shown as the selection of an inactive folder, and how
// short a compressing strip may make its label (the plain tab folder leaves
// those false and none). Tab content reads the nearest one; outside a tab
// bar there is none.
#pragma once

#include <cstdint>
#include <optional>

#include "toolkit/widgets/framework.h"

namespace kestrel {

struct TabItemContext {
  bool selected = false;
  bool enabled = true;
  // The selected tab of an active folder whose highlighting is enabled.
  bool highlighted = false;
  // The selected tab of a folder whose highlighting is enabled but that is not active.
  bool selectionDimmed = false;
  // None while the strip scrolls instead of compressing.
  std::optional<std::int64_t> minimumCharacters;

  bool operator==(const TabItemContext&) const = default;

  static std::optional<TabItemContext> of(tk::BuildContext& context);
};

class TabItemContextProvider final : public tk::InheritedWidget {
 public:
  TabItemContextProvider(TabItemContext value, tk::WidgetPtr child) : InheritedWidget(std::move(child)), value(value) {}
  // Any field that differs, the minimum length by value.
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    return static_cast<const TabItemContextProvider&>(old).value != value;
  }
  const TabItemContext value;
};

inline std::optional<TabItemContext> TabItemContext::of(tk::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<TabItemContextProvider>();
  if (scope == nullptr) return std::nullopt;
  return scope->value;
}

}  // namespace kestrel
