// Event senders end to end: each frame reaches the loopback host over a real
// socket addressed to its widget, on its channel, with its event record or
// no body; a held mouse move leaves before the event that follows it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/live/widgets.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/comm/engine_fixture.h"
#include "tests/kestrel/src/comm/refresh_frames.h"

namespace kestrel {
namespace {

using Send = std::function<void(const WidgetSwt&, const VWidget&, const VEvent&)>;

// Wraps a sender that takes just the model, dropping the event. For an inherited sender such as
// TextSwt's key down, W is deduced as the base class that declares it. The casts are unchecked, so
// the widget name in a case must yield an object of type W with a model of type V.
template <class W, class V>
Send bare(void (W::*sender)(const V&) const) {
  return [sender](const WidgetSwt& w, const VWidget& m, const VEvent&) {
    (static_cast<const W&>(w).*sender)(static_cast<const V&>(m));
  };
}
// The counterpart for senders that also take the event; the same rule for the casts holds.
template <class W, class V>
Send with(void (W::*sender)(const V&, const VEvent&) const) {
  return [sender](const WidgetSwt& w, const VWidget& m, const VEvent& e) {
    (static_cast<const W&>(w).*sender)(static_cast<const V&>(m), e);
  };
}

struct SenderCase {
  std::string label;
  std::string widget;  // SWT class name
  int64_t type;
  int64_t channel;
  // True when the body must equal eventBytes(), false when it must be empty. Every case gets the
  // same event, so a bare sender goes with false and a sender wrapped by with() goes with true.
  bool record;
  Send send;
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const SenderCase& c, std::ostream* os) { *os << c.label; }

class Senders : public EngineTest {
 protected:
  // The check comes before the base teardown, while the host and the engine are still up.
  void TearDown() override {
    testing::expectNoRefreshFrames(host);
    EngineTest::TearDown();
  }
  // Socket traffic takes real time, hence the real clock. The host is a member, so it is built
  // after the base has made the loop it needs.
  Senders() : EngineTest(tk::ClockMode::real), host(loop()) {}
  void connect() {
    // The port has to be set before firstOpen() is waited for.
    VintraCommService::setPort(host.port());
    ASSERT_TRUE(host.waitUntil([] { return VintraCommService::firstOpen().isComplete(); }));
  }
  // The negative y exercises the sign: zigzag coding turns 5 into 10 and -7 into 13.
  static VEvent event() {
    VEvent e;
    e.x = 5;
    e.y = -7;
    return e;
  }
  // What the host reads for event(): the record and its end mark.
  static testhost::Message eventBytes() { return testhost::Record().zigzag(1885, 5).zigzag(1887, -7).bytes(); }

