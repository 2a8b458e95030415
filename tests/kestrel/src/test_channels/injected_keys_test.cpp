// Injected keys through the engine's hardware keyboard and text input, with
// an editable text client attached through the injected control.
#include "kestrel/src/test_channels/injected_keys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/kestrel/src/comm/engine_fixture.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/services/text_input.h"

namespace kestrel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Virtual key numbers as InjectedKeys::key takes them; the mapping test below pins 157 to
// metaLeft. Shift picks another character or command, while the other three stop a character from
// being typed.
constexpr std::int64_t kShift = 16, kControl = 17, kAlt = 18, kSuper = 157;

// An editable text as the toolkit sees it: a value, commands and actions.
class Field final : public tk::TextInputClient {
 public:
  // What the text input service reads and writes. Selectors and actions are only recorded, so a
  // command such as "deleteForward:" never alters this value.
  tk::TextEditingValue value;
  std::vector<std::string> commands;
  std::vector<tk::TextInputAction> actions;
  tk::TextEditingValue currentTextEditingValue() const override { return value; }
  void updateEditingValue(const tk::TextEditingValue& v) override { value = v; }
  void performAction(tk::TextInputAction action) override { actions.push_back(action); }
  void performSelector(const std::string& name) override { commands.push_back(name); }
};

class Keys : public EngineTest {
 protected:
  Keys() {
    // Records key downs only, with std::nullopt for keys that carry no character. The return value
    // tells the keyboard whether the key was taken, so setting takeKeys makes later keys count as
    // handled.
    tk::HardwareKeyboard::instance().addHandler([this](const tk::KeyEvent& e) {
      if (e.type == tk::KeyEventType::down) seen.push_back(e.character);
      return takeKeys;
    });
  }
  TaggedMap down(std::int64_t vk) { return InjectedKeys::key(vk, true, 5); }
  TaggedMap up(std::int64_t vk) { return InjectedKeys::key(vk, false, 6); }
  // Offsets count UTF-16 units, and -1, -1 stands for no selection. watch() is part of attaching
  // here, since without it a typed key leaves the field's text alone.
  void attach(std::u16string text, std::int64_t from, std::int64_t to, tk::TextInputConfiguration configuration = {}) {
    InjectedKeys::watch();
    field.value.text = std::move(text);
    field.value.selection = {from, to};
    connection = tk::TextInput::instance().attach(field, configuration);
  }
  // Leaves the modifiers down, so that they are held when the key under test arrives.
  void press(const std::vector<std::int64_t>& modifiers) {
    for (const auto m : modifiers) down(m);
  }

  std::vector<std::optional<std::u16string>> seen;
  bool takeKeys = false;
  Field field;
  std::shared_ptr<tk::TextInputConnection> connection;
};

// Ten downs give ten entries and the ups give none. Shift turns 65 into "A" and, held from the
// second press on, 45 into "_", but 109 stays "-".
TEST_F(Keys, KeyDownCarriesThePlatformCharacterWithShiftFromTheKeyboard) {
  down(kShift);
  down(65);
  up(65);
  up(kShift);
  down(49);
  up(49);
  down(8);
  down(127);
  down(37);
  down(kShift);
  down(9);
  down(45);
  down(109);
  EXPECT_THAT(seen,
              ElementsAre(std::nullopt, u"A", u"1", u"\b", u"\x7f", std::nullopt, std::nullopt, u"\t", u"_", u"-"));
}

TEST_F(Keys, TheTableCoversDigitsLettersAndFunctionKeys) {
  EXPECT_EQ(InjectedKeys::mapping(48)->physical, tk::PhysicalKeyboardKey::digit0);
  EXPECT_EQ(InjectedKeys::mapping(90)->physical, tk::PhysicalKeyboardKey::keyZ);
  EXPECT_EQ(InjectedKeys::mapping(90)->logical, tk::LogicalKeyboardKey::keyZ);
  EXPECT_EQ(InjectedKeys::mapping(123)->physical, tk::PhysicalKeyboardKey::f12);
  EXPECT_EQ(InjectedKeys::mapping(123)->logical, tk::LogicalKeyboardKey::f12);
  EXPECT_EQ(InjectedKeys::mapping(157)->logical, tk::LogicalKeyboardKey::metaLeft);
  // Counts the mapped numbers from 0 to 255, so a key added to or dropped from the table has to
  // change the total.
  int mapped = 0;
  for (std::int64_t vk = 0; vk < 256; ++vk) mapped += InjectedKeys::mapping(vk) ? 1 : 0;
  EXPECT_EQ(mapped, 76);
}

