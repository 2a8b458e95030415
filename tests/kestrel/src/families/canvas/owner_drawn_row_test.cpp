// Owner-drawn row overlays end to end: a small stand-in for the table
// family puts row overlays under its control state; the test host sees the
// paint requests and draws the rows over a real socket.
#include <gtest/gtest.h>

#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/controls/control_tessel.h"
#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/families/canvas/owner_drawn_row.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "tests/kestrel/src/controls/host_fixture.h"
#include "tests/kestrel/src/gc/gc_frames.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

using testing::GcFrame;
using testing::RecordBytes;
using testing::rect;
using testing::WireMessage;
using namespace testing;  // op and field numbers
using F = testhost::Frame;

constexpr int64_t kTable = type::kTable, kTableItem = type::kTableItem, kGcType = type::kGC, kFrame = channel::kB,
                  kGcDispose = channel::kGcDispose;
constexpr int64_t kPaintItem = channel::kPaintItemPaintItem, kPing = channel::kTesselTestFrameSync,
                  kPong = channel::kTesselTestFrameSynced, kTableId = 3;

// The rows a table shows, as its family would place them.
class RowsSwt final : public WidgetSwt {
 public:
  RowsSwt(std::shared_ptr<VTable> table, std::vector<OwnerDrawnRowOverlay::Row> rows)
      : WidgetSwt(std::move(table), nullptr), rows(std::move(rows)) {}
  std::unique_ptr<tk::State> createState() const override;
  const std::vector<OwnerDrawnRowOverlay::Row> rows;
};

class RowsState final : public ControlImplOf<RowsSwt, VTable> {
 public:
  tk::WidgetPtr build(tk::BuildContext&) override {
    std::vector<tk::WidgetPtr> rows;
    for (const auto& row : widget().rows)
      rows.push_back(tk::make<tk::SizedBox>(100.0, 20.0, tk::make<OwnerDrawnRowOverlay>(row)));
    return tk::make<tk::Column>(std::move(rows));
  }
};

std::unique_ptr<tk::State> RowsSwt::createState() const { return std::make_unique<RowsState>(); }

testhost::Message paintItems(const std::vector<int64_t>& ints) {
  testhost::Message list = testhost::varint(ints.size() + 1);
  for (const int64_t v : ints) {
    const auto z = testhost::zigzag(v);
    list.insert(list.end(), z.begin(), z.end());
  }
  testhost::Record r;
  r.raw(1875, list);
  return r.bytes();
}

class OwnerDrawnRows : public testing::HostTest {
 protected:
  OwnerDrawnRows() {
    registerWidgetOps();
    VintraCommService::onBytes(-1, 0, kPing, [](Bytes) -> Pending {
      VintraCommService::sendOn(kPong);
      return {};
    });
  }
  void applied() {
    const std::size_t before = frames({kPong}).size();
    host.send(testhost::frameOn(kPing));
    ASSERT_TRUE(waitFor([&] { return frames({kPong}).size() > before; }));
  }
  void showRows(std::vector<OwnerDrawnRowOverlay::Row> rows) {
    view_->setContent(tk::make<ControlOverlay>(tk::make<tk::Align>(
        tk::Alignment::topLeft(),
        tk::make<RowsSwt>(std::static_pointer_cast<VTable>(modelAt(kTable, kTableId)), std::move(rows)))));
    pump();
    pump();
  }
  void sendTable() {
    RecordBytes table;
    rect(table, 0, 0, 100, 60);
    sendModels(WireMessage()
                   .whole(kTableItem, 11, 1)
                   .whole(kTableItem, 12, 1)
                   .whole(kTableItem, 13, 1)
                   .whole(kTable, kTableId, 1, table),
               kTable, kTableId);
  }
  static OwnerDrawnRowOverlay::Row row(int64_t id, tk::Color color) {
    OwnerDrawnRowOverlay::Row r;
    r.rowId = id;
    r.rowColor = color;
    r.rowHeight = 20;
    return r;
  }
  OwnerDrawnRowOverlayState* overlay(int64_t id) {
    OwnerDrawnRowOverlayState* found = nullptr;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      auto* se = dynamic_cast<tk::StatefulElement*>(&e);
      auto* s = se ? dynamic_cast<OwnerDrawnRowOverlayState*>(&se->state()) : nullptr;
      if (s && s->widget().row.rowId == id) found = s;
      return found == nullptr;
    });
    return found;
  }
  void drawRow(int64_t id) {
    GcFrame frame;
    RecordBytes red;
    GcFrame::color(red, kBackground, 0xFFFF0000);
    frame.fields(red).op(kFillRectangle, {0, 0, 10, 10});
    host.send(testhost::frameTo(kGcType, id, kFrame, frame.bytes()));
    host.send(testhost::frameTo(kGcType, id, kGcDispose, std::vector<uint8_t>{1, 0}));
    applied();
    pump();
  }
};

TEST_F(OwnerDrawnRows, RowsSubscribingInOneTurnAreAskedForInOneEvent) {
  sendTable();
  showRows({row(11, 0xFF00FF00), row(12, 0x80FF0000), row(13, 0xFF0000FF)});
  applied();
  EXPECT_EQ(frames({kPaintItem}),
            (std::vector<F>{F{kPaintItem, kTable, kTableId, paintItems({11, 0x00FF00, 12, 0xFF0000, 13, 0x0000FF})}}));
  // Offstage until the host paints the row; shown (and counted) after.
  ASSERT_NE(overlay(12), nullptr);
  EXPECT_FALSE(overlay(12)->painted());
  EXPECT_FALSE(OwnerDrawnRowOverlay::isShown(12));
  drawRow(12);
  EXPECT_TRUE(overlay(12)->painted());
  EXPECT_TRUE(OwnerDrawnRowOverlay::isShown(12));
  EXPECT_EQ(headless().pixel(5, 25), 0xFFFF0000u);
}

TEST_F(OwnerDrawnRows, ARowScrolledOutAndBackShowsItsKeptDrawingAtOnce) {
  sendTable();
  showRows({row(11, 0xFFFFFFFF)});
  drawRow(11);
  std::vector<int64_t> told;
  auto listener = std::make_shared<const std::function<void(int64_t)>>([&](int64_t id) { told.push_back(id); });
  OwnerDrawnRowOverlay::addShownListener(listener);
  view_->setContent(tk::SizedBox::shrink());
  pump();
  EXPECT_EQ(OwnerDrawnRowOverlay::keptPaintings(), 1u);
  EXPECT_TRUE(OwnerDrawnRowOverlay::isShown(11)) << "its drawing is kept";
  showRows({row(11, 0xFFFFFFFF)});
  ASSERT_NE(overlay(11), nullptr);
  EXPECT_TRUE(overlay(11)->painted());
  EXPECT_EQ(headless().pixel(5, 5), 0xFFFF0000u);
  EXPECT_EQ(OwnerDrawnRowOverlay::keptPaintings(), 0u);
  EXPECT_EQ(told, (std::vector<int64_t>{11, 11}));
  OwnerDrawnRowOverlay::removeShownListener(listener);
}

}  // namespace
}  // namespace kestrel
