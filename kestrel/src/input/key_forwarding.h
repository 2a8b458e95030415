// Key forwarding: what the two key paths share and the control path itself.
// While a Display root is mounted every key goes to the host as an event of
// the Display (display_tessel); while none is, the focused control forwards
// its own keys as events of its own model (forwardControlKey). A key-up goes
// out only when its key-down did, from whichever control sees it first.
//
// Open drop-down lists may claim keys (the Display then sends nothing), and
// open pop-ups may mark a key-down as one that closes them (sent with doit
// false); both register tests here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "kestrel/src/models/models.h"
#include "toolkit/services/hardware_keyboard.h"

namespace kestrel {

// The number of mounted Display roots of the engine.
int& mountedDisplayRoots();

namespace key_forwarding {

using Sender = std::function<void(const VEvent& event)>;
using KeyTest = std::function<bool(const tk::KeyEvent& event)>;
using TestHandle = std::shared_ptr<const KeyTest>;

void forwardControlKey(const tk::KeyEvent& event, const Sender& sendDown, const Sender& sendUp);

TestHandle addOpenListKeyClaim(KeyTest test);
void removeOpenListKeyClaim(const TestHandle& test);
bool openListClaimsKey(const tk::KeyEvent& event);
TestHandle addOpenPopupEscape(KeyTest test);
void removeOpenPopupEscape(const TestHandle& test);
bool openPopupClosesOnKey(const tk::KeyEvent& event);

}  // namespace key_forwarding

}  // namespace kestrel
