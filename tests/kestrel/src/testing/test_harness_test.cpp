// The test channels end to end: the loopback host sends requests over a
// real socket and reads the replies; models live in the engine's registry,
// frames are drawn by a headless view pumped by hand.
#include "kestrel/src/testing/test_harness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/v_registry.h"
#include "kestrel/src/gen/models.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/comm/engine_fixture.h"
#include "toolkit/embedder/headless_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {
namespace {

using namespace test_harness;
using testhost::frameOn;
using testhost::tagged;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct Reply {
  std::int64_t channel;
  TaggedValue value;
};

class Harness : public EngineTest {
 protected:
  // The base class comes first because the host is built on its loop. The real clock lets the
  // waits below elapse in real time. The port is set before the wait for the first connection, so
  // a test body starts with the socket already open to this host.
  Harness() : EngineTest(tk::ClockMode::real), host(loop()) {
    VintraCommService::setPort(host.port());
    registerTestQueryChannel();
    EXPECT_TRUE(host.waitUntil([] { return VintraCommService::firstOpen().isComplete(); }));
  }

  void ask(std::int64_t channel, const TaggedMap& request) { host.send(frameOn(channel, tagged(request))); }

  // Every reply so far, batch entries in order.
  std::vector<Reply> replies() const {
    // Decodes everything received from the beginning on each call, so a reply keeps its index
    // while later ones arrive. A message that is neither a batch nor a single frame adds nothing.
    std::vector<Reply> out;
    for (const auto& message : host.received()) {
      std::vector<testhost::Frame> frames;
      if (auto entries = testhost::parseBatch(message)) {
        frames = *entries;
      } else if (auto frame = testhost::parseFrame(message)) {
        frames.push_back(*frame);
      }
      for (const auto& f : frames) out.push_back({f.channel, TaggedValues::decode(f.body)});
    }
    return out;
  }
  // Waits for the nth reply (1-based) and answers it.
  TaggedValue awaitReply(std::size_t n) {
    // A timeout is recorded as a failure but does not end the test, hence the size check below:
    // the caller then gets a null value instead of a read past the end.
    EXPECT_TRUE(host.waitUntil([&] { return replies().size() >= n; })) << "no reply " << n;
    const auto all = replies();
    return all.size() >= n ? all[n - 1].value : TaggedValue();
  }
  TaggedValue roundTrip(std::int64_t channel, const TaggedMap& request) {
    // Counted before sending: with two replies in, the answer is taken to be the third. That holds
    // as long as no earlier request is still waiting for its reply.
    const std::size_t n = replies().size() + 1;
    ask(channel, request);
    return awaitReply(n);
  }

  std::shared_ptr<VWidget> mounted(std::shared_ptr<VWidget> model) {
    VRegistry& registry = VRegistry::instance();
    // The mount key is taken from the object the registry hands back, and that object is what the
    // caller gets, not the argument.
    auto held = registry.registerModel(model);
    registry.mountAt(VRegistry::keyOf(*held), listener);
    return held;
  }

