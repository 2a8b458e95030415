// The second package's registration and the benchmark bridge end to end:
// the test host starts runs, answers probes and sends echo messages over a
// real socket.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kestrel/src/app/main.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_names.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/models/event.h"
#include "kestrel/src/models/models.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel_ee/bench.h"
#include "kestrel_ee/enterprise.h"
#include "kestrel_ee/src/branding/branding.h"
#include "tests/kestrel/src/app/bridge_fixture.h"
#include "tests/kestrel/src/registry/wire_model_message.h"
#include "toolkit/foundation/errors.h"

namespace kestrel {
namespace {

using testhost::frameTo;
using testhost::Message;
using ::testing::HasSubstr;

constexpr std::int64_t kBridgeId = 7;

TEST(Enterprise, RegistersBrandingThenBenchmarkNamesOnce) {
  tk::Engine engine({}, tk::ClockMode::fake);
  tk::Engine::Scope scope(engine);
  registerEnterprise();
  registerEnterprise();
  EXPECT_EQ(WireNames::channelLabel(259), "swt.tessel.property.set");
  EXPECT_EQ(WireNames::channelLabel(260), "swt.tessel.view_rails.set");
  EXPECT_EQ(WireNames::channelLabel(261), "bench/r2h/probe");
  EXPECT_EQ(WireNames::channelLabel(266), "bench/h2r/echoResponse");
  EXPECT_EQ(WireNames::channelName(267), nullptr);
  ASSERT_NE(WireNames::typeNameOf(bench::kType), nullptr);
  EXPECT_EQ(*WireNames::typeNameOf(bench::kType), "BenchBridge");
  EXPECT_EQ(clientBridges().count("BenchBridge"), 1u);
}

TEST(Enterprise, TheBenchmarkNamesNeedTheBrandingOnesFirst) {
  tk::Engine engine({}, tk::ClockMode::fake);
  tk::Engine::Scope scope(engine);
  EXPECT_THROW(bench::registerBenchWire(), tk::StateError);
  EXPECT_EQ(WireNames::channelName(261), nullptr);
}

class BenchHost : public BridgeHostTest {
 protected:
  static Message runBody(std::int32_t runId, const std::string& shape) {
    const auto id = static_cast<std::uint32_t>(runId);
    Message body{std::uint8_t(id >> 24), std::uint8_t(id >> 16), std::uint8_t(id >> 8), std::uint8_t(id),
                 std::uint8_t(shape.size())};
    body.insert(body.end(), shape.begin(), shape.end());
    return body;
  }
  void startRun(std::int32_t runId, const std::string& shape) {
    host.send(frameTo(bench::kType, kBridgeId, bench::kRunChannel, runBody(runId, shape)));
  }
  void answerProbe() { host.send(frameTo(bench::kType, kBridgeId, bench::kProbeResponseChannel)); }
};

class BenchBridge : public BenchHost {
 protected:
  BenchBridge() {
    registerEnterprise();
    runBenchBridge("BenchBridge", kBridgeId);
    waitOpen();
  }
};

TEST_F(BenchHost, StartUpRunsTheBridgeByItsNameAndAnnouncesIt) {
  registerEnterprise();
  const tk::Future<void> started = main({std::to_string(host.port()), std::to_string(kBridgeId), "BenchBridge"});
  const auto ready = awaitFrame(channel::kClientReady);  // ClientReady
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->type, bench::kType);
  EXPECT_EQ(ready->id, kBridgeId);
  EXPECT_TRUE(ready->body.empty());
  startRun(9, "SELECTION");
  ASSERT_TRUE(awaitFrame(bench::kProbeChannel));
  answerProbe();
  const auto result = awaitFrame(bench::kResultChannel);
  ASSERT_TRUE(result);
  EXPECT_EQ(Message(result->body.begin(), result->body.begin() + 4), (Message{0, 0, 0, 9}));
  EXPECT_TRUE(started.isComplete());
}

struct RoundTripCase {
  std::int32_t runId;
  const char* shape;
  Message idBytes;
};

class BenchRoundTrip : public BenchBridge, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(BenchRoundTrip, ReportsTheRunIdAndTheRoundTrip) {
  startRun(GetParam().runId, GetParam().shape);
  ASSERT_TRUE(awaitFrame(bench::kProbeChannel));
  answerProbe();
  const auto result = awaitFrame(bench::kResultChannel);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->type, bench::kType);
  EXPECT_EQ(result->id, kBridgeId);
  ASSERT_EQ(result->body.size(), 12u);
  EXPECT_EQ(Message(result->body.begin(), result->body.begin() + 4), GetParam().idBytes);
  EXPECT_EQ(result->body[4], 0);  // far below 2^56 microseconds
}

INSTANTIATE_TEST_SUITE_P(Cases, BenchRoundTrip,
                         ::testing::Values(RoundTripCase{7, "KEY_DOWN", {0, 0, 0, 7}},
                                           RoundTripCase{-1, "IMG_SMALL", {0xFF, 0xFF, 0xFF, 0xFF}}));

