// The Text end to end: the host sends Text models over the loopback test
// host, the renderer shows them headless, typing arrives through the text
// input as the platform delivers it, and the host reads Modify, Verify,
// DefaultSelection and the focus events.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "tests/kestrel/src/families/text/text_fixture.h"
#include "toolkit/widgets/text_editing_intents.h"

namespace kestrel::testing {
namespace {

TEST(TextObscuring, EchoCharactersThatAreNoCharacterShowTheBullet) {
  const struct {
    std::optional<int64_t> echo;
    std::optional<std::u16string> shown;
  } cases[] = {
      {std::nullopt, std::nullopt}, {0, std::nullopt},   {'*', u"*"},     {0x1F600, u"\u2022"},
      {0xD83D, u"\u2022"},          {0xDE00, u"\u2022"}, {-5, u"\u2022"}, {0x25CF, u"\u25CF"},
  };
  for (const auto& c : cases) EXPECT_EQ(obscuringCharacterOf(c.echo), c.shown) << c.echo.value_or(-1);
}

TEST_F(Texts, CaretMovesReportTheCaretAndTheAnchor) {
  show({u"hello"});
  focus();
  const size_t before = sent({107}).size();
  key(LogicalKeyboardKey::arrowLeft, PhysicalKeyboardKey::arrowLeft);
  shifted(LogicalKeyboardKey::arrowLeft, PhysicalKeyboardKey::arrowLeft);
  shifted(LogicalKeyboardKey::arrowLeft, PhysicalKeyboardKey::arrowLeft);
  const auto reports = bodies(sent({107}));
  ASSERT_EQ(reports.size(), before + 3);
  EXPECT_EQ(std::vector<testhost::Message>(reports.begin() + before, reports.end()),
            (std::vector<testhost::Message>{caretBody(4, 4), caretBody(3, 4), caretBody(2, 4)}));
  EXPECT_EQ(model().caretPosition, 2);
}

// Without a Display root the focused Text sends its keys itself, also the
// ones its field acts on (arrows, Enter); the others send none.
TEST_F(Texts, WithoutADisplayRootOnlyTheFocusedTextSendsItsKeys) {
  showScene({textModel({u"one"}), textModel({u"two", kBorder, 10, 50, 200, 32, true, {}, {}, {}, kId + 1})});
  focus(kId + 1);
  key(LogicalKeyboardKey::arrowLeft, PhysicalKeyboardKey::arrowLeft);
  key(LogicalKeyboardKey::enter, PhysicalKeyboardKey::enter);
  std::vector<std::pair<int64_t, int64_t>> keys;
  for (const testhost::Frame& f : sent({54, 55})) keys.emplace_back(f.channel, f.id);
  const std::pair<int64_t, int64_t> down{54, kId + 1}, up{55, kId + 1};
  EXPECT_EQ(keys, (std::vector<std::pair<int64_t, int64_t>>{down, up, down, up}));
  EXPECT_EQ(bodies(sent({86})).size(), 1u);
}

TEST_F(Texts, HoverMakesARestingTextLiveAndFocusKeepsItLive) {
  show({u"Resting text"});
  EXPECT_FALSE(text()->live());
  EXPECT_EQ(text()->swtFocusNode(), &text()->restNode());
  pointer(tk::PointerEventType::hover, {60, 26});
  EXPECT_TRUE(text()->live());
  pointer(tk::PointerEventType::hover, {300, 190});
  EXPECT_FALSE(text()->live());
  focus();
  text()->swtFocusNode()->unfocus();
  pump();
  EXPECT_TRUE(text()->live());
  EXPECT_EQ(text()->atRestBox(), nullptr);
  EXPECT_EQ(bodies(sent({38})).size(), 1u);
  EXPECT_EQ(bodies(sent({39})).size(), 1u);
}

// A Text at rest keeps no editor of its own: the edit commands are routed
// to undo only once it goes live; at rest its one box takes the bounds.
TEST_F(Texts, ATextAtRestSetsUpItsEditorWhenItGoesLive) {
  show({u"Resting text"});
  ASSERT_NE(text()->atRestBox(), nullptr);
  EXPECT_EQ(text()->atRestBox()->size(), (tk::Size{199, 31}));
  EXPECT_EQ(text()->liveNode().actions.get(typeid(tk::DeleteTextIntent)), nullptr);
  focus();
  EXPECT_TRUE(text()->live());
  EXPECT_NE(text()->liveNode().actions.get(typeid(tk::DeleteTextIntent)), nullptr);
}

// Disabled: the live field's glyphs land about half a pixel left of the
// picture at rest (same rows, same decorator); the hand-over still moves
// the text by that much.
TEST_F(Texts, ANeverFocusedTextRestsWithTheLivePixels) {
  show({u"Resting text"});
  EXPECT_FALSE(text()->live());
  ASSERT_NE(text()->atRestBox(), nullptr);
  settleBlends();
  const std::vector<uint8_t> atRest = pixels();
  // Hover makes it live, leaving lets it rest again.
  pointer(tk::PointerEventType::hover, {60, 26});
  EXPECT_TRUE(text()->live());
  pointer(tk::PointerEventType::hover, {300, 190});
  EXPECT_FALSE(text()->live());
  // Focused once, it stays live; blurred, it shows what it showed at rest.
  focus();
  text()->swtFocusNode()->unfocus();
  pump();
  EXPECT_TRUE(text()->live());
  EXPECT_EQ(text()->atRestBox(), nullptr);
  settleBlends();
  advanceMs(600);
  const std::vector<uint8_t> blurred = pixels();
  int differing = 0, left = 320, right = -1, top = 200, bottom = -1;
  for (size_t i = 0; i < blurred.size(); i += 4)
    if (std::memcmp(&blurred[i], &atRest[i], 4) != 0) {
      ++differing;
      const int x = int(i / 4 % 320), y = int(i / 4 / 320);
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  if (differing != 0 && std::getenv("TEXT_DEBUG")) {
    std::ofstream("/tmp/h4_blurred.rgba", std::ios::binary)
        .write(reinterpret_cast<const char*>(blurred.data()), blurred.size());
    std::ofstream("/tmp/h4_rest.rgba", std::ios::binary)
        .write(reinterpret_cast<const char*>(atRest.data()), atRest.size());
  }
  EXPECT_EQ(differing, 0) << "the hand-over moved pixels in x " << left << ".." << right << ", y " << top << ".."
                          << bottom;
  EXPECT_EQ(bodies(sent({38})).size(), 1u);
  EXPECT_EQ(bodies(sent({39})).size(), 1u);
}

// Equal texts at rest of equal width lay out once; a different text or
// width has a painter of its own, and each still answers for its own box.
TEST_F(Texts, EqualTextsAtRestShareOnePainter) {
  showScene({textModel({u"same"}), textModel({u"same", kBorder, 10, 50, 200, 32, true, {}, {}, {}, kId + 1}),
             textModel({u"same", kBorder, 10, 90, 150, 32, true, {}, {}, {}, kId + 2}),
             textModel({u"other", kBorder, 10, 130, 200, 32, true, {}, {}, {}, kId + 3})});
  EXPECT_EQ(RestPainters::current().size(), 3u);
  EXPECT_EQ(text(kId)->atRestBox()->offsetAt({300, 26}), 4);
  EXPECT_EQ(text(kId + 1)->atRestBox()->offsetAt({12, 66}), 0);
  EXPECT_EQ(text(kId + 3)->atRestBox()->offsetAt({300, 146}), 5);
}

TEST_F(Texts, APressAtRestPutsTheCaretUnderThePointer) {
  show({u"press here"});
  RenderTextAtRest* box = text()->atRestBox();
  ASSERT_NE(box, nullptr);
  const tk::Offset at{70, 26};
  const int64_t offset = box->offsetAt(at);
  ASSERT_GT(offset, 0);
  ASSERT_LT(offset, 10);
  press(at);
  advanceMs(0);
  release(at);
  EXPECT_TRUE(text()->liveNode().hasFocus());
  EXPECT_EQ(text()->controller().field()->selection(), tk::TextSelection::collapsed(offset));
  EXPECT_EQ(bodies(sent({38})).size(), 1u);
}

TEST_F(Texts, ADoubleClickAtRestSelectsTheWordAndSetsTheModelSelection) {
  show({u"hello world"});
  const tk::Offset onWorld{10 + 3 + 60, 26};
  ASSERT_GE(text()->atRestBox()->offsetAt(onWorld), 6);
  click(onWorld);
  advanceMs(0);
  click(onWorld);
  advanceMs(0);
  EXPECT_EQ(text()->controller().field()->selection(), (tk::TextSelection{6, 11}));
  ASSERT_NE(model().selection, nullptr);
  EXPECT_EQ(model().selection->x, 6);
  EXPECT_EQ(model().selection->y, 11);
}

TEST_F(Texts, EveryEditSendsOneModifyWithTheWholeText) {
  show({u""});
  focus();
  for (const std::u16string typed : {u"h", u"\u00e9", u"l", u"l", u"o", u" ", u"\U0001F44D"}) commit(typed);
  const auto modifies = bodies(sent({65}));
  ASSERT_EQ(modifies.size(), 7u);
  EXPECT_EQ(modifies[1], modifyBody(u"h\u00e9", 2));
  EXPECT_EQ(modifies[6], modifyBody(u"h\u00e9llo \U0001F44D", 8));
  EXPECT_EQ(model().text, u"h\u00e9llo \U0001F44D");
}

TEST_F(Texts, AMultiLineTextReportsTheHostsLineBreaks) {
  show({u"a\r\nb", kBorder | kMulti, 10, 10, 200, 80});
  focus();
  ASSERT_TRUE(text()->usesLines());
  // The platform sees "\n" breaks only.
  ASSERT_NE(tk::TextInput::instance().currentClient(), nullptr);
  EXPECT_EQ(tk::TextInput::instance().currentClient()->currentTextEditingValue().text, u"a\nb");
  // The line editor holds the text alone: the field's controller, unused,
  // keeps no copy of a long one.
  EXPECT_EQ(text()->controller().hostText(), u"");
  platformValue(u"a\nbX", 4);
  EXPECT_EQ(bodies(sent({65})), std::vector<testhost::Message>{modifyBody(u"a\r\nbX", 5)});
  EXPECT_EQ(model().text, u"a\r\nbX");
}

// A break that reaches one line is dropped and the rest is an ordinary
// edit; only a lone break at the caret is Enter.
TEST_F(Texts, ABreakPastedIntoOneLineIsDroppedAndTheEditReported) {
  show({u"ab"});
  focus();
  platformValue(u"ax\r\nyb", 5);
  EXPECT_EQ(text()->controller().field()->text(), u"axyb");
  EXPECT_EQ(bodies(sent({65})), std::vector<testhost::Message>{modifyBody(u"axyb", 3)});
  EXPECT_EQ(model().text, u"axyb");
  EXPECT_TRUE(sent({86}).empty());
  // Enter typed where the caret stands submits and changes nothing.
  platformValue(u"axy\nb", 4);
  EXPECT_EQ(text()->controller().field()->text(), u"axyb");
  EXPECT_EQ(sent({65}).size(), 1u);
  EXPECT_EQ(sent({86}).size(), 1u);
}

TEST_F(Texts, EnterSubmitsAndShiftEnterDoesNot) {
  show({u"go"});
  focus();
  key(LogicalKeyboardKey::enter, PhysicalKeyboardKey::enter);
  EXPECT_EQ(bodies(sent({86})), std::vector<testhost::Message>{testhost::Record().bytes()});
  shifted(LogicalKeyboardKey::enter, PhysicalKeyboardKey::enter);
  EXPECT_EQ(sent({86}).size(), 1u);
  EXPECT_TRUE(sent({65}).empty());
}

TEST_F(Texts, TheClearIconIsAnEditThenADefaultSelection) {
  show({u"find me", kBorder | kSearch | kIconCancel | kIconSearch});
  const tk::Offset icon{10 + 200 - 12, 26};
  pointer(tk::PointerEventType::hover, icon);
  click(icon);
  advanceMs(0);
  const auto events = sent({65, 86});
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].channel, 65);
  EXPECT_EQ(events[0].body, modifyBody(u"", 0));
  EXPECT_EQ(events[1].channel, 86);
  EXPECT_EQ(events[1].body, testhost::Record().zigzag(1860, 256).bytes());
  EXPECT_EQ(model().text, u"");
}

TEST_F(Texts, TheTextLimitCountsCharactersAndCutsToFit) {
  // One Text per limit: a scene sent again would carry stale versions.
  const std::vector<std::pair<int64_t, std::u16string>> cases{
      {3, u"\U0001F44D\u00e9a"}, {0, u"\U0001F44D\u00e9abc"}, {-1, u"\U0001F44D\u00e9abc"}};
  std::vector<SceneModel> scene;
  for (size_t i = 0; i < cases.size(); ++i) {
    TextCase shown{u"", kBorder, 10, 10 + 40 * int64_t(i), 200, 32, true, std::nullopt, std::nullopt, cases[i].first};
    shown.id = kId + int64_t(i);
    scene.push_back(textModel(shown));
  }
  showScene(scene);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].first);
    const int64_t id = kId + int64_t(i);
    focus(id);
    commit(u"\U0001F44D\u00e9abc");
    EXPECT_EQ(text(id)->controller().field()->text(), cases[i].second);
    EXPECT_EQ(static_cast<const VText&>(*modelAt(kText, id)).text, cases[i].second);
  }
}

