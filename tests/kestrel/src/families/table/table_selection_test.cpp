// Presses on a Table's rows end to end: click counts, local selection, the
// events the host hears, and where drops onto rows land.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <utility>

#include "tests/kestrel/src/families/table/table_fixture.h"

namespace kestrel::testing {
namespace {

using Heard = std::vector<std::pair<int64_t, testhost::Message>>;

// Fixture for row presses and drops: fiveRows() fixes the geometry, rowY() aims at a row in it,
// and heardOn() and mouseDown() give the actual and expected events in the same form.
class TableSelection : public TableTest {
 protected:
  static TableShape fiveRows() {
    TableShape s;
    s.compactRows = true;
    // rowY() and the drop cases below count in literal 24s, so this height can't change without
    // them. The widths put x = 150 in column 1, which spans 100 to 180.
    s.ownerDrawItemHeight = 24;
    s.items = 5;
    s.columnWidths = {100, 80};
    return s;
  }
  // The row's centre line in the view.
  double rowY(int64_t row) { return table()->bodyTop().value_or(0) + static_cast<double>(row) * 24 + 12; }

  // Keeps the order and drops each frame's type and id, so comparing with a Heard checks sequence,
  // channel and body but not which widget sent the event.
  Heard heardOn(const std::set<int64_t>& channels) {
    Heard out;
    for (const auto& f : heardSince(channels)) out.emplace_back(f.channel, f.body);
    return out;
  }
  // The expected body is compared byte for byte, so fields must be appended in this order; the row
  // travels as a one-element list.
  static testhost::Message mouseDown(int64_t button, int64_t count, int64_t row, int64_t x, int64_t y) {
    return testhost::Record()
        .zigzag(1856, button)
        .zigzag(1858, count)
        .raw(1875, intsValue({row}))
        .zigzag(1885, x)
        .zigzag(1887, y)
        .bytes();
  }
};

constexpr int64_t kDown = channel::kMouseMouseDown;
constexpr int64_t kDouble = channel::kMouseMouseDoubleClick;
constexpr int64_t kMenu = channel::kMenuDetectMenuDetect;
constexpr int64_t kSelection = channel::kSelectionSelection;
constexpr int64_t kDefault = channel::kSelectionDefaultSelection;

struct Script {
  const char* name;
  // Without a value the table is shown with no enabled flag at all, which is not the same as
  // sending false.
  std::optional<bool> enabled;
  int64_t row;
  int64_t buttons;
  int clicks;
  // No value means the model must end with no selection set, not with an empty one.
  std::optional<std::vector<int64_t>> selectedAfter;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the struct's raw bytes.
void PrintTo(const Script& script, std::ostream* out) { *out << script.name; }

class TablePresses : public TableSelection, public ::testing::WithParamInterface<Script> {};

TEST_P(TablePresses, AsTheHostHearsThem) {
  const Script& script = GetParam();
  TableShape s = fiveRows();
  s.enabled = script.enabled;
  showTable(s);
  markHeard();
  // Events carry whole coordinates, so the click uses the same rounded y that the expected bodies
  // hold.
  const int64_t y = std::llround(rowY(script.row));
  for (int i = 0; i < script.clicks; ++i) {
    click({150, static_cast<double>(y)}, script.buttons);
    // Short enough that three clicks count as one run, with counts 1, 2 and 3.
    advanceMs(50);
  }
  Heard expected;
  if (script.buttons == tk::kSecondaryButton) {
    expected = {{kDown, mouseDown(3, 1, script.row, 150, y)},
                {kMenu, testhost::Record().zigzag(1885, 150).zigzag(1887, y).bytes()}};
  } else if (script.clicks == 3) {
    // The second press brings the double click and the default selection right after its own mouse
    // down; the third adds only a mouse down with count 3. Row 2 is written out here, so a
    // three-click script has to press row 2.
    expected = {
        {kDown, mouseDown(1, 1, 2, 150, y)},
        {kDown, mouseDown(1, 2, 2, 150, y)},
        {kDouble, testhost::Record().zigzag(1856, 1).zigzag(1858, 2).zigzag(1885, 150).zigzag(1887, y).bytes()},
        {kDefault, testhost::Record().raw(1875, intsValue({2})).zigzag(1878, 0x80000).bytes()},
        {kDown, mouseDown(1, 3, 2, 150, y)},
    };
  } else {
    expected = {{kDown, mouseDown(1, 1, script.row, 150, y)}};
  }
  // kSelection is listened to though no script expects it: a plain selection event would make the
  // lists differ.
  EXPECT_EQ(heardOn({kDown, kDouble, kMenu, kSelection, kDefault}), expected);
  EXPECT_EQ(model().selection, script.selectedAfter);
  if (script.selectedAfter) {
    EXPECT_EQ(table()->anchorRow(), script.row);
  }
  // Tests for a missing flag, not for false: such a table still reports the mouse down, but
  // selects nothing and paints its rows in the disabled colour.
  if (!script.enabled) {
    const auto& theme = *table()->theme();
    EXPECT_EQ(table()->rowBackgroundColor(script.row, *(*model().items)[script.row], theme),
              theme.disabledBackgroundColor);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, TablePresses,
    ::testing::Values(Script{"TriplePrimaryClick", true, 2, tk::kPrimaryButton, 3, std::vector<int64_t>{2}},
                      Script{"SecondaryPress", true, 4, tk::kSecondaryButton, 1, std::vector<int64_t>{4}},
                      Script{"NoEnabledFlag", std::nullopt, 3, tk::kPrimaryButton, 1, std::nullopt}),
    [](const ::testing::TestParamInfo<Script>& info) { return std::string(info.param.name); });

TEST_F(TableSelection, AMiddleClickReportsTheCellCentre) {
  TableShape s = fiveRows();
  s.headerVisible = true;
  showTable(s);
  markHeard();
  // Off the centre both ways, 10 right of x = 140 and 5 above the row's middle, so a body echoing
  // the pointer would not match.
  click({150, rowY(0) - 5}, tk::kMiddleButton);
  // Column 1 starts at 100 and is 80 wide; row 0's centre is half a row below the body's top.
  EXPECT_EQ(heardOn({kDown}),
            (Heard{{kDown, mouseDown(2, 1, 0, 140, std::llround(table()->bodyTop().value_or(0) + 12))}}));
  EXPECT_EQ(model().selection, std::nullopt);
}

TEST_F(TableSelection, DropsResolveToRowsTheRowCountBelowThemAndZeroOnTheHeader) {
  TableShape s = fiveRows();
  s.headerVisible = true;
  s.dropTargetId = 77;
  showTable(s);
  const double top = table()->bodyTop().value_or(0);
  // The first case needs a header to land on; with the body at 0, top / 2 would already be in row
  // 0.
  ASSERT_GT(top, 0.0);
  const struct {
    double y;
    int64_t row;
  } cases[] = {{top / 2, 0}, {top + 1, 0}, {top + 24 * 3 + 5, 3}, {top + 24 * 5 + 1, 5}, {190, 5}};
  for (const auto& c : cases) EXPECT_EQ(table()->rowIndexForLocalY(5, c.y), c.row) << c.y;

  markHeard();
  // The drop goes out under the drop target's id, not the table's, with its position rounded to
  // the nearest whole: 10.4 becomes 10 and 20.6 becomes 21.
  table()->sendRowDrop(5, {10.4, 20.6});
  const auto drops = heardSince({channel::kDropDrop});
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].type, type::kDropTarget);
  EXPECT_EQ(drops[0].id, 77);
  EXPECT_EQ(drops[0].body, testhost::Record().zigzag(1867, 5).zigzag(1885, 10).zigzag(1887, 21).bytes());
}

}  // namespace
}  // namespace kestrel::testing
