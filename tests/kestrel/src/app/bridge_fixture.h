// An engine connected to the loopback test host, for the bridges' end-to-end
// tests: the host's view of every frame the renderer sent, batches unpacked.
// A test ends with no refresh request on the wire.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/test_channels/test_harness.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/comm/engine_fixture.h"
#include "tests/kestrel/src/comm/refresh_frames.h"

namespace kestrel {

class BridgeHostTest : public EngineTest {
 protected:
  BridgeHostTest() : EngineTest(tk::ClockMode::real), host(loop()) {
    VintraCommService::setPort(host.port());
    test_harness::registerTestQueryChannel();  // for the barrier
  }
  // The engine's state ends while the engine is current, as on its UI thread.
  ~BridgeHostTest() override { engine_.context().clear(); }
  void TearDown() override {
    testing::expectNoOtherRefreshRequests(host);
    EngineTest::TearDown();
  }

  void waitOpen() {
    ASSERT_TRUE(host.waitUntil([] { return VintraCommService::firstOpen().isComplete(); }));
  }

  std::vector<testhost::Frame> frames() const { return testhost::framesOf(host); }
  std::vector<testhost::Frame> framesOn(std::int64_t channel) const { return testhost::framesOn(host, channel); }
  // Waits for the nth frame (1-based) on a channel.
  std::optional<testhost::Frame> awaitFrame(std::int64_t channel, std::size_t n = 1) {
    if (!host.waitUntil([&] { return framesOn(channel).size() >= n; })) return std::nullopt;
    return framesOn(channel)[n - 1];
  }
  // Returns once everything the host sent has been handled, so that anything
  // wrongly sent in answer has arrived.
  void settle() { ASSERT_TRUE(testing::bootTraceBarrier(host)); }

  testhost::TestHost host;
};

}  // namespace kestrel
