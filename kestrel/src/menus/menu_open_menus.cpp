/*
 * Holds the keys typed during an opening and lets them go, in order, when the last opening ends.
 * startOpening and the keyboard trigger put tokens in opening_, endOpening takes them out, and
 * once none is left playNextHeld empties held_ from a microtask. Timers end an opening that nobody
 * else ends. The callbacks given to the loop are guarded by life_, so they do nothing once this
 * object has gone.
 */
#include "kestrel/src/menus/menu_open_menus.h"

#include <algorithm>
#include <string>

#include "kestrel/src/menus/menu_key_trace.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/log.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {

OpenMenus& OpenMenus::instance() { return tk::EngineContext::current().get<OpenMenus>(); }

bool OpenMenus::closesOnPress(const tk::PointerEvent& press) {
  const OpenMenus* menus = tk::EngineContext::current().find<OpenMenus>();
  return press.buttons == tk::kPrimaryButton && menus != nullptr && menus->anyOpen();
}

bool OpenMenus::anyOpen() const {
  return std::any_of(controllers_.begin(), controllers_.end(), [](const MenuController* c) { return c->isOpen(); });
}

bool OpenMenus::isOpening(Token menu) const {
  return std::find(opening_.begin(), opening_.end(), menu) != opening_.end();
}

void OpenMenus::startOpening(Token menu, std::function<void()> giveUp) {
  // Unlike endOpening, remove plays nothing, so keys held for the trigger stay held for this menu.
  remove(&keyboardTrigger_);
  if (keyboardTriggerTimer_) keyboardTriggerTimer_->cancel();
  keyboardTriggerTimer_.reset();
  if (!isOpening(menu)) opening_.push_back(menu);
  auto& bound = bounds_[menu];
  if (bound.first) bound.first->cancel();
  bound.second = std::move(giveUp);
  bound.first = tk::Loop::current().startTimer(kShownBound, life_.guard([this, menu] { this->giveUp(menu); }));
}

void OpenMenus::giveUp(Token menu) {
  const auto it = bounds_.find(menu);
  if (it == bounds_.end() || !isOpening(menu)) return;
  // Moved out before the erase, which destroys the map's entry together with the callback in it.
  std::function<void()> giveUp = std::move(it->second.second);
  bounds_.erase(it);
  tk::logLine("[menu] No \"shown\" from Java within " + std::to_string(kShownBound / 1'000'000) +
              " s: the menu stays closed and " + std::to_string(held_.size()) + " held keys go on");
  if (giveUp) giveUp();
  endOpening(menu);
}

void OpenMenus::remove(Token token) {
  std::erase(opening_, token);
  if (const auto it = bounds_.find(token); it != bounds_.end()) {
    if (it->second.first) it->second.first->cancel();
    bounds_.erase(it);
  }
}

void OpenMenus::endOpening(Token menu) {
  if (!isOpening(menu)) return;
  remove(menu);
  if (opening_.empty() && !held_.empty())
    tk::Loop::current().scheduleMicrotask(life_.guard([this] { playNextHeld(); }));
}

void OpenMenus::holdForKeyboardTrigger() {
  if (!isOpening(&keyboardTrigger_)) opening_.push_back(&keyboardTrigger_);
  if (keyboardTriggerTimer_) keyboardTriggerTimer_->cancel();
  keyboardTriggerTimer_ =
      tk::Loop::current().startTimer(kKeyboardTriggerHold, life_.guard([this] { endOpening(&keyboardTrigger_); }));
}

void OpenMenus::dropKeyboardTrigger() {
  if (keyboardTriggerTimer_) keyboardTriggerTimer_->cancel();
  keyboardTriggerTimer_.reset();
  if (!isOpening(&keyboardTrigger_)) return;
  remove(&keyboardTrigger_);
  // While another menu is still opening the held keys stay, since they are meant for it.
  if (opening_.empty()) held_.clear();
}

void OpenMenus::hold(const tk::KeyEvent& event) { held_.push_back({event, KeyModifiers::of(event)}); }

void OpenMenus::playNextHeld() {
  // A new opening stops the playing; its endOpening starts it again with the keys that are left.
  while (!held_.empty() && opening_.empty()) {
    const Held next = held_.front();
    held_.erase(held_.begin());
    const bool toMenu = any();
    MenuKeyTrace::log(
        [&] { return MenuKeyTrace::key(next.event) + (toMenu ? " played to the open menu" : " played to Java"); });
    if (toMenu) {
      tk::HardwareKeyboard::instance().handleKeyMessage(next.event);
      if (held_.empty()) return;
      tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
      // The next key waits for a frame, so that the menu can rebuild and move its focus in
      // between.
      binding.addPostFrameCallback(life_.guard([this](tk::Micros) { playNextHeld(); }));
      binding.scheduleFrame();
      return;
    }
    std::optional<KeyModifiers>& slot = key_mapping::heldKeyModifiers();
    // The key is forwarded later than it was typed, so the modifiers recorded by hold stand in for
    // the present ones. Clear takes them back before the next key, even if the forwarder throws.
    slot = next.modifiers;
    struct Clear {
      std::optional<KeyModifiers>& slot;
      ~Clear() { slot.reset(); }
    } clear{slot};
    if (unheldKeyForwarder) unheldKeyForwarder(next.event);
  }
}

}  // namespace kestrel
