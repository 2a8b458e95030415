// The CCombo end to end: the test host sends CCombo models over the
// loopback test host, the renderer shows them headless at rest or live,
// presses, keys and typing arrive as the platform delivers them, and the
// host reads Modify, Selection, List/Visible and the focus events.
#include "kestrel/src/families/combo/ccombo_tessel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/images/cached_text.h"
#include "tests/kestrel/src/controls/family_fixture.h"
#include "toolkit/services/text_input.h"
#include "toolkit/widgets/overlay.h"

namespace kestrel::testing {
namespace {

using tk::LogicalKeyboardKey;
using tk::PhysicalKeyboardKey;

// Drives a CCombo through its whole path: a case is encoded as wire fields and shown inside an
// overlay, pointer and key events act on it, and the frames sent back are decoded and compared.
// The control has two forms, a cached text at rest and a live field with a controller and focus
// nodes. A press at rest is handed over to the live form, so the helpers let one more frame run
// before a test looks at the state. Frames sent to the host stay listed through a test, so counts
// include the earlier steps. The last test compares pictures in each look.
constexpr int64_t kCCombo = type::kCCombo;
constexpr int64_t kId = 21;
constexpr int64_t kReadOnly = 0x8, kBorder = 0x800;

// The defaults make a usable CCombo, and a test names only what differs. Designated initializers
// must follow the order of declaration, so moving a member breaks the cases below. An optional
// left empty is not sent at all, which differs from sending false.
struct CComboCase {
  std::vector<std::string> items = {"Apple", "Banana", "Blueberry"};
  std::vector<std::string> tooltips;
  std::string text = "Apple";
  int64_t style = 0;
  // Given as x, y, width and height. With the frame of 1 on each side the inner box starts at x 11
  // and is 148 wide, the numbers the presses below are worked out from.
  std::optional<std::array<int64_t, 4>> bounds = std::array<int64_t, 4>{10, 10, 150, 30};
  std::optional<bool> enabled;
  std::optional<bool> listVisible;
  int64_t id = kId;
};

// Writes a list as its size plus one and then the strings: three items start with 4, an empty list
// with 1.
RecordBytes& strings(RecordBytes& r, int64_t tag, const std::vector<std::string>& values) {
  r.field(tag).varint(values.size() + 1);
  for (const std::string& v : values) r.string(v);
  return r;
}

// Items, text and style are sent in every case, even when empty or zero; tooltips, bounds and the
// two flags only when given. A flag is one byte, 2 for true and 1 for false.
RecordBytes ccomboFields(const CComboCase& c) {
  RecordBytes r;
  if (!c.tooltips.empty()) strings(r, 385, c.tooltips);
  strings(r, 386, c.items);
  if (c.listVisible) r.field(387).byte(*c.listVisible ? 2 : 1);
  r.field(389).string(c.text);
  if (c.bounds) rect(r, (*c.bounds)[0], (*c.bounds)[1], (*c.bounds)[2], (*c.bounds)[3]);
  if (c.enabled) r.field(1160).byte(*c.enabled ? 2 : 1);
  r.field(6208).zigzag(c.style);
  return r;
}

SceneModel ccombo(const CComboCase& c) { return SceneModel{kCCombo, c.id, ccomboFields(c)}; }

// Fields the frame does not carry stay unset in the event, which is why the helpers below read
// them with a fallback.
VEvent eventOf(const testhost::Frame& f) {
  VEvent event;
  WidgetWireReader(f.body).readFields(event);
  return event;
}

class CCombos : public FamilyTest {
 protected:
  CCombos() {
    // The drop-down menu opens in the window's overlay.
    sceneAround = [](tk::WidgetPtr scene) { return tk::make<tk::Overlay>(std::move(scene)); };
  }

