// A comm that ends while a handler's answer is pending: the answer, when it
// comes, touches nothing of the comm (run under the sanitizers, a stale
// access shows), and the rest of a batch waiting on it is not applied.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kestrel/src/comm/comm_frame.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/comm/engine_fixture.h"

namespace kestrel {
namespace {

using namespace commtest;

class CommLifetime : public EngineTest {};

TEST_F(CommLifetime, APendingAnswerThatOutlivesTheCommDoesNothing) {
  struct Case {
    const char* name;
    bool batched;
    bool answer;
  };
  for (const Case& c : {Case{"held when refused", false, false}, Case{"applied", false, true},
                        Case{"batch, refused", true, false}, Case{"batch, applied", true, true}}) {
    SCOPED_TRACE(c.name);
    tk::Completer<bool> answer;
    int calls = 0;
    auto comm = std::make_unique<NoComm>();
    comm->onWidgetOp(kButton, kSelection, [&](std::int64_t, Bytes, std::size_t, std::size_t) -> OpResult {
      return ++calls == 1 ? OpResult(answer.future()) : OpResult(true);
    });
    const auto first = testhost::frameTo(kButton, 4, kSelection, std::vector<std::uint8_t>{1});
    const auto second = testhost::frameTo(kButton, 5, kSelection, std::vector<std::uint8_t>{2});
    if (c.batched) {
      comm->receiveBinary(testhost::batch({first, second}));
    } else {
      comm->receiveBinary(first);
      comm->receiveBinary(second);
    }
    loop().runUntilIdle();
    ASSERT_EQ(calls, 1);
    comm.reset();
    answer.complete(c.answer);
    loop().runUntilIdle();
    EXPECT_EQ(calls, 1);
  }
}

TEST_F(CommLifetime, ABatchGoesOnOnceItsPendingEntrySettles) {
  tk::Completer<bool> answer;
  std::vector<std::int64_t> ids;
  NoComm comm;
  comm.onWidgetOp(kButton, kSelection, [&](std::int64_t id, Bytes, std::size_t, std::size_t) -> OpResult {
    ids.push_back(id);
    return id == 4 ? OpResult(answer.future()) : OpResult(true);
  });
  comm.receiveBinary(testhost::batch({testhost::frameTo(kButton, 4, kSelection, std::vector<std::uint8_t>{1}),
                                      testhost::frameTo(kButton, 5, kSelection, std::vector<std::uint8_t>{2})}));
  loop().runUntilIdle();
  EXPECT_EQ(ids, (std::vector<std::int64_t>{4}));
  answer.complete(false);
  loop().runUntilIdle();
  EXPECT_EQ(ids, (std::vector<std::int64_t>{4, 5}));
  EXPECT_TRUE(comm.forgetWidgetOps(4).has_value());  // refused: held for its widget
}

}  // namespace
}  // namespace kestrel
