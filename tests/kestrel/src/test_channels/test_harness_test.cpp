// The test channels end to end: the loopback host sends requests over a
// real socket and reads the replies; models live in the engine's registry,
// frames are drawn by a headless view pumped by hand.
#include "kestrel/src/test_channels/test_harness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/live/widget_swt.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/models/models.h"
#include "kestrel/src/registry/v_registry.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/comm/engine_fixture.h"
#include "tests/kestrel/src/comm/refresh_frames.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/views/headless_view.h"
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
  // The clock is real because requests and replies cross a socket. The test bodies may send at
  // once, as the constructor returns only after waiting for the connection to open.
  Harness() : EngineTest(tk::ClockMode::real), host(loop()) {
    VintraCommService::setPort(host.port());
    registerTestQueryChannel();
    EXPECT_TRUE(host.waitUntil([] { return VintraCommService::firstOpen().isComplete(); }));
  }

  void TearDown() override {
    // Looks at the host's received frames before the base class takes the engine down.
    testing::expectNoOtherRefreshRequests(host);
    EngineTest::TearDown();
  }

  // Only sends. Follow it with handledSoFar() or awaitReply() before looking at the outcome.
  void ask(std::int64_t channel, const TaggedMap& request) { host.send(frameOn(channel, tagged(request))); }
  // Everything sent before has been handled (its answer, if any, came).
  void handledSoFar() { ASSERT_TRUE(testing::bootTraceBarrier(host)); }

  // Every reply so far, batch entries in order.
  std::vector<Reply> replies() const {
    // Decodes everything received so far on each call, so the list only grows and a reply keeps
    // its position. awaitReply relies on that when it picks by number.
    std::vector<Reply> out;
    for (const auto& f : testhost::framesOf(host)) {
      // Controls' own SWT events (mouse moves, paints) are not replies.
      if (!f.body.empty() && f.body[0] == TaggedValues::kMark) out.push_back({f.channel, TaggedValues::decode(f.body)});
    }
    return out;
  }
  // Replies on one channel, in order.
  std::vector<TaggedValue> repliesOn(std::int64_t channel) const {
    std::vector<TaggedValue> out;
    for (const Reply& r : replies()) {
      if (r.channel == channel) out.push_back(r.value);
    }
    return out;
  }
  // Waits for the nth reply (1-based) on the channel and answers it.
  TaggedValue awaitReply(std::size_t n, std::int64_t channel) {
    // After a timeout the failure is recorded and an empty value returned, which keeps the index
    // below within the list.
    EXPECT_TRUE(host.waitUntil([&] { return repliesOn(channel).size() >= n; })) << "no reply " << n;
    const auto all = repliesOn(channel);
    return all.size() >= n ? all[n - 1] : TaggedValue();
  }
  // Every request channel here is answered on the next number.
  TaggedValue roundTrip(std::int64_t channel, const TaggedMap& request) {
    // Counted before sending, so that older replies on the channel are passed over. No earlier
    // request on the same channel may still be waiting for its answer, or that answer would be
    // taken for this one.
    const std::size_t n = repliesOn(channel + 1).size() + 1;
    ask(channel, request);
    return awaitReply(n, channel + 1);
  }

  std::shared_ptr<VWidget> mounted(std::shared_ptr<VWidget> model) {
    // Mounts and returns the instance the registry hands back, not the argument, so callers work
    // with the one it holds.
    VRegistry& registry = VRegistry::instance();
    auto held = registry.registerModel(model);
    registry.mountAt(VRegistry::keyOf(*held), listener);
    return held;
  }

  testhost::TestHost host;
  // Ignores changes; these tests look at replies, and the listener is there only because mounting
  // takes one.
  Listener listener = makeListener([](const VChange&) {});
};

// Sets nothing but the id, so what a description shows beyond it comes from the test or from a
// default.
template <class T>
std::shared_ptr<T> model(std::int64_t id) {
  auto m = std::make_shared<T>();
  m->id = id;
  return m;
}

