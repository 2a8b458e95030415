// Tool bars end to end: the host sends a ToolBar and its ToolItems over the
// loopback socket, the bar lays them out (rows, wrapped rows, columns) at
// its bounds, synthetic keys move focus between the items, and the host
// hears FocusIn and FocusOut of the bar as a whole. Goldens show bars of
// every kind of item in every look.
#include "kestrel/src/families/toolbar/toolbar_tessel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/controls/toolbar_area_marker.h"
#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/families/toolbar/toolbar_layout.h"
#include "kestrel/src/families/toolbar/toolitem_tessel.h"
#include "kestrel/src/input/traversal_order.h"
#include "kestrel/src/workbench/toolbar_composite.h"
#include "tests/kestrel/src/controls/family_fixture.h"
#include "tests/kestrel/src/families/toolbar/toolbar_fixture.h"
#include "toolkit/services/keyboard_key.h"

namespace kestrel::testing {
namespace {

// Each constant is a single bit, so a scene joins several with |: kVertical | kWrap is 0x240.
// toolBar() writes the sum as one number.
constexpr int64_t kShadowOut = 0x8, kWrap = 0x40, kVertical = 0x200, kBorder = 0x800, kRightToLeft = 0x4000000,
                  kRight = 0x20000;
constexpr int64_t kFocusIn = channel::kFocusFocusIn, kFocusOut = channel::kFocusFocusOut;
// barScene() and the fixture's bar() and rows() use id 10 unless told otherwise. Tests that need
// two bars give the second one items from 30 on, clear of the 20, 21, ... of the first.
constexpr int64_t kBarId = 10, kOtherBarId = 11;

using Item = ToolItemFields;

// The cases fill this with designated initializers, which C++ accepts only in the order the
// members are declared, so moving a member breaks them. Left at its defaults, a bar covers x
// 10..310 and y 10..42.
struct Bar {
  int64_t style = 0;
  int64_t x = 10, y = 10, width = 300, height = 32;
  std::optional<bool> tabStop;
};

// Builds only the bar's own record. The items appear in it as references, so the caller must add a
// model for each id to the same scene, as addBar() does.
SceneModel toolBar(int64_t id, const std::vector<int64_t>& items, const Bar& b) {
  SceneModel m{type::kToolBar, id, {}};
  RecordBytes& r = m.fields;
  rect(r, b.x, b.y, b.width, b.height);
  // An unset tabStop leaves the field out of the record altogether, which is not the same message
  // as sending false.
  if (b.tabStop) r.boolean(1167, *b.tabStop);
  // The list's length goes out as one more than the number of items: two items write 3, then their
  // two references. The main tool bar's list further down is written by hand in the same way, a 2
  // before its single reference.
  r.field(5568).varint(items.size() + 1);
  for (const int64_t item : items) r.ref(item);
  r.field(6208).zigzag(b.style);
  return m;
}

// Adds a bar with items firstItem, firstItem + 1, ... in order.
void addBar(std::vector<SceneModel>& models, int64_t barId, int64_t firstItem, const Bar& bar,
            const std::vector<Item>& items) {
  std::vector<int64_t> ids;
  // With firstItem 20 and three items this adds the models 20, 21 and 22, then the bar that refers
  // to them. The caller must keep the id ranges of several bars apart.
  for (std::size_t i = 0; i < items.size(); ++i) {
    ids.push_back(firstItem + static_cast<int64_t>(i));
    models.push_back(toolItem(ids.back(), items[i]));
  }
  models.push_back(toolBar(barId, ids, bar));
}

// The bar (id 10) with items 20, 21, ... in order.
std::vector<SceneModel> barScene(const Bar& bar, const std::vector<Item>& items) {
  std::vector<SceneModel> models;
  addBar(models, kBarId, 20, bar, items);
  return models;
}

// The tests reach into the live widget states by model id and drive them with synthetic input.
// Helpers that change something pump before they return, so the next line of a test can read the
// outcome.
class ToolBars : public FamilyTest {
 protected:
  ToolBarImpl& bar(int64_t id = kBarId) {
    auto* s = stateOf<ToolBarImpl>(id);
    EXPECT_NE(s, nullptr);
    return *s;
  }
  ToolItemImpl& item(int64_t id) {
    auto* s = stateOf<ToolItemImpl>(id);
    EXPECT_NE(s, nullptr) << "item " << id << " is shown";
    return *s;
  }
  tk::Rect itemRect(int64_t id) { return globalRect(*static_cast<tk::RenderBox*>(item(id).context().renderObject())); }
  // The boxes that hold the bar's rows (or its one row), top down.
  std::vector<tk::RenderBox*> rows(int64_t id = kBarId) {
    // There is one entry for each RenderItemFlex below the bar, so the size of the result is the
    // number of rows laid out. The entry is the flex's parent box, which is what the row heights
    // are measured on; the flex itself stands in when that parent is no box.
    std::vector<tk::RenderBox*> out;
    for (tk::RenderBox* flex : renderObjectsUnder<RenderItemFlex>(bar(id).context())) {
      auto* holder = dynamic_cast<tk::RenderBox*>(flex->parent());
      out.push_back(holder != nullptr ? holder : flex);
    }
    return out;
  }
  void focusItem(int64_t id) {
    // The request is made inside keyMove, the same scope in which tabStops() questions the nodes.
    // A test that focuses an item this way starts from the state that a key would have left.
    TabOnlyFocusNode::keyMove([&] { item(id).mainNode().requestFocus(); });
    pump();
  }
  tk::FocusNode* focused() { return tk::FocusManager::instance().primaryFocus(); }
  void press(tk::LogicalKeyboardKey logical, tk::PhysicalKeyboardKey physical) { key(logical, physical); }
  void right() { press(tk::LogicalKeyboardKey::arrowRight, tk::PhysicalKeyboardKey::arrowRight); }
  void left() { press(tk::LogicalKeyboardKey::arrowLeft, tk::PhysicalKeyboardKey::arrowLeft); }
  // Whether the focus path took a key-down of the key.
  bool consumes(tk::LogicalKeyboardKey logical, tk::PhysicalKeyboardKey physical) {
    // The event is built here and handed straight to the focus manager because the answer matters:
    // press() sends a key too but returns nothing. The answer is stored before the pump, which
    // then lets the key's effects happen.
    tk::KeyEvent e;
    e.logicalKey = logical;
    e.physicalKey = physical;
    e.timeStamp = engine_.loop().nowMicros();
    const bool handled = tk::FocusManager::instance().handleKeyEvent(e);
    pump();
    return handled;
  }
  // The items the Tab key reaches, by id.
  std::vector<int64_t> tabStops(const std::vector<int64_t>& items) {
    std::vector<int64_t> stops;
    for (const int64_t id : items) {
      // Asks each node instead of sending Tab keys, so the focus stays where it is and a test can
      // call this between moves. An item counts only if it can take focus and is not skipped in
      // traversal; both are read inside keyMove.
      ToolItemFocusNode& node = item(id).mainNode();
      bool reached = false;
      TabOnlyFocusNode::keyMove([&] { reached = node.canRequestFocus() && !node.skipTraversal(); });
      if (reached) stops.push_back(id);
    }
    pump();
    return stops;
  }
  size_t focusEvents(int64_t channel, int64_t id) {
    // All bars report on the same channels, hence the filter by id. Reading does not clear what
    // was sent, so a count covers the whole test so far.
    size_t n = 0;
    for (const auto& f : sent({channel}))
      if (f.id == id) ++n;
    return n;
  }
};

// ---- layout

struct LayoutCase {
  std::string name;
  Bar bar;
  std::vector<Item> items;
  // The number of rows the bar must end up with.
  size_t rows;
};

TEST_F(ToolBars, AnItemsNewSizeMovesItsNeighboursAndAChangeOfTheSameSizeDoesNot) {
  showScene(barScene({}, {{.style = kCheck, .text = "Bold", .selection = false}, {.text = "Next"}}));
  advanceMs(0);
  const tk::Rect next = itemRect(21);
  // The render object is held across both changes and its size read again through the same
  // pointer, while next and row are copies of the geometry before them.
  std::vector<RenderItemFlex*> flex = renderObjectsUnder<RenderItemFlex>(bar().context());
  ASSERT_EQ(flex.size(), 1u);
  const tk::Size row = flex.front()->size();

  // The check glyph changes, the item's size does not: the row stays laid out.
  change(type::kToolItem, 20, RecordBytes().boolean(5638, true));
  advanceMs(0);
  // Shows that the change arrived. Without this the unchanged positions below would also be seen
  // if nothing had been applied.
  EXPECT_EQ(static_cast<const VToolItem&>(*item(20).stateModel()).selection, true);
  EXPECT_EQ(itemRect(21), next);
  EXPECT_EQ(flex.front()->size(), row);

  // A longer text widens the item: the row is laid out again around it.
  change(type::kToolItem, 20, RecordBytes().field(2881).string("Bold and italic"));
  advanceMs(0);
  // The margin of 20 pixels is far above any rounding, so only a real widening of the first item
  // can pass.
  EXPECT_GT(itemRect(21).left, next.left + 20);
  EXPECT_GT(flex.front()->size().width, row.width + 20);
}

TEST_F(ToolBars, WrapsOnlyAtItemWidthsThatRunOverTheBounds) {
  const Item sized{.text = "A", .width = 24};
  const Item unsized{.text = "Item"};
  const Item separator{.style = kSeparator};
  // The sums decide: 24 + 8 + 24 is 56, which fits a bar 56 wide but not one of 55, where the last
  // item starts a second row. An item of 24 in a bar of 20 stays in the first row when it is the
  // first there, and moves down when it is the second.
  const std::vector<LayoutCase> cases{
      {"without room wrapping is off", {.style = kWrap, .width = 0}, {sized, sized, sized}, 1},
      {"items without a width never wrap", {.style = kWrap, .width = 60}, {unsized, unsized, unsized, unsized}, 1},
      {"a separator without width counts 8", {.style = kWrap, .width = 56}, {sized, separator, sized}, 1},
      {"one pixel less and the last item wraps", {.style = kWrap, .width = 55}, {sized, separator, sized}, 2},
      {"the first item never wraps", {.style = kWrap, .width = 20}, {sized}, 1},
      {"the second does", {.style = kWrap, .width = 20}, {sized, sized}, 2},
      {"without WRAP nothing wraps", {.width = 30}, {sized, sized, sized}, 1},
  };
  // One scene: bar 100 + i with items from 1000 + 100 i, 26 pixels apart.
  std::vector<SceneModel> models;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Bar bar = cases[i].bar;
    // Bars 24 high in steps of 26 leave 2 pixels between them: the first covers y 4..28, the
    // second 30..54. This overrides whatever y and height a case carries, so only style and width
    // differ between cases.
    bar.y = 4 + 26 * static_cast<int64_t>(i);
    bar.height = 24;
    addBar(models, 100 + static_cast<int64_t>(i), 1000 + 100 * static_cast<int64_t>(i), bar, cases[i].items);
  }
  showScene(models);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const LayoutCase& c = cases[i];
    SCOPED_TRACE(c.name);
    const int64_t id = 100 + static_cast<int64_t>(i);
    EXPECT_EQ(rows(id).size(), c.rows);
    // One row keeps the single-row layout and its cap on unbounded space.
    EXPECT_EQ(renderObjectsUnder<RenderCapUnbounded>(bar(id).context()).size(), c.rows == 1 ? 1u : 0u);
  }
}

