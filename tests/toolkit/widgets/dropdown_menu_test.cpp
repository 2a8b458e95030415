// The drop-down menu headless: its menu in the overlay below the field,
// opened and closed by its controller, taps and presses outside, keyboard
// navigation, scrolling, and the field's formatters and decoration hook.
#include "toolkit/widgets/dropdown_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit/widgets/harness.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/services/text_input.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/overlay.h"

namespace tk {
namespace {

using testing::Harness;
using K = LogicalKeyboardKey;
using P = PhysicalKeyboardKey;

// Each part has a colour of its own, so one pixel tells what is on top. The entries' greys start
// at 0x101010 and rise by 0x101010, which keeps the nine used at most here apart from the menu's
// 0xe0e0e0.
constexpr Color kWhite = 0xffffffff, kMenu = 0xffe0e0e0, kArrow = 0xff0000ff, kHighlight = 0xffff8000;
// The field at (10, 10), 160 x 30; its arrow box is the last 30 px.
constexpr double kLeft = 10, kTop = 10, kWidth = 160, kHeight = 30, kEntry = 20;

// Entries A0, A1, ... each painted in a colour of its own, the highlighted one orange.
Color entryColor(std::size_t i) { return 0xff000000 | static_cast<Color>(0x101010 * (i + 1)); }

// What the menu works on, kept outside the widget so that a test can set it up and read the
// results. The callbacks capture this scene by pointer and the focus nodes go in by address, so
// the scene must stay in place and outlive the shown tree.
struct Scene {
  std::shared_ptr<TextEditingController> text = std::make_shared<TextEditingController>(u"start");
  std::shared_ptr<DropdownMenuController> menu = std::make_shared<DropdownMenuController>();
  FocusNode field{"field"};
  FocusNode arrow{"arrow"};
  std::size_t count = 3;
  std::vector<std::size_t> disabled;
  std::vector<std::u16string> chosen;
  std::vector<TextInputFilter> formatters;
  int decorations = 0;
  std::vector<K> arrowKeys;  // down events the arrow's own handler saw

  // Reads the count, the disabled list and the formatters once, when called. A test sets them
  // before show(); a later change would need another widget.
  WidgetPtr widget() {
    DropdownMenu::Options o;
    o.controller = text;
    o.focusNode = &field;
    o.arrowFocusNode = &arrow;
    o.menuController = menu;
    o.textStyle.fontFamily = "Liberation Sans";
    o.textStyle.fontSize = 14;
    o.inputFormatters = formatters;
    o.decorationBuilder = [this]() -> std::optional<InputDecoration> {
      // Counts the calls only; the empty result supplies no decoration.
      ++decorations;
      return std::nullopt;
    };
    o.trailingIcon = make<SizedBox>(10.0, 10.0, make<ColoredBox>(kArrow));
    o.trailingIconWidth = 30;
    o.arrowKeyHandler = [this](FocusNode&, const KeyEvent& e) {
      // The keyboard helper sends a down and an up for each key; keeping the downs gives one
      // record per key pressed.
      if (e.type == KeyEventType::down) arrowKeys.push_back(e.logicalKey);
      return KeyEventResult::handled;
    };
    o.menuOffset = 2;
    o.menuBackground = kMenu;
    o.scrollPadding = EdgeInsets::all(5);
    for (std::size_t i = 0; i < count; ++i) {
      DropdownMenuEntry e;
      // A single digit names the entry, so the scheme holds for at most ten: entry 2 has the value
      // v2 and the label A2.
      const auto digit = static_cast<char16_t>(u'0' + i);
      e.value = std::u16string{u'v', digit};
      e.label = std::u16string{u'A', digit};
      // An empty label widget leaves the row's background bare for the pixel checks. The text
      // label is still what a choice writes into the field.
      e.labelWidget = make<SizedBox>(0.0, 0.0);
      e.enabled = std::find(disabled.begin(), disabled.end(), i) == disabled.end();
      e.style.height = kEntry;
      e.style.background = [i](bool highlighted) { return highlighted ? kHighlight : entryColor(i); };
      o.entries.push_back(std::move(e));
    }
    o.onSelected = [this](const std::u16string& value) { chosen.push_back(value); };
    // The overlay encloses the whole scene, because the menu opens in it and not inside the
    // field's 160 x 30 box.
    return make<Overlay>(make<ColoredBox>(
        kWhite, make<Align>(Alignment::topLeft(),
                            make<Padding>(EdgeInsets{kLeft, kTop, 0, 0},
                                          make<SizedBox>(kWidth, kHeight, make<DropdownMenu>(std::move(o)))))));
  }
};

class DropdownMenuTest : public ::testing::Test {
 protected:
  // Replaces the tree while the scene still exists. Members go in reverse order, the scene before
  // the harness, so without this the mounted menu would be left with pointers to focus nodes
  // already destroyed.
  ~DropdownMenuTest() override { h_.show(make<SizedBox>(0.0, 0.0)); }

