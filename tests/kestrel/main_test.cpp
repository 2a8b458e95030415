// Start-up as the Java host sees it: the engine started with its entry
// arguments, the host on a real loopback socket.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "kestrel/main.h"
#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/tagged_values.h"
#include "kestrel/src/comm/v_registry.h"
#include "kestrel/src/impl/utils/tessel_binding.h"
#include "kestrel/src/testing/boot_trace.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/comm/engine_fixture.h"
#include "tests/kestrel/src/comm/wire_model_message.h"
#include "toolkit/embedder/headless_view.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/utf.h"

namespace kestrel {
namespace {

// Runs the engine's main() with different argument lists and checks the result from outside,
// through the frames that reach the host's socket, and from inside, through the boot trace, the
// registry and the future main() returns. Each test creates a HeadlessView if it expects a widget
// to come up, calls start() with the host's port as the first argument, and then pumps the loop
// through the host's waits. Nothing moves unless that loop runs, so every check follows a wait, a
// pause or runUntilIdle().
constexpr int64_t kClientReady = 14;
constexpr int64_t kWire = 228;
constexpr int64_t kShellType = 92;

// The real clock is needed because the peer is a socket on another thread. The fixture never calls
// setPort: the port reaches the engine only through the arguments, which is what lets a test start
// without a connection.
class Startup : public EngineTest {
 protected:
  Startup() : EngineTest(tk::ClockMode::real), host(loop()) {}

  std::string port() const { return std::to_string(host.port()); }
  // The future is also kept in the fixture, so a test that ignores the return value still holds it
  // until the end. A second call replaces the first one's future.
  tk::Future<void> start(std::vector<std::string> args) {
    started_ = main(std::move(args));
    return started_;
  }
  std::vector<testhost::Frame> clientReadies() const {
    std::vector<testhost::Frame> out;
    for (const auto& message : host.received()) {
      std::vector<testhost::Frame> frames;
      // A batch must be tried first. It also has a readable header of its own, so parseFrame would
      // return it as one frame on channel 215 and its entries would be missed.
      if (auto batch = testhost::parseBatch(message)) {
        frames = *batch;
      } else if (auto frame = testhost::parseFrame(message)) {
        frames.push_back(*frame);
      }
      for (const auto& f : frames) {
        if (f.channel == kClientReady) out.push_back(f);
      }
    }
    return out;
  }
  // The condition never holds, so the loop runs for the whole time. It serves the checks that
  // something does not happen, which have no event to wait for.
  void pause(int ms) {
    host.waitUntil([] { return false; }, std::chrono::milliseconds(ms));
  }
  bool hasStep(const std::string& name) const {
    const auto& steps = BootTrace::steps();
    return std::any_of(steps.begin(), steps.end(), [&](const BootStep& s) { return s.name == name; });
  }

