// The Table's body end to end: the row window, the rows a VIRTUAL table
// asks of the host, top-row reports, the follow of the host's top index
// and the Scroll reports of the user's scrolling.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/kestrel/src/families/table/table_fixture.h"

namespace kestrel::testing {
namespace {

using Bodies = std::vector<testhost::Message>;

class TableBody : public TableTest {
 protected:
  // Rows exactly `rowHeight` high: compact rows keep the text row lower,
  // and the owner-draw item height raises it.
  static TableShape rowsOf(int64_t rowHeight) {
    TableShape s;
    s.compactRows = true;
    s.ownerDrawItemHeight = rowHeight;
    return s;
  }
};

TEST_F(TableBody, AVirtualTableAsksForTheRowsItsWindowReachesOnlyOnce) {
  TableShape s = rowsOf(24);
  s.style = swt::kVirtual;
  s.itemCount = 1000;
  showTable(s);
  ASSERT_EQ(table()->rowHeight(), 24.0);
  // d = ceil(200 / 24) = 9, half a view more on each side: [0, 20).
  EXPECT_EQ(table()->lastRowWindow(), (RowWindow{0, 20}));
  EXPECT_TRUE(model().items == std::nullopt);  // all of them pending rows
  EXPECT_EQ(heard(channel::kSetDataSetData), Bodies{setDataBody(0, 20)});

  // One step to row 20: the top-row report, then the request of the window [15, 35).
  scrollTo(480);
  EXPECT_EQ(table()->lastRowWindow(), (RowWindow{15, 35}));
  EXPECT_EQ(heard(channel::kSetDataSetData), (Bodies{setDataBody(0, 20), setDataBody(20, 35), setDataBody(20, 35)}));

  // Back at the top nothing more is asked: only the top row is reported.
  scrollTo(0);
  EXPECT_EQ(heard(channel::kSetDataSetData),
            (Bodies{setDataBody(0, 20), setDataBody(20, 35), setDataBody(20, 35), setDataBody(0, 35)}));
  EXPECT_EQ(table()->requestedRows(), 35);
}

TEST_F(TableBody, RowsTheHostSendsReplaceThePendingOnesAndTheEndAskedNeverShrinks) {
  TableShape s = rowsOf(24);
  s.style = swt::kVirtual;
  s.itemCount = 1000;
  showTable(s);
  sendItems(0, 20);
  ASSERT_TRUE(model().items.has_value());
  EXPECT_EQ(model().items->size(), 20u);
  // A smaller count does not lower what was asked: growing again asks past it only.
  changeTable(RecordBytes().field(5190).zigzag(10));
  changeTable(RecordBytes().field(5190).zigzag(1000));
  EXPECT_EQ(heard(channel::kSetDataSetData), Bodies{setDataBody(0, 20)});
  EXPECT_EQ(table()->requestedRows(), 20);
}

TEST_F(TableBody, APlainTableBuildsTheVisibleRowsAndReportsItsTopRowWithEndZero) {
  TableShape s = rowsOf(24);
  s.items = 50;
  showTable(s);
  EXPECT_EQ(table()->lastRowWindow(), (RowWindow{0, 10}));
  EXPECT_EQ(heard(channel::kSetDataSetData), Bodies{});
  scrollTo(480);
  EXPECT_EQ(table()->lastRowWindow(), (RowWindow{20, 30}));
  EXPECT_EQ(heard(channel::kSetDataSetData), Bodies{setDataBody(20, 0)});
  EXPECT_EQ(model().topIndex, 20);
}

TEST_F(TableBody, TheHostsTopIndexScrollsThereAndReportsNoUserScroll) {
  TableShape s = rowsOf(24);
  s.items = 100;
  showTable(s);
  changeTable(RecordBytes().field(5195).zigzag(40));
  pump();
  EXPECT_EQ(table()->verticalScrollOffset(), 40 * 24.0);
  EXPECT_EQ(heard(channel::kScrollScroll), Bodies{scrollBody(0, 960, 0)});
  // A top index past the rows stops at the end of the scroll range.
  changeTable(RecordBytes().field(5195).zigzag(99));
  pump();
  EXPECT_EQ(table()->verticalScrollOffset(), 100 * 24 - 200.0);
  EXPECT_EQ(heard(channel::kScrollScroll), (Bodies{scrollBody(0, 960, 0), scrollBody(0, 2200, 0)}));
}

TEST_F(TableBody, TheFollowOfTheTopIndexOnceRowsArriveIsTheHostsJumpToo) {
  TableShape s = rowsOf(24);
  s.style = swt::kVirtual;
  s.itemCount = 0;
  s.topIndex = 40;
  showTable(s);
  EXPECT_EQ(heard(channel::kScrollScroll), Bodies{});
  // No rows, no scroll view: the layout of the rows that come follows the top index.
  changeTable(RecordBytes().field(5190).zigzag(1000));
  pump();
  EXPECT_EQ(table()->verticalScrollOffset(), 960.0);
  EXPECT_EQ(heard(channel::kScrollScroll), Bodies{scrollBody(0, 960, 0)});
}

TEST_F(TableBody, TheUsersScrollsReportTheirDirection) {
  TableShape s = rowsOf(24);
  s.items = 100;
  showTable(s);
  scrollTo(100);
  scrollTo(60);
  // The wheel over the body scrolls down.
  HostTest::pointer(tk::PointerEventType::scroll, {100, 100}, 0, 40);
  pump();
  pump();
  const double wheeled = table()->verticalScrollOffset();
  ASSERT_GT(wheeled, 60.0);
  EXPECT_EQ(heard(channel::kScrollScroll),
            (Bodies{scrollBody(0, 100, swt::kPageDown), scrollBody(0, 60, swt::kPageUp),
                    scrollBody(0, static_cast<int64_t>(std::llround(wheeled)), swt::kPageDown)}));
}

TEST_F(TableBody, ARowHeightThatIsNoPositiveNumberBuildsNoRowsAndAnUnboundedHeightStaysBounded) {
  TableShape s = rowsOf(24);
  s.style = swt::kVirtual;
  s.itemCount = 10;
  showTable(s);
  const int64_t million = 1'000'000;
  const tk::BoxConstraints view = tk::BoxConstraints::tight({300, 200});
  for (const double h :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0.0, -3.0}) {
    EXPECT_EQ(table()->rowWindow(view, million, h), (RowWindow{0, 0})) << h;
  }
  tk::BoxConstraints unbounded;
  unbounded.maxWidth = 300;
  unbounded.maxHeight = std::numeric_limits<double>::infinity();
  const RowWindow tall = table()->rowWindow(unbounded, million, 24);
  EXPECT_EQ(tall.first, 0);
  EXPECT_LT(tall.end, 1000);
  unbounded.maxHeight = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(table()->rowWindow(unbounded, million, 24), tall);
}

}  // namespace
}  // namespace kestrel::testing