TEST_F(ToolBars, TwoRowsShareTheHeightTwoPixelsApart) {
  showScene(
      barScene({.style = kWrap, .width = 60, .height = 40}, {{.text = "A", .width = 40}, {.text = "B", .width = 40}}));
  // Two items of 40 need 80 and the bar has 60, so B wraps.
  const std::vector<tk::RenderBox*> shown = rows();
  ASSERT_EQ(shown.size(), 2u);
  const tk::Rect first = globalRect(*shown[0]), second = globalRect(*shown[1]);
  // The height of 40 less the gap of 2 leaves 38, or 19 for each row: y 10..29 and 31..50.
  EXPECT_DOUBLE_EQ(first.height(), 19);
  EXPECT_DOUBLE_EQ(second.height(), 19);
  EXPECT_DOUBLE_EQ(second.top - first.bottom, 2);
  EXPECT_DOUBLE_EQ(first.top, 10);
  // Each item sits in its own row, from the bar's left.
  EXPECT_LT(itemRect(20).bottom, itemRect(21).top);
  // In a single row B would follow A and start near x 50.
  EXPECT_NEAR(itemRect(21).left, 10, 0.5);
}

TEST_F(ToolBars, AVerticalBarsSeparatorIsAHorizontalLineAcrossTheColumn) {
  showScene(barScene({.style = kVertical, .width = 60, .height = 150},
                     {{.text = "Top"}, {.style = kSeparator}, {.text = "A much longer label"}}));
  const auto separators = renderObjectsUnder<RenderToolBarSeparator>(bar().context());
  ASSERT_EQ(separators.size(), 1u);
  const RenderToolBarSeparator& line = *separators.front();
  // The axis is the direction in which the bar runs, not that of the drawn line. Vertical
  // therefore goes with a line that is wide and low, which the last check confirms on lineRect().
  EXPECT_EQ(line.axis(), tk::Axis::vertical);
  const tk::Rect box = globalRect(line);
  const std::vector<tk::RenderBox*> column = rows();
  ASSERT_EQ(column.size(), 1u);
  // As wide as the column (the widest item), 16 high, between the items.
  const auto* flex = renderObjectsUnder<RenderItemFlex>(bar().context()).front();
  EXPECT_DOUBLE_EQ(line.size().width, flex->size().width);
  EXPECT_DOUBLE_EQ(line.size().height, 16);
  // The separator is item 21, so its neighbours are 20 and 22. Tops are compared with tops and
  // bottoms with bottoms, which tests the order down the column and not the exact gaps.
  EXPECT_GT(box.top, itemRect(20).top);
  EXPECT_LT(box.bottom, itemRect(22).bottom);
  const tk::Rect drawn = line.lineRect();
  EXPECT_GT(drawn.width(), 10 * drawn.height());
}