  // Built from the base class's loop and destroyed before it, so the loop outlives the host that
  // wakes it.
  testhost::TestHost host;
  tk::Future<void> started_;
};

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
  // Two messages have already come; the extra time gives a third one the chance to show up and
  // break the exact count below.
  pause(300);
  const auto readies = clientReadies();
  ASSERT_EQ(readies.size(), 2u);
  EXPECT_EQ(readies[0].type, 31);
  EXPECT_EQ(readies[0].id, 1);
  const std::vector<uint8_t> first = hex(
      "02 C0 0C 02 B0 09 02 01 02 00 02 00 02 C8 01 02 00 02 87 ED 81 DF 02"
      " 04 0B 6C 69 6E 75 78 02 0B 6C 69 67 68 74 02 01");
  EXPECT_EQ(readies[0].body, first);
  std::vector<uint8_t> second = first;
  // Index 7 is the 01 that follows the seven bytes 02 C0 0C 02 B0 09 02. It is the only byte that
  // may differ between the two announcements.
  second[7] = 0x00;  // isFirst false
  EXPECT_EQ(readies[1].body, second);
  // The body stops after its last field, without the closing 0x00 that testhost::Record::bytes()
  // would add.
  EXPECT_NE(readies[0].body.back(), 0x00);
  EXPECT_TRUE(hasStep("runApp"));
  EXPECT_TRUE(hasStep("comm.firstOpen"));
}

// The host's test harness asks for the boot trace of a started Display.
TEST_F(Startup, BootTraceListsTheStartUpSteps) {
  tk::HeadlessView view({400, 300});
  start({port(), "1", "Display"});
  ASSERT_TRUE(host.waitUntil([&] { return !clientReadies().empty(); }, std::chrono::seconds(10)));
  constexpr int64_t kBootTrace = 253;
  constexpr int64_t kBootTraceResponse = 254;
  host.send(testhost::frameOn(kBootTrace, testhost::tagged(TaggedMap{{"traceId", 9}})));
  std::vector<std::string> names;
  // The condition runs again on every wake and starts from the first message each time. Names are
  // added only in the pass that returns true, so none is collected twice.
  ASSERT_TRUE(host.waitUntil([&] {
    for (const auto& message : host.received()) {
      const auto frame = testhost::parseFrame(message);
      // Only a reply sent as its own message is found here; a batch reads as channel 215 and is
      // passed over.
      if (!frame || frame->channel != kBootTraceResponse) continue;
      const TaggedValue reply = TaggedValues::decode(frame->body);
      EXPECT_EQ(*reply.asMap().find("traceId"), TaggedValue(9));
      for (const TaggedValue& step : reply.asMap().find("steps")->asList()) {
        names.push_back(tk::utf16ToUtf8(step.asMap().find("name")->asText()));
      }
      return true;
    }
    return false;
  }));
  // Checks presence only, so further steps or another order do not fail the test.
  for (const char* expected : {"main", "comm.connect", "comm.open", "runApp"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
  }
}

// Fills the eight bytes from the last to the first, taking the low byte and shifting right each
// time: 77 becomes seven zero bytes and 4D.
std::vector<uint8_t> bigEndian(int64_t v) {
  std::vector<uint8_t> out(8);
  for (int i = 7; i >= 0; --i, v >>= 8) out[static_cast<size_t>(i)] = static_cast<uint8_t>(v & 0xFF);
  return out;
}

TEST_F(Startup, TheDisplayMakesADrawerForEachGcOnAnImage) {
  constexpr int64_t kGcCreate = 40;
  tk::HeadlessView view({200, 100});
  start({port(), "1", "Display"});
  ASSERT_TRUE(host.waitUntil([&] { return !clientReadies().empty(); }, std::chrono::seconds(10)));
  host.send(testhost::frameOn(kGcCreate, bigEndian(0x1234567890)));
  ASSERT_TRUE(host.waitUntil([&] { return !activeGcDrawers().empty(); }));
  // The id needs more than 32 bits. Cut to 32 it would be 0x34567890, and this lookup would find
  // nothing.
  EXPECT_EQ(activeGcDrawers().count(0x1234567890), 1u);
}

TEST_F(Startup, AShellHasNoDrawersForGcsOnImages) {
  constexpr int64_t kGcCreate = 40;
  tk::HeadlessView view({200, 100});
  start({port(), "2", "Shell"});
  ASSERT_TRUE(host.waitUntil([&] { return !clientReadies().empty(); }, std::chrono::seconds(10)));
  host.send(testhost::frameOn(kGcCreate, bigEndian(77)));
  // The same request makes a drawer in the Display test above, so here it gets 200 ms to be
  // handled before the set is checked.
  pause(200);
  EXPECT_TRUE(activeGcDrawers().empty());
}

TEST_F(Startup, NoArgumentsRegistersTheHandlersAndConnectsNowhere) {
  auto done = start({});
  loop().runUntilIdle();
  ASSERT_TRUE(done.isComplete());
  EXPECT_NO_THROW(done.get());
  EXPECT_FALSE(host.connected());
  // The wire handler is in place: a message applies to the registry.
  VintraCommService::comm().receiveBinary(testhost::frameOn(kWire, shellRecord(7)));
  // The frame was handed straight to the comm object, with no socket involved, so running the loop
  // until idle is enough for node 7 to appear.
  loop().runUntilIdle();
  EXPECT_TRUE(VRegistry::instance().nodeById(7));
}

TEST_F(Startup, PortAloneOrPortAndIdStopAfterTheRegistrations) {
  for (std::vector<std::string> args : {std::vector<std::string>{port()}, std::vector<std::string>{port(), "4"}}) {
    auto done = start(args);
    pause(50);
    ASSERT_TRUE(done.isComplete());
    EXPECT_NO_THROW(done.get());
  }
  // Start-up ends early, yet the port alone is enough to open the connection. What stays away is
  // the client-ready message.
  EXPECT_TRUE(host.waitConnected());
  pause(100);
  EXPECT_TRUE(clientReadies().empty());
}

TEST_F(Startup, ABadPortEndsStartUpWithItsParseError) {
  ::testing::internal::CaptureStdout();
  auto badPort = start({"12x"});
  loop().runUntilIdle();
  // The error is stored in the future rather than thrown by start(), so completion is checked
  // before get() rethrows it.
  ASSERT_TRUE(badPort.isComplete());
  EXPECT_THROW(badPort.get(), tk::FormatError);
  ::testing::internal::GetCapturedStdout();
}

TEST_F(Startup, ABadIdEndsStartUpWithItsParseError) {
  auto badId = start({port(), "x1", "Display"});
  pause(50);
  ASSERT_TRUE(badId.isComplete());
  EXPECT_THROW(badId.get(), tk::FormatError);
}

TEST_F(Startup, UnknownNameFailsInTheFactory) {
  tk::HeadlessView view({100, 100});
  auto unknown = start({port(), "3", "Bogus"});
  ASSERT_TRUE(host.waitUntil([&] { return unknown.isComplete(); }));
  try {
    unknown.get();
    FAIL() << "expected the factory's error";
  } catch (const std::exception& error) {
    // The catch is written out because the message matters too: it must carry the rejected name.
    EXPECT_THAT(error.what(), ::testing::HasSubstr("Unknown Widget Value Bogus"));
  }
  EXPECT_TRUE(clientReadies().empty());
}

TEST_F(Startup, ShellSkipsTheDeferredFontsAndSemanticsSwitchAnywhere) {
  tk::HeadlessView view({320, 200});
  // The switch is the fourth argument here and the eighth in the Composite test, so it is accepted
  // in either position.
  start({port(), "5", "Shell", "a11y=off"});
  ASSERT_TRUE(host.waitUntil([&] { return !clientReadies().empty(); }, std::chrono::seconds(10)));
  EXPECT_EQ(clientReadies()[0].type, kShellType);
  EXPECT_FALSE(hasStep("deferredFonts"));
  EXPECT_NE(TesselWidgetsBinding::instanceOrNull(), nullptr);
}

TEST_F(Startup, CompositeWaitsForFontsAndSendsAnEmptyClientReady) {
  tk::HeadlessView view({320, 200});
  start({port(), "6", "Composite", "dark", "255", "0", "ui-thread=own", "a11y=off"});
  ASSERT_TRUE(host.waitUntil([&] { return !clientReadies().empty(); }, std::chrono::seconds(10)));
  EXPECT_EQ(clientReadies()[0].type, 21);
  EXPECT_EQ(clientReadies()[0].id, 6);
  // Type 21 and id 6 travel in the frame's header, so an empty body still tells the host which
  // widget is ready.
  EXPECT_TRUE(clientReadies()[0].body.empty());
  EXPECT_TRUE(hasStep("deferredFonts"));
  EXPECT_NE(TesselWidgetsBinding::instanceOrNull(), nullptr);
}

}  // namespace
}  // namespace kestrel