TEST_F(Harness, TwoQueriesInOneBatchGetOneReplyMessageHoldingBothInOrder) {
  host.send(testhost::batch({frameOn(kQuery, tagged(TaggedMap{{"queryId", 1}, {"targetId", 5}})),
                             frameOn(kQuery, tagged(TaggedMap{{"queryId", 2}, {"targetId", 6.0}}))}));
  ASSERT_TRUE(host.waitForMessages(1));
  handledSoFar();
  auto messages = host.received();
  ASSERT_EQ(messages.size(), 2u);  // the batch, then the barrier's answer
  messages.pop_back();
  const auto entries = testhost::parseBatch(messages[0]);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  // A target that isn't found still gets all its entries, with null values, so a reader can tell
  // "nothing there" from an entry left out.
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
  ask(kQuery, {{"targetId", 5}});
  // A text id is refused like a missing one: without a usable number there is nothing to address
  // an answer to.
  ask(kQuery, {{"queryId", "x"}, {"targetId", 5}});
  // Also serves as a barrier. Once this reply is in, the two bad requests sent before it have been
  // handled, so the log and the reply count are complete.
  const TaggedValue answer = roundTrip(kQuery, {{"queryId", 3}, {"targetId", 5}});
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(log,
              HasSubstr("[comm] Handler error for \"tessel.test.query\": the request's \"queryId\" is not a number"));
  EXPECT_EQ(replies().size(), 1u);
  EXPECT_EQ(*answer.find("queryId"), TaggedValue(3));
}

TEST_F(Harness, QueriesReportMountedModelsAndWhatTheyReachButNeverAGc) {
  auto button = model<VButton>(5);
  button->text = u"OK";
  mounted(button);
  auto gc = model<VGC>(9);
  // Mounted like the button, yet reported as not found below.
  mounted(gc);
  auto menu = model<VMenu>(12);
  auto shell = model<VShell>(11);
  // The menu itself is never mounted; the query for 12 can only find it by way of the shell's
  // field.
  shell->menuBar = menu;
  mounted(shell);

  const TaggedValue b = roundTrip(kQuery, {{"queryId", 1}, {"targetId", 5}});
  EXPECT_EQ(*b.find("found"), TaggedValue(true));
  // Fields appear under their tag numbers written as text. The 0 at 6208 shows up although the
  // test never sets it.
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
  // Makes 40 items in one chain. Each contributes a map and a list around the next, so the
  // description goes to about 80 levels, past the limit of 64.
  for (int i = 1; i < 40; ++i) {
    auto child = model<VTreeItem>(100 + i);
    at->items = std::vector<std::shared_ptr<VTreeItem>>{child};
    at = child;
  }
  mounted(top);
  // The whole comparison shows that the failed reply is replaced, not cut short: only the id and
  // the error are left.
  EXPECT_EQ(roundTrip(kQuery, {{"queryId", 7}, {"targetId", 100}}),
            TaggedValue(TaggedMap{{"queryId", 7}, {"error", u"tagged values nest deeper than 64"}}));
}

TEST_F(Harness, DescriptionsReduceRepeatsAndCyclesAndPlainValues) {
  auto menu = model<VMenu>(3);
  auto item = model<VMenuItem>(4);
  // Item and menu point at each other, and the shell reaches the menu through two fields. A
  // description that followed every reference would never end.
  item->menu = menu;
  menu->items = std::vector<std::shared_ptr<VMenuItem>>{item};
  auto shell = model<VShell>(2);
  shell->menu = menu;
  shell->menuBar = menu;
  const TaggedMap ref{{"swt", u"Menu"}, {"id", 3}};
  const TaggedMap described = describeState(shell);
  // The lower tag, 1165, tells the menu in full; by 1536 it has been told already and shrinks to
  // class and id.
  EXPECT_EQ(*described.find("1536"), TaggedValue(ref));
  const TaggedValue& full = *described.find("1165");
  // The item's way back to the menu at 3330 is reduced too, though the menu is still being
  // described at that point. This is what ends the cycle.
  EXPECT_EQ(*full.find("3265"),
            TaggedValue(TaggedValue::List{TaggedMap{{"swt", u"MenuItem"}, {"id", 4}, {"6208", 0}, {"3330", ref}}}));

  auto data = std::make_shared<VImageData>();
  data->data = std::vector<std::uint8_t>{1, 2, 3, 4};
  data->width = 2;
  // Bytes are written as base64: 1, 2, 3, 4 becomes "AQIDBA==". An object that is not a widget has
  // neither "swt" nor "id".
  EXPECT_EQ(describeState(data), (TaggedMap{{"2816", u"AQIDBA=="}, {"2819", 2}}));
  for (const TaggedValue& v : {TaggedValue(u"text"), TaggedValue(3), TaggedValue()}) {
    EXPECT_EQ(describeState(v), TaggedMap{});
  }
  // The predicate asks for a reference even at the first meeting, so the menu is no longer told in
  // full at 1165.
  const TaggedMap byRef = describeState(shell, [](const VWidget& w) { return w.id == 3; });
  EXPECT_EQ(*byRef.find("1165"), TaggedValue(ref));
  item->menu.reset();  // the cycle would outlive the test
}