  CComboImpl* state(int64_t id = kId) { return stateOf<CComboImpl>(id); }
  void show(const CComboCase& c) { showScene({ccombo(c)}); }
  // The renderer's own model, which also takes in what the user does, so tests can check that an
  // edit was written back. The id must be that of a CCombo already sent.
  const VCCombo& model(int64_t id = kId) { return static_cast<const VCCombo&>(*modelAt(kCCombo, id)); }

  // A press that reaches the CCombo at rest: no hover before it.
  void pressAtRest(tk::Offset at) {
    // Guards the precondition: on a live CCombo the press would take another path and the test
    // would prove nothing about the hand-over.
    ASSERT_FALSE(state()->live());
    pointer(tk::PointerEventType::down, at, tk::kPrimaryButton);
    pointer(tk::PointerEventType::up, at, 0);
    advanceMs(0);
    pump();
  }
  // Hovers, presses and releases, then lets the frame after the press run.
  void tap(tk::Offset at) {
    click(at);
    advanceMs(0);
    pump();
  }
  void typeKey(LogicalKeyboardKey logical, PhysicalKeyboardKey physical, const std::u16string& character) {
    key(logical, physical, character);
  }
  std::vector<VEvent> events(int64_t channel) {
    std::vector<VEvent> out;
    for (const testhost::Frame& f : sent({channel})) out.push_back(eventOf(f));
    return out;
  }
  std::vector<std::u16string> selections() {
    std::vector<std::u16string> out;
    // A Selection without a text shows up as a question mark, so it fails the comparison instead
    // of vanishing from the list.
    for (const VEvent& e : events(channel::kSelectionSelection)) out.push_back(e.text.value_or(u"?"));
    return out;
  }
  std::vector<int64_t> listReports() {
    std::vector<int64_t> out;
    // The reports are 1 for opened and 0 for closed; -1 stands for a report that came without a
    // detail.
    for (const VEvent& e : events(channel::kListVisible)) out.push_back(e.detail.value_or(-1));
    return out;
  }
  // The at-rest text's box, relative to the CCombo's top left.
  std::optional<tk::Rect> restText(int64_t id = kId) {
    CComboImpl* s = state(id);
    auto* combo = dynamic_cast<tk::RenderBox*>(s->context().renderObject());
    std::optional<tk::Rect> found;
    // Walks the render tree depth first and keeps the first cached text. Without one, as may be
    // when the live field is shown, the result is empty.
    std::function<void(tk::RenderObject&)> walk = [&](tk::RenderObject& r) {
      if (auto* text = dynamic_cast<RenderCachedText*>(&r); text && !found) {
        // As wide as its text on one line, also where the box cuts it.
        const tk::Offset at = text->getTransformTo(combo).mapPoint({0, 0});
        found = tk::Rect::fromLTWH(at.dx, at.dy, text->getMaxIntrinsicWidth(tk::kInfinity), text->size().height);
      }
      for (tk::RenderObject* c : r.children()) walk(*c);
    };
    walk(*combo);
    return found;
  }
  // Opens the list as the user does, by the arrow, and forgets what was sent so far.
  void openByArrow(const CComboCase& c) {
    show(c);
    // Taps 10 in from the right edge at half height: the default bounds give 10 + 150 - 10 = 150
    // and 10 + 15 = 25. The case must have bounds.
    const auto& b = *c.bounds;
    tap({static_cast<double>(b[0] + b[2] - 10), static_cast<double>(b[1] + b[3] / 2)});
    ASSERT_TRUE(state()->listOpen());
  }
};

TEST_F(CCombos, APressOnTheTextAtRestFocusesTheFieldAndTypingSendsOneModify) {
  // Starting with no items and no text leaves the typed letter as the whole content, so the event
  // must read x with the caret at 1.
  show({.items = {}, .text = ""});
  pressAtRest({11 + 10, 25});
  EXPECT_TRUE(state()->live());
  EXPECT_TRUE(state()->fieldFocusNode().hasPrimaryFocus());
  EXPECT_FALSE(state()->listOpen()) << "a press on the text only focuses";
  commit(u"x");
  const std::vector<VEvent> modifies = events(channel::kModifyModify);
  ASSERT_EQ(modifies.size(), 1u);
  EXPECT_EQ(modifies[0].text, u"x");
  EXPECT_EQ(modifies[0].start, 1);
  EXPECT_EQ(model().text, u"x");
  EXPECT_FALSE(state()->listOpen()) << "typing does not open the menu";
  EXPECT_TRUE(listReports().empty());
  EXPECT_EQ(sent({channel::kFocusFocusIn}).size(), 1u);
}

TEST_F(CCombos, APressOnTheArrowZoneAtRestOpensTheListAfterTheHandOver) {
  show({});
  pressAtRest({11 + 148 - 10, 25});  // w - 10 in the inner box (148 wide at x 11)
  EXPECT_TRUE(state()->listOpen());
  EXPECT_TRUE(state()->fieldFocusNode().hasPrimaryFocus());
  EXPECT_EQ(listReports(), std::vector<int64_t>{1}) << "the user opened it";
  // Opening by the user is also written to the model, so the model and the host agree.
  EXPECT_EQ(model().listVisible, true);
}

TEST_F(CCombos, AReadOnlyCComboOpensOnAnyPressAtRestAndReportsOneFocusIn) {
  show({.style = kReadOnly});
  pressAtRest({11 + 10, 25});
  EXPECT_TRUE(state()->listOpen());
  EXPECT_TRUE(state()->arrowFocusNode().hasPrimaryFocus()) << "the field of a read-only CCombo takes no focus";
  EXPECT_EQ(sent({channel::kFocusFocusIn}).size(), 1u);
}

TEST_F(CCombos, TypingLettersInTheOpenListTypesAheadWithinASecond) {
  openByArrow({});
  // The letter b alone finds Banana, the first item that starts with it. The l comes 500 ms later
  // and extends the prefix to bl, which only Blueberry matches. After 1100 ms the prefix has
  // lapsed, so b starts afresh and gives Banana again.
  typeKey(LogicalKeyboardKey::keyB, PhysicalKeyboardKey::keyB, u"b");
  EXPECT_EQ(selections(), std::vector<std::u16string>{u"Banana"});
  EXPECT_EQ(state()->controller().text(), u"Banana");
  advanceMs(500);
  typeKey(LogicalKeyboardKey::keyL, PhysicalKeyboardKey::keyL, u"l");
  EXPECT_EQ(selections(), (std::vector<std::u16string>{u"Banana", u"Blueberry"})) << "bl within a second";
  advanceMs(1100);
  typeKey(LogicalKeyboardKey::keyB, PhysicalKeyboardKey::keyB, u"b");
  EXPECT_EQ(selections(), (std::vector<std::u16string>{u"Banana", u"Blueberry", u"Banana"})) << "b again";
  EXPECT_TRUE(state()->listOpen());
  EXPECT_EQ(model().text, u"Banana");
  EXPECT_TRUE(events(channel::kModifyModify).empty()) << "a typed-ahead entry is no edit";
  // A letter that starts no item, and one that finds the item shown, pick nothing.
  typeKey(LogicalKeyboardKey::keyZ, PhysicalKeyboardKey::keyZ, u"z");
  // The pause lets the z lapse. Otherwise the next b would only extend a prefix that matches
  // nothing, and the case of finding the item already shown would not be reached.
  advanceMs(1100);
  typeKey(LogicalKeyboardKey::keyB, PhysicalKeyboardKey::keyB, u"b");
  EXPECT_EQ(selections().size(), 3u);
}

TEST_F(CCombos, ArrowDownAndEnterInTheOpenMenuPickNothing) {
  openByArrow({});
  key(LogicalKeyboardKey::arrowDown, PhysicalKeyboardKey::arrowDown);
  key(LogicalKeyboardKey::arrowDown, PhysicalKeyboardKey::arrowDown);
  // Checked before Enter too, since moving through the menu alone must leave the text as it is.
  EXPECT_EQ(state()->controller().text(), u"Apple");
  key(LogicalKeyboardKey::enter, PhysicalKeyboardKey::enter);
  EXPECT_TRUE(selections().empty());
  EXPECT_EQ(state()->controller().text(), u"Apple") << "the menu wrote its entry, the CCombo put its text back";
  EXPECT_EQ(model().text, u"Apple");
  // Putting the text back changes the controller, yet it must not reach the host as an edit by the
  // user.
  EXPECT_TRUE(events(channel::kModifyModify).empty());
}

TEST_F(CCombos, AClickOnAnEntrySendsSelectionThenListVisibleZero) {
  openByArrow({});
  // The menu drops below the frame: entries of 32 px from y 41.
  tap({40, 41 + 32 + 16});
  EXPECT_FALSE(state()->listOpen());
  const std::vector<testhost::Frame> order = sent({channel::kSelectionSelection, channel::kListVisible});
  // The first frame is the report of the opening by the arrow. The click adds the other two, and
  // the host has to learn the chosen entry before it hears that the list is closed.
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0].channel, channel::kListVisible);
  EXPECT_EQ(order[1].channel, channel::kSelectionSelection);
  EXPECT_EQ(eventOf(order[1]).text, u"Banana");
  EXPECT_EQ(order[2].channel, channel::kListVisible);
  EXPECT_EQ(eventOf(order[2]).detail, 0);
  EXPECT_EQ(state()->controller().text(), u"Banana");
  EXPECT_EQ(model().listVisible, false);
}

