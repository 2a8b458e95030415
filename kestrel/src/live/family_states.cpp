#include "kestrel/src/live/family_states.h"

#include <string>

#include "toolkit/foundation/errors.h"

namespace kestrel {

namespace {

// Set during static initialisation and read-only afterwards; constant
// initialisation makes it empty before any initialiser runs, whatever their
// order.
constinit std::span<const FamilyStateMaker> installed;

}  // namespace

void installFamilyStates(std::span<const FamilyStateMaker> makers) {
  if (makers.size() != kLiveClassCount) {
    throw tk::StateError("The family state table has " + std::to_string(makers.size()) + " makers, not " +
                         std::to_string(kLiveClassCount));
  }
  installed = makers;
}

std::unique_ptr<tk::State> makeFamilyState(LiveClass liveClass) {
  const auto index = static_cast<std::size_t>(liveClass);
  if (index >= installed.size()) {
    throw tk::StateError("No family states: the program does not link the widget factory (kestrel_factory)");
  }
  return installed[index]();
}

}  // namespace kestrel
