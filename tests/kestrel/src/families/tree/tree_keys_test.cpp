// The tree's keyboard end to end: keys go through the toolkit's keyboard to
// the focused tree, and the host hears the selection, expansion and default
// events. Each script presses keys on one small tree and checks, after every
// key, the model's selection, what the host heard and whether the key went
// on to the host as a KeyDown (a key the tree takes goes no further).
#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/kestrel/src/families/tree/tree_fixture.h"

namespace kestrel::testing {
namespace {

using Key = tk::LogicalKeyboardKey;
using Physical = tk::PhysicalKeyboardKey;

constexpr int64_t kSelection = channel::kSelectionSelection;
constexpr int64_t kDefault = channel::kSelectionDefaultSelection;
constexpr int64_t kExpand = channel::kTreeExpand;
constexpr int64_t kCollapse = channel::kTreeCollapse;
// The two modifier bits are joined with | in the state mask, so Shift and Ctrl together give
// 0x60000.
constexpr int64_t kShift = 0x20000;
constexpr int64_t kCtrl = 0x40000;
// The detail of the second of the two selection events that Space sends in a check tree; the first
// has detail 0.
constexpr int64_t kCheckDetail = 32;
constexpr int64_t kNoTypeAhead = 0x400;

//   100 apple (expanded)      row 0
//     101 banana              row 1
//     102 berry               row 2
//   103 cherry (collapsed)    row 3
//     104 date (collapsed)
//       107 elder
//   105 bread                 row 4
//   108 "" with texts "", fig row 5
std::vector<TreeNode> fruitTree() {
  auto named = [](int64_t id, std::string text) {
    TreeNode n = TreeNode::leaf(id);
    n.text = std::move(text);
    return n;
  };
  // "Berry" has a capital, so the scripts that type a small b also show that type-ahead ignores
  // case.
  TreeNode apple = TreeNode::parent(100, {named(101, "banana"), named(102, "Berry")});
  apple.text = "apple";
  // Collapsed, but with its child already sent, so it can open without the host bringing anything.
  // The keypad star relies on this to open 103 and 104 in one go.
  TreeNode date = TreeNode::parent(104, {named(107, "elder")}, false);
  date.text = "date";
  TreeNode cherry = TreeNode::parent(103, {date}, false);
  cherry.text = "cherry";
  // The text is set and empty, not absent, since an absent one would go out as "item108".
  // Type-ahead then has only "fig", the second of the column texts, to match.
  TreeNode fig = named(108, "");
  fig.texts = {"", "fig"};
  return {apple, cherry, named(105, "bread"), fig};
}

// A key as the user presses it: modifiers held around it, held long enough
// to repeat, or typed after a pause.
struct Press {
  // The defaults are the down arrow, which is why down() can return an empty Press.
  Key key = Key::arrowDown;
  Physical physical = Physical::arrowDown;
  std::optional<std::u16string> character;
  bool ctrl = false;
  bool shift = false;
  // Sends a single repeat between the key's down and up.
  bool held = false;
  // Matters to type-ahead, which gathers typed keys for a time. After c, an a typed 1100 ms later
  // starts afresh and finds apple; a b typed 900 ms after that makes "ab", which matches nothing.
  int pauseMs = 0;
};

Press down() { return {}; }
Press up() { return {Key::arrowUp, Physical::arrowUp}; }
Press left() { return {Key::arrowLeft, Physical::arrowLeft}; }
Press right() { return {Key::arrowRight, Physical::arrowRight}; }
Press home() { return {Key::home, Physical::home}; }
Press end() { return {Key::end, Physical::end}; }
Press space() { return {Key::space, Physical::space, u" "}; }
Press enter() { return {Key::enter, Physical::enter, u"\r"}; }
Press numpad(Key key, Physical physical, std::u16string character) { return {key, physical, character}; }
// Takes a copy and returns it, so the wrappers nest: withCtrl(shifted(end())) holds both
// modifiers.
Press shifted(Press p) {
  p.shift = true;
  return p;
}
Press withCtrl(Press p) {
  p.ctrl = true;
  return p;
}
Press typed(char c, int pauseMs = 0) {
  // Letters and the full stop: enough for these scripts.
  const Key key = c == '.' ? Key::period : Key(static_cast<uint64_t>(c));
  // Counts on from the A key's USB code, where the letters follow one another: c is A plus 2. This
  // holds for a to z only, so c must be a small letter or the full stop.
  const Physical physical = c == '.' ? Physical::period : Physical(Physical::keyA.usbHidUsage() + (c - 'a'));
  return {key, physical, std::u16string(1, static_cast<char16_t>(c)), false, false, false, pauseMs};
}

// A message the host hears on a channel.
struct Sent {
  int64_t channel;
  testhost::Message body;
  // Compares the channel and the body byte for byte, so an extra, absent or reordered field in an
  // event fails the step.
  bool operator==(const Sent&) const = default;
};

void PrintTo(const Sent& sent, std::ostream* out) {
  *out << "{" << sent.channel << ":";
  // Printed as numbers, since a uint8_t would otherwise go to the stream as a character.
  for (const uint8_t b : sent.body) *out << " " << int(b);
  *out << "}";
}

// A list is its length plus one and then the values: {100, 101} becomes 3 followed by 100 and 101
// in zigzag form. The bytes go into an event as they are, through raw().
std::vector<uint8_t> intsValue(const std::vector<int64_t>& values) {
  RecordBytes r;
  r.varint(values.size() + 1);
  for (const int64_t v : values) r.zigzag(v);
  return r.out;
}

// The default event of the item at the visible row, as the tree's events carry it.
testhost::Record itemEvent(int64_t row, int64_t item, int64_t detail = 0) {
  // Stops after the item so that a caller can add the selection (1875) and the state mask (1878)
  // in ascending tag order before rest() closes the event. The 20 is the row height the fixture
  // sets.
  return testhost::Record().zigzag(1860, detail).zigzag(1866, 20).zigzag(1867, row).zigzag(1869, item);
}
// Adds the fields that end each of these events: width 100, then x and y, both 0.
testhost::Message rest(testhost::Record r) { return r.zigzag(1884, 100).zigzag(1885, 0).zigzag(1887, 0).bytes(); }

// Selection by a key: the modifiers as the state mask, the new selection's ids.
Sent selected(int64_t row, int64_t item, const std::vector<int64_t>& selection, int64_t mask = 0) {
  // The mask is written even when it is 0, unlike in spaced(), which leaves the field out. As
  // bodies are compared by their bytes, the two are not interchangeable.
  return {kSelection, rest(itemEvent(row, item).raw(1875, intsValue(selection)).zigzag(1878, mask))};
}
// Space in a CHECK tree: no state mask.
Sent spaced(int64_t row, int64_t item, const std::vector<int64_t>& selection, int64_t detail) {
  return {kSelection, rest(itemEvent(row, item, detail).raw(1875, intsValue(selection)))};
}
// Used for expand, collapse and default selection, which carry neither a selection nor a state
// mask.
Sent plain(int64_t channel, int64_t row, int64_t item) { return {channel, rest(itemEvent(row, item))}; }

// Declared ahead because a Step's host function takes a TreeKeys, while TreeKeys itself is
// parameterised by a Script made of Steps.
class TreeKeys;

// One key and what must hold after it. What a step leaves out is still a claim for sent (nothing
// was heard) and handled (the tree took the key), but expanded and checked look only at the items
// listed.
struct Step {
  Press press;
  // The order counts, because the next key starts from the last item. Once Ctrl and Up has taken
  // 101 out of {100, 101, 102}, the last one left is 102, so Shift and Down goes to 103; the range
  // runs from the anchor 101 and gives 101, 102, 103.
  std::vector<int64_t> selection;  // the model's, after the key
  std::vector<Sent> sent;          // on 88, 86, 105 and 106
  bool handled = true;             // no KeyDown reached the host
  std::map<int64_t, bool> expanded;
  std::map<int64_t, bool> checked;
  // A host change applied before the key.
  std::function<void(TreeKeys&)> host;
};

// The scripts below name these members in braces, and C++ wants such names in the order of
// declaration. A member moved here has to move in the scripts too.
struct Script {
  const char* name;
  int64_t style = 0;
  // With several ids the last one is the current item: for {100, 103}, Enter reports 103. Without
  // a value the field is not sent.
  std::optional<std::vector<int64_t>> selection;  // the host's, at the start
  std::vector<Step> steps;
  std::optional<bool> expandListened;
  // Without a value the field is absent, which is a third case beside true and false: the tree
  // then leaves every key to the host.
  std::optional<bool> enabled = true;
};

// Lets a failing test show the script's name in place of a dump of its bytes.
void PrintTo(const Script& script, std::ostream* out) { *out << script.name; }

// Plays a Script on the fruit tree. type() presses a key with its modifiers in one go; the script
// test calls holdModifiers() and pressKey() itself, because it has to mark and check between them.
class TreeKeys : public TreeTest, public ::testing::WithParamInterface<Script> {
 public:
  // Public because the host functions in the scripts stand outside the class, where the fixture's
  // protected expandItem() cannot be called.
  void hostExpands(int64_t id, bool expanded) { expandItem(id, expanded); }

