// What a tab folder tells the tab it builds: whether the tab is selected,
// enabled and highlighted, and how short a compressing strip may make its
// label. Tab content reads the nearest one; outside a tab bar there is none.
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
  bool selectedInactive = false;
  // None while the strip scrolls instead of compressing.
  std::optional<std::int64_t> minimumCharacters;

  bool operator==(const TabItemContext&) const = default;

  static std::optional<TabItemContext> of(tk::BuildContext& context);
};

class TabItemContextProvider final : public tk::InheritedWidget {
 public:
  TabItemContextProvider(TabItemContext value, tk::WidgetPtr child) : InheritedWidget(std::move(child)), value(value) {}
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
