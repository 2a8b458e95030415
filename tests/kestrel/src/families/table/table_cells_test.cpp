// The Table's cells end to end: the row check box and the hover zoom.
#include <gtest/gtest.h>

#include <cmath>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/families/buttons/button_tessel.h"
#include "kestrel/src/families/table/cell_hover_zoom.h"
#include "tests/kestrel/src/families/table/table_fixture.h"
#include "toolkit/widgets/overlay.h"

namespace kestrel::testing {
namespace {

// An unset flag is left out of the item's record, which is not the same as sending false.
struct Row {
  std::string text;
  std::optional<bool> checked;
  std::optional<bool> grayed;
};

class TableCells : public TableTest {
 protected:
  TableCells() {
    // Gives the scene an Overlay above it. It is set in the constructor so that it is in place
    // before showRows builds anything.
    sceneAround = [](tk::WidgetPtr scene) { return tk::make<tk::Overlay>(std::move(scene)); };
  }

  // A one-column table (100 wide) of these rows, in the shipped theme, which
  // follows the host configuration.
  void showRows(int64_t style, const std::vector<Row>& rows) {
    RecordBytes f;
    rect(f, 0, 0, 300, 200);
    f.boxedBoolean(1160, true);
    // Lists carry their length plus one, so 2 announces a single column.
    f.field(5185).varint(2).ref(kColumnIdBase);
    RecordBytes items;
    items.varint(rows.size() + 1);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const int64_t id = kItemIdBase + static_cast<int64_t>(r);
      // The id is zigzag coded, then doubled with 2 added: 1000 becomes 2000 and then 4002. The 0
      // after it is the version step.
      items.varint(((uint64_t(id) << 1) ^ uint64_t(id >> 63)) * 2 + 2).varint(0);
      // Each item gets its own record, so its tags do not continue from those of the table or of
      // the item before.
      RecordBytes item;
      if (rows[r].checked) item.boolean(5378, *rows[r].checked);
      if (rows[r].grayed) item.boolean(5383, *rows[r].grayed);
      item.field(5386).varint(2).string(rows[r].text).endNested();
      append(items, item);
    }
    // The key goes into the table's record first and the finished list follows as plain bytes,
    // which leaves the table's tags to go on from 5191.
    append(f.field(5191), items);
    if (style != 0) f.field(6208).zigzag(style);
    std::vector<SceneModel> scene{{type::kTable, kTableId, f}};
    SceneModel column{type::kTableColumn, kColumnIdBase, {}, false};
    column.fields.field(2881).string("Name").field(5251).zigzag(100);
    scene.push_back(std::move(column));
    showScene(scene, SceneLook{false, true});
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_NE(table(), nullptr);
  }

  // Counts from the table's top edge, which fits because showRows sends no header. At a row height
  // of 24, row 1 gives 36.
  double rowCentre(int64_t row) { return (static_cast<double>(row) + 0.5) * table()->rowHeight().value(); }

  // Walks the element tree afresh on each call, as a rebuild may replace the states found earlier.
  std::vector<CellHoverZoomState*> zooms() {
    std::vector<CellHoverZoomState*> out;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (auto* se = dynamic_cast<tk::StatefulElement*>(&e))
        if (auto* z = dynamic_cast<CellHoverZoomState*>(&se->state())) out.push_back(z);
      return true;
    });
    return out;
  }
  int showing() {
    int n = 0;
    for (auto* z : zooms()) n += z->showing() ? 1 : 0;
    return n;
  }
  // The width the zoomed copy's content is painted at, over the cell's own; 0 without a copy.
  double copyScale() {
    double scale = 0;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      const auto* grow = dynamic_cast<const GrowIn*>(&e.widget());
      if (scale != 0 || grow == nullptr) return scale == 0;
      e.visitDescendants([&](tk::Element& inner) {
        // Compares widget identity, so the box measured is that of GrowIn's own child and not of
        // something deeper.
        if (&inner.widget() != grow->child.get()) return scale == 0;
        auto* box = dynamic_cast<tk::RenderBox*>(inner.renderObject());
        if (box == nullptr || !box->hasSize() || box->size().width <= 0) return false;
        const tk::Matrix m = box->getTransformTo(nullptr);
        // Subtracting the two mapped points cancels the position on screen. A box 100 wide painted
        // from 50 to 175 gives 125 / 100 = 1.25.
        scale = (m.mapPoint({box->size().width, 0}).dx - m.mapPoint({0, 0}).dx) / box->size().width;
        return false;
      });
      return false;
    });
    return scale;
  }
};

