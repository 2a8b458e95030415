// A record that fails to apply shows only as a refresh request for its id:
// the guard fails a test on every refresh request it did not take, so a
// malformed fixture cannot pass unnoticed (refresh_frames.h checks the wire).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "kestrel/src/registry/v_registry.h"
#include "tests/kestrel/src/comm/refresh_frames.h"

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

}  // namespace kestrel::testing
