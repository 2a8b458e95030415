// Owner-drawn row overlays end to end: a small stand-in for the table
// family puts row overlays under its control state; the test host sees the
// paint requests and draws the rows over a real socket.
#include <gtest/gtest.h>

#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/controls/control_tessel.h"
#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/families/canvas/owner_drawn_row.h"
#include "kestrel/src/theme/records/widget_utils.h"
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

// Shows owner-drawn row overlays under a table's state and plays the host that paints them over
// the socket. Each row is a 100 by 20 cell in one column, so the second row covers y 20 to 39, and
// its item id is also the id of the GC that draws it. A test sends the table model first, since
// the scene is built on it, then shows rows, then draws them. Sending is asynchronous: a ping and
// its pong mark the point where earlier messages are applied, and a pump must follow before pixels
// or overlay states are read.
constexpr int64_t kTable = type::kTable, kTableItem = type::kTableItem, kGcType = type::kGC, kFrame = channel::kB,
                  kGcDispose = channel::kGcDispose;
constexpr int64_t kPaintItem = channel::kPaintItemPaintItem, kPing = channel::kTesselTestFrameSync,
                  kPong = channel::kTesselTestFrameSynced, kTableId = 3;

// The rows a table shows, as its family would place them.
class RowsSwt final : public WidgetSwt {
 public:
  // The rows are constant for the widget's life; another set of rows takes a new widget, which
  // showRows makes on each call.
  RowsSwt(std::shared_ptr<VTable> table, std::vector<OwnerDrawnRowOverlay::Row> rows)
      : WidgetSwt(std::move(table), nullptr), rows(std::move(rows)) {}
  std::unique_ptr<tk::State> createState() const override;
  const std::vector<OwnerDrawnRowOverlay::Row> rows;
};

class RowsState final : public ControlImplOf<RowsSwt, VTable> {
 public:
  tk::WidgetPtr build(tk::BuildContext&) override {
    std::vector<tk::WidgetPtr> rows;
    // The fixed box gives each overlay its size and stacks the rows without gaps; the pixel
    // positions in the tests depend on this.
    for (const auto& row : widget().rows)
      rows.push_back(tk::make<tk::SizedBox>(100.0, 20.0, tk::make<OwnerDrawnRowOverlay>(row)));
    return tk::make<tk::Column>(std::move(rows));
  }
};

std::unique_ptr<tk::State> RowsSwt::createState() const { return std::make_unique<RowsState>(); }

