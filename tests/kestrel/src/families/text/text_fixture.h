// The Text end to end, shared by its tests: the host sends Text models over
// the loopback test host, the renderer shows them headless, typing arrives
// through the text input as the platform delivers it, and the host reads
// Modify, Verify, DefaultSelection and the focus events.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kestrel/src/families/text/text_tessel.h"
#include "tests/kestrel/src/controls/family_fixture.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/services/clipboard.h"
#include "toolkit/services/keyboard_key.h"
#include "toolkit/services/text_input.h"

namespace kestrel::testing {

using tk::LogicalKeyboardKey;
using tk::PhysicalKeyboardKey;

constexpr int64_t kText = type::kText;
constexpr int64_t kId = 11;
constexpr int64_t kBorder = 0x800, kMulti = 0x2, kWrap = 0x40, kSearch = 0x80, kIconCancel = 0x100, kIconSearch = 0x200,
                  kPassword = 0x400000, kReadOnly = 0x8;

struct TextCase {
  std::u16string text;
  int64_t style = kBorder;
  int64_t x = 10, y = 10, w = 200, h = 32;
  std::optional<bool> enabled = true;
  std::optional<int64_t> echo;
  std::optional<std::u16string> message;
  std::optional<int64_t> textLimit;
  int64_t id = kId;
};

inline SceneModel textModel(const TextCase& s) {
  SceneModel m{kText, s.id, {}};
  rect(m.fields, s.x, s.y, s.w, s.h);
  if (s.enabled) m.fields.field(1160).byte(*s.enabled ? 2 : 1);
  if (s.echo) m.fields.field(5441).zigzag(*s.echo);
  if (s.message) m.fields.field(5445).utf16(*s.message);
  m.fields.field(5447).utf16(s.text);
  if (s.textLimit) m.fields.field(5448).zigzag(*s.textLimit);
  m.fields.field(6208).zigzag(s.style);
  return m;
}

inline testhost::Message modifyBody(const std::u16string& text, int64_t start) {
  return testhost::Record().zigzag(1877, start).string(1879, text).bytes();
}
inline testhost::Message caretBody(int64_t caret, int64_t anchor) {
  return testhost::Record().zigzag(1863, caret).zigzag(1867, anchor).zigzag(1877, caret).string(1879, u"").bytes();
}

class Texts : public FamilyTest {
 protected:
  TextImpl* text(int64_t id = kId) { return stateOf<TextImpl>(id); }
  void show(const TextCase& shown) { showScene({textModel(shown)}); }
  void focus(int64_t id = kId) {
    text(id)->swtFocusNode()->requestFocus();
    pump();
    advanceMs(0);
  }
  void platformValue(const std::u16string& all, int64_t caret) {
    ASSERT_NE(tk::TextInput::instance().currentClient(), nullptr);
    tk::TextInput::instance().updateEditingValueFromPlatform({all, tk::TextSelection::collapsed(caret), {}});
    engine_.loop().runUntilIdle();
    pump();
  }
  void keyDown(LogicalKeyboardKey logical, PhysicalKeyboardKey physical) {
    tk::KeyEvent e;
    e.logicalKey = logical;
    e.physicalKey = physical;
    e.timeStamp = engine_.loop().nowMicros();
    tk::HardwareKeyboard::instance().dispatchKeyEvent(e);
  }
  void keyUp(LogicalKeyboardKey logical, PhysicalKeyboardKey physical) {
    tk::KeyEvent e;
    e.type = tk::KeyEventType::up;
    e.logicalKey = logical;
    e.physicalKey = physical;
    e.timeStamp = engine_.loop().nowMicros();
    tk::HardwareKeyboard::instance().dispatchKeyEvent(e);
  }
  void shifted(LogicalKeyboardKey logical, PhysicalKeyboardKey physical) {
    keyDown(LogicalKeyboardKey::shiftLeft, PhysicalKeyboardKey::shiftLeft);
    key(logical, physical);
    keyUp(LogicalKeyboardKey::shiftLeft, PhysicalKeyboardKey::shiftLeft);
    pump();
  }
  std::vector<uint8_t> pixels() {
    pump();
    return headless().readRgba();
  }
  const VText& model(int64_t id = kId) { return static_cast<const VText&>(*modelAt(kText, id)); }

