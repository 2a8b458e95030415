#include "kestrel/src/input/key_forwarding.h"

#include <algorithm>

#include "kestrel/src/input/key_edit_order.h"
#include "kestrel/src/input/key_mapping.h"
#include "toolkit/embedder/engine.h"

namespace kestrel {

namespace {

struct KeyForwardingState {
  int mountedDisplayRoots = 0;
  // Events are dispatched one at a time: the serial of the last forwarded
  // one marks it for the controls further up the focus path.
  std::uint64_t forwardedSerial = 0;
  std::set<tk::PhysicalKeyboardKey> forwardedPresses;
  std::vector<key_forwarding::TestHandle> openListKeyClaims;
  std::vector<key_forwarding::TestHandle> openPopupEscapes;
};

KeyForwardingState& forwarding() { return tk::EngineContext::current().get<KeyForwardingState>(); }

bool anyAnswers(const std::vector<key_forwarding::TestHandle>& tests, const tk::KeyEvent& event) {
  // A copy: a test may remove itself.
  const std::vector<key_forwarding::TestHandle> snapshot = tests;
  return std::any_of(snapshot.begin(), snapshot.end(), [&](const auto& test) { return (*test)(event); });
}

}  // namespace

int& mountedDisplayRoots() { return forwarding().mountedDisplayRoots; }

namespace key_forwarding {

void forwardControlKey(const tk::KeyEvent& event, const Sender& sendDown, const Sender& sendUp) {
  KeyForwardingState& state = forwarding();
  if (event.serial != 0 && event.serial == state.forwardedSerial) return;
  state.forwardedSerial = event.serial;
  KeyEditOrder& edits = KeyEditOrder::instance();
  if (event.type != tk::KeyEventType::up) {
    const VEvent ev = key_mapping::mapNewKeyEventToSwt(event);
    if (ev.keyCode.value_or(0) == 0 && ev.character.value_or(0) == 0) return;
    state.forwardedPresses.insert(event.physicalKey);
    edits.forward([sendDown, ev] { sendDown(ev); }, edits.awaitsField(ev.character.value_or(0)));
    return;
  }
  if (state.forwardedPresses.erase(event.physicalKey) == 0) return;
  const VEvent ev = key_mapping::mapNewKeyEventToSwt(event);
  edits.forward([sendUp, ev] { sendUp(ev); }, false);
}

TestHandle addOpenListKeyClaim(KeyTest test) {
  auto handle = std::make_shared<const KeyTest>(std::move(test));
  forwarding().openListKeyClaims.push_back(handle);
  return handle;
}

void removeOpenListKeyClaim(const TestHandle& test) { std::erase(forwarding().openListKeyClaims, test); }

bool openListClaimsKey(const tk::KeyEvent& event) { return anyAnswers(forwarding().openListKeyClaims, event); }

TestHandle addOpenPopupEscape(KeyTest test) {
  auto handle = std::make_shared<const KeyTest>(std::move(test));
  forwarding().openPopupEscapes.push_back(handle);
  return handle;
}

void removeOpenPopupEscape(const TestHandle& test) { std::erase(forwarding().openPopupEscapes, test); }

bool openPopupClosesOnKey(const tk::KeyEvent& event) { return anyAnswers(forwarding().openPopupEscapes, event); }

}  // namespace key_forwarding

}  // namespace kestrel