TEST_F(ToolBars, AVerticalWrappingBarKeepsOneColumnScaledIntoItsBounds) {
  std::vector<Item> items(8, Item{.text = "Item"});
  // Eight items share a height of 100, so each can have 12.5 at most.
  showScene(barScene({.style = kVertical | kWrap, .width = 40, .height = 100}, items));
  double bottom = 0;
  // Each item is held against the bottom edge of the one before; bottom starts at 0, above the
  // bar. The limit of 110 is the bar's y of 10 plus its height, and the 0.01 allows for fractions
  // left by the scaling.
  for (int64_t id = 20; id < 28; ++id) {
    const tk::Rect r = itemRect(id);
    EXPECT_GE(r.top, bottom - 0.01) << "item " << id << " lies below the one before";
    EXPECT_LE(r.bottom, 110.01);
    EXPECT_LE(r.width(), 30.01);
    bottom = r.bottom;
  }
}

// ---- keys and focus

TEST_F(ToolBars, TheArrowsMoveBetweenItemsAroundTheEnds) {
  // Bar 10 runs left to right, bar 11 right to left.
  const std::vector<Item> items{{.text = "A"}, {.style = kDropDown, .text = "Menu"}, {.text = "C"}};
  std::vector<SceneModel> models;
  // Both bars get the same three items, so the same steps can run on each with only the ids and
  // the meaning of the two arrows changed.
  addBar(models, kBarId, 20, {.tabStop = true}, items);
  addBar(models, kOtherBarId, 30, {.style = kRightToLeft, .y = 60, .tabStop = true}, items);
  showScene(models);
  for (const bool rightToLeft : {false, true}) {
    SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
    const int64_t first = rightToLeft ? 30 : 20;
    // Forward is Arrow Right, or Arrow Left from right to left.
    const auto forward = [&] { rightToLeft ? left() : right(); };
    const auto back = [&] { rightToLeft ? right() : left(); };
    // On bar 10 the focus goes 20, 22, 20, 21, 22: first around both ends, then through the
    // middle. Each check compares the address of the focused node with that of the item's main
    // node, so focus on another part of the same item would not pass.
    focusItem(first);
    back();
    EXPECT_EQ(focused(), &item(first + 2).mainNode()) << "from the first item back to the last";
    forward();
    EXPECT_EQ(focused(), &item(first).mainNode()) << "from the last item on to the first";
    forward();
    EXPECT_EQ(focused(), &item(first + 1).mainNode());
    // The drop-down's arrow part is passed over.
    forward();
    EXPECT_EQ(focused(), &item(first + 2).mainNode());
  }
  // Right to left, the first item stands rightmost.
  EXPECT_GT(itemRect(30).left, itemRect(32).left);
}

