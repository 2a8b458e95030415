// The rows of a Tree as the host sees them: texts and their fallbacks, the
// single- and multi-column looks, borders and margins of selected rows, the
// columns in display order, the expander's spinner, and rows built outside
// a tree or in nested mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

#include "kestrel/src/families/canvas/owner_drawn_row.h"
#include "kestrel/src/families/tree/tree_item.h"
#include "kestrel/src/theme/records/tree_theme_extension.h"
#include "tests/kestrel/src/families/tree/tree_fixture.h"
#include "toolkit/rendering/paragraph.h"
#include "toolkit/rendering/proxy_box.h"

namespace kestrel::testing {
namespace {

// A text as shown: where (in the view) and in which colour.
struct ShownText {
  std::string text;
  tk::Rect rect;
  // Stays 0 when the span names no colour.
  tk::Color color = 0;
  std::optional<double> fontSize;
};

// The row's box: the decorated box around its padded content.
struct RowBox {
  // In view coordinates, like the rectangle of a text.
  tk::Rect rect;
  tk::BoxDecoration decoration;
  double paddingLeft = 0, paddingRight = 0;
  // The focus ring over it, when one is drawn.
  std::optional<tk::BoxDecoration> ring;
};

constexpr int64_t kImageId = 900;

// A 16 x 16 square: dark edge, light inside.
std::vector<uint8_t> squareImage() {
  // Four bytes a pixel, 1024 in all, row by row from the top. The edge is two pixels thick:
  // columns and rows 0, 1, 14 and 15.
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool edge = x < 2 || y < 2 || x > 13 || y > 13;
      rgba.insert(rgba.end(), {uint8_t(edge ? 0x30 : 0xE0), uint8_t(edge ? 0x60 : 0x90), uint8_t(0x20), 0xFF});
    }
  return rgba;
}

// Narrows each UTF-16 unit to one char, which is right only for the plain ASCII texts used here.
std::string ascii(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// A null ancestor asks for the transform up to the root, so boxes from different rows can be
// compared directly.
tk::Rect globalRect(const tk::RenderBox& box) {
  return box.getTransformTo(nullptr).mapRect(tk::Rect::fromLTWH(0, 0, box.size().width, box.size().height));
}

// Visits a parent before its children. rowBox depends on this order, as it must have met the ring
// before the box under it.
void visitRender(tk::RenderObject& object, const std::function<void(tk::RenderObject&)>& visit) {
  visit(object);
  for (tk::RenderObject* child : object.children()) visitRender(*child, visit);
}

// Reads rows back from their render objects instead of from the model. The helpers look the row up
// anew on each call, so they show the state after the latest pump. For an item without a row they
// return an empty result, which lets a test assert on it.
class TreeRowsTest : public TreeTest {
 protected:
  TreeItemImpl* row(int64_t id) { return stateOf<TreeItemImpl>(id); }

  // The texts of the row, left to right.
  std::vector<ShownText> texts(int64_t id) {
    std::vector<ShownText> out;
    TreeItemImpl* r = row(id);
    if (r == nullptr || r->context().renderObject() == nullptr) return out;
    visitRender(*r->context().renderObject(), [&](tk::RenderObject& o) {
      auto* p = dynamic_cast<tk::RenderParagraph*>(&o);
      if (p == nullptr || !p->textPainter().text()) return;
      const tk::InlineSpan& span = *p->textPainter().text();
      out.push_back({ascii(span.toPlainText()), globalRect(*p), span.style.color.value_or(0), span.style.fontSize});
    });
    // Sorted by place on screen, since the order of the render tree need not be the display order
    // of the columns. Texts with the same left edge come in no set order.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.rect.left < b.rect.left; });
    return out;
  }
  // Empty cells count as well: a paragraph with an empty text gives an empty word.
  std::vector<std::string> words(int64_t id) {
    std::vector<std::string> out;
    for (const auto& t : texts(id)) out.push_back(t.text);
    return out;
  }

  // Finds the row's box by its shape: a decorated box holding a padding that holds a constrained
  // overflow box. The first match in parent-first order wins. A change to how rows nest these
  // boxes makes this return none, and the tests then fail at their ASSERT on the result.
  std::optional<RowBox> rowBox(int64_t id) {
    TreeItemImpl* r = row(id);
    if (r == nullptr || r->context().renderObject() == nullptr) return std::nullopt;
    std::optional<RowBox> found;
    const tk::RenderDecoratedBox* ring = nullptr;
    visitRender(*r->context().renderObject(), [&](tk::RenderObject& o) {
      auto* d = dynamic_cast<tk::RenderDecoratedBox*>(&o);
      // The walk cannot be stopped early, so once a box is found the remaining visits do nothing.
      if (found || d == nullptr || d->childCount() != 1) return;
      auto* padding = dynamic_cast<tk::RenderPadding*>(d->child());
      if (padding == nullptr || dynamic_cast<tk::RenderConstrainedOverflowBox*>(padding->child()) == nullptr) {
        // The ring sits right over the row's box.
        if (dynamic_cast<tk::RenderDecoratedBox*>(d->child()) != nullptr) ring = d;
        return;
      }
      RowBox box;
      box.rect = globalRect(*d);
      box.decoration = d->decoration();
      // The padding is worked out from the layout, not from the widget's settings. In a padding
      // 300 wide whose child is 284 wide at offset 8, the right side is 300 - 284 - 8 = 8.
      box.paddingLeft = padding->child()->offset().dx;
      box.paddingRight = padding->size().width - padding->child()->size().width - box.paddingLeft;
      // A decorated box counts as the ring only if it is the direct parent and has a border, so a
      // wrapper without one reads as no ring.
      if (ring != nullptr && ring->child() == d && ring->decoration().border) box.ring = ring->decoration();
      found = box;
    });
    return found;
  }

  // Dereferences the tree and its theme, so call it only after showTree.
  const TreeThemeExtension& theme() { return *tree()->theme(); }
};

struct TextsCase {
  // Becomes part of the test's name, where googletest takes only letters, digits and underscores.
  const char* name;
  std::vector<int64_t> columns;
  std::optional<std::string> text;
  std::vector<std::string> texts;
  // The words expected on screen, left to right, one for each cell.
  std::vector<std::string> shown;
};

// googletest finds this by argument-dependent lookup and prints the case's name in failures
// instead of its raw bytes.
void PrintTo(const TextsCase& c, std::ostream* os) { *os << c.name; }

class TreeRowTexts : public TreeRowsTest, public ::testing::WithParamInterface<TextsCase> {};

// The item's own text fills the first cell unless it is empty, when texts[0] steps in. With "T"
// and {"A", "B"} the row reads T, B: the own text replaces "A" and does not push it into the
// second cell.
TEST_P(TreeRowTexts, FirstCellFallsBackToTheFirstColumnText) {
  const TextsCase& c = GetParam();
  TreeShape s;
  s.columnWidths = c.columns;
  TreeNode node = TreeNode::leaf(100);
  node.text = c.text;
  node.texts = c.texts;
  s.items = {node};
  showTree(s);
  EXPECT_EQ(words(100), c.shown);
}

// The column count decides how many cells there are: three columns with one text still give three
// words, two of them empty, while a third text has no place in two columns. Without columns there
// is a single cell.
INSTANTIATE_TEST_SUITE_P(
    Cases, TreeRowTexts,
    ::testing::Values(TextsCase{"EmptyTextTextsAB", {100, 100}, "", {"A", "B"}, {"A", "B"}},
                      TextsCase{"TextWinsOverTheFirstColumnText", {100, 100}, "T", {"A", "B"}, {"T", "B"}},
                      TextsCase{"TextsBeyondTheColumnsAreNotShown", {100, 100}, "", {"A", "B", "C"}, {"A", "B"}},
                      TextsCase{"FewerTextsThanColumns", {100, 100, 100}, "", {"A"}, {"A", "", ""}},
                      TextsCase{"NoColumnsTheFirstColumnText", {}, "", {"A", "B"}, {"A"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The single-column look against the multi-column one.
struct LookCase {
  // One column looks like none except for its left padding. The multi-column look starts at two.
  const char* name;
  std::vector<int64_t> columns;
  double height;
  double paddingLeft;  // none beside a column
  double paddingRight;
  bool rounded;
  bool separator;
};

void PrintTo(const LookCase& c, std::ostream* os) { *os << c.name; }

class TreeRowLooks : public TreeRowsTest, public ::testing::WithParamInterface<LookCase> {};

TEST_P(TreeRowLooks, HeightPaddingCornersSeparatorAndTextStyle) {
  const LookCase& c = GetParam();
  TreeShape s;
  s.columnWidths = c.columns;
  // Without an owner-draw height in the shape, the height measured is the look's own: 34 in the
  // single-column look and 40 in the multi-column one.
  s.ownerDrawItemHeight.reset();
  s.items = TreeNode::leaves(100, 2);
  // The same three texts go to every look, so the differences come from the columns alone.
  for (auto& n : s.items) n.texts = {"a", "b", "c"};
  showTree(s);
  const TreeThemeExtension& t = theme();
  for (const int64_t id : {100, 101}) {
    const auto box = rowBox(id);
    ASSERT_TRUE(box) << id;
    EXPECT_EQ(box->rect.height(), c.height) << id;
    EXPECT_EQ(box->paddingLeft, c.paddingLeft) << id;
    EXPECT_EQ(box->paddingRight, c.paddingRight) << id;
    EXPECT_EQ(box->decoration.borderRadius.has_value(), c.rounded) << id;
    if (c.rounded) {
      EXPECT_EQ(*box->decoration.borderRadius, tk::BorderRadius::circular(t.rowCornerRadius));
    }
    // A border is present in both looks. Without a separator its bottom side merely has a style
    // other than solid, so the test is on the style and not on whether the border exists.
    ASSERT_TRUE(box->decoration.border);
    const tk::BorderSide bottom = box->decoration.border->bottom;
    EXPECT_EQ(bottom.style == tk::BorderStyle::solid, c.separator) << id;
    if (c.separator) {
      EXPECT_EQ(bottom.width, 1);
      EXPECT_EQ(bottom.color, t.rowSeparatorColorWithCols);
    }
    // Follows the same limit as the look: a single column still takes the item style.
    const tk::TextStyle& style = c.columns.size() > 1 ? t.cellTextStyleWithCols : t.itemTextStyle;
    EXPECT_EQ(texts(id).at(0).fontSize, style.fontSize) << id;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TreeRowLooks,
                         ::testing::Values(LookCase{"OneColumn", {150}, 34, 0, 8, true, false},
                                           LookCase{"ThreeColumns", {100, 100, 100}, 40, 0, 12, false, true},
                                           LookCase{"NoColumns", {}, 34, 8, 8, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A theme whose selected rows wear a 2 px outline in the plain row colour.
ThemeData outlinedTheme() {
  ThemeData data = sceneTheme(SceneLook{});
  // Works on a copy of the record, which leaves the one held by the scene's theme unchanged.
  auto record = std::make_shared<TreeThemeExtension>(*data.extensions.get<TreeThemeExtension>());
  record->itemBorderWidth = 2;
  record->itemBackgroundColor = 0xFF204080;
  data.extensions.put(record);
  return data;
}

class TreeSelectedRows : public TreeRowsTest, public ::testing::WithParamInterface<bool> {};

// Rows 101 and 102 are selected between two plain ones, which shows both a plain row meeting a
// selected one and two selected rows meeting each other.
TEST_P(TreeSelectedRows, AdjacentSelectedRowsShareNoOutlineBetweenThem) {
  const bool multiColumn = GetParam();
  // Must be set before showTree, which builds the scene that this wraps in the outlined theme.
  sceneAround = [](tk::WidgetPtr scene) { return tk::make<Theme>(outlinedTheme(), std::move(scene)); };
  TreeShape s;
  s.style = swt::kTreeMulti;
  if (multiColumn) s.columnWidths = {100, 100, 100};
  s.items = TreeNode::leaves(100, 4);
  s.selection = std::vector<int64_t>{101, 102};
  showTree(s);
  const double h = *tree()->rowExtent();
  const auto above = rowBox(100), upper = rowBox(101), lower = rowBox(102);
  ASSERT_TRUE(above && upper && lower);
  const tk::BorderSide outline{0xFF204080, 2};
  const tk::BorderSide none{tk::colors::black, 0, tk::BorderStyle::none};
  // The separator is the one side that differs between the two runs. Single-column rows have
  // nothing in its place.
  const tk::BorderSide separator = multiColumn ? tk::BorderSide{theme().rowSeparatorColorWithCols, 1} : none;
  EXPECT_EQ(*above->decoration.border, tk::Border::sides(none, none, separator, none));
  // The upper selected row gives up its bottom outline because the row below is selected too,
  // leaving only the separator there. The lower row keeps all four sides, so its top is the one
  // outline between them.
  EXPECT_EQ(*upper->decoration.border, tk::Border::sides(outline, outline, separator, outline));
  EXPECT_EQ(*lower->decoration.border, tk::Border::sides(outline, outline, outline, outline));
  // The selected rows reach out over the outline's width, but not down
  // into each other.
  EXPECT_EQ(above->rect.top, 0);
  // The row moves up by the outline's 2 px but keeps its height. With h at 40 it covers 38 to 78,
  // and the next selected row starts at 2 * 40 - 2 = 78, so the two meet without overlapping.
  EXPECT_EQ(upper->rect.top, h - 2);
  EXPECT_EQ(upper->rect.left, above->rect.left - 2);
  // 2 px more on each side.
  EXPECT_EQ(upper->rect.width(), above->rect.width() + 4);
  EXPECT_EQ(lower->rect.top, 2 * h - 2);
  EXPECT_EQ(upper->rect.height(), h);
}

INSTANTIATE_TEST_SUITE_P(Columns, TreeSelectedRows, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "ThreeColumns" : "NoColumns"); });

TEST_F(TreeRowsTest, ColumnsShowInTheHostsOrderOnlyWhenItIsAPermutation) {
  struct Case {
    std::vector<int64_t> order;
    std::vector<std::string> shown;
  };
  // {2, 0, 1} names each column once and is used. {0, 0, 1} repeats one and {1, 0} leaves one out,
  // so both give the columns' own order. They run after the valid order, which shows that a bad
  // one does not leave the previous order in force.
  const Case cases[] = {{{2, 0, 1}, {"c2", "c0", "c1"}}, {{0, 0, 1}, {"c0", "c1", "c2"}}, {{1, 0}, {"c0", "c1", "c2"}}};
  TreeShape s;
  s.columnWidths = {90, 90, 90};
  TreeNode node = TreeNode::leaf(100);
  node.text = "";
  node.texts = {"c0", "c1", "c2"};
  s.items = {node};
  showTree(s);
  ASSERT_EQ(words(100), (std::vector<std::string>{"c0", "c1", "c2"}));
  for (const Case& c : cases) {
    RecordBytes f;
    // The length goes out as one more than the number of entries, so three columns are written as
    // 4, followed by each index in zigzag form.
    f.field(5952).varint(c.order.size() + 1);
    for (const int64_t k : c.order) f.zigzag(k);
    changeTree(f);
    EXPECT_EQ(words(100), c.shown) << c.order.size();
  }
}

// The painters drawn in a row: the expander's chevron or its spinner.
std::vector<std::string> painterNames(tk::RenderObject& root) {
  // Types are recognised by a part of their runtime name, so renaming a painter or the arc class
  // changes what this reports. typeid names vary by compiler, hence the search for a part and not
  // a comparison of the whole.
  std::vector<std::string> names;
  visitRender(root, [&](tk::RenderObject& o) {
    // A spinner may be a render object of its own or a painter inside a custom paint; both are
    // reported by the same word.
    if (std::string(typeid(o).name()).find("SpinningArc") != std::string::npos) names.push_back("spinner");
    auto* paint = dynamic_cast<tk::RenderCustomPaint*>(&o);
    if (paint == nullptr || !paint->painter()) return;
    const tk::CustomPainter& painter = *paint->painter();
    const std::string name = typeid(painter).name();
    if (name.find("Spinner") != std::string::npos) names.push_back("spinner");
    if (name.find("Chevron") != std::string::npos) names.push_back("chevron");
  });
  return names;
}

TEST_F(TreeRowsTest, TheExpanderSpinsWhileTheHostIsAskedToExpand) {
  TreeShape s;
  s.expandListened = true;
  TreeNode folder = TreeNode::leaf(100);
  // Announces two children without supplying them. That is enough for an expander, and it leaves
  // the expansion waiting for the host.
  folder.itemCount = 2;
  s.items = {folder, TreeNode::leaf(101)};
  showTree(s);
  ASSERT_NE(row(100), nullptr);
  EXPECT_EQ(painterNames(*row(100)->context().renderObject()), std::vector<std::string>{"chevron"});
  EXPECT_TRUE(painterNames(*row(101)->context().renderObject()).empty()) << "a leaf has no expander";

  // Input starts the wait but does not open the row. The pump is needed for the row to swap its
  // chevron for the spinner.
  ASSERT_TRUE(tree()->expandFromInput(100, true));
  pump();
  ASSERT_TRUE(tree()->isExpandAwaitingJava(100));
  EXPECT_EQ(painterNames(*row(100)->context().renderObject()), std::vector<std::string>{"spinner"});
  // Time alone must not end the wait: after 300 ms of frames there is still exactly one spinner.
  advanceMs(300);  // it turns on the frame clock
  EXPECT_EQ(painterNames(*row(100)->context().renderObject()), std::vector<std::string>{"spinner"});

  // The host's answer has two parts, the children and then the expanded state. The wait is checked
  // after both, when the chevron is back and the first child has a row.
  sendChildren(100, TreeNode::leaves(110, 2), 2);
  expandItem(100, true);
  EXPECT_FALSE(tree()->isExpandAwaitingJava(100));
  EXPECT_EQ(painterNames(*row(100)->context().renderObject()), std::vector<std::string>{"chevron"});
  EXPECT_NE(row(110), nullptr);
}

// The ring needs both conditions: the selected row has none before the tree is focused, and
// afterwards the unselected neighbours still have none.
TEST_F(TreeRowsTest, TheFocusRingMarksTheSelectedRowsOfAFocusedTree) {
  TreeShape s;
  s.items = TreeNode::leaves(100, 3);
  s.selection = std::vector<int64_t>{101};
  showTree(s);
  ASSERT_TRUE(rowBox(101));
  EXPECT_FALSE(rowBox(101)->ring);
  tree()->focusNode().requestFocus();
  // The focus request is read back only after a pump.
  pump();
  ASSERT_TRUE(tree()->treeFocused());
  const auto selected = rowBox(101);
  ASSERT_TRUE(selected && selected->ring);
  EXPECT_EQ(selected->ring->border, tk::Border::all(theme().focusRingColor, theme().focusRingWidth));
  // Fixes the theme's number itself, since the comparison above would hold for any width.
  EXPECT_EQ(theme().focusRingWidth, 2);
  EXPECT_FALSE(rowBox(100)->ring);
  EXPECT_FALSE(rowBox(102)->ring);
}

// Disabled wins over selected: both rows get the same ground, so the selection does not show in
// it.
TEST_F(TreeRowsTest, ADisabledTreeGroundsEveryRowAlike) {
  TreeShape s;
  s.enabled = false;
  s.items = TreeNode::leaves(100, 2);
  s.selection = std::vector<int64_t>{100};
  showTree(s);
  const TreeThemeExtension& t = theme();
  const auto selected = rowBox(100), plain = rowBox(101);
  ASSERT_TRUE(selected && plain);
  EXPECT_EQ(selected->decoration.color, t.disabledBackgroundColor);
  EXPECT_EQ(plain->decoration.color, t.disabledBackgroundColor);
  EXPECT_EQ(texts(101).at(0).color, t.itemDisabledTextColor);
}

// Row 100 is selected and not owner-drawn, so it serves as the contrast throughout: the change to
// row 101 must affect neither its ground nor its text.
TEST_F(TreeRowsTest, AnOwnerDrawnRowLeavesItsGroundToTheHost) {
  TreeShape s;
  s.items = TreeNode::leaves(100, 2);
  s.selection = std::vector<int64_t>{100};
  showTree(s);
  versions_[101] = static_cast<uint64_t>(modelAt(type::kTreeItem, 101)->version);
  changeItem(101, RecordBytes().field(6156).varint(2).zigzag(0));
  const TreeThemeExtension& t = theme();
  const auto selected = rowBox(100), drawn = rowBox(101);
  ASSERT_TRUE(selected && drawn);
  EXPECT_EQ(selected->decoration.color, t.itemSelectedBackgroundColor);
  EXPECT_EQ(texts(100).at(0).color, t.itemSelectedTextColor);
  // Colour 0 has zero alpha, so the row paints no ground of its own.
  EXPECT_EQ(drawn->decoration.color, tk::Color{0});
  // Its text stays until the host has painted the row, then the host's painting shows through.
  EXPECT_NE(tk::colorAlpha(texts(101).at(0).color), 0);
  // Registers a painting for 101 only. An empty one is enough for isShown to report it.
  OwnerDrawnRowOverlay::keepPainting(101, {});
  ASSERT_TRUE(OwnerDrawnRowOverlay::isShown(101));
  // The rows are built again before the colours are read, as the text colour depends on whether a
  // painting is kept.
  tree()->rebuildTree([] {});
  pump();
  // The text is still laid out and merely transparent; had it been removed, at(0) would throw.
  EXPECT_EQ(tk::colorAlpha(texts(101).at(0).color), 0);
  EXPECT_NE(tk::colorAlpha(texts(100).at(0).color), 0) << "a row the host does not paint";
}

// A change of an item without a row stops at the nearest row above it; the
// row tells the tree, which answers a pending expand.
TEST_F(TreeRowsTest, AChangeBelowARowReachesTheTreeThroughTheRow) {
  TreeShape s;
  s.expandListened = true;
  TreeNode hidden = TreeNode::leaf(102);
  hidden.itemCount = 1;
  // 101 is collapsed, so its child 102 is in the model but has no row. The nearest row above a
  // change to 102 is therefore 101.
  s.items = {TreeNode::parent(100, {TreeNode::parent(101, {hidden}, false)})};
  showTree(s);
  ASSERT_NE(row(101), nullptr);
  ASSERT_EQ(row(102), nullptr);
  // An expand can be asked for an item without a row: the tree keeps the wait by id.
  ASSERT_TRUE(tree()->expandFromInput(102, true));
  ASSERT_TRUE(tree()->isExpandAwaitingJava(102));

  sendChildren(102, {TreeNode::leaf(103)}, 1);
  // The new child is looked up in the model, because it cannot have a row under a collapsed
  // parent.
  EXPECT_NE(tree()->findTreeItemById(103), nullptr);
  expandItem(102, true);
  EXPECT_FALSE(tree()->isExpandAwaitingJava(102));
}

TEST_F(TreeRowsTest, AnItemChangedByTheHostShowsAtOnce) {
  TreeShape s;
  s.items = TreeNode::leaves(100, 2);
  showTree(s);
  // The fixture's default text is "item" and the id, so the row starts out with a known value.
  ASSERT_EQ(words(101), std::vector<std::string>{"item101"});
  versions_[101] = static_cast<uint64_t>(modelAt(type::kTreeItem, 101)->version);
  changeItem(101, RecordBytes().field(2881).string("renamed"));
  EXPECT_EQ(words(101), std::vector<std::string>{"renamed"});
}

// A TreeItem the host places outside any tree: the composite holds it.
TEST_F(TreeRowsTest, AnItemOutsideATreeShowsItsIconAndText) {
  struct Case {
    bool image;
    // Without an image the text starts at 8 + 4 = 12. The 16 px icon and its 8 px gap move it to
    // 36.
    double textLeft;  // row padding, icon and gap, the text's own left padding
  };
  for (const Case c : {Case{false, 8 + 4}, Case{true, 8 + 16 + 8 + 4}}) {
    // Each case has its own id, so the second does not find the first one's item.
    const int64_t id = c.image ? 301 : 300;
    SceneModel item{type::kTreeItem, id, {}, false};
    // The model is looked up when the scene is built, not here, where showScene has not yet been
    // given the item. The id is captured by value for the same reason.
    sceneAround = [this, id](tk::WidgetPtr scene) {
      return tk::make<tk::Stack>(
          std::vector<tk::WidgetPtr>{std::move(scene), mapWidgetFromValue(modelAt(type::kTreeItem, id))});
    };
    if (c.image) item.fields.field(2880).ref(kImageId);
    item.fields.field(2881).string("Lonely");
    if (c.image) sceneImages.push_back({kImageId, pngImage(16, 16, squareImage())});
    showScene({item});
    pump();
    const auto shown = texts(id);
    ASSERT_EQ(shown.size(), 1u) << c.image;
    EXPECT_EQ(shown[0].text, "Lonely");
    EXPECT_EQ(shown[0].rect.left, c.textLeft) << c.image;
    ASSERT_NE(row(id), nullptr);
    // With no tree around it the row has no context to read, yet it shows its icon and text.
    EXPECT_FALSE(row(id)->itemContext());
  }
}

// Nested mode: a row that renders its expanded children below itself
// skips children with neither text nor children of their own.
TEST_F(TreeRowsTest, NestedRowsSkipChildrenWithoutTextOrChildren) {
  // Of the three children without a text of their own, only this one is skipped. 403 has "x" in a
  // later column, and 404 announces two children; either is enough to keep a row, even though
  // 404's children were never supplied.
  TreeNode blank = TreeNode::leaf(402);
  blank.text = "";
  TreeNode columnText = TreeNode::leaf(403);
  columnText.text = "";
  columnText.texts = {"", "x"};
  TreeNode folder = TreeNode::leaf(404);
  folder.text = "";
  folder.itemCount = 2;
  const TreeNode parent = TreeNode::parent(400, {TreeNode::leaf(401), blank, columnText, folder});
  RecordBytes list;
  inlineTreeItem(list, parent);
  // The item's own record is the inline one without its id, version and end.
  SceneModel item{type::kTreeItem, 400, {}};
  RecordBytes head;
  // Written only for its length. It must encode the same id and version as the inline record
  // begins with, or the slice below starts at the wrong byte. For id 400 the first value is 800 *
  // 2 + 2 = 1602.
  head.varint((uint64_t(400) << 1) * 2 + 2).varint(0);
  // Dropping one byte at the back works because the list holds this one item and nothing after it.
  item.fields.out.assign(list.out.begin() + static_cast<std::ptrdiff_t>(head.out.size()), list.out.end() - 1);
  TreeItemContext scope;
  // This switches nested mode on. No tree is involved, so the provider below is the row's only
  // source of context.
  scope.renderChildItems = true;
  item.top = false;
  sceneAround = [this, scope](tk::WidgetPtr scene) {
    return tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{
        std::move(scene), tk::make<TreeItemContextProvider>(scope, mapWidgetFromValue(modelAt(type::kTreeItem, 400)))});
  };
  showScene({item});
  pump();
  ASSERT_NE(row(400), nullptr);
  for (const int64_t shown : {401, 403, 404}) EXPECT_NE(row(shown), nullptr) << shown;
  EXPECT_EQ(row(402), nullptr);
  ASSERT_NE(row(401), nullptr);
  EXPECT_EQ(row(401)->itemContext()->depth, 1);
  // One indent further in.
  EXPECT_EQ(texts(401).at(0).rect.left - texts(400).at(0).rect.left, 16);
}

// Compares two contexts directly through the provider, without building a row. The cases that must
// not notify matter as much as the others, since each needless notification would rebuild the rows
// that depend on the context.
TEST(TreeItemContextTest, RowsHearOfDepthCheckFocusAndSelectionMembershipOnly) {
  auto item = [](int64_t id) {
    auto made = std::make_shared<VTreeItem>();
    made->id = id;
    return made;
  };
  // Made once and shared, so a reordered selection holds the very same items.
  const auto a = item(1), b = item(2), c = item(3);
  auto selection = [](std::vector<std::shared_ptr<VTreeItem>> items) {
    return std::make_shared<const TreeItemList>(std::move(items));
  };
  TreeItemContext base;
  base.depth = 1;
  base.checkable = true;
  base.selection = selection({a, b});
  struct Case {
    const char* name;
    std::function<void(TreeItemContext&)> change;
    bool notifies;
  };
  const Case cases[] = {
      {"nothing", [](TreeItemContext&) {}, false},
      {"depth", [](TreeItemContext& x) { x.depth = 2; }, true},
      {"CHECK", [](TreeItemContext& x) { x.checkable = false; }, true},
      {"focus", [](TreeItemContext& x) { x.treeFocused = true; }, true},
      {"selection reordered",
       [&](TreeItemContext& x) {
         // The same two members in another order: no row's selected state changes, so nobody is
         // told.
         x.selection = selection({b, a});
       },
       false},
      {"selection shorter", [&](TreeItemContext& x) { x.selection = selection({a}); }, true},
      {"another member",
       [&](TreeItemContext& x) {
         // Still two members, so comparing the sizes would miss that b left and c came in.
         x.selection = selection({a, c});
       },
       true},
      {"renderChildItems", [](TreeItemContext& x) { x.renderChildItems = false; }, false},
      {"tree model", [](TreeItemContext& x) { x.treeModel = std::make_shared<VTree>(); }, false},
      {"tree font", [](TreeItemContext& x) { x.treeFont = std::make_shared<VFont>(); }, false},
  };
  for (const Case& k : cases) {
    // Every case starts from a fresh copy, so changes do not add up from one to the next.
    TreeItemContext changed = base;
    k.change(changed);
    // The child may be null because the providers are never shown; only their contexts are
    // compared. The call is made on the new provider, with the old one as its argument.
    const TreeItemContextProvider before(base, nullptr), after(changed, nullptr);
    EXPECT_EQ(after.updateShouldNotify(before), k.notifies) << k.name;
  }
  TreeItemContext none = base, empty = base;
  none.selection = nullptr;
  empty.selection = selection({});
  // Null against an empty list, otherwise equal: no row is selected in either, so the step from
  // one to the other stays silent.
  EXPECT_FALSE(TreeItemContextProvider(empty, nullptr).updateShouldNotify(TreeItemContextProvider(none, nullptr)))
      << "an absent selection is an empty one";
}

}  // namespace
}  // namespace kestrel::testing
