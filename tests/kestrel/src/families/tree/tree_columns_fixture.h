// The Tree's header scenes for the column tests and goldens: a tree with a
// visible header, TreeColumn models with what a test sets, the host's
// column order, sort column and direction, and TreeEditors over Buttons.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/families/tree/tree_column.h"
#include "tests/kestrel/src/families/tree/tree_fixture.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/rendering/proxy_box.h"

namespace kestrel::testing {

// What a test says about one column. Unset optionals are left out of the column's record, while
// the text is always written.
struct ColumnShape {
  std::optional<int64_t> width;
  std::string text = "Col";
  std::optional<bool> moveable;
  std::optional<bool> resizable;
  std::optional<int64_t> image;  // an image record of the scene
  std::optional<int64_t> alignment;
};

// One editor becomes two models: a Button under the id in control, placed by x, y, width and
// height, and a TreeEditor that ties this button to the tree item with the id in item.
struct EditorShape {
  int64_t id = 0;
  int64_t item = 0;
  int64_t control = 0;
  int64_t x = 0, y = 0, width = 60, height = 20;
};

// A tree with a visible header: the fixture's shape plus what columns need.
struct ColumnsScene {
  TreeShape shape;
  std::vector<ColumnShape> columns;
  std::optional<std::vector<int64_t>> columnOrder;
  std::optional<std::size_t> sortColumn;
  std::optional<int64_t> sortDirection;
  std::vector<EditorShape> editors;
};

inline constexpr int64_t kEditorIdBase = 900;

class TreeColumnsTest : public TreeTest {
 protected:
  int64_t columnId(std::size_t column) const { return kTreeColumnIdBase + static_cast<int64_t>(column); }

  // Writes the tree's record first, then one model per column and two per editor, and shows them
  // together as one scene. The tree refers to its columns and editors by id, so the ids listed in
  // its record must be the ones given to the models below.
  void showColumns(const ColumnsScene& scene, const SceneLook& look = {}) {
    const TreeShape& s = scene.shape;
    shape_ = s;
    RecordBytes f;
    rect(f, s.x, s.y, s.width, s.height);
    f.field(1160).byte(2);  // enabled: a boxed boolean, 2 is true
    if (scene.columnOrder) {
      // The count goes out one higher than the size: an order of {2, 0, 1} is sent as 4, then the
      // three indices. The order is not checked, so a test can send one that is no permutation.
      f.field(5952).varint(scene.columnOrder->size() + 1);
      for (const int64_t i : *scene.columnOrder) f.zigzag(i);
    }
    std::vector<int64_t> ids;
    for (std::size_t c = 0; c < scene.columns.size(); ++c) ids.push_back(columnId(c));
    // Without columns the field is left out altogether instead of being sent as an empty list.
    if (!ids.empty()) refList(f, 5953, ids);
    std::vector<int64_t> editors;
    for (const auto& e : scene.editors) editors.push_back(e.id);
    if (!editors.empty()) refList(f, 5954, editors);
    f.field(5957).byte(2);
    if (!s.items.empty()) appendBytes(f.field(5958), treeItemsValue(s.items));
    if (s.linesVisible) f.field(5959).byte(*s.linesVisible ? 1 : 0);
    if (s.ownerDrawItemHeight) f.field(5960).zigzag(*s.ownerDrawItemHeight);
    // The scene names the sort column by index; the record needs a reference to that column's
    // model.
    if (scene.sortColumn) f.field(5962).ref(columnId(*scene.sortColumn));
    if (scene.sortDirection) f.field(5963).zigzag(*scene.sortDirection);
    if (s.style != 0) f.field(6208).zigzag(s.style);

    std::vector<SceneModel> models{{type::kTree, kTreeId, f}};
    for (std::size_t c = 0; c < scene.columns.size(); ++c) {
      const ColumnShape& shape = scene.columns[c];
      SceneModel column{type::kTreeColumn, columnId(c), {}, false};
      if (shape.image) column.fields.field(2880).ref(*shape.image);
      column.fields.field(2881).string(shape.text);
      if (shape.alignment) column.fields.field(6016).zigzag(*shape.alignment);
      // Plain booleans on the wire: 0 or 1.
      if (shape.moveable) column.fields.field(6017).byte(*shape.moveable ? 1 : 0);
      if (shape.resizable) column.fields.field(6018).byte(*shape.resizable ? 1 : 0);
      if (shape.width) column.fields.field(6019).zigzag(*shape.width);
      models.push_back(std::move(column));
    }
    for (const auto& e : scene.editors) {
      SceneModel control{type::kButton, e.control, {}, false};
      rect(control.fields, e.x, e.y, e.width, e.height);
      models.push_back(std::move(control));
      SceneModel editor{type::kTreeEditor, e.id, {}, false};
      editor.fields.field(1216).ref(e.control).field(6082).ref(e.item);
      models.push_back(std::move(editor));
    }
    showScene(models, look);
    // A failed ASSERT leaves only this helper, not the test that called it, and skips the pump.
    ASSERT_NE(tree(), nullptr);
    pump();
  }