TEST_F(Harness, FrameSyncAnswersAfterAPumpedFrame) {
  auto& binding = tk::WidgetsBinding::instance();
  // Frames come only from pump() from here on, which lets the test look at the moment before one
  // is drawn.
  binding.setManualFrames(true);
  tk::HeadlessView view({40, 30});
  view.setContent(tk::make<tk::SizedBox>(10.0, 10.0));
  // Makes a frame pending. Without it the request would be answered in the next turn and the
  // emptiness check below would fail.
  binding.scheduleFrame();
  ask(kFrameSync, {{"syncId", 1}});
  handledSoFar();
  EXPECT_TRUE(repliesOn(kFrameSynced).empty());
  binding.pump();
  const TaggedValue first = awaitReply(1, kFrameSynced);
  EXPECT_EQ(*first.find("syncId"), TaggedValue(1));
  EXPECT_GE(first.find("queuedMicros")->asInt(), 0);
  EXPECT_GE(first.find("vsyncToPaintedMicros")->asInt(), 0);
  // Stays -1 although a frame has just been drawn; in this test a real time comes only with the
  // answer to the "fonts" request.
  EXPECT_EQ(*first.find("lastFrameAtMicros"), TaggedValue(-1));

  // Nothing pending: answered in the next turn, no frame needed.
  const TaggedValue idle = roundTrip(kFrameSync, {{"syncId", 2}});
  EXPECT_EQ(*idle.find("lastFrameAtMicros"), TaggedValue(-1));
  // Nothing is pending now, but a request with "fonts" waits for a frame all the same.
  ask(kFrameSync, {{"syncId", 3}, {"fonts", true}});
  handledSoFar();  // the request waits for the frame pumped next
  binding.pump();
  // The third on the channel, after the pumped answer and the idle one.
  const TaggedValue fonts = awaitReply(3, kFrameSynced);
  EXPECT_EQ(*fonts.find("syncId"), TaggedValue(3));
  EXPECT_GE(fonts.find("lastFrameAtMicros")->asInt(), 0);
  view.unmountContent();
}

TEST_F(Harness, TheBootTraceListsTheCommMarksAndTheFirstFrameSync) {
  // Puts the frame sync marks into the trace before it is asked for.
  roundTrip(kFrameSync, {{"syncId", 1}});
  const TaggedValue trace = roundTrip(kBootTrace, {{"traceId", 4}});
  EXPECT_EQ(*trace.find("traceId"), TaggedValue(4));
  std::vector<std::u16string> names;
  for (const TaggedValue& step : trace.find("steps")->asList()) {
    names.push_back(step.find("name")->asText());
    EXPECT_TRUE(step.find("startUs")->isInt());
  }
  for (const std::u16string name : {u"comm.open", u"frameSync.received", u"frameSync.answered"}) {
    // Looks the names up one by one instead of comparing the list, as the trace may hold other
    // steps too.
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << tk::utf16ToUtf8(name);
  }
}

