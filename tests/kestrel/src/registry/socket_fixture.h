// An engine on the test's thread connected over loopback to the test host,
// which plays the Java host: what it sends on the wire channel applies to
// the engine's registry, and the binding's frames are pumped by hand. A test
// ends once the renderer has handled everything the host sent; every
// refresh request, failed record and wire message that failed whole which
// the test did not take fails it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/registry/v_registry.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/comm/engine_fixture.h"
#include "toolkit/widgets/binding.h"

namespace kestrel::testing {

class SocketTest : public EngineTest {
 protected:
  // A channel of no table, on which the renderer echoes what the host sends.
  static constexpr int64_t kEchoChannel = 4094;

  explicit SocketTest(tk::ClockMode mode = tk::ClockMode::fake) : EngineTest(mode), host(loop()) {
    tk::WidgetsBinding::instance().setManualFrames(true);
    VintraCommService::setPort(host.port());
    VintraCommService::onBytesAt(VRegistry::kWireChannel,
                                 [failed = failedMessages_](Bytes bytes, size_t start, size_t end) {
                                   try {
                                     VRegistry::instance().applyWire(bytes, start, end);
                                   } catch (const std::exception& error) {
                                     failed->push_back(error.what());
                                     throw;  // the comm logs it, as for the renderer's own handler
                                   }
                                 });
    VintraCommService::onBytesAt(kEchoChannel, [](Bytes, size_t, size_t) { VintraCommService::sendOn(kEchoChannel); });
    EXPECT_TRUE(waitFor([] { return VintraCommService::firstOpen().isComplete(); }));
  }
  ~SocketTest() override { engine_.context().clear(); }

  void TearDown() override {
    if (host.connected()) {
      EXPECT_TRUE(handled()) << "the renderer did not answer the closing echo";
    }
    for (const auto& error : takeFailedMessages()) ADD_FAILURE() << "a wire message failed whole: " << error;
    EngineTest::TearDown();
  }

  // Polls the loop (a fake clock stands still) until done or 5 s passed.
  bool waitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (true) {
      engine_.loop().runUntilIdle();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Returns once the renderer has handled every message the host sent
  // before: the renderer handles them in order, so its echo comes last.
  bool handled() {
    const size_t before = testhost::framesOn(host, kEchoChannel).size();
    host.send(testhost::frameOn(kEchoChannel));
    return waitFor([&] { return testhost::framesOn(host, kEchoChannel).size() > before; });
  }

  // The errors of the wire messages whose headers did not read, for tests
  // about them.
  std::vector<std::string> takeFailedMessages() { return std::exchange(*failedMessages_, {}); }

  testhost::TestHost host;

 private:
  std::shared_ptr<std::vector<std::string>> failedMessages_ = std::make_shared<std::vector<std::string>>();
};

}  // namespace kestrel::testing
