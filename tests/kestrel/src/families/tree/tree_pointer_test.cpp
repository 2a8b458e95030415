// The pointer on a Tree's rows end to end: the test host sends a tree,
// synthetic presses, drags and hovers go through the toolkit's dispatcher,
// and the host reads the Selection, DefaultSelection, start-editing double
// click, Expand/Collapse, MenuDetect and Menu/Show events that come back.
// The hovered row's look is compared with goldens in every look.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/src/controls/dnd_utils.h"
#include "kestrel/src/families/canvas/owner_drawn_row.h"
#include "kestrel/src/families/tree/tree_item.h"
#include "tests/kestrel/src/families/tree/tree_fixture.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/widgets/overlay.h"

namespace kestrel::testing {
namespace {

constexpr int64_t kSelection = channel::kSelectionSelection;
constexpr int64_t kDefault = channel::kSelectionDefaultSelection;
constexpr int64_t kDouble = channel::kMouseMouseDoubleClick;
constexpr int64_t kMenuDetect = channel::kMenuDetectMenuDetect;
constexpr int64_t kExpand = channel::kTreeExpand;
constexpr int64_t kCollapse = channel::kTreeCollapse;
constexpr int64_t kDragDetect = channel::kDragDetectDragDetect;
constexpr int64_t kMenuShow = channel::kMenuShow;

// These bits are or-ed into the state mask a script expects: a Ctrl click with the first button is
// 0x40000 | 0x80000 = 0xC0000.
constexpr int64_t kButton1 = 0x80000, kShift = 0x20000, kCtrl = 0x40000, kButton3 = 0x200000;
constexpr int64_t kMenuId = 40, kMenuItemId = 41;
// Where a row is pressed: well right of its prefix.
constexpr double kPressX = 150;
// Row n covers y from 20n up to 20n + 20. The expected bodies write the same height as a literal
// 20, so the two must change together.
constexpr double kRowHeight = 20;

// Rows: 0 a collapsed parent (100, children 110 and 111), then leaves 101 to 104.
std::vector<TreeNode> fiveRows() {
  // Collapsed, so 110 and 111 take no rows and the five items fill y 0 to 100.
  std::vector<TreeNode> items{TreeNode::parent(100, TreeNode::leaves(110, 2), false)};
  for (TreeNode& leaf : TreeNode::leaves(101, 4)) items.push_back(std::move(leaf));
  return items;
}

// The length is written plus one, then each value as a zigzag: {101, 103} becomes 3, 202, 206, and
// an empty list is the single value 1.
std::vector<uint8_t> intsValue(const std::vector<int64_t>& values) {
  RecordBytes r;
  r.varint(values.size() + 1);
  for (const int64_t v : values) r.zigzag(v);
  return r.out;
}

// A row's event with the theme's default geometry, as the host reads it.
testhost::Message rowEvent(int64_t row, int64_t id, std::optional<int64_t> stateMask,
                           std::optional<std::vector<int64_t>> ids, int64_t detail = 0) {
  // The fields go in by ascending number, so the ids sit between 1869 and 1878. An absent ids or
  // stateMask adds no field, which is not the same as passing an empty list or a mask of 0.
  testhost::Record r;
  r.zigzag(1860, detail).zigzag(1866, 20).zigzag(1867, row).zigzag(1869, id);
  if (ids) r.raw(1875, intsValue(*ids));
  if (stateMask) r.zigzag(1878, *stateMask);
  r.zigzag(1884, 100).zigzag(1885, 0).zigzag(1887, 0);
  return r.bytes();
}

// press and release are separate acts so that a script can end with the button still down and show
// what the press alone did; click and drag contain both.
enum class Act { click, ctrlClick, shiftClick, rightClick, press, release, drag, ctrlDrag, expander, checkbox, wait };

// Only wait reads ms, and it ignores row, so a pause is written with a dummy row: {Act::wait, 0,
// 100} lets 100 ms pass.
struct Step {
  Act act;
  int64_t row = 0;
  int ms = 0;
};

// What the host hears: the row's Selection (plain, of its check box, or
// before its drag) with the tree's selection after it, the tree's own
// double click, the default selection, the start-editing double click at
// the last press, an expansion, the tree's MenuDetect or a DragDetect.
enum class Heard {
  selection,
  checkSelection,
  dragSelection,
  controlDoubleClick,
  defaultSelection,
  startEditing,
  expand,
  collapse,
  menuDetect,
  dragDetect
};

// Only selection compares stateMask, and only the three selection kinds and defaultSelection
// compare ids. A value given for another kind is ignored, so it proves nothing.
struct Expect {
  Heard what;
  int64_t row;
  int64_t stateMask = 0;
  std::vector<int64_t> ids;
};

// Filled by position, so the order of the members matters to the whole script table; members left
// off at the end keep their defaults.
struct Script {
  const char* name;
  int64_t style = 0;
  // Absent sends the tree without a selection; a list gives the ids selected before the first
  // step.
  std::optional<std::vector<int64_t>> selection;
  std::vector<Step> steps;
  // The complete list in order, over the channels the test listens to: an extra event fails the
  // script just as a missing one does.
  std::vector<Expect> heard;
  std::vector<int64_t> selectedAfter;
  std::optional<bool> dragSource;
  // When true, a click on the expander only tells the host, and the row stays collapsed until the
  // host expands it.
  std::optional<bool> expandListened;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside Script; a failure
// then shows the script's name instead of its raw bytes.
void PrintTo(const Script& script, std::ostream* out) { *out << script.name; }

// Holds only while the parent is collapsed. Once it is expanded, row 1 is item 110 and the leaves
// move down by two.
int64_t idOfRow(int64_t row) { return row == 0 ? 100 : 100 + row; }

// Both halves of a script live here: run() turns a step into pointer and key input, and expected()
// builds the body the host should read for it. Both rely on the same row height and press
// position.
class TreePointer : public TreeTest {
 protected:
  // The row's item state, found by its id among the tree's descendants.
  TreeItemImpl* row(int64_t id) { return stateOf<TreeItemImpl>(id); }
  // The row box's top-left corner in the scene.
  tk::Offset rowOrigin(int64_t id) {
    // An unbuilt row gives the zero offset, which looks just like a row in the corner of the
    // scene. The tests therefore assert that the row exists before they use its place.
    TreeItemImpl* r = row(id);
    if (r == nullptr) return {};
    const auto* box = dynamic_cast<const tk::RenderBox*>(r->context().renderObject());
    return box != nullptr ? box->getTransformTo(nullptr).mapPoint(tk::Offset{}) : tk::Offset{};
  }
  // The vertical middle of the row: row 2 gives (2 + 0.5) * 20 = 50. This is right only for a tree
  // at the scene's origin, unscrolled, without a header and with rows of 20; other tests start
  // from rowOrigin().
  static tk::Offset rowPoint(int64_t row, double x = kPressX) {
    return {x, (static_cast<double>(row) + 0.5) * kRowHeight};
  }