TEST_F(BenchBridge, TheKeyDownProbeCarriesTheEventRecord) {
  startRun(7, "KEY_DOWN");
  const auto probe = awaitFrame(bench::kProbeChannel);
  ASSERT_TRUE(probe);
  VEvent event;
  WidgetWireReader reader(probe->body);
  reader.readFields(event);
  EXPECT_TRUE(reader.atEnd());
  EXPECT_EQ(event.type, 1);
  EXPECT_EQ(event.character, 65);
  EXPECT_EQ(event.keyCode, 65);
  EXPECT_EQ(event.keyLocation, 0);
  EXPECT_EQ(event.stateMask, 0);
  EXPECT_EQ(event.doit, true);
  EXPECT_EQ(event.time, 1234567);
  EXPECT_FALSE(event.x);
}

TEST_F(BenchBridge, ImagePayloadsAreBase64TextsOfTheirSize) {
  startRun(1, "IMG_LARGE");
  const auto probe = awaitFrame(bench::kProbeChannel);
  ASSERT_TRUE(probe);
  WidgetWireReader reader(probe->body);
  const auto text = reader.string();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->size(), 24576u / 3 * 4);
  EXPECT_EQ(text->substr(0, 4), u"ByZF");  // bytes 7, 38, 69
}

TEST_F(BenchBridge, ANewRunEndsTheWaitingOneCleanly) {
  const std::string log = [&] {
    ::testing::internal::CaptureStdout();
    startRun(1, "MOUSE_MOVE");
    startRun(2, "SELECTION");
    EXPECT_TRUE(awaitFrame(bench::kProbeChannel, 2));
    answerProbe();
    EXPECT_TRUE(awaitFrame(bench::kResultChannel));
    settle();
    return ::testing::internal::GetCapturedStdout();
  }();
  const auto results = framesOn(bench::kResultChannel);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(Message(results[0].body.begin(), results[0].body.begin() + 4), (Message{0, 0, 0, 2}));
  EXPECT_THAT(log, HasSubstr("[bench] run 1 ended without a result: run 2 started"));
}

TEST_F(BenchBridge, AProbeResponseWithoutARunDoesNothing) {
  answerProbe();
  startRun(3, "KEY_DOWN");
  ASSERT_TRUE(awaitFrame(bench::kProbeChannel));
  settle();
  EXPECT_TRUE(framesOn(bench::kResultChannel).empty());
}

TEST_F(BenchBridge, AnUnknownShapeIsAHandlerErrorAndSendsNothing) {
  ::testing::internal::CaptureStdout();
  startRun(4, "BOGUS");
  host.send(frameTo(bench::kType, kBridgeId, bench::kRunChannel, Message{0, 0, 0, 5, 9, 'K'}));  // cut short
  startRun(6, "KEY_DOWN");
  ASSERT_TRUE(awaitFrame(bench::kProbeChannel));
  settle();
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(framesOn(bench::kProbeChannel).size(), 1u);
  EXPECT_THAT(log, HasSubstr("No R\u2192H bench payload for shape \"BOGUS\""));
  EXPECT_THAT(log, HasSubstr("the shape name is cut short"));
}

TEST_F(BenchBridge, EchoAnswersFourZeroBytesAndLeavesTheLiveModelsAlone) {
  constexpr std::int64_t kButton = type::kButton, kText = 325;
  // The live handlers as the renderer's entry registers them (a port alone).
  const tk::Future<void> registered = main({std::to_string(host.port())});
  ASSERT_TRUE(registered.isComplete());
  VRegistry& live = VRegistry::instance();
  host.send(testhost::frameOn(VRegistry::kWireChannel, testing::WireMessage().whole(kButton, 70, 5).bytes()));
  settle();
  ASSERT_TRUE(live.valueAt(WidgetKey::of(kButton, 70)));

  // The same widget, and one the live registry lacks, in two echo messages.
  const auto echoed =
      testing::WireMessage().whole(kButton, 70, 9, testing::RecordBytes().field(kText).string("echo")).bytes();
  host.send(frameTo(bench::kType, kBridgeId, bench::kEchoChannel, echoed));
  host.send(
      frameTo(bench::kType, kBridgeId, bench::kEchoChannel, testing::WireMessage().whole(kButton, 71, 1).bytes()));
  ASSERT_TRUE(awaitFrame(bench::kEchoResponseChannel, 2));
  EXPECT_EQ(framesOn(bench::kEchoResponseChannel)[0].body, (Message{0, 0, 0, 0}));
  EXPECT_EQ(live.valueAt(WidgetKey::of(kButton, 71)), nullptr);

  // The live button still merges a change on the version it holds.
  host.send(testhost::frameOn(
      VRegistry::kWireChannel,
      testing::WireMessage().change(kButton, 70, 6, 1, testing::RecordBytes().field(kText).string("live")).bytes()));
  ASSERT_TRUE(host.waitUntil([&] {
    const auto button = std::dynamic_pointer_cast<VButton>(live.valueAt(WidgetKey::of(kButton, 70)));
    return button && button->text == u"live";
  }));
  EXPECT_TRUE(framesOn(VRegistry::kRefreshChannel).empty());
}

}  // namespace
}  // namespace kestrel
