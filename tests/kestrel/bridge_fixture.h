// An engine connected to the loopback test host, for the bridges' end-to-end
// tests: the host's view of every frame the renderer sent, batches unpacked.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "kestrel/src/comm/comm_ws.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/comm/engine_fixture.h"

namespace kestrel {

class BridgeHostTest : public EngineTest {
 protected:
  BridgeHostTest() : EngineTest(tk::ClockMode::real), host(loop()) { VintraCommService::setPort(host.port()); }
  // The engine's state ends while the engine is current, as on its UI thread.
  ~BridgeHostTest() override { engine_.context().clear(); }

  void waitOpen() { ASSERT_TRUE(host.waitUntil([] { return VintraCommService::firstOpen().isComplete(); })); }

  std::vector<testhost::Frame> frames() const {
    std::vector<testhost::Frame> out;
    for (const auto& message : host.received()) {
      if (auto entries = testhost::parseBatch(message)) {
        out.insert(out.end(), entries->begin(), entries->end());
      } else if (auto frame = testhost::parseFrame(message)) {
        out.push_back(*frame);
      }
    }
    return out;
  }
  std::vector<testhost::Frame> framesOn(std::int64_t channel) const {
    std::vector<testhost::Frame> out;
    for (auto& f : frames()) {
      if (f.channel == channel) out.push_back(f);
    }
    return out;
  }
  // Waits for the nth frame (1-based) on a channel.
  std::optional<testhost::Frame> awaitFrame(std::int64_t channel, std::size_t n = 1) {
    if (!host.waitUntil([&] { return framesOn(channel).size() >= n; })) return std::nullopt;
    return framesOn(channel)[n - 1];
  }
  // Runs the loop a little so that anything wrongly sent would arrive.
  void settle() {
    host.waitUntil([] { return false; }, std::chrono::milliseconds(100));
  }

  testhost::TestHost host;
};

}  // namespace kestrel
