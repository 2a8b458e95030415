// The receive path and the ordered apply queue, driven through the comm's
// message entry exactly as the transport feeds it (the engine has no port,
// so its comm is NoComm and nothing leaves).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/comm/engine_fixture.h"
#include "toolkit/foundation/errors.h"

namespace kestrel {
namespace {

using testhost::frameOn;
using testhost::frameTo;
using testhost::tagged;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace commtest;

// Most tests follow one pattern: register handlers, queue frames with receive, then run the loop
// with settle and compare what the handlers pushed into seen. Handlers run from the loop, so an
// expectation placed before a settle would still see the old state.
class Receive : public EngineTest {
 protected:
  VintraCommBase& comm() { return VintraCommService::comm(); }
  void receive(std::vector<std::uint8_t> message) { comm().receiveAndReport(std::move(message)); }
  // Runs everything due and answers what was printed meanwhile.
  std::string settle() {
    ::testing::internal::CaptureStdout();
    // Idle does not mean that everything was applied: while a handler's future is pending the
    // queue stays paused and this returns with messages still waiting. The tests with a gate rely
    // on that.
    loop().runUntilIdle();
    return ::testing::internal::GetCapturedStdout();
  }
  // The capture starts before the message goes in, so a report printed on receipt is caught as
  // well as one printed while applying. It repeats the body of settle instead of calling it
  // because gtest allows one stdout capture at a time.
  std::string receiveAndSettle(std::vector<std::uint8_t> message) {
    ::testing::internal::CaptureStdout();
    receive(std::move(message));
    loop().runUntilIdle();
    return ::testing::internal::GetCapturedStdout();
  }
  std::vector<std::string> seen;
};

// The sends run without a transport; the empty output at the end shows that neither they nor the
// turn they were grouped in reported an error.
TEST_F(Receive, NoPortMeansNoCommThatIsOpenAtOnceAndSendsNothing) {
  EXPECT_TRUE(VintraCommService::firstOpen().isComplete());
  VintraCommService::sendTo(kButton, 1, kSelection);
  VintraCommService::holdThisTurn();
  VintraCommService::sendAsOne([] { VintraCommService::sendOn(kSelection, u"x"); });
  EXPECT_EQ(settle(), "");
}

// The queue is one order across all endpoints, not one per endpoint: B has a different channel and
// still waits for A1. The frame that arrives during the pause must not restart the queue either,
// so after the gate opens the order is A1, B, A2, as received.
TEST_F(Receive, APendingResultHoldsBackEverythingBehindIt) {
  tk::Completer<void> gate;
  VintraCommService::on(kButton, 1, kSelection, [&](const TaggedValue& v) -> Pending {
    seen.push_back("A" + std::to_string(v.asInt()));
    if (v.asInt() == 1) return gate.future();
    return {};
  });
  VintraCommService::onBytesAt(channel::kSwtTesselProperties,
                               [&](Bytes, std::size_t, std::size_t) { seen.push_back("B"); });
  receive(frameTo(kButton, 1, kSelection, tagged(1)));
  receive(frameOn(channel::kSwtTesselProperties, tagged(true)));
  settle();
  EXPECT_THAT(seen, ElementsAre("A1"));
  receive(frameTo(kButton, 1, kSelection, tagged(2)));
  settle();
  EXPECT_THAT(seen, ElementsAre("A1"));
  // Completing the future only makes the queue ready to go on; the loop has to run again before B
  // and A2 are applied.
  gate.complete();
  settle();
  EXPECT_THAT(seen, ElementsAre("A1", "B", "A2"));
}

TEST_F(Receive, HeldWidgetOperationsReplayInPlace) {
  bool ready = false;
  VintraCommService::onWidgetOp(kButton, kSelection, [&](std::int64_t id, Bytes bytes, std::size_t s, std::size_t e) {
    // Answering false means "not yet": the comm keeps the operation for its widget. Nothing is
    // pushed to seen on this path, so the later entry can come only from the replay.
    if (!ready) return OpResult(false);
    seen.push_back("op" + std::to_string(id) + ":" + std::to_string(e - s) + ":" + std::to_string(bytes[s]));
    return OpResult(true);
  });
  VintraCommService::on(0, 0, kModify, [&](const TaggedValue&) { seen.push_back("later"); });
  const std::vector<std::uint8_t> body{7, 8};
  receive(frameTo(kButton, 5, kSelection, body));
  settle();
  EXPECT_TRUE(seen.empty());
  ready = true;
  // This frame is queued but not yet applied when the replay is asked for. The held operation was
  // received earlier, so it must come out ahead of it; with the two swapped, a newer message would
  // overtake an older one.
  receive(frameOn(kModify));
  VintraCommService::replayWidgetOps(5);
  settle();
  // The handler gets the message and the range of the body in it: the body {7, 8} gives e - s = 2
  // and bytes[s] = 7, hence op5:2:7.
  EXPECT_THAT(seen, ElementsAre("op5:2:7", "later"));
  // The replayed operation was accepted, so nothing is left to hand back for widget 5.
  EXPECT_FALSE(VintraCommService::forgetWidgetOps(5));
}

TEST_F(Receive, HeldOperationsKeepTheNewest64PerWidgetAndThe1024NewestWidgets) {
  VintraCommService::onWidgetOp(kButton, kSelection,
                                [](std::int64_t, Bytes, std::size_t, std::size_t) { return OpResult(false); });
  // The body is the loop index, which tells the operations apart: 65 of them, 0 to 64, are one
  // over the bound, so 0 is dropped and the first one kept has body 1.
  for (int i = 0; i < 65; ++i) receive(frameTo(kButton, 1, kSelection, std::vector<std::uint8_t>{std::uint8_t(i)}));
  EXPECT_THAT(settle(), HasSubstr("[comm] widget 1 holds 64 operations: dropped the oldest (1 held operations "
                                  "dropped in all)"));
  // This takes the operations out of the comm, so widget 1 starts again with nothing held in the
  // loop below.
  auto held = VintraCommService::forgetWidgetOps(1);
  ASSERT_TRUE(held);
  ASSERT_EQ(held->size(), 64u);
  EXPECT_EQ(held->front().bytes, std::vector<std::uint8_t>{1});

  // Widget 1025 is one too many and pushes out widget 1, which holds a single operation by now.
  // The total in the log runs on from the drop above, 1 + 1 = 2.
  for (int id = 1; id <= 1025; ++id) receive(frameTo(kButton, id, kSelection));
  EXPECT_THAT(settle(), HasSubstr("widgets: dropped the 1 of widget 1 (2 held operations dropped in all)"));
  EXPECT_FALSE(VintraCommService::forgetWidgetOps(1));
  EXPECT_TRUE(VintraCommService::forgetWidgetOps(2));
}

// Past 1024 held widgets, the widget first held longest ago goes with all
// its operations, in one log line; a widget whose operations were taken
// meanwhile no longer counts, and the others keep theirs.
TEST_F(Receive, PastTheHeldWidgetsBoundTheOldestWidgetGoesWholeInOneLine) {
  VintraCommService::onWidgetOp(kButton, kSelection,
                                [](std::int64_t, Bytes, std::size_t, std::size_t) { return OpResult(false); });
  const auto op = [&](int id) { receive(frameTo(kButton, id, kSelection, std::vector<std::uint8_t>{9})); };
  const auto dropLines = [](const std::string& log) {
    std::vector<std::string> lines;
    for (std::size_t at = log.find("widgets: dropped"); at != std::string::npos;
         at = log.find("widgets: dropped", at + 1))
      lines.push_back(log.substr(at, log.find('\n', at) - at));
    return lines;
  };
  // The ids and counts below are written out for a bound of 1024; a changed bound stops the build
  // here instead of failing the expectations in a puzzling way.
  static_assert(VintraCommBase::kMaxHeldIds == 1024);
  for (int id = 1; id <= 1024; ++id) op(id);
  // More for widgets held already.
  op(1);
  // Widget 1 ends up with three operations and widget 2 with two. Further operations add no widget
  // to the count, and they do not make widget 1 any younger.
  op(1);
  op(2);
  EXPECT_THAT(dropLines(settle()), ElementsAre());
  ASSERT_TRUE(VintraCommService::forgetWidgetOps(2));  // the oldest but one, taken
  // Taking widget 2 left 1023 widgets, so this one fills the bound again without a drop.
  op(1025);
  EXPECT_THAT(dropLines(settle()), ElementsAre());

  // The first operation for 1026 makes 1025 widgets and costs widget 1 its three operations; the
  // second adds no widget. Then 1027 drops the next oldest, which is 3 because 2 was taken, and
  // the total goes from 3 to 4.
  op(1026);
  op(1026);
  op(1027);
  EXPECT_THAT(dropLines(settle()),
              ElementsAre("widgets: dropped the 3 of widget 1 (3 held operations dropped in all)",
                          "widgets: dropped the 1 of widget 3 (4 held operations dropped in all)"));
  EXPECT_FALSE(VintraCommService::forgetWidgetOps(1));
  EXPECT_FALSE(VintraCommService::forgetWidgetOps(3));
  for (const auto& [id, count] :
       std::vector<std::pair<int, std::size_t>>{{4, 1}, {1024, 1}, {1025, 1}, {1026, 2}, {1027, 1}}) {
    const auto held = VintraCommService::forgetWidgetOps(id);
    ASSERT_TRUE(held) << id;
    EXPECT_EQ(held->size(), count) << id;
  }
}

TEST_F(Receive, AnEndpointWithoutHandlerHoldsTheNewest64Values) {
  // Exactly at the bound: all 64 values must survive and reach the handler that is registered
  // afterwards, oldest first.
  for (int i = 1; i <= 64; ++i) receive(frameTo(kButton, 3, kSelection, tagged(i)));
  settle();
  std::vector<std::int64_t> got;
  VintraCommService::on(kButton, 3, kSelection, [&](const TaggedValue& v) { got.push_back(v.asInt()); });
  settle();
  ASSERT_EQ(got.size(), 64u);
  EXPECT_EQ(got.front(), 1);

  // Without its handler the endpoint holds values again. This round sends one more than fits, so
  // value 1 is lost and the handler gets 2 to 65.
  VintraCommService::remove(kButton, 3, kSelection);
  got.clear();
  for (int i = 1; i <= 65; ++i) receive(frameTo(kButton, 3, kSelection, tagged(i)));
  EXPECT_THAT(settle(), HasSubstr("[comm] \"Button/3/Selection/Selection\" holds 64 messages without a handler: "
                                  "dropped the oldest"));
  VintraCommService::on(kButton, 3, kSelection, [&](const TaggedValue& v) { got.push_back(v.asInt()); });
  settle();
  ASSERT_EQ(got.size(), 64u);
  EXPECT_EQ(got.front(), 2);
  EXPECT_EQ(got.back(), 65);
}

TEST_F(Receive, EndpointsThatNoHandlerClaimsAreBounded) {
  std::vector<std::int64_t> got;
  // An endpoint with a handler on the same type and channel. It must keep getting its messages at
  // once while the unclaimed ones around it fill up.
  VintraCommService::on(kButton, 0, kSelection, [&](const TaggedValue& v) { got.push_back(v.asInt()); });
  ::testing::internal::CaptureStdout();
  // 4097 endpoints with one message apiece are one over the bound, so endpoint 1, the oldest,
  // loses its message. Values equal ids, which shows below whose message survived: a handler on 1
  // gets nothing and one on 2 gets 2.
  for (int id = 1; id <= 4097; ++id) {
    receive(frameTo(kButton, id, kSelection, tagged(id)));
    loop().runUntilIdle();
  }
  receive(frameTo(kButton, 0, kSelection, tagged(0)));
  loop().runUntilIdle();
  EXPECT_THAT(::testing::internal::GetCapturedStdout(),
              HasSubstr("[comm] more than 4096 endpoints hold messages without a handler: dropped "
                        "\"Button/1/Selection/Selection\" with 1 messages"));
  EXPECT_THAT(got, ElementsAre(0));
  VintraCommService::on(kButton, 1, kSelection, [&](const TaggedValue& v) { got.push_back(v.asInt()); });
  VintraCommService::on(kButton, 2, kSelection, [&](const TaggedValue& v) { got.push_back(v.asInt()); });
  settle();
  EXPECT_THAT(got, ElementsAre(0, 2));
}

TEST_F(Receive, RawBodiesReachOnlyARawHandler) {
  std::vector<std::string> values;
  receive(frameOn(kModify, std::vector<std::uint8_t>{0x41}));
  receive(frameOn(kModify, tagged(1)));
  settle();
  // Both bodies are held by now, but a value handler is given just the tagged one.
  VintraCommService::on(0, 0, kModify, [&](const TaggedValue& v) { values.push_back(std::to_string(v.asInt())); });
  settle();
  EXPECT_THAT(values, ElementsAre("1"));

  VintraCommService::remove(0, 0, kModify);
  receive(frameOn(kModify, std::vector<std::uint8_t>{0x41}));
  settle();
  // The body received after the removal arrives here as bytes, 0x41 being 65. A single raw65 also
  // shows that the raw body from the first half did not stay behind for this handler.
  VintraCommService::onBytes(0, 0, kModify, [&](Bytes body) { values.push_back("raw" + std::to_string(body[0])); });
  settle();
  EXPECT_THAT(values, ElementsAre("1", "raw65"));
}

TEST_F(Receive, ChannelHandlerTakesOverHeldFrames) {
  receive(frameOn(channel::kSwtTesselProperties, tagged(1)));
  receive(frameOn(channel::kSwtTesselProperties, tagged(2)));
  settle();
  // A channel handler is given the message with the range of the body, so it has to cut out s to e
  // before decoding. The frames held before it was registered come to it in the order received.
  VintraCommService::onBytesAt(channel::kSwtTesselProperties, [&](Bytes bytes, std::size_t s, std::size_t e) {
    seen.push_back(std::to_string(TaggedValues::decode(bytes.subspan(s, e - s)).asInt()));
  });
  settle();
  EXPECT_THAT(seen, ElementsAre("1", "2"));
}

TEST_F(Receive, RemoveWithAnEarlierTokenChangesNothing) {
  const ListenToken first = VintraCommService::on(0, 0, kModify, [&](const TaggedValue&) { seen.push_back("1"); });
  VintraCommService::on(0, 0, kModify, [&](const TaggedValue&) { seen.push_back("2"); });
  // The second registration replaced the first, so this token is out of date and the current
  // handler stays. That lets an old owner clean up late without removing its successor. The call
  // without a token further down removes whichever handler is current.
  VintraCommService::remove(0, 0, kModify, first);
  receive(frameOn(kModify));
  settle();
  VintraCommService::remove(0, 0, kModify);
  receive(frameOn(kModify));
  settle();
  EXPECT_THAT(seen, ElementsAre("2"));
}

TEST_F(Receive, WhenAppliedWaitsForAPausedDrain) {
  int runs = 0;
  VintraCommService::whenApplied([&] { ++runs; });
  settle();
  EXPECT_EQ(runs, 1);
  tk::Completer<void> gate;
  VintraCommService::on(0, 0, kModify, [&](const TaggedValue&) { return gate.future(); });
  receive(frameOn(kModify));
  // Queued behind a message whose handler has not finished, the callback has to wait for it: runs
  // stays at 1 until the gate completes, then becomes 2.
  VintraCommService::whenApplied([&] { ++runs; });
  settle();
  EXPECT_EQ(runs, 1);
  gate.complete();
  settle();
  EXPECT_EQ(runs, 2);
}

TEST_F(Receive, GcWaiterWakesOnceWhenAGcMessageIsHeld) {
  int woken = 0;
  VintraCommService::onFirstGcMessage(9, sharedCallback([&] { ++woken; }));
  // Nothing handles these two frames, so both are held. The waiter is woken for the first and is
  // used up by it.
  receive(frameTo(kGc, 9, kGcDraw, std::vector<std::uint8_t>{1}));
  receive(frameTo(kGc, 9, kGcDraw, std::vector<std::uint8_t>{2}));
  settle();
  EXPECT_EQ(woken, 1);

  VintraCommService::onWidgetOp(kGc, kGcDraw,
                                [](std::int64_t, Bytes, std::size_t, std::size_t) { return OpResult(false); });
  receive(frameTo(kGc, 4, kGcDraw));
  settle();
  EXPECT_TRUE(VintraCommService::holdsWidgetOps(4));
  // The frames for 9 came before there was an operation handler and are not counted as widget
  // operations, even after one is registered. The frame for 4 was refused by the handler, and that
  // is what makes it a held operation.
  EXPECT_FALSE(VintraCommService::holdsWidgetOps(9));
}

// ---- errors: each is reported for its message and the next one applies ----

TEST_F(Receive, UnknownNumbersAreAMismatchAndTheNextMessageApplies) {
  VintraCommService::on(0, 0, kModify, [&](const TaggedValue&) { seen.push_back("next"); });
  // Compared as a whole, so any extra output fails too. A frame that names no type is reported
  // with type -1.
  EXPECT_EQ(receiveAndSettle(frameOn(126)),
            "[comm] Handler error for \"126\": Java sent channel 126, type -1, which the wire table has no number "
            "for: Java and this client were not generated together\n\n");
  EXPECT_THAT(receiveAndSettle(frameTo(3, 1, kModify)), HasSubstr("Java sent channel 65, type 3, which"));
  receive(frameOn(kModify));
  settle();
  EXPECT_THAT(seen, ElementsAre("next"));
}

TEST_F(Receive, AFailingHandlerIsLoggedUnderItsChannelName) {
  // The exception's text ends up in the report after the channel's name. That name has no widget
  // type or id in it, unlike the endpoint names in the log lines about held messages.
  VintraCommService::on(kButton, 2, kSelection, [](const TaggedValue&) { throw tk::StateError("boom"); });
  EXPECT_EQ(receiveAndSettle(frameTo(kButton, 2, kSelection, tagged(1))),
            "[comm] Handler error for \"Selection/Selection\": boom\n\n");
}

// One row of the malformed messages: logged is a part of the expected output, and name becomes the
// suffix of the test's name, so it must be unique and made of characters gtest accepts there.
struct BadMessage {
  const char* name;
  std::vector<std::uint8_t> bytes;
  const char* logged;
};

class ReceiveMalformed : public Receive, public ::testing::WithParamInterface<BadMessage> {};

TEST_P(ReceiveMalformed, IsReportedAndTheNextMessageApplies) {
  // The follow-up frame has no body and is read as null. Finding exactly one null in seen shows
  // both that the queue went on and that no malformed frame reached this handler.
  VintraCommService::on(0, 0, kModify, [&](const TaggedValue& v) { seen.push_back(v.isNull() ? "null" : "value"); });
  // Reads a string from the body's range so that a length running past the end fails inside the
  // handler, as stringPastEnd needs.
  VintraCommService::onWidgetOp(kButton, kSelection, [&](std::int64_t, Bytes bytes, std::size_t s, std::size_t e) {
    WidgetWireReader r;
    r.reset(bytes, s, e);
    r.string();
    return OpResult(true);
  });
  EXPECT_THAT(receiveAndSettle(GetParam().bytes), HasSubstr(GetParam().logged));
  receive(frameOn(kModify));
  settle();
  EXPECT_THAT(seen, ElementsAre("null"));
}

// Appends raw bytes to a well-formed frame, for messages the frame helpers would not build. The
// left side is a copy, so the caller's vector is unchanged.
std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The wording depends on how far reading got. Without a channel number the frame is dropped with
// no name to report. After that the error carries the channel's name. In a batch it is the entry's
// channel once the body length was read, as in batchEntryPastEnd, and the batch's own channel when
// that length is cut off.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiveMalformed,
    ::testing::Values(
        BadMessage{"empty", {}, "[comm] dropped a frame with no channel number"},
        BadMessage{"zeroHeader", {0x00}, "[comm] dropped a frame with no channel number"},
        BadMessage{"cutHeader", {0x83}, "[comm] dropped a frame with no channel number"},
        BadMessage{"overlongHeader", std::vector<std::uint8_t>(11, 0xFF), "dropped a frame with no channel number"},
        BadMessage{"truncatedTagged", frameOn(kModify, std::vector<std::uint8_t>{0xF5, 0x03, 0x80}),
                   "[comm] Handler error for \"Modify/Modify\": tagged value ends early"},
        BadMessage{"badTag", frameOn(kModify, std::vector<std::uint8_t>{0xF5, 0x0C}),
                   "[comm] Handler error for \"Modify/Modify\": not a tagged value: 12"},
        BadMessage{"hugeCount", frameOn(kModify, std::vector<std::uint8_t>{0xF5, 0x07, 0xFF, 0xFF, 0xFF, 0x7F}),
                   "tagged value ends early"},
        BadMessage{"stringPastEnd", frameTo(kButton, 1, kSelection, std::vector<std::uint8_t>{0x41, 0x41}),
                   "[comm] Handler error for \"Selection/Selection\": widget-wire value of 32 bytes"},
        BadMessage{"batchEntryPastEnd",
                   testhost::frameOn(channel::kSwtTesselBatch) + std::vector<std::uint8_t>{0x82, 0x01, 0x09, 0xF5},
                   "[comm] Handler error for \"Modify/Modify\": batch entry body of 9 bytes"},
        BadMessage{"batchEntryCutLength",
                   testhost::frameOn(channel::kSwtTesselBatch) + std::vector<std::uint8_t>{0x82, 0x01, 0x80},
                   "[comm] Handler error for \"swt.tessel.batch\": batch entry at byte 2 has no readable body"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Receive, NestedBatchesAreCapped) {
  std::vector<std::uint8_t> message = frameOn(kModify);
  // Each pass wraps the previous message in another batch. 40 levels are well past the limit of
  // 16, so this checks that nesting is refused, not where exactly the limit lies.
  for (int i = 0; i < 40; ++i) message = testhost::batch({message});
  EXPECT_THAT(receiveAndSettle(message), HasSubstr("batches nest deeper than 16"));
}

// ---- batches ----

TEST_F(Receive, BatchEntriesApplyInOrderAndAPendingEntryHoldsTheRest) {
  tk::Completer<bool> gate;
  VintraCommService::onWidgetOp(kButton, kSelection, [&](std::int64_t id, Bytes, std::size_t, std::size_t) {
    seen.push_back("op" + std::to_string(id));
    if (id == 1) return OpResult(gate.future());
    return OpResult(true);
  });
  VintraCommService::on(0, 0, kModify, [&](const TaggedValue& v) { seen.push_back("m" + std::to_string(v.asInt())); });
  // A long first body puts the following entries far into the message, so a wrongly read length
  // would show as a missing or broken m2 or op3.
  std::vector<std::uint8_t> big(200, 0x41);
  receive(testhost::batch(
      {frameTo(kButton, 1, kSelection, big), frameOn(kModify, tagged(2)), frameTo(kButton, 3, kSelection)}));
  // A message of its own behind the batch: it must wait for the whole batch, not just for the
  // pending entry.
  receive(frameOn(kModify, tagged(4)));
  settle();
  EXPECT_THAT(seen, ElementsAre("op1"));
  gate.complete(false);  // not ready: held for widget 1
  settle();
  EXPECT_THAT(seen, ElementsAre("op1", "m2", "op3", "m4"));
  EXPECT_TRUE(VintraCommService::forgetWidgetOps(1));
}

TEST_F(Receive, ABatchEndsSilentlyAtAZeroHeader) {
  VintraCommService::on(0, 0, kModify, [&](const TaggedValue&) { seen.push_back("m"); });
  // What follows the zero header would be a valid batch if it were read, so the single m shows
  // that reading stopped there. As a whole message a zero header is reported; inside a batch it
  // just ends the entries.
  const auto message =
      testhost::batch({frameOn(kModify)}) + std::vector<std::uint8_t>{0x00, 0x00} + testhost::batch({frameOn(kModify)});
  EXPECT_EQ(receiveAndSettle(message), "");
  EXPECT_THAT(seen, ElementsAre("m"));
}

// ---- escapes from GC streams ----

TEST_F(Receive, EscapesReachOperationsAndEndpoints) {
  std::vector<std::int64_t> got;
  VintraCommService::on(kButton, 2, kModify, [&](const TaggedValue& v) { got.push_back(v.asInt()); });
  const auto frame = frameTo(kButton, 2, kModify, tagged(5));
  // The loop is not run before the next check: an escape is delivered inside the call and does not
  // pass through the apply queue.
  EXPECT_FALSE(VintraCommService::deliverEscape(frame, 0, 4, frame.size()));
  EXPECT_THAT(got, ElementsAre(5));
  // An end past the buffer is refused with an exception to the caller, where the queued path would
  // log the error and go on.
  EXPECT_THROW(VintraCommService::deliverEscape(frame, 0, 4, frame.size() + 1), tk::FormatError);
}

}  // namespace
}  // namespace kestrel