  testhost::TestHost host;
  // Ignores changes; mounting just needs a listener. As a member it lives as long as the test, so
  // the models stay mounted with it.
  Listener listener = makeListener([](const VChange&) {});
};

template <class T>
std::shared_ptr<T> model(std::int64_t id) {
  auto m = std::make_shared<T>();
  m->id = id;
  return m;
}

TEST_F(Harness, TwoQueriesInOneBatchGetOneReplyMessageHoldingBothInOrder) {
  // One target id is an integer and the other a double; both must be accepted as numbers.
  host.send(testhost::batch({frameOn(kQuery, tagged(TaggedMap{{"queryId", 1}, {"targetId", 5}})),
                             frameOn(kQuery, tagged(TaggedMap{{"queryId", 2}, {"targetId", 6.0}}))}));
  ASSERT_TRUE(host.waitForMessages(1));
  // The condition is never true, so this simply waits 50 ms. It gives a wrongly separate second
  // message time to arrive before the count is checked.
  host.waitUntil([] { return false; }, std::chrono::milliseconds(50));
  const auto messages = host.received();
  ASSERT_EQ(messages.size(), 1u);
  const auto entries = testhost::parseBatch(messages[0]);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  // What an unknown target yields: the three detail entries are present but null, rather than left
  // out.
  const TaggedMap absent{{"found", false}, {"state", nullptr}, {"render", nullptr}, {"dropAnswer", nullptr}};
  for (std::int64_t i = 0; i < 2; ++i) {
    EXPECT_EQ((*entries)[i].channel, kQueryResponse);
    TaggedMap expected{{"queryId", i + 1}};
    for (const auto& [k, v] : absent) expected.set(k, v);
    EXPECT_EQ(TaggedValues::decode((*entries)[i].body), TaggedValue(expected));
  }
}

TEST_F(Harness, AQueryWithoutItsCorrelationKeyLogsTheHandlerErrorAndSendsNothing) {
  ::testing::internal::CaptureStdout();
  // One request lacks the id and the next carries a text instead of a number. The valid query
  // after them works as a barrier: requests travel in order over one socket, so once it is
  // answered the bad ones have been handled, and a total of one reply shows they got none.
  ask(kQuery, {{"targetId", 5}});
  ask(kQuery, {{"queryId", "x"}, {"targetId", 5}});
  const TaggedValue answer = roundTrip(kQuery, {{"queryId", 3}, {"targetId", 5}});
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(log, HasSubstr("[comm] Handler error for \"tessel.test.query\": the request's \"queryId\" is not a number"));
  EXPECT_EQ(replies().size(), 1u);
  EXPECT_EQ(*answer.find("queryId"), TaggedValue(3));
}

// Menu 12 is never mounted itself and is found through shell 11, which holds it as its menu bar.
// The GC is mounted and still reported as not found, just like the unknown id 404.
TEST_F(Harness, QueriesReportMountedModelsAndWhatTheyReachButNeverAGc) {
  auto button = model<VButton>(5);
  button->text = u"OK";
  mounted(button);
  auto gc = model<VGC>(9);
  mounted(gc);
  auto menu = model<VMenu>(12);
  auto shell = model<VShell>(11);
  shell->menuBar = menu;
  mounted(shell);

  const TaggedValue b = roundTrip(kQuery, {{"queryId", 1}, {"targetId", 5}});
  EXPECT_EQ(*b.find("found"), TaggedValue(true));
  // The whole map is compared, so a field that was never set must not turn up as an extra entry.
  EXPECT_EQ(*b.find("state"), TaggedValue(TaggedMap{{"swt", u"Button"}, {"id", 5}, {"6208", 0}, {"325", u"OK"}}));
  EXPECT_EQ(*roundTrip(kQuery, {{"queryId", 2}, {"targetId", 9}}).find("found"), TaggedValue(false));
  EXPECT_EQ(*roundTrip(kQuery, {{"queryId", 3}, {"targetId", 404}}).find("found"), TaggedValue(false));
  const TaggedValue m = roundTrip(kQuery, {{"queryId", 4}, {"targetId", 12}});
  EXPECT_EQ(*m.find("found"), TaggedValue(true));
  EXPECT_EQ(*m.find("state")->find("swt"), TaggedValue(u"Menu"));
}

TEST_F(Harness, AReplyThatCannotBeEncodedKeepsItsIdsAndTellsTheError) {
  // Items nested deeper than any reader of tagged values accepts.
  auto top = model<VTreeItem>(100);
  auto at = top;
  // Adds 39 children below the top item, 40 levels in all. An item contributes a map and the list
  // holding it, so the description nests about 80 deep, past the limit of 64.
  for (int i = 1; i < 40; ++i) {
    auto child = model<VTreeItem>(100 + i);
    at->items = std::vector<std::shared_ptr<VTreeItem>>{child};
    at = child;
  }
  mounted(top);
  // The failed reply is replaced by a small one with the request's id and the error text, so the
  // asker is not left waiting.
  EXPECT_EQ(roundTrip(kQuery, {{"queryId", 7}, {"targetId", 100}}),
            TaggedValue(TaggedMap{{"queryId", 7}, {"error", u"tagged values nest deeper than 64"}}));
}

// The same menu hangs on the shell twice, and its item points back to it. One of the shell's two
// entries holds the full description; the other entry and the item's back link shrink to type and
// id, which is also what ends the recursion.
TEST_F(Harness, DescriptionsReduceRepeatsAndCyclesAndPlainValues) {
  auto menu = model<VMenu>(3);
  auto item = model<VMenuItem>(4);
  item->menu = menu;
  menu->items = std::vector<std::shared_ptr<VMenuItem>>{item};
  auto shell = model<VShell>(2);
  shell->menu = menu;
  shell->menuBar = menu;
  const TaggedMap ref{{"swt", u"Menu"}, {"id", 3}};
  const TaggedMap described = describeState(shell);
  EXPECT_EQ(*described.find("1536"), TaggedValue(ref));
  const TaggedValue& full = *described.find("1165");
  EXPECT_EQ(*full.find("3265"),
            TaggedValue(TaggedValue::List{TaggedMap{{"swt", u"MenuItem"}, {"id", 4}, {"6208", 0}, {"3330", ref}}}));

  auto data = std::make_shared<VImageData>();
  data->data = std::vector<std::uint8_t>{1, 2, 3, 4};
  data->width = 2;
  // Bytes are written as base64 text, so 1, 2, 3, 4 become "AQIDBA==". The unset fields are left
  // out, and there are no type or id entries here.
  EXPECT_EQ(describeState(data), (TaggedMap{{"2816", u"AQIDBA=="}, {"2819", 2}}));
  for (const TaggedValue& v : {TaggedValue(u"text"), TaggedValue(3), TaggedValue()}) {
    EXPECT_EQ(describeState(v), TaggedMap{});
  }
  // The predicate picks widgets to be shown as references from the start, so the entry that was
  // described in full above is now reduced too.
  const TaggedMap byRef = describeState(shell, [](const VWidget& w) { return w.id == 3; });
  EXPECT_EQ(*byRef.find("1165"), TaggedValue(ref));
  item->menu.reset();  // the cycle would outlive the test
}

TEST_F(Harness, FrameSyncAnswersAfterAPumpedFrame) {
  auto& binding = tk::WidgetsBinding::instance();
  binding.setManualFrames(true);
  tk::HeadlessView view({40, 30});
  view.setContent(tk::make<tk::SizedBox>(10.0, 10.0));
  // With frames under manual control, this leaves a frame pending that nobody draws. The sync
  // request has to wait for it, which is why there is still no reply after 100 ms.
  binding.scheduleFrame();
  ask(kFrameSync, {{"syncId", 1}});
  host.waitUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_TRUE(replies().empty());
  binding.pump();
  const TaggedValue first = awaitReply(1);
  EXPECT_EQ(*first.find("syncId"), TaggedValue(1));
  EXPECT_GE(first.find("queuedMicros")->asInt(), 0);
  EXPECT_GE(first.find("vsyncToPaintedMicros")->asInt(), 0);
  EXPECT_EQ(*first.find("lastFrameAtMicros"), TaggedValue(-1));

  // Nothing pending: answered in the next turn, no frame needed.
  const TaggedValue idle = roundTrip(kFrameSync, {{"syncId", 2}});
  // Still -1 although a frame has been drawn by now; of the three requests in this test, the one
  // asking for fonts gets a real time here.
  EXPECT_EQ(*idle.find("lastFrameAtMicros"), TaggedValue(-1));
  ask(kFrameSync, {{"syncId", 3}, {"fonts", true}});
  // Lets the request reach the engine before the frame is pumped, so that this frame can answer
  // it.
  host.waitUntil([] { return false; }, std::chrono::milliseconds(50));
  binding.pump();
  const TaggedValue fonts = awaitReply(3);
  EXPECT_EQ(*fonts.find("syncId"), TaggedValue(3));
  EXPECT_GE(fonts.find("lastFrameAtMicros")->asInt(), 0);
  view.unmountContent();
}

TEST_F(Harness, FrameCostListsTheFramesDrawnSinceThePreviousRequest) {
  auto& binding = tk::WidgetsBinding::instance();
  binding.setManualFrames(true);
  tk::HeadlessView view({40, 30});
  // A text serves as the id here and a number does below; both come back unchanged. The list
  // starts out empty because nothing has been pumped yet.
  EXPECT_EQ(roundTrip(kFrameCost, {{"costId", u"a"}}),
            TaggedValue(TaggedMap{{"costId", u"a"}, {"frames", TaggedValue::List{}}}));
  binding.pump();
  binding.pump();
  const TaggedValue cost = roundTrip(kFrameCost, {{"costId", 2}});
  ASSERT_EQ(cost.find("frames")->asList().size(), 2u);
  EXPECT_TRUE(cost.find("frames")->asList()[0].find("build")->isDouble());
  EXPECT_TRUE(cost.find("frames")->asList()[0].find("raster")->isDouble());
  // Reading the list also empties it: the two frames were handed out by the previous request.
  EXPECT_TRUE(roundTrip(kFrameCost, {{"costId", 3}}).find("frames")->asList().empty());
}

TEST_F(Harness, PointerOpsReachAListenerInAHeadlessViewAsRealInput) {
  auto& binding = tk::WidgetsBinding::instance();
  binding.setManualFrames(true);
  tk::HeadlessView view({200, 100});
  std::vector<std::string> seen;
  // Turns an event into one line, such as "move 60,20 b1 s0 d20823": position, button mask,
  // vertical scroll and device, with fractions cut off.
  const auto record = [&seen](const char* what) {
    return [&seen, what](const tk::PointerEvent& e) {
      seen.push_back(std::string(what) + " " + std::to_string(static_cast<int>(e.position.dx)) + "," +
                     std::to_string(static_cast<int>(e.position.dy)) + " b" + std::to_string(e.buttons) + " s" +
                     std::to_string(static_cast<int>(e.scrollDelta.dy)) + " d" + std::to_string(e.device));
    };
  };
  tk::Listener::Callbacks callbacks;
  callbacks.onPointerHover = record("hover");
  callbacks.onPointerDown = record("down");
  callbacks.onPointerMove = record("move");
  callbacks.onPointerUp = record("up");
  callbacks.onPointerSignal = record("signal");
  // The expanding child and opaque hit testing make the whole view a target. The pump that follows
  // lays it out, without which the pointer would have nothing to hit.
  view.setContent(tk::make<tk::Listener>(callbacks, tk::SizedBox::expand(), tk::HitTestBehavior::opaque));
  binding.pump();

  // Offsets add up from one request to the next: the hover ends at 50,20, and the later move by
  // 10,0 puts the pointer at 60,20, where the remaining events happen.
  const TaggedValue hover = roundTrip(kDrag, {{"dragId", 1}, {"op", u"hover"}, {"dx", 50}, {"dy", 20}});
  EXPECT_EQ(*hover.find("x"), TaggedValue(50.0));
  EXPECT_EQ(*hover.find("y"), TaggedValue(20.0));
  roundTrip(kDrag, {{"dragId", 2}, {"op", u"down"}});
  roundTrip(kDrag, {{"dragId", 3}, {"op", u"move"}, {"dx", 10}, {"dy", 0}});
  roundTrip(kDrag, {{"dragId", 4}, {"op", u"up"}});
  // Three notches arrive as three separate signals of -53, not as one large scroll.
  roundTrip(kDrag, {{"dragId", 5}, {"op", u"wheel"}, {"notches", -3}});
  // Button 3 appears as mask 2 in the event. It is still held when the pointer leaves, and the
  // leave releases it, which explains the final "up".
  roundTrip(kDrag, {{"dragId", 6}, {"op", u"down"}, {"button", 3}});
  const TaggedValue up = roundTrip(kDrag, {{"dragId", 7}, {"op", u"leave"}});
  EXPECT_TRUE(up.find("atMicros")->isInt());
  EXPECT_THAT(seen, ElementsAre("hover 50,20 b0 s0 d20823", "down 50,20 b1 s0 d20823", "move 60,20 b1 s0 d20823",
                                "up 60,20 b0 s0 d20823", "signal 60,20 b0 s-53 d20823",
                                "signal 60,20 b0 s-53 d20823", "signal 60,20 b0 s-53 d20823",
                                "down 60,20 b2 s0 d20823", "up 60,20 b0 s0 d20823"));
  view.unmountContent();
}

// The requests run in order within one test, so earlier ones can set up state such as a held key.
// Their own replies are not checked.
struct OpCase {
  std::vector<TaggedMap> requests;
  TaggedMap last;  // expected entries of the last reply
};

class DragChannel : public Harness, public ::testing::WithParamInterface<OpCase> {};

TEST_P(DragChannel, AnswersWithTheDragIdAndTheResult) {
  TaggedValue answer;
  std::int64_t dragId = 0;
  // Taken by value because the parameter is const and the request gets its id here, counting from
  // 1.
  for (TaggedMap request : GetParam().requests) {
    request.set("dragId", ++dragId);
    answer = roundTrip(kDrag, request);
  }
  EXPECT_EQ(*answer.find("dragId"), TaggedValue(dragId));
  for (const auto& [key, value] : GetParam().last) {
    // Stops before the missing entry would be dereferenced. Entries of the reply that the case
    // does not list are ignored.
    ASSERT_NE(answer.find(key), nullptr) << key;
    EXPECT_EQ(*answer.find(key), value) << key;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ops, DragChannel,
    ::testing::Values(
        OpCase{{{{"op", u"keyDown"}, {"vk", 65}}, {{"op", u"keyDown"}, {"vk", 65}}},
               {{"error", u"virtual key 65 is already down"}}},
        OpCase{{{{"op", u"keyDown"}, {"vk", 65}}, {{"op", u"keyUp"}, {"vk", 65}}}, {{"handled", false}}},
        OpCase{{{{"op", u"bogus"}}}, {{"error", u"unknown op bogus"}}},
        OpCase{{{{"op", u"down"}, {"target", u"Button/1"}, {"x", 1}, {"y", 1}}},
               {{"error", u"not laid out: Button/1"}}},
        OpCase{{{{"op", u"hover"}, {"targetId", 7}}}, {{"error", u"not laid out: 7"}}},
        OpCase{{{{"from", u"Button/1"}, {"to", u"Button/2"}, {"steps", 2}, {"intervalMs", 1}}},
               {{"error", u"not mounted: Button/1"}}},
        // A drag that fails before it starts still answers.
        OpCase{{{{"to", u"Button/2"}}}, {{"error", u"the request's \"from\" is not a text"}}}));

}  // namespace
}  // namespace kestrel
