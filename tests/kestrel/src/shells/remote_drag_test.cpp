// A drag from one native window to another, end to end: two views of one
// engine each show a Shell; the test plays the host that relays between
// them over the real socket: it reads the source's "DragDetect/dragMove"
// (238) and "DragDetect/dragRelease" (239) in display coordinates and
// tells the Shell under the pointer what the drag does there ("DnD/
// remoteDrag", 234, with the image of 237), and answers the source's
// cursor ("DragDetect/remoteAnswer", 240). On the loop's fake clock.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/controls/dnd_session.h"
#include "kestrel/src/controls/dnd_utils.h"
#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/shells/shell_tessel.h"
#include "tests/kestrel/src/controls/host_fixture.h"
#include "toolkit/views/headless_view.h"

namespace kestrel {
namespace {

using testing::RecordBytes;
using testing::rect;
using testing::WireMessage;
using tk::PointerEventType;
using F = testhost::Frame;

constexpr int64_t kShellA = 2, kShellB = 6, kLabel = 3, kNote = 4, kTarget = 7;
constexpr int64_t kDropTarget = 40, kNoteDropTarget = 41, kDragSource = 50;
// Shell B's display origin: the host places its window there.
constexpr double kBx = 500, kBy = 0;

// View A shows Shell A (display origin 0, 0): the Label that is
// DragSource 50 at (10, 10) and a Label that is DropTarget 41 at (10, 200).
// View B shows Shell B: at (20, 20) a 200 x 150 Composite that is
// DropTarget 40.
class RemoteDrag : public testing::HostTest {
 protected:
  void SetUp() override {
    testing::HostTest::SetUp();
    registerWidgetOps();
    ShellImpl::registerOps();
    viewB_ = std::make_unique<tk::HeadlessView>(tk::Size{400, 300});
    RecordBytes a;
    rect(a, 0, 0, 400, 300);
    a.field(1025).varint(3).ref(kLabel).ref(kNote);
    RecordBytes label;
    rect(label, 10, 10, 80, 20);
    label.field(1157).byte(1).field(1158).byte(1).zigzag(kDragSource).field(2945).string("Drag me");
    RecordBytes note;
    rect(note, 10, 200, 100, 40);
    note.field(1159).byte(1).zigzag(kNoteDropTarget).field(2945).string("Here too");
    RecordBytes b;
    rect(b, static_cast<int64_t>(kBx), static_cast<int64_t>(kBy), 400, 300);
    b.field(1025).varint(2).ref(kTarget);
    RecordBytes target;
    rect(target, 20, 20, 200, 150);
    target.field(1159).byte(1).zigzag(kDropTarget);
    WireMessage message;
    message.whole(type::kLabel, kLabel, 1, label)
        .whole(type::kLabel, kNote, 1, note)
        .whole(type::kComposite, kTarget, 1, target)
        .whole(type::kShell, kShellA, 1, a)
        .whole(type::kShell, kShellB, 1, b);
    sendModels(message, type::kShell, kShellB);
    view_->setContent(mapWidgetFromValue(modelAt(type::kShell, kShellA)));
    viewB_->setContent(mapWidgetFromValue(modelAt(type::kShell, kShellB)));
    pump();
  }
  void TearDown() override {
    viewB_.reset();
    testing::HostTest::TearDown();
  }

  // Presses on the Label, moves 6 px and lets the drag show.
  void startDrag() {
    pointer(PointerEventType::down, {20, 15}, tk::kPrimaryButton);
    pointer(PointerEventType::move, {26, 15}, tk::kPrimaryButton);
    host.send(testhost::frameTo(type::kLabel, kLabel, channel::kDragDetectDragStartResult,
                                testhost::tagged(TaggedMap{{"doit", true}})));
    ASSERT_TRUE(waitFor([] { return RemoteDragReporter::instance().active(); }));
  }
  void moveTo(tk::Offset at) { pointer(PointerEventType::move, at, tk::kPrimaryButton); }

  // The display positions the source reported on a channel.
  std::vector<tk::Offset> reported(int64_t channelNumber) {
    barrier();
    std::vector<tk::Offset> out;
    for (const F& f : frames({channelNumber})) {
      EXPECT_EQ(f.type, type::kLabel);
      EXPECT_EQ(f.id, kLabel);
      VEvent e;
      WidgetWireReader(f.body).readFields(e);
      out.push_back({static_cast<double>(e.x.value_or(-1)), static_cast<double>(e.y.value_or(-1))});
    }
    return out;
  }
  // The host's relay of a display position to Shell B (its own coordinates).
  void relay(int64_t kind, tk::Offset display) {
    host.send(testhost::frameTo(type::kShell, kShellB, channel::kDnDRemoteDrag,
                                testhost::Record()
                                    .zigzag(1860, kind)
                                    .zigzag(1885, std::lround(display.dx - kBx))
                                    .zigzag(1887, std::lround(display.dy - kBy))
                                    .fields()));
    handled();
  }
  void sendImage() {
    // A 12 x 12 red square.
    std::vector<uint8_t> red;
    for (int i = 0; i < 144; ++i) red.insert(red.end(), {0xFF, 0, 0, 0xFF});
    TaggedValue::List segments;
    for (const uint8_t b : tk::encodePng(12, 12, red)) segments.emplace_back(int64_t{b});
    host.send(testhost::frameTo(
        type::kShell, kShellB, channel::kDragDetectDragImage,
        testhost::tagged(TaggedValue(TaggedMap{{"segments", TaggedValue(segments)}, {"width", 12}, {"height", 12}}))));
  }
  tk::Color pixelB(tk::Offset at) {
    tk::WidgetsBinding::instance().pump();
    engine_.loop().runUntilIdle();
    viewB_->flushPaint();
    return viewB_->pixel(int(at.dx), int(at.dy));
  }
  static F toTarget(int64_t channelNumber, std::optional<tk::Offset> at, int64_t id = kDropTarget) {
    testhost::Record r;
    if (at) r.zigzag(1885, std::lround(at->dx)).zigzag(1887, std::lround(at->dy));
    return F{channelNumber, type::kDropTarget, id, r.bytes()};
  }
  std::vector<F> targetFrames() {
    barrier();
    return frames({channel::kDropDragEnter, channel::kDropDragOver, channel::kDropDragLeave, channel::kDropDrop,
                   channel::kDnDRemoteDropNone});
  }
  size_t finishes() {
    barrier();
    return frames({channel::kDragDragFinished}).size();
  }