  void holdKey(tk::LogicalKeyboardKey logical, tk::PhysicalKeyboardKey physical, bool down) {
    tk::KeyEvent e;
    e.type = down ? tk::KeyEventType::down : tk::KeyEventType::up;
    e.logicalKey = logical;
    e.physicalKey = physical;
    e.timeStamp = engine_.loop().nowMicros();
    // The keyboard is one shared instance, so a key sent down here stays held until its up event
    // is sent.
    tk::HardwareKeyboard::instance().handleKeyEvent(e);
  }
  // The key goes down before body runs and up after it, so a click inside has the modifier for
  // both its press and its release. Without the up event the modifier would leak into later
  // clicks.
  void withKey(tk::LogicalKeyboardKey logical, tk::PhysicalKeyboardKey physical, const std::function<void()>& body) {
    holdKey(logical, physical, true);
    body();
    holdKey(logical, physical, false);
  }

  // The scene x of the middle of the row's expander and of its check box.
  double expanderX(int64_t id) {
    // Dereferences the row without a check, so the row must be built. The facts are offsets from
    // the row's left edge, hence the row's scene x is added to their middle.
    const TreeRowFacts& facts = row(id)->rowFacts();
    return rowOrigin(id).dx + (facts.expanderStart + facts.expanderEnd) / 2;
  }
  double checkboxX(int64_t id) {
    const TreeRowFacts& facts = row(id)->rowFacts();
    // The 8 px gap after the expander, then the check box's 18 px slot.
    return rowOrigin(id).dx + facts.expanderEnd + 8 + 9;
  }

  // Presses, moves down in four steps of 10 px and releases at the last point: from row 2 the
  // pointer goes from y 50 through 60, 70 and 80 to 90, the middle of row 4.
  void drag(tk::Offset at) {
    press(at);
    for (int dy = 10; dy <= 40; dy += 10) moveTo({at.dx, at.dy + dy});
    release({at.dx, at.dy + 40});
  }

