// OpenMenus: the engine's record of the menus that are opening or open, and
// the keys typed meanwhile.
//
// A pop-up opens only once the host has run its Show listeners; from the
// "Menu/Show" until the open menu has the focus its state is "opening", and
// the Display root holds the keys typed in that time instead of sending
// them to the host. When the last opening ends the held keys are played:
// into the open menu one per frame, or to the host all at once when no
// menu opened. The context-menu key and Shift+F10 hold keys for 300 ms
// (the keyboard trigger) so that a menu the host opens at once gets them.
//
// A host that never answers must not leave the keyboard dead: an opening
// gives up after kShownBound (5 s); its owner forgets the pending position
// (a late "shown" then opens nothing) and the held keys go on in order.
//
// MenuController: what a menu owner tells the registry of its pop-up (only
// whether it is open is read here).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "kestrel/src/input/key_mapping.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/gestures/pointer_event.h"
#include "toolkit/services/hardware_keyboard.h"

namespace kestrel {

class MenuController {
 public:
  bool isOpen() const { return open_; }
  void setOpen(bool open) { open_ = open; }

 private:
  bool open_ = false;
};

class OpenMenus {
 public:
  // An opening in progress; menus pass their own state's address.
  using Token = const void*;
  static constexpr tk::Micros kKeyboardTriggerHold = 300'000;
  static constexpr tk::Micros kShownBound = 5'000'000;

  static OpenMenus& instance();

  // giveUp runs when the host has not let the menu open within kShownBound;
  // the opening ends right after it.
  void startOpening(Token menu, std::function<void()> giveUp = nullptr);
  void endOpening(Token menu);
  void holdForKeyboardTrigger();
  void dropKeyboardTrigger();
  void hold(const tk::KeyEvent& event);

  bool holding() const { return !opening_.empty() || !held_.empty(); }
  bool opening() const { return !opening_.empty(); }
  bool isOpening(Token menu) const;
  // An open menu or a menu bar in keyboard mode.
  bool any() const { return !activeBars_.empty() || anyOpen(); }
  bool anyOpen() const;
  // The primary button alone while a menu is open: such a press only closes it.
  static bool closesOnPress(const tk::PointerEvent& press);

  void add(const MenuController* controller) { controllers_.insert(controller); }
  void remove(const MenuController* controller) { controllers_.erase(controller); }
  void addActiveBar(Token bar) { activeBars_.insert(bar); }
  void removeActiveBar(Token bar) { activeBars_.erase(bar); }
  bool isActiveBar(Token bar) const { return activeBars_.count(bar) != 0; }

  // The mounted Display root's way to the host for keys that were held.
  std::function<void(const tk::KeyEvent&)> unheldKeyForwarder;

 private:
  struct Held {
    tk::KeyEvent event;
    KeyModifiers modifiers;
  };
  void remove(Token token);
  void playNextHeld();
  void giveUp(Token menu);

  std::vector<Token> opening_;  // in the order the openings began
  std::map<Token, std::pair<tk::TimerHandle, std::function<void()>>> bounds_;
  const int keyboardTrigger_ = 0;  // its address is the trigger's token
  tk::TimerHandle keyboardTriggerTimer_;
  std::vector<Held> held_;
  std::set<const MenuController*> controllers_;
  std::set<Token> activeBars_;
  tk::Lifetime life_;
};

}  // namespace kestrel
