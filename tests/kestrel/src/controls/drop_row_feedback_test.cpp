// The row drop hint painted headless over a test row list: ten 20 px rows
// in a scroll view of 100 px, the layer laid over the viewport.
#include <gtest/gtest.h>

#include "kestrel/src/controls/dnd_session.h"
#include "kestrel/src/controls/dnd_utils.h"
#include "kestrel/src/controls/drop_row_feedback.h"
#include "tests/kestrel/src/controls/host_fixture.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {
namespace {

// Drives the drop hint through its shared state and reads back single pixels: hover names a row,
// answer gives the feedback bits, and after a pump the painted colours are compared with the white
// ground. A test calls show() first to mount the list with the layer above it, both on one scroll
// controller. Presses are counted on the list under the layer, which tells whether pointer events
// get through.
constexpr tk::Color kBlue = 0xFF2060C0, kWhite = 0xFFFFFFFF;
constexpr double kRow = 20;

class RowFeedback : public testing::HostTest {
 protected:
  RowFeedback() : testing::HostTest({100, 100}) {}
  void show() {
    std::vector<tk::WidgetPtr> rows;
    for (int i = 0; i < 10; ++i) rows.push_back(tk::make<tk::SizedBox>(100.0, kRow));
    tk::Listener::Callbacks taps;
    taps.onPointerDown = [this](const tk::PointerEvent&) { ++presses; };
    tk::WidgetPtr list = tk::make<tk::Listener>(
        taps, tk::make<tk::ScrollView>(tk::Axis::vertical, tk::make<tk::Column>(std::move(rows)), scroll),
        tk::HitTestBehavior::opaque);
    const auto layer = tk::make<DropRowLayer>(
        feedback, kRow, 10, [](int64_t bits) { return dropFeedbackDecoration(kBlue, bits, 90, 2); }, scroll);
    view_->setContent(tk::make<tk::ColoredBox>(
        kWhite, tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{list, tk::Positioned::fill(layer)})));
    pump();
  }
  tk::Color at(int x, int y) { return headless().pixel(x, y); }

  // ~HostTest drops the view only after these members are destroyed; shared ownership lets the
  // mounted tree keep them until then.
  std::shared_ptr<DropRowFeedback> feedback = std::make_shared<DropRowFeedback>();
  std::shared_ptr<tk::ScrollController> scroll = std::make_shared<tk::ScrollController>();
  int presses = 0;
};

TEST_F(RowFeedback, TheBitsDrawALineBeforeOrAfterOrTheFramedRow) {
  show();
  struct Case {
    int64_t bits;
    bool topLine, bottomLine, tinted;
  };
  // Insert-before wins over insert-after and over select; select alone frames and tints the row.
  // The scroll bit comes last, right after a painted frame, so it also shows that the old hint is
  // cleared.
  const Case cases[] = {
      {dnd::kFeedbackInsertBefore | dnd::kFeedbackInsertAfter, true, false, false},
      {dnd::kFeedbackInsertBefore | dnd::kFeedbackSelect, true, false, false},
      {dnd::kFeedbackInsertAfter, false, true, false},
      {dnd::kFeedbackSelect, true, true, true},
      {dnd::kFeedbackScroll, false, false, false},
  };
  feedback->hover(2);  // rows 40 to 60
  for (const Case& c : cases) {
    feedback->answer(c.bits);
    pump();
    // The row covers pixels 40 to 59, so these two probes hit its first and last line.
    EXPECT_EQ(at(50, 40) == kBlue, c.topLine) << c.bits;
    EXPECT_EQ(at(50, 59) == kBlue, c.bottomLine) << c.bits;
    EXPECT_EQ(at(50, 50) != kWhite, c.tinted) << c.bits;
    EXPECT_EQ(at(50, 39), kWhite) << c.bits;
    EXPECT_EQ(at(50, 61), kWhite) << c.bits;
  }
  // A row past the count paints nothing.
  feedback->hover(12);
  feedback->answer(dnd::kFeedbackSelect);
  pump();
  for (int y = 0; y < 100; y += 5) EXPECT_EQ(at(50, y), kWhite) << y;
}

TEST_F(RowFeedback, ScrollingMovesTheHintAndThePointerReachesTheRows) {
  show();
  feedback->hover(3);
  feedback->answer(dnd::kFeedbackInsertBefore);
  pump();
  EXPECT_EQ(at(50, 60), kBlue);
  // Feedback is told nothing here: the hint moves from 60 to 60 - 30 = 30 through the scroll
  // controller alone.
  scroll->jumpTo(30);
  pump();
  EXPECT_EQ(at(50, 30), kBlue);
  EXPECT_EQ(at(50, 60), kWhite);
  // Telling the same twice notifies once.
  int told = 0;
  const auto id = feedback->addListener([&] { ++told; });
  // These two calls repeat the row and bits already held; the first hover(4) is the one change.
  feedback->hover(3);
  feedback->answer(dnd::kFeedbackInsertBefore);
  feedback->hover(4);
  feedback->hover(4);
  EXPECT_EQ(told, 1);
  // The listener writes to the local told, and feedback outlives this test body.
  feedback->removeListener(id);
  pointer(tk::PointerEventType::down, {50, 50}, tk::kPrimaryButton);
  pointer(tk::PointerEventType::up, {50, 50});
  EXPECT_EQ(presses, 1);
}

}  // namespace
}  // namespace kestrel