  // The expander and check box acts keep the row's middle y and replace only x, which they measure
  // from the built row.
  void run(const Step& step) {
    const tk::Offset at = rowPoint(step.row);
    switch (step.act) {
      case Act::click: click(at); break;
      case Act::ctrlClick:
        withKey(tk::LogicalKeyboardKey::controlLeft, tk::PhysicalKeyboardKey::controlLeft, [&] { click(at); });
        break;
      case Act::shiftClick:
        withKey(tk::LogicalKeyboardKey::shiftLeft, tk::PhysicalKeyboardKey::shiftLeft, [&] { click(at); });
        break;
      case Act::rightClick: click(at, tk::kSecondaryButton); break;
      case Act::press: press(at); break;
      case Act::release: release(at); break;
      case Act::drag: drag(at); break;
      case Act::ctrlDrag:
        withKey(tk::LogicalKeyboardKey::controlLeft, tk::PhysicalKeyboardKey::controlLeft, [&] { drag(at); });
        break;
      case Act::expander: click({expanderX(idOfRow(step.row)), at.dy}); break;
      case Act::checkbox: click({checkboxX(idOfRow(step.row)), at.dy}); break;
      case Act::wait: advanceMs(step.ms); break;
    }
  }

  // Called after the steps have run, so a kind that needs geometry reads the rows as they stand at
  // the end of the script.
  testhost::Message expected(const Expect& e) {
    const int64_t id = idOfRow(e.row);
    switch (e.what) {
      case Heard::selection: return rowEvent(e.row, id, e.stateMask, e.ids);
      // The check box's event differs from a plain one by its detail of 32 and by having no state
      // mask; the 0 in the scripts is only a placeholder for the position.
      case Heard::checkSelection: return rowEvent(e.row, id, std::nullopt, e.ids, 32);
      case Heard::dragSelection: {
        // The row's event with the click of the drag's press.
        testhost::Record r;
        // Field 1858 is 1 here, where the double click bodies have 2. Field 1878 is left out, so
        // the script's stateMask is not compared.
        r.zigzag(1856, 1).zigzag(1858, 1).zigzag(1860, 0).zigzag(1866, 20).zigzag(1867, e.row).zigzag(1869, id);
        r.raw(1875, intsValue(e.ids)).zigzag(1884, 100).zigzag(1885, 0).zigzag(1887, 0);
        return r.bytes();
      }
      // The mask is fixed to the first button, whatever the script says: the 0 in the scripts'
      // defaultSelection entries is not what the host reads.
      case Heard::defaultSelection: return rowEvent(e.row, id, kButton1, e.ids);
      case Heard::expand:
      // Both kinds have the same body, without ids or mask; only the channel tells an expansion
      // from a collapse.
      case Heard::collapse: return rowEvent(e.row, id, std::nullopt, std::nullopt);
      case Heard::menuDetect:
        // The pointer's place in the tree, not in the row: a right click on row 3 gives 150 and 3
        // * 20 + 10 = 70.
        return testhost::Record().zigzag(1885, std::llround(kPressX)).zigzag(1887, e.row * 20 + 10).bytes();
      // The body is not compared. The test blanks it on the received side too, so only the event's
      // presence and its place in the order count.
      case Heard::dragDetect: return {};
      case Heard::controlDoubleClick:
        // The tree's own double click at the pointer, as every control sends it.
        return testhost::Record()
            .zigzag(1856, 1)
            .zigzag(1858, 2)
            .zigzag(1878, 0)
            .zigzag(1885, std::llround(kPressX))
            .zigzag(1887, e.row * 20 + 10)
            .bytes();
      case Heard::startEditing: {
        // x in the row, y in the tree: the row's top plus the press's y in it.
        const tk::Offset origin = rowOrigin(id);
        // Field 1867 holds the item's id here, not the row's index as in rowEvent(): 102 for row
        // 2. The x is reduced by the row's left edge, while y stays relative to the tree, 50 for
        // that row.
        return testhost::Record()
            .zigzag(1856, 1)
            .zigzag(1858, 2)
            .zigzag(1860, 0)
            .zigzag(1866, 20)
            .zigzag(1867, id)
            .zigzag(1869, id)
            .zigzag(1884, 100)
            .zigzag(1885, std::llround(kPressX - origin.dx))
            .zigzag(1887, e.row * 20 + 10)
            .bytes();
      }
    }
    return {};
  }
  // Several kinds share a channel: three of them arrive as Selection and two as MouseDoubleClick.
  // Within such a channel only the bodies tell them apart.
  static int64_t channelOf(Heard what) {
    switch (what) {
      case Heard::selection:
      case Heard::checkSelection:
      case Heard::dragSelection: return kSelection;
      case Heard::defaultSelection: return kDefault;
      case Heard::startEditing:
      case Heard::controlDoubleClick: return kDouble;
      case Heard::expand: return kExpand;
      case Heard::collapse: return kCollapse;
      case Heard::menuDetect: return kMenuDetect;
      case Heard::dragDetect: return kDragDetect;
    }
    return 0;
  }
  std::vector<int64_t> selectedIds() {
    std::vector<int64_t> ids;
    // An absent selection and an empty one both give an empty list. A null entry becomes -1, so it
    // shows up in the comparison instead of shortening the list.
    if (model().selection)
      for (const auto& item : *model().selection) ids.push_back(item ? item->id : -1);
    return ids;
  }
};

class TreePointerScripts : public TreePointer, public ::testing::WithParamInterface<Script> {};

TEST_P(TreePointerScripts, AsTheHostHearsThem) {
  const Script& script = GetParam();
  TreeShape s;
  s.style = script.style;
  s.items = fiveRows();
  s.selection = script.selection;
  s.dragSource = script.dragSource;
  s.expandListened = script.expandListened;
  showTree(s);
  // Stops here if the rows are missing, because the expander and check box steps would dereference
  // a null row.
  ASSERT_NE(row(101), nullptr) << "the rows are not built";
  // Set after the tree is shown, so that messages from building it do not count as answers to the
  // steps.
  markHeard();
  // Steps follow each other at once unless one waits; then the host's
  // answers and the drag's time-outs run out.
  for (const Step& step : script.steps) run(step);
  advanceMs(500);
  // Channel and body are kept as pairs in one list, so the order of events across channels is
  // checked as well, such as a Selection before its DragDetect.
  std::vector<std::pair<int64_t, testhost::Message>> want, got;
  for (const Expect& e : script.heard) {
    const int64_t channel = channelOf(e.what);
    want.emplace_back(channel, e.what == Heard::dragDetect ? testhost::Message{} : expected(e));
  }
  // Only these seven channels are compared; a script says nothing about others, such as the plain
  // mouse down.
  for (const auto& f : heardSince({kSelection, kDefault, kDouble, kMenuDetect, kExpand, kCollapse, kDragDetect}))
    got.emplace_back(f.channel, f.channel == kDragDetect ? testhost::Message{} : f.body);
  EXPECT_EQ(got, want);
  // The events alone do not show what the tree kept, so the selection in the model is checked
  // separately.
  EXPECT_EQ(selectedIds(), script.selectedAfter);
}

constexpr int64_t kMulti = swt::kTreeMulti, kCheck = swt::kTreeCheck;
using Ids = std::vector<int64_t>;

// Each entry gives name, style, selection, steps, events, selection afterwards, then the two
// optional flags. Names become test names, so they must be unique and free of spaces. In
// ARowToggledOutByItsPressIsSelectedForItsDrag, 101 and 103 are selected; the Ctrl press takes 103
// out and reports {101}. When the drag begins, row 3 becomes the only selected one, so a second
// Selection with {103} must come before DragDetect.
INSTANTIATE_TEST_SUITE_P(
    Scripts, TreePointerScripts,
    ::testing::Values(
        Script{"ClickOnAnUnselectedRow",
               0,
               std::nullopt,
               {{Act::click, 2}},
               {{Heard::selection, 2, kButton1, {102}}},
               {102}},
        Script{"ClickOnTheOnlySelectedRow",
               0,
               Ids{102},
               {{Act::click, 2}},
               {{Heard::selection, 2, kButton1, {102}}, {Heard::startEditing, 2}},
               {102}},
        Script{"SecondClickWithinTheDoubleClickTime",
               0,
               std::nullopt,
               {{Act::click, 2}, {Act::wait, 0, 100}, {Act::click, 2}},
               {{Heard::selection, 2, kButton1, {102}},
                {Heard::controlDoubleClick, 2},
                {Heard::startEditing, 2},
                {Heard::defaultSelection, 2, 0, {102}}},
               {102}},
        Script{"ThirdClickIsASingleOneAgain",
               0,
               std::nullopt,
               {{Act::click, 3}, {Act::wait, 0, 100}, {Act::click, 3}, {Act::wait, 0, 100}, {Act::click, 3}},
               {{Heard::selection, 3, kButton1, {103}},
                {Heard::controlDoubleClick, 3},
                {Heard::startEditing, 3},
                {Heard::defaultSelection, 3, 0, {103}},
                {Heard::selection, 3, kButton1, {103}},
                {Heard::startEditing, 3}},
               {103}},
        Script{"ClicksOnTwoRowsAreNoDoubleClick",
               0,
               std::nullopt,
               {{Act::click, 1}, {Act::wait, 0, 100}, {Act::click, 2}},
               {{Heard::selection, 1, kButton1, {101}}, {Heard::selection, 2, kButton1, {102}}},
               {102}},
        Script{"APressInAMultiSelectionWaitsForTheTap",
               kMulti,
               Ids{101, 102, 103},
               {{Act::press, 2}},
               {},
               {101, 102, 103}},
        Script{"TheTapThenSelectsThatRow",
               kMulti,
               Ids{101, 102, 103},
               {{Act::press, 2}, {Act::release, 2}},
               {{Heard::selection, 2, kButton1, {102}}},
               {102}},
        Script{"ADragKeepsTheMultiSelection",
               kMulti,
               Ids{101, 102, 103},
               {{Act::drag, 2}},
               {{Heard::dragDetect, 2}},
               {101, 102, 103},
               true},
        Script{"ADragOfAnUnselectedRowSelectsItFirst",
               kMulti,
               Ids{101},
               {{Act::drag, 3}},
               {{Heard::selection, 3, kButton1, {103}}, {Heard::dragDetect, 3}},
               {103},
               true},
        Script{"ACtrlClickAfterADragOfTheMultiSelectionOnlyToggles",
               kMulti,
               Ids{101, 102, 103},
               {{Act::drag, 2}, {Act::wait, 0, 500}, {Act::ctrlClick, 2}},
               {{Heard::dragDetect, 2}, {Heard::selection, 2, kCtrl | kButton1, {101, 103}}, {Heard::startEditing, 2}},
               {101, 103}},
        Script{"ARowToggledOutByItsPressIsSelectedForItsDrag",
               kMulti,
               Ids{101, 103},
               {{Act::ctrlDrag, 3}},
               {{Heard::selection, 3, kCtrl | kButton1, {101}},
                {Heard::startEditing, 3},
                {Heard::dragSelection, 3, 0, {103}},
                {Heard::dragDetect, 3}},
               {103},
               true},
        Script{"CtrlClickTogglesARowIn",
               kMulti,
               Ids{101},
               {{Act::ctrlClick, 3}},
               {{Heard::selection, 3, kCtrl | kButton1, {101, 103}}},
               {101, 103}},
        Script{"CtrlClickTogglesASelectedRowOut",
               kMulti,
               Ids{101, 103},
               {{Act::ctrlClick, 1}},
               {{Heard::selection, 1, kCtrl | kButton1, {103}}, {Heard::startEditing, 1}},
               {103}},
        Script{"ShiftClickSelectsTheRangeFromTheAnchor",
               kMulti,
               std::nullopt,
               {{Act::click, 2}, {Act::shiftClick, 4}},
               {{Heard::selection, 2, kButton1, {102}}, {Heard::selection, 4, kShift | kButton1, {102, 103, 104}}},
               {102, 103, 104}},
        Script{
            "TheExpanderExpandsAndKeepsTheSelection", 0, Ids{102}, {{Act::expander, 0}}, {{Heard::expand, 0}}, {102}},
        Script{"TheExpanderOfAnExpandedRowCollapses",
               0,
               Ids{102},
               {{Act::expander, 0}, {Act::wait, 0, 400}, {Act::expander, 0}},
               {{Heard::expand, 0}, {Heard::collapse, 0}},
               {102}},
        Script{"AnExpandTheHostListensForIsAskedOnce",
               0,
               std::nullopt,
               {{Act::expander, 0}, {Act::wait, 0, 400}, {Act::expander, 0}},
               {{Heard::expand, 0}},
               {},
               std::nullopt,
               true},
        Script{"TheExpanderOfALeafIsNoExpander",
               0,
               std::nullopt,
               {{Act::expander, 1}},
               {{Heard::selection, 1, kButton1, {101}}},
               {101}},
        Script{"ACheckBoxClickOnAnUnselectedRowIsOneSelection",
               kCheck,
               Ids{101},
               {{Act::checkbox, 2}},
               {{Heard::checkSelection, 2, 0, {102}}},
               {102}},
        Script{"ACheckBoxClickIsOneSelection",
               kCheck,
               Ids{102},
               {{Act::checkbox, 2}},
               {{Heard::checkSelection, 2, 0, {102}}},
               {102}},
        Script{"ARightClickSelectsBeforeTheMenuDetect",
               0,
               Ids{101},
               {{Act::rightClick, 3}},
               {{Heard::selection, 3, kButton3, {103}}, {Heard::menuDetect, 3}},
               {103}},
        Script{"ARightClickOnASelectedRowKeepsTheSelection",
               kMulti,
               Ids{101, 103},
               {{Act::rightClick, 3}},
               {{Heard::menuDetect, 3}},
               {101, 103}}),
    [](const ::testing::TestParamInfo<Script>& info) { return std::string(info.param.name); });

// With a listening host the click changes only the waiting state: item 100 is marked as awaiting
// an answer and stays collapsed in the model.
TEST_F(TreePointer, TheSpinnerShowsUntilTheHostExpands) {
  TreeShape s;
  s.items = fiveRows();
  s.expandListened = true;
  showTree(s);
  ASSERT_NE(row(100), nullptr);
  click({expanderX(100), rowPoint(0).dy});
  EXPECT_TRUE(tree()->isExpandAwaitingJava(100));
  EXPECT_FALSE(model().items && (*model().items)[0]->expanded == true) << "the host expands it";
  // Plays the host's answer; the waiting state must end with it.
  expandItem(100, true);
  EXPECT_FALSE(tree()->isExpandAwaitingJava(100));
}

// On some platforms a Ctrl click counts as a secondary click. Here it must reach the tree as one
// mouse down, toggle row 2 in and open no menu.
TEST_F(TreePointer, CtrlClickIsNeitherSwallowedNorAMenuClick) {
  TreeShape s;
  s.style = swt::kTreeMulti;
  s.items = fiveRows();
  showTree(s);
  ASSERT_NE(row(102), nullptr);
  markHeard();
  withKey(tk::LogicalKeyboardKey::controlLeft, tk::PhysicalKeyboardKey::controlLeft, [&] { click(rowPoint(2)); });
  // Gives a late menu event time to arrive, so that its absence below means something.
  advanceMs(500);
  EXPECT_EQ(heardSince({channel::kMouseMouseDown}).size(), 1u);
  EXPECT_TRUE(heardSince({kMenuDetect, kMenuShow}).empty());
  EXPECT_EQ(selectedIds(), (Ids{102}));
}

TEST_F(TreePointer, ADisabledTreeTakesNoRowPress) {
  TreeShape s;
  s.enabled = false;
  s.items = fiveRows();
  showTree(s);
  ASSERT_NE(row(102), nullptr);
  markHeard();
  click(rowPoint(2));
  advanceMs(400);
  // Had the first click got through, row 2 would now be selected and this one would be heard as a
  // start-editing double click, so two clicks cover more of the listed channels than one.
  click(rowPoint(2));
  EXPECT_TRUE(heardSince({kSelection, kDefault, kDouble, kExpand}).empty());
}

// A secondary press the tree's own menu detection does not answer (on the
// row's check box, which takes the press as a control of its own) opens
// the tree's menu at its release, unless the pointer moved too far.
struct MenuRelease {
  // Pixels the pointer travels straight down between press and release.
  double moved;
  bool opens;
};
void PrintTo(const MenuRelease& c, std::ostream* out) { *out << c.moved << " px"; }

class TreeMenuRelease : public TreePointer, public ::testing::WithParamInterface<MenuRelease> {};

TEST_P(TreeMenuRelease, OpensTheMenuOnlyNearItsPress) {
  TreeShape s;
  s.style = swt::kTreeCheck;
  s.items = fiveRows();
  std::vector<SceneModel> scene{{type::kTree, kTreeId, treeFields(s)}};
  // Must be the id of the menu added to the scene below, which is why this test builds its scene
  // by hand instead of calling showTree().
  scene[0].fields.field(1165).ref(kMenuId);  // the tree's pop-up menu
  RecordBytes menu;
  // The list of items is written with its length plus one, as in intsValue(), so 2 announces the
  // single reference that follows.
  menu.field(3264).byte(1).field(3265).varint(2).ref(kMenuItemId).field(6208).zigzag(8);
  RecordBytes item;
  item.field(2881).string("Open").field(3329).byte(1);
  scene.push_back({type::kMenu, kMenuId, menu, false});
  scene.push_back({type::kMenuItem, kMenuItemId, item, false});
  shape_ = s;
  showScene(scene);
  ASSERT_NE(row(102), nullptr);
  markHeard();
  const tk::Offset at{checkboxX(102), rowPoint(2).dy};
  press(at, tk::kSecondaryButton);
  // The distance decides, not the row under the pointer: pressed at y 50, a move of 18 ends at 68,
  // already on row 3, and still opens the menu, while 19 ends at 69 and does not.
  moveTo({at.dx, at.dy + GetParam().moved}, tk::kSecondaryButton);
  release({at.dx, at.dy + GetParam().moved});
  advanceMs(500);
  EXPECT_EQ(heardSince({kMenuShow}).size(), GetParam().opens ? 1u : 0u);
  // The check box's own control reports its press; the tree's menu detection never saw it.
  for (const auto& f : heardSince({kMenuDetect})) EXPECT_NE(f.type, type::kTree);
}

// 18 and 19 stand on either side of the limit, so a change of one pixel in the allowed distance
// fails a case.
INSTANTIATE_TEST_SUITE_P(Releases, TreeMenuRelease,
                         ::testing::Values(MenuRelease{10, true}, MenuRelease{18, true}, MenuRelease{19, false}));

// The first secondary click goes to the check box and the second to the empty space below the
// rows. Row 2 must not be remembered from the first and selected by the second.
TEST_F(TreePointer, AMenuPressTheTreeNeverSawSelectsNothingAtItsNextOne) {
  TreeShape s;
  s.style = swt::kTreeCheck;
  s.items = fiveRows();
  showTree(s);
  ASSERT_NE(row(102), nullptr);
  markHeard();
  click({checkboxX(102), rowPoint(2).dy}, tk::kSecondaryButton);
  // Below the rows: the tree's own menu detection, with no row under the pointer.
  click({kPressX, 150}, tk::kSecondaryButton);
  advanceMs(500);
  EXPECT_TRUE(heardSince({kSelection}).empty());
  EXPECT_EQ(selectedIds(), Ids{});
  // The last MenuDetect belongs to the second click and comes from the tree, which shows that its
  // detection did run and still selected no row.
  EXPECT_EQ(heardSince({kMenuDetect}).back().type, type::kTree);
}

TEST_F(TreePointer, ADraggedRowCarriesTheTreeAndItsItem) {
  TreeShape s;
  s.items = fiveRows();
  s.dragSource = true;
  showTree(s);
  ASSERT_NE(row(102), nullptr);
  press(rowPoint(2));
  // One move of 30 px with the button held is enough to begin the drag; the pointer is then at y
  // 80.
  moveTo({kPressX, rowPoint(2).dy + 30});
  advanceMs(450);  // the host never answered DragDetect: the drag shows
  // The payload names the tree first and the dragged item second, so a drop target can tell both.
  EXPECT_EQ(DragSession::instance().shown(), (DndDragPayload{kTreeId, 102}));
  release({kPressX, rowPoint(2).dy + 30});
  advanceMs(100);
  // The session is a shared instance, so a drag left running here would reach into later tests.
  EXPECT_FALSE(DragSession::instance().dragging());
}

// The start-editing y is in the tree: the header's height when it shows
// over columns, plus the row's top, plus the press's y in the row.
class TreeStartEditing : public TreePointer, public ::testing::WithParamInterface<bool> {};

TEST_P(TreeStartEditing, CountsTheHeaderOnlyWhenItShows) {
  const bool header = GetParam();
  TreeShape s;
  s.columnWidths = {120, 80};
  s.headerVisible = header;
  s.items = fiveRows();
  // Row 1 is selected beforehand, because a single click starts editing only on a row that is
  // already selected.
  s.selection = Ids{101};
  showTree(s);
  ASSERT_NE(row(101), nullptr);
  ASSERT_TRUE(tree()->theme());
  const tk::Offset origin = rowOrigin(101);
  markHeard();
  // The origin is in the scene and already includes a visible header, so the press lands 7 px into
  // row 1 in both cases.
  click({origin.dx + 150, origin.dy + 7});
  advanceMs(500);
  const auto edits = heardSince({kDouble});
  // A single click sends no double click of the tree's own, so the one message here is the
  // start-editing one.
  ASSERT_EQ(edits.size(), 1u);
  const double headerHeight = header ? tree()->theme()->headerHeightWithCols : 0;
  // Without a header y is 0 + 20 + 7 = 27: row 1 starts at 20 and the press is 7 px into it. With
  // one, the theme's header height comes on top. The x stays 150, as it is counted from the row's
  // left edge.
  const testhost::Message want = testhost::Record()
                                     .zigzag(1856, 1)
                                     .zigzag(1858, 2)
                                     .zigzag(1860, 0)
                                     .zigzag(1866, 20)
                                     .zigzag(1867, 101)
                                     .zigzag(1869, 101)
                                     .zigzag(1884, 100)
                                     .zigzag(1885, 150)
                                     .zigzag(1887, std::llround(headerHeight + 20 + 7))
                                     .bytes();
  EXPECT_EQ(edits[0].body, want);
}

INSTANTIATE_TEST_SUITE_P(Header, TreeStartEditing, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Shown" : "Hidden"); });

TEST_F(TreePointer, HoverWaitsWhileAButtonIsHeldAndLeavingClearsIt) {
  TreeShape s;
  s.items = fiveRows();
  showTree(s);
  ASSERT_NE(row(101), nullptr);
  ASSERT_NE(row(102), nullptr);
  pointer(tk::PointerEventType::hover, rowPoint(1));
  EXPECT_TRUE(row(101)->hovered());
  // A press on row 1 dragged onto row 2: row 2 takes no hover while held.
  pointer(tk::PointerEventType::down, rowPoint(1), tk::kPrimaryButton);
  moveTo(rowPoint(2));
  // The pressed row loses its hover once the pointer leaves it, and the row now under the pointer
  // gains none until the button is up.
  EXPECT_FALSE(row(101)->hovered());
  EXPECT_FALSE(row(102)->hovered());
  release(rowPoint(2));
  // One pixel beside the release point, so this hover is a real move.
  pointer(tk::PointerEventType::hover, {kPressX + 1, rowPoint(2).dy});
  EXPECT_TRUE(row(102)->hovered());
  // The five rows end at y 100, so 190 is inside the tree but over no row.
  pointer(tk::PointerEventType::hover, {kPressX, 190});
  EXPECT_FALSE(row(102)->hovered());
}

TEST_F(TreePointer, AnOwnerDrawnRowIsPaintedByTheHostWithTheSelectionColour) {
  TreeShape s;
  TreeNode painted = TreeNode::leaf(101);
  s.items = {painted, TreeNode::leaf(102)};
  s.selection = Ids{101};
  showTree(s);
  ASSERT_NE(row(101), nullptr);
  RecordBytes f;
  // The list again has its length plus one in front: 2, then the single index 0.
  f.field(6156).varint(2).zigzag(0);  // paintedTexts [0]
  markHeard();
  // Only item 101 is changed, so 102 stays an ordinary row and a single paint request is expected
  // below.
  changeItem(101, f);
  pump();
  const OwnerDrawnRowOverlay* overlay = nullptr;
  // The visitor returns false once the overlay is found, which ends the walk; the first match is
  // the one that is checked.
  view_->rootElement().visitDescendants([&](tk::Element& e) {
    if (auto* o = dynamic_cast<const OwnerDrawnRowOverlay*>(e.widgetPtr().get())) overlay = o;
    return overlay == nullptr;
  });
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->row.rowId, 101);
  EXPECT_EQ(overlay->row.hostRowColor, 0xFF3399FFu);
  // The PaintItem carries the row colour over the tree's ground, opaque.
  EXPECT_EQ(overlay->row.rowColor >> 24, 0xFFu);
  EXPECT_EQ(overlay->row.rowColor, row(101)->rowGround());
  const auto requests = heardSince({channel::kPaintItemPaintItem});
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].id, kTreeId);
  // The request is addressed to the tree and names the item in its body: the row's id, then the
  // colour without its alpha. The mask keeps the low 24 bits, so 0xFF112233 would be sent as
  // 0x112233.
  EXPECT_EQ(requests[0].body, testhost::Record().raw(1875, intsValue({101, overlay->row.rowColor & 0xFFFFFF})).bytes());
}

// ---- the hovered row in every look ----

class TreeHoverGoldens : public TreePointer, public ::testing::WithParamInterface<SceneLook> {
 protected:
  // Set in the constructor, so the wrapper is in place before the test body shows its scene.
  TreeHoverGoldens() {
    sceneAround = [](tk::WidgetPtr scene) { return tk::make<tk::Overlay>(std::move(scene)); };
  }
};

TEST_P(TreeHoverGoldens, AHoveredRowUnderASelectedOneAndItsParent) {
  TreeShape s;
  s.width = 220;
  s.height = 110;
  // Without the fixed height the rows need not be 20 px high, so the pointer is placed from
  // rowOrigin() and not from rowPoint().
  s.ownerDrawItemHeight.reset();
  TreeNode parent = TreeNode::parent(100, TreeNode::leaves(110, 2), true);
  parent.text = "Documents";
  parent.children[0].text = "letter.txt";
  parent.children[1].text = "notes.md";
  s.items = {parent};
  s.selection = Ids{110};
  shape_ = s;
  showScene({{type::kTree, kTreeId, treeFields(s)}}, GetParam());
  // The parent is expanded here: 100 is row 0, the selected 110 row 1 and the hovered 111 row 2,
  // which puts the hover directly under the selection.
  ASSERT_NE(row(111), nullptr);
  const tk::Offset origin = rowOrigin(111);
  pointer(tk::PointerEventType::hover, {origin.dx + 60, origin.dy + 10});
  ASSERT_TRUE(row(111)->hovered());
  // Lets running colour blends finish; otherwise the picture could catch the hover colour halfway
  // and differ from the golden.
  settleBlends();
  expectGolden("tree_hovered_row_" + GetParam().name());
}

KESTREL_IN_EVERY_LOOK(TreeHoverGoldens);

}  // namespace
}  // namespace kestrel::testing
