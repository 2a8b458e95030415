// Sashes dragged end to end: the Selections the host hears, the bar shown
// at the dragged place until the host answers, and the host's answers.
#include "kestrel/src/families/layout/sash_tessel.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/theme/records/sash_theme_extension.h"
#include "tests/kestrel/src/controls/family_fixture.h"
#include "toolkit/gestures/pointer_dispatcher.h"

namespace kestrel::testing {
namespace {

// A table's case prints as its name.
template <class Case>
requires requires(const Case& c) { c.name; }
// One template serves the four case tables below. SashSpec has no name member and so is not
// matched.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// kButton1 is a state mask, not a button number: the Selection of a press carries it, while those
// of moves and drops carry 0.
constexpr int64_t kSelection = channel::kSelectionSelection, kButton1 = 0x80000, kHorizontal = 0x100;
constexpr int64_t kFormId = 20, kSashId = 21;
constexpr tk::Color kFormGround = 0xFF3060C0;

RecordBytes& color(RecordBytes& r, int64_t tag, uint32_t argb) {
  // Stored blue first.
  return r.field(tag).byte(1).bytes({static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 8),
                                     static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 24)});
}

// By default a vertical sash 5 wide at x 100, as high as its form. An empty enabled is not sent at
// all, and such a sash can still be dragged; only an explicit false disables it.
struct SashSpec {
  int64_t x = 100, y = 0, w = 5, h = 200;
  int64_t style = 0;
  std::optional<bool> enabled;
};

// A sash form filling the scene, blue, with one sash in it.
std::vector<SceneModel> form(const SashSpec& s) {
  SceneModel parent{type::kSashForm, kFormId, {}};
  // The count is written one higher than the number of children: 2 for the single sash.
  parent.fields.field(1025).varint(2).ref(kSashId);
  color(parent.fields, 1152, kFormGround);
  rect(parent.fields, 0, 0, 320, 200);
  SceneModel sash{type::kSash, kSashId, {}, false};
  rect(sash.fields, s.x, s.y, s.w, s.h);
  if (s.enabled) sash.fields.boxedBoolean(1160, *s.enabled);
  if (s.style != 0) sash.fields.field(6208).zigzag(s.style);
  return {parent, sash};
}

// The Selection of a sash 5 wide and 200 high unless given; a move has no button.
testhost::Message selection(int64_t x, int64_t y, int64_t mask, std::optional<int64_t> button, int64_t w = 5,
                            int64_t h = 200) {
  testhost::Record r;
  // Messages are compared byte for byte, so the order of the fields matters, and a move has to
  // leave the button out: a button of 0 is what a press sends.
  if (button) r.zigzag(1856, *button);
  r.zigzag(1860, 0).zigzag(1866, h).zigzag(1878, mask).zigzag(1884, w).zigzag(1885, x).zigzag(1887, y);
  return r.bytes();
}
// Press, move and drop differ only in mask and button: kButton1 with 0, 0 with none, and 0 with 1.
testhost::Message pressed(int64_t x, int64_t y, int64_t w = 5, int64_t h = 200) {
  return selection(x, y, kButton1, 0, w, h);
}
testhost::Message moved(int64_t x, int64_t y, int64_t w = 5, int64_t h = 200) {
  return selection(x, y, 0, std::nullopt, w, h);
}
testhost::Message released(int64_t x, int64_t y, int64_t w = 5, int64_t h = 200) { return selection(x, y, 0, 1, w, h); }

class Sashes : public FamilyTest {
 protected:
  // The path needs at least one point. Its last point is both the final move and the place of the
  // release. The tests press at 102 on a sash at 100, so the pointer holds it 2 px in, and a
  // pointer at 112 puts the sash at 110.
  void drag(const std::vector<tk::Offset>& path) {
    press(path.front());
    for (size_t i = 1; i < path.size(); ++i) moveTo(path[i]);
    release(path.back());
  }
  // The sash at (x, y), 5 x 200, as the host sends it next.
  void hostPlaces(int64_t x, int64_t y = 0) {
    // This local hides the function moved within the method. rect fills it and hands it on to
    // change.
    RecordBytes moved;
    change(type::kSash, kSashId, rect(moved, x, y, 5, 200));
  }
  SashImpl* sash() { return stateOf<SashImpl>(kSashId); }
  tk::Color sashColor() { return sceneTheme(SceneLook{}).extensions.get<SashThemeExtension>()->backgroundColor; }
  // Where along y = 50 the bar is drawn: the columns that show the sash's colour.
  std::vector<int> barColumns() {
    // Pumps first so that pending changes are drawn before the pixels are read. Only row 50 is
    // scanned, so this suits a sash that crosses that row, not the horizontal one at y 80. The
    // match is exact, and the blue form keeps the ground from counting as bar.
    pump();
    std::vector<int> out;
    for (int x = 0; x < 320; ++x)
      if (headless().pixel(x, 50) == sashColor()) out.push_back(x);
    return out;
  }
  // The end is exclusive: columns(100, 105) is the five columns 100 to 104.
  static std::vector<int> columns(int from, int to) {
    std::vector<int> out;
    for (int x = from; x < to; ++x) out.push_back(x);
    return out;
  }
};