  // What the Text's editor shows, in host form.
  std::u16string shown(int64_t id = kId) {
    TextImpl* t = text(id);
    return t->usesLines() ? t->lines()->text() : t->controller().hostText();
  }
  // The host arms the modify gate and answers Modify events.
  void arm(int64_t id = kId) {
    host.send(testhost::frameTo(kText, id, channel::kModifyVetoable, testhost::tagged(TaggedMap{{"value", true}})));
    ASSERT_TRUE(waitFor([&] { return text(id)->modifyGate().armed(); }));
  }
  void verdict(bool doit, int64_t id = kId) {
    host.send(testhost::frameTo(kText, id, channel::kModifyVerdict, testhost::tagged(TaggedMap{{"doit", doit}})));
    ASSERT_TRUE(handled());
    pump();
  }
  // A key with Control (and Shift) held.
  void control(LogicalKeyboardKey logical, PhysicalKeyboardKey physical, bool shift = false) {
    keyDown(LogicalKeyboardKey::controlLeft, PhysicalKeyboardKey::controlLeft);
    if (shift) keyDown(LogicalKeyboardKey::shiftLeft, PhysicalKeyboardKey::shiftLeft);
    key(logical, physical);
    if (shift) keyUp(LogicalKeyboardKey::shiftLeft, PhysicalKeyboardKey::shiftLeft);
    keyUp(LogicalKeyboardKey::controlLeft, PhysicalKeyboardKey::controlLeft);
    pump();
  }
  void undo() { control(LogicalKeyboardKey::keyZ, PhysicalKeyboardKey::keyZ); }
  void redo() { control(LogicalKeyboardKey::keyZ, PhysicalKeyboardKey::keyZ, true); }
  std::vector<testhost::Message> modifies() { return bodies(sent({65})); }
  // The X clipboard holds the text (SDL's video is up for the rest of the test).
  void clip(const std::u16string& text) {
    if (!video_) video_ = std::make_unique<VideoForClipboard>();
    ASSERT_TRUE(video_->ok) << SDL_GetError();
    tk::Future<void> set = tk::Clipboard::instance().setText(text);
    ASSERT_TRUE(waitFor([&] { return set.isComplete(); }));
  }

  struct VideoForClipboard {
    VideoForClipboard() : ok(SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {}
    ~VideoForClipboard() {
      if (ok) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    VideoForClipboard(const VideoForClipboard&) = delete;
    VideoForClipboard& operator=(const VideoForClipboard&) = delete;
    const bool ok;
  };
  std::unique_ptr<VideoForClipboard> video_;
};

// Texts in every look, for the goldens: a suite subclasses it and is
// instantiated with KESTREL_IN_EVERY_LOOK.
class TextLookTest : public FamilyLookTest {
 protected:
  TextImpl* text(int64_t id) { return stateOf<TextImpl>(id); }
  // The focus as a click gives it: the Text goes live and starts its blends.
  void focus(int64_t id) {
    ASSERT_NE(text(id), nullptr);
    text(id)->swtFocusNode()->requestFocus();
    pump();
    advanceMs(0);
  }
  // The golden once the blends the last change started have ended.
  void expectSettledGolden(const std::string& base) {
    settleBlends();
    expectLookGolden(base);
  }
};

// The host API edit log of a model: three ints and two texts per entry.
struct ApiEdit {
  int64_t number = 0;
  int64_t code = 0;
  int64_t offset = 0;
  std::u16string removed;
  std::u16string inserted;
};

// A Text model with its API edit log (edits and editTexts sit between
// echoCharacter and text in tag order).
inline SceneModel textModelWithEdits(const TextCase& s, const std::vector<ApiEdit>& log) {
  SceneModel m{kText, s.id, {}};
  rect(m.fields, s.x, s.y, s.w, s.h);
  if (s.enabled) m.fields.field(1160).byte(*s.enabled ? 2 : 1);
  m.fields.field(5442).varint(2 * log.size() + 1);
  for (const ApiEdit& e : log) {
    m.fields.utf16(e.removed);
    m.fields.utf16(e.inserted);
  }
  m.fields.field(5444).varint(3 * log.size() + 1);
  for (const ApiEdit& e : log) m.fields.zigzag(e.number).zigzag(e.code).zigzag(e.offset);
  m.fields.field(5447).utf16(s.text);
  m.fields.field(6208).zigzag(s.style);
  return m;
}

}  // namespace kestrel::testing
