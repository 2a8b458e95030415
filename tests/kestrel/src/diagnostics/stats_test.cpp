// Frame statistics over pumped frames, wire statistics over real messages
// from the test host, and the GC counters.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/diagnostics/frame_stats.h"
#include "kestrel/src/diagnostics/gc_stats.h"
#include "kestrel/src/diagnostics/wire_stats.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/comm/engine_fixture.h"
#include "tests/kestrel/src/comm/refresh_frames.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {
namespace {

using ::testing::ElementsAre;

// Drives three sets of counters and checks the tagged maps they report. Frame statistics are fed
// by frames pumped by hand on a clock the test advances, wire statistics by messages that a test
// host sends over a socket in real time, and the GC counters by direct calls. In each set counting
// lies between a start and a stop, and a new start begins again from zero. The small map readers
// serve all three; the integer one gives -1 for a missing or non-integer value, so that it cannot
// pass for a counter at 0.
std::int64_t intAt(const TaggedMap& map, std::string_view key) {
  const TaggedValue* v = map.find(key);
  return v != nullptr && v->isInt() ? v->asInt() : -1;
}

// The key must be present and hold a map. The result is a reference into the given map, which has
// to outlive it.
const TaggedMap& mapAt(const TaggedMap& map, std::string_view key) { return map.find(key)->asMap(); }

// Keeps the order in which the map iterates, so comparing with ElementsAre checks the order of the
// reported fields as well as their names.
std::vector<std::string> keys(const TaggedMap& map) {
  std::vector<std::string> out;
  for (const auto& [k, v] : map) out.push_back(k);
  return out;
}

// ---- frame statistics ----

class FrameStatsTest : public EngineTest {
 protected:
  FrameStatsTest() { view.setContent(std::make_shared<tk::ColoredBox>(0xff336699)); }
  // Called from a member initialiser, so manual frames are already on when the view, declared
  // after the binding, is built. No frame then runs until a test pumps it.
  static tk::WidgetsBinding& manualBinding() {
    tk::WidgetsBinding& b = tk::WidgetsBinding::instance();
    b.setManualFrames(true);
    return b;
  }
  // One frame a vsync period after the last.
  void frame() {
    // The clock moves before the pump, so each frame is stamped one period after the last. The
    // elapsed time expected below rests on this.
    loop().advance(tk::WidgetsBinding::kDefaultVsyncPeriod);
    binding.pump();
  }
  tk::WidgetsBinding& binding = manualBinding();
  tk::HeadlessView view{tk::Size{40, 30}};
};

TEST_F(FrameStatsTest, ASnapshotRightAfterTheStartIsAllZero) {
  FrameStats::start();
  // With no frames yet, both phases report the same zeros as the distribution of an empty list.
  const TaggedMap zero{{"mean", 0}, {"p50", 0}, {"p95", 0}, {"max", 0}};
  EXPECT_EQ(FrameStats::snapshot(),
            (TaggedMap{{"frames", 0}, {"elapsedMicros", 0}, {"build", zero}, {"raster", zero}}));
}

TEST_F(FrameStatsTest, StartAndStopCountTheFramesInBetween) {
  FrameStats::start();
  // Starting asks for a frame of its own. That frame only marks where counting begins and is not
  // counted.
  EXPECT_TRUE(binding.hasScheduledFrame());
  frame();  // the start's own frame
  for (int i = 0; i < 3; ++i) {
    // A new colour in each turn gives the view changed content, and so a reason to draw.
    view.setContent(std::make_shared<tk::ColoredBox>(0xff000000u + static_cast<tk::Color>(i)));
    frame();
  }
  tk::Future<void> stopped = FrameStats::stop();
  loop().runUntilIdle();
  // Turning the loop is not enough to finish a stop; it waits for one more frame.
  EXPECT_FALSE(stopped.isComplete());
  EXPECT_TRUE(binding.hasScheduledFrame());  // the stop forces its frame
  frame();
  loop().runUntilIdle();
  ASSERT_TRUE(stopped.isComplete());

  const TaggedMap stats = FrameStats::snapshot();
  EXPECT_THAT(keys(stats), ElementsAre("frames", "elapsedMicros", "build", "raster"));
  // Five frames were pumped since the start: the start's own, three with new content and the
  // stop's. Only the three in the middle count, and the elapsed time is three periods to match.
  EXPECT_EQ(intAt(stats, "frames"), 3);
  EXPECT_EQ(intAt(stats, "elapsedMicros"), 3 * tk::WidgetsBinding::kDefaultVsyncPeriod);
  for (const char* phase : {"build", "raster"}) {
    const TaggedMap& d = mapAt(stats, phase);
    EXPECT_THAT(keys(d), ElementsAre("mean", "p50", "p95", "max"));
    // Build and raster times are measured and differ from run to run, so only their bounds are
    // checked.
    EXPECT_GE(intAt(d, "mean"), 0);
    EXPECT_LE(intAt(d, "mean"), intAt(d, "max"));
  }
  // Frames after the stop change nothing.
  frame();
  EXPECT_EQ(FrameStats::snapshot(), stats);
  // A stop without a running start completes at once and keeps the data.
  EXPECT_TRUE(FrameStats::stop().isComplete());
  EXPECT_EQ(FrameStats::snapshot(), stats);
}

TEST_F(FrameStatsTest, AStartDuringAPendingStopEndsItAndBeginsAfresh) {
  FrameStats::start();
  frame();
  frame();
  tk::Future<void> stopped = FrameStats::stop();
  // The second start completes the future of the pending stop, so its caller is not left waiting,
  // and drops the frame counted so far.
  FrameStats::start();
  loop().runUntilIdle();
  EXPECT_TRUE(stopped.isComplete());
  EXPECT_EQ(intAt(FrameStats::snapshot(), "frames"), 0);
}

TEST_F(FrameStatsTest, AStopWhoseFrameNeverComesEndsAfterTwoSeconds) {
  FrameStats::start();
  frame();
  frame();
  tk::Future<void> stopped = FrameStats::stop();
  // No frame is pumped from here on. One microsecond before the limit the stop is still waiting;
  // at exactly the limit it completes.
  loop().advance(FrameStats::kStopLimitMicros - 1);
  loop().runUntilIdle();
  EXPECT_FALSE(stopped.isComplete());
  loop().advance(1);
  loop().runUntilIdle();
  EXPECT_TRUE(stopped.isComplete());
  // Two frames ran before the stop. The first only marks the beginning, which leaves one, and
  // running into the time limit does not lose it.
  EXPECT_EQ(intAt(FrameStats::snapshot(), "frames"), 1);
}

struct DistributionCase {
  std::vector<std::int64_t> values;
  std::int64_t mean, p50, p95, max;
};

class Distribution : public ::testing::TestWithParam<DistributionCase> {};

// The expected percentiles match the sorted value at index n * p / 100, rounded down. For 1 to
// 100, p50 is at index 50, which holds 51, and p95 at index 95, which holds 96. The mean of the
// same values is 50.5 and is cut to 50.
TEST_P(Distribution, MeanTruncatesAndPercentilesIndexTheSortedValues) {
  const DistributionCase& c = GetParam();
  EXPECT_EQ(FrameStats::distribution(c.values),
            (TaggedMap{{"mean", c.mean}, {"p50", c.p50}, {"p95", c.p95}, {"max", c.max}}));
}

std::vector<std::int64_t> range(std::int64_t from, std::int64_t to, std::int64_t step) {
  std::vector<std::int64_t> out;
  for (std::int64_t v = to; v >= from; v -= step) out.push_back(v);  // unsorted on purpose
  return out;
}

// The edge cases are an empty list, which gives zeros, a single value, which is every percentile
// at once, and two values, where index 1 serves both p50 and p95 and the mean of 1.5 becomes 1.
INSTANTIATE_TEST_SUITE_P(Values, Distribution,
                         ::testing::Values(DistributionCase{{}, 0, 0, 0, 0},
                                           DistributionCase{{7000}, 7000, 7000, 7000, 7000},
                                           DistributionCase{range(1000, 20000, 1000), 10500, 11000, 20000, 20000},
                                           DistributionCase{range(1, 100, 1), 50, 51, 96, 100},
                                           DistributionCase{{1, 2}, 1, 2, 2, 2}));

// ---- wire statistics, over a real socket ----

class WireStatsTest : public EngineTest {
 protected:
  // The check for refresh frames talks about the host's connection, so it precedes the base
  // class's TearDown.
  void TearDown() override {
    testing::expectNoRefreshFrames(host);
    EngineTest::TearDown();
  }
  // Returns only once the socket is open, so a test can let the host send straight away. Real time
  // is needed for the same reason as the socket.
  WireStatsTest() : EngineTest(tk::ClockMode::real), host(loop()) {
    VintraCommService::setPort(host.port());
    EXPECT_TRUE(host.waitUntil([] { return VintraCommService::firstOpen().isComplete(); }));
  }
  testhost::TestHost host;
};

constexpr std::int64_t kTestQuery = channel::kTesselTestQuery;
constexpr std::int64_t kWire = channel::kSwtTesselWire;

TEST_F(WireStatsTest, CountsTheHostsMessagesThatArriveWhileRunning) {
  tk::Completer<void> hold;
  int modifies = 0, wires = 0, queries = 0;
  // The handler returns a future that is still open, and the messages behind it wait in the queue
  // until the test completes it.
  VintraCommService::on(0, 0, commtest::kSelection, [&](const TaggedValue&) { return hold.future(); });
  std::int64_t frameAtModify = 0;
  VintraCommService::on(0, 0, commtest::kModify, [&](const TaggedValue&) {
    ++modifies;
    // Remembers the frame number at the latest modify, so the test can wait for a frame that came
    // after it.
    frameAtModify = tk::WidgetsBinding::instance().frameNumber();
    tk::WidgetsBinding::instance().scheduleFrame();
  });
  VintraCommService::on(0, 0, kTestQuery, [&](const TaggedValue&) { ++queries; });
  VintraCommService::onBytesAt(kWire, [&](Bytes, std::size_t, std::size_t) { ++wires; });
  tk::HeadlessView view{tk::Size{10, 10}};

  // The first modify arrives while the selection's handler holds the queue,
  // before the start, and is applied after it.
  host.send(testhost::frameOn(commtest::kSelection, testhost::tagged(1)));
  host.send(testhost::frameOn(commtest::kModify, testhost::tagged(TaggedMap{{"early", true}})));
  // Both messages have been received by now, but the modify has not been applied. This is the
  // moment that tells arrival from handling.
  ASSERT_TRUE(host.waitUntil([] { return VintraCommService::comm().receivedCount() == 2; }));
  WireStats::start();
  // Lets the queue go on. The early modify is now applied while the statistics run, yet it must
  // not count, because it arrived before the start.
  hold.complete();
  ASSERT_TRUE(host.waitUntil([&] { return modifies == 1; }));

  const auto body = testhost::tagged(TaggedMap{{"text", u"abc"}});
  host.send(testhost::frameOn(commtest::kModify, body));
  host.send(testhost::frameOn(kTestQuery, testhost::tagged(TaggedMap{{"queryId", 1}})));
  host.send(testhost::frameOn(kWire, std::vector<std::uint8_t>{1, 2, 3}));
  ASSERT_TRUE(host.waitUntil([&] { return modifies == 2 && queries == 1 && wires == 1; }));
  // The frame asked for by the last modify has to be over before the stop, or its build could be
  // missing from the result.
  ASSERT_TRUE(host.waitUntil([&] { return tk::WidgetsBinding::instance().frameNumber() > frameAtModify; }));

  const TaggedMap result = WireStats::stop();
  EXPECT_THAT(keys(result), ElementsAre("phases", "frames", "bytes", "decodeMicros", "applyMicros", "builtFrames",
                                        "buildMicros", "rendersRasterised", "rendersReused"));
  EXPECT_EQ(mapAt(result, "phases"), TaggedMap{});
  // The second modify and the wire message. The test query is not counted, nor is the modify that
  // arrived early, and the bytes agree: one modify body plus the three bytes of the wire message.
  EXPECT_EQ(intAt(result, "frames"), 2);
  EXPECT_EQ(intAt(result, "bytes"), static_cast<std::int64_t>(body.size()) + 3);
  EXPECT_EQ(intAt(result, "builtFrames"), 1);
  EXPECT_GE(intAt(result, "decodeMicros"), 0);
  EXPECT_GE(intAt(result, "buildMicros"), 0);

  // Stopped: nothing more is counted, and the counters stay.
  host.send(testhost::frameOn(commtest::kModify, body));
  ASSERT_TRUE(host.waitUntil([&] { return modifies == 3; }));
  // A render reported after the stop must not count either; the second stop returns the same map
  // as the first.
  WireStats::renderRasterised();
  EXPECT_EQ(WireStats::stop(), result);
}

TEST_F(WireStatsTest, RemoteRendersCountOnlyWhileRunning) {
  // Reported before the start, so it is missing from the two reused renders expected below.
  WireStats::renderReused();
  WireStats::start();
  WireStats::renderRasterised();
  WireStats::renderReused();
  WireStats::renderReused();
  const TaggedMap result = WireStats::stop();
  EXPECT_EQ(intAt(result, "rendersRasterised"), 1);
  EXPECT_EQ(intAt(result, "rendersReused"), 2);
  WireStats::start();
  EXPECT_EQ(intAt(WireStats::stop(), "rendersReused"), 0);
}

// ---- GC counters ----

TEST_F(EngineTest, GcStatsReportTheirCountersInOrderWithShapesDrawnAlone) {
  // Had this been counted, the bytes below would be 139 and not 40, and the frames 2.
  GcStats::frame(99, GcStats::now());  // stopped: not counted
  GcStats::start();
  EXPECT_TRUE(GcStats::isRunning());
  GcStats::frame(40, GcStats::now());
  GcCounters& c = GcStats::counters();
  ++c.commits;
  // Kept in microseconds but reported in milliseconds: 1500 comes out as commitMs 1.5.
  c.commitMicros += 1500;
  c.shapesHeld += 12;
  ++c.runs;
  c.shapesInRuns += 5;
  // The oval is reported first and more often, yet the result lists LineShape before OvalShape.
  // The entries for shapes drawn alone are ordered by name, not by arrival or by count.
  for (int i = 0; i < 3; ++i) GcStats::drawnAlone("OvalShape");
  GcStats::drawnAlone("LineShape");
  const TaggedMap result = GcStats::stop();
  EXPECT_FALSE(GcStats::isRunning());
  EXPECT_THAT(keys(result),
              ElementsAre("frames", "bytes", "applyMs", "commits", "commitMs", "shapesHeld", "paints", "recordMs",
                          "runs", "shapesInRuns", "clips", "drawnAfterRuns", "alone LineShape", "alone OvalShape"));
  EXPECT_EQ(intAt(result, "frames"), 1);
  EXPECT_EQ(intAt(result, "bytes"), 40);
  // The time is really measured, so only its type can be fixed.
  EXPECT_TRUE(result.find("applyMs")->isDouble());
  EXPECT_EQ(*result.find("commitMs"), TaggedValue(1.5));
  EXPECT_EQ(intAt(result, "alone OvalShape"), 3);
  GcStats::start();
  EXPECT_EQ(intAt(GcStats::stop(), "commits"), 0);
}

}  // namespace
}  // namespace kestrel