 protected:
  void dispatch(tk::KeyEventType type, Key key, Physical physical, std::optional<std::u16string> character = {}) {
    tk::KeyEvent e;
    e.type = type;
    e.logicalKey = key;
    e.physicalKey = physical;
    // A key going up types nothing, so it carries no character.
    if (type != tk::KeyEventType::up) e.character = std::move(character);
    // Stamped from the engine's loop and not from the machine's clock, so the scripts do not
    // depend on how fast the test runs.
    e.timeStamp = engine_.loop().nowMicros();
    tk::HardwareKeyboard::instance().dispatchKeyEvent(e);
  }

  void settle() {
    engine_.loop().runUntilIdle();
    pump();
  }
  void holdModifiers(const Press& p, tk::KeyEventType type) {
    // Ctrl goes before Shift both when pressed and when released. With neither set, this only
    // settles.
    if (p.ctrl) dispatch(type, Key::controlLeft, Physical::controlLeft);
    if (p.shift) dispatch(type, Key::shiftLeft, Physical::shiftLeft);
    settle();
  }
  void pressKey(const Press& p) {
    dispatch(tk::KeyEventType::down, p.key, p.physical, p.character);
    if (p.held) dispatch(tk::KeyEventType::repeat, p.key, p.physical, p.character);
    // Each key is released before anything is checked, so no key is left down for the next step.
    dispatch(tk::KeyEventType::up, p.key, p.physical);
    settle();
  }