TEST_F(ToolBars, UpAndDownAreConsumedAndMoveNothing) {
  std::vector<SceneModel> models;
  addBar(models, kBarId, 20, {.tabStop = true}, {{.text = "A"}, {.text = "B"}});
  addBar(models, kOtherBarId, 30, {.style = kVertical, .y = 50, .width = 60, .height = 120, .tabStop = true},
         {{.text = "A"}, {.text = "B"}});
  showScene(models);
  for (const int64_t first : {int64_t{20}, int64_t{30}}) {
    SCOPED_TRACE(first == 20 ? "horizontal" : "vertical");
    // Starting on the second item lets left() below reach the first one directly, without going
    // around the end.
    focusItem(first + 1);
    // A consumed key is one the focus path reports as handled, even though the focus stays.
    EXPECT_TRUE(consumes(tk::LogicalKeyboardKey::arrowDown, tk::PhysicalKeyboardKey::arrowDown));
    EXPECT_TRUE(consumes(tk::LogicalKeyboardKey::arrowUp, tk::PhysicalKeyboardKey::arrowUp));
    EXPECT_EQ(focused(), &item(first + 1).mainNode());
    // In a vertical bar too only Left and Right move.
    left();
    EXPECT_EQ(focused(), &item(first).mainNode());
    // The counter-check: a letter is not taken, so the bar does not simply claim every key.
    EXPECT_FALSE(consumes(tk::LogicalKeyboardKey::keyA, tk::PhysicalKeyboardKey::keyA));
  }
}