  // A tree without header widths gives an empty list, so a comparison fails cleanly instead of
  // reading an unset optional.
  std::vector<double> headerWidths() { return tree()->headerColumnWidths().value_or(std::vector<double>{}); }
  // Frames to the TreeColumn of that index on the channel.
  std::vector<testhost::Message> columnEvents(std::size_t column, int64_t channel) {
    std::vector<testhost::Message> out;
    for (auto& f : sent({channel}))
      if (f.type == type::kTreeColumn && f.id == columnId(column)) out.push_back(f.body);
    return out;
  }
  // Turns ids back into column indices in the order sent and keeps repeats: two selections on
  // column 1 give {1, 1}.
  std::vector<std::size_t> columnsHeard(int64_t channel) {
    std::vector<std::size_t> out;
    for (auto& f : sent({channel}))
      if (f.type == type::kTreeColumn) out.push_back(static_cast<std::size_t>(f.id - kTreeColumnIdBase));
    return out;
  }
  // Presses at the first point, moves through the rest and releases at the last. The path must not
  // be empty, and a single point makes a press and release without a move.
  void drag(std::vector<tk::Offset> path) {
    press(path.front());
    for (std::size_t i = 1; i < path.size(); ++i) moveTo(path[i]);
    release(path.back());
  }
  // Builds the expected message body, to be compared whole with what a column sent.
  static testhost::Message widthBody(int64_t width) { return testhost::Record().zigzag(1884, width).bytes(); }
  static testhost::Message indexBody(int64_t index) { return testhost::Record().zigzag(1867, index).bytes(); }
  // Really moves the pointer there with a hover event, so the hover stays in effect after the
  // call.
  std::optional<tk::SystemMouseCursor> cursorAt(tk::Offset at) {
    pointer(tk::PointerEventType::hover, at);
    return tk::PointerDispatcher::instance().mouseTracker().cursorOf(0);
  }
  // The painted shapes inside the column's header cell (the sort arrow is the only one).
  int paintsInCell(std::size_t column) {
    // A column without a live cell counts as 0 shapes, so a test for 0 does not prove that the
    // cell exists.
    TreeColumnImpl* cell = stateOf<TreeColumnImpl>(columnId(column));
    int count = 0;
    if (cell != nullptr)
      cell->context().visitDescendants([&](tk::Element& e) {
        if (dynamic_cast<tk::RenderCustomPaint*>(e.renderObject()) != nullptr) ++count;
        return true;
      });
    return count;
  }
  // Null when the column has no live cell, so check that the column is shown before reading
  // through the result.
  const TreeHeaderCellProvider* cellProvider(std::size_t column) {
    TreeColumnImpl* cell = stateOf<TreeColumnImpl>(columnId(column));
    return cell == nullptr ? nullptr : cell->context().getInheritedWidgetOfExactType<TreeHeaderCellProvider>();
  }
};

}  // namespace kestrel::testing
