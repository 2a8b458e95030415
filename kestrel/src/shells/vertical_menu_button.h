// The menu button of a shell whose menu bar is not a horizontal bar: one
// icon that drops down a vertical menu of the menu-bar items (a cascade
// row opens its submenu to the side). The host's "activate" (122) on the
// bar and "openMenu" (198) on a bar item reach the button that shows.
//
// Three places hold one: the leading and trailing ends of the shell's top
// bar, and the status bar's left end while the shell puts its menu bar
// there. At most one of them shows for a shell; the others are empty.
//
//   VerticalMenuButton::shows(data, leading, inStatusBar)
#pragma once

#include <memory>

#include "toolkit/widgets/framework.h"

namespace kestrel {

class DecorationsMenuData;

class VerticalMenuButton final : public tk::StatefulWidget {
 public:
  VerticalMenuButton(bool leading, bool inStatusBar) : leading(leading), inStatusBar(inStatusBar) {}
  std::unique_ptr<tk::State> createState() const override;
  // Whether this button shows under the shell's menu-bar data.
  static bool shows(const DecorationsMenuData* data, bool leading, bool inStatusBar);
  const bool leading;
  const bool inStatusBar;
};

}  // namespace kestrel