TEST_F(Harness, FrameAndWireStatisticsStartAndStop) {
  tk::HeadlessView view({40, 30});
  // An action that is neither start nor stop is answered with empty statistics, not with an error.
  EXPECT_EQ(*roundTrip(kFrameStats, {{"statsId", 1}, {"action", u"ping"}}).find("stats"), TaggedValue(TaggedMap{}));
  EXPECT_TRUE(roundTrip(kFrameStats, {{"statsId", 2}, {"action", u"start"}}).find("stats")->find("frames"));
  view.setContent(tk::make<tk::SizedBox>(10.0, 10.0));
  bool drawn = false;
  // Frames are not pumped by hand in this test, so the callback is how it learns that one was
  // drawn between start and stop.
  tk::WidgetsBinding::instance().addPostFrameCallback([&](tk::Micros) { drawn = true; });
  tk::WidgetsBinding::instance().scheduleFrame();
  ASSERT_TRUE(host.waitUntil([&] { return drawn; }));
  const TaggedValue stopped = roundTrip(kFrameStats, {{"statsId", 3}, {"action", u"stop"}});
  EXPECT_EQ(*stopped.find("statsId"), TaggedValue(3));
  for (const char* key : {"frames", "elapsedMicros", "build", "raster"}) {
    EXPECT_NE(stopped.find("stats")->find(key), nullptr) << key;
  }
  // An action that isn't a text still gets an answer with its statsId; the error sits inside
  // "stats", where the figures would be.
  EXPECT_TRUE(roundTrip(kFrameStats, {{"statsId", 4}, {"action", 5}}).find("stats")->find("error")->isText());

  // Starting the wire statistics answers with an empty map, whereas starting the frame statistics
  // already lists "frames".
  EXPECT_EQ(roundTrip(kWireStats, {{"statsId", 5}, {"action", u"start"}}),
            TaggedValue(TaggedMap{{"statsId", 5}, {"stats", TaggedMap{}}}));
  const TaggedValue wire = roundTrip(kWireStats, {{"statsId", 6}, {"action", u"stop"}});
  for (const char* key : {"frames", "bytes", "decodeMicros", "applyMicros", "styledText", "gc"}) {
    EXPECT_NE(wire.find("stats")->find(key), nullptr) << key;
  }
  view.unmountContent();
}

TEST_F(Harness, FrameCostListsTheFramesDrawnSinceThePreviousRequest) {
  auto& binding = tk::WidgetsBinding::instance();
  binding.setManualFrames(true);
  tk::HeadlessView view({40, 30});
  // Nothing has been drawn yet, so the list is empty. The id is a text here and a number below,
  // and comes back as it was sent.
  EXPECT_EQ(roundTrip(kFrameCost, {{"costId", u"a"}}),
            TaggedValue(TaggedMap{{"costId", u"a"}, {"frames", TaggedValue::List{}}}));
  binding.pump();
  binding.pump();
  const TaggedValue cost = roundTrip(kFrameCost, {{"costId", 2}});
  // Must stop the test on a mismatch, because the lines below index into the list.
  ASSERT_EQ(cost.find("frames")->asList().size(), 2u);
  EXPECT_TRUE(cost.find("frames")->asList()[0].find("build")->isDouble());
  EXPECT_TRUE(cost.find("frames")->asList()[0].find("raster")->isDouble());
  // The previous request took the two frames with it, so none is listed twice.
  EXPECT_TRUE(roundTrip(kFrameCost, {{"costId", 3}}).find("frames")->asList().empty());
}

// A headless view with hand-pumped frames, Listeners that record what
// reaches them, and the drag channel's operations.
class ViewHarness : public Harness {
 protected:
  explicit ViewHarness(tk::Size size) : view(size) { tk::WidgetsBinding::instance().setManualFrames(true); }
  // Members go in reverse order, so seen is destroyed before view. Unmounting here removes the
  // Listeners that append to seen while it still exists.
  ~ViewHarness() override { view.unmountContent(); }