TEST_F(CCombos, TheHostOpeningTheListSendsNothingAndTheUserClosingItSendsZero) {
  show({});
  RecordBytes open;
  // Changes the one flag and leaves the other fields of the model as they were; 2 is true.
  open.field(387).byte(2);
  change(kCCombo, kId, open);
  advanceMs(0);
  pump();
  EXPECT_TRUE(state()->listOpen()) << "after the next frame";
  // The host already knows what it asked for, so only changes made by the user are reported.
  EXPECT_TRUE(listReports().empty());
  tap({300, 190});  // outside the CCombo and its menu
  EXPECT_FALSE(state()->listOpen());
  EXPECT_EQ(listReports(), std::vector<int64_t>{0});
  EXPECT_FALSE(state()->live()) << "back at rest";
}

TEST_F(CCombos, FocusMovingInsideTheCComboIsNoFocusChange) {
  show({});
  tap({20, 25});
  ASSERT_TRUE(state()->fieldFocusNode().hasPrimaryFocus());
  EXPECT_FALSE(state()->listOpen()) << "a tap on the live text only focuses";
  // Moves the focus from the field to the arrow, two nodes of one control. The host sees a single
  // control, so it gets no FocusOut until neither node has the focus.
  state()->arrowFocusNode().requestFocus();
  pump();
  ASSERT_TRUE(state()->arrowFocusNode().hasPrimaryFocus());
  EXPECT_EQ(sent({channel::kFocusFocusIn}).size(), 1u);
  EXPECT_TRUE(sent({channel::kFocusFocusOut}).empty());
  state()->arrowFocusNode().unfocus();
  pump();
  EXPECT_EQ(sent({channel::kFocusFocusOut}).size(), 1u);
}

