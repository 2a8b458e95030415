// The comm end to end: the WebSocket client against the loopback test host
// over a real socket.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/comm/engine_fixture.h"
#include "tests/kestrel/src/comm/refresh_frames.h"
#include "toolkit/foundation/errors.h"

namespace kestrel {
namespace {

using testhost::frameOn;
using testhost::frameTo;
using testhost::tagged;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace commtest;

// Standard output captured while the test goes on, so that a wait can end
// on a log line.
class CapturedOutput {
 public:
  // The capture starts at construction, and googletest allows one stdout capture at a time: a test
  // that holds this object must not call CaptureStdout itself until it is gone.
  CapturedOutput() { ::testing::internal::CaptureStdout(); }
  // Ends the capture that text() restarted and discards what it held. Without this the next
  // CaptureStdout in the process would abort.
  ~CapturedOutput() { ::testing::internal::GetCapturedStdout(); }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;
  // Returns everything captured since construction, not just what is new. The reference is to the
  // member, so a later call changes the text it shows.
  const std::string& text() {
    // Reading the captured text also ends the capture, so it is appended to what came before and a
    // new capture starts at once.
    text_ += ::testing::internal::GetCapturedStdout();
    ::testing::internal::CaptureStdout();
    return text_;
  }

 private:
  std::string text_;
};

class Transport : public EngineTest {
 protected:
  void TearDown() override {
    // This goes before the base's teardown because it still exchanges messages with the host. It
    // returns at once when the host has no connection, so tests that lose or never make one skip
    // the check.
    testing::expectNoRefreshFrames(host);
    EngineTest::TearDown();
  }
  // Real sockets need real time, hence the real clock. The host runs on the base's loop, which
  // exists by then because bases are constructed before members.
  Transport() : EngineTest(tk::ClockMode::real), host(loop()) {}

  void connect() {
    VintraCommService::setPort(host.port());
    // Opening needs the loop to turn, which waitUntil does. A failed ASSERT leaves only this
    // helper, not the test that called it.
    ASSERT_TRUE(host.waitUntil([] { return VintraCommService::firstOpen().isComplete(); }));
  }
  // Runs the loop until the captured output holds the text.
  bool waitForLog(CapturedOutput& out, std::string_view text) {
    // Each poll searches all the text so far, so a line that arrives in two pieces between polls
    // is still found.
    return host.waitUntil([&] { return out.text().find(text) != std::string::npos; });
  }

