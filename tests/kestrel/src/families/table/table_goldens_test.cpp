// The Table's look in every theme: a CHECK table with header, sort arrow,
// grid lines, selected and alternate rows, checked and grayed boxes, an
// image cell, a zoomed cell and an owner-drawn row; a disabled table below.
#include <gtest/gtest.h>

#include "kestrel/src/families/table/cell_hover_zoom.h"
#include "tests/kestrel/src/families/table/table_fixture.h"
#include "toolkit/widgets/overlay.h"

namespace kestrel::testing {
namespace {

constexpr int64_t kDisabledId = 20;
constexpr int64_t kImageId = 900;

// Runs once per SceneLook, and the look's name ends up in the golden's name.
class TableGoldens : public TableTest, public ::testing::WithParamInterface<SceneLook> {
 protected:
  TableGoldens() {
    sceneAround = [](tk::WidgetPtr scene) { return tk::make<tk::Overlay>(std::move(scene)); };
  }

  void item(int64_t id, RecordBytes fields) {
    // The items arrive inline in the table's record, so the version to count on from is read from
    // the registry before each change.
    versions_[id] = static_cast<uint64_t>(VRegistry::instance().valueAt(WidgetKey::of(type::kTableItem, id))->version);
    change(type::kTableItem, id, fields);
  }
};

// RGBA bytes, 16 x 16 x 4 = 1024 in all: a frame two pixels wide around a 12 x 12 middle.
std::vector<uint8_t> squareImage() {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool edge = x < 2 || y < 2 || x > 13 || y > 13;
      rgba.insert(rgba.end(), {uint8_t(edge ? 0x30 : 0xE0), uint8_t(edge ? 0x60 : 0x90), uint8_t(0x20), 0xFF});
    }
  return rgba;
}

TEST_P(TableGoldens, ACheckTableAndADisabledOne) {
  TableShape s;
  s.style = swt::kCheck;
  s.width = 320;
  s.height = 130;
  s.columnWidths = {90, 80, 70};
  s.headerVisible = true;
  s.linesVisible = true;
  s.items = 4;
  s.selection = std::vector<int64_t>{1};
  std::vector<SceneModel> scene{{type::kTable, kTableId, tableFields(s)}};
  // Without columns: one flexible column of the items' texts.
  RecordBytes disabled;
  // Starts 8 below the first table, which ends at 130.
  rect(disabled, 0, 138, 320, 60);
  disabled.boxedBoolean(1160, false);
  RecordBytes rows;
  rows.varint(3);
  // Ids from 2000 keep clear of the first table's items, 1000 to 1003.
  inlineItem(rows, 2000, {"disabled row"});
  inlineItem(rows, 2001, {"another one"});
  append(disabled.field(5191), rows);
  scene.push_back({type::kTable, kDisabledId, disabled});
  const char* titles[] = {"Name", "Size", "Kind"};
  for (std::size_t c = 0; c < 3; ++c) {
    SceneModel column{type::kTableColumn, kColumnIdBase + static_cast<int64_t>(c), {}, false};
    column.fields.field(2881).string(titles[c]).field(5251).zigzag(s.columnWidths[c]);
    scene.push_back(std::move(column));
  }
  // Has to be listed before showScene; row 0 refers to it by id afterwards.
  sceneImages.push_back({kImageId, pngImage(16, 16, squareImage())});
  showScene(scene, GetParam());
  ASSERT_NE(table(), nullptr);
  // TableShape has no fields for these two, so they follow as a change once the table exists.
  changeTable(RecordBytes().field(5196).ref(kColumnIdBase).field(5197).zigzag(128));
  // Rows 0, 2 and 3 are altered one by one. Row 1 keeps its generated texts and is the selected
  // one.
  item(kItemIdBase + 0, [] {
    RecordBytes r;
    r.field(2880).ref(kImageId);
    r.boolean(5378, true);
    r.field(5386).varint(4).string("report.pdf").string("12 kB").string("Document");
    return r;
  }());
  item(kItemIdBase + 2, [] {
    RecordBytes r;
    r.boolean(5378, true);
    r.boolean(5383, true);
    r.field(5386).varint(4).string("notes.txt").string("3 kB").string("Text");
    return r;
  }());
  item(kItemIdBase + 3, [] {
    RecordBytes r;
    intList(r, 5385, {1});
    r.field(5386).varint(4).string("owner drawn").string("host").string("Row");
    return r;
  }());
  // The zoomed cell: the mouse rests on row 1's kind.
  const double rowHeight = table()->rowHeight().value();
  const double bodyTop = table()->bodyTop().value();
  // The columns' edges lie at 0, 90, 170 and 240, so x = 230 falls in the third, and one and a
  // half rows down is the middle of row 1.
  pointer(tk::PointerEventType::hover, {230, bodyTop + 1.5 * rowHeight});
  pointer(tk::PointerEventType::hover, {231, bodyTop + 1.5 * rowHeight});
  // Outlasts the 70 ms growth, so the picture is taken with the copy at its final size.
  advanceMs(100);
  int shown = 0;
  view_->rootElement().visitDescendants([&](tk::Element& e) {
    if (auto* se = dynamic_cast<tk::StatefulElement*>(&e))
      if (auto* z = dynamic_cast<CellHoverZoomState*>(&se->state())) shown += z->showing() ? 1 : 0;
    return true;
  });
  // Confirms the zoom before the comparison, so a missing copy fails here by count and not just as
  // a differing picture.
  EXPECT_EQ(shown, 1);
  expectGolden("table_" + GetParam().name());
}

// A TEST_P body runs only through an instantiation, which this line supplies.
KESTREL_IN_EVERY_LOOK(TableGoldens);

}  // namespace
}  // namespace kestrel::testing
