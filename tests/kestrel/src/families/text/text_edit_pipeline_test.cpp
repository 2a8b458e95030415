// The Text's edits under the host's veto, their undo and the host's API
// edit log, end to end: the host arms the modify gate and answers with
// verdicts over the loopback socket, typing arrives as the platform's text
// input delivers it, and the fake clock runs the 400 ms time-out.
#include <gtest/gtest.h>

#include "tests/kestrel/src/families/text/text_fixture.h"
#include "tests/toolkit/views/own_display.h"

namespace kestrel::testing {
namespace {

// The pastes here read the X clipboard: on a server of this program's own,
// no other test's clipboard owner answers them.
[[maybe_unused]] ::testing::Environment* const kOwnDisplay =
    ::testing::AddGlobalTestEnvironment(new tk::testing::OwnDisplayEnvironment);

using tk::LogicalKeyboardKey;
using tk::PhysicalKeyboardKey;

using Bodies = std::vector<testhost::Message>;

class TextEdits : public Texts {
 protected:
  void backspace() { key(LogicalKeyboardKey::backspace, PhysicalKeyboardKey::backspace); }
  void left() { key(LogicalKeyboardKey::arrowLeft, PhysicalKeyboardKey::arrowLeft); }
  // Ctrl+V; the clipboard answers later.
  void paste() {
    const std::u16string before = shown(focused());
    control(LogicalKeyboardKey::keyV, PhysicalKeyboardKey::keyV);
    EXPECT_TRUE(waitFor([&] {
      pump();
      return shown(focused()) != before;
    }));
  }
  int64_t focused() {
    for (int64_t id = kId; id < kId + 8; ++id)
      if (text(id) != nullptr && text(id)->liveNode().hasFocus()) return id;
    return kId;
  }
};

TEST_F(TextEdits, UnderAnArmedGateEachEditShowsAfterItsVerdict) {
  show({u""});
  focus();
  arm();
  commit(u"a");
  commit(u"b");
  EXPECT_EQ(modifies(), Bodies{modifyBody(u"a", 1)});
  EXPECT_EQ(shown(), u"");
  EXPECT_EQ(text()->heldEdits(), 1u);
  verdict(true);
  EXPECT_EQ(shown(), u"a");
  EXPECT_EQ(model().text, u"a");
  EXPECT_EQ(modifies(), (Bodies{modifyBody(u"a", 1), modifyBody(u"ab", 2)}));
  verdict(true);
  EXPECT_EQ(shown(), u"ab");
  EXPECT_EQ(text()->controller().field()->selection(), tk::TextSelection::collapsed(2));
}

TEST_F(TextEdits, ARefusedEditNeverShowsAndTheHeldOneIsProposedAlone) {
  show({u""});
  focus();
  arm();
  commit(u"a");
  commit(u"b");
  verdict(false);
  EXPECT_EQ(shown(), u"");
  EXPECT_EQ(modifies(), (Bodies{modifyBody(u"a", 1), modifyBody(u"b", 1)}));
  verdict(true);
  EXPECT_EQ(shown(), u"b");
}

// No verdict in 400 ms: the gate fails open and disarms; the verdicts the
// host still owes land on the timed-out proposal, a later refusal of an
// edit applied at once brings back the host's text.
TEST_F(TextEdits, WithoutAVerdictTheGateFailsOpenAndALateRefusalRestoresTheHostsText) {
  show({u""});
  focus();
  arm();
  commit(u"a");
  commit(u"b");
  advanceMs(399);
  EXPECT_EQ(shown(), u"");
  advanceMs(1);
  EXPECT_EQ(shown(), u"ab");
  EXPECT_FALSE(text()->modifyGate().armed());
  EXPECT_EQ(modifies(), (Bodies{modifyBody(u"a", 1), modifyBody(u"ab", 2)}));
  commit(u"c");
  EXPECT_EQ(shown(), u"abc");
  EXPECT_EQ(modifies().size(), 3u);
  verdict(true);  // the timed-out proposal's
  // The host keeps "ab" (an older echo, not shown) and refuses the "c".
  change(kText, kId, RecordBytes().field(5447).utf16(u"ab"));
  EXPECT_EQ(shown(), u"abc");
  verdict(false);
  EXPECT_EQ(shown(), u"ab");
}

// A verdict kept from before settles the proposal at once; keys typed
// behind an edit reach the host after the Modify that edit made.
TEST_F(TextEdits, AnEarlyVerdictSettlesTheNextProposalAndKeysFollowTheirModify) {
  show({u""});
  focus();
  arm();
  verdict(true);
  key(LogicalKeyboardKey::keyA, PhysicalKeyboardKey::keyA, u"a");
  commit(u"a");
  EXPECT_EQ(shown(), u"a");
  key(LogicalKeyboardKey::keyB, PhysicalKeyboardKey::keyB, u"b");
  commit(u"b");
  left();
  EXPECT_EQ(shown(), u"a");
  const auto order = [&] {
    std::vector<int64_t> channels;
    for (const testhost::Frame& f : sent({65, 54})) channels.push_back(f.channel);
    return channels;
  };
  // A key waits for the edits typed before it: the arrow for the "b".
  EXPECT_EQ(order(), (std::vector<int64_t>{54, 65, 54, 65, 54}));
  EXPECT_EQ(modifies(), (Bodies{modifyBody(u"a", 1), modifyBody(u"ab", 2)}));
  verdict(true);
  EXPECT_EQ(shown(), u"ab");
  EXPECT_EQ(order().size(), 5u);
}

TEST_F(TextEdits, AFocusLossDropsTheHeldEditsAndDisarmsUntilTheHostArmsAgain) {
  show({u""});
  focus();
  arm();
  commit(u"a");
  commit(u"b");
  text()->liveNode().unfocus();
  pump();
  verdict(true);
  EXPECT_EQ(shown(), u"");
  EXPECT_EQ(text()->heldEdits(), 0u);
  EXPECT_FALSE(text()->modifyGate().armed());
  focus();
  commit(u"c");
  EXPECT_EQ(shown(), u"c");
  EXPECT_EQ(modifies(), (Bodies{modifyBody(u"a", 1), modifyBody(u"c", 1)}));
  arm();
  commit(u"d");
  EXPECT_EQ(shown(), u"c");
}

TEST_F(TextEdits, EveryEditHasTheKindUndoGroupsItBy) {
  show({u"ab"});
  focus();
  clip(u"zz");
  const struct {
    const char* name;
    std::function<void()> edit;
    std::u16string after;
    TextEditKind kind;
  } cases[] = {
      {"an emoji typed", [&] { commit(u"\U0001F600"); }, u"ab\U0001F600", TextEditKind::typing},
      {"Backspace over it", [&] { backspace(); }, u"ab", TextEditKind::backspace},
      {"Delete",
       [&] {
         left();
         key(LogicalKeyboardKey::delete_, PhysicalKeyboardKey::delete_);
       },
       u"a", TextEditKind::other},
      {"Backspace on a selection",
       [&] {
         control(LogicalKeyboardKey::keyA, PhysicalKeyboardKey::keyA);
         backspace();
       },
       u"", TextEditKind::backspace},
      {"a paste", [&] { paste(); }, u"zz", TextEditKind::other},
      {"a composition",
       [&] {
         tk::TextInput::instance().updateEditingValueFromPlatform({u"zzn", tk::TextSelection::collapsed(3), {2, 3}});
         tk::TextInput::instance().updateEditingValueFromPlatform({u"zzni", tk::TextSelection::collapsed(4), {2, 4}});
         platformValue(u"zz\u306B", 3);
       },
       u"zz\u306B", TextEditKind::typing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.edit();
    EXPECT_EQ(shown(), c.after);
    EXPECT_EQ(text()->lastEditKind(), c.kind);
  }
  // The composition is one step from before it began.
  undo();
  EXPECT_EQ(shown(), u"zz");
}

TEST_F(TextEdits, UndoStepsFollowTheUsersRuns) {
  const struct {
    const char* name;
    std::u16string start;
    std::function<void()> edits;
    std::u16string edited;
    std::vector<std::u16string> undone;  // after each Ctrl+Z
  } cases[] = {
      {"a typed run is one step", u"", [&] { commit(u"a"), commit(u"b"), commit(u"c"); }, u"abc", {u"", u""}},
      {"a caret move starts a step",
       u"",
       [&] { commit(u"a"), commit(u"b"), left(), commit(u"x"); },
       u"axb",
       {u"ab", u""}},
      {"backspacing beyond a run joins it",
       u"hello",
       [&] { commit(u"x"), commit(u"y"), backspace(), backspace(), backspace(); },
       u"hell",
       {u"hello", u"hello"}},
      {"a paste is a step of its own",
       u"",
       [&] {
         commit(u"a");
         paste();
       },
       u"azz",
       {u"a", u""}},
      {"a cut in one line clears the history",
       u"",
       [&] {
         commit(u"a"), commit(u"b");
         control(LogicalKeyboardKey::keyA, PhysicalKeyboardKey::keyA);
         control(LogicalKeyboardKey::keyX, PhysicalKeyboardKey::keyX);
       },
       u"",
       {u""}},
  };
  // A Text of its own each, so that each has a history of its own.
  std::vector<SceneModel> scene;
  for (size_t i = 0; i < std::size(cases); ++i) {
    TextCase field{cases[i].start, kBorder, 10, 4 + 38 * int64_t(i)};
    field.id = kId + int64_t(i);
    scene.push_back(textModel(field));
  }
  showScene(scene);
  clip(u"zz");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    const int64_t id = kId + int64_t(i);
    focus(id);
    c.edits();
    EXPECT_EQ(shown(id), c.edited);
    for (const std::u16string& after : c.undone) {
      undo();
      EXPECT_EQ(shown(id), after);
    }
  }
}

TEST_F(TextEdits, UndoLeavesACaretWhereTheRunBeganAndRedoPutsItBack) {
  show({u"12"});
  focus();
  left();
  for (const std::u16string typed : {u"a", u"b", u"c"}) commit(typed);
  undo();
  EXPECT_EQ(shown(), u"12");
  EXPECT_EQ(text()->controller().field()->selection(), tk::TextSelection::collapsed(1));
  EXPECT_EQ(modifies().back(), modifyBody(u"12", 1));
  redo();
  EXPECT_EQ(shown(), u"1abc2");
  EXPECT_EQ(text()->controller().field()->selection(), tk::TextSelection::collapsed(4));
}

TEST_F(TextEdits, AnUndoUnderAnArmedGateShowsOnlyAfterItsVerdict) {
  show({u""});
  focus();
  commit(u"a");
  arm();
  undo();
  EXPECT_EQ(shown(), u"a");
  EXPECT_EQ(modifies().back(), modifyBody(u"", 0));
  verdict(true);
  EXPECT_EQ(shown(), u"");
}

// The Texts of a Shell share its history; each undoes its own steps.
TEST_F(TextEdits, TextsInAShellShareOneHistoryAndEachUndoesItsOwnSteps) {
  SceneModel shell{type::kShell, 30, {}};
  shell.fields.field(1025).varint(3).ref(kId).ref(kId + 1);
  rect(shell.fields, 0, 0, 320, 200);
  std::vector<SceneModel> scene{shell};
  for (const int64_t id : {kId, kId + 1}) {
    TextCase field{u"", kBorder, 10, 10 + 40 * (id - kId)};
    field.id = id;
    scene.push_back(textModel(field));
    scene.back().top = false;
  }
  showScene(scene);
  ASSERT_NE(text(kId), nullptr);
  EXPECT_EQ(&text(kId)->undoModel(), &text(kId + 1)->undoModel());
  focus(kId);
  commit(u"a");
  focus(kId + 1);
  commit(u"b");
  focus(kId);
  undo();
  EXPECT_EQ(shown(kId), u"");
  EXPECT_EQ(shown(kId + 1), u"b");
  focus(kId + 1);
  undo();
  EXPECT_EQ(shown(kId + 1), u"");
}

// A multi-line Text records the host's pastes as steps: an entry present at
// creation is none, an unknown code is skipped with its two texts.
TEST_F(TextEdits, TheHostsApiEditLogIsReplayedFromWhereTheTextBegan) {
  const TextCase multi{u"zzab", kBorder | kMulti, 10, 10, 200, 80};
  showScene({textModelWithEdits(multi, {{1, 4, 0, u"", u"zz"}})});
  focus();
  undo();
  EXPECT_EQ(shown(), u"zzab");
  EXPECT_TRUE(modifies().empty());
  // Entry 2's code is unknown, entry 4's too; entry 3 pastes "!!" at 4.
  RecordBytes edits;
  edits.field(5442).varint(2 * 4 + 1);
  for (const std::u16string t : {u"", u"zz", u"q", u"r", u"", u"!!", u"", u""}) edits.utf16(t);
  edits.field(5444).varint(3 * 4 + 1);
  for (const int64_t v : {1, 4, 0, 2, 99, 0, 3, 4, 4, 4, 0, 0}) edits.zigzag(v);
  edits.field(5447).utf16(u"zzab!!");
  change(kText, kId, edits);
  EXPECT_EQ(shown(), u"zzab!!");
  undo();
  EXPECT_EQ(shown(), u"zzab");
  EXPECT_EQ(modifies(), Bodies{modifyBody(u"zzab", 4)});
}

}  // namespace
}  // namespace kestrel::testing
