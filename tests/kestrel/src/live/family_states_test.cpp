// The live binding links and runs without a single family: a live widget of a
// program that does not link the widget factory cannot make its state and
// says why, and a table of the wrong size is refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kestrel/src/live/family_states.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/models/button.h"
#include "toolkit/foundation/errors.h"

namespace kestrel {
namespace {

TEST(FamilyStates, AreMissingWithoutTheFactoryAndTheErrorNamesIt) {
  if (KESTREL_LINKS_THE_FACTORY) GTEST_SKIP() << "this build's tests link libkestrel.so, which holds the factory";
  const ButtonSwt button(std::make_shared<VButton>(), nullptr);
  try {
    (void)button.createState();
    FAIL() << "a state was made without the factory";
  } catch (const tk::StateError& e) {
    EXPECT_NE(std::string(e.what()).find("kestrel_factory"), std::string::npos) << e.what();
  }
}

TEST(FamilyStates, ATableOfTheWrongSizeIsRefused) {
  const std::vector<FamilyStateMaker> tooFew(kLiveClassCount - 1, nullptr);
  EXPECT_THROW(installFamilyStates(tooFew), tk::StateError);
}

}  // namespace
}  // namespace kestrel
