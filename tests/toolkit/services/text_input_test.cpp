/*
 * Tests the path of text input between a client that owns the text, the connection it holds, and a
 * control that stands for the platform. Attaching a client makes it current and ends the
 * connection before it; updates from the platform then go to the current client. The first test
 * swaps in a control that just records calls, the second uses the SDL control and feeds it
 * composition and text events. Both take their control out again before it goes out of scope.
 */
#include "toolkit/services/text_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "toolkit/embedder/engine.h"
#include "toolkit/services/sdl_text_input.h"

namespace tk {
namespace {

// A client that stores the value it is given and logs the other calls, so that tests can compare
// both.
class Field : public TextInputClient {
 public:
  TextEditingValue value;
  std::vector<std::string> log;
  TextEditingValue currentTextEditingValue() const override { return value; }
  void updateEditingValue(const TextEditingValue& v) override { value = v; }
  void performAction(TextInputAction) override { log.push_back("action"); }
  void performSelector(const std::string& s) override { log.push_back(s); }
  void connectionClosed() override { log.push_back("closed"); }
};

// Logs the calls that reach the control; "state 3" means an editing state with a text of three
// UTF-16 units.
class RecordingControl : public TextInputControl {
 public:
  std::vector<std::string> log;
  void attach(TextInputClient&, const TextInputConfiguration&) override { log.push_back("attach"); }
  void detach(TextInputClient&) override { log.push_back("detach"); }
  void setEditingState(const TextEditingValue& v) override { log.push_back("state " + std::to_string(v.text.size())); }
  void show() override { log.push_back("show"); }
  void hide() override { log.push_back("hide"); }
};

// The input is looked up with the engine's scope already entered, as members are initialised in
// this order.
class TextInputTest : public testing::Test {
 protected:
  Engine engine{{}, ClockMode::fake};
  Engine::Scope scope{engine};
  TextInput& input = TextInput::instance();
};

TEST_F(TextInputTest, ConnectionLifecycleAndReplaceableControl) {
  RecordingControl control;
  input.setControl(&control);
  Field first, second;
  first.value.text = u"abc";
  auto a = input.attach(first, {});
  a->show();
  // Attaching a second client while the first is attached closes the first connection: the control
  // gets "hide" and "detach", and the first client is told.
  auto b = input.attach(second, {.inputType = TextInputType::multiline, .inputAction = TextInputAction::newline});
  EXPECT_FALSE(a->attached());
  EXPECT_TRUE(b->attached());
  a->show();  // a closed connection does nothing
  EXPECT_EQ(first.log, (std::vector<std::string>{"closed"}));
  EXPECT_EQ(input.currentConfiguration()->inputAction, TextInputAction::newline);
  input.performSelectorsFromPlatform({"moveLeft:", "deleteBackward:"});
  input.performActionFromPlatform(TextInputAction::newline);
  EXPECT_EQ(second.log, (std::vector<std::string>{"moveLeft:", "deleteBackward:", "action"}));
  // Offsets from the platform are brought inside the text.
  input.updateEditingValueFromPlatform({u"xy", {0, 9}, {5, 1}});
  // The text has two units, so the selection's end 9 becomes 2. The composing range {5, 1} has
  // nothing valid left and is dropped.
  EXPECT_EQ(second.value, (TextEditingValue{u"xy", {0, 2}, {}}));
  b->close();
  EXPECT_FALSE(b->attached());
  EXPECT_EQ(input.currentClient(), nullptr);
  // No second "show" appears, since the closed connection swallowed it, and the platform's own
  // update isn't echoed back as a "state".
  EXPECT_EQ(control.log, (std::vector<std::string>{"attach", "state 3", "show", "hide", "detach", "attach", "state 0",
                                                   "hide", "detach"}));
  // The control is a local object, so the input must let go of it before the test returns.
  input.setControl(nullptr);
}

// Builds a text or composition event. The event starts zeroed and the copy stops one byte short of
// the buffer, so even a long text keeps its terminator.
SDL_Event textEvent(Uint32 type, const char* utf8, Sint32 start = 0) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_TEXTINPUT) {
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  } else {
    std::strncpy(e.edit.text, utf8, sizeof e.edit.text - 1);
    // For a composition this is the caret within the composed text, counted in characters and not
    // in bytes or UTF-16 units.
    e.edit.start = start;
  }
  return e;
}

TEST_F(TextInputTest, SdlCompositionAndCommittedText) {
  SdlTextInputControl control(input);
  input.setControl(&control);
  Field field;
  field.value = {u"ab", TextSelection::collapsed(1), {}};
  auto connection = input.attach(field, {});
  // Composition replaces the caret's place and moves as the input method says.
  EXPECT_TRUE(control.handleSdlEvent(textEvent(SDL_TEXTEDITING, "ni", 2)));
  // "ni" goes in at offset 1, so the composing range is 1 to 3, and the caret is 1 plus the
  // reported 2.
  EXPECT_EQ(field.value, (TextEditingValue{u"anib", TextSelection::collapsed(3), {1, 3}}));
  control.handleSdlEvent(textEvent(SDL_TEXTEDITING, "\xf0\x9f\x98\x80x", 1));  // an emoji takes two units
  // The new composition replaces the old range. The reported 1 is one character but two UTF-16
  // units, so the caret is at 1 + 2 = 3, while the range is three units long and ends at 4.
  EXPECT_EQ(field.value, (TextEditingValue{u"a\U0001F600xb", TextSelection::collapsed(3), {1, 4}}));
  // Committed text takes the composing range's place.
  control.handleSdlEvent(textEvent(SDL_TEXTINPUT, "\xe4\xbd\xa0"));
  EXPECT_EQ(field.value, (TextEditingValue{u"a\u4f60b", TextSelection::collapsed(2), {}}));
  // With a selection, typing replaces it.
  field.value.selection = {0, 2};
  control.handleSdlEvent(textEvent(SDL_TEXTINPUT, "Z"));
  EXPECT_EQ(field.value.text, u"Zb");
  // A cancelled composition leaves the text as it was.
  control.handleSdlEvent(textEvent(SDL_TEXTEDITING, "q", 1));
  control.handleSdlEvent(textEvent(SDL_TEXTEDITING, "", 0));
  // The empty composition removes "q" and its range, and puts the caret back to offset 1.
  EXPECT_EQ(field.value, (TextEditingValue{u"Zb", TextSelection::collapsed(1), {}}));
  connection->close();
  // With no client attached, the control reports the event as not handled.
  EXPECT_FALSE(control.handleSdlEvent(textEvent(SDL_TEXTINPUT, "x")));
  input.setControl(nullptr);
}

}  // namespace
}  // namespace tk