  // A key with its modifiers held around it.
  void type(const Press& p) {
    holdModifiers(p, tk::KeyEventType::down);
    pressKey(p);
    holdModifiers(p, tk::KeyEventType::up);
  }

  // Reads the ids from the model in its own order. An absent selection gives an empty list, and an
  // empty entry gives -1, which matches no item of the tree and so fails the comparison.
  std::vector<int64_t> selectionIds() {
    std::vector<int64_t> ids;
    if (model().selection)
      for (const auto& item : *model().selection) ids.push_back(item ? item->id : -1);
    return ids;
  }

  std::vector<Sent> heardEvents() {
    std::vector<Sent> out;
    // The four channels are read into one list, so a step checks the events of different kinds
    // together, and an unexpected one among them fails it too.
    for (const auto& f : heardSince({kSelection, kDefault, kExpand, kCollapse})) out.push_back({f.channel, f.body});
    return out;
  }
};

// The steps share one tree, so each starts from the selection, expansion and typed text the one
// before left behind. A failure early in a script can therefore bring further ones after it.
TEST_P(TreeKeys, FollowTheScript) {
  const Script& script = GetParam();
  TreeShape shape;
  shape.style = script.style;
  shape.items = fruitTree();
  shape.selection = script.selection;
  shape.expandListened = script.expandListened;
  shape.enabled = script.enabled;
  showTree(shape);
  tree()->focusNode().requestFocus();
  pump();
  // Without the focus the keys would pass the tree by, and each step would fail for a reason that
  // has nothing to do with it.
  ASSERT_TRUE(tree()->focusNode().hasPrimaryFocus());
  for (std::size_t i = 0; i < script.steps.size(); ++i) {
    const Step& step = script.steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    if (step.host) step.host(*this);
    if (step.press.pauseMs > 0) advanceMs(step.press.pauseMs);
    // The modifiers' own key-downs are not the tree's: they go on to the host.
    holdModifiers(step.press, tk::KeyEventType::down);
    // Set after the modifiers go down, because their own KeyDowns reach the host and would
    // otherwise make a handled key look unhandled.
    markHeard();
    pressKey(step.press);
    EXPECT_EQ(selectionIds(), step.selection);
    EXPECT_EQ(heardEvents(), step.sent);
    // Counts the repeat of a held key as well: one repeat passed on is enough to make the whole
    // press unhandled.
    EXPECT_EQ(heardSince({channel::kKeyKeyDown}).empty(), step.handled);
    // Released only after the events are read; whatever this sends lies before the next step's
    // mark.
    holdModifiers(step.press, tk::KeyEventType::up);
    // Items are looked up by id and not by row, so one hidden under a collapsed parent can be
    // checked too.
    for (const auto& [id, expanded] : step.expanded) EXPECT_EQ(tree()->findTreeItemById(id)->expanded, expanded) << id;
    for (const auto& [id, checked] : step.checked) EXPECT_EQ(tree()->findTreeItemById(id)->checked, checked) << id;
  }
}

// Lets a step say in a word that it expects no selection.
const std::vector<int64_t> none;
using Ids = std::vector<int64_t>;

// Row numbers in the events are those at the moment of the key. Once 103 is open, its child 104 is
// row 4, where 105 was before. When the host collapses 100, the rows left are 100, 103, 105 and
// 108, and the anchor 101 has none; Shift and Home then ranges from the last row to the first and
// selects all four.
INSTANTIATE_TEST_SUITE_P(
    Scripts, TreeKeys,
    ::testing::Values(
        Script{.name = "DownWithoutSelectionSelectsTheFirstRow",
               .steps = {{.press = down(), .selection = {100}, .sent = {selected(0, 100, {100})}}}},
        Script{.name = "UpOnTheFirstAndDownOnTheLastRowSendNothingButAreHandled",
               .selection = Ids{100},
               .steps = {{.press = up(), .selection = {100}},
                         {.press = end(), .selection = {108}, .sent = {selected(5, 108, {108})}},
                         {.press = down(), .selection = {108}}}},
        Script{.name = "HoldingDownMovesOneRow",
               .selection = Ids{100},
               // The repeat is not the tree's: it goes on to the host.
               .steps = {{.press =
                              [] {
                                // Down, one repeat and up. Only the first moves the selection,
                                // from 100 to 101, so a single event is expected; the repeat
                                // reaches the host, hence handled is false.
                                Press p = down();
                                p.held = true;
                                return p;
                              }(),
                          .selection = {101},
                          .sent = {selected(1, 101, {101})},
                          .handled = false}}},
        Script{.name = "MultiShiftDownTwiceSelectsThreeRowsAndKeepsTheAnchor",
               .style = swt::kTreeMulti,
               .steps =
                   {{.press = down(), .selection = {100}, .sent = {selected(0, 100, {100})}},
                    {.press = shifted(down()), .selection = {100, 101}, .sent = {selected(1, 101, {100, 101}, kShift)}},
                    {.press = shifted(down()),
                     .selection = {100, 101, 102},
                     .sent = {selected(2, 102, {100, 101, 102}, kShift)}},
                    {.press = shifted(up()), .selection = {100, 101}, .sent = {selected(1, 101, {100, 101}, kShift)}},
                    // Shift wins over Ctrl.
                    {.press = withCtrl(shifted(end())),
                     .selection = {100, 101, 102, 103, 105, 108},
                     .sent = {selected(5, 108, {100, 101, 102, 103, 105, 108}, kShift | kCtrl)}}}},
        Script{.name = "MultiCtrlDownTogglesTheNextRowAndAnchorsThere",
               .style = swt::kTreeMulti,
               .steps =
                   {{.press = down(), .selection = {100}, .sent = {selected(0, 100, {100})}},
                    {.press = withCtrl(down()), .selection = {100, 101}, .sent = {selected(1, 101, {100, 101}, kCtrl)}},
                    {.press = withCtrl(down()),
                     .selection = {100, 101, 102},
                     .sent = {selected(2, 102, {100, 101, 102}, kCtrl)}},
                    // Ctrl on a selected item removes it and anchors there.
                    {.press = withCtrl(up()), .selection = {100, 102}, .sent = {selected(1, 101, {100, 102}, kCtrl)}},
                    {.press = shifted(down()),
                     .selection = {101, 102, 103},
                     .sent = {selected(3, 103, {101, 102, 103}, kShift)}}}},
        Script{.name = "ASingleSelectionTreeJustSelectsTheNextRow",
               .selection = Ids{100},
               .steps = {{.press = shifted(down()), .selection = {101}, .sent = {selected(1, 101, {101}, kShift)}},
                         {.press = withCtrl(down()), .selection = {102}, .sent = {selected(2, 102, {102}, kCtrl)}},
                         {.press = withCtrl(home()), .selection = {100}, .sent = {selected(0, 100, {100}, kCtrl)}}}},
        Script{
            .name = "RightExpandsThenSelectsTheFirstChildLeftSelectsTheParentThenCollapses",
            .selection = Ids{103},
            .steps =
                {{.press = right(), .selection = {103}, .sent = {plain(kExpand, 3, 103)}, .expanded = {{103, true}}},
                 {.press = right(), .selection = {104}, .sent = {selected(4, 104, {104})}},
                 {.press = left(), .selection = {103}, .sent = {selected(3, 103, {103})}},
                 {.press = left(), .selection = {103}, .sent = {plain(kCollapse, 3, 103)}, .expanded = {{103, false}}},
                 // A top-level collapsed item has no parent.
                 {.press = left(), .selection = {103}}}},
        Script{
            .name = "WithExpandListenedOneExpandUntilTheHostAnswers",
            .selection = Ids{103},
            .steps =
                {{.press = right(), .selection = {103}, .sent = {plain(kExpand, 3, 103)}, .expanded = {{103, false}}},
                 {.press = right(), .selection = {103}, .expanded = {{103, false}}},
                 {.press = right(),
                  .selection = {104},
                  .sent = {selected(4, 104, {104})},
                  .host = [](TreeKeys& t) { t.hostExpands(103, true); }}},
            .expandListened = true},
        Script{.name = "ShiftAfterCollapsingTheAnchorsParentRangesFromTheEndOfTheRows",
               .style = swt::kTreeMulti,
               .steps = {{.press = down(), .selection = {100}, .sent = {selected(0, 100, {100})}},
                         {.press = down(), .selection = {101}, .sent = {selected(1, 101, {101})}},
                         // The current item is hidden: Down has no target.
                         {.press = shifted(down()),
                          .selection = {101},
                          .host = [](TreeKeys& t) { t.hostExpands(100, false); }},
                         {.press = shifted(home()),
                          .selection = {100, 103, 105, 108},
                          .sent = {selected(0, 100, {100, 103, 105, 108}, kShift)}}}},
        Script{.name = "SpaceInACheckTreeFlipsCheckedBetweenTwoSelections",
               .style = swt::kTreeCheck,
               .selection = Ids{101},
               .steps = {{.press = space(),
                          .selection = {101},
                          .sent = {spaced(1, 101, {101}, 0), spaced(1, 101, {101}, kCheckDetail)},
                          .checked = {{101, true}}},
                         {.press = space(),
                          .selection = {101},
                          .sent = {spaced(1, 101, {101}, 0), spaced(1, 101, {101}, kCheckDetail)},
                          .checked = {{101, false}}}}},
        Script{.name = "SpaceWithoutCheckSelectsTheCurrentItemAlone",
               .style = swt::kTreeMulti,
               .selection = Ids{100, 102},
               .steps = {{.press = space(), .selection = {102}, .sent = {selected(2, 102, {102})}}}},
        Script{.name = "EnterSendsTheDefaultSelectionOfTheCurrentItem",
               .style = swt::kTreeMulti,
               .selection = Ids{100, 103},
               .steps = {{.press = enter(), .selection = {100, 103}, .sent = {plain(kDefault, 3, 103)}},
                         {.press = numpad(Key::numpadEnter, Physical::numpadEnter, u"\r"),
                          .selection = {100, 103},
                          .sent = {plain(kDefault, 3, 103)}}}},
        Script{.name = "KeysWithoutASelectionDoNothingButAreHandled",
               .steps = {{.press = enter(), .selection = none},
                         {.press = space(), .selection = none},
                         {.press = right(), .selection = none},
                         {.press = numpad(Key::numpadAdd, Physical::numpadAdd, u"+"), .selection = none}}},
        Script{.name = "KeypadPlusMinusAndStarExpandAndCollapse",
               .selection = Ids{103},
               .steps = {{.press = numpad(Key::numpadAdd, Physical::numpadAdd, u"+"),
                          .selection = {103},
                          .sent = {plain(kExpand, 3, 103)},
                          .expanded = {{103, true}}},
                         {.press = numpad(Key::numpadAdd, Physical::numpadAdd, u"+"), .selection = {103}},
                         {.press = numpad(Key::numpadSubtract, Physical::numpadSubtract, u"-"),
                          .selection = {103},
                          .sent = {plain(kCollapse, 3, 103)},
                          .expanded = {{103, false}}},
                         // The item and every descendant already sent.
                         {.press = numpad(Key::numpadMultiply, Physical::numpadMultiply, u"*"),
                          .selection = {103},
                          .sent = {plain(kExpand, 3, 103), plain(kExpand, 4, 104)},
                          .expanded = {{103, true}, {104, true}}}}},
        Script{.name = "TypeAheadStepsThroughItemsStartingWithTheKeyAndWraps",
               .selection = Ids{100},
               .steps = {{.press = typed('b'), .selection = {101}, .sent = {selected(1, 101, {101})}},
                         {.press = typed('b'), .selection = {102}, .sent = {selected(2, 102, {102})}},
                         {.press = typed('b'), .selection = {105}, .sent = {selected(4, 105, {105})}},
                         {.press = typed('b'), .selection = {101}, .sent = {selected(1, 101, {101})}}}},
        Script{.name = "TypeAheadBrKeepsAMatchingCurrentItem",
               .selection = Ids{102},
               .steps = {{.press = typed('b'), .selection = {105}, .sent = {selected(4, 105, {105})}},
                         {.press = typed('r'), .selection = {105}}}},
        Script{.name = "TypeAheadAfterAPauseStartsAfresh",
               .selection = Ids{100},
               .steps = {{.press = typed('c'), .selection = {103}, .sent = {selected(3, 103, {103})}},
                         {.press = typed('a', 1100), .selection = {100}, .sent = {selected(0, 100, {100})}},
                         // Within the second "ab" matches nothing: the key is still taken.
                         {.press = typed('b', 900), .selection = {100}}}},
        Script{.name = "TypeAheadTakesNoPunctuationAndNoControlKeys",
               .selection = Ids{100},
               .steps = {{.press = typed('.'), .selection = {100}, .handled = false},
                         {.press = withCtrl(typed('b')), .selection = {100}, .handled = false},
                         // Neither touched the buffer: b alone steps on.
                         {.press = typed('b'), .selection = {101}, .sent = {selected(1, 101, {101})}}}},
        Script{.name = "TypeAheadMatchesTheFirstColumnTextOfAnItemWithoutText",
               .selection = Ids{100},
               .steps = {{.press = typed('f'), .selection = {108}, .sent = {selected(5, 108, {108})}}}},
        Script{.name = "TypeAheadIsOffWithStyle0x400",
               .style = kNoTypeAhead,
               .selection = Ids{100},
               .steps = {{.press = typed('b'), .selection = {100}, .handled = false},
                         {.press = down(), .selection = {101}, .sent = {selected(1, 101, {101})}}}},
        // Rows count an absent `enabled` as enabled; input does not.
        Script{.name = "ATreeWithoutEnabledIgnoresEveryKey",
               .selection = Ids{100},
               .steps = {{.press = down(), .selection = {100}, .handled = false},
                         {.press = typed('b'), .selection = {100}, .handled = false}},
               .enabled = std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A suite of its own for tests without a Script, since one suite cannot mix TEST_P and TEST_F. It
// borrows the key helpers only; GetParam() must not be called here, as there is no parameter to
// return.
class TreeKeyQueries : public TreeKeys {};

TEST_F(TreeKeyQueries, RowQueriesFollowEverySelectionChange) {
  TreeShape shape;
  shape.style = swt::kTreeMulti;
  shape.items = fruitTree();
  shape.selection = Ids{101, 102};
  showTree(shape);
  tree()->focusNode().requestFocus();
  pump();
  struct Expect {
    Ids selected;
    // Follows from the visible order 100, 101, 102, 103, 105, 108: an item belongs here when the
    // one after it in that order is selected.
    Ids nextSelected;  // the rows whose next row is selected
  };
  const auto check = [this](const Expect& e) {
    // Besides the visible rows this asks for 104 and 107, hidden under the collapsed 103, and for
    // 999, which no item has and which must answer false to both questions.
    for (const int64_t id : {100, 101, 102, 103, 104, 105, 107, 108, 999}) {
      EXPECT_EQ(tree()->isItemSelected(id), std::count(e.selected.begin(), e.selected.end(), id) == 1) << id;
      EXPECT_EQ(tree()->isNextItemSelected(id), std::count(e.nextSelected.begin(), e.nextSelected.end(), id) == 1)
          << id;
    }
    // Compared with every selected id, hidden ones included: for {107, 108} the count is 2,
    // although 107 has no row.
    EXPECT_EQ(tree()->selectedRowCount(), static_cast<int64_t>(e.selected.size()));
  };
  // 100 is followed by 101, and 101 by 102. 102 is selected itself, but 103 after it is not.
  check({{101, 102}, {100, 101}});
  // Keys change the selection locally; the host's changes apply in place.
  type(withCtrl(down()));
  // Ctrl and Down goes on from 102, the last selected, and adds 103, so 102 now has a selected row
  // after it.
  check({{101, 102, 103}, {100, 101, 102}});
  // Without a modifier the three selected items give way to one. 103 is collapsed, so the row
  // after it is 105 and not its child 104.
  type(down());
  check({{105}, {103}});
  changeSelection({102});
  check({{102}, {101}});
  // The last row has no next row; a hidden item none of its own.
  changeSelection({107, 108});
  // 107 is selected but hidden, so it makes no row the one before a selected row; only 105, just
  // above 108, counts.
  check({{107, 108}, {105}});
}

TEST_F(TreeKeyQueries, AMoveScrollsTheLeastThatShowsTheRow) {
  // Rows of 20 in a viewport of 200: ten rows show.
  struct Case {
    const char* name;
    double offset;
    // The row is also the distance from id 100, as the items are leaves numbered from there.
    int64_t selectedRow;
    Press press;
    double offsetAfter;
  };
  // Down from row 9 reaches row 10, which ends at 220, so the view moves to 220 - 200 = 20. Up
  // from row 5 reaches row 4, which starts at 80, above the offset of 100, so the view moves up to
  // 80. Row 6 ends at 140 and already shows, so nothing moves. End and type-ahead both reach row
  // 29, which ends at 600, and 600 - 200 = 400.
  const Case cases[] = {
      {"down into the row below the view", 0, 9, down(), 20},
      {"down within the view", 0, 5, down(), 0},
      {"up into the row above the view", 100, 5, up(), 80},
      {"end", 0, 3, end(), 400},
      {"home", 400, 25, home(), 0},
      {"type-ahead", 0, 0, typed('x'), 400},
  };
  TreeShape shape;
  shape.items = TreeNode::leaves(100, 30);
  // The others keep their default "item" texts, so x can match only the last row.
  shape.items.back().text = "x";
  showTree(shape);
  tree()->focusNode().requestFocus();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case sets its own offset and selection, so none depends on where the one before ended.
    scrollTo(c.offset);
    changeSelection({100 + c.selectedRow});
    type(c.press);
    // The offsets are whole numbers, which a double holds exactly, so no tolerance is needed.
    EXPECT_EQ(tree()->verticalOffset(), c.offsetAfter);
  }
}

}  // namespace
}  // namespace kestrel::testing
