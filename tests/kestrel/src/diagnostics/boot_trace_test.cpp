// The boot trace: marks and steps in order, the first frames' phases from
// pumped frames, snapshots with and without the native records, and the
// comm's marks over a real socket.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/diagnostics/boot_trace.h"
#include "kestrel/src/diagnostics/standard_values.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/comm/engine_fixture.h"
#include "tests/kestrel/src/comm/refresh_frames.h"
#include "toolkit/services/binary_messenger.h"
#include "toolkit/services/method_channel.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::vector<std::string> names(const std::vector<BootStep>& steps) {
  std::vector<std::string> out;
  for (const BootStep& s : steps) out.push_back(s.name);
  return out;
}

std::vector<std::string> names(const tk::StandardList& records) {
  std::vector<std::string> out;
  for (const tk::StandardValue& r : records) out.push_back(r["name"].as<std::string>());
  return out;
}

class BootTraceTest : public EngineTest {
 protected:
  tk::StandardList takeSnapshot() {
    tk::Future<tk::StandardList> f = BootTrace::snapshot();
    loop().runUntilIdle();
    EXPECT_TRUE(f.isComplete());
    return f.get();
  }
  void answerNative(std::function<tk::Future<tk::StandardValue>(const tk::MethodCall&)> handler) {
    window_.setMethodCallHandler(std::move(handler));
  }
  tk::MethodChannel window_{BootTrace::kWindowChannel, tk::EngineMessengers::instance().embedder};
};