TEST_F(ToolBars, OneItemIsATabStopTheRememberedOneOnceFocused) {
  // The disabled item comes first so that the first item and the first one able to take focus are
  // different: 20 and 21.
  const std::vector<Item> items{{.text = "Off", .enabled = false}, {.text = "A"}, {.text = "B"}};
  std::vector<SceneModel> models;
  addBar(models, kBarId, 20, {.tabStop = true}, items);
  addBar(models, kOtherBarId, 30, {.y = 60, .tabStop = false}, items);
  showScene(models);
  EXPECT_TRUE(tabStops({30, 31, 32}).empty()) << "a bar out of the Tab order has no stop";

  // Nothing has been focused yet, so no item is remembered and the bar falls back to the first
  // that can take focus.
  EXPECT_EQ(tabStops({20, 21, 22}), std::vector<int64_t>{21}) << "the first item that can take focus";
  focusItem(22);
  left();
  EXPECT_EQ(focused(), &item(21).mainNode());
  // Moving by arrow updates the remembered item just as direct focus does.
  EXPECT_EQ(bar().rememberedItem(), &item(21).mainNode());
  EXPECT_EQ(tabStops({20, 21, 22}), std::vector<int64_t>{21});
  focusItem(22);
  // Takes the focus out of the bar without giving it to another item, to show that the remembered
  // item outlives the focus.
  focused()->unfocus();
  pump();
  EXPECT_EQ(tabStops({20, 21, 22}), std::vector<int64_t>{22}) << "the last focused item stays the stop";
  // A rebuild of the item (its hover) leaves the stop where it is.
  pointer(tk::PointerEventType::hover, itemRect(21).center());
  // Makes sure the hover reached the item; otherwise the stop would be unchanged for want of any
  // rebuild.
  EXPECT_TRUE(item(21).hovering());
  EXPECT_EQ(tabStops({20, 21, 22}), std::vector<int64_t>{22});
}

TEST_F(ToolBars, TheHostHearsFocusEnterAndLeaveTheBarOnce) {
  // The second bar gives the focus somewhere to go, so that leaving the first one can be told from
  // moving inside it.
  std::vector<SceneModel> models = barScene({.tabStop = true}, {{.text = "A"}, {.text = "B"}, {.text = "C"}});
  models.push_back(toolItem(30, {.text = "Other"}));
  models.push_back(toolBar(kOtherBarId, {30}, {.y = 60, .tabStop = true}));
  showScene(models);
  focusItem(20);
  // Two moves inside the bar pass through three items, yet the counts below are one FocusIn and no
  // FocusOut: the bar reports only when focus crosses its edge.
  right();
  right();
  EXPECT_EQ(focused(), &item(22).mainNode());
  EXPECT_EQ(focusEvents(kFocusIn, kBarId), 1u);
  EXPECT_EQ(focusEvents(kFocusOut, kBarId), 0u);
  focusItem(30);
  // Still 1 because the count runs from the start of the test: leaving added a FocusOut and no
  // second FocusIn.
  EXPECT_EQ(focusEvents(kFocusIn, kBarId), 1u);
  EXPECT_EQ(focusEvents(kFocusOut, kBarId), 1u);
  EXPECT_EQ(focusEvents(kFocusIn, kOtherBarId), 1u);
  // The bar's events carry nothing.
  for (const auto& f : sent({kFocusIn, kFocusOut})) EXPECT_TRUE(f.body.empty());
}

