/*
 * Connects start-up to the toolkit's keyboard, the comm service and the focus manager. The focus
 * records and the trace switch live in the current engine's context, and a flag in each makes a
 * repeated listen or enable do nothing.
 */
#include "kestrel/src/impl/control_services.h"

#include <chrono>
#include <string>

#include "kestrel/src/comm/comm_ws.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/log.h"
#include "toolkit/services/focus.h"
#include "toolkit/services/hardware_keyboard.h"

namespace kestrel {

void KeyDeliveryOrder::install(bool uiThreadOwn) {
  if (!uiThreadOwn) tk::HardwareKeyboard::instance().setDeliverOneTurnLate(true);
}

FocusRequests& FocusRequests::instance() { return tk::EngineContext::current().get<FocusRequests>(); }

void FocusRequests::listen() {
  FocusRequests& self = instance();
  if (self.listening_) return;
  self.listening_ = true;
  // The handler looks the instance up again instead of capturing self, so the message is stored
  // for the engine current at delivery.
  VintraCommService::on(-1, 0, kFocusChannel, [](const TaggedValue& value) -> Pending {
    instance().lastRequest = value;
    return {};
  });
  VintraCommService::on(-1, 0, kFocusHolderChannel, [](const TaggedValue& value) -> Pending {
    instance().lastHolder = value;
    return {};
  });
}

namespace {

struct MenuKeyTraceState {
  bool on = false;
};

}  // namespace

void MenuKeyTrace::enable() {
  MenuKeyTraceState& state = tk::EngineContext::current().get<MenuKeyTraceState>();
  // Without this check a second call would add a second listener and every focus change would be
  // logged twice.
  if (state.on) return;
  state.on = true;
  tk::FocusManager::instance().addListener([] {
    const tk::FocusNode* focus = tk::FocusManager::instance().primaryFocus();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    tk::logLine("[menu-keys] " + std::to_string(ms) + " focus " + (focus ? focus->debugLabel : std::string("none")));
  });
}

bool MenuKeyTrace::enabled() {
  // No state yet, because enable has not run, reads as off.
  const auto* state = tk::EngineContext::current().find<MenuKeyTraceState>();
  return state != nullptr && state->on;
}

}  // namespace kestrel
