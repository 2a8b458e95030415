// The round-trip probe: ping out and pong back over a real socket, the
// spans it leaves on the timeline, and its bounded list of pending pings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/diagnostics/round_trip_timing.h"
#include "kestrel/src/marks/perf_marks.h"
#include "kestrel/src/marks/trace_events.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/comm/engine_fixture.h"
#include "tests/kestrel/src/comm/refresh_frames.h"
#include "toolkit/foundation/errors.h"

namespace kestrel {
namespace {

using ::testing::ElementsAre;

// Sends real pings over a socket to a test host, answers them either from the host or by calling
// the handlers directly, and checks the spans that end up in a trace file. A ping stays pending
// until a pong with its seq arrives or newer pings push it out. The fixture sets the performance
// flag and the trace path before it gives the comm its port, then waits for the connection, so a
// test can trace at once. The trace is read back while it is still being written.
class RoundTrip : public EngineTest {
 protected:
  void TearDown() override {
    // Must come before the base class's TearDown, while the comm is still connected to the host.
    testing::expectNoRefreshFrames(host);
    EngineTest::TearDown();
  }
  // Socket traffic takes real time, so this fixture does not use a fake clock. The host is built
  // on the loop of the base class, which exists by then because bases are constructed first.
  RoundTrip() : EngineTest(tk::ClockMode::real), host(loop()) {
    PerfFlags::current().setEnvironment([](const char* name) -> std::optional<std::string> {
      if (std::string_view(name) == "VINTRA_SWT_PERF") return "true";
      return std::nullopt;
    });
    TraceEvents::current().setPath(path_);
    VintraCommService::setPort(host.port());
    EXPECT_TRUE(host.waitUntil([] { return VintraCommService::firstOpen().isComplete(); }));
  }
  // Runs after TearDown, so the trace file is still there for as long as the test and its closing
  // checks need it.
  ~RoundTrip() override { std::filesystem::remove(path_); }

  std::vector<std::string> timeline() {
    // Flushed, not closed: closing would mean clearing the engine, comm and
    // all, and the closing barrier of the test needs the comm's socket.
    TraceEvents::current().flush();
    std::ifstream file(path_);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A trace still being written has no closing bracket, so one is added to make the text a
    // complete JSON array. The empty check comes first because back() needs at least one
    // character.
    if (text.empty() || text.back() != ']') text += "\n]";
    std::istringstream in(text);
    boost::property_tree::ptree tree;
    boost::property_tree::read_json(in, tree);
    std::vector<std::string> out;
    for (const auto& [key, event] : tree) {
      const auto name = event.get<std::string>("name");
      // These two events belong to the comm's own queue handling and are left out. The other names
      // stay in file order, which is what the tests compare.
      if (name != "Comm.drain" && name != "Comm.queueWait") out.push_back(name);
    }
    return out;
  }

  // The name of the running test is part of the path, so the tests of this fixture do not write to
  // the same file.
  const std::string path_ = ::testing::TempDir() + "kestrel-roundtrip-" +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json";
  testhost::TestHost host;
};

TEST_F(RoundTrip, APingsPongGivesTheRoundTripSpans) {
  RoundTripTiming::trace();
  ASSERT_TRUE(host.waitForMessages(1));
  const auto ping = testhost::parseFrame(host.received()[0]);
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->channel, RoundTripTiming::kPingChannel);
  const TaggedValue payload = TaggedValues::decode(ping->body);
  const std::int64_t seq = payload.find("seq")->asInt();
  EXPECT_TRUE(payload.find("t0")->isDouble());
  EXPECT_EQ(RoundTripTiming::pendingCount(), 1u);