  void show() { h_.show(scene_.widget()); }
  void press(Offset at) {
    // A new pointer number for each press, shared by its down and its up, makes every press a
    // gesture of its own.
    ++pointer_;
    for (PointerEventType type : {PointerEventType::down, PointerEventType::up})
      h_.view().dispatchPointer({.type = type,
                                 .timeStamp = h_.loop().nowMicros(),
                                 .pointer = pointer_,
                                 .position = at,
                                 .buttons = type == PointerEventType::down ? kPrimaryButton : 0,
                                 .down = type == PointerEventType::down});
    h_.loop().runUntilIdle();
    h_.pump();
    // 400 ms go by after each press, so two presses in a row are not close together in time. The
    // second pump shows whatever changed meanwhile.
    h_.loop().advance(400'000);
    h_.pump();
  }
  void key(K logical, P physical) {
    HardwareKeyboard& k = HardwareKeyboard::instance();
    // The first event names no type and relies on the default, a key down; the second releases the
    // key, so the next press of the same key is not a repeat. One frame follows the pair.
    k.dispatchKeyEvent({.physicalKey = physical, .logicalKey = logical});
    k.dispatchKeyEvent({.type = KeyEventType::up, .physicalKey = physical, .logicalKey = logical});
    h_.pump();
  }
  void down() { key(K::arrowDown, P::arrowDown); }
  void up() { key(K::arrowUp, P::arrowUp); }
  void enter() { key(K::enter, P::enter); }
  // The colour in the middle of the i-th entry's row, as the menu stands unscrolled.
  Color entryPixel(std::size_t i) {
    // For entry 2 that is x = 50 and y = 10 + 30 + 2 + 40 + 10 = 92. With the menu closed the same
    // pixel shows the white background.
    return h_.view().pixel(static_cast<int>(kLeft + 40),
                           static_cast<int>(kTop + kHeight + 2 + kEntry * static_cast<double>(i) + kEntry / 2));
  }
  Offset entryAt(std::size_t i) { return {kLeft + 40, kTop + kHeight + 2 + kEntry * static_cast<double>(i) + 5}; }
  Offset arrowAt() { return {kLeft + kWidth - 15, kTop + kHeight / 2}; }
  Offset fieldAt() { return {kLeft + 20, kTop + kHeight / 2}; }

  // The menu starts at y = 42, below the field and its offset of 2, so a view 200 high leaves it
  // 158 px.
  Harness h_{{300, 200}};
  Scene scene_;
  std::int64_t pointer_ = 0;
};

TEST_F(DropdownMenuTest, TheMenuOpensBelowTheFieldAtItsWidthAndFollowsItsController) {
  show();
  EXPECT_EQ(h_.view().pixel(static_cast<int>(kLeft + kWidth - 15), static_cast<int>(kTop + kHeight / 2)), kArrow)
      << "the arrow sits centred in its box at the field's end";
  EXPECT_EQ(entryPixel(0), kWhite) << "closed at first";
  scene_.menu->open();
  h_.pump();
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(entryPixel(i), entryColor(i)) << i;
  // y = 47, five pixels into the first entry. The probes at x = 12 and 168 lie just inside the
  // field's span of 10 to 170, the one at 178 just outside.
  const int row = static_cast<int>(kTop + kHeight + 2 + 5);
  EXPECT_EQ(h_.view().pixel(static_cast<int>(kLeft + 2), row), entryColor(0)) << "from the field's left edge";
  EXPECT_EQ(h_.view().pixel(static_cast<int>(kLeft + kWidth - 2), row), entryColor(0)) << "to its right edge";
  EXPECT_NE(h_.view().pixel(static_cast<int>(kLeft + kWidth + 8), row), entryColor(0)) << "no wider";
  EXPECT_EQ(h_.view().pixel(static_cast<int>(kLeft + 40), static_cast<int>(kTop + kHeight + 1)), kWhite)
      << "offset below the field";
  scene_.menu->close();
  h_.pump();
  EXPECT_EQ(entryPixel(0), kWhite);
}

TEST_F(DropdownMenuTest, TapsOnTheArrowOrTheFieldToggleAndAPressOutsideCloses) {
  show();
  press(arrowAt());
  EXPECT_TRUE(scene_.menu->isOpen());
  // The arrow has to count as inside the menu's group. Otherwise the press would close the menu
  // and the tap that completes it would open it again.
  press(arrowAt());
  EXPECT_FALSE(scene_.menu->isOpen());
  press(fieldAt());
  EXPECT_TRUE(scene_.menu->isOpen());
  // Below the last entry, away from the field: outside the group.
  press({250, 180});
  // The entries end at x = 170 and y = 102, so (250, 180) misses them as well as the field.
  // Closing this way chooses nothing.
  EXPECT_FALSE(scene_.menu->isOpen());
  EXPECT_TRUE(scene_.chosen.empty());
}

TEST_F(DropdownMenuTest, ATapOnAnEnabledEntryWritesItsLabelReportsItsValueAndCloses) {
  // Set before show(), since the entries take their enabled flag when the widget is made.
  scene_.disabled = {1};
  show();
  scene_.menu->open();
  h_.pump();
  press(entryAt(1));
  EXPECT_TRUE(scene_.menu->isOpen()) << "a disabled entry is no choice";
  EXPECT_TRUE(scene_.chosen.empty());
  press(entryAt(2));
  EXPECT_EQ(scene_.chosen, std::vector<std::u16string>{u"v2"});
  EXPECT_EQ(scene_.text->text(), u"A2");
  // The selection is a caret behind the label's two characters, not a selection of the written
  // text.
  EXPECT_EQ(scene_.text->selection(), TextSelection::collapsed(2));
  EXPECT_FALSE(scene_.menu->isOpen());
}

TEST_F(DropdownMenuTest, ArrowKeysMoveTheHighlightOverEnabledEntriesAndEnterChoosesIt) {
  scene_.disabled = {1};
  show();
  // The keys go through the hardware keyboard to whatever holds the focus, so the field needs it
  // first.
  scene_.field.requestFocus();
  h_.pump();
  down();
  enter();
  EXPECT_FALSE(scene_.menu->isOpen()) << "closed, the keys do nothing for the menu";
  EXPECT_TRUE(scene_.chosen.empty());
  scene_.menu->open();
  h_.pump();
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(entryPixel(i), entryColor(i)) << "no highlight at first";
  // Enter with nothing highlighted leaves the menu open, unlike Enter on a highlighted entry
  // further down.
  enter();
  EXPECT_TRUE(scene_.menu->isOpen()) << "Enter without a highlight chooses nothing";
  down();
  EXPECT_EQ(entryPixel(0), kHighlight);
  down();
  // From 0 the highlight goes straight to 2, as 1 is disabled. Both rows are checked, so a
  // highlight left behind on entry 0 would show.
  EXPECT_EQ(entryPixel(2), kHighlight) << "the disabled entry is passed over";
  EXPECT_EQ(entryPixel(0), entryColor(0));
  down();
  EXPECT_EQ(entryPixel(0), kHighlight) << "round the end";
  up();
  EXPECT_EQ(entryPixel(2), kHighlight) << "and back";
  enter();
  EXPECT_EQ(scene_.chosen, std::vector<std::u16string>{u"v2"});
  EXPECT_EQ(scene_.text->text(), u"A2");
  EXPECT_FALSE(scene_.menu->isOpen());
  // Each opening starts without a highlight.
  scene_.menu->open();
  h_.pump();
  // Entry 2 was highlighted and chosen just before; its own colour proves that neither outlasted
  // the closing.
  EXPECT_EQ(entryPixel(2), entryColor(2));
}

TEST_F(DropdownMenuTest, KeysReachingTheArrowNavigateAndTheRestGoToItsOwnHandler) {
  show();
  scene_.arrow.requestFocus();
  h_.pump();
  ASSERT_TRUE(scene_.arrow.hasPrimaryFocus());
  down();
  key(K::space, P::space);
  // With the menu closed even Arrow Down, a key the open menu would use, goes to the arrow's
  // handler.
  EXPECT_EQ(scene_.arrowKeys, (std::vector<K>{K::arrowDown, K::space})) << "closed, all keys are the owner's";
  scene_.menu->open();
  h_.pump();
  up();
  EXPECT_EQ(entryPixel(2), kHighlight) << "Arrow Up from nothing highlights the last entry";
  enter();
  EXPECT_EQ(scene_.chosen, std::vector<std::u16string>{u"v2"});
  // Still the two keys from before the opening: Arrow Up and Enter were taken by the menu and did
  // not reach the handler.
  EXPECT_EQ(scene_.arrowKeys.size(), 2u) << "the menu's keys stay the menu's";
}

TEST_F(DropdownMenuTest, AMenuTallerThanTheRoomBelowScrollsToItsHighlightAndWithTheWheel) {
  scene_.count = 9;  // 180 px of entries, 158 px of room below the field
  show();
  scene_.field.requestFocus();
  h_.pump();
  scene_.menu->open();
  h_.pump();
  // y = 195 is 153 px into the menu, and 153 / 20 falls in entry 7. Its row runs from 182 to 202,
  // past the view's edge at 200.
  EXPECT_EQ(h_.view().pixel(50, 195), entryColor(7)) << "cut at the view's bottom";
  // The first press goes from no highlight to entry 0, so nine presses end on entry 8, the last.
  for (int i = 0; i < 9; ++i) down();
  // The last entry rests scrollPadding (5) above the menu's bottom edge (at 200).
  EXPECT_EQ(h_.view().pixel(50, 200 - 5 - 2), kHighlight);
  // With entry 8 resting at 175 to 195, entry 7 lies at 155 to 175 and y = 173 is inside it.
  EXPECT_EQ(h_.view().pixel(50, 200 - 5 - kEntry - 2), entryColor(7));
  // Back to the first: the top comes back into view.
  down();
  EXPECT_EQ(entryPixel(0), kHighlight);
  // The wheel scrolls by its delta, within the ends.
  h_.view().dispatchPointer(
      {.type = PointerEventType::hover, .timeStamp = h_.loop().nowMicros(), .pointer = 99, .position = {50, 120}});
  // Sent by the pointer that has just hovered at the same place over the menu.
  h_.view().dispatchPointer({.type = PointerEventType::scroll,
                             .timeStamp = h_.loop().nowMicros(),
                             .pointer = 99,
                             .position = {50, 120},
                             .scrollDelta = {0, 10}});
  h_.pump();
  // Scrolled by 10, entry 0 spans 32 to 52 and shows from 42 on, so y = 44 is still in it. y = 54
  // is already in entry 1. The highlight has stayed on entry 0 although the pointer is over
  // another row.
  EXPECT_EQ(h_.view().pixel(50, static_cast<int>(kTop + kHeight + 2 + 2)), kHighlight)
      << "ten pixels of the first entry left";
  EXPECT_EQ(h_.view().pixel(50, static_cast<int>(kTop + kHeight + 2 + 12)), entryColor(1));
}

TEST_F(DropdownMenuTest, TheFormattersApplyInOrderAndTheDecorationIsBuiltAtEveryOpeningAndClosing) {
  std::vector<std::string> seen;
  scene_.formatters = {[&](const TextEditingValue&, const TextEditingValue& proposed) {
                         // The log records the order of the calls, and the added mark shows
                         // whether the second formatter gets the first one's result or the raw
                         // input.
                         seen.push_back("first");
                         TextEditingValue v = proposed;
                         v.text += u"!";
                         return v;
                       },
                       [&](const TextEditingValue&, const TextEditingValue& proposed) {
                         // Copying char16_t units into a std::string suits this test because its
                         // text is plain ASCII.
                         seen.push_back("second saw " + std::string(proposed.text.begin(), proposed.text.end()));
                         return proposed;
                       }};
  show();
  scene_.field.requestFocus();
  h_.pump();
  // Focus on the field has to open an input connection first; the edit sent next is delivered to
  // that client.
  ASSERT_NE(TextInput::instance().currentClient(), nullptr);
  TextInput::instance().updateEditingValueFromPlatform({u"x", TextSelection::collapsed(1), {}});
  h_.pump();
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second saw x!"}));
  EXPECT_EQ(scene_.text->text(), u"x!");
  const int before = scene_.decorations;
  scene_.menu->open();
  h_.pump();
  // Compared with the count just before, not with an exact number, as one opening may build the
  // decoration more than once.
  EXPECT_GT(scene_.decorations, before);
  const int opened = scene_.decorations;
  scene_.menu->close();
  h_.pump();
  EXPECT_GT(scene_.decorations, opened);
}

}  // namespace
}  // namespace tk
