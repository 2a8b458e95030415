// The "swt.tessel.wire" message end to end: the test host sends it over a
// real socket, the registry holds the models it describes and asks for the
// widgets it could not apply on "swt.tessel.widget.refresh".
#include <gtest/gtest.h>

#include "kestrel/src/app/main.h"
#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/models/models.h"
#include "kestrel/src/registry/v_registry.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/comm/engine_fixture.h"
#include "tests/kestrel/src/comm/refresh_frames.h"
#include "tests/kestrel/src/registry/wire_model_message.h"

namespace kestrel {
namespace {

using testing::RecordBytes;
using testing::WireMessage;

constexpr int64_t kButton = type::kButton, kComposite = type::kComposite;

class WireModelEndToEnd : public EngineTest {
 protected:
  // The handlers as the renderer's entry registers them: a port alone
  // registers them and starts nothing else.
  WireModelEndToEnd() : EngineTest(tk::ClockMode::real), host(loop()) {
    started = main({std::to_string(host.port())});
    EXPECT_TRUE(host.waitUntil([] { return VintraCommService::firstOpen().isComplete(); }));
  }
  void TearDown() override {
    testing::expectNoOtherRefreshRequests(host, expectedRefreshes);
    EngineTest::TearDown();
  }

  testhost::TestHost host;
  tk::Future<void> started;
  std::vector<int64_t> expectedRefreshes;
};

TEST_F(WireModelEndToEnd, TheRegistryHoldsWhatTheHostDescribes) {
  RecordBytes children;
  children.field(1025).varint(3).ref(3).ref(17);
  const auto message = WireMessage()
                           .whole(kComposite, 1, 1, children)
                           .whole(kButton, 3, 1, RecordBytes().field(325).string("OK"))
                           .whole(kButton, 17, 1)
                           .bytes();
  host.send(testhost::frameOn(VRegistry::kWireChannel, message));
  VRegistry& registry = VRegistry::instance();
  ASSERT_TRUE(testing::bootTraceBarrier(host));
  ASSERT_TRUE(registry.valueAt(WidgetKey::of(kButton, 17)));
  const auto composite = std::dynamic_pointer_cast<VComposite>(registry.valueAt(WidgetKey::of(kComposite, 1)));
  ASSERT_TRUE(composite && composite->children);
  EXPECT_EQ(composite->children->size(), 2u);
  EXPECT_EQ(std::dynamic_pointer_cast<VButton>((*composite->children)[0])->text, u"OK");

  // A change whose base is not the applied version (3): the host is asked for widget 17.
  host.send(testhost::frameOn(VRegistry::kWireChannel, WireMessage().change(kButton, 17, 9, 2).bytes()));
  ASSERT_TRUE(host.waitUntil([&] { return !testhost::framesOn(host, VRegistry::kRefreshChannel).empty(); }));
  EXPECT_EQ(host.received().back(), hex("C6 03 05 31 37"));
  expectedRefreshes = {17};
  EXPECT_EQ(takeRefreshes(), expectedRefreshes);
}

}  // namespace
}  // namespace kestrel
