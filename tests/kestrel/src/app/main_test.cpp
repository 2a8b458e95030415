// Start-up as the Java host sees it: the engine started with its entry
// arguments, the host on a real loopback socket. Absence is checked after a
// boot-trace round trip, which main's test channels answer in order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "kestrel/src/app/main.h"
#include "kestrel/src/app/tessel_binding.h"
#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/tagged_values.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/diagnostics/boot_trace.h"
#include "kestrel/src/models/models.h"
#include "kestrel/src/registry/v_registry.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/comm/engine_fixture.h"
#include "tests/kestrel/src/comm/refresh_frames.h"
#include "tests/kestrel/src/comm/refresh_guard.h"
#include "tests/kestrel/src/registry/wire_model_message.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/views/headless_view.h"

namespace kestrel {
namespace {

// Starts the engine through kestrel::main with the arguments a host would pass and checks what
// reaches a test host over a loopback socket. Each test makes its view before calling start(),
// since main is not handed one, then waits for ClientReady frames or for the returned future.
// Checks of absence or of an exact count first call handledSoFar(), whose round trip shows that
// earlier messages were dealt with. The parameterized suites cover how start-up ends for
// incomplete or bad arguments and what widgets other than Display announce.
constexpr int64_t kClientReady = channel::kClientReady;
constexpr int64_t kWire = channel::kSwtTesselWire;
constexpr int64_t kShellType = type::kShell;

class Startup : public EngineTest {
 protected:
  // Real time, because the socket's traffic is waited for; the host runs on the engine's own loop.
  Startup() : EngineTest(tk::ClockMode::real), host(loop()) {}

  std::string port() const { return std::to_string(host.port()); }
  tk::Future<void> start(std::vector<std::string> args) {
    // This is the main of namespace kestrel, an ordinary function that may be called. The future
    // is kept in the fixture too, so it lasts for tests that ignore the return value.
    started_ = main(std::move(args));
    return started_;
  }
  std::vector<testhost::Frame> clientReadies() const { return testhost::framesOn(host, kClientReady); }
  // A test that started the renderer's test channels ends with no refresh
  // request on the wire.
  void TearDown() override {
    // The wire is checked before the base class takes the engine down.
    testing::expectNoOtherRefreshRequests(host);
    EngineTest::TearDown();
  }
  // Everything the host sent has been handled (main registered the channels).
  void handledSoFar() { ASSERT_TRUE(testing::bootTraceBarrier(host)); }
  bool hasStep(const std::string& name) const {
    const auto& steps = BootTrace::steps();
    return std::any_of(steps.begin(), steps.end(), [&](const BootStep& s) { return s.name == name; });
  }

