// End-to-end fixture of the Tree: the test host sends a Tree (id 20) with
// its items inline (children nested in their parents' `items`) over the
// loopback socket, the renderer shows it headless, and the host reads what
// comes back. TreeShape and TreeNode name the fields a test sets;
// everything else stays absent, as a host that never sent it.
//
//   TreeShape shape;
//   shape.style = swt::kTreeVirtual;
//   shape.ownerDrawItemHeight = 20;
//   shape.items = {TreeNode::parent(100, {TreeNode::leaf(101)})};
//   showTree(shape);
//   expandItem(100, true);  // the host's change of one item
//   EXPECT_TRUE(heard(channel::kSetDataSetData).empty());
//
// Item texts default to "item<id>". Rows are 20 high when the shape sets
// ownerDrawItemHeight = 20, which most tests do to keep row arithmetic plain.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/src/families/tree/tree_tessel.h"
#include "tests/kestrel/src/controls/family_fixture.h"

namespace kestrel::testing {

inline constexpr int64_t kTreeId = 20;
inline constexpr int64_t kTreeColumnIdBase = 700;

// One item of the tree and its children.
struct TreeNode {
  int64_t id = 0;
  std::optional<std::string> text;  // none: "item<id>"
  std::vector<std::string> texts;   // column texts, absent when empty
  std::optional<bool> expanded;
  std::optional<bool> checked;
  std::optional<int64_t> itemCount;
  // The children sent; `items` is absent unless sendsItems or there are children.
  std::vector<TreeNode> children;
  bool sendsItems = false;

  static TreeNode leaf(int64_t id) {
    TreeNode n;
    n.id = id;
    return n;
  }
  // An expanded parent with the children given (all of them sent).
  static TreeNode parent(int64_t id, std::vector<TreeNode> children, bool expanded = true) {
    TreeNode n;
    n.id = id;
    n.expanded = expanded;
    n.itemCount = static_cast<int64_t>(children.size());
    n.children = std::move(children);
    n.sendsItems = true;
    return n;
  }
  // Leaves with ids first, first + 1, ... first + count - 1.
  static std::vector<TreeNode> leaves(int64_t first, int64_t count) {
    std::vector<TreeNode> out;
    for (int64_t i = 0; i < count; ++i) out.push_back(leaf(first + i));
    return out;
  }
  std::string shownText() const { return text ? *text : "item" + std::to_string(id); }
};

struct TreeShape {
  int64_t x = 0, y = 0, width = 300, height = 200;
  int64_t style = 0;
  std::optional<bool> enabled = true;
  std::optional<bool> dragSource;
  std::optional<int64_t> dropTargetId;
  std::vector<int64_t> columnWidths;  // one TreeColumn each; empty: no columns
  std::optional<bool> headerVisible;
  std::optional<bool> linesVisible;
  std::optional<int64_t> ownerDrawItemHeight = 20;
  std::optional<std::vector<int64_t>> selection;  // item ids
  std::optional<int64_t> topItem;                 // an item id
  std::optional<bool> compactRows;
  std::optional<bool> expandListened;
  std::vector<TreeNode> items;
};

inline RecordBytes& appendBytes(RecordBytes& r, const RecordBytes& value) {
  r.out.insert(r.out.end(), value.out.begin(), value.out.end());
  return r;
}

inline RecordBytes treeItemsValue(const std::vector<TreeNode>& nodes);

// One inline item of an items list: its id, its version step, its fields in
// ascending tag order and the 0 that ends it.
inline void inlineTreeItem(RecordBytes& list, const TreeNode& node) {
  list.varint(((uint64_t(node.id) << 1) ^ uint64_t(node.id >> 63)) * 2 + 2).varint(0);
  RecordBytes f;
  f.field(2881).string(node.shownText());
  if (node.checked) f.boolean(6146, *node.checked);
  if (node.expanded) f.boolean(6147, *node.expanded);
  if (node.itemCount) f.field(6154).zigzag(*node.itemCount);
  if (node.sendsItems || !node.children.empty()) appendBytes(f.field(6155), treeItemsValue(node.children));
  if (!node.texts.empty()) {
    f.field(6157).varint(node.texts.size() + 1);
    for (const auto& t : node.texts) f.string(t);
  }
  f.endNested();
  appendBytes(list, f);
}

// The value of an items field (after its key): the list length + 1, then the items.
inline RecordBytes treeItemsValue(const std::vector<TreeNode>& nodes) {
  RecordBytes r;
  r.varint(nodes.size() + 1);
  for (const auto& node : nodes) inlineTreeItem(r, node);
  return r;
}

inline RecordBytes& refList(RecordBytes& r, int64_t tag, const std::vector<int64_t>& ids) {
  r.field(tag).varint(ids.size() + 1);
  for (const int64_t id : ids) r.ref(id);
  return r;
}

class TreeTest : public FamilyTest {
 protected:
  TreeImpl* tree() { return stateOf<TreeImpl>(kTreeId); }
  VTree& model() { return static_cast<VTree&>(*modelAt(type::kTree, kTreeId)); }