  void show(tk::WidgetPtr content) {
    view.setContent(std::move(content));
    // Lays the content out at once; before a frame there are no boxes for an operation to aim at
    // or for a pointer to hit.
    tk::WidgetsBinding::instance().pump();
  }
  // Each event as "kind x,y", with buttons, scroll and device when detailed.
  tk::Listener::Callbacks recorder(bool detailed) {
    // Takes the kind of event and returns the callback for it. The callback keeps the pointer to
    // the literal and to the fixture, so both must outlast the mounted content.
    const auto record = [this, detailed](const char* what) {
      return [this, detailed, what](const tk::PointerEvent& e) {
        // The casts drop fractions, so an event at 30.5,20 is recorded as "30,20".
        std::string line = std::string(what) + " " + std::to_string(static_cast<int>(e.position.dx)) + "," +
                           std::to_string(static_cast<int>(e.position.dy));
        if (detailed) {
          line += " b" + std::to_string(e.buttons) + " s" + std::to_string(static_cast<int>(e.scrollDelta.dy)) + " d" +
                  std::to_string(e.device);
        }
        seen.push_back(line);
      };
    };
    tk::Listener::Callbacks callbacks;
    callbacks.onPointerHover = record("hover");
    callbacks.onPointerDown = record("down");
    callbacks.onPointerMove = record("move");
    callbacks.onPointerUp = record("up");
    callbacks.onPointerSignal = record("signal");
    return callbacks;
  }
  // Takes the request by value because it adds a fresh dragId, and returns only once the operation
  // has been answered.
  TaggedValue op(TaggedMap request) {
    request.set("dragId", ++dragId);
    return roundTrip(kDrag, request);
  }

  tk::HeadlessView view;
  std::vector<std::string> seen;
  std::int64_t dragId = 0;
};

// A view filled by one recording Listener.
class PointerHarness : public ViewHarness {
 protected:
  PointerHarness() : ViewHarness({200, 100}) {
    // The opaque behaviour matters: the box inside is empty, and the Listener has to be hit across
    // the whole view nevertheless.
    show(tk::make<tk::Listener>(recorder(true), tk::SizedBox::expand(), tk::HitTestBehavior::opaque));
  }
};

TEST_F(PointerHarness, SyntheticMouseOpsReachAListenerAsRealInput) {
  const TaggedValue hover = op({{"op", u"hover"}, {"dx", 50}, {"dy", 20}});
  EXPECT_EQ(*hover.find("x"), TaggedValue(50.0));
  EXPECT_EQ(*hover.find("y"), TaggedValue(20.0));
  // Without an offset the mouse stays where it is, and no event is recorded for it.
  op({{"op", u"hover"}});
  op({{"op", u"down"}});
  op({{"op", u"move"}, {"dx", 10}, {"dy", 0}});
  op({{"op", u"up"}});
  // No button is down any more, so this is answered but reaches nobody.
  op({{"op", u"up"}});
  // Three notches arrive as three separate signals of -53, not as one of -159.
  op({{"op", u"wheel"}, {"notches", -3}});
  op({{"op", u"down"}, {"button", 3}});
  // Button 3 is still down from the line before, so this second press adds no event.
  op({{"op", u"down"}, {"button", 2}});
  // Leaving while pressed releases the button first, which is the last "up" in the list.
  EXPECT_TRUE(op({{"op", u"leave"}}).find("atMicros")->isInt());
  EXPECT_THAT(seen, ElementsAre("hover 50,20 b0 s0 d20823", "down 50,20 b1 s0 d20823", "move 60,20 b1 s0 d20823",
                                "up 60,20 b0 s0 d20823", "signal 60,20 b0 s-53 d20823", "signal 60,20 b0 s-53 d20823",
                                "signal 60,20 b0 s-53 d20823", "down 60,20 b2 s0 d20823", "up 60,20 b0 s0 d20823"));
}

TEST_F(PointerHarness, AimingAtAWidgetInAnotherViewMovesTheMouseThereUnlessPressed) {
  // Gets view id 1, as the fixture's own view has id 0. The button sits at its top left, so the
  // offset 2,2 falls inside it.
  tk::HeadlessView second({100, 100});
  second.setContent(tk::make<tk::Align>(tk::Alignment::topLeft(), mapWidgetFromValue([] {
                                          auto button = std::make_shared<VButton>();
                                          button->id = 5;
                                          button->bounds = std::make_shared<VRectangle>();
                                          button->bounds->width = 10;
                                          button->bounds->height = 10;
                                          return button;
                                        }())));
  tk::WidgetsBinding::instance().pump();
  std::vector<std::string> events;
  auto& router = tk::PointerDispatcher::instance().pointerRouter();
  // Global, because the events of both views are wanted, and with them the added and removed ones
  // that recorder() does not listen for.
  const auto route = router.addGlobalRoute([&](const tk::PointerEvent& e) {
    static const char* const kNames[] = {"added", "removed", "hover", "down", "move", "up"};
    // Keeps the index within the six names; event types beyond them are ignored.
    if (static_cast<int>(e.type) < 6)
      events.push_back(std::string(kNames[static_cast<int>(e.type)]) + "@" + std::to_string(e.viewId));
  });
  op({{"op", u"hover"}, {"dx", 1}});
  op({{"op", u"down"}, {"target", u"Button/5"}, {"x", 2}, {"y", 2}});
  op({{"op", u"move"}, {"dx", 1}});
  op({{"op", u"up"}});
  // The mouse is removed from view 0 and added to view 1 before it hovers and presses there. The
  // later move has no target and stays in view 1.
  EXPECT_THAT(events, ElementsAre("added@0", "hover@0", "removed@0", "added@1", "hover@1", "down@1", "move@1", "up@1"));
  // The route refers to the local events vector, so it has to be gone before the test returns.
  router.removeGlobalRoute(route);
  second.unmountContent();
}