  testhost::TestHost host;
  tk::Future<void> started_;
};

// A whole Shell record at version 1 whose field 1539 holds the text "S"; the registry test reads
// both back.
std::vector<uint8_t> shellRecord(int64_t id) {
  testing::RecordBytes fields;
  fields.field(1539).string("S");
  testing::WireMessage message;
  message.whole(kShellType, id, 1, fields);
  return message.bytes();
}

TEST_F(Startup, DisplayAnnouncesItsWindowOnceFirstThenOnceMoreAndThenNothing) {
  tk::HeadlessView view({800, 600});
  start({port(), "1", "Display", "light"});
  ASSERT_TRUE(host.waitUntil([&] { return clientReadies().size() >= 2; }, std::chrono::seconds(10)));
  // Waiting for two frames would also pass with three on their way; after this round trip the
  // count can be compared exactly.
  handledSoFar();
  const auto readies = clientReadies();
  ASSERT_EQ(readies.size(), 2u);
  EXPECT_EQ(readies[0].type, 31);
  EXPECT_EQ(readies[0].id, 1);
  // An 800 by 600 window with isFirst set. The view has no display, so both monitor fields are 0,
  // the two "02 00" pairs after isFirst. The zoom is 100, encoded as C8 01.
  const std::vector<uint8_t> first =
      hex("02 C0 0C 02 B0 09 02 01 02 00 02 00 02 C8 01 02 00 02 87 ED 81 DF 02"
          " 04 0B 6C 69 6E 75 78 02 0B 6C 69 67 68 74 02 01");
  EXPECT_EQ(readies[0].body, first);
  std::vector<uint8_t> second = first;
  // Width takes bytes 0 to 2 and height 3 to 5; byte 6 is the field step and byte 7 the isFirst
  // value. All else in the second report must be equal.
  second[7] = 0x00;  // isFirst false
  EXPECT_EQ(readies[1].body, second);
  // The last byte is the value of the final boolean, so no zero end byte follows it.
  EXPECT_NE(readies[0].body.back(), 0x00);
  EXPECT_TRUE(hasStep("runApp"));
  EXPECT_TRUE(hasStep("comm.firstOpen"));
}

// The host's test harness asks for the boot trace of a started Display.
TEST_F(Startup, BootTraceListsTheStartUpSteps) {
  tk::HeadlessView view({400, 300});
  start({port(), "1", "Display"});
  ASSERT_TRUE(host.waitUntil([&] { return !clientReadies().empty(); }, std::chrono::seconds(10)));
  constexpr int64_t kBootTrace = channel::kTesselTestBootTrace;
  constexpr int64_t kBootTraceResponse = channel::kTesselTestBootTraceResponse;
  host.send(testhost::frameOn(kBootTrace, testhost::tagged(TaggedMap{{"traceId", 9}})));
  std::vector<std::string> names;
  // The predicate runs again until the reply is there. Names are added only on the pass that finds
  // it, which returns true at once, so no step is collected twice.
  ASSERT_TRUE(host.waitUntil([&] {
    for (const auto& message : host.received()) {
      const auto frame = testhost::parseFrame(message);
      if (!frame || frame->channel != kBootTraceResponse) continue;
      const TaggedValue reply = TaggedValues::decode(frame->body);
      // The reply carries the traceId of the request, which ties it to this question.
      EXPECT_EQ(*reply.asMap().find("traceId"), TaggedValue(9));
      for (const TaggedValue& step : reply.asMap().find("steps")->asList()) {
        names.push_back(tk::utf16ToUtf8(step.asMap().find("name")->asText()));
      }
      return true;
    }
    return false;
  }));
  // Checks only that these steps are present, not their order or what else was recorded.
  for (const char* expected : {"main", "comm.connect", "comm.open", "runApp"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
  }
}

std::vector<uint8_t> bigEndian(int64_t v) {
  std::vector<uint8_t> out(8);
  // Fills from the last byte backwards, taking the low 8 bits each time: 0x1234567890 becomes 00
  // 00 00 12 34 56 78 90.
  for (int i = 7; i >= 0; --i, v >>= 8) out[static_cast<size_t>(i)] = static_cast<uint8_t>(v & 0xFF);
  return out;
}

TEST_F(Startup, TheDisplayMakesADrawerForEachGcOnAnImage) {
  constexpr int64_t kGcCreate = channel::kGCCreate;
  tk::HeadlessView view({200, 100});
  start({port(), "1", "Display"});
  ASSERT_TRUE(host.waitUntil([&] { return !clientReadies().empty(); }, std::chrono::seconds(10)));
  host.send(testhost::frameOn(kGcCreate, bigEndian(0x1234567890)));
  ASSERT_TRUE(host.waitUntil([&] { return !activeGcDrawers().empty(); }));
  // The id needs more than 32 bits, so one cut to 0x34567890 on the way would not be found here.
  EXPECT_EQ(activeGcDrawers().count(0x1234567890), 1u);
}

TEST_F(Startup, AShellHasNoDrawersForGcsOnImages) {
  constexpr int64_t kGcCreate = channel::kGCCreate;
  tk::HeadlessView view({200, 100});
  start({port(), "2", "Shell"});
  ASSERT_TRUE(host.waitUntil([&] { return !clientReadies().empty(); }, std::chrono::seconds(10)));
  host.send(testhost::frameOn(kGcCreate, bigEndian(77)));
  // Without this wait the check below would pass simply because the frame had not been handled
  // yet.
  handledSoFar();
  EXPECT_TRUE(activeGcDrawers().empty());
}

TEST_F(Startup, NoArgumentsRegistersTheHandlersAndConnectsNowhere) {
  testing::RefreshGuard refreshes;
  auto done = start({});
  // With no port there is no connection to wait for, so running the loop until idle is enough to
  // finish start-up.
  loop().runUntilIdle();
  ASSERT_TRUE(done.isComplete());
  EXPECT_NO_THROW(done.get());
  EXPECT_FALSE(host.connected());
  // The wire handler is in place: a message applies to the registry.
  VintraCommService::comm().receiveBinary(testhost::frameOn(kWire, shellRecord(7)));
  loop().runUntilIdle();
  // The cast gives null both when the registry has no entry for the key and when the entry is not
  // a VShell, and the assertion after it covers both.
  const auto shell = std::dynamic_pointer_cast<VShell>(VRegistry::instance().valueAt(WidgetKey::of(kShellType, 7)));
  ASSERT_TRUE(shell);
  EXPECT_EQ(shell->text, u"S");
  EXPECT_EQ(shell->version, 1);
  refreshes.expectNoneLeft();
}

// How start-up ends for arguments that name no widget or cannot be read:
// "$port" stands for the host's port.
struct EndCase {
  const char* name;
  std::vector<std::string> args;
  const char* error;  // a part of the error's text; null when start-up succeeds
  bool parseError;    // the error is the arguments' parse error
  // Whether the host sees a connection, which can happen even when start-up then fails.
  bool connects;
};

class StartupEnds : public Startup, public ::testing::WithParamInterface<EndCase> {};

TEST_P(StartupEnds, AsItsArgumentsSay) {
  const EndCase& c = GetParam();
  // A copy, because the parameter is const and the port is known only once the host runs.
  std::vector<std::string> args = c.args;
  for (auto& a : args) {
    if (a == "$port") a = port();
  }
  tk::HeadlessView view({100, 100});
  ::testing::internal::CaptureStdout();
  auto done = start(args);
  // The result is kept and asserted only after the capture has ended. An ASSERT in between would
  // leave stdout captured, and the next test to start a capture would abort.
  const bool completed = host.waitUntil([&] { return done.isComplete(); });
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(completed);
  if (c.error == nullptr) {
    EXPECT_NO_THROW(done.get());
  } else {
    // The parse error is caught ahead of the general handler, so each handler can check that the
    // case expected its kind of error.
    try {
      done.get();
      ADD_FAILURE() << "expected an error with " << c.error;
    } catch (const tk::FormatError& error) {
      EXPECT_TRUE(c.parseError) << error.what();
      EXPECT_THAT(error.what(), ::testing::HasSubstr(c.error));
    } catch (const std::exception& error) {
      EXPECT_FALSE(c.parseError) << error.what();
      EXPECT_THAT(error.what(), ::testing::HasSubstr(c.error));
    }
  }
  // start() may finish before the host has seen the connection, so the test waits for it, then for
  // a round trip to show that no announcement is under way.
  if (c.connects) {
    ASSERT_TRUE(host.waitConnected());
    handledSoFar();
  }
  EXPECT_EQ(host.connected(), c.connects);
  EXPECT_TRUE(clientReadies().empty());
}

// The port is read and used before the id: "12x" fails with no connection, while "x1" fails with
// the host connected. An unknown widget name also connects first, but its error is not a parse
// error. Without a name start-up succeeds and announces nothing.
INSTANTIATE_TEST_SUITE_P(
    Arguments, StartupEnds,
    ::testing::Values(EndCase{"PortAlone", {"$port"}, nullptr, false, true},
                      EndCase{"PortAndId", {"$port", "4"}, nullptr, false, true},
                      EndCase{"BadPort", {"12x"}, "12x", true, false},
                      EndCase{"BadId", {"$port", "x1", "Display"}, "x1", true, true},
                      EndCase{"UnknownName", {"$port", "3", "Bogus"}, "Unknown Widget Value Bogus", false, true}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// What a widget that is not a window announces, and whether it waited for
// the deferred fonts.
struct ReadyCase {
  const char* name;
  std::vector<std::string> args;  // after the port
  int64_t type;
  int64_t id;
  // False leaves the body unchecked; it does not demand that there is one.
  bool emptyBody;
  bool waitsForFonts;
};

class StartupAnnounces : public Startup, public ::testing::WithParamInterface<ReadyCase> {};

TEST_P(StartupAnnounces, ItsTypeAndIdOnceReady) {
  const ReadyCase& c = GetParam();
  std::vector<std::string> args = {port()};
  // The real port goes first, so a case lists only what follows it.
  args.insert(args.end(), c.args.begin(), c.args.end());
  tk::HeadlessView view({320, 200});
  start(args);
  ASSERT_TRUE(host.waitUntil([&] { return !clientReadies().empty(); }, std::chrono::seconds(10)));
  EXPECT_EQ(clientReadies()[0].type, c.type);
  EXPECT_EQ(clientReadies()[0].id, c.id);
  if (c.emptyBody) {
    EXPECT_TRUE(clientReadies()[0].body.empty());
  }
  // Compared both ways: a widget that should not wait for the fonts fails the test if the step was
  // recorded.
  EXPECT_EQ(hasStep("deferredFonts"), c.waitsForFonts);
  EXPECT_NE(TesselWidgetsBinding::instanceOrNull(), nullptr);
}

// The two cases differ in both flags: the Shell goes ahead without the fonts, while the Composite,
// type 21, waits for them and then sends an empty body.
INSTANTIATE_TEST_SUITE_P(
    Widgets, StartupAnnounces,
    ::testing::Values(ReadyCase{"ShellWithSemanticsSwitch", {"5", "Shell", "a11y=off"}, kShellType, 5, false, false},
                      ReadyCase{"CompositeWithEveryOption",
                                {"6", "Composite", "dark", "255", "0", "ui-thread=own", "a11y=off"},
                                21,
                                6,
                                true,
                                true}),
    [](const ::testing::TestParamInfo<ReadyCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrel
