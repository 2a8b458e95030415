// The undo models over a stand-in Text that really applies what undo hands
// it: joined runs, separate steps, the Shell-wide clears, fields that undo
// only their own steps, the step cap, the host's API edits, the Win32
// toggle, where models are kept, and the undo keys.
#include "kestrel/src/editing/text_undo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/embedder/engine.h"

namespace kestrel {
namespace {

// A Text as undo sees it. User edits go through edit(), which reports them
// as the edit pipeline does; applyUndo changes the text without reporting.
class Field final : public UndoableTextField {
 public:
  // The caret starts after the initial text, so type() on a fresh field appends: u"12" begins with
  // the caret at 2.
  explicit Field(bool multi = false, std::u16string initial = u"") : multi(multi), text(std::move(initial)) {
    selection = tk::TextSelection::collapsed(static_cast<std::int64_t>(text.size()));
  }

  std::u16string undoText() const override { return text; }
  void applyUndo(std::int64_t start, std::int64_t end, std::u16string_view replacement,
                 tk::TextSelection after) override {
    // std::u16string::replace cuts a count that runs past the end down to size without a word, so
    // an end beyond the text would go unnoticed. The check turns such a range into a test failure
    // and leaves the text as it was.
    if (start < 0 || start > end || end > static_cast<std::int64_t>(text.size())) {
      ADD_FAILURE() << "undo outside the text: " << start << ".." << end;
      return;
    }
    text.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), replacement);
    selection = after;
    // Counts the ranges that were really applied, so a test can tell an undo that reached this
    // field from one that did nothing.
    ++undoApplied;
  }
  bool undoReadOnly() const override { return readOnly; }
  bool undoSingleLine() const override { return !multi; }
  bool undoFocused() const override { return focused; }
  bool undoMounted() const override { return mounted; }
  // The watch is on a member, so it also ends when the Field is destroyed. A model can then tell
  // that a step's field is gone without touching the field.
  tk::Lifetime::Watch undoLifetime() const override { return life.watch(); }

  bool multi;
  std::u16string text;
  tk::TextSelection selection;
  bool readOnly = false;
  bool focused = true;
  bool mounted = true;
  int undoApplied = 0;
  tk::Lifetime life;
};

class TextUndoTest : public ::testing::Test {
 public:
  // The model is looked up anew on each call from the current shell and flavour. A test that
  // assigns either one therefore talks to another model from its next call on.
  TextUndo& model(Field& field) { return TextUndo::of(field, shell, flavour); }
  // The cast is to a reference: with a flavour that yields another kind of model it throws
  // std::bad_cast instead of handing back a null.
  CocoaUndo& cocoa(Field& field) { return dynamic_cast<CocoaUndo&>(model(field)); }
  Win32Undo& win32(Field& field) { return dynamic_cast<Win32Undo&>(model(field)); }

  // Replaces [start, end) and leaves the caret after the inserted text.
  void edit(Field& f, std::int64_t start, std::int64_t end, std::u16string_view inserted, TextEditKind kind) {
    // Both the collapsed state and the removed text have to be read before the next lines
    // overwrite them. The model is told what the edit replaced, and the field no longer holds it
    // by then.
    const bool collapsed = f.selection.isCollapsed();
    const std::u16string removed =
        f.text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    f.text.replace(static_cast<std::size_t>(start), removed.size(), inserted);
    f.selection = tk::TextSelection::collapsed(start + static_cast<std::int64_t>(inserted.size()));
    // Reported last, when the field already holds the new text and caret.
    model(f).edited(f, start, removed, inserted, kind, collapsed);
  }
  // One edit per letter, so joining is left to the model. With a selection, the first letter
  // replaces it and leaves a caret, and the later letters are plain insertions.
  void type(Field& f, std::u16string_view letters) {
    for (const char16_t c : letters) {
      edit(f, f.selection.start(), f.selection.end(), std::u16string(1, c), TextEditKind::typing);
    }
  }
  void backspace(Field& f, int times = 1) {
    for (int i = 0; i < times; ++i) {
      const tk::TextSelection s = f.selection;
      // Without a selection this takes the unit before the caret, with one it takes the selection.
      // The caller must leave enough text: at offset 0 the start would be -1, which no substr
      // accepts.
      edit(f, s.isCollapsed() ? s.start() - 1 : s.start(), s.end(), u"", TextEditKind::backspace);
    }
  }
  // Meant for a caret: with a selection it would remove one unit beyond its end as well. At caret
  // 0 of u"abc" it removes [0, 1) and leaves u"bc".
  void deleteForward(Field& f) { edit(f, f.selection.start(), f.selection.end() + 1, u"", TextEditKind::other); }
  void paste(Field& f, std::u16string_view clip) {
    edit(f, f.selection.start(), f.selection.end(), clip, TextEditKind::other);
  }
  void cut(Field& f) { edit(f, f.selection.start(), f.selection.end(), u"", TextEditKind::cut); }
  static void caret(Field& f, std::int64_t at) { f.selection = tk::TextSelection::collapsed(at); }
  static void select(Field& f, std::int64_t from, std::int64_t to) { f.selection = {from, to}; }

  // The Shell that the Texts of the test are in, as a key.
  static std::optional<TextUndoKey> keyOf(const tk::Lifetime& life) { return TextUndoKey{&life, life.watch()}; }

  tk::Engine engine{{}, tk::ClockMode::fake};
  // Makes the engine the current one for the whole test. It is declared after the engine, so it is
  // left before the engine is destroyed.
  tk::Engine::Scope scope{engine};
  tk::Lifetime shellLife;
  // The initializer watches shellLife, which therefore has to be declared above it.
  std::optional<TextUndoKey> shell = keyOf(shellLife);
  TextUndoFlavor flavour = TextUndoFlavor::cocoa;
};

TEST_F(TextUndoTest, ThreeLettersUndoToACaretWhereTheyBeganAndRedoAfterThem) {
  for (const bool multi : {false, true}) {
    SCOPED_TRACE(multi ? "multi-line" : "single-line");
    // A fresh Lifetime is a fresh Shell key, so each round starts with an empty history. With a
    // shared key the second round would count the first round's step too.
    const tk::Lifetime caseShell;
    shell = keyOf(caseShell);
    Field f(multi, u"12");
    caret(f, 1);
    type(f, u"abc");
    ASSERT_EQ(f.text, u"1abc2");
    EXPECT_EQ(cocoa(f).undoStack().size(), 1u) << "one joined run";
    model(f).undo(f);
    EXPECT_EQ(f.text, u"12");
    EXPECT_EQ(f.selection, tk::TextSelection::collapsed(1));
    model(f).redo(f);
    EXPECT_EQ(f.text, u"1abc2");
    // The run went in at 1 and is three units long, so redo leaves the caret at 1 + 3 = 4.
    EXPECT_EQ(f.selection, tk::TextSelection::collapsed(4));
    model(f).undo(f);
    EXPECT_EQ(f.text, u"12") << "the redone step undoes again";
    model(f).redo(f);
  }
}

// The edits run on a field holding the initial text. Then steps is the size of the undo stack, and
// afterOneUndo is the text once the newest step is taken back.
struct StepCase {
  const char* name;
  std::u16string initial;
  std::function<void(TextUndoTest&, Field&)> edits;
  std::size_t steps;
  std::u16string afterOneUndo;
};

TEST_F(TextUndoTest, EditsJoinIntoRunsOrStandApart) {
  using T = TextUndoTest;
  const std::vector<StepCase> cases = {
      {"typing, a caret move, typing", u"",
       [](T& t, Field& f) {
         // The letter lands at 0 while the run ends at 2, giving u"cab". Two steps result, and one
         // undo takes off just the c.
         t.type(f, u"ab");
         T::caret(f, 0);
         t.type(f, u"c");
       },
       2, u"ab"},
      {"typing, a move back to where the run ends, typing: one run", u"",
       [](T& t, Field& f) {
         t.type(f, u"ab");
         // Neither caret move is an edit, and the next letter lands at 2, exactly where the run
         // ends. Where the edit happens decides about joining, not the moves in between.
         T::caret(f, 0);
         T::caret(f, 2);
         t.type(f, u"c");
       },
       1, u""},
      {"backspacing over the run and beyond it joins", u"xy",
       [](T& t, Field& f) {
         // From u"xyabc" four backspaces remove c, b, a and then y, a unit the run never typed.
         // The one step has to remember that y, because a single undo must give u"xy" and not
         // u"x".
         t.type(f, u"abc");
         t.backspace(f, 4);
       },
       1, u"xy"},
      {"typing after backspacing continues the run", u"xy",
       [](T& t, Field& f) {
         // The text goes u"xy", u"x", u"xz". One undo must both remove the z and put the y back.
         t.backspace(f);
         t.type(f, u"z");
       },
       1, u"xy"},
      {"a paste stands alone, and so does the typing after it", u"",
       [](T& t, Field& f) {
         t.type(f, u"ab");
         t.paste(f, u"PP");
         t.type(f, u"c");
       },
       3, u"abPP"},
      {"typing over a selection starts a step that the next letters join", u"hello",
       [](T& t, Field& f) {
         // The a replaces u"ell" and the b follows it, giving u"habo". Both letters and the
         // replaced text are one step, so one undo restores u"hello".
         T::select(f, 1, 4);
         t.type(f, u"ab");
       },
       1, u"hello"},
      {"typing, then typing over a selection", u"",
       [](T& t, Field& f) {
         t.type(f, u"abc");
         // Replacing a selection inside the run starts a new step, though the run is still open:
         // u"abc" becomes u"ax", and one undo returns to u"abc".
         T::select(f, 1, 3);
         t.type(f, u"x");
       },
       2, u"abc"},
      {"forward deletes never join", u"abc",
       [](T& t, Field& f) {
         T::caret(f, 0);
         // Both deletions happen at offset 0, first a and then b, yet they stay two steps. One
         // undo from u"c" brings back just the b.
         t.deleteForward(f);
         t.deleteForward(f);
       },
       2, u"bc"},
      {"an undo seals the run before it", u"",
       [](T& t, Field& f) {
         t.type(f, u"ab");
         T::caret(f, 0);
         t.type(f, u"c");
         t.model(f).undo(f);
         // After the undo the text is u"ab" and the caret is put at 2, the very end of the first
         // run. Unsealed, that run would take in the d and leave one step instead of two.
         T::caret(f, 2);
         t.type(f, u"d");
       },
       2, u"ab"},
      {"a host edit of the Text seals its run", u"",
       [](T& t, Field& f) {
         t.type(f, u"ab");
         // The reported edit is empty and the text stays u"ab", so nothing but the seal can keep
         // the following c, typed at the run's end, out of the run.
         t.model(f).api(f, TextApiEdit::append, 2, u"", u"");
         t.type(f, u"c");
       },
       2, u"ab"},
  };
  for (const bool multi : {false, true}) {
    for (const StepCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (multi ? " (multi-line)" : " (single-line)"));
      const tk::Lifetime caseShell;
      shell = keyOf(caseShell);
      Field f(multi, c.initial);
      c.edits(*this, f);
      EXPECT_EQ(cocoa(f).undoStack().size(), c.steps);
      model(f).undo(f);
      EXPECT_EQ(f.text, c.afterOneUndo);
      while (!cocoa(f).undoStack().empty()) model(f).undo(f);
      // Checks the older steps as well: each must still fit the text that the undo of the newer
      // ones left behind.
      EXPECT_EQ(f.text, c.initial) << "undoing every step gives the text back";
    }
  }
}

TEST_F(TextUndoTest, ACutInASingleLineTextClearsTheShellsHistoryAndInAMultiLineTextIsAStep) {
  Field a(false, u"hello");
  Field b(false);
  Field m(true);
  // The other fields get steps before the cut, so the test sees that the clear reaches beyond the
  // field that was cut, and takes multi-line steps with it.
  type(b, u"bb");
  type(m, u"mm");
  select(a, 1, 3);
  cut(a);
  EXPECT_TRUE(cocoa(a).undoStack().empty());
  // With the history empty all three undos must leave their texts alone. The cut itself cannot be
  // undone either, so a stays u"hlo".
  model(a).undo(a);
  model(b).undo(b);
  model(m).undo(m);
  EXPECT_EQ(a.text, u"hlo");
  EXPECT_EQ(b.text, u"bb");
  EXPECT_EQ(m.text, u"mm");

  Field n(true, u"multi");
  select(n, 0, 2);
  cut(n);
  EXPECT_EQ(cocoa(n).undoStack().size(), 1u);
  model(n).undo(n);
  EXPECT_EQ(n.text, u"multi");
  EXPECT_EQ(n.selection, (tk::TextSelection{0, 2})) << "the text put back is selected";
}

TEST_F(TextUndoTest, FieldsUndoOnlyTheirOwnStepsAndLeaveTheOthersInPlace) {
  Field a;
  Field b(false, u"xy");
  Field m(true);
  type(a, u"aa");
  type(b, u"bb");  // begins where a's run ends: must not join it
  type(m, u"mm");
  // This letter lands at 2, where a's first run ends, but steps of b and m have been recorded
  // since. It stands as a fourth step instead of reaching back to join.
  type(a, u"A");
  ASSERT_EQ(cocoa(a).undoStack().size(), 4u);

  model(b).undo(b);
  EXPECT_EQ(b.text, u"xy");
  EXPECT_EQ(a.text, u"aaA") << "b's undo never writes into a";
  model(b).undo(b);
  EXPECT_EQ(b.text, u"xy") << "b has no more steps";
  // Two undo calls but one applied change: the second found no step of b, though the stack still
  // held steps of a and m.
  EXPECT_EQ(b.undoApplied, 1);

  model(a).undo(a);
  EXPECT_EQ(a.text, u"aa");
  EXPECT_EQ(m.text, u"mm") << "a field's undo passes over a multi-line step";
  model(a).undo(a);
  EXPECT_EQ(a.text, u"");
  EXPECT_EQ(cocoa(a).undoStack().size(), 1u) << "m's step stays";

  model(b).redo(b);
  EXPECT_EQ(b.text, u"xybb");
  // The steps were undone in the order bb, A, aa, and b has just taken bb back out from under the
  // other two. The newest left for a is aa, so its text becomes u"aa", without the A.
  model(a).redo(a);
  EXPECT_EQ(a.text, u"aa") << "a redoes its newest undone step, not b's";
  model(m).undo(m);
  EXPECT_EQ(m.text, u"") << "a multi-line Text passes over the fields' steps";
  // The two redone steps, bb and aa, are left. The step of m was older than both and was taken out
  // from beneath them.
  EXPECT_EQ(cocoa(a).undoStack().size(), 2u);
}

TEST_F(TextUndoTest, FocusingAMultiLineTextClearsTheFieldEditorsSteps) {
  Field a;
  Field m(true);
  Field n(true);
  type(m, u"mm");
  // At this point the shared stack holds one multi-line step and nothing from a single-line field,
  // so focusing n has nothing to clear.
  model(n).focused(n);
  model(a).focused(a);
  EXPECT_EQ(cocoa(m).undoStack().size(), 1u) << "no single-line steps yet: nothing cleared";
  type(a, u"aa");
  model(a).focused(a);
  EXPECT_EQ(cocoa(m).undoStack().size(), 2u) << "focusing a single-line Text clears nothing";
  // The typing in a put a single-line step on the stack. Now the same focus call empties the
  // stack, and the step of m goes with it.
  model(n).focused(n);
  EXPECT_TRUE(cocoa(m).undoStack().empty());
}

TEST_F(TextUndoTest, AStepOfAGoneTextIsDroppedAndTheNextWaitsForTheNextKey) {
  Field m(true);
  auto gone = std::make_unique<Field>(true);
  Field n(true);
  type(m, u"m");
  type(*gone, u"g");
  type(n, u"n");
  // The field is still alive but no longer mounted, which is a different case from the destroyed
  // one below. Each undo call drops one such step: the stack goes from 3 to 2, then to 1.
  n.mounted = false;
  model(m).undo(m);
  EXPECT_EQ(n.text, u"n") << "unmounted: dropped";
  EXPECT_EQ(cocoa(m).undoStack().size(), 2u);
  gone.reset();
  model(m).undo(m);
  EXPECT_EQ(cocoa(m).undoStack().size(), 1u) << "ended: dropped without touching it";
  EXPECT_EQ(m.text, u"m") << "the next step is not tried in the same keystroke";
  // A dropped step does not move to the redo stack, since it was not undone.
  EXPECT_TRUE(cocoa(m).redoStack().empty());
  model(m).undo(m);
  EXPECT_EQ(m.text, u"");
}

TEST_F(TextUndoTest, AStepThatNoLongerFitsChangesTheTextsEnd) {
  Field m(true, u"12345");
  backspace(m, 2);
  m.text = u"1";  // the host's own text, which records nothing
  // The step puts u"45" back at offset 3, but the text is now one unit long. The place is pulled
  // in to the end, 1, so the text becomes u"145" with [1, 3) selected.
  model(m).undo(m);
  EXPECT_EQ(m.text, u"145");
  EXPECT_EQ(m.selection, (tk::TextSelection{1, 3}));
}

TEST_F(TextUndoTest, EachStackKeepsTheNewestThousandSteps) {
  Field m(true);
  // Pastes stand alone, so 1005 of them make 1005 steps. Typed letters would join into one run and
  // never reach the cap.
  for (int i = 0; i < 1005; ++i) paste(m, u"x");
  EXPECT_EQ(cocoa(m).undoStack().size(), CocoaUndo::kMaxSteps);
  while (!cocoa(m).undoStack().empty()) model(m).undo(m);
  EXPECT_EQ(m.text, u"xxxxx") << "the five oldest steps were dropped";
  EXPECT_EQ(cocoa(m).redoStack().size(), CocoaUndo::kMaxSteps);
  while (!cocoa(m).redoStack().empty()) model(m).redo(m);
  // The five units whose steps were dropped were never taken out, and the thousand redone ones
  // come on top: 5 + 1000 = 1005.
  EXPECT_EQ(m.text.size(), 1005u);
}

// Each case starts from one typed step, so steps reads as 0 for cleared, 1 for kept and 2 for
// added. With onOtherText the edit goes to a second field of the same Shell, while the shared
// history is still checked.
struct ApiCase {
  const char* name;
  bool multi;
  bool focused;
  TextApiEdit kind;
  bool onOtherText;
  std::size_t steps;
  bool sealed;
};

TEST_F(TextUndoTest, TheHostsApiEditsSealClearOrAddSteps) {
  using K = TextApiEdit;
  const std::vector<ApiCase> cases = {
      {"single-line setText, unfocused", false, false, K::setText, false, 1, true},
      {"single-line setText, focused", false, true, K::setText, false, 0, true},
      {"single-line cut", false, false, K::cut, false, 0, true},
      {"single-line paste", false, true, K::paste, false, 1, true},
      {"single-line insert", false, true, K::insert, false, 1, true},
      {"single-line append", false, true, K::append, false, 1, true},
      {"single-line append in another field: one shared target", false, true, K::append, true, 1, true},
      {"multi-line paste", true, true, K::paste, false, 2, true},
      {"multi-line cut", true, true, K::cut, false, 2, true},
      {"multi-line setText, focused", true, true, K::setText, false, 1, true},
      {"multi-line insert", true, true, K::insert, false, 1, true},
      {"multi-line append in another Text", true, true, K::append, true, 1, false},
  };
  for (const ApiCase& c : cases) {
    SCOPED_TRACE(c.name);
    const tk::Lifetime caseShell;
    shell = keyOf(caseShell);
    Field typed(c.multi);
    Field other(c.multi);
    type(typed, u"ab");
    Field& target = c.onOtherText ? other : typed;
    target.focused = c.focused;
    target.text.insert(0, u"Q");  // the host's edit, already in its text
    model(target).api(target, c.kind, 0, u"", u"Q");
    EXPECT_EQ(cocoa(typed).undoStack().size(), c.steps);
    // Sealing differs by kind of field: an append in another single-line field seals the run,
    // while one in another multi-line Text leaves it open.
    EXPECT_EQ(cocoa(typed).sealed(), c.sealed);
  }
}

TEST_F(TextUndoTest, AHostPasteIntoAMultiLineTextUndoesAndClearsTheRedoStack) {
  Field m(true, u"ab");
  caret(m, 2);
  type(m, u"c");
  model(m).undo(m);
  ASSERT_EQ(cocoa(m).redoStack().size(), 1u);
  // Stands for the host's paste, which changes the text without going through edit(). The report
  // that follows gives the offset 1 and the inserted u"XY", enough for undo to take out [1, 3).
  m.text = u"aXYb";
  model(m).api(m, TextApiEdit::paste, 1, u"", u"XY");
  EXPECT_TRUE(cocoa(m).redoStack().empty());
  model(m).undo(m);
  EXPECT_EQ(m.text, u"ab");
}

TEST_F(TextUndoTest, ApiEditCodes) {
  EXPECT_EQ(textApiEditOf(1), TextApiEdit::setText);
  EXPECT_EQ(textApiEditOf(2), TextApiEdit::append);
  EXPECT_EQ(textApiEditOf(3), TextApiEdit::insert);
  EXPECT_EQ(textApiEditOf(4), TextApiEdit::paste);
  EXPECT_EQ(textApiEditOf(5), TextApiEdit::cut);
  // The values just outside the known range 1 to 5, and a negative one, must give no edit at all
  // instead of a nearby one.
  for (const std::int64_t unknown : {0, 6, -1}) EXPECT_EQ(textApiEditOf(unknown), std::nullopt) << unknown;
}

TEST_F(TextUndoTest, Win32TogglesOneLevelPerTextThroughOf) {
  flavour = TextUndoFlavor::win32;
  Field a(false, u"12");
  Field b;
  type(a, u"abc");
  type(b, u"b");
  EXPECT_NE(&model(a), &model(b)) << "one model per Text";
  // The same field gives the same model with no Shell key at all, so the key cannot be part of the
  // Win32 lookup.
  EXPECT_EQ(&model(a), &TextUndo::of(a, std::nullopt, flavour)) << "the Shell plays no part";

  model(a).undo(a);
  EXPECT_EQ(a.text, u"12");
  EXPECT_EQ(a.selection, tk::TextSelection::collapsed(2)) << "the run gone, nothing selected";
  // A second undo reverses the first: u"abc" returns at 2 and is selected up to 2 + 3 = 5. Each
  // undo swaps the text between the two states.
  model(a).undo(a);
  EXPECT_EQ(a.text, u"12abc");
  EXPECT_EQ(a.selection, (tk::TextSelection{2, 5})) << "put back selected";
  model(a).redo(a);
  EXPECT_EQ(a.text, u"12abc") << "no redo of its own";
  EXPECT_EQ(b.text, u"b");

  a.readOnly = true;
  // Without the read-only check this call would toggle again and give u"12".
  model(a).undo(a);
  EXPECT_EQ(a.text, u"12abc") << "read-only: nothing";
}

TEST_F(TextUndoTest, Win32JoinsDeletionsAtOnePlaceAndForgetsOnHostEdits) {
  flavour = TextUndoFlavor::win32;
  Field f(false, u"abcdef");
  backspace(f, 2);  // backward: "ef" removed from the end
  // The f goes first and the e second, so the later unit must be put in front of the saved text.
  // Added behind, it would read u"fe".
  EXPECT_EQ(win32(f).savedText(), u"ef");
  model(f).undo(f);
  EXPECT_EQ(f.text, u"abcdef");

  Field g(false, u"abcdef");
  caret(g, 1);
  deleteForward(g);
  deleteForward(g);
  // Here both deletions are at offset 1, b first and then c, so the later unit goes behind the
  // saved text.
  EXPECT_EQ(win32(g).savedText(), u"bc");
  select(g, 1, 3);
  // The text is u"adef" and X replaces u"de", leaving u"aXf". The saved u"bc" and the replaced
  // u"de" must be kept together, so that one undo swaps X for u"bcde".
  type(g, u"X");  // replaces where the deletions were: they all come back
  model(g).undo(g);
  EXPECT_EQ(g.text, u"abcdef");

  Field h(false, u"abc");
  type(h, u"d");
  model(h).api(h, TextApiEdit::setText, 0, u"abcd", u"new");
  // setText forgets the typed d instead of becoming something to undo, unlike the paste that
  // follows.
  EXPECT_FALSE(win32(h).canUndo());
  h.text = u"new";
  model(h).api(h, TextApiEdit::paste, 3, u"", u"P");
  h.text = u"newP";
  model(h).undo(h);
  EXPECT_EQ(h.text, u"new") << "a host paste is undoable";
}