TEST_F(PointerHarness, RealButtonsPressWhereTheRealMouseIsOnceItHasBeenSeen) {
  // No real mouse has been seen, so the press and the release are answered with a time but send no
  // event, as the empty list below confirms.
  EXPECT_TRUE(op({{"op", u"down"}, {"real", true}}).find("atMicros")->isInt());
  EXPECT_TRUE(op({{"op", u"up"}, {"real", true}}).find("atMicros")->isInt());
  EXPECT_EQ(*op({{"op", u"awaitReal"}, {"timeoutMs", 0}}).find("arrived"), TaggedValue(false));
  EXPECT_TRUE(seen.empty());
  // Plays the real mouse: an event from device 3 handed straight to the dispatcher, not sent
  // through the drag channel.
  tk::PointerDispatcher::instance().handlePointerEvent(
      tk::PointerEvent::make({.type = tk::PointerEventType::hover, .device = 3, .position = {30, 40}}));
  // The real hover reached the Listener as well and is dropped, so that the final list starts with
  // the operations.
  seen.clear();
  op({{"op", u"hover"}, {"dx", 30}, {"dy", 40}});
  // awaitReal compares the real mouse with the synthetic one's position, 30,40 for both. With dx 5
  // the wanted place is 35,40, where the real mouse is not, so the next line gets false.
  EXPECT_EQ(*op({{"op", u"awaitReal"}, {"timeoutMs", 0}}).find("arrived"), TaggedValue(true));
  EXPECT_EQ(*op({{"op", u"awaitReal"}, {"dx", 5}, {"timeoutMs", 0}}).find("arrived"), TaggedValue(false));
  op({{"op", u"down"}, {"real", true}, {"button", 2}});
  op({{"op", u"up"}, {"real", true}});
  // Real presses carry device 3, unlike the synthetic hover before them. Button 2 of the request
  // shows as the bit value 4.
  EXPECT_THAT(seen, ElementsAre("hover 30,40 b0 s0 d20823", "down 30,40 b4 s0 d3", "up 30,40 b0 s0 d3"));
}

// A live widget whose own build wraps everything in an IgnorePointer.
class WrappedState final : public WidgetSwtState {
 public:
  tk::WidgetPtr build(tk::BuildContext&) override {
    // The widget has a 20 by 20 box of its own, but everything inside ignores the pointer. Only a
    // check that looks below the widget's own element can tell that it takes no input.
    return tk::make<tk::SizedBox>(20.0, 20.0, tk::make<tk::IgnorePointer>(tk::SizedBox::expand()));
  }
};
class WrappedSwt final : public WidgetSwt {
 public:
  explicit WrappedSwt(std::shared_ptr<VWidget> value) : WidgetSwt(std::move(value), nullptr) {}
  std::unique_ptr<tk::State> createState() const override { return std::make_unique<WrappedState>(); }
};

