// A record that fails to apply shows only as a log line and, for most kinds
// of record, a refresh request for its id: the guard hears both from the
// engine's registry and fails a test on every one it did not take, so that
// a malformed fixture cannot pass unnoticed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrel/src/registry/v_registry.h"

namespace kestrel::testing {

struct FailedRecord {
  int64_t id = 0;
  std::string error;
  bool operator==(const FailedRecord&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const FailedRecord& f) {
  return out << "record " << f.id << ": " << f.error;
}

inline std::vector<int64_t> idsOf(const std::vector<FailedRecord>& failed) {
  std::vector<int64_t> ids;
  for (const auto& f : failed) ids.push_back(f.id);
  return ids;
}

class RefreshGuard {
 public:
  // What becomes of the requests besides being heard: held back, or sent
  // on to the host as they would be without the guard.
  enum class Requests { held, sentOn };

  explicit RefreshGuard(Requests requests = Requests::held) {
    VRegistry& registry = VRegistry::instance();
    // The registry may outlive the guard: the sinks share the lists.
    registry.setRefreshSink([asked = asked_, requests](int64_t id) {
      asked->push_back(id);
      if (requests == Requests::sentOn) VRegistry::sendRefreshRequest(id);
    });
    registry.setFailureSink([failed = failed_](int64_t id, std::string_view error) {
      failed->push_back({id, std::string(error)});
    });
  }
  // The requests so far: a test that expects some takes them and checks them.
  std::vector<int64_t> take() { return std::exchange(*asked_, {}); }
  // The failed records so far, likewise.
  std::vector<FailedRecord> takeFailed() { return std::exchange(*failed_, {}); }
  // Fails the test on every request and failed record that nobody took.
  void expectNoneLeft() {
    for (const auto& f : takeFailed()) ADD_FAILURE() << "a record failed to apply, " << f;
    EXPECT_EQ(take(), std::vector<int64_t>{}) << "refresh requests nobody expected";
  }

 private:
  std::shared_ptr<std::vector<int64_t>> asked_ = std::make_shared<std::vector<int64_t>>();
  std::shared_ptr<std::vector<FailedRecord>> failed_ = std::make_shared<std::vector<FailedRecord>>();
};

}  // namespace kestrel::testing
