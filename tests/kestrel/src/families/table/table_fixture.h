// End-to-end fixture of the Table: the test host sends a Table (id 10) with
// its columns and inline items over the loopback socket, the renderer shows
// it headless, and the host reads what comes back. TableShape names the
// fields a test sets; everything else stays absent, as a host that never
// sent it.
//
//   TableShape shape;
//   shape.style = swt::kVirtual;
//   shape.itemCount = 1000;
//   showTable(shape);
//   EXPECT_EQ(heard(channel::kSetDataSetData), std::vector{setDataBody(0, 20)});
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/src/families/table/table_tessel.h"
#include "tests/kestrel/src/controls/family_fixture.h"

namespace kestrel::testing {

inline constexpr int64_t kTableId = 10;
inline constexpr int64_t kColumnIdBase = 500;
inline constexpr int64_t kItemIdBase = 1000;

struct TableShape {
  int64_t x = 0, y = 0, width = 300, height = 200;
  int64_t style = 0;
  std::optional<bool> enabled = true;
  std::optional<bool> dragSource;
  std::optional<int64_t> dropTargetId;
  std::vector<int64_t> columnWidths;  // one column each; empty: no columns
  std::optional<bool> headerVisible;
  std::optional<int64_t> itemCount;
  int64_t items = 0;  // inline items with ids kItemIdBase + row, texts "r<row>c<column>"
  std::optional<bool> linesVisible;
  std::optional<int64_t> ownerDrawItemHeight;
  std::optional<std::vector<int64_t>> selection;
  std::optional<int64_t> topIndex;
  std::optional<bool> compactRows;
};

// An inline item of a table's items list: its id, its version step and its
// fields, then the 0 that ends it.
inline void inlineItem(RecordBytes& list, int64_t id, const std::vector<std::string>& texts) {
  list.varint(((uint64_t(id) << 1) ^ uint64_t(id >> 63)) * 2 + 2).varint(0);
  RecordBytes fields;
  fields.field(5386).varint(texts.size() + 1);
  for (const auto& t : texts) fields.string(t);
  fields.endNested();
  list.out.insert(list.out.end(), fields.out.begin(), fields.out.end());
}

inline RecordBytes& intList(RecordBytes& r, int64_t tag, const std::vector<int64_t>& values) {
  r.field(tag).varint(values.size() + 1);
  for (const int64_t v : values) r.zigzag(v);
  return r;
}

// "r<row>c<column>", built by appends (GCC 12 warns falsely on a chain of + here).
inline std::string cellText(int64_t row, std::size_t column) {
  std::string text = "r";
  text.append(std::to_string(row)).append("c").append(std::to_string(column));
  return text;
}

// The value of an items field: rows [first, end) inline, with texts for
// `columns` columns (one when 0). Appended after the field's key, so that
// the record's own tags go on from the key.
inline RecordBytes itemsValue(int64_t first, int64_t end, std::size_t columns) {
  RecordBytes r;
  r.varint(static_cast<uint64_t>(end - first) + 1);
  for (int64_t row = first; row < end; ++row) {
    std::vector<std::string> texts;
    for (std::size_t c = 0; c < std::max<std::size_t>(1, columns); ++c) texts.push_back(cellText(row, c));
    inlineItem(r, kItemIdBase + row, texts);
  }
  return r;
}

inline RecordBytes& append(RecordBytes& r, const RecordBytes& value) {
  r.out.insert(r.out.end(), value.out.begin(), value.out.end());
  return r;
}

class TableTest : public FamilyTest {
 protected:
  TableImpl* table() { return stateOf<TableImpl>(kTableId); }
  VTable& model() { return static_cast<VTable&>(*modelAt(type::kTable, kTableId)); }

  static RecordBytes tableFields(const TableShape& s) {
    RecordBytes f;
    rect(f, s.x, s.y, s.width, s.height);
    if (s.dragSource) f.boolean(1157, *s.dragSource);
    if (s.dropTargetId) f.field(1159).byte(1).zigzag(*s.dropTargetId);  // a boxed int
    if (s.enabled) f.boxedBoolean(1160, *s.enabled);
    if (!s.columnWidths.empty()) {
      f.field(5185).varint(s.columnWidths.size() + 1);
      for (std::size_t c = 0; c < s.columnWidths.size(); ++c) f.ref(kColumnIdBase + static_cast<int64_t>(c));
    }
    if (s.headerVisible) f.boolean(5189, *s.headerVisible);
    if (s.itemCount) f.field(5190).zigzag(*s.itemCount);
    if (s.items > 0) {
      append(f.field(5191), itemsValue(0, s.items, s.columnWidths.size()));
    }
    if (s.linesVisible) f.boolean(5192, *s.linesVisible);
    if (s.ownerDrawItemHeight) f.field(5193).zigzag(*s.ownerDrawItemHeight);
    if (s.selection) intList(f, 5194, *s.selection);
    if (s.topIndex) f.field(5195).zigzag(*s.topIndex);
    if (s.compactRows) f.boolean(5198, *s.compactRows);
    if (s.style != 0) f.field(6208).zigzag(s.style);
    return f;
  }

  void showTable(const TableShape& s) {
    shape_ = s;
    std::vector<SceneModel> scene{{type::kTable, kTableId, tableFields(s)}};
    for (std::size_t c = 0; c < s.columnWidths.size(); ++c) {
      SceneModel column{type::kTableColumn, kColumnIdBase + static_cast<int64_t>(c), {}, false};
      std::string title = "Col";
      title.append(std::to_string(c));
      column.fields.field(2881).string(title).field(5251).zigzag(s.columnWidths[c]);
      scene.push_back(std::move(column));
    }
    showScene(scene);
    ASSERT_NE(table(), nullptr);
  }

  // A change of the table's fields, as the host sends it.
  void changeTable(const RecordBytes& fields) { change(type::kTable, kTableId, fields); }

  // Frames rows [first, end) of the items as the host answers SetData.
  void sendItems(int64_t first, int64_t end) {
    RecordBytes r;
    changeTable(append(r.field(5191), itemsValue(first, end, shape_.columnWidths.size())));
  }

  static testhost::Message setDataBody(int64_t index, int64_t end) {
    return testhost::Record().zigzag(1863, end).zigzag(1867, index).bytes();
  }
  static testhost::Message scrollBody(int64_t x, int64_t y, int64_t detail) {
    return testhost::Record().zigzag(1860, detail).zigzag(1885, x).zigzag(1887, y).bytes();
  }
  // An int list field's value: its length + 1, then the zigzag entries.
  static std::vector<uint8_t> intsValue(const std::vector<int64_t>& values) {
    RecordBytes r;
    r.varint(values.size() + 1);
    for (const int64_t v : values) r.zigzag(v);
    return r.out;
  }

  // Scrolls the body as the user's wheel or thumb would: through the vertical controller.
  void scrollTo(double offset) {
    table()->verticalController()->jumpTo(offset);
    pump();
    pump();
  }

  TableShape shape_;
};

}  // namespace kestrel::testing