TEST_F(Texts, LoneSurrogatesShowAsReplacementsAndStayInTheModel) {
  const std::u16string host = u"a\xD800z";
  show({host});
  EXPECT_EQ(text()->controller().field()->text(), u"a\uFFFDz");
  focus();
  commit(u"!");
  EXPECT_EQ(bodies(sent({65})), std::vector<testhost::Message>{modifyBody(u"a\xD800z!", 4)});
}

TEST_F(Texts, AStaleEchoOfTheUsersOwnTextIsIgnored) {
  show({u""});
  focus();
  commit(u"A");
  commit(u"B");
  commit(u"C");
  change(kText, kId, RecordBytes().field(5447).utf16(u"AB"));
  EXPECT_EQ(text()->controller().field()->text(), u"ABC");
  change(kText, kId, RecordBytes().field(5447).utf16(u"ABC"));
  EXPECT_EQ(text()->controller().field()->text(), u"ABC");
  change(kText, kId, RecordBytes().field(5447).utf16(u"XY"));
  EXPECT_EQ(text()->controller().field()->text(), u"XY");
  EXPECT_EQ(sent({65}).size(), 3u);
}

TEST_F(Texts, PasswordsEchoCharactersAndMultiLineTextsAreNeverAtRest) {
  std::vector<SceneModel> scene;
  const TextCase texts[] = {{u"secret", kBorder | kPassword},
                            {u"secret", kBorder, 10, 50, 200, 32, true, int64_t{'*'}},
                            {u"multi", kBorder | kMulti | kWrap, 10, 90, 200, 60},
                            {u"unsized", kBorder, 0, 0, 0, 0},
                            {u"plain", kBorder, 10, 160, 200, 32}};
  for (size_t i = 0; i < std::size(texts); ++i) {
    TextCase shown = texts[i];
    shown.id = kId + int64_t(i);
    scene.push_back(textModel(shown));
  }
  showScene(scene);
  for (int64_t i = 0; i < 4; ++i) EXPECT_TRUE(text(kId + i)->live()) << i;
  EXPECT_FALSE(text(kId + 4)->live());
}