TEST_F(BootTraceTest, MarksAndStepsKeepTheirOrderAndOnceMarksComeOnce) {
  BootTrace::mark("main");
  const std::int64_t t0 = BootTrace::nowMicros();
  BootTrace::step("bundledAssets", t0);
  BootTrace::markOnce("comm.connect");
  BootTrace::markOnce("comm.connect");
  BootTrace::markOnce("main");           // already a mark
  BootTrace::markOnce("bundledAssets");  // already a step
  BootTrace::mark("main");               // plain marks repeat

  const auto& steps = BootTrace::steps();
  EXPECT_THAT(names(steps), ElementsAre("main", "bundledAssets", "comm.connect", "main"));
  EXPECT_EQ(steps[0].startUs, steps[0].endUs);
  EXPECT_EQ(steps[1].startUs, t0);
  EXPECT_GE(steps[1].endUs, t0);
  for (const BootStep& s : steps) EXPECT_EQ(s.depth, 0);
  // Wall-clock microseconds since the epoch: after 2020.
  EXPECT_GT(steps[0].startUs, std::int64_t{1'577'836'800} * 1'000'000);
}

TEST_F(BootTraceTest, SnapshotWithoutANativeHandlerHoldsTheRenderersRecords) {
  BootTrace::mark("main");
  BootTrace::step("runApp", BootTrace::nowMicros());
  const tk::StandardList records = takeSnapshot();
  EXPECT_THAT(names(records), ElementsAre("main", "runApp"));
  const tk::StandardValue& first = records[0];
  ASSERT_TRUE(first.is<tk::StandardMap>());
  std::vector<std::string> keys;
  for (const auto& [k, v] : first.as<tk::StandardMap>()) keys.push_back(k.as<std::string>());
  EXPECT_THAT(keys, ElementsAre("name", "depth", "startUs", "endUs"));
}

TEST_F(BootTraceTest, SnapshotPutsTheNativeRecordsFirstMarkedAsNative) {
  answerNative([](const tk::MethodCall& call) {
    EXPECT_EQ(call.method, "bootTrace");
    return tk::Future<tk::StandardValue>::value(
        tk::StandardList{tk::StandardMap{{"name", "window.created"}, {"depth", 0}, {"startUs", 5}, {"endUs", 9}}});
  });
  BootTrace::mark("main");
  const tk::StandardList records = takeSnapshot();
  EXPECT_THAT(names(records), ElementsAre("window.created", "main"));
  EXPECT_EQ(records[0]["source"], tk::StandardValue("native"));
  EXPECT_EQ(records[0]["endUs"], tk::StandardValue(9));
  EXPECT_TRUE(records[1]["source"].isNull());
}

TEST_F(BootTraceTest, TheSnapshotBecomesTaggedValuesForTheReply) {
  answerNative([](const tk::MethodCall&) {
    return tk::Future<tk::StandardValue>::value(tk::StandardList{tk::StandardMap{
        {"name", "fenêtre"}, {"depth", 0}, {"startUs", 5}, {"endUs", 9}, {"extra", std::vector<std::int32_t>{1, 2}}}});
  });
  const std::int64_t t0 = BootTrace::nowMicros();
  BootTrace::step("runApp", t0);
  const TaggedValue steps = toTaggedValue(tk::StandardValue(takeSnapshot()));
  ASSERT_TRUE(steps.isList());
  ASSERT_EQ(steps.asList().size(), 2u);
  EXPECT_EQ(steps.asList()[0], (TaggedValue(TaggedMap{{"name", u"fenêtre"},
                                                      {"depth", 0},
                                                      {"startUs", 5},
                                                      {"endUs", 9},
                                                      {"extra", TaggedValue::List{1, 2}},
                                                      {"source", u"native"}})));
  EXPECT_EQ(*steps.asList()[1].find("startUs"), TaggedValue(t0));
  EXPECT_EQ(*steps.asList()[1].find("name"), TaggedValue(u"runApp"));
}

class NativeAnswers : public BootTraceTest, public ::testing::WithParamInterface<int> {};

TEST_P(NativeAnswers, UnreadableNativeRecordsCountAsNone) {
  const int kind = GetParam();
  answerNative([kind](const tk::MethodCall&) -> tk::Future<tk::StandardValue> {
    switch (kind) {
      case 0: return tk::Future<tk::StandardValue>::value(tk::StandardValue());
      case 1: return tk::Future<tk::StandardValue>::value(tk::StandardValue("steps"));
      case 2:
        return tk::Future<tk::StandardValue>::value(
            tk::StandardList{tk::StandardMap{{"name", "ok"}}, tk::StandardValue(3)});
      case 3: return tk::Future<tk::StandardValue>::value(tk::StandardList{tk::StandardMap{{1, "not a text key"}}});
      default: throw tk::PlatformException("broken", "the window has no trace");
    }
  });
  BootTrace::mark("main");
  EXPECT_THAT(names(takeSnapshot()), ElementsAre("main"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, NativeAnswers, ::testing::Range(0, 5));

TEST_F(BootTraceTest, TheFirstFourFramesLeaveThreePhasesEach) {
  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  binding.setManualFrames(true);
  BootTrace::recordFirstFrames();
  BootTrace::recordFirstFrames();  // installs once
  binding.pump();
  binding.pump();
  EXPECT_EQ(BootTrace::steps().size(), 6u);
  for (int i = 0; i < 4; ++i) binding.pump();

  std::vector<std::string> expected;
  for (int n = 1; n <= 4; ++n) {
    for (const char* phase : {" vsync to build start", " build", " raster"}) {
      expected.push_back("frame " + std::to_string(n) + phase);
    }
  }
  const auto& steps = BootTrace::steps();
  EXPECT_THAT(names(steps), ElementsAreArray(expected));
  for (const BootStep& s : steps) {
    EXPECT_EQ(s.depth, 1);
    EXPECT_LE(s.startUs, s.endUs);
  }
  // Build ends where raster starts.
  EXPECT_EQ(steps[1].endUs, steps[2].startUs);
}

// The comm's marks, over a real socket.
class CommMarks : public EngineTest {
 protected:
  void TearDown() override {
    testing::expectNoRefreshFrames(host);
    EngineTest::TearDown();
  }
  CommMarks() : EngineTest(tk::ClockMode::real), host(loop()) {}
  testhost::TestHost host;
};

TEST_F(CommMarks, ConnectOpenAndFirstMessageAreMarkedOnce) {
  BootTrace::mark("main");
  VintraCommService::setPort(host.port());
  EXPECT_THAT(names(BootTrace::steps()), ElementsAre("main", "comm.connect"));
  ASSERT_TRUE(host.waitUntil([] { return VintraCommService::firstOpen().isComplete(); }));
  int seen = 0;
  VintraCommService::on(0, 0, commtest::kModify, [&](const TaggedValue&) { ++seen; });
  host.send(testhost::frameOn(commtest::kModify));
  host.send(testhost::frameOn(commtest::kModify));
  ASSERT_TRUE(host.waitUntil([&] { return seen == 2; }));
  EXPECT_THAT(names(BootTrace::steps()), ElementsAre("main", "comm.connect", "comm.open", "comm.firstMessage"));
}

}  // namespace
}  // namespace kestrel
