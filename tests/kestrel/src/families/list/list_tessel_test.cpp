// The List end to end: selection by click, modifiers and drag, the Scroll
// records, the host's top index, focus, rows scrolled across and the rows
// a long list builds.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/theme/records/list_theme_extension.h"
#include "tests/kestrel/src/families/list/list_fixture.h"

namespace kestrel::testing {
namespace {

// Plays input and record changes against a shown List and compares what the host heard with exact
// expected values. Selection runs from a table: ListSelection::run turns the Steps of a
// SelectionCase into input, and heardSelections decodes the frames into Heard values for one
// vector comparison. The scroll tests set offsets through the controllers or the wheel and read
// the Scroll records. Where earlier records would spoil a count, markHeard comes first and
// heardSince reads what followed. Points come from rowPoint, which needs a laid-out row height, so
// showList has to run before any step.
constexpr int64_t kSelection = channel::kSelectionSelection, kDefaultSelection = channel::kSelectionDefaultSelection,
                  kScroll = channel::kScrollScroll, kButton1 = 0x80000;

// ---- selection ----

// hostItems: the host sends `row` items.
enum class Act { click, shiftClick, controlClick, drag, hostItems };

struct Step {
  Act act;
  int64_t row;
  Rows over = {};  // a drag enters these rows in turn before it is released
  // Shifts the press point alone; a drag still enters its later rows at their middles. With rows
  // of 24 px a value between -12 and 12 stays on the row.
  double dy = 0;   // from the row's middle
};

// A Selection or DefaultSelection as the host heard it.
struct Heard {
  int64_t channel = 0;
  Rows rows;
  // Takes part in the comparison, so a Selection that carried a mask would not equal selected(),
  // which expects none.
  std::optional<int64_t> stateMask;
  bool operator==(const Heard&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints a failed comparison as rows
// instead of raw bytes.
void PrintTo(const Heard& h, std::ostream* out) {
  *out << (h.channel == kSelection ? "Selection [" : "DefaultSelection [");
  for (const int64_t r : h.rows) *out << r << ' ';
  *out << "]";
  // Hex applies to the mask alone; std::dec puts the stream back so that numbers printed after it
  // stay decimal.
  if (h.stateMask) *out << " mask " << std::hex << *h.stateMask << std::dec;
}

// The two helpers differ in more than the channel: a Selection is expected without a state mask, a
// DefaultSelection with kButton1.
Heard selected(Rows rows) { return {kSelection, std::move(rows), std::nullopt}; }
Heard defaultSelected(Rows rows) { return {kDefaultSelection, std::move(rows), kButton1}; }

struct SelectionCase {
  std::string name;
  int64_t style = 0;
  std::optional<bool> enabled = true;
  // Six rows of 24 px make 144 px in a viewport of 120. Row 4 has its middle at 108 and can be
  // pressed without scrolling; row 5, at 132, cannot.
  int64_t items = 6;
  std::optional<Rows> selection;
  std::vector<Step> steps;
  std::vector<Heard> heard;
};

void PrintTo(const SelectionCase& c, std::ostream* out) { *out << c.name; }

class ListSelection : public ListTest, public ::testing::WithParamInterface<SelectionCase> {
 protected:
  // Keeps the key down for the length of `body` and lets it go afterwards, so the next step starts
  // without a modifier. MultiShiftControlShift relies on this: its control click must not still
  // have Shift held.
  void withKey(tk::LogicalKeyboardKey logical, tk::PhysicalKeyboardKey physical, const std::function<void()>& body) {
    holdKey(logical, physical, true);
    body();
    holdKey(logical, physical, false);
  }
  void run(const Step& step) {
    const tk::Offset at = rowPoint(step.row) + tk::Offset{0, step.dy};
    switch (step.act) {
      case Act::click: click(at); break;
      case Act::shiftClick:
        withKey(tk::LogicalKeyboardKey::shiftLeft, tk::PhysicalKeyboardKey::shiftLeft, [&] { click(at); });
        break;
      case Act::controlClick:
        withKey(tk::LogicalKeyboardKey::controlLeft, tk::PhysicalKeyboardKey::controlLeft, [&] { click(at); });
        break;
      case Act::hostItems: {
        RecordBytes items;
        // The step's `row` is a count here: 3 sends item0 to item2. itemsField takes a non-const
        // reference, hence the named record.
        changeList(itemsField(items, texts(step.row)));
        break;
      }
      case Act::drag:
        press(at);
        // The press has already landed on `row`, so `over` names what comes after it: row 1 with
        // {2, 3, 2} presses on 1, moves to 2 and 3 and returns to 2.
        for (const int64_t row : step.over) moveTo(rowPoint(row));
        // The release happens where the pointer already is, so it enters no further row.
        release(step.over.empty() ? at : rowPoint(step.over.back()));
        break;
    }
  }
  std::vector<Heard> heardSelections() {
    std::vector<Heard> out;
    // Both channels are asked for in one call because the expected lists mix them; two calls would
    // lose the order between a Selection and a DefaultSelection.
    for (const auto& frame : sent({kSelection, kDefaultSelection})) {
      const VEvent event = eventIn(frame);
      // An event without segments becomes an empty row list, so a mismatch is reported by the
      // comparison instead of reading an empty optional.
      out.push_back({frame.channel, event.segments ? *event.segments : Rows{}, event.stateMask});
    }
    return out;
  }
};

TEST_P(ListSelection, SendsTheRowsTheUserSelected) {
  const SelectionCase& c = GetParam();
  ListShape s;
  s.items = texts(c.items);
  s.enabled = c.enabled;
  s.selection = c.selection;
  s.style = c.style | swt::kVScroll;
  showList(s);
  // With a height of 0 rowPoint would give the same point for all rows, and the steps would press
  // the wrong place.
  ASSERT_GT(rowHeight(), 0);
  for (const Step& step : c.steps) run(step);
  // Comparing whole lists catches a missing, an additional and a misplaced event alike. For the
  // disabled cases the empty list is the actual check: nothing may be sent.
  EXPECT_EQ(heardSelections(), c.heard);
  // The mirror holds the last selection sent.
  if (!c.heard.empty() && c.heard.back().channel == kSelection) {
    EXPECT_EQ(list()->state().selection, c.heard.back().rows);
  }
}

// The multi cases turn on the anchor of a range. In MultiShiftControlShift the click anchors row
// 1, so Shift on 4 gives 1 to 4; Control on 2 takes that row out and moves the anchor there, so
// Shift on 0 gives 0 to 2 and drops 3 and 4. In ARangeStopsAtTheLastItem the anchor, row 4, is
// gone once three items are left, so the range to row 1 ends at row 2. Names become part of the
// test names: letters, digits and underscores, no duplicates.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListSelection,
    ::testing::Values(
        // Quick presses on one row: the second is a double click, the third a click again.
        SelectionCase{.name = "ClickDoubleClickTripleClick",
                      .steps = {{Act::click, 2}, {Act::click, 2}, {Act::click, 2}},
                      .heard = {selected({2}), defaultSelected({2}), selected({2})}},
        // 4 px apart across a row's edge: the second press continues the
        // click chain, but on another row.
        SelectionCase{.name = "AQuickPressOnTheNextRowIsNoDoubleClick",
                      .steps = {{Act::click, 1, {}, 10}, {Act::click, 2, {}, -10}},
                      .heard = {selected({1}), selected({2})}},
        SelectionCase{.name = "MultiShiftControlShift",
                      .style = swt::kListMulti,
                      .steps = {{Act::click, 1}, {Act::shiftClick, 4}, {Act::controlClick, 2}, {Act::shiftClick, 0}},
                      .heard = {selected({1}), selected({1, 2, 3, 4}), selected({1, 3, 4}), selected({0, 1, 2})}},
        SelectionCase{.name = "MultiDragOverRowsAndBack",
                      .style = swt::kListMulti,
                      .steps = {{Act::drag, 1, {2, 3, 2}}},
                      .heard = {selected({1}), selected({1, 2}), selected({1, 2, 3}), selected({1, 2})}},
        SelectionCase{.name = "SingleIgnoresShiftAndControl",
                      .steps = {{Act::click, 1}, {Act::shiftClick, 4}, {Act::controlClick, 2}},
                      .heard = {selected({1}), selected({4}), selected({2})}},
        SelectionCase{.name = "SingleDragFollowsThePointer",
                      .steps = {{Act::drag, 1, {2, 3}}},
                      .heard = {selected({1}), selected({2}), selected({3})}},
        SelectionCase{.name = "ShiftWithoutAnAnchorSelectsTheRow",
                      .style = swt::kListMulti,
                      .steps = {{Act::shiftClick, 3}, {Act::shiftClick, 1}},
                      .heard = {selected({3}), selected({1, 2, 3})}},
        SelectionCase{.name = "ARangeStopsAtTheLastItem",
                      .style = swt::kListMulti,
                      .steps = {{Act::click, 4}, {Act::hostItems, 3}, {Act::shiftClick, 1}},
                      .heard = {selected({4}), selected({1, 2})}},
        SelectionCase{.name = "ToggleDropsRowsPastTheItems",
                      .style = swt::kListMulti,
                      .items = 5,
                      .selection = Rows{1, 7},
                      .steps = {{Act::controlClick, 3}, {Act::controlClick, 1}},
                      .heard = {selected({1, 3}), selected({3})}},
        SelectionCase{.name = "APressBelowTheRowsSelectsNothing",
                      .items = 3,
                      .steps = {{Act::click, 4}, {Act::click, 0}},
                      .heard = {selected({0})}},
        SelectionCase{.name = "AbsentEnabledIsDisabled",
                      .style = swt::kListMulti,
                      .enabled = std::nullopt,
                      .steps = {{Act::click, 2}, {Act::click, 2}, {Act::drag, 1, {2, 3}}},
                      .heard = {}},
        SelectionCase{.name = "Disabled",
                      .enabled = false,
                      .steps = {{Act::click, 2}, {Act::click, 2}, {Act::drag, 1, {2}}},
                      .heard = {}}),
    [](const auto& info) { return info.param.name; });

// ---- scrolling ----

VEvent onlyEvent(const std::vector<testhost::Frame>& frames) {
  // A non-fatal check, as ASSERT needs a void function. With no frame the caller gets an empty
  // event, and its own comparisons fail without a crash.
  EXPECT_EQ(frames.size(), 1u);
  return frames.empty() ? VEvent{} : eventIn(frames.back());
}

TEST_F(ListTest, SendsOneScrollRecordPerScrolledPixelAndNoneForARelayout) {
  ListShape s;
  s.items = texts(50);
  s.style = swt::kVScroll;
  showList(s);
  ASSERT_EQ(rowHeight(), 24);
  // The first layout: offset, row height, viewport (the box less its
  // border) and content extent; nothing across.
  const VEvent first = onlyEvent(sent({kScroll}));
  EXPECT_EQ(first.y, 0);
  EXPECT_EQ(first.height, 24);
  EXPECT_EQ(first.detail, 120);
  EXPECT_EQ(first.count, 50 * 24);
  // Absent, not 0: this list has no kHScroll. The test with kHScroll below expects x to be 0 from
  // the start.
  EXPECT_EQ(first.x, std::nullopt);
  EXPECT_EQ(first.width, std::nullopt);
  EXPECT_EQ(first.end, std::nullopt);

  markHeard();
  // The step from 3.0 to 3.4 moves the view but not its whole-pixel offset, so four jumps give
  // three records.
  for (const double y : {1.0, 2.0, 3.0, 3.4}) {
    list()->verticalController()->jumpTo(y);
    pump();
  }
  std::vector<int64_t> tops;
  // -1 stands for a record without y, which then shows up in the comparison.
  for (const auto& frame : heardSince({kScroll})) tops.push_back(eventIn(frame).y.value_or(-1));
  EXPECT_EQ(tops, (std::vector<int64_t>{1, 2, 3}));

  // New texts and a new selection lay the rows out again: nothing moved.
  markHeard();
  // The count stays at 50, so the content is still 1200 px high and no value of the record
  // changes.
  std::vector<std::string> renamed = texts(50);
  renamed[0] = "first";
  RecordBytes items;
  changeList(itemsField(items, renamed));
  RecordBytes selection;
  changeList(rowsField(selection, 3201, {4}));
  EXPECT_TRUE(heardSince({kScroll}).empty());

  wheel(rowPoint(1), 30);
  // The view stood at 3.4, so 30 more make 33.4, reported as 33.
  EXPECT_EQ(onlyEvent(heardSince({kScroll})).y, 33);
}

struct TopIndexCase {
  std::string name;
  // Without kVScroll by default; the cases that the wheel may move set it themselves.
  int64_t style = 0;
  int64_t items = 50;
  int64_t topIndex = 5;
  double offset = 0;   // after the jump
  double wheeled = 0;  // after a wheel of 30 down
};

void PrintTo(const TopIndexCase& c, std::ostream* out) { *out << c.name; }

class ListTopIndex : public ListTest, public ::testing::WithParamInterface<TopIndexCase> {};

// Rows 24 high in a viewport of 120.
TEST_P(ListTopIndex, JumpsToTheHostsTopIndexAfterTheFirstFrame) {
  const TopIndexCase& c = GetParam();
  ListShape s;
  s.items = texts(c.items);
  s.topIndex = c.topIndex;
  s.style = c.style;
  showList(s);
  ASSERT_EQ(rowHeight(), 24);
  EXPECT_EQ(offset(), c.offset);
  wheel(rowPoint(1), 30);
  EXPECT_EQ(offset(), c.wheeled);
}

// Row 5 starts at 5 * 24 = 120, and the wheel adds 30. Eight items make 192 px, which leaves a
// range of 72, so both the jump and the wheel end there. A top index of -3 stops at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListTopIndex,
    ::testing::Values(TopIndexCase{.name = "Scrolling", .style = swt::kVScroll, .offset = 120, .wheeled = 150},
                      TopIndexCase{.name = "ClampedToTheRange",
                                   .style = swt::kVScroll,
                                   .items = 8,
                                   .offset = 8 * 24 - 120,
                                   .wheeled = 8 * 24 - 120},
                      TopIndexCase{.name = "AboveTheFirstRow", .style = swt::kVScroll, .topIndex = -3, .wheeled = 30},
                      // Only the program moves a list without V_SCROLL.
                      TopIndexCase{.name = "WithoutVScroll", .offset = 120, .wheeled = 120}),
    [](const auto& info) { return info.param.name; });

TEST_F(ListTest, FollowsTheTopIndexOnlyWhenTheHostNamesItOrShowsTheList) {
  ListShape s;
  s.items = texts(50);
  s.style = swt::kVScroll;
  s.topIndex = 5;
  s.visible = false;
  showList(s);
  // A hidden list has built no rows, so the top index sent with it has to wait until it is shown.
  EXPECT_EQ(list()->shownRows(), (std::pair<int64_t, int64_t>{0, 0}));
  changeList(RecordBytes().boxedBoolean(1169, true));
  ASSERT_EQ(rowHeight(), 24);
  // Becoming visible applies the index sent earlier: 5 * 24 = 120, though this change named only
  // the visibility.
  EXPECT_EQ(offset(), 120);

  // Row 5 is the first one shown already: nothing moves.
  list()->verticalController()->jumpTo(125);
  pump();
  changeList(RecordBytes().field(3202).zigzag(5));
  // Row 5 covers 120 to 144, so at 125 it is already the top row, and the 5 px scrolled into it
  // are kept.
  EXPECT_EQ(offset(), 125);
  // A change that leaves the top index alone leaves the offset alone.
  list()->verticalController()->jumpTo(200);
  pump();
  RecordBytes selection;
  changeList(rowsField(selection, 3201, {1}));
  EXPECT_EQ(offset(), 200);
  changeList(RecordBytes().field(3202).zigzag(6));
  // At 200 the top row is 8 (192 to 216), so naming row 6 moves the view to 6 * 24.
  EXPECT_EQ(offset(), 144);
}

TEST_F(ListTest, ALongListBuildsOnlyTheRowsInView) {
  ListShape s;
  s.items = texts(100'000);
  s.style = swt::kVScroll;
  showList(s);
  // The end is exclusive: 120 / 24 gives rows 0 to 4.
  EXPECT_EQ(list()->shownRows(), (std::pair<int64_t, int64_t>{0, 5}));
  markHeard();
  // Half a row further, the viewport cuts a row at both ends and touches six rows instead of five.
  list()->verticalController()->jumpTo(50'000 * 24 + 12);
  pump();
  EXPECT_EQ(list()->shownRows(), (std::pair<int64_t, int64_t>{50'000, 50'006}));
  EXPECT_EQ(onlyEvent(heardSince({kScroll})).count, 100'000 * 24);
}

// ---- scrolling across ----

TEST_F(ListTest, ScrollsAcrossTheWidestItemMeasuredOncePerItemsList) {
  const std::string wide = "an item much wider than the list box is";
  ListShape s;
  s.width = 150;
  s.items = {"short", wide, "mid"};
  s.style = swt::kHScroll | swt::kVScroll;
  showList(s);
  const ThemeData theme = sceneTheme(SceneLook{});
  const tk::TextStyle style = theme.extensions.get<ListThemeExtension>()->listTextStyle;
  // Widening char by char is right because the text is plain ASCII. The 16 px come on top of the
  // text's own width.
  const double width = singleLineTextWidth(std::u16string(wide.begin(), wide.end()), style) + 16;
  ASSERT_TRUE(list()->contentWidth());
  EXPECT_NEAR(*list()->contentWidth(), width, 0.01);
  // Counts passes over an items list, not items: three texts make one.
  EXPECT_EQ(list()->itemMeasures(), 1);

  const VEvent first = onlyEvent(sent({kScroll}));
  EXPECT_EQ(first.x, 0);
  EXPECT_EQ(first.width, 148);
  // The record carries whole pixels, so the measured width is rounded before the comparison.
  EXPECT_EQ(first.end, std::llround(width));

  markHeard();
  list()->horizontalController()->jumpTo(10);
  pump();
  const VEvent across = onlyEvent(heardSince({kScroll}));
  EXPECT_EQ(across.x, 10);
  // A move across still reports the vertical offset, unchanged.
  EXPECT_EQ(across.y, 0);

  // A new selection measures nothing; new items are measured once.
  RecordBytes selection;
  changeList(rowsField(selection, 3201, {1}));
  EXPECT_EQ(list()->itemMeasures(), 1);
  RecordBytes items;
  changeList(itemsField(items, {"a", "b"}));
  EXPECT_EQ(list()->itemMeasures(), 2);
  EXPECT_LT(*list()->contentWidth(), width);
}

// ---- focus ----

TEST_F(ListTest, TellsFocusInAndFocusOutOnce) {
  ListShape s;
  s.items = texts(3);
  showList(s);
  list()->focusNode().requestFocus();
  pump();
  // The node has the focus already, so this request must not send a second FocusIn.
  list()->focusNode().requestFocus();
  pump();
  list()->focusNode().unfocus();
  pump();
  const std::vector<testhost::Frame> focus = sent({channel::kFocusFocusIn, channel::kFocusFocusOut});
  ASSERT_EQ(focus.size(), 2u);
  EXPECT_EQ(focus[0], (testhost::Frame{channel::kFocusFocusIn, type::kList, kListId, {}}));
  EXPECT_EQ(focus[1], (testhost::Frame{channel::kFocusFocusOut, type::kList, kListId, {}}));
}

}  // namespace
}  // namespace kestrel::testing