// Live widgets of the host's models in a headless view: Button 5 (inside a
// Listener) and Button 6 side by side, Label 7 under an IgnorePointer, Tree 8
// holding TreeItem 80, Composite 9 whose only child chain ends in an
// IgnorePointer.
class LiveHarness : public ViewHarness {
 protected:
  LiveHarness() : ViewHarness({300, 200}) {
    // Returns the model it was given, so a call can stand right inside mapWidgetFromValue.
    const auto sized = [](auto m, std::int64_t w, std::int64_t h) {
      auto bounds = std::make_shared<VRectangle>();
      bounds->width = w;
      bounds->height = h;
      m->bounds = bounds;
      return m;
    };
    auto tree = sized(model<VTree>(8), 50, 50);
    tree->items = std::vector<std::shared_ptr<VTreeItem>>{model<VTreeItem>(80)};
    const auto at = [](double left, double top, tk::WidgetPtr child) {
      return tk::make<tk::Positioned>(tk::Positioned::Edges{left, top, {}, {}, {}, {}}, std::move(child));
    };
    // Button 5 covers 10,20 to 50,40 and Button 6 covers 100,20 to 140,40. The tests below derive
    // their coordinates from these boxes.
    show(tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{
        at(10, 20,
           tk::make<tk::Listener>(recorder(false), mapWidgetFromValue(sized(model<VButton>(5), 40, 20)),
                                  tk::HitTestBehavior::opaque)),
        at(100, 20, mapWidgetFromValue(sized(model<VButton>(6), 40, 20))),
        at(10, 60, tk::make<tk::IgnorePointer>(mapWidgetFromValue(sized(model<VLabel>(7), 30, 10)))),
        at(100, 60, mapWidgetFromValue(tree)),
        at(200, 60, tk::make<WrappedSwt>(model<VComposite>(9))),
    }));
  }

  // Uses the id for the query as well, so a test should ask for a given widget only once if it
  // wants distinct query ids.
  TaggedValue query(std::int64_t id) { return roundTrip(kQuery, {{"queryId", id}, {"targetId", id}}); }
};

TEST_F(LiveHarness, RenderFactsTellWhereALiveWidgetIsAndWhetherItTakesInput) {
  const TaggedValue button = query(5);
  EXPECT_EQ(*button.find("found"), TaggedValue(true));
  EXPECT_EQ(*button.find("render"),
            TaggedValue(TaggedMap{{"takesInput", true},
                                  {"rect", TaggedMap{{"x", 10.0}, {"y", 20.0}, {"width", 40.0}, {"height", 20.0}}}}));
  EXPECT_EQ(*query(7).find("render")->find("takesInput"), TaggedValue(false));
  // Label 7 is blocked by a widget above it and Composite 9 by one inside it; both ways have to be
  // noticed.
  EXPECT_EQ(*query(9).find("render")->find("takesInput"), TaggedValue(false));
  // An item shown as a row of its tree: found, taking input where its row is.
  const TaggedValue item = query(80);
  EXPECT_EQ(*item.find("found"), TaggedValue(true));
  EXPECT_EQ(*item.find("render")->find("takesInput"), TaggedValue(true));
  EXPECT_EQ(*query(404).find("render"), TaggedValue());
}

TEST_F(LiveHarness, OpsAimAtWidgetsByIdentifierAndById) {
  const TaggedValue down = op({{"op", u"down"}, {"target", u"Button/5"}, {"x", 4}, {"y", 6}});
  // The offset counts from the widget's top left corner: 10 + 4 = 14 across and 20 + 6 = 26 down.
  EXPECT_EQ(*down.find("x"), TaggedValue(14.0));
  EXPECT_EQ(*down.find("y"), TaggedValue(26.0));
  op({{"op", u"move"}, {"targetId", 6}, {"x", 0}, {"y", 0}});
  op({{"op", u"up"}});
  // A hover comes before the press to bring the mouse there. The move and the release happen over
  // Button 6, yet reach the Listener around Button 5, because the press began there.
  EXPECT_THAT(seen, ElementsAre("hover 14,26", "down 14,26", "move 100,20", "up 100,20"));
  EXPECT_EQ(*op({{"op", u"hover"}, {"target", u"Button/x"}, {"x", 0}, {"y", 0}}).find("error"),
            TaggedValue(u"not laid out: Button/x"));
  // There is a widget with id 5, but it is a Button; the class in the identifier has to match too.
  EXPECT_EQ(*op({{"op", u"hover"}, {"target", u"Label/5"}, {"x", 0}, {"y", 0}}).find("error"),
            TaggedValue(u"not laid out: Label/5"));
  EXPECT_EQ(*op({{"op", u"hover"}, {"target", u"Button/5"}}).find("error"),
            TaggedValue(u"the request's \"x\" is not a number"));
}