  // The host answers bare first, then with its pong.
  host.send(testhost::frameOn(RoundTripTiming::kBareChannel, testhost::tagged(TaggedMap{{"seq", seq}})));
  host.send(
      testhost::frameOn(RoundTripTiming::kPongChannel, testhost::tagged(TaggedMap{{"seq", seq}, {"javaMs", 0.25}})));
  // Only the pong takes the ping off the list; the bare answer sent before it does not. A count of
  // zero therefore means that both answers have been handled and the timeline can be read.
  ASSERT_TRUE(host.waitUntil([] { return RoundTripTiming::pendingCount() == 0; }));
  EXPECT_THAT(timeline(),
              ElementsAre("queueWait:swt.tessel.timing.bare", "RoundTrip.bare", "queueWait:swt.tessel.timing.pong",
                          "RoundTrip.total", "RoundTrip.java", "RoundTrip.transport"));
}

TEST_F(RoundTrip, EveryPingCarriesItsOwnSeqAndTime) {
  std::vector<TaggedValue> pings;
  // Counts from 1 because waitForMessages takes a total; the newest message is then at i - 1.
  // Waiting in each turn also keeps the pings apart, as those of a single turn would leave as one
  // batch.
  for (std::size_t i = 1; i <= 3; ++i) {
    RoundTripTiming::trace();
    ASSERT_TRUE(host.waitForMessages(i));
    const auto ping = testhost::parseFrame(host.received()[i - 1]);
    ASSERT_TRUE(ping);
    pings.push_back(TaggedValues::decode(ping->body));
    // The bytes are those of a ping made afresh.
    EXPECT_EQ(ping->body, testhost::tagged(TaggedMap{{"seq", pings.back().find("seq")->asInt()},
                                                     {"t0", pings.back().find("t0")->asDouble()}}));
  }
  EXPECT_EQ(pings[1].find("seq")->asInt(), pings[0].find("seq")->asInt() + 1);
  EXPECT_EQ(pings[2].find("seq")->asInt(), pings[1].find("seq")->asInt() + 1);
  // Not strictly less, since two pings may read the same time from the clock.
  EXPECT_LE(pings[0].find("t0")->asDouble(), pings[1].find("t0")->asDouble());
  EXPECT_LE(pings[1].find("t0")->asDouble(), pings[2].find("t0")->asDouble());
}

TEST_F(RoundTrip, PendingPingsAgeOutAndLateOrBadAnswersAreIgnored) {
  // The bound is inclusive, so one ping more than the limit is sent and the oldest drops off the
  // list.
  for (std::size_t i = 0; i <= RoundTripTiming::kMaxPending; ++i) RoundTripTiming::trace();
  EXPECT_EQ(RoundTripTiming::pendingCount(), RoundTripTiming::kMaxPending);
  // One turn's pings leave as one batch.
  ASSERT_TRUE(host.waitForMessages(1));
  const auto pings = testhost::parseBatch(host.received()[0]);
  ASSERT_TRUE(pings);
  ASSERT_EQ(pings->size(), RoundTripTiming::kMaxPending + 1);
  // The oldest ping, no longer pending. first + 1 is thus the oldest one that can still be
  // answered.
  const std::int64_t first = TaggedValues::decode(pings->front().body).find("seq")->asInt();

  RoundTripTiming::onPong(TaggedMap{{"seq", first}, {"javaMs", 1}});  // aged out
  RoundTripTiming::onPong(TaggedMap{{"seq", first + 1}});             // no javaMs
  RoundTripTiming::onPong(TaggedValue(u"pong"));
  RoundTripTiming::onBare(TaggedMap{{"seq", first + 1}});  // keeps the ping
  EXPECT_EQ(RoundTripTiming::pendingCount(), RoundTripTiming::kMaxPending);
  // A seq of the wrong type is an error, unlike an unknown seq or a missing javaMs, which are
  // passed over in silence.
  EXPECT_THROW(RoundTripTiming::onPong(TaggedMap{{"seq", u"1"}, {"javaMs", 1}}), tk::FormatError);
  // A whole number sent as a double still matches its ping, and this is the one answer here that
  // takes a ping off the list.
  RoundTripTiming::onPong(TaggedMap{{"seq", static_cast<double>(first + 1)}, {"javaMs", 1}});
  EXPECT_EQ(RoundTripTiming::pendingCount(), RoundTripTiming::kMaxPending - 1);
  // One bare answer and one pong left spans; the ignored answers left none. There are no queueWait
  // entries because the handlers were called directly and nothing came through the comm.
  EXPECT_THAT(timeline(), ElementsAre("RoundTrip.bare", "RoundTrip.total", "RoundTrip.java", "RoundTrip.transport"));
}

}  // namespace
}  // namespace kestrel
