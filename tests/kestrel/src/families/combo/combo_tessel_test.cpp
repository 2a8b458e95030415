// The Combo: its sizing and text limit as tables, then end to end through
// the test host (typing, the host's verdicts, the keys with the list open
// and closed, the list's pointer handling) and its looks as goldens.
#include "kestrel/src/families/combo/combo_tessel.h"

#include <gtest/gtest.h>

#include "kestrel/src/controls/drop_down_layout.h"
#include "tests/kestrel/src/controls/family_fixture.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/rendering/paragraph.h"
#include "toolkit/services/keyboard_key.h"
#include "toolkit/services/text_input.h"
#include "toolkit/widgets/overlay.h"

namespace kestrel::testing {
namespace {

using K = tk::LogicalKeyboardKey;
using P = tk::PhysicalKeyboardKey;
using combo_layout::fitTextPadding;
using combo_layout::layoutFor;

// ---- sizing, the limit and letters ----

TEST(ComboSizing, TextPaddingGivesWayToTheSlack) {
  // Each side gets half of the slack, but at most 12 across and 1.5 down and never less than 0. A
  // slack of 24 by 3 is just enough for the full padding, 10 by 2 leaves 5 and 1, and a negative
  // slack leaves none. No slack at all (nullopt) means nothing limits the padding, so it is full.
  const struct {
    std::optional<double> h, v;
    tk::EdgeInsets padding;
  } cases[] = {
      {std::nullopt, std::nullopt, {12, 1.5, 12, 1.5}},
      {48, 6, {12, 1.5, 12, 1.5}},
      {24, 3, {12, 1.5, 12, 1.5}},
      {10, 2, {5, 1, 5, 1}},
      {-44, -1, {0, 0, 0, 0}},
  };
  // A missing width prints as -1 in the failure message.
  for (const auto& c : cases) EXPECT_EQ(fitTextPadding(c.h, c.v), c.padding) << c.h.value_or(-1);
}

TEST(ComboSizing, LaysOutFromBoundsOrTheWidestText) {
  // The expected widths add up when 20 go to the arrow and 2 to the frame, with SIMPLE paying only
  // the 2. For 152 wide and a selected text of 112, 152 - 22 - 112 leaves 40 - 22 = 18: the gap
  // takes its 8 first and the other 10 become 5 of padding on each side. For a text of 125 only 5
  // are left, so the gap shrinks to 5 and the padding to 0. In height, 20 - 2 - 17 leaves 1, so
  // 0.5 above and below.
  const struct {
    const char* what;
    std::optional<tk::Size> bounds;
    bool simple;
    tk::Size text;  // measured, 2 added to each side
    // With bounds this width decides the gap and the padding. Without them the width comes from
    // the widest text instead: "preferred" is 82 + 24 of padding + 8 of gap + 22 = 136, although
    // the selected text is only 60 wide.
    double selected;
    ComboLayout layout;
  } cases[] = {
      {"room to spare", tk::Size{200, 24}, false, {122, 18}, 122, {8, 24.0, {12, 1.5, 12, 1.5}, 200}},
      {"too narrow: no gap, no side padding",
       tk::Size{100, 24},
       false,
       {122, 18},
       122,
       {0, 24.0, {0, 1.5, 0, 1.5}, 100}},
      {"a gap of 5: no side padding", tk::Size{152, 20}, false, {106, 17}, 125, {5, 20.0, {0, 0.5, 0, 0.5}, 152}},
      {"little slack: half of it each side",
       tk::Size{152, 20},
       false,
       {106, 17},
       112,
       {8, 20.0, {5, 0.5, 5, 0.5}, 152}},
      {"preferred", std::nullopt, false, {82, 18}, 60, {8, 21.0, {12, 0.5, 12, 0.5}, 136}},
      {"SIMPLE without bounds: as tall as its content",
       std::nullopt,
       true,
       {82, 18},
       60,
       {8, std::nullopt, {12, 1.5, 12, 1.5}, 108}},
      {"SIMPLE has no arrow", tk::Size{100, 120}, true, {82, 18}, 82, {8, 120.0, {4, 1.5, 4, 1.5}, 100}},
  };
  for (const auto& c : cases) EXPECT_EQ(layoutFor(c.bounds, c.simple, c.text, c.selected), c.layout) << c.what;
}

// The caret stands at the end, counted in UTF-16 units, as it does after typing or pasting there.
tk::TextEditingValue typed(const std::u16string& text) {
  return {text, tk::TextSelection::collapsed(static_cast<int64_t>(text.size())), {}};
}

TEST(ComboTextLimit, CutsTypingAtTheLimit) {
  // No limit and the largest 32-bit integer both give no limiter at all, so callers have to test
  // the result before they call it.
  EXPECT_FALSE(limitTo(std::nullopt));
  EXPECT_FALSE(limitTo(2147483647));
  const auto five = limitTo(5);
  ASSERT_TRUE(five);
  // The limit counts UTF-16 units. U+1F600 takes two, so "abc" and the emoji fill the five exactly
  // and the x is dropped. After "abcd" only one unit is left, which would split the pair, so the
  // text stays at four.
  const struct {
    std::u16string before, proposed, kept;
  } cases[] = {
      {u"abcd", u"abcde", u"abcde"},
      {u"abcd", u"abcdefg", u"abcde"},  // a paste is cut
      {u"abcde", u"abcdef", u"abcde"},  // full: nothing more
      {u"abc", u"abc\U0001F600x", u"abc\U0001F600"},
      {u"abc", u"abcd\U0001F600", u"abcd"},  // a pair is never cut in two
  };
  for (const auto& c : cases) {
    const tk::TextEditingValue kept = (*five)(typed(c.before), typed(c.proposed));
    EXPECT_EQ(kept.text, c.kept) << tk::utf16ToUtf8(c.proposed);
    // The proposed caret can lie beyond the cut: for "abcdefg" it is at 7 while only 5 units are
    // kept, so the limiter has to pull it back with the text.
    EXPECT_LE(kept.selection.extentOffset, static_cast<int64_t>(kept.text.size()));
  }
}

// ---- end to end ----

constexpr int64_t kId = 21;
constexpr int64_t kReadOnly = combo_style::kReadOnly, kSimple = combo_style::kSimple;

// Tests fill this with designated initializers, which have to follow the order of declaration, so
// moving a member breaks them. An empty optional, like an empty item list, leaves its field out of
// the record.
struct ComboCase {
  int64_t id = kId;
  std::vector<std::string> items;
  std::optional<std::string> text;
  int64_t style = 0;
  tk::Rect bounds = tk::Rect::fromLTWH(10, 10, 160, 24);
  std::optional<bool> enabled = true;
  std::optional<int64_t> textLimit;
};

SceneModel comboModel(const ComboCase& c) {
  SceneModel m{type::kCombo, c.id, {}};
  if (!c.items.empty()) {
    // A list goes out as its length plus one, followed by its strings: three items write 4.
    m.fields.field(961).varint(c.items.size() + 1);
    for (const std::string& item : c.items) m.fields.string(item);
  }
  if (c.text) m.fields.field(963).string(*c.text);
  if (c.textLimit) m.fields.field(964).zigzag(*c.textLimit);
  rect(m.fields, static_cast<int64_t>(c.bounds.left), static_cast<int64_t>(c.bounds.top),
       static_cast<int64_t>(c.bounds.width()), static_cast<int64_t>(c.bounds.height()));
  // This boolean is sent as 2 for true and 1 for false, unlike the list's visibility (962), which
  // the tests below send as a plain 1 or 0.
  if (c.enabled) m.fields.field(1160).byte(*c.enabled ? 2 : 1);
  m.fields.field(6208).zigzag(c.style);
  return m;
}

// Two of the items start with b, so a repeated b has somewhere to go, and "banana" in the middle
// leaves a row to move to on either side.
const std::vector<std::string> kFruit{"apple", "banana", "berry"};

testhost::Message textBody(const std::u16string& text) { return testhost::Record().string(1879, text).bytes(); }
// The caret is written twice, under 1863 and 1877, with the anchor between them. With nothing
// selected, caret and anchor are equal.
testhost::Message caretBody(int64_t caret, int64_t anchor) {
  return testhost::Record().zigzag(1863, caret).zigzag(1867, anchor).zigzag(1877, caret).string(1879, u"").bytes();
}
// Detail 1 is what the Combo sends when the user opens the list, 0 when it closes.
testhost::Message detailBody(int64_t detail) { return testhost::Record().zigzag(1860, detail).bytes(); }

// The scene stands in the window's overlay, as in the app; with a Display
// root beside it, keys go to the host as the Display's.
class Combos : public FamilyTest {
 protected:
  void SetUp() override { inOverlay(false); }
  // Replaces the wrapper that SetUp installed, so a test that needs the Display calls this before
  // show().
  void inOverlay(bool withDisplay) {
    // The flag is captured by value because the function is kept and runs after this call has
    // returned.
    sceneAround = [withDisplay](tk::WidgetPtr scene) -> tk::WidgetPtr {
      tk::WidgetPtr overlay = tk::make<tk::Overlay>(std::move(scene));
      if (!withDisplay) return overlay;
      auto display = std::make_shared<VDisplay>();
      display->id = 1;
      return tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{
          tk::make<DisplaySwt>(display, std::make_shared<const tk::ValueKey<int64_t>>(1)), overlay});
    };
  }
  // The tests use the result without a check, so the Combo has to be on screen first.
  ComboImpl* combo(int64_t id = kId) { return stateOf<ComboImpl>(id); }
  void show(const ComboCase& c) { showScene({comboModel(c)}); }
  void focus(int64_t id = kId) {
    combo(id)->swtFocusNode()->requestFocus();
    pump();
    advanceMs(0);
  }
  void verdict(int64_t id, std::optional<bool> doit) {
    TaggedMap fields;
    // Without a value the record stays empty, which is a different message from doit being false:
    // the refusal test expects the typed text to survive it.
    if (doit) fields = TaggedMap{{"doit", *doit}};
    host.send(testhost::frameTo(type::kCombo, id, channel::kModifyVerdict, testhost::tagged(fields)));
    barrier();
    barrier();
    pump();
  }
  void hostText(int64_t id, const std::string& text) {
    change(type::kCombo, id, RecordBytes().field(963).string(text));
  }
  // The middle of a text the Combo shows as a label (its rows).
  std::optional<tk::Offset> labelAt(int64_t id, const std::u16string& text) {
    std::optional<tk::Offset> found;
    // Returning true goes on to the next element; returning false ends the search at the first
    // match.
    combo(id)->context().visitDescendants([&](tk::Element& e) {
      auto* paragraph = dynamic_cast<tk::RenderParagraph*>(e.renderObject());
      const auto& span = paragraph != nullptr ? paragraph->textPainter().text() : std::nullopt;
      // The whole text has to match, and a paragraph that is not attached is passed over because
      // it has no place in the view.
      if (!span || span->toPlainText() != text || !paragraph->attached()) return true;
      // The transform goes all the way up to the view, so the result can be handed to click() as
      // it is.
      found = paragraph->getTransformTo(nullptr).mapRect(paragraph->paintBounds()).center();
      return false;
    });
    return found;
  }
  void letter(K logical, P physical, char16_t c) { key(logical, physical, std::u16string(1, c)); }
  // Alt has to be down in the keyboard's state before the other key arrives, and released
  // afterwards, or the keys that follow would still count as Alt combinations.
  void withAlt(K logical, P physical) {
    tk::KeyEvent alt;
    alt.logicalKey = K::altLeft;
    alt.physicalKey = P::altLeft;
    tk::HardwareKeyboard::instance().dispatchKeyEvent(alt);
    key(logical, physical);
    alt.type = tk::KeyEventType::up;
    tk::HardwareKeyboard::instance().dispatchKeyEvent(alt);
    pump();
  }
  // The open list's box in the view, none while closed.
  std::optional<tk::Rect> listBox() {
    std::optional<tk::Rect> found;
    // The search starts at the root of the view and not at the Combo, and it ends at the first
    // drop-down layout it meets, even when that one has no child.
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (dynamic_cast<const DropDownLayout*>(&e.widget()) == nullptr) return true;
      auto* layout = dynamic_cast<tk::RenderBox*>(e.renderObject());
      if (layout != nullptr && layout->child() != nullptr)
        found = tk::Rect::fromOffsetSize(layout->child()->offset(), layout->child()->size());
      return false;
    });
    return found;
  }
  // The middle of a row of the open list.
  tk::Offset rowAt(std::size_t row, std::size_t rows) {
    const std::optional<tk::Rect> list = listBox();
    EXPECT_TRUE(list);
    // The list has a border of 1 at the top and bottom, and the rest is shared equally by the
    // rows. With rows of 33 and the list's top at 34, the middle of row 2 is 34 + 1 + 33 * 2.5 =
    // 117.5. The list has to be open, and the row count has to match the items shown.
    const double height = (list->height() - 2) / static_cast<double>(rows);
    return {list->left + 20, list->top + 1 + height * (static_cast<double>(row) + 0.5)};
  }
  std::vector<testhost::Frame> events(const std::set<int64_t>& channels, std::size_t from = 0) {
    std::vector<testhost::Frame> all = sent(channels);
    // A start beyond the end gives an empty result. The start has to be a count taken earlier over
    // the same channels, or it points at a different frame.
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
  }
  const VCombo& model() { return static_cast<const VCombo&>(*modelAt(type::kCombo, kId)); }
};