// ---- goldens ----

class TextLooks : public TextLookTest {
 protected:
  std::vector<SceneModel> scene(int64_t focusedId) {
    (void)focusedId;
    std::vector<SceneModel> models;
    int64_t id = 20;
    const auto at = [&](int column, int row, TextCase s) {
      s.id = id++;
      s.x = column == 0 ? 8 : 164;
      s.y = 8 + row * 44;
      s.w = 148;
      s.h = 32;
      models.push_back(textModel(s));
    };
    at(0, 0, {u"", kBorder, 0, 0, 0, 0, true, std::nullopt, u"Your name"});  // 20: hint
    at(1, 0, {u"Plain text"});                                               // 21: text
    at(0, 1, {u"Select some"});                                              // 22: selection
    at(1, 1, {u"Caret"});                                                    // 23: caret
    at(0, 2, {u"Disabled", kBorder, 0, 0, 0, 0, false});                     // 24
    at(1, 2, {u"find", kBorder | kSearch | kIconSearch | kIconCancel});      // 25: search
    at(0, 3, {u"hunter2", kBorder | kPassword});                             // 26: password
    // 27: read-only without a border, on its parent's ground.
    RecordBytes ground;
    ground.field(1025).varint(2).ref(27);
    const bool dark = look().dark;
    ground.field(1152).byte(1).bytes(dark ? std::initializer_list<uint8_t>{0x50, 0x40, 0x30, 0xff}
                                          : std::initializer_list<uint8_t>{0xd8, 0xec, 0xf4, 0xff});
    rect(ground, 164, 140, 148, 40);
    models.push_back(SceneModel{type::kComposite, 40, ground});
    TextCase readOnly{u"Read only", kReadOnly};
    readOnly.id = 27;
    readOnly.x = 4;
    readOnly.y = 4;
    readOnly.w = 140;
    readOnly.h = 32;
    SceneModel inner = textModel(readOnly);
    inner.top = false;
    models.push_back(inner);
    return models;
  }
};

TEST_P(TextLooks, HintTextSelectionCaretDisabledReadOnlySearchAndPassword) {
  showScene(scene(22));
  focus(22);
  text(22)->controller().field()->setSelection({0, 6});
  expectSettledGolden("text_fields");
  focus(23);
  text(23)->controller().field()->setSelection(tk::TextSelection::collapsed(3));
  expectSettledGolden("text_caret");
}
KESTREL_IN_EVERY_LOOK(TextLooks);

}  // namespace
}  // namespace kestrel::testing
