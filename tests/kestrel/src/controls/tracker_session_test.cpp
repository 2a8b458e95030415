// The Tracker end to end: the test host opens a tracker on a Shell id with
// "Tracker/open" over a real socket; synthetic pointer events go through
// the dispatcher and the host reads the Control/Move, close and cancel
// events that come back, on the loop's fake clock.
#include <gtest/gtest.h>

#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/controls/tracker_session.h"
#include "kestrel/src/factory/widget_ops.h"
#include "tests/kestrel/src/controls/host_fixture.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

using tk::PointerEventType;
using F = testhost::Frame;

constexpr int64_t kShellId = 5, kTrackerId = 120;

class Tracker : public testing::HostTest {
 protected:
  void SetUp() override {
    testing::HostTest::SetUp();
    registerWidgetOps();
    view_->setContent(tk::SizedBox::expand());
    pump();
  }
  // The Shell's display origin is at (1000, 500).
  void attach() {
    TrackerSession::instance().attachHost(kShellId, [](tk::Offset p) { return tk::Offset{p.dx + 1000, p.dy + 500}; });
  }
  void open(std::optional<int64_t> item = kTrackerId) {
    TaggedMap body;
    if (item) body.set("itemId", *item);
    host.send(testhost::frameTo(type::kShell, kShellId, channel::kTrackerOpen, testhost::tagged(body)));
  }
  static F move(double x, double y) {
    return F{channel::kControlMove, type::kTracker, kTrackerId,
             testhost::Record()
                 .zigzag(1885, static_cast<int64_t>(x) + 1000)
                 .zigzag(1887, static_cast<int64_t>(y) + 500)
                 .bytes()};
  }
  static F end(int64_t channel) { return F{channel, type::kTracker, kTrackerId, testhost::Record().bytes()}; }
  std::vector<F> heard() {
    barrier();
    return frames({channel::kControlMove, channel::kTrackerClose, channel::kTrackerCancel});
  }
};

TEST_F(Tracker, AnOpenAfterMovesReplaysThePathAndARestSettles) {
  attach();
  pointer(PointerEventType::down, {10, 10}, tk::kPrimaryButton);
  for (int x = 20; x <= 110; x += 10) pointer(PointerEventType::move, {double(x), 10}, tk::kPrimaryButton);
  open();
  ASSERT_TRUE(waitFor([] { return TrackerSession::instance().tracking().value(); }));
  // The press, each point 40 px from the one before, then where it is now.
  EXPECT_EQ(heard(), (std::vector<F>{move(10, 10), move(50, 10), move(90, 10), move(110, 10)}));
  // 39 px from the last point: nothing at once, twice after 100 ms at rest.
  pointer(PointerEventType::move, {90 + 39, 10}, tk::kPrimaryButton);
  EXPECT_EQ(heard().size(), 4u);
  advanceMs(99);
  EXPECT_EQ(heard().size(), 4u);
  advanceMs(1);
  const auto settled = heard();
  ASSERT_EQ(settled.size(), 6u);
  EXPECT_EQ(settled[4], move(129, 10));
  EXPECT_EQ(settled[5], move(129, 10));
  // A release away from the last point: two moves, then close.
  pointer(PointerEventType::up, {200, 10});
  const auto released = heard();
  ASSERT_EQ(released.size(), 9u);
  EXPECT_EQ(std::vector<F>(released.begin() + 6, released.end()),
            (std::vector<F>{move(200, 10), move(200, 10), end(channel::kTrackerClose)}));
  EXPECT_FALSE(TrackerSession::instance().tracking().value());
}

TEST_F(Tracker, ACancelSendsOneMoveAndCancelAndAnOpenAfterTheReleaseClosesAtOnce) {
  attach();
  open();
  ASSERT_TRUE(waitFor([] { return TrackerSession::instance().activeTracker().has_value(); }));
  pointer(PointerEventType::down, {10, 10}, tk::kPrimaryButton);
  pointer(PointerEventType::move, {60, 10}, tk::kPrimaryButton);
  pointer(PointerEventType::cancel, {60, 10});
  EXPECT_EQ(heard(), (std::vector<F>{move(60, 10), move(60, 10), end(channel::kTrackerCancel)}));
  // Released before the tracker opens: the path, then close at once.
  pointer(PointerEventType::down, {10, 10}, tk::kPrimaryButton);
  pointer(PointerEventType::up, {10, 10});
  const size_t before = heard().size();
  open();
  barrier();
  ASSERT_TRUE(waitFor([&] { return heard().size() >= before + 2; }));
  const auto got = heard();
  EXPECT_EQ(std::vector<F>(got.begin() + static_cast<long>(before), got.end()),
            (std::vector<F>{move(10, 10), end(channel::kTrackerClose)}));
}

TEST_F(Tracker, OpensWaitForTheirShellAndOpensWithoutAnItemStartNothing) {
  open(std::nullopt);
  open(0);
  open();  // held: the Shell has not attached
  barrier();
  EXPECT_FALSE(TrackerSession::instance().activeTracker());
  attach();
  ASSERT_TRUE(waitFor([] { return TrackerSession::instance().activeTracker() == kTrackerId; }));
  // The Shell goes: the session ends without an event.
  TrackerSession::instance().detachHost(kShellId);
  EXPECT_FALSE(TrackerSession::instance().activeTracker());
  pointer(PointerEventType::down, {10, 10}, tk::kPrimaryButton);
  pointer(PointerEventType::up, {90, 10});
  EXPECT_TRUE(frames({channel::kTrackerClose, channel::kTrackerCancel}).empty());
}

}  // namespace
}  // namespace kestrel