  testhost::TestHost host;
};

class SenderTable : public Senders, public ::testing::WithParamInterface<SenderCase> {};

TEST_P(SenderTable, SendsItsChannelToItsWidgetWithItsBody) {
  const SenderCase& c = GetParam();
  connect();
  // The widget is never mounted; a sender needs no state, just the widget and its model.
  const tk::WidgetPtr w = mapWidget(c.widget, 42);
  const auto& live = static_cast<const WidgetSwt&>(*w);
  c.send(live, *live.widgetValue(), event());
  ASSERT_TRUE(host.waitForMessages(1));
  const auto frame = testhost::parseFrame(host.received()[0]);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->channel, c.channel);
  EXPECT_EQ(frame->type, c.type);
  EXPECT_EQ(frame->id, 42);
  EXPECT_EQ(frame->body, c.record ? eventBytes() : testhost::Message{});
}

// The label becomes part of the test name, so it must be unique and alphanumeric. Channels 88 and
// 86 recur across widgets and the type tells them apart; the body may differ as well, as
// TableColumn sends its selection bare while TreeColumn adds the record.
INSTANTIATE_TEST_SUITE_P(
    Cases, SenderTable,
    ::testing::Values(
        SenderCase{"ButtonSelection", "Button", 8, 88, false, bare(&ButtonSwt::sendSelectionSelection)},
        SenderCase{"TableColumnSelection", "TableColumn", 106, 88, false,
                   bare(&TableColumnSwt::sendSelectionSelection)},
        SenderCase{"TableColumnDefault", "TableColumn", 106, 86, false,
                   bare(&TableColumnSwt::sendSelectionDefaultSelection)},
        SenderCase{"TableColumnResize", "TableColumn", 106, 21, true, with(&TableColumnSwt::sendControlResize)},
        SenderCase{"TreeColumnSelection", "TreeColumn", 127, 88, true, with(&TreeColumnSwt::sendSelectionSelection)},
        SenderCase{"TreeColumnDefault", "TreeColumn", 127, 86, true,
                   with(&TreeColumnSwt::sendSelectionDefaultSelection)},
        SenderCase{"DateTimeSelection", "DateTime", 26, 88, true, with(&DateTimeSwt::sendSelectionSelection)},
        SenderCase{"DateTimeDefault", "DateTime", 26, 86, false, bare(&DateTimeSwt::sendSelectionDefaultSelection)},
        SenderCase{"InheritedKeyDown", "Text", 112, 54, true, with(&TextSwt::sendKeyKeyDown)},
        SenderCase{"InheritedPaint", "Shell", 92, 76, false, bare(&ShellSwt::sendPaintPaint)},
        SenderCase{"ShellClose", "Shell", 92, 91, false, bare(&ShellSwt::sendShellClose)},
        SenderCase{"ShowList", "CTabFolder", 13, 12, true, with(&CTabFolderSwt::sendCTabFolder2showList)},
        SenderCase{"DragFinished", "DragSource", 32, 23, false, bare(&DragSourceSwt::sendDragdragFinished)},
        SenderCase{"MenuHide", "Menu", 67, 61, true, with(&MenuSwt::sendMenuHide)},
        SenderCase{"MenuShow", "Menu", 67, 62, false, bare(&MenuSwt::sendMenuShow)}),
    [](const auto& info) { return info.param.label; });

TEST_F(Senders, AHeldMoveLeavesFirstInTheSameTurnAndOnce) {
  connect();
  const tk::WidgetPtr w = mapWidget("Button", 3);
  const auto& button = static_cast<const ButtonSwt&>(*w);
  const VButton& m = button.value();
  int timerSends = 0;
  // The timer is set far ahead, so timerSends stays 0 unless the held move fails to cancel it.
  const tk::TimerHandle timer = loop().startTimer(60'000'000, [&] { ++timerSends; });
  PendingMove::hold([&] { button.sendMouseMoveMouseMove(m, event()); }, timer);
  ASSERT_TRUE(PendingMove::isHeld());

  // Sending any later event first releases the held move and stops its timer, both before this
  // call returns.
  button.sendMouseMouseDown(m, event());
  EXPECT_FALSE(PendingMove::isHeld());
  EXPECT_FALSE(timer->isActive());
  ASSERT_TRUE(host.waitForMessages(1));
  const auto entries = testhost::parseBatch(host.received()[0]);
  ASSERT_TRUE(entries);
  // Both frames arrive in one message as a batch, the move ahead of the press although its send
  // was merely held until then.
  EXPECT_THAT(*entries, ::testing::ElementsAre(testhost::Frame{channel::kMouseMoveMouseMove, 8, 3, eventBytes()},
                                               testhost::Frame{channel::kMouseMouseDown, 8, 3, eventBytes()}));
  PendingMove::flush();  // nothing held: nothing sent
  button.sendFocusFocusIn(m);
  ASSERT_TRUE(host.waitForMessages(2));
  // The second message parses as a single frame, so the move was not sent again with it.
  EXPECT_EQ(testhost::parseFrame(host.received()[1])->channel, 38);
  EXPECT_EQ(timerSends, 0);
}

}  // namespace
}  // namespace kestrel
