// Models that refer to each other in a ring (a Shell among its own children,
// two Composites that hold each other, a record that failed after reading
// its references) are let go of when their nodes leave the registry: when
// they are evicted, cleared, or the registry ends. Otherwise the ring keeps
// itself, and the pool it lives in, alive.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/models/models.h"
#include "kestrel/src/registry/v_registry.h"
#include "tests/kestrel/src/comm/engine_fixture.h"
#include "tests/kestrel/src/registry/wire_model_message.h"

namespace kestrel {
namespace {

using testing::RecordBytes;
using testing::WireMessage;

constexpr int64_t kButton = type::kButton, kComposite = type::kComposite, kShell = type::kShell;
constexpr int64_t kChildren = 1025, kText = 325;

int64_t key(int64_t type, int64_t id) { return WidgetKey::of(type, id); }

RecordBytes children(const std::vector<int64_t>& ids) {
  RecordBytes b;
  b.field(kChildren).varint(ids.size() + 1);
  for (int64_t id : ids) b.ref(id);
  return b;
}

class ReferenceCycleTest : public EngineTest {
 protected:
  ReferenceCycleTest() {
    registry->setRefreshSink([](int64_t) {});
  }
  void apply(const WireMessage& m) {
    const auto bytes = m.bytes();
    registry->applyWire(bytes);
    loop().runUntilIdle();
  }
  std::weak_ptr<VWidget> modelAt(int64_t type, int64_t id) {
    const auto model = registry->valueAt(key(type, id));
    EXPECT_TRUE(model) << type << "/" << id;
    return model;
  }

  std::unique_ptr<VRegistry> registry = VRegistry::isolated();
};

TEST_F(ReferenceCycleTest, RingsGoWhenTheRegistryEndsOrIsCleared) {
  struct Case {
    std::string name;
    std::function<void(VRegistry&)> leave;
  };
  const std::vector<Case> cases = {
      {"ends", [](VRegistry&) {}},
      {"cleared", [](VRegistry& r) { r.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registry = VRegistry::isolated();
    registry->setRefreshSink([](int64_t) {});
    apply(WireMessage()
              .whole(kShell, 1, 1, children({1, 2}))  // among its own children
              .whole(kButton, 2, 0, RecordBytes().field(kText).string("b"))
              .whole(kComposite, 3, 0, children({4}))  // two that hold each other
              .whole(kComposite, 4, 0, children({3})));
    const std::vector<std::weak_ptr<VWidget>> held = {modelAt(kShell, 1), modelAt(kButton, 2), modelAt(kComposite, 3),
                                                      modelAt(kComposite, 4)};
    c.leave(*registry);
    if (c.name == "ends") registry.reset();
    for (size_t i = 0; i < held.size(); ++i) EXPECT_TRUE(held[i].expired()) << "model " << i;
  }
}

TEST_F(ReferenceCycleTest, ARecordThatFailedAfterItsReferencesGoesWithItsReferrer) {
  // 3 holds 4; 4's record reads a reference back to 3 and then fails, which
  // the reference bookkeeping never hears of. When 2 lets go of 3, both go.
  apply(WireMessage()
            .whole(kComposite, 2, 1, children({3}))
            .whole(kComposite, 3, 0, children({4}))
            .whole(kComposite, 4, 0, children({3}).field(60000).varint(1)));
  const auto three = modelAt(kComposite, 3), four = modelAt(kComposite, 4);
  apply(WireMessage().whole(kComposite, 2, 2, children({})));
  EXPECT_FALSE(registry->nodeAt(key(kComposite, 3)));
  EXPECT_FALSE(registry->nodeAt(key(kComposite, 4)));
  EXPECT_TRUE(three.expired());
  EXPECT_TRUE(four.expired());
}

}  // namespace
}  // namespace kestrel
