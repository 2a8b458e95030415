// The menu bar of a BAR Menu: a strip of titles. A title with a cascade
// menu opens it as a drop-down once the host has answered its "Menu/Show"
// with "shown". The host's "activate" (122, on the bar's Menu id) puts the
// bar in keyboard mode: arrows move between titles, a mnemonic letter or
// Arrow Down opens one, Escape, F10 or Alt leave and give the focus back.
// The host's "openMenu" (198, on a title's item id) opens that title.
//
// The shell places it: the strip takes the width it is given and the
// height of MenuBarPlacement (28 without one); the pop-ups it opens go to
// the nearest ControlOverlay above it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "kestrel/src/comm/comm_frame.h"
#include "kestrel/src/models/models.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// What the shell publishes for its menu bar.
class MenuBarPlacement final : public tk::InheritedWidget {
 public:
  MenuBarPlacement(std::optional<double> stripHeight, bool rightAligned, tk::WidgetPtr trailing, tk::WidgetPtr child)
      : InheritedWidget(std::move(child)),
        stripHeight(stripHeight),
        rightAligned(rightAligned),
        trailing(std::move(trailing)) {}
  bool updateShouldNotify(const tk::InheritedWidget& old) const override;
  const std::optional<double> stripHeight;
  const bool rightAligned;
  const tk::WidgetPtr trailing;  // stand-alone tool-bar controls, or none
};

class MenuBar final : public tk::StatefulWidget {
 public:
  MenuBar(std::shared_ptr<VMenu> menu, bool enabled) : menu(std::move(menu)), enabled(enabled) {}
  std::unique_ptr<tk::State> createState() const override;
  const std::shared_ptr<VMenu> menu;
  const bool enabled;
};

// The newest handler of a (type, id, channel) endpoint gets each message;
// an earlier one takes over when the newer is removed.
class LatestHandlers {
 public:
  LatestHandlers(int64_t type, int64_t channel) : type_(type), channel_(channel) {}
  // Answers a handle for remove.
  uint64_t add(int64_t id, std::function<void()> handler);
  void remove(int64_t id, uint64_t handle);
  static LatestHandlers& activators();  // "activate" on Menu ids
  static LatestHandlers& openers();     // "openMenu" on MenuItem ids

 private:
  int64_t type_, channel_;
  struct Entry {
    std::vector<std::pair<uint64_t, std::function<void()>>> handlers;
    ListenToken token;
  };
  std::map<int64_t, Entry> entries_;
  uint64_t next_ = 1;
};

}  // namespace kestrel
