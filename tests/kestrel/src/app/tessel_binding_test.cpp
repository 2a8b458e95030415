// The host switches semantics through the accessibility channel.
#include <gtest/gtest.h>

#include "kestrel/src/app/tessel_binding.h"
#include "tests/kestrel/src/comm/engine_fixture.h"
#include "toolkit/services/binary_messenger.h"
#include "toolkit/services/method_channel.h"

namespace kestrel {
namespace {

// host_ speaks from the embedder's side, so its calls reach the handler that the binding installs.
class TesselBindingTest : public EngineTest {
 protected:
  // Sends the switch and drains the loop, so the handle count is settled when this returns.
  void assistive(tk::StandardValue on) {
    auto reply = host_.invokeMethod("assistiveTechnology", std::move(on));
    loop().runUntilIdle();
    ASSERT_TRUE(reply.isComplete());
  }
  tk::MethodChannel host_{TesselWidgetsBinding::kAccessibilityChannel, tk::EngineMessengers::instance().embedder};
};

// Repeating true must not add a second handle, and repeating false must not release one that is no
// longer held: the count goes 1, 0, 0.
TEST_F(TesselBindingTest, HostHoldsAtMostOneHandle) {
  TesselWidgetsBinding::ensureInitialized(false);
  auto& semantics = tk::SemanticsBinding::instance();
  assistive(true);
  assistive(true);
  EXPECT_EQ(semantics.outstandingHandles(), 1);
  assistive(false);
  EXPECT_EQ(semantics.outstandingHandles(), 0);
  assistive(false);
  EXPECT_EQ(semantics.outstandingHandles(), 0);
  assistive(tk::StandardValue());  // anything but true releases
  EXPECT_FALSE(semantics.semanticsEnabled());
}

// With true passed, no binding of this kind exists and the channel has no handler. The reply still
// completes, but it carries an error that get() throws, and no handle is taken.
TEST_F(TesselBindingTest, FollowingThePlatformLeavesTheChannelUnhandled) {
  TesselWidgetsBinding::ensureInitialized(true);
  EXPECT_EQ(TesselWidgetsBinding::instanceOrNull(), nullptr);
  auto reply = host_.invokeMethod("assistiveTechnology", true);
  loop().runUntilIdle();
  ASSERT_TRUE(reply.isComplete());
  EXPECT_THROW(reply.get(), tk::MissingPluginException);
  EXPECT_EQ(tk::SemanticsBinding::instance().outstandingHandles(), 0);
}

}  // namespace
}  // namespace kestrel
