// The raw scroll bar of a host ScrollBar model: the host sends the bar over
// a real socket, synthetic presses and drags move its thumb, and each new
// value comes back as the ScrollBar's own Selection; the painter's thumb and
// track on pixels.
#include <gtest/gtest.h>

#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/scrolling/scroll_bar_painter.h"
#include "tests/kestrel/src/controls/host_fixture.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/image.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

using testing::RecordBytes;
using testing::WireMessage;
using tk::PointerEventType;
using F = testhost::Frame;

constexpr int64_t kScrollBar = type::kScrollBar, kBarId = 12;

testhost::Message selection(int64_t value, int64_t detail) {
  testhost::Record r;
  r.zigzag(1860, detail).zigzag(1867, value);
  return r.bytes();
}

class ScrollBarTest : public testing::HostTest {};

TEST_F(ScrollBarTest, PressesAndDragsReportTheValueToTheBarItself) {
  RecordBytes bar;  // 0 .. 100, thumb 10, page 10
  bar.field(4418).zigzag(100).field(4419).zigzag(0).field(4420).zigzag(0).field(4421).zigzag(10).field(4423).zigzag(10);
  sendModels(WireMessage().whole(kScrollBar, kBarId, 1, bar), kScrollBar, kBarId);
  const auto model = std::static_pointer_cast<VScrollBar>(modelAt(kScrollBar, kBarId));
  ASSERT_EQ(model->thumb, 10);
  view_->setContent(tk::make<tk::Align>(tk::Alignment::topLeft(),
                                        tk::make<tk::SizedBox>(12.0, 200.0, tk::make<SwtScrollBar>(model, true))));
  pump();
  // The track is 200 long and the thumb 20; values 0 .. 90 travel 180 px.
  click({6, 150});  // after the thumb: a page down
  pump();
  pointer(PointerEventType::down, {6, 30}, tk::kPrimaryButton);  // on the thumb, now at 20 .. 40
  pointer(PointerEventType::move, {6, 48}, tk::kPrimaryButton);
  pointer(PointerEventType::up, {6, 48});
  pump();
  click({6, 5});  // before the thumb: a page up
  const auto got = awaitFrames({88}, 4);
  EXPECT_EQ(got, (std::vector<F>{F{channel::kSelectionSelection, kScrollBar, kBarId, selection(10, swt::kPageDown)},
                                 F{channel::kSelectionSelection, kScrollBar, kBarId, selection(19, swt::kDetailDrag)},
                                 F{channel::kSelectionSelection, kScrollBar, kBarId, selection(19, swt::kDetailNone)},
                                 F{channel::kSelectionSelection, kScrollBar, kBarId, selection(9, swt::kPageUp)}}));
}

TEST(ScrollBarPainterTest, PaintsTheThumbCentredAndNoTrackWhenTransparent) {
  ScrollBarPainter painter(true, 40, 20, ScrollBarPainter::Look{tk::colors::transparent, 0xff0000ff});
  const tk::Rect thumb = painter.thumbRect({12, 100});
  EXPECT_EQ(thumb, tk::Rect::fromLTWH(2, 20, 8, 40));
  const tk::Surface surface = tk::Surface::make(12, 100);
  {
    tk::Canvas canvas(surface);
    painter.paint(canvas, {12, 100});
  }
  surface.flush();
  EXPECT_EQ(surface.pixel(6, 40), 0xff0000ffu);
  EXPECT_EQ(surface.pixel(6, 5), 0u);   // no track
  EXPECT_EQ(surface.pixel(0, 40), 0u);  // beside the thumb
}

}  // namespace
}  // namespace kestrel