  static RecordBytes treeFields(const TreeShape& s) {
    RecordBytes f;
    rect(f, s.x, s.y, s.width, s.height);
    if (s.dragSource) f.boolean(1157, *s.dragSource);
    if (s.dropTargetId) f.field(1159).byte(1).zigzag(*s.dropTargetId);  // a boxed int
    if (s.enabled) f.boxedBoolean(1160, *s.enabled);
    if (!s.columnWidths.empty()) {
      std::vector<int64_t> ids;
      for (std::size_t c = 0; c < s.columnWidths.size(); ++c) ids.push_back(kTreeColumnIdBase + int64_t(c));
      refList(f, 5953, ids);
    }
    if (s.headerVisible) f.boolean(5957, *s.headerVisible);
    if (!s.items.empty()) appendBytes(f.field(5958), treeItemsValue(s.items));
    if (s.linesVisible) f.boolean(5959, *s.linesVisible);
    if (s.ownerDrawItemHeight) f.field(5960).zigzag(*s.ownerDrawItemHeight);
    if (s.selection) refList(f, 5961, *s.selection);
    if (s.topItem) f.field(5964).ref(*s.topItem);
    if (s.compactRows) f.boolean(5965, *s.compactRows);
    if (s.expandListened) f.boolean(5966, *s.expandListened);
    if (s.style != 0) f.field(6208).zigzag(s.style);
    return f;
  }

  void showTree(const TreeShape& s) {
    shape_ = s;
    std::vector<SceneModel> scene{{type::kTree, kTreeId, treeFields(s)}};
    for (std::size_t c = 0; c < s.columnWidths.size(); ++c) {
      SceneModel column{type::kTreeColumn, kTreeColumnIdBase + static_cast<int64_t>(c), {}, false};
      std::string title = "Col";
      title.append(std::to_string(c));
      column.fields.field(2881).string(title);
      if (s.columnWidths[c] > 0) column.fields.field(6019).zigzag(s.columnWidths[c]);
      scene.push_back(std::move(column));
    }
    showScene(scene);
    ASSERT_NE(tree(), nullptr);
    pump();
  }

  // A change of the tree's own fields, as the host sends it.
  void changeTree(const RecordBytes& fields) { change(type::kTree, kTreeId, fields); }
  void changeSelection(const std::vector<int64_t>& ids) {
    RecordBytes f;
    changeTree(refList(f, 5961, ids));
  }
  void changeTopItem(int64_t id) {
    RecordBytes f;
    changeTree(f.field(5964).ref(id));
  }
  void changeTreeItems(const std::vector<TreeNode>& items) {
    RecordBytes f;
    changeTree(appendBytes(f.field(5958), treeItemsValue(items)));
  }
  // A change of one item's own fields, on the version the item has (an
  // inline item has its tree's version).
  void changeItem(int64_t id, const RecordBytes& fields) {
    const auto key = WidgetKey::of(type::kTreeItem, id);
    const auto before = VRegistry::instance().valueAt(key);
    ASSERT_NE(before, nullptr) << "no item " << id;
    const uint64_t version = static_cast<uint64_t>(before->version) + 1;
    host.send(testhost::frameOn(VRegistry::kWireChannel,
                                WireMessage().change(type::kTreeItem, id, version, 1, fields).bytes()));
    ASSERT_TRUE(waitFor([&] {
      const auto m = VRegistry::instance().valueAt(key);
      return m && m->version >= static_cast<int64_t>(version);
    }));
    pump();
  }
  void expandItem(int64_t id, bool expanded) {
    RecordBytes f;
    changeItem(id, f.boolean(6147, expanded));
  }
  // The item's children replaced by the host (and its item count with them when given).
  void sendChildren(int64_t id, const std::vector<TreeNode>& children, std::optional<int64_t> itemCount = {}) {
    RecordBytes f;
    if (itemCount) f.field(6154).zigzag(*itemCount);
    changeItem(id, appendBytes(f.field(6155), treeItemsValue(children)));
  }

  std::vector<testhost::Message> heardBodiesSince(int64_t channel) { return bodies(heardSince({channel})); }

  static testhost::Message setDataBody(int64_t parentId, int64_t end) {
    return testhost::Record().zigzag(1863, end).zigzag(1867, parentId).bytes();
  }
  static testhost::Message scrollBody(int64_t x, int64_t y) {
    return testhost::Record().zigzag(1885, x).zigzag(1887, y).bytes();
  }
  // The default event of a tree item: detail, height, index, item, width, x, y.
  static testhost::Message itemEventBody(int64_t index, int64_t itemId) {
    return testhost::Record()
        .zigzag(1860, 0)
        .zigzag(1866, 20)
        .zigzag(1867, index)
        .zigzag(1869, itemId)
        .zigzag(1884, 100)
        .zigzag(1885, 0)
        .zigzag(1887, 0)
        .bytes();
  }

  // Scrolls the rows as the user's wheel or thumb would: through the vertical controller.
  void scrollTo(double offset) {
    tree()->verticalScroll()->jumpTo(offset);
    pump();
    pump();
  }
  // The centre of visible row i (no header) in the scene's coordinates.
  tk::Offset rowCenter(int64_t row, double rowHeight = 20) const {
    return {static_cast<double>(shape_.x) + 40,
            static_cast<double>(shape_.y) + (static_cast<double>(row) + 0.5) * rowHeight};
  }

  TreeShape shape_;
};

}  // namespace kestrel::testing