struct DragCase {
  std::string name;
  SashSpec sash;
  std::vector<tk::Offset> path;
  std::vector<testhost::Message> expected;
};

class SashDrags : public Sashes, public ::testing::WithParamInterface<DragCase> {};

TEST_P(SashDrags, ReportThePressEveryChangedPositionAndTheDrop) {
  const DragCase& c = GetParam();
  showScene(form(c.sash));
  drag(c.path);
  // The whole list is compared, so a surplus, missing or misplaced Selection fails as well as a
  // wrong position.
  EXPECT_EQ(heard(kSelection), c.expected);
}

// With the sash held 2 px in, Vertical turns pointers at 112, 122 and 132 into 110, 120 and 130.
// In ConfinedToTheParent the pointer at 402 asks for 400 and gets 320 - 5 = 315, and the one at
// -100 asks for -102 and gets 0. In the last case the upper bound is 320 - 400 = -80, so both
// moves end at 0, where the sash already is, and only the press and the drop are reported.
INSTANTIATE_TEST_SUITE_P(Cases, SashDrags,
                         ::testing::Values(
                             // A vertical sash follows the pointer in x alone.
                             DragCase{"Vertical",
                                      {},
                                      {{102, 50}, {112, 60}, {122, 40}, {132, 50}},
                                      {pressed(100, 0), moved(110, 0), moved(120, 0), moved(130, 0), released(130, 0)}},
                             // A HORIZONTAL one in y alone; a move across it changes nothing and sends nothing.
                             DragCase{"Horizontal",
                                      {.x = 0, .y = 80, .w = 320, .h = 5, .style = kHorizontal},
                                      {{50, 82}, {80, 102}, {150, 102}, {150, 92}},
                                      {pressed(0, 80, 320, 5), moved(0, 100, 320, 5), moved(0, 90, 320, 5),
                                       released(0, 90, 320, 5)}},
                             // Kept between 0 and the parent's width less its own.
                             DragCase{"ConfinedToTheParent",
                                      {},
                                      {{102, 50}, {402, 50}, {-100, 50}},
                                      {pressed(100, 0), moved(315, 0), moved(0, 0), released(0, 0)}},
                             // Wider than its parent: the lower bound wins and the sash stays at 0
                             // (never at the negative parent width less its own).
                             DragCase{"ParentSmallerThanTheSash",
                                      {.x = 0, .w = 400},
                                      {{20, 50}, {60, 50}, {-30, 50}},
                                      {pressed(0, 0, 400), released(0, 0, 400)}}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Sashes, TheBarShowsTheDraggedPlaceAndHeldPositionsAreTheBars) {
  showScene(form({}));
  EXPECT_EQ(barColumns(), columns(100, 105));
  // Held 2 px in, so the moves to 117 and 132 below put the bar at 115 and 130.
  press({102, 50});
  moveTo({117, 50});
  EXPECT_EQ(barColumns(), columns(115, 120));
  moveTo({132, 50});
  release({132, 50});
  // Shown at the drop, which the host has not confirmed.
  EXPECT_EQ(barColumns(), columns(130, 135));
  EXPECT_TRUE(sash()->awaitingHost());
  // The host hears the pointer relative to the bar where it is shown.
  const auto ups = heard(channel::kMouseMouseUp);
  // The next line indexes the list, hence ASSERT. The x expected there is 132 - 130 = 2; measured
  // from 100, the place the host still knows, it would be 32.
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(ups[0], mouse(1, 1, kButton1, 2, 50));
}

// x and y are the place the host sends after the drag; keepsWaiting says whether the sash should
// take it for a late echo and go on showing the drop.
struct AnswerCase {
  std::string name;
  int64_t x, y;
  bool keepsWaiting;
};

class SashAnswers : public Sashes, public ::testing::WithParamInterface<AnswerCase> {};

// After a drag from 100 that reported 110, 120 and 130.
TEST_P(SashAnswers, AnOlderPositionOfTheDragKeepsTheBarAtTheDrop) {
  const AnswerCase& c = GetParam();
  showScene(form({}));
  drag({{102, 50}, {112, 50}, {122, 50}, {132, 50}});
  hostPlaces(c.x, c.y);
  EXPECT_EQ(sash()->awaitingHost(), c.keepsWaiting);
  if (c.keepsWaiting) {
    // While waiting, the override holds the drop and hides the place the host has just sent. Once
    // the wait ends it is empty, and the bar stands where the host put it.
    EXPECT_EQ(sash()->shownOverride(), (SashImpl::Position{130, 0}));
    EXPECT_EQ(barColumns(), columns(130, 135));
  } else {
    EXPECT_EQ(sash()->shownOverride(), std::nullopt);
    // With y at 65536 the sash lies far below the view, so row 50 has no bar to compare.
    if (c.y == 0) {
      EXPECT_EQ(barColumns(), columns(static_cast<int>(c.x), static_cast<int>(c.x) + 5));
    }
  }
}

// An echo of an earlier move keeps the wait; the drop itself, or a place the drag never reported,
// ends it. In the last case 109 * 65536 + 65536 equals 110 * 65536 + 0, so reported places have to
// be matched on both coordinates and not on one packed number.
INSTANTIATE_TEST_SUITE_P(Cases, SashAnswers,
                         ::testing::Values(AnswerCase{"AnEarlierMove", 110, 0, true},
                                           AnswerCase{"TheDrop", 130, 0, false},
                                           AnswerCase{"NeverReported", 95, 0, false},
                                           // x * 65536 + y would take it for (110, 0).
                                           AnswerCase{"NeverReportedButPackedAlike", 109, 65536, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Sashes, ALateEchoOfTheDragThenAPlaceOfTheHostsOwnEndsTheWait) {
  showScene(form({}));
  // The pointer jumps from 112 to 132, so only 110 and 130 are reported as moves. That makes 120
  // the host's own place here, whereas the drag in SashAnswers passes through it and reports it.
  drag({{102, 50}, {112, 50}, {132, 50}});
  hostPlaces(110);
  EXPECT_TRUE(sash()->awaitingHost());
  hostPlaces(120);  // never reported: the host's own answer
  EXPECT_FALSE(sash()->awaitingHost());
  EXPECT_EQ(barColumns(), columns(120, 125));
}

TEST_F(Sashes, ASecondPressOfADoubleClickDragsButReportsNoPressOrDrop) {
  showScene(form({}));
  // The first half of the double click, at the same point as the press that follows. It accounts
  // for the press and drop at 100 in the expected list; the second press adds just the move to
  // 110.
  click({102, 50});
  press({102, 50});
  moveTo({112, 50});
  release({112, 50});
  EXPECT_EQ(heard(kSelection), (std::vector<testhost::Message>{pressed(100, 0), released(100, 0), moved(110, 0)}));
}

struct SilentCase {
  std::string name;
  SashSpec sash;
  int64_t buttons;
};

class SilentSashes : public Sashes, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(SilentSashes, NeitherDragNorReport) {
  const SilentCase& c = GetParam();
  showScene(form(c.sash));
  // The same buttons stay down during the move, so it is a real pull of 30 px and not a hover, and
  // still the bar must not leave 100.
  press({102, 50}, c.buttons);
  moveTo({132, 50}, c.buttons);
  release({132, 50});
  EXPECT_TRUE(heard(kSelection).empty());
  EXPECT_EQ(barColumns(), columns(100, 105));
}

// Each row has one reason to stay silent: an enabled sash pressed with the secondary button, and a
// disabled one pressed with the primary.
INSTANTIATE_TEST_SUITE_P(Cases, SilentSashes,
                         ::testing::Values(SilentCase{"SecondaryPress", {}, tk::kSecondaryButton},
                                           SilentCase{"Disabled", {.enabled = false}, tk::kPrimaryButton}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Sashes, ADisabledSashSendsNoMouseEventsEither) {
  showScene(form({.enabled = false}));
  click({102, 50});
  // Checks the sender and not for an empty list, so a mouse event reported by another control,
  // such as the form behind the sash, does not fail the test.
  for (const auto& f : sent({channel::kMouseMouseDown, channel::kMouseMouseUp})) EXPECT_NE(f.id, kSashId);
}

struct CursorCase {
  std::string name;
  SashSpec sash;
  tk::Offset at;
  tk::SystemMouseCursor cursor;
};

class SashCursors : public Sashes, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(SashCursors, ResizeAcrossTheBar) {
  const CursorCase& c = GetParam();
  showScene(form(c.sash));
  // No button is pressed: the cursor must change on hover alone, before a drag begins.
  pointer(tk::PointerEventType::hover, c.at);
  EXPECT_EQ(tk::PointerDispatcher::instance().mouseTracker().cursorOf(0), c.cursor);
}

INSTANTIATE_TEST_SUITE_P(Cases, SashCursors,
                         ::testing::Values(CursorCase{"Vertical", {}, {102, 50}, tk::SystemMouseCursor::resizeColumn},
                                           CursorCase{"Horizontal",
                                                      {.x = 0, .y = 80, .w = 320, .h = 5, .style = kHorizontal},
                                                      {50, 82},
                                                      tk::SystemMouseCursor::resizeRow}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Sashes, FocusChangesAreReported) {
  showScene(form({}));
  sash()->swtFocusNode()->requestFocus();
  // Pumped between the two requests so that the gain of focus is dealt with before the loss is
  // asked for; the test expects a report of each, in that order.
  pump();
  sash()->swtFocusNode()->unfocus();
  pump();
  const auto focus = sent({channel::kFocusFocusIn, channel::kFocusFocusOut});
  // Stops the test here if a report is missing, since the lines below index both.
  ASSERT_EQ(focus.size(), 2u);
  EXPECT_EQ(focus[0].channel, channel::kFocusFocusIn);
  EXPECT_EQ(focus[1].channel, channel::kFocusFocusOut);
  EXPECT_EQ(focus[1].id, kSashId);
}

}  // namespace
}  // namespace kestrel::testing
