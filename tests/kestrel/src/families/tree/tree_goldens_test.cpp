// The Tree's rows in every theme: one column with icons, the focus ring and
// the expander's spinner; three columns under a header with check boxes,
// a cell image and two adjacent selected rows; the host's column order; a
// disabled tree; a first column narrower than its prefix with an
// owner-drawn row.
#include <gtest/gtest.h>

#include "tests/kestrel/src/families/tree/tree_fixture.h"

namespace kestrel::testing {
namespace {

constexpr int64_t kImageId = 900;

// Sixteen rows of sixteen opaque pixels, four bytes each in RGBA order, 1024 bytes in all. A
// darker border two pixels wide makes a shifted or cropped image show in the golden.
std::vector<uint8_t> squareImage() {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool edge = x < 2 || y < 2 || x > 13 || y > 13;
      rgba.insert(rgba.end(), {uint8_t(edge ? 0x30 : 0xE0), uint8_t(edge ? 0x60 : 0x90), uint8_t(0x20), 0xFF});
    }
  return rgba;
}

// The item's own text and its column texts are separate fields; with no column texts given, that
// field is not sent.
TreeNode named(int64_t id, const std::string& text, std::vector<std::string> texts = {}) {
  TreeNode n = TreeNode::leaf(id);
  n.text = text;
  n.texts = std::move(texts);
  return n;
}

TreeNode folder(int64_t id, const std::string& text, std::vector<TreeNode> children, bool expanded = true,
                std::vector<std::string> texts = {}) {
  // TreeNode::parent also sets the item count to the number of children, so a folder has nothing
  // left to fetch.
  TreeNode n = TreeNode::parent(id, std::move(children), expanded);
  n.text = text;
  n.texts = std::move(texts);
  return n;
}

// Each test shows a tree with showIn(), sends what the inline items cannot carry through item() or
// changeTree(), and compares the picture with the golden of its look.
class TreeGoldens : public TreeTest, public ::testing::WithParamInterface<SceneLook> {
 protected:
  // The tree (with its columns, titled) in the look under test.
  void showIn(const TreeShape& s, const std::vector<std::string>& titles = {}) {
    shape_ = s;
    std::vector<SceneModel> scene{{type::kTree, kTreeId, treeFields(s)}};
    for (std::size_t c = 0; c < s.columnWidths.size(); ++c) {
      SceneModel column{type::kTreeColumn, kTreeColumnIdBase + static_cast<int64_t>(c), {}, false};
      // Columns beyond the titles given fall back to "Col" and their index.
      column.fields.field(2881).string(c < titles.size() ? titles[c] : "Col" + std::to_string(c));
      column.fields.field(6019).zigzag(s.columnWidths[c]);
      scene.push_back(std::move(column));
    }
    // The image joins the scene before it is shown; items refer to it later by its id.
    sceneImages.push_back({kImageId, pngImage(16, 16, squareImage())});
    showScene(scene, GetParam());
    ASSERT_NE(tree(), nullptr);
    pump();
  }
  void item(int64_t id, const RecordBytes& fields) {
    // An inline item has its tree's version, so the entry is read from the model, which must
    // already hold the item.
    versions_[id] = static_cast<uint64_t>(modelAt(type::kTreeItem, id)->version);
    changeItem(id, fields);
  }
  void expectLookGolden(const std::string& base) { expectGolden(base + "_" + GetParam().name()); }
  static RecordBytes withImage() { return RecordBytes().field(2880).ref(kImageId); }
};

TEST_P(TreeGoldens, OneColumnWithIconsFocusRingAndSpinner) {
  TreeShape s;
  s.width = 320;
  // Drops the fixture's default height of 20: the field is not sent, and the rows get the tree's
  // own height.
  s.ownerDrawItemHeight.reset();
  s.columnWidths = {300};
  s.expandListened = true;
  TreeNode music = named(104, "Music");
  // Three children announced and none sent, so expanding this item has to wait for the host.
  music.itemCount = 3;
  s.items = {folder(100, "Documents", {named(101, "Letters"), named(102, "Reports")}), named(103, "Pictures"), music};
  s.selection = std::vector<int64_t>{102};
  showIn(s);
  // Inline items in this fixture have no image field, so images follow as changes of the single
  // items.
  item(100, withImage());
  item(101, withImage());
  // With expandListened set and no answer from the host in this test, the item is still waiting
  // when the picture is taken.
  ASSERT_TRUE(tree()->expandFromInput(104, true));
  tree()->focusNode().requestFocus();
  pump();
  expectLookGolden("tree_one_column");
}

TEST_P(TreeGoldens, ThreeColumnsWithHeaderCheckBoxesAndAdjacentSelection) {
  TreeShape s;
  s.width = 320;
  s.ownerDrawItemHeight.reset();
  s.style = swt::kTreeCheck | swt::kTreeMulti;
  s.columnWidths = {140, 70, 90};
  s.headerVisible = true;
  TreeNode report = named(101, "report.pdf", {"report.pdf", "12 kB", "Document"});
  report.checked = true;
  s.items = {folder(100, "Work", {report, named(102, "notes.txt", {"notes.txt", "3 kB", "Text"})}, true,
                    {"Work", "", "Folder"}),
             named(103, "photo.png", {"photo.png", "2 MB", "Image"})};
  s.selection = std::vector<int64_t>{101, 102};
  showIn(s, {"Name", "Size", "Kind"});
  // Tag 6146 is the checked state, written first because fields go in ascending tag order.
  item(102, [] {
    RecordBytes r;
    r.boolean(6146, true);
    r.boolean(6152, true);
    return r;
  }());
  // Lists are sent with their length plus one: 3 means two entries, here a 0 and then the image.
  item(103, RecordBytes().field(6153).varint(3).varint(0).ref(kImageId));
  expectLookGolden("tree_three_columns");
}

TEST_P(TreeGoldens, TheHostsColumnOrder) {
  TreeShape s;
  s.width = 320;
  s.ownerDrawItemHeight.reset();
  s.columnWidths = {130, 70, 100};
  s.headerVisible = true;
  s.items = {
      folder(100, "src", {named(101, "main.cpp", {"main.cpp", "4 kB", "C++ source"})}, true, {"src", "", "Folder"}),
      named(102, "README", {"README", "1 kB", "Text"})};
  showIn(s, {"Name", "Size", "Kind"});
  // The 4 announces three entries: 2, 0, 1. The order comes as a change to a tree already shown.
  changeTree(RecordBytes().field(5952).varint(4).zigzag(2).zigzag(0).zigzag(1));
  expectLookGolden("tree_column_order");
}

TEST_P(TreeGoldens, ADisabledTree) {
  TreeShape s;
  s.width = 320;
  s.height = 140;
  s.ownerDrawItemHeight.reset();
  s.enabled = false;
  s.style = swt::kTreeCheck;
  TreeNode done = named(101, "Done");
  done.checked = true;
  s.items = {folder(100, "Tasks", {done, named(102, "Open")}), named(103, "Archive")};
  s.selection = std::vector<int64_t>{102};
  showIn(s);
  item(103, withImage());
  expectLookGolden("tree_disabled");
}

TEST_P(TreeGoldens, ANarrowFirstColumnAndAnOwnerDrawnRow) {
  TreeShape s;
  s.width = 320;
  s.ownerDrawItemHeight.reset();
  s.columnWidths = {70, 110, 110};
  s.headerVisible = true;
  // Item 102 lies two levels deep, so its indent takes the most from the 70 wide first column. Its
  // own text is long while its first column text is empty.
  s.items = {folder(100, "Library",
                    {folder(101, "Shelves", {named(102, "A long first column text", {"", "clipped", "at 70"})}, true,
                            {"", "second", "third"})},
                    true, {"", "row", "zero"}),
             named(103, "Owner", {"Owner", "drawn by", "the host"})};
  showIn(s, {"Name", "Two", "Three"});
  // The 2 announces a list of one entry, 0.
  item(103, RecordBytes().field(6156).varint(2).zigzag(0));
  expectLookGolden("tree_narrow_first_column");
}

// Runs each test above once per look; the look's name at the end of the golden's name keeps the
// pictures apart.
KESTREL_IN_EVERY_LOOK(TreeGoldens);

}  // namespace
}  // namespace kestrel::testing