TEST_F(LiveHarness, ADragByIdentifiersMovesInEqualStepsFromCentreToCentre) {
  const TaggedValue done =
      roundTrip(kDrag, {{"dragId", u"d"}, {"from", u"Button/5"}, {"to", u"Button/6"}, {"steps", 2}, {"intervalMs", 1}});
  EXPECT_EQ(*done.find("dragId"), TaggedValue(u"d"));
  EXPECT_EQ(*done.find("moves"), TaggedValue(2));
  // Two steps of 1 ms each take at least 2000 microseconds.
  EXPECT_GE(done.find("elapsedMicros")->asInt(), 2000);
  EXPECT_GE(done.find("dispatchMicros")->asInt(), 0);
  // From centre 30,30 to centre 120,30 are 90 across, so two steps move by 45 each. Unlike a
  // single "down", the drag records no hover first.
  EXPECT_THAT(seen, ElementsAre("down 30,30", "move 75,30", "move 120,30", "up 120,30"));
}

TEST_F(LiveHarness, APathPressesMovesAndReleasesAtTheIntervals) {
  const TaggedValue path = op({{"op", u"path"},
                               {"target", u"Button/5"},
                               {"points", TaggedValue::List{0, 0, 10, 0, 20.5, 0, 99}},
                               {"intervalMs", 2},
                               {"press", true}});
  EXPECT_EQ(*path.find("moves"), TaggedValue(2));
  // Press, two moves and release lie three intervals of 2 ms apart, which makes 6000 microseconds.
  EXPECT_GE(path.find("lastAtMicros")->asInt() - path.find("firstAtMicros")->asInt(), 6000);
  // Frames are pumped by hand here and nobody pumps during the path, so there are none to count
  // and no gap between frames to report.
  EXPECT_EQ(*path.find("frames"), TaggedValue(0));
  EXPECT_EQ(path.find("gapP50Micros"), nullptr);
  EXPECT_THAT(seen, ElementsAre("hover 10,20", "down 10,20", "move 20,20", "move 30,20", "up 30,20"));
  const TaggedValue single =
      op({{"op", u"path"}, {"target", u"Button/5"}, {"points", TaggedValue::List{1, 1}}, {"intervalMs", 2}});
  EXPECT_EQ(*single.find("moves"), TaggedValue(0));
  // With a single point and no press there is one event only, so first and last are the same
  // moment.
  EXPECT_EQ(*single.find("lastAtMicros"), *single.find("firstAtMicros"));
  EXPECT_TRUE(op({{"op", u"path"}, {"target", u"Button/5"}, {"points", TaggedValue::List{}}, {"intervalMs", 2}})
                  .find("error")
                  ->isText());
}

struct OpCase {
  // Sent in order, each after the previous answer; the earlier ones only set up the state for the
  // last.
  std::vector<TaggedMap> requests;
  TaggedMap last;  // expected entries of the last reply
};

// Builds on Harness without a view, so no widget is laid out and operations with a target run into
// their errors.
class DragChannel : public Harness, public ::testing::WithParamInterface<OpCase> {};

TEST_P(DragChannel, AnswersWithTheDragIdAndTheResult) {
  TaggedValue answer;
  std::int64_t dragId = 0;
  // Copies the request, since the parameter is shared and constant and the dragId has to be added.
  for (TaggedMap request : GetParam().requests) {
    request.set("dragId", ++dragId);
    answer = roundTrip(kDrag, request);
  }
  EXPECT_EQ(*answer.find("dragId"), TaggedValue(dragId));
  for (const auto& [key, value] : GetParam().last) {
    // Ends the test if the entry is missing, before the next line reads through the pointer.
    ASSERT_NE(answer.find(key), nullptr) << key;
    EXPECT_EQ(*answer.find(key), value) << key;
  }
}

// Unknown operations, targets that are not there and keys refused by the injected keyboard are all
// answered on the same channel. A single operation says "not laid out" and a drag by identifiers
// "not mounted".
INSTANTIATE_TEST_SUITE_P(
    Ops, DragChannel,
    ::testing::Values(OpCase{{{{"op", u"keyDown"}, {"vk", 65}}, {{"op", u"keyDown"}, {"vk", 65}}},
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
