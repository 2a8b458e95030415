// Refresh requests that reached the test host: a record that fails to apply
// shows only as one, so socket tests end by checking that none came.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "tests/host/test_host.h"

namespace kestrel::testing {

inline constexpr int64_t kRefreshChannel = channel::kSwtTesselWidgetRefresh;

// A boot-trace request and its answer: a barrier for renderers with the test
// channels registered (main, or test_harness::registerTestQueryChannel).
inline bool bootTraceBarrier(testhost::TestHost& host) {
  return testhost::barrier(
      host, testhost::frameOn(channel::kTesselTestBootTrace, testhost::tagged(TaggedMap{{"traceId", 0}})),
      channel::kTesselTestBootTraceResponse);
}

// The ids of the refresh requests that reached the host.
inline std::vector<int64_t> refreshRequestsOn(const testhost::TestHost& host) {
  std::vector<int64_t> ids;
  for (const auto& f : testhost::framesOn(host, kRefreshChannel)) {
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