// ---- the ground

TEST_F(ToolBars, ABarShowsTheGroundBelowItUnlessItsParentOrItsShadowSaysOtherwise) {
  // Two different opaque colours, so one pixel tells which of them shows. They are static because
  // the lambdas set as sceneAround capture nothing and still pass them by reference.
  static constexpr tk::Color kBelow = 0xFF808890, kParent = 0xFF305070;
  constexpr int64_t kRaisedBarId = 12;
  std::vector<SceneModel> models;
  addBar(models, kBarId, 20, {.x = 10, .y = 10, .width = 300, .height = 32}, {{.text = "Run"}, {.style = kSeparator}});
  // This bar may wrap, but its items have no width set, so it still lays out as one row. It puts
  // the same question about the ground to a bar with another style.
  addBar(models, kOtherBarId, 30, {.style = kWrap, .x = 10, .y = 60, .width = 112, .height = 72},
         {{.text = "Cut"}, {.style = kSeparator}});
  addBar(models, kRaisedBarId, 40, {.style = kShadowOut, .x = 10, .y = 150, .width = 112, .height = 32},
         {{.text = "Go"}, {.style = kSeparator}});
  // Beside the separator's line, inside the bar's fill.
  const auto groundBeside = [&](int64_t barId) {
    // Exactly one separator is expected in each bar. The 0 returned otherwise equals neither
    // kBelow nor kParent, so a comparison for equality fails.
    const std::vector<RenderToolBarSeparator*> lines = renderObjectsUnder<RenderToolBarSeparator>(bar(barId).context());
    if (lines.size() != 1) return tk::Color{0};
    const tk::Rect at = globalRect(*lines.front());
    // The separator is 16 wide with its line near the middle and clear of the top, so the point 2
    // in and 2 down from its corner shows the bar's ground and not the line.
    return headless().pixel(static_cast<int>(at.left) + 2, static_cast<int>(at.top) + 2);
  };
  // Must be set before showScene(), which builds the scene inside this wrapper.
  sceneAround = [](tk::WidgetPtr scene) { return tk::make<tk::ColoredBox>(kBelow, std::move(scene)); };
  showScene(models);
  advanceMs(0);
  EXPECT_EQ(groundBeside(kBarId), kBelow);
  EXPECT_EQ(groundBeside(kOtherBarId), kBelow);
  // A raised bar keeps a fill for its shadow to stay under.
  EXPECT_NE(groundBeside(kRaisedBarId), kBelow);

  // A colour the parent hands down fills the bar.
  sceneAround = [](tk::WidgetPtr content) {
    // The kBelow box stays underneath, so a bar that ignored the colour handed down would show
    // kBelow again and fail.
    return tk::make<tk::ColoredBox>(kBelow, tk::make<ParentBackgroundScope>(kParent, nullptr, std::move(content)));
  };
  showScene(models);
  advanceMs(0);
  EXPECT_EQ(groundBeside(kBarId), kParent);
  EXPECT_EQ(groundBeside(kOtherBarId), kParent);
}

// ---- inside the main tool bar