// Letters are lower-cased in the user locale of the engine.
TEST_F(Combos, LettersFindTheNextItemAfterTheCurrentOne) {
  // The search begins after the current item and wraps round. From 2, b comes back to 1; from 0, a
  // goes full circle and finds item 0 itself; from -1, which stands for no current item, it begins
  // at the first. Case is ignored on both sides: "B" from 0 finds "Banana".
  const std::vector<std::u16string> items{u"apple", u"Banana", u"berry"};
  const struct {
    int64_t current;
    std::u16string letter;
    std::optional<std::size_t> found;
  } cases[] = {
      {1, u"b", 2}, {2, u"b", 1}, {-1, u"b", 1}, {0, u"B", 1}, {1, u"z", std::nullopt}, {0, u"a", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(nextStartingWith(items, c.current, c.letter), c.found) << c.current << tk::utf16ToUtf8(c.letter);
  EXPECT_EQ(nextStartingWith({}, -1, u"a"), std::nullopt);
}

TEST_F(Combos, TypingSendsModifyThenTheCaret) {
  show({.textLimit = 3});
  focus();
  // Whatever was sent while the Combo was shown and focused is counted first, so that only the
  // typing is compared.
  const std::size_t before = sent({65, 107}).size();
  typeText(u"ab");
  const auto heardNow = events({65, 107}, before);
  // Two letters make four frames, an edit and then a caret for each. The test stops here on any
  // other count because the lines below index into the result.
  ASSERT_EQ(heardNow.size(), 4u);
  EXPECT_EQ(heardNow[0].channel, 65);
  EXPECT_EQ(heardNow[0].body, textBody(u"a"));
  EXPECT_EQ(heardNow[1].channel, 107);
  EXPECT_EQ(heardNow[1].body, caretBody(1, 1));
  EXPECT_EQ(heardNow[2].body, textBody(u"ab"));
  EXPECT_EQ(heardNow[3].body, caretBody(2, 2));
  EXPECT_EQ(model().text, u"ab");
  // The limit of 3 stops the field at three.
  typeText(u"cd");
  // The c takes the last free place and the d is dropped.
  EXPECT_EQ(combo()->controller().text(), u"abc");
  // An echo of an older text of the user's does not undo the newer typing.
  hostText(kId, "ab");
  EXPECT_EQ(combo()->controller().text(), u"abc");
  // A text of the host's own replaces it, the caret at its end.
  hostText(kId, "xyzw");
  // Four characters stay although the limit is 3: the limit cuts what the user types, not what the
  // host sets.
  EXPECT_EQ(combo()->controller().text(), u"xyzw");
  EXPECT_EQ(combo()->controller().selection(), tk::TextSelection::collapsed(4));
}

// The host refuses "ab" and sends its own text, before or after the verdict;
// its text may be one the user typed on the way ("a").
TEST_F(Combos, ARefusedEditShowsTheHostTextInEitherOrder) {
  const struct {
    const char* what;
    std::optional<bool> doit;
    std::optional<std::string> before, after;  // the host's text around the verdict
    std::u16string shown;
  } cases[] = {
      {"verdict, then the host's text", false, std::nullopt, "x", u"x"},
      {"the host's text, then the verdict", false, "x", std::nullopt, u"x"},
      {"verdict, then an earlier text", false, std::nullopt, "a", u"a"},
      {"an earlier text, then the verdict", false, "a", std::nullopt, u"a"},
      {"a verdict without doit", std::nullopt, std::nullopt, std::nullopt, u"ab"},
      {"a verdict that lets it through", true, std::nullopt, std::nullopt, u"ab"},
  };
  std::vector<SceneModel> scene;
  // One Combo for each row of the table, so that no case inherits the edits of the one before. The
  // count has to match the table, since the loop below takes the next id for each case. The step
  // of 32 keeps boxes of 24 apart.
  for (int64_t i = 0; i < 6; ++i)
    scene.push_back(comboModel({.id = kId + i, .text = "", .bounds = tk::Rect::fromLTWH(10, 4 + 32 * i, 160, 24)}));
  showScene(scene);
  int64_t id = kId;
  for (const auto& c : cases) {
    focus(id);
    typeText(u"ab");
    ASSERT_EQ(combo(id)->controller().text(), u"ab") << c.what;
    if (c.before) hostText(id, *c.before);
    verdict(id, c.doit);
    if (c.after) hostText(id, *c.after);
    EXPECT_EQ(combo(id)->controller().text(), c.shown) << c.what;
    EXPECT_EQ(combo(id)->controller().selection(), tk::TextSelection::collapsed(static_cast<int64_t>(c.shown.size())))
        << c.what;
    ++id;
  }
}

TEST_F(Combos, LettersAndArrowsPickFromAClosedReadOnlyCombo) {
  show({.items = kFruit, .text = "banana", .style = kReadOnly});
  focus();
  // From "banana" the first b goes to "berry" and the second wraps back to "banana"; z finds
  // nothing and sends nothing. End then picks "berry" and Page Up "apple", which makes the four
  // picks expected on 88.
  letter(K::keyB, P::keyB, u'b');
  letter(K::keyB, P::keyB, u'b');
  letter(K::keyZ, P::keyZ, u'z');
  key(K::end, P::end);
  key(K::arrowDown, P::arrowDown);  // on the last: nothing
  key(K::pageUp, P::pageUp);
  key(K::enter, P::enter);
  EXPECT_EQ(heard(88), (std::vector<testhost::Message>{textBody(u"berry"), textBody(u"banana"), textBody(u"berry"),
                                                       textBody(u"apple")}));
  // Enter on a closed list reports the current text on 86 and adds no pick on 88.
  EXPECT_EQ(heard(86), std::vector<testhost::Message>{textBody(u"apple")});
  EXPECT_TRUE(heard(58).empty());
  EXPECT_EQ(combo()->controller().text(), u"apple");
}

TEST_F(Combos, AnEditableComboLeavesHomeAndLettersToItsField) {
  show({.items = kFruit, .text = "kiwi"});
  focus();
  key(K::arrowUp, P::arrowUp);  // not among the items: the first
  key(K::home, P::home);
  EXPECT_EQ(heard(88), std::vector<testhost::Message>{textBody(u"apple")});
  // "apple" is already the first item, so the caret at 0 is what shows that Home reached the
  // field.
  EXPECT_EQ(combo()->controller().selection(), tk::TextSelection::collapsed(0));
  key(K::enter, P::enter);
  EXPECT_EQ(heard(86), std::vector<testhost::Message>{textBody(u"apple")});
}

// F4 opens the list below the field; while it is open its keys stay with
// the Combo and the Display sends the host none of them.
TEST_F(Combos, AnOpenListKeepsItsKeysFromTheHost) {
  inOverlay(true);
  show({.items = kFruit, .text = "banana", .style = kReadOnly});
  focus();
  key(K::f4, P::f4);
  EXPECT_TRUE(combo()->listShowing());
  EXPECT_EQ(heard(58), std::vector<testhost::Message>{detailBody(1)});
  const std::optional<tk::Rect> list = listBox();
  ASSERT_TRUE(list);
  // The field starts at 10 and is 24 high, so the list begins right at its lower edge.
  EXPECT_EQ(list->top, 34);
  EXPECT_EQ(list->left, 10);
  EXPECT_GE(list->width(), 160);
  // The F4 that opened it went to the host, down and up.
  const std::size_t keysBefore = sent({54, 55}).size();
  EXPECT_EQ(keysBefore, 2u);
  // The highlight starts on the row of the current text, "banana".
  EXPECT_EQ(combo()->highlightedIndex(), 1);
  key(K::arrowDown, P::arrowDown);
  key(K::arrowDown, P::arrowDown);  // past the last row: stays
  EXPECT_EQ(combo()->highlightedIndex(), 2);
  key(K::arrowUp, P::arrowUp);
  // Escape closes the list without picking, even after the highlight has moved.
  key(K::escape, P::escape);
  EXPECT_FALSE(combo()->listShowing());
  key(K::f4, P::f4);
  key(K::f4, P::f4);
  withAlt(K::arrowDown, P::arrowDown);
  key(K::enter, P::enter);  // picks the highlighted row
  // Three openings and three closings: F4 and Escape, F4 twice, then Alt+Down and Enter.
  EXPECT_EQ(heard(58), (std::vector<testhost::Message>{detailBody(1), detailBody(0), detailBody(1), detailBody(0),
                                                       detailBody(1), detailBody(0)}));
  // The list opens on "banana" again and Enter picks it, so a pick is sent even when the text does
  // not change.
  EXPECT_EQ(heard(88), std::vector<testhost::Message>{textBody(u"banana")});
  EXPECT_TRUE(heard(86).empty());
  // Only the keys that opened the list went out.
  EXPECT_EQ(sent({54, 55}).size(), keysBefore + 2 + 4);
}

TEST_F(Combos, HoverHighlightsARowAndClickingItClosesThenPicks) {
  show({.items = kFruit, .text = "banana", .style = kReadOnly});
  // The field spans 10 to 170 across and 10 to 34 down, so this point is the middle of the 20-wide
  // arrow at its right end.
  click({160, 22});  // the arrow
  ASSERT_TRUE(combo()->listShowing());
  EXPECT_TRUE(combo()->swtFocusNode()->hasFocus());
  EXPECT_EQ(combo()->highlightedIndex(), 1);
  pointer(tk::PointerEventType::hover, rowAt(2, 3));
  EXPECT_EQ(combo()->highlightedIndex(), 2);
  click(rowAt(0, 3));
  EXPECT_FALSE(combo()->listShowing());
  const auto picked = sent({58, 88});
  // The opening, the closing and the pick, in that order: the host hears that the list is closed
  // before it hears what was chosen.
  ASSERT_EQ(picked.size(), 3u);
  EXPECT_EQ(picked[1].channel, 58);
  EXPECT_EQ(picked[1].body, detailBody(0));
  EXPECT_EQ(picked[2].channel, 88);
  EXPECT_EQ(picked[2].body, textBody(u"apple"));
  EXPECT_EQ(model().listVisible, false);
}

TEST_F(Combos, TheArrowOfAnOpenListClosesItOnceAndATapOutsideClosesItToo) {
  show({.items = kFruit, .text = "banana"});
  click({160, 22});
  ASSERT_TRUE(combo()->listShowing());
  click({160, 22});
  EXPECT_FALSE(combo()->listShowing());
  // Just one opening and one closing: the second click must not close the list as a tap outside it
  // and then open it again as a tap on the arrow.
  EXPECT_EQ(heard(58), (std::vector<testhost::Message>{detailBody(1), detailBody(0)}));
  click({160, 22});
  click({300, 190});
  EXPECT_FALSE(combo()->listShowing());
  EXPECT_EQ(heard(58).size(), 4u);
  EXPECT_TRUE(heard(88).empty());
}

// A new text of a closed drop-down Combo that keeps its layout shows
// without building the Combo again.
TEST_F(Combos, AHostTextThatKeepsTheLayoutShowsWithoutARebuild) {
  show({.items = kFruit, .text = "banana", .style = kReadOnly});
  // A copy, so that the comparison below is with the layout as it was before the host's text.
  const ComboLayout before = *combo()->builtLayout();
  const auto builds = [] { return tk::WidgetsBinding::instance().buildOwner().buildCount(); };
  int64_t at = builds();
  hostText(kId, "apple");
  // The builds are measured as a difference and not required to be zero. They only have to stay
  // below those of the change further down, which also sets a text limit.
  const int64_t quick = builds() - at;
  EXPECT_EQ(combo()->controller().text(), u"apple");
  EXPECT_TRUE(labelAt(kId, u"apple"));
  EXPECT_EQ(*combo()->builtLayout(), before);
  at = builds();
  change(type::kCombo, kId, RecordBytes().field(963).string("berry").field(964).zigzag(10));
  EXPECT_TRUE(labelAt(kId, u"berry"));
  EXPECT_LT(quick, builds() - at);
}

TEST_F(Combos, TheHostOpensAndClosesTheListWithoutBeingTold) {
  show({.items = kFruit, .text = "banana"});
  change(type::kCombo, kId, RecordBytes().field(962).byte(1));
  EXPECT_TRUE(combo()->listShowing());
  EXPECT_TRUE(listBox());
  change(type::kCombo, kId, RecordBytes().field(962).byte(0));
  EXPECT_FALSE(combo()->listShowing());
  // After the user opened it, the host's false closes it again.
  click({160, 22});
  ASSERT_TRUE(combo()->listShowing());
  change(type::kCombo, kId, RecordBytes().field(962).byte(0));
  EXPECT_FALSE(combo()->listShowing());
  // The one message comes from the user's click. The host's own opening and both of its closings
  // send nothing back.
  EXPECT_EQ(heard(58), std::vector<testhost::Message>{detailBody(1)});
}

TEST_F(Combos, ASimpleComboMarksItsTextAndHandlesNoKeys) {
  showScene({comboModel({.items = kFruit,
                         .text = "banana",
                         .style = kSimple | kReadOnly,
                         .bounds = tk::Rect::fromLTWH(10, 10, 140, 150)}),
             comboModel({.id = 22,
                         .items = kFruit,
                         .text = "banana",
                         .style = kSimple,
                         .bounds = tk::Rect::fromLTWH(160, 10, 140, 150),
                         .enabled = false})});
  focus();
  key(K::arrowDown, P::arrowDown);
  key(K::f4, P::f4);
  EXPECT_FALSE(combo()->listShowing());
  EXPECT_TRUE(heard(88).empty());
  // A click on a row picks it; one on the disabled Combo's does nothing.
  const std::optional<tk::Offset> berry = labelAt(kId, u"berry"), disabled = labelAt(22, u"berry");
  ASSERT_TRUE(berry && disabled);
  click(*berry);
  click(*disabled);
  // A pick from the disabled Combo would show up as a second "berry" here.
  EXPECT_EQ(heard(88), std::vector<testhost::Message>{textBody(u"berry")});
  EXPECT_TRUE(heard(58).empty());
}

TEST_F(Combos, FocusComesAndGoesOnce) {
  show({.items = kFruit, .text = "banana"});
  focus();
  combo()->swtFocusNode()->unfocus();
  pump();
  // Both focus messages have an empty body, and comparing with a list of one also catches a
  // repeated message.
  EXPECT_EQ(heard(38), std::vector<testhost::Message>{testhost::Message{}});
  EXPECT_EQ(heard(39), std::vector<testhost::Message>{testhost::Message{}});
}

// ---- looks ----

class ComboLooks : public FamilyLookTest {
 protected:
  void SetUp() override {
    sceneAround = [](tk::WidgetPtr scene) -> tk::WidgetPtr { return tk::make<tk::Overlay>(std::move(scene)); };
  }
};

TEST_P(ComboLooks, ClosedFocusedDisabledAndSimple) {
  showScene({comboModel({.items = kFruit, .text = "banana", .style = kReadOnly}),
             comboModel({.id = 22, .items = kFruit, .text = "editable", .bounds = tk::Rect::fromLTWH(10, 44, 160, 24)}),
             comboModel({.id = 23,
                         .items = kFruit,
                         .text = "disabled",
                         .style = kReadOnly,
                         .bounds = tk::Rect::fromLTWH(10, 78, 160, 24),
                         .enabled = false}),
             comboModel({.id = 24,
                         .items = kFruit,
                         .text = "a value far too long for its field",
                         .style = kReadOnly,
                         .bounds = tk::Rect::fromLTWH(10, 112, 160, 24)}),
             comboModel({.id = 25,
                         .items = kFruit,
                         .text = "banana",
                         .style = kSimple,
                         .bounds = tk::Rect::fromLTWH(180, 10, 130, 140)})});
  // Only the editable Combo takes the focus, so one picture holds the focused look next to the
  // unfocused ones.
  stateOf<ComboImpl>(22)->swtFocusNode()->requestFocus();
  settleBlends();
  expectLookGolden("combo_states");
}

TEST_P(ComboLooks, OpenWithTheHighlightedRow) {
  showScene({comboModel({.items = kFruit, .text = "banana", .style = kReadOnly})});
  click({160, 22});
  // The middle of the third row: the list's top at 34, its border of 1 and two and a half rows of
  // 33. The highlight moves from "banana" to "berry", so the picture shows the current item and
  // the highlighted row apart.
  pointer(tk::PointerEventType::hover, {40, 34 + 1 + 33 * 2.5});
  settleBlends();
  expectLookGolden("combo_open");
}
KESTREL_IN_EVERY_LOOK(ComboLooks);

}  // namespace
}  // namespace kestrel::testing