// Encodes the body a paint request is expected to have: a count written as size plus one, then the
// values in zigzag. Three rows give six numbers, an id and a colour for each, so the count on the
// wire is 7.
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
    // Answers a ping from the renderer's side, so the pong tells that the renderer has got as far
    // as the ping.
    VintraCommService::onBytes(-1, 0, kPing, [](Bytes) -> Pending {
      VintraCommService::sendOn(kPong);
      return {};
    });
  }
  void applied() {
    // Counted before the ping goes out, so that a pong left from an earlier call cannot end the
    // wait. A failed wait returns from this helper only; the test body goes on.
    const std::size_t before = frames({kPong}).size();
    host.send(testhost::frameOn(kPing));
    ASSERT_TRUE(waitFor([&] { return frames({kPong}).size() > before; }));
  }
  // Needs sendTable first, as the model is looked up here. The new content replaces whatever the
  // view showed.
  void showRows(std::vector<OwnerDrawnRowOverlay::Row> rows) {
    view_->setContent(tk::make<ControlOverlay>(tk::make<tk::Align>(
        tk::Alignment::topLeft(),
        tk::make<RowsSwt>(std::static_pointer_cast<VTable>(modelAt(kTable, kTableId)), std::move(rows)))));
    pump();
    pump();
  }
  // The item ids 11 to 13 are the ones the tests give to their rows, and the height of 60 holds
  // exactly three rows of 20.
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
  // Sets only what every test needs; tests about fills or selection set the further fields on the
  // returned copy.
  static OwnerDrawnRowOverlay::Row row(int64_t id, tk::Color color) {
    OwnerDrawnRowOverlay::Row r;
    r.rowId = id;
    r.rowColor = color;
    r.rowHeight = 20;
    return r;
  }
  // Searches the element tree for the row's state and gives null if the row is not in the tree.
  // The state belongs to its element, so look it up again after the content changes instead of
  // keeping the pointer.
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
  // Paints a red 10 by 10 square in the row's top left corner as one full cycle, frame then
  // dispose, and waits until it is on screen.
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
  // One frame has to carry all three rows in the order shown. The colours travel without their
  // alpha: 0x80FF0000 is asked for as 0xFF0000.
  EXPECT_EQ(frames({kPaintItem}),
            (std::vector<F>{F{kPaintItem, kTable, kTableId, paintItems({11, 0x00FF00, 12, 0xFF0000, 13, 0x0000FF})}}));
  // Offstage until the host paints the row; shown (and counted) after.
  ASSERT_NE(overlay(12), nullptr);
  EXPECT_FALSE(overlay(12)->painted());
  EXPECT_FALSE(OwnerDrawnRowOverlay::isShown(12));
  drawRow(12);
  EXPECT_TRUE(overlay(12)->painted());
  EXPECT_TRUE(OwnerDrawnRowOverlay::isShown(12));
  // The second cell starts at y 20, so this is the point (5, 5) of the row, inside the red square.
  EXPECT_EQ(headless().pixel(5, 25), 0xFFFF0000u);
}

TEST_F(OwnerDrawnRows, ARowScrolledOutAndBackShowsItsKeptDrawingAtOnce) {
  sendTable();
  showRows({row(11, 0xFFFFFFFF)});
  drawRow(11);
  std::vector<int64_t> told;
  // The same pointer is needed again to remove the listener, which must happen before the captured
  // list goes out of scope.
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
  // The returning row took its drawing out of the store, so nothing is kept twice.
  EXPECT_EQ(OwnerDrawnRowOverlay::keptPaintings(), 0u);
  // The listener came after the first drawing, so both reports stem from the removal and the
  // return.
  EXPECT_EQ(told, (std::vector<int64_t>{11, 11}));
  OwnerDrawnRowOverlay::removeShownListener(listener);
}

// ---- row colours ----------------------------------------------------------------

// Each row fills its cell in the host's row background (none: no fill) and
// writes a text.
void paintRow(testhost::TestHost& host, int64_t id, std::optional<tk::Color> fill, tk::Color ink) {
  RecordBytes colors;
  // The background is sent even without a fill, as white; only the rectangle is left out then.
  // Nothing here waits, so several rows can be sent before one applied() and pump().
  GcFrame::color(colors, kBackground, fill.value_or(0xFFFFFFFF));
  GcFrame::color(colors, kForeground, ink);
  GcFrame frame;
  frame.fields(colors);
  if (fill) frame.op(kFillRectangle, {0, 0, 100, 20});
  frame.text(4, 2, 1, "Row");
  host.send(testhost::frameTo(kGcType, id, kFrame, frame.bytes()));
  host.send(testhost::frameTo(kGcType, id, kGcDispose, std::vector<uint8_t>{1, 0}));
}

double contrast(tk::Color a, tk::Color b) {
  return widget_utils::contrastRatio(widget_utils::fromColor(a), widget_utils::fromColor(b));
}

// The most contrast of the row's inked text pixels against a colour (the
// glyphs' cores); none without ink.
std::optional<double> inkContrast(const tk::HeadlessView& view, int top, tk::Color against) {
  std::optional<double> most;
  for (int y = top; y < top + 20; ++y)
    for (int x = 0; x < 60; ++x) {
      const tk::Color c = view.pixel(x, y);
      // Leaves out the empty ground and the faint glyph edges, then compares the colour as if
      // opaque. This needs a row without a drawn fill, or the fill itself would count as ink.
      if (tk::colorAlpha(c) > 160) most = std::max(most.value_or(0), contrast(tk::colorWithAlpha(c, 255), against));
    }
  return most;
}

