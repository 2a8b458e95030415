#include "kestrel/src/menus/menu_key_trace.h"

#include <chrono>

#include "kestrel/src/menus/menu_open_menus.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/log.h"
#include "toolkit/services/focus.h"

namespace kestrel {

namespace {

struct MenuKeyTraceState {
  bool on = false;
  const tk::FocusNode* lastFocus = nullptr;
};

const char* flag(bool value) { return value ? "true" : "false"; }

// Menu focus nodes are labelled after the menu parts that own them.
bool insideMenu(const tk::FocusNode* node) {
  for (; node != nullptr; node = node->parent()) {
    const std::string& label = node->debugLabel;
    if (label.rfind("Menu", 0) == 0 || label.rfind("Cascade", 0) == 0) return true;
  }
  return false;
}

std::string describe(const tk::FocusNode* node) {
  if (node == nullptr) return "none";
  return (node->debugLabel.empty() ? std::string("FocusNode") : node->debugLabel);
}

std::string state() {
  const OpenMenus& menus = OpenMenus::instance();
  const tk::FocusNode* focus = tk::FocusManager::instance().primaryFocus();
  return std::string("[open=") + flag(menus.any()) + " opening=" + flag(menus.opening()) +
         " holding=" + flag(menus.holding()) + " focus=" + describe(focus) + " inMenu=" + flag(insideMenu(focus)) + "]";
}

}  // namespace

void MenuKeyTrace::enable() {
  MenuKeyTraceState& trace = tk::EngineContext::current().get<MenuKeyTraceState>();
  if (trace.on) return;
  trace.on = true;
  tk::FocusManager::instance().addListener([] {
    auto* s = tk::EngineContext::current().find<MenuKeyTraceState>();
    const tk::FocusNode* focus = tk::FocusManager::instance().primaryFocus();
    if (s == nullptr || focus == s->lastFocus) return;
    s->lastFocus = focus;
    const OpenMenus& menus = OpenMenus::instance();
    if (menus.any() || menus.holding()) log([] { return std::string("focus moved"); });
  });
}

bool MenuKeyTrace::enabled() {
  const auto* trace = tk::EngineContext::current().find<MenuKeyTraceState>();
  return trace != nullptr && trace->on;
}

void MenuKeyTrace::log(const std::function<std::string()>& message) {
  if (!enabled()) return;
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  tk::logLine("[menu-keys] " + std::to_string(ms) + " " + message() + " " + state());
}

std::string MenuKeyTrace::key(const tk::KeyEvent& event) {
  const char* kind = event.type == tk::KeyEventType::down ? "down"
                     : event.type == tk::KeyEventType::up ? "up"
                                                          : "repeat";
  const std::string label = event.logicalKey.keyLabel();
  return std::string(kind) + " " + (label.empty() ? std::string("null") : label);
}

}  // namespace kestrel