  std::unique_ptr<tk::HeadlessView> viewB_;
};

TEST_F(RemoteDrag, TheHostRelaysTheDragIntoTheOtherWindowWhereItEntersDrawsAndDrops) {
  startDrag();
  // The first move goes out at once; a burst within 16 ms waits for the
  // interval and then sends its last position; a move after a quiet
  // interval goes out at once again.
  EXPECT_EQ(reported(channel::kDragDetectDragMove), (std::vector<tk::Offset>{{26, 15}}));
  for (double x = 100; x <= 560; x += 40) moveTo({x, 60});
  EXPECT_EQ(reported(channel::kDragDetectDragMove).size(), 1u);
  advanceMs(16);
  EXPECT_EQ(reported(channel::kDragDetectDragMove), (std::vector<tk::Offset>{{26, 15}, {540, 60}}));
  advanceMs(16);  // nothing new: no report
  advanceMs(40);
  moveTo({560, 70});
  const std::vector<tk::Offset> moves = reported(channel::kDragDetectDragMove);
  ASSERT_EQ(moves.size(), 3u);
  EXPECT_EQ(moves.back(), (tk::Offset{560, 70}));

  // Relayed to Shell B with the source's image: its target is entered and
  // framed, the image drawn at the pointer.
  const tk::Offset inB{moves.back().dx - kBx, moves.back().dy - kBy};  // (60, 70)
  sendImage();
  relay(1, moves.back());
  EXPECT_EQ(targetFrames(), (std::vector<F>{toTarget(28, tk::Offset{40, 50}), toTarget(31, tk::Offset{40, 50})}));
  EXPECT_EQ(pixelB({inB.dx + 5, inB.dy + 5}), 0xFFFF0000u);
  EXPECT_EQ(pixelB({21, 100}), DropBorders::kColor);   // the target's frame, left edge
  EXPECT_NE(pixelB({250, 100}), DropBorders::kColor);  // nothing beyond it
  // The host answers the source: outside its window the cursor is copy.
  host.send(testhost::frameTo(type::kLabel, kLabel, channel::kDragDetectRemoteAnswer,
                              testhost::tagged(TaggedMap{{"detail", int64_t{dnd::kDropCopy}}})));
  ASSERT_TRUE(waitFor([] { return RemoteDragReporter::instance().answer() == dnd::kDropCopy; }));
  EXPECT_EQ(RemoteDragReporter::instance().cursorShown(), tk::SystemMouseCursor::copy);

  // Released out there: the release goes to the host, which finishes the
  // drag, so no dragFinished and no more moves.
  advanceMs(16);
  pointer(PointerEventType::up, {570, 80});
  EXPECT_EQ(reported(channel::kDragDetectDragRelease), (std::vector<tk::Offset>{{570, 80}}));
  EXPECT_FALSE(RemoteDragReporter::instance().active());
  advanceMs(50);
  EXPECT_EQ(reported(channel::kDragDetectDragMove).size(), 3u);
  EXPECT_EQ(finishes(), 0u);
  relay(3, {570, 80});
  EXPECT_EQ(targetFrames().back(), toTarget(32, tk::Offset{50, 60}));
  EXPECT_NE(pixelB({inB.dx + 15, inB.dy + 15}), 0xFFFF0000u);  // a drop ends the image
  EXPECT_NE(pixelB({21, 100}), DropBorders::kColor);           // and the frame

  // Another drop, over nothing in Shell B: Shell B tells the host.
  startDrag();
  moveTo({900, 280});
  relay(1, {900, 280});
  relay(3, {900, 280});
  const std::vector<F> got = targetFrames();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), (F{channel::kDnDRemoteDropNone, type::kShell, kShellB, testhost::Record().bytes()}));
  pointer(PointerEventType::up, {900, 280});
}

// Released inside its own window, a reported drag finishes here only when
// a target there took it; otherwise its release goes to the host.
TEST_F(RemoteDrag, AReleaseInTheSourceWindowFinishesOnlyWhatATargetThereTook) {
  startDrag();
  moveTo({200, 100});  // over no target
  pointer(PointerEventType::up, {200, 100});
  EXPECT_EQ(reported(channel::kDragDetectDragRelease), (std::vector<tk::Offset>{{200, 100}}));
  EXPECT_EQ(finishes(), 0u);
  startDrag();
  moveTo({40, 210});  // onto DropTarget 41
  pointer(PointerEventType::up, {40, 210});
  EXPECT_EQ(targetFrames().back(), toTarget(32, tk::Offset{30, 10}, kNoteDropTarget));
  EXPECT_EQ(finishes(), 1u);
  EXPECT_EQ(reported(channel::kDragDetectDragRelease).size(), 1u);
}

}  // namespace
}  // namespace kestrel