TEST_F(TextUndoTest, ModelsAreKeptPerShellPerTextOrNotAtAll) {
  Field a;
  Field b;
  EXPECT_EQ(&model(a), &model(b)) << "one Cocoa history per Shell";
  const tk::Lifetime otherShell;
  EXPECT_NE(&model(a), &TextUndo::of(a, keyOf(otherShell), flavour));
  // Without a Shell key there is nothing for the two fields to share, so even the Cocoa flavour
  // gives them separate models.
  EXPECT_NE(&TextUndo::of(a, std::nullopt, flavour), &TextUndo::of(b, std::nullopt, flavour))
      << "outside a Shell, per Text";
  EXPECT_NE(dynamic_cast<NoUndo*>(&TextUndo::of(a, shell, TextUndoFlavor::none)), nullptr);
  type(a, u"a");
  model(a).undo(a);
  // The step undone above is still there to redo in the Cocoa model. Had the call reached it, the
  // text would be u"a" again.
  TextUndo::of(a, shell, TextUndoFlavor::none).redo(a);
  EXPECT_EQ(a.text, u"") << "none does nothing";

  type(a, u"x");
  {
    tk::Engine second{{}, tk::ClockMode::fake};
    const tk::Engine::Scope inSecond(second);
    Field c;
    EXPECT_TRUE(cocoa(c).undoStack().empty()) << "another engine, other models";
  }
  // Back in the first engine's scope, the lookup finds the model with the x step again, untouched
  // by the second engine.
  EXPECT_EQ(cocoa(a).undoStack().size(), 1u);
}

TEST_F(TextUndoTest, AnEndedKeysModelGoesAway) {
  Field a;
  type(a, u"a");
  shellLife.end();
  const tk::Lifetime reborn;
  // The key has the old address but another watch. A lookup by address alone would hand the ended
  // Shell's history to the new one.
  shell = TextUndoKey{&shellLife, reborn.watch()};  // a new Shell where the old one was
  EXPECT_TRUE(cocoa(a).undoStack().empty());
  type(a, u"b");
  EXPECT_EQ(cocoa(a).undoStack().size(), 1u) << "and the new Shell's history is kept";

  // Ended keys at addresses never used again.
  std::vector<std::unique_ptr<tk::Lifetime>> shells;
  std::vector<std::unique_ptr<Field>> fields;
  std::size_t most = 0;
  for (int i = 0; i < 200; ++i) {
    shells.push_back(std::make_unique<tk::Lifetime>());
    fields.push_back(std::make_unique<Field>());
    shell = keyOf(*shells.back());
    type(*fields.back(), u"x");
    flavour = TextUndoFlavor::win32;
    type(*fields.back(), u"y");
    flavour = TextUndoFlavor::cocoa;
    shells.back()->end();
    fields.back()->life.end();
    // A round makes a Cocoa model for the Shell and a Win32 model for the field, 400 in all. The
    // peak is taken in every round, so a sweep at the very end would not pass.
    most = std::max(most, engine.context().get<TextUndoModels>().kept());
  }
  EXPECT_LT(most, 80u) << "ended Shells' and Texts' models are swept";
}

struct KeyCase {
  TextUndoFlavor flavour;
  std::vector<tk::LogicalKeyboardKey> held;
  tk::LogicalKeyboardKey key;
  tk::KeyEventType type;
  TextUndoIntent intent;
};

// Covers just the keys of the table below. Any other key comes out as Z, so a new key in the table
// needs a line here too.
tk::PhysicalKeyboardKey physicalOf(tk::LogicalKeyboardKey key) {
  using L = tk::LogicalKeyboardKey;
  using P = tk::PhysicalKeyboardKey;
  if (key == L::controlLeft) return P::controlLeft;
  if (key == L::controlRight) return P::controlRight;
  if (key == L::shiftLeft) return P::shiftLeft;
  if (key == L::altLeft) return P::altLeft;
  if (key == L::metaLeft) return P::metaLeft;
  if (key == L::numLock) return P::numLock;
  if (key == L::keyY) return P::keyY;
  if (key == L::backspace) return P::backspace;
  return P::keyZ;
}