TEST_F(OwnerDrawnRows, ATablesOwnRowFillShowsTheThemesRowColourAndAReplacedOneTheHoverColour) {
  constexpr tk::Color kThemeRow = 0xFFF2F4F8, kHover = 0xFFD0E4FF, kHostGround = 0xFFFFFFFF;
  sendTable();
  // One object is shared by the three rows, so the host's usual fill is found across the table and
  // not per row.
  auto fill = std::make_shared<OwnerDrawnRowFill>(kThemeRow, kHover);
  std::vector<OwnerDrawnRowOverlay::Row> rows;
  for (const int64_t id : {11, 12, 13}) {
    OwnerDrawnRowOverlay::Row r = row(id, kThemeRow);
    r.rowFill = fill;
    rows.push_back(r);
  }
  showRows(rows);
  applied();
  for (const int64_t id : {11, 12, 13}) paintRow(host, id, kHostGround, 0xFF202020);
  applied();
  pump();
  EXPECT_EQ(fill->dominant(), std::optional<tk::Color>(kHostGround));
  for (const int top : {0, 20, 40}) EXPECT_EQ(headless().pixel(90, top + 10), kThemeRow) << top;
  // The pointer is over the second row: the host paints it in its own
  // highlight instead of the row background.
  paintRow(host, 12, 0xFFE5F1FB, 0xFF202020);
  applied();
  pump();
  // White is still the usual fill, so the differing colour on row 12 counts as the highlight and
  // is shown as the hover colour, while row 11 keeps the theme's.
  EXPECT_EQ(fill->highlight(), std::optional<tk::Color>(0xFFE5F1FB));
  EXPECT_EQ(headless().pixel(90, 30), kHover);
  EXPECT_EQ(headless().pixel(90, 10), kThemeRow);
}

TEST_F(OwnerDrawnRows, ATreeRowsOwnBackgroundGivesWayAndDarkTextOnADarkSelectedRowIsLifted) {
  constexpr tk::Color kSelectedRow = 0xFF264F78, kHostSelection = 0xFF3399FF;
  sendTable();
  OwnerDrawnRowOverlay::Row plain = row(11, 0xFFF2F4F8);
  plain.itemBackground = 0xFFFFFFFF;
  OwnerDrawnRowOverlay::Row selected = row(12, kSelectedRow);
  // Black has a contrast of about 7.1 on this host colour but only about 2.5 on the row colour
  // shown, so the ink has to change to stay readable.
  selected.hostRowColor = kHostSelection;
  selected.selected = true;
  showRows({plain, selected});
  applied();
  paintRow(host, 11, 0xFFFFFFFF, 0xFF000000);
  // Black reads on SWT's own selection; the row shows the theme's darker one.
  paintRow(host, 12, std::nullopt, 0xFF000000);
  applied();
  pump();
  // The row's own background is not drawn over the themed row.
  EXPECT_EQ(tk::colorAlpha(headless().pixel(90, 10)), 0u);
  EXPECT_GE(inkContrast(headless(), 0, 0xFFF2F4F8).value_or(0), 4.5);  // black on the light row
  EXPECT_GE(inkContrast(headless(), 20, kSelectedRow).value_or(0), 4.3) << "black lifted on the dark selection";
  // The highest contrast is measured, so a value under 4 means that no counted pixel is dark;
  // black would give 21. The fallback of 100 makes a row without ink fail here, as 0 does above.
  EXPECT_LT(inkContrast(headless(), 20, 0xFFFFFFFF).value_or(100), 4.0) << "lifted towards white";
}

}  // namespace
}  // namespace kestrel