// The side padding of the text: 12, or half the room beside the text when
// less than 24 is left in the bounds' width less the frame on both sides.
TEST_F(CCombos, TheTextKeepsItsSidePaddingWhileThereIsRoom) {
  struct Case {
    const char* name;
    CComboCase shown;
    double border;
  };
  // The three cases differ in y, 40 apart at a height of 30, so they fit in one scene without
  // overlapping.
  const auto at = [](int64_t y) { return std::array<int64_t, 4>{10, y, 150, 30}; };
  const std::vector<Case> cases = {
      {"short text", {.text = "Apple", .bounds = at(50), .id = 31}, 1},
      {"long text", {.text = "A rather long text to show", .bounds = at(90), .id = 32}, 1},
      {"long text with a border", {.text = "A rather long text", .style = kBorder, .bounds = at(130), .id = 33}, 3},
  };
  std::vector<SceneModel> scene;
  for (const Case& c : cases) scene.push_back(ccombo(c.shown));
  showScene(scene);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(state(c.shown.id), nullptr);
    const std::optional<tk::Rect> text = restText(c.shown.id);
    ASSERT_TRUE(text);
    auto* box = dynamic_cast<tk::RenderBox*>(state(c.shown.id)->context().renderObject());
    EXPECT_EQ(box->size().width, 150);
    // Repeats the layout's sum to get the room beside the text. With a frame of 1 that is 128 less
    // the text and 2: a text 50 wide leaves 76 and gets the full 12, one of 110 leaves 16 and gets
    // 8, one of 130 leaves less than nothing and gets 0. The text's width must be the uncut one,
    // or a long text would seem to leave room.
    const double space = box->size().width - 2 * c.border - 20 - (text->width() + 2);
    EXPECT_NEAR(text->left - c.border, space >= 24 ? 12 : std::max(0.0, space / 2), 0.01);
  }
}

