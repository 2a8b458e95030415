// A record that fails to apply shows only as a refresh request for its id:
// these helpers fail a test on every refresh request it did not expect, so a
// malformed fixture cannot pass unnoticed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/src/comm/v_registry.h"
#include "tests/host/test_host.h"

namespace kestrel::testing {

// Holds the engine registry's refresh requests instead of sending them.
class RefreshGuard {
 public:
  RefreshGuard() {
    // The registry may outlive the guard: the sink shares the list.
    VRegistry::instance().setRefreshSink([asked = asked_](int64_t id) { asked->push_back(id); });
  }
  // The requests so far: a test that expects some takes them and checks them.
  std::vector<int64_t> take() { return std::exchange(*asked_, {}); }
  // Fails the test on every request that nobody took.
  void expectNoneLeft() {
    EXPECT_EQ(take(), std::vector<int64_t>{}) << "refresh requests nobody expected: records failed to apply";
  }

 private:
  std::shared_ptr<std::vector<int64_t>> asked_ = std::make_shared<std::vector<int64_t>>();
};

// A boot-trace request and its answer: a barrier for renderers with the test
// channels registered (main, or test_harness::registerTestQueryChannel).
inline bool bootTraceBarrier(testhost::TestHost& host) {
  constexpr int64_t kBootTrace = 253, kBootTraceResponse = 254;
  return testhost::barrier(host, testhost::frameOn(kBootTrace, testhost::tagged(TaggedMap{{"traceId", 0}})),
                           kBootTraceResponse);
}

// The ids of the refresh requests that reached the host.
inline std::vector<int64_t> refreshRequestsOn(const testhost::TestHost& host) {
  std::vector<int64_t> ids;
  for (const auto& f : testhost::framesOn(host, VRegistry::kRefreshChannel)) {
    // The body is the id as a text value: its length varint, then ASCII digits.
    std::string digits;
    for (size_t i = 1; i < f.body.size(); ++i) digits.push_back(static_cast<char>(f.body[i]));
    ids.push_back(digits.empty() ? -1 : std::stoll(digits));
  }
  return ids;
}

// Ends a socket test: once everything sent has been handled, no refresh
// request other than the expected ones came.
inline void expectNoOtherRefreshRequests(testhost::TestHost& host, const std::vector<int64_t>& expected = {}) {
  if (!host.connected()) return;
  EXPECT_TRUE(bootTraceBarrier(host)) << "the renderer did not answer the closing barrier";
  EXPECT_EQ(refreshRequestsOn(host), expected) << "refresh requests nobody expected: records failed to apply";
}

// The same for socket tests of renderers without the test channels: once
// every frame the renderer sent has arrived, none was a refresh request.
inline void expectNoRefreshFrames(testhost::TestHost& host) {
  if (!host.connected()) return;
  EXPECT_TRUE(testhost::sentSoFar(host)) << "the renderer's closing marker did not arrive";
  EXPECT_EQ(refreshRequestsOn(host), std::vector<int64_t>{}) << "refresh requests nobody expected";
}

}  // namespace kestrel::testing