TEST_F(TableCells, AGrayedCheckBoxTurnsUncheckedAtOnceAndTellsTheTable) {
  showRows(swt::kCheck, {{"plain", std::nullopt, std::nullopt}, {"mixed", std::nullopt, true}});
  ASSERT_EQ(model().items->at(1)->grayed, true);
  // The flag was never sent, so it may be absent; the check only rules out true.
  ASSERT_NE(model().items->at(0)->checked, true);
  // Grayed and not checked: a click leaves it unchecked, and the box shows so.
  click({16, rowCentre(1)});
  // The click stores an explicit false where the flag was absent before.
  EXPECT_EQ(model().items->at(1)->checked, false);
  ASSERT_NE(stateOf<ButtonImpl>(kItemIdBase + 1), nullptr);
  EXPECT_NE(stateOf<ButtonImpl>(kItemIdBase + 1)->state().selection, true);
  click({16, rowCentre(0)});
  EXPECT_EQ(model().items->at(0)->checked, true);
  std::vector<testhost::Message> selections;
  for (const auto& f : sent({channel::kSelectionSelection}))
    if (f.type == type::kTable && f.id == kTableId) selections.push_back(f.body);
  const auto checkOf = [](int64_t row) {
    RecordBytes r;
    r.out = intsValue({row});
    return testhost::Record().zigzag(1860, 32).raw(1875, r.out).bytes();
  };
  // Exactly two reports, in click order: the grayed row tells the table too, although its box
  // stays unchecked.
  EXPECT_EQ(selections, (std::vector<testhost::Message>{checkOf(1), checkOf(0)}));
}

TEST_F(TableCells, TheZoomWaitsForTheButtonsReleaseThenGrowsTo125In70ms) {
  showRows(0, {{"first", {}, {}}, {"second", {}, {}}});
  // Pressed below the rows and dragged over a cell: no zoom.
  pointer(tk::PointerEventType::down, {50, 180}, tk::kPrimaryButton);
  // Both moves happen with the button still down, so reaching a cell is not enough to start the
  // zoom.
  moveTo({50, rowCentre(0)});
  moveTo({52, rowCentre(0)});
  EXPECT_EQ(showing(), 0);
  release({52, rowCentre(0)});
  // The first move with no button held is what brings up the copy.
  pointer(tk::PointerEventType::hover, {54, rowCentre(0)});
  ASSERT_EQ(showing(), 1);
  // The copy's first frame starts it.
  advanceMs(10);
  EXPECT_EQ(copyScale(), 1.0);
  // About half of the 70 ms have passed since the first frame. Only bounds are checked, so the
  // shape of the curve is left open.
  advanceMs(35);
  const double midway = copyScale();
  EXPECT_GT(midway, 1.0);
  EXPECT_LT(midway, 1.25);
  // 35 + 40 = 75 ms passes the end, where the scale has to rest at 1.25.
  advanceMs(40);
  EXPECT_NEAR(copyScale(), 1.25, 1e-9);
  // Leaving the cell takes the copy away.
  pointer(tk::PointerEventType::hover, {50, 180});
  EXPECT_EQ(showing(), 0);
}

TEST_F(TableCells, TheHostsDisableHoverZoomLeavesCellsAsTheyAre) {
  ConfigFlags flags;
  flags.disable_hover_zoom = true;
  // Has to come before showRows, because the theme takes the flag from the host configuration.
  setConfigFlags(flags);
  showRows(0, {{"first", {}, {}}});
  pointer(tk::PointerEventType::hover, {50, rowCentre(0)});
  // Longer than the 70 ms growth, so a zoom that did start would show by now.
  advanceMs(100);
  EXPECT_FALSE(table()->theme()->cellHoverZoom);
  EXPECT_EQ(showing(), 0);
  EXPECT_EQ(copyScale(), 0);
}

TEST_F(TableCells, AMiddleClickReportsAtTheCellCentre) {
  TableShape s;
  s.columnWidths = {100, 80};
  s.headerVisible = true;
  s.items = 2;
  showTable(s);
  const double top = table()->bodyTop().value(), h = table()->rowHeight().value();
  // Anywhere in column 1 of row 1: x is the middle of 100..180, y the row's middle.
  click({171, top + h + 3}, tk::kMiddleButton);
  RecordBytes row;
  row.out = intsValue({1});
  // x is 100 + 80 / 2 = 140. y is the body's top plus one and a half rows, rounded to a whole
  // number.
  const auto want = testhost::Record()
                        .zigzag(1856, 2)
                        .zigzag(1858, 1)
                        .raw(1875, row.out)
                        .zigzag(1885, 140)
                        .zigzag(1887, static_cast<int64_t>(std::llround(top + 1.5 * h)))
                        .bytes();
  std::vector<testhost::Message> downs;
  for (const auto& f : sent({channel::kMouseMouseDown}))
    if (f.type == type::kTable && f.id == kTableId) downs.push_back(f.body);
  EXPECT_EQ(downs, std::vector<testhost::Message>{want});
}

}  // namespace
}  // namespace kestrel::testing