  testhost::TestHost host;
};

TEST_F(Transport, OneFrameInATurnLeavesAloneTwoLeaveAsOneBatch) {
  connect();
  VintraCommService::sendTo(kButton, 17, kSelection);
  // Waiting here ends the turn, so the first frame travels alone. The next two are sent with no
  // turn between them and share one message.
  ASSERT_TRUE(host.waitForMessages(1));
  VintraCommService::sendTo(kButton, 1, kSelection, u"a");
  VintraCommService::sendOn(kModify, TaggedMap{{"x", 1}});
  ASSERT_TRUE(host.waitForMessages(2));
  const auto messages = host.received();
  EXPECT_EQ(messages[0], frameTo(kButton, 17, kSelection));
  const auto entries = testhost::parseBatch(messages[1]);
  ASSERT_TRUE(entries);
  // A text body is a varint of twice the length plus one, then the characters: "a" gives 2 * 1 + 1
  // = 0x03, then 0x61. A frame sent on a channel alone shows type -1 and id 0.
  EXPECT_THAT(*entries, ElementsAre(testhost::Frame{kSelection, kButton, 1, {0x03, 0x61}},
                                    testhost::Frame{kModify, -1, 0, tagged(TaggedMap{{"x", 1}})}));
}

TEST_F(Transport, EachMessageLeavesWithItsOwnBytesAfterALongerOne) {
  connect();
  const std::u16string longText(3000, u'x');
  VintraCommService::sendTo(kButton, 2, kSelection, longText);
  ASSERT_TRUE(host.waitForMessages(1));
  // An empty body right after one of 3000 characters: bytes left over from the longer message
  // would show up in this one.
  VintraCommService::sendTo(kButton, 3, kSelection);
  ASSERT_TRUE(host.waitForMessages(2));
  VintraCommService::sendTo(kButton, 4, kSelection, u"b");
  ASSERT_TRUE(host.waitForMessages(3));
  const auto messages = host.received();
  EXPECT_EQ(messages[0], frameTo(kButton, 2, kSelection,
                                 testhost::concat({testhost::varint(2 * 3000 + 1), testhost::Message(3000, 'x')})));
  EXPECT_EQ(messages[1], frameTo(kButton, 3, kSelection));
  EXPECT_EQ(messages[2], frameTo(kButton, 4, kSelection, std::vector<std::uint8_t>{0x03, 0x62}));
}

TEST_F(Transport, LongMessagesLeaveWholeFromTurnToTurn) {
  // Long turns are written from the batch buffer itself, which takes a
  // written one in exchange: each must leave with its own bytes, whether the
  // one before it is still being written or not.
  connect();
  // A different letter and a different length for each message, so that bytes taken from a
  // neighbour cannot compare equal.
  const std::vector<char16_t> units = {u'p', u'q', u'r', u's'};
  const auto expected = [](char16_t unit, std::size_t n) {
    return frameTo(
        kButton, 2, kSelection,
        testhost::concat({testhost::varint(2 * n + 1), testhost::Message(n, static_cast<std::uint8_t>(unit))}));
  };
  for (std::size_t i = 0; i < units.size(); ++i) {
    VintraCommService::sendTo(kButton, 2, kSelection, std::u16string(200'000 + 1000 * i, units[i]));
    // Ends the turn without waiting for the host, so the next long message may be sent while this
    // one is still being written.
    tk::Loop::current().runUntilIdle();
    // The pause after the second message lets both arrive, so the third starts with nothing in
    // flight, while the second and fourth may overtake a write in progress.
    if (i == 1) {
      ASSERT_TRUE(host.waitForMessages(2));
    }
  }
  VintraCommService::sendTo(kButton, 3, kSelection);
  ASSERT_TRUE(host.waitForMessages(units.size() + 1));
  const auto messages = host.received();
  for (std::size_t i = 0; i < units.size(); ++i) {
    // Compared as a plain bool, so that a mismatch prints the index and not some 200,000 bytes.
    EXPECT_TRUE(messages[i] == expected(units[i], 200'000 + 1000 * i)) << i;
  }
  EXPECT_EQ(messages.back(), frameTo(kButton, 3, kSelection));
}

TEST_F(Transport, FramesBeforeOpeningLeaveOneEachOldestFirstNewest1024Kept) {
  ::testing::internal::CaptureStdout();
  // Not connect(): the loop has not turned since the port was set, so all 1030 frames are queued
  // before the connection can open.
  VintraCommService::setPort(host.port());
  for (int i = 0; i < 1030; ++i) VintraCommService::sendTo(kButton, i, kSelection);
  // The queued frames leave one to a message and not as a batch, which is why 1024 messages are
  // awaited.
  ASSERT_TRUE(host.waitForMessages(1024));
  VintraCommService::sendTo(kButton, -1, kSelection);
  ASSERT_TRUE(host.waitForMessages(1025));
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(log, HasSubstr("[comm] more than 1024 frames wait for the connection: dropping the oldest"));
  EXPECT_THAT(log, HasSubstr("[comm] dropped 6 frames sent before the connection opened"));
  const auto messages = host.received();
  // 1030 - 1024 = 6 frames were dropped, ids 0 to 5. The first to arrive is therefore id 6 and the
  // last queued one, at index 1023, is 6 + 1023 = 1029.
  EXPECT_EQ(messages.front(), frameTo(kButton, 6, kSelection));
  EXPECT_EQ(messages[1023], frameTo(kButton, 1029, kSelection));
  EXPECT_EQ(messages[1024], frameTo(kButton, -1, kSelection));
}

TEST_F(Transport, HostMessagesApplyInOrderPastAMismatch) {
  connect();
  std::vector<std::string> seen;
  VintraCommService::on(kButton, 17, kSelection,
                        [&](const TaggedValue& v) { seen.push_back(std::to_string(v.asInt())); });
  VintraCommService::on(0, 0, kModify, [&](const TaggedValue&) { seen.push_back("modify"); });
  ::testing::internal::CaptureStdout();
  host.send(frameTo(kButton, 17, kSelection, tagged(1)));
  // A channel number the wire table does not have. Its error is logged, and the batch that follows
  // must still be applied.
  host.send(frameOn(126));
  host.send(testhost::batch({frameTo(kButton, 17, kSelection, tagged(2)), frameOn(kModify)}));
  const bool applied = host.waitUntil([&] { return seen.size() == 3; });
  // The capture ends before the assertion, so that a failed wait can print the log and leaves no
  // capture open.
  const std::string log = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(applied) << log;
  EXPECT_THAT(log,
              HasSubstr("[comm] Handler error for \"126\": Java sent channel 126, type -1, which the wire table has "
                        "no number for: Java and this client were not generated together\n"));
  EXPECT_THAT(seen, ElementsAre("1", "2", "modify"));
}

TEST_F(Transport, ALostConnectionAndFramesAfterItAreLogged) {
  connect();
  // connect() waits for the client's side of the opening; this waits for the host's side, which
  // close() acts on.
  ASSERT_TRUE(host.waitConnected());
  CapturedOutput out;
  host.close();
  ASSERT_TRUE(host.waitUntil([&] { return !host.connected(); }));
  ASSERT_TRUE(waitForLog(out, "[comm_ws] WS onDone (closed by the host, code 1000)")) << out.text();
  VintraCommService::sendTo(kButton, 1, kSelection);
  VintraCommService::sendTo(kButton, 2, kSelection);
  EXPECT_TRUE(waitForLog(out, "[comm_ws] message dropped: the connection has ended (closed by the host, code 1000)"))
      << out.text();
}

TEST_F(Transport, AFailedConnectionIsLoggedWithItsReason) {
  std::uint16_t port = 0;
  {
    boost::asio::io_context io;
    // Port 0 lets the system pick a free port. The acceptor closes at the end of the block, so
    // nothing listens there when the client connects.
    boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
    port = probe.local_endpoint().port();
  }
  CapturedOutput out;
  VintraCommService::setPort(port);
  VintraCommService::sendTo(kButton, 1, kSelection);
  // The match stops before the reason itself, whose wording is left open.
  EXPECT_TRUE(waitForLog(out, "[comm_ws] WS connect to ws://127.0.0.1:" + std::to_string(port) + " failed: "))
      << out.text();
  EXPECT_FALSE(VintraCommService::firstOpen().isComplete());
}

TEST_F(Transport, OwedCallbacksRunOnceAndTheirFramesLeaveFirst) {
  connect();
  int runs = 0;
  const SharedCallback owed = sharedCallback([&] {
    ++runs;
    VintraCommService::sendOn(kModify, u"owed");
  });
  VintraCommBase::owe(owed);
  // Owing the same callback again before it is paid adds no second run: runs ends at 1.
  VintraCommBase::owe(owed);
  std::vector<std::int64_t> sent;
  // The hook hears the channel of the sendTo alone. The frame sent by the owed callback and the
  // one handed to sendWritten leave without being reported to it.
  VintraCommBase::onSent() = [&](std::int64_t channel) { sent.push_back(channel); };
  WidgetWireWriter& w = WidgetWireWriter::shared().startTo(kButton, 5, channel::kClientReady);
  w.key(64);
  w.zigzag(3);
  VintraCommService::sendWritten(w);
  VintraCommService::sendTo(kButton, 6, kSelection);
  ASSERT_TRUE(host.waitForMessages(1));
  EXPECT_EQ(runs, 1);
  EXPECT_THAT(sent, ElementsAre(kSelection));
  const auto entries = testhost::parseBatch(host.received()[0]);
  ASSERT_TRUE(entries);
  // The owed frame comes first although it was sent last of all in the code's order of writing. In
  // the second body, key 64 is written as 128, the varint 0x80 0x01, and zigzag 3 as 6.
  EXPECT_THAT(*entries, ElementsAre(testhost::Frame{kModify, -1, 0, {0x09, 'o', 'w', 'e', 'd'}},
                                    testhost::Frame{channel::kClientReady, kButton, 5, {0x80, 0x01, 0x06}},
                                    testhost::Frame{kSelection, kButton, 6, {}}));
  // The hook holds a reference to the local vector, so it is emptied before that vector goes away.
  VintraCommBase::onSent() = nullptr;
}

TEST_F(Transport, AFailingOwedCallbackFailsTheSendThatPaid) {
  connect();
  VintraCommBase::owe(sharedCallback([] { throw tk::StateError("owed failed"); }));
  EXPECT_THROW(VintraCommService::sendTo(kButton, 1, kSelection), tk::StateError);
  // The callback that threw is no longer owed, so this send succeeds. The host's first message is
  // this frame alone: the one for id 1 never left.
  VintraCommService::sendTo(kButton, 2, kSelection);
  ASSERT_TRUE(host.waitForMessages(1));
  EXPECT_EQ(host.received()[0], frameTo(kButton, 2, kSelection));
}

TEST_F(Transport, ASecondPortMakesNoSecondConnection) {
  connect();
  testhost::TestHost other(loop());  // a second connection would show here
  VintraCommService::setPort(other.port());
  VintraCommService::sendTo(kButton, 3, kSelection);
  ASSERT_TRUE(host.waitForMessages(1));
  EXPECT_EQ(host.received()[0], frameTo(kButton, 3, kSelection));
  // Gives a second connection time to appear before the test checks that there is none.
  ASSERT_TRUE(testhost::sentSoFar(host));
  EXPECT_FALSE(other.connected());
  EXPECT_EQ(other.receivedCount(), 0u);
}

// The host reads as a plain server does, leaving its ACKs to the kernel,
// which delays them by some 40 ms once the talk goes both ways: a second
// small answer held back until the first is acknowledged shows as that gap.
TEST_F(Transport, TwoAnswersInARowArriveTogether) {
  connect();
  VintraCommService::on(kButton, 5, kSelection, [&](const TaggedValue& v) {
    const std::int64_t i = v.asInt();
    VintraCommService::sendTo(kButton, i, kSelection);
    // The second answer waits for the next turn; sent in the same one, both would leave as a
    // single batch and there would be no gap to measure.
    loop().nextTurn([i] { VintraCommService::sendTo(kButton, -i, kSelection); });
  });
  constexpr int kPairs = 11;
  for (int i = 0; i < kPairs; ++i) {
    host.send(frameTo(kButton, 5, kSelection, tagged(i + 1)));
    // Each pair must be complete before the next request goes out, so that pair i owns arrivals 2i
    // and 2i + 1.
    ASSERT_TRUE(host.waitForMessages(2 * (i + 1)));
  }
  const auto at = host.arrivals();
  ASSERT_EQ(at.size(), 2u * kPairs);
  std::vector<double> gapsMs;
  for (int i = 0; i < kPairs; ++i) {
    gapsMs.push_back(std::chrono::duration<double, std::milli>(at[2 * i + 1] - at[2 * i]).count());
  }
  std::sort(gapsMs.begin(), gapsMs.end());
  // The median, so that one slow moment of a loaded machine does not decide.
  EXPECT_LT(gapsMs[kPairs / 2], 10.0) << "slowest gap " << gapsMs.back() << " ms";
}

}  // namespace
}  // namespace kestrel