// A host change of only the text keeps the layout while both texts keep
// the full padding, and rebuilds when the new one would squeeze it.
TEST_F(CCombos, AHostTextThatSqueezesThePaddingRebuilds) {
  show({.text = "Apple"});
  // Sends the text field alone, since a change of anything else would not test the path for
  // text-only changes.
  const auto changeText = [&](const std::string& text) {
    RecordBytes r;
    r.field(389).string(text);
    change(kCCombo, kId, r);
  };
  // Taken before the change, because restText measures what is shown at the time of the call.
  const double appleWidth = restText()->width();
  changeText("Pear");
  EXPECT_EQ(state()->controller().text(), u"Pear");
  EXPECT_NE(restText()->width(), appleWidth) << "the picture at rest shows the new text";
  // Subtracting 1 removes the frame, so the value is the padding itself.
  EXPECT_NEAR(restText()->left - 1, 12, 0.01);
  changeText("A rather long text to show");
  EXPECT_LT(restText()->left - 1, 12) << "the padding gave way";
}

// ---- goldens ----

class CComboLooks : public FamilyLookTest {
 protected:
  CComboLooks() {
    sceneAround = [](tk::WidgetPtr scene) { return tk::make<tk::Overlay>(std::move(scene)); };
  }
};

TEST_P(CComboLooks, AtRestLiveWithItsMenuOpenAndDisabled) {
  // One picture covers three forms: 21 at rest, 22 disabled and 23 live with its menu. The last
  // stands alone in the right column, with free room below it for the menu. The ids must differ,
  // as states are found by id.
  showScene({ccombo({.text = "Apple", .bounds = std::array<int64_t, 4>{10, 10, 140, 30}}),
             ccombo({.text = "Banana", .bounds = std::array<int64_t, 4>{10, 60, 140, 30}, .enabled = false, .id = 22}),
             ccombo({.tooltips = {"A <b>crisp</b> apple"},
                     .text = "Banana",
                     .style = kBorder,
                     .bounds = std::array<int64_t, 4>{170, 10, 140, 30},
                     .id = 23})});
  // The arrow of 23, 10 in from its right edge: 170 + 140 - 10 = 300, at half height 10 + 15 = 25.
  click({300, 25});
  advanceMs(0);
  pump();
  ASSERT_TRUE(stateOf<CComboImpl>(23)->listOpen());
  // Colour blends still running would make the picture depend on timing, so they are finished
  // before it is compared.
  settleBlends();
  expectLookGolden("ccombo");
}
KESTREL_IN_EVERY_LOOK(CComboLooks);

}  // namespace
}  // namespace kestrel::testing