TEST(TextUndoKeys, ExactModifiersRepeatsAndNumLockIgnored) {
  using F = TextUndoFlavor;
  using L = tk::LogicalKeyboardKey;
  using I = TextUndoIntent;
  const auto down = tk::KeyEventType::down;
  const auto repeat = tk::KeyEventType::repeat;
  const auto up = tk::KeyEventType::up;
  const L ctrl = L::controlLeft;
  const L shift = L::shiftLeft;
  const L alt = L::altLeft;
  const L meta = L::metaLeft;
  const L numLock = L::numLock;
  // The table keeps noUndo apart from none: Ctrl+Y gives noUndo under win32, while Alt+Backspace
  // gives none under cocoa.
  const std::vector<KeyCase> cases = {
      {F::cocoa, {ctrl}, L::keyZ, down, I::undo},          {F::cocoa, {L::controlRight}, L::keyZ, down, I::undo},
      {F::cocoa, {ctrl, shift}, L::keyZ, down, I::redo},   {F::cocoa, {ctrl}, L::keyY, down, I::redo},
      {F::cocoa, {ctrl}, L::keyZ, repeat, I::undo},        {F::cocoa, {ctrl}, L::keyZ, up, I::none},
      {F::cocoa, {numLock, ctrl}, L::keyZ, down, I::undo}, {F::cocoa, {numLock, ctrl, shift}, L::keyZ, down, I::redo},
      {F::cocoa, {ctrl, alt}, L::keyZ, down, I::none},     {F::cocoa, {ctrl, alt, shift}, L::keyZ, down, I::none},
      {F::cocoa, {alt}, L::keyZ, down, I::none},           {F::cocoa, {}, L::keyZ, down, I::none},
      {F::cocoa, {ctrl, shift}, L::keyY, down, I::none},   {F::cocoa, {meta}, L::keyZ, down, I::noUndo},
      {F::cocoa, {meta, shift}, L::keyZ, down, I::noUndo}, {F::cocoa, {alt}, L::backspace, down, I::none},
      {F::win32, {ctrl}, L::keyZ, down, I::undo},          {F::win32, {ctrl, shift}, L::keyZ, down, I::undo},
      {F::win32, {ctrl}, L::keyY, down, I::noUndo},        {F::win32, {alt}, L::backspace, repeat, I::undo},
      {F::win32, {}, L::backspace, down, I::none},         {F::win32, {meta}, L::keyZ, down, I::noUndo},
      {F::none, {ctrl}, L::keyZ, down, I::noUndo},         {F::none, {ctrl, shift}, L::keyZ, down, I::noUndo},
      {F::none, {ctrl}, L::keyY, down, I::noUndo},         {F::none, {alt}, L::backspace, down, I::none},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const KeyCase& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));
    tk::HardwareKeyboard keyboard;
    for (const L held : c.held) {
      keyboard.handleKeyEvent({.type = down, .physicalKey = physicalOf(held), .logicalKey = held});
      // Num Lock is pressed and released, so it is switched on as a lock and not held down like
      // the modifiers.
      if (held == numLock) keyboard.handleKeyEvent({.type = up, .physicalKey = physicalOf(held), .logicalKey = held});
    }
    // A repeat or an up needs an earlier down, so the keyboard first sees the key pressed.
    if (c.type != down) keyboard.handleKeyEvent({.type = down, .physicalKey = physicalOf(c.key), .logicalKey = c.key});
    const tk::KeyEvent event{.type = c.type, .physicalKey = physicalOf(c.key), .logicalKey = c.key};
    // The release is handled before the question is asked, so the key no longer counts as pressed
    // when the intent is worked out.
    if (c.type == up) keyboard.handleKeyEvent(event);
    EXPECT_EQ(textUndoIntentFor(c.flavour, event, keyboard), c.intent);
  }
}

}  // namespace
}  // namespace kestrel
