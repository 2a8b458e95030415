// Where the enclosing window's area lies in display (host) coordinates. A
// host position p lies at p - origin in the area, and an area position q is
// q + origin for the host. Published by the Display root and by every main
// shell (its own bounds' x and y).
#pragma once

#include "toolkit/painting/geometry.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class WindowOriginScope final : public tk::InheritedWidget {
 public:
  WindowOriginScope(tk::Offset origin, tk::WidgetPtr child) : InheritedWidget(std::move(child)), origin(origin) {}
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    return static_cast<const WindowOriginScope&>(old).origin != origin;
  }
  // The nearest scope's origin, (0, 0) without one.
  static tk::Offset of(tk::BuildContext& context) {
    const auto* scope = context.dependOnInheritedWidgetOfExactType<WindowOriginScope>();
    return scope == nullptr ? tk::Offset{} : scope->origin;
  }
  const tk::Offset origin;
};

}  // namespace kestrel