TEST_F(ToolBars, ABarInsideTheMainToolBarShowsItsItemsOnTheAreasGround) {
  registerWidgetOps();
  std::vector<SceneModel> models;
  SceneModel button{type::kButton, 40, {}, false};
  rect(button.fields, 0, 0, 48, 24);
  button.fields.boxedBoolean(1160, true).field(325).string("Go").field(6208).zigzag(kPush);
  models.push_back(button);
  models.push_back(toolItem(20, {.text = "Run"}));
  // A separator that carries a control shows the control in its place. Its width of 48 matches the
  // button's, and that is the width checked below.
  models.push_back(toolItem(21, {.style = kSeparator, .control = 40, .width = 48}));
  SceneModel inner = toolBar(kBarId, {20, 21}, {.x = 4, .y = 6, .width = 120, .height = 28});
  // This bar is reached through the main tool bar's list instead of standing in the scene by
  // itself, as toolBar() leaves it by default.
  inner.top = false;
  models.push_back(inner);
  SceneModel main{type::kMainToolbar, 2, {}};
  main.fields.field(1025).varint(2).ref(kBarId);
  rect(main.fields, 0, 0, 320, 40);
  models.push_back(main);
  showScene(models);

  // The two lookups start from different places: one asks from an item's context, the other from
  // the bar's.
  EXPECT_TRUE(MainToolbarScope::isInside(item(20).context()));
  EXPECT_TRUE(ToolbarAreaMarker::of(bar().context()));
  auto* control = stateOf<ControlImpl>(40);
  ASSERT_NE(control, nullptr) << "the separator's control shows";
  const tk::Rect run = itemRect(20), go = globalRect(*static_cast<tk::RenderBox*>(control->context().renderObject()));
  EXPECT_LT(run.right, go.left + 0.5);
  EXPECT_NEAR(go.width(), 48, 0.5);
  // The click goes to the item's global position through both bars, and the single Selection shows
  // that the nested item still works.
  click(run.center());
  EXPECT_EQ(sent({channel::kSelectionSelection}).size(), 1u);
}

// ---- goldens

class ToolBarLooks : public ToolBarLookTest {};

TEST_P(ToolBarLooks, EveryKindOfItemInPlainVerticalAndWrappedBars) {
  std::vector<SceneModel> models;
  // Returns the id it was given, so a bar's list of ids can be written in the same expression that
  // adds the models. A braced list is evaluated left to right, which keeps the models in the
  // written order.
  const auto add = [&](int64_t id, const Item& f) {
    models.push_back(toolItem(id, f));
    return id;
  };
  const std::vector<int64_t> kinds{add(20, {.text = "Push"}),
                                   add(21, {.style = kCheck, .text = "Check", .selection = true}),
                                   add(22, {.style = kRadio, .text = "Radio", .selection = true}),
                                   add(23, {.style = kSeparator}),
                                   add(24, {.style = kDropDown, .text = "Menu"}),
                                   add(25, {.text = "Hover"}),
                                   add(26, {.style = kCheck, .text = "Off", .enabled = false})};
  models.push_back(toolBar(kBarId, kinds, {.style = kBorder | kRight, .x = 8, .y = 8, .width = 304, .height = 34}));
  const std::vector<int64_t> column{add(30, {.text = "Up"}), add(31, {.style = kSeparator}),
                                    add(32, {.style = kCheck, .text = "On", .selection = true}),
                                    add(33, {.text = "Down"})};
  models.push_back(toolBar(kOtherBarId, column, {.style = kVertical, .x = 8, .y = 52, .width = 60, .height = 140}));
  std::vector<int64_t> wrapped;
  for (int64_t id = 40; id < 46; ++id) wrapped.push_back(add(id, {.text = "W" + std::to_string(id - 39), .width = 40}));
  // The separator goes in as the fourth entry: 40, 41, 42, 46, 43, 44, 45. Three items of 40 and a
  // separator counting 8 make 128; the next would make 168, over the bar's 150, so W4 to W6 form
  // the second row.
  wrapped.insert(wrapped.begin() + 3, add(46, {.style = kSeparator}));
  models.push_back(toolBar(12, wrapped, {.style = kWrap | kShadowOut, .x = 80, .y = 52, .width = 150, .height = 60}));
  showScene(models);
  // Looked up directly because item() belongs to the other fixture.
  ToolItemImpl* hovered = stateOf<ToolItemImpl>(25);
  ASSERT_NE(hovered, nullptr);
  pointer(tk::PointerEventType::hover,
          globalRect(*static_cast<tk::RenderBox*>(hovered->context().renderObject())).center());
  // The picture is taken after the hover's colours have settled, so it does not depend on how far
  // a blend had come.
  settleBlends();
  expectLookGolden("toolbar_kinds");
}

KESTREL_IN_EVERY_LOOK(ToolBarLooks);

}  // namespace
}  // namespace kestrel::testing
