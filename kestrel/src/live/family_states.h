// The family state that each live widget makes. The live binding sits below
// every family, so a live widget makes its state through a table of makers,
// one per LiveClass, that the widget factory's library (kestrel/src/factory)
// installs while the program loads: a program that links the factory can
// mount every live widget, and the families never become a dependency of
// the layers below them.
//
//   installFamilyStates(makers)  sets the table (kLiveClassCount makers).
//   makeFamilyState(c)           a new state of class c's family; StateError
//                                when no table was installed.
#pragma once

#include <memory>
#include <span>

#include "kestrel/src/live/live_widgets.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

using FamilyStateMaker = std::unique_ptr<tk::State> (*)();

// Called once, from a static initialiser, before any engine runs.
void installFamilyStates(std::span<const FamilyStateMaker> makers);
std::unique_ptr<tk::State> makeFamilyState(LiveClass liveClass);

}  // namespace kestrel