TEST_F(Keys, ErrorsAndKeyUpsThatDispatchNothing) {
  EXPECT_EQ(down(200), (TaggedMap{{"error", u"no mapping for virtual key 200"}}));
  // A release without a press is answered as not handled, not as an error.
  EXPECT_EQ(up(65), (TaggedMap{{"handled", false}}));
  EXPECT_EQ(down(65), (TaggedMap{{"handled", false}}));
  EXPECT_EQ(down(65), (TaggedMap{{"error", u"virtual key 65 is already down"}}));
  // Only the first press of 65 reached the handler; the unmapped 200 and the repeated press were
  // refused before dispatch.
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(up(65), (TaggedMap{{"handled", false}}));
  EXPECT_TRUE(tk::HardwareKeyboard::instance().pressed().empty());
  takeKeys = true;
  EXPECT_EQ(down(65), (TaggedMap{{"handled", true}}));
}

// The modifiers go down in the listed order and stay down while vk is pressed.
struct CommandCase {
  std::vector<std::int64_t> modifiers;
  std::int64_t vk;
  std::vector<std::string> commands;
};

class EditingCommands : public Keys, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(EditingCommands, ReachTheAttachedField) {
  attach(u"abc", 1, 1);
  press(GetParam().modifiers);
  down(GetParam().vk);
  EXPECT_EQ(field.commands, GetParam().commands);
  // Field does not carry out commands, so a change here would mean that the key had also typed a
  // character.
  EXPECT_EQ(field.value.text, u"abc");
}

// Control widens a move or a deletion and Shift extends the selection or reverses Tab. Alt, Super
// and Control with Tab must send no command, hence the empty lists.
INSTANTIATE_TEST_SUITE_P(
    Linux, EditingCommands,
    ::testing::Values(CommandCase{{}, 37, {"moveLeft:"}}, CommandCase{{kControl}, 37, {"moveWordLeft:"}},
                      CommandCase{{kShift, kControl}, 37, {"moveWordLeftAndModifySelection:"}},
                      CommandCase{{kShift}, 40, {"moveDownAndModifySelection:"}},
                      CommandCase{{}, 36, {"moveToLeftEndOfLine:"}},
                      CommandCase{{kControl, kShift}, 35, {"moveToEndOfDocumentAndModifySelection:"}},
                      CommandCase{{kControl}, 8, {"deleteWordBackward:"}},
                      CommandCase{{kShift}, 127, {"deleteForward:"}}, CommandCase{{kShift}, 9, {"insertBacktab:"}},
                      CommandCase{{kControl}, 9, {}}, CommandCase{{}, 27, {"cancelOperation:"}},
                      CommandCase{{kShift}, 33, {"pageUpAndModifySelection:"}}, CommandCase{{kAlt}, 37, {}},
                      CommandCase{{kSuper}, 39, {}}));

TEST_F(Keys, ACharacterReplacesTheSelectionAndLeavesTheCaretAfterIt) {
  attach(u"abcdefg", 2, 5);
  down(65);
  // Units 2 to 5, "cde", give way to "a", which puts the caret at 2 + 1 = 3.
  EXPECT_EQ(field.value.text, u"abafg");
  EXPECT_EQ(field.value.selection, tk::TextSelection::collapsed(3));
  EXPECT_FALSE(field.value.composing.isValid());
}

TEST_F(Keys, NoSelectionAppendsAndModifiersOrAHandledKeyTypeNothing) {
  attach(u"ab", -1, -1);
  down(66);
  up(66);
  EXPECT_EQ(field.value.text, u"abb");
  for (const auto modifier : {kControl, kAlt, kSuper}) {
    down(modifier);
    down(65);
    // Without this release the next round's press of 65 would be refused as already down, and the
    // test would prove nothing for that modifier.
    up(65);
    up(modifier);
  }
  takeKeys = true;
  down(67);
  EXPECT_EQ(field.value.text, u"abb");
  EXPECT_THAT(field.commands, IsEmpty());
}

TEST_F(Keys, EnterInsertsALineOnlyInAMultiLineFieldThenPerformsItsAction) {
  attach(u"ab", 1, 1, {tk::TextInputType::multiline, tk::TextInputAction::newline});
  down(10);
  EXPECT_EQ(field.value.text, u"a\nb");
  EXPECT_THAT(field.actions, ElementsAre(tk::TextInputAction::newline));
  // The key has to come up first, or the second press of 10 would be refused as already down.
  up(10);
  connection->close();
  attach(u"ab", 1, 1, {tk::TextInputType::text, tk::TextInputAction::done});
  down(10);
  EXPECT_EQ(field.value.text, u"ab");
  // Both attachments share one Field, so the list still begins with the action of the first.
  EXPECT_THAT(field.actions, ElementsAre(tk::TextInputAction::newline, tk::TextInputAction::done));
}

TEST_F(Keys, WithoutWatchOrAClientTheTextIsLeftAlone) {
  // Attaches directly because the fixture's attach() would call watch() first.
  connection = tk::TextInput::instance().attach(field, {});
  field.value.text = std::u16string(1, u'x');
  down(65);
  EXPECT_EQ(field.value.text, std::u16string(1, u'x'));
  InjectedKeys::watch();
  connection->close();
  EXPECT_EQ(down(66), (TaggedMap{{"handled", false}}));
}

}  // namespace
}  // namespace kestrel
