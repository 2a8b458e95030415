// A MULTI Text with bounds edits in the line editor: the host's texts and
// selections reach it, its edits go through the same pipeline as the
// field's (Modify, the modify gate, undo), end to end over the test host.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "tests/kestrel/src/families/text/text_fixture.h"

namespace kestrel::testing {
namespace {

using tk::LogicalKeyboardKey;
using tk::PhysicalKeyboardKey;

using Bodies = std::vector<testhost::Message>;

const TextCase kLines{u"a\r\nb", kBorder | kMulti, 10, 10, 200, 80};

TEST_F(Texts, AMultiLineTextThatGetsBoundsMovesIntoTheLineEditorWithItsSelection) {
  show({u"one\r\ntwo", kBorder | kMulti, 0, 0, 0, 0});
  EXPECT_FALSE(text()->usesLines());
  focus();
  text()->controller().field()->setSelection({1, 2});
  pump();
  const size_t reports = sent({107}).size();
  RecordBytes bounds;
  change(kText, kId, rect(bounds, 10, 10, 200, 80));
  ASSERT_TRUE(text()->usesLines());
  EXPECT_EQ(text()->lines()->text(), u"one\r\ntwo");
  EXPECT_EQ(tk::TextSelection(text()->lines()->selection()), (tk::TextSelection{1, 2}));
  EXPECT_EQ(sent({107}).size(), reports);
}

TEST_F(Texts, TypingAtALineEndKeepsTheHostsOtherBreaks) {
  show(kLines);
  focus();
  ASSERT_TRUE(text()->usesLines());
  text()->lines()->setSelection(LineSelection(tk::TextSelection::collapsed(1)));
  commit(u"x");
  EXPECT_EQ(modifies(), Bodies{modifyBody(u"ax\r\nb", 2)});
  EXPECT_EQ(model().text, u"ax\r\nb");
  // Undo goes through the pipeline too: a Modify of its own.
  undo();
  EXPECT_EQ(shown(), u"a\r\nb");
  EXPECT_EQ(modifies().back(), modifyBody(u"a\r\nb", 1));
}

TEST_F(Texts, TheHostsEchoesOfLineEditorModifiesLeaveTheNewerTypingAndAHostChangeShows) {
  show(kLines);
  focus();
  ASSERT_TRUE(text()->usesLines());
  text()->lines()->setSelection(LineSelection(tk::TextSelection::collapsed(4)));
  commit(u"x");
  commit(u"y");
  EXPECT_EQ(modifies(), (Bodies{modifyBody(u"a\r\nbx", 5), modifyBody(u"a\r\nbxy", 6)}));
  // The first echo is older than what is shown, the second is the latest.
  for (const std::u16string echo : {u"a\r\nbx", u"a\r\nbxy"}) {
    RecordBytes text;
    change(kText, kId, text.field(5447).utf16(echo));
    EXPECT_EQ(shown(), u"a\r\nbxy");
  }
  commit(u"z");
  EXPECT_EQ(modifies().back(), modifyBody(u"a\r\nbxyz", 7));
  // A text the user never sent is the host's own change, even one as long
  // as the last Modify's.
  RecordBytes text;
  change(kText, kId, text.field(5447).utf16(u"a\r\nbXYZ"));
  EXPECT_EQ(shown(), u"a\r\nbXYZ");
}

TEST_F(Texts, AnArmedGateHoldsALineEditorEditUntilItsVerdict) {
  show(kLines);
  focus();
  arm();
  commit(u"c");
  commit(u"d");
  EXPECT_EQ(shown(), u"a\r\nb");
  EXPECT_EQ(modifies(), Bodies{modifyBody(u"a\r\nbc", 5)});
  verdict(true);
  EXPECT_EQ(shown(), u"a\r\nbc");
  EXPECT_EQ(modifies().back(), modifyBody(u"a\r\nbcd", 6));
  verdict(true);
  EXPECT_EQ(shown(), u"a\r\nbcd");
}

TEST_F(Texts, ADoubleClickInTheLineEditorReportsTheWordInHostOffsets) {
  // The host's "\r\n" counts two units before the word: 4 to 6, not 5 to 7.
  show({u"ab\r\ncd ef", kBorder | kMulti, 10, 10, 200, 80});
  focus();
  ASSERT_TRUE(text()->usesLines());
  const tk::Offset onCd{10 + 8, 10 + 30};
  click(onCd);
  advanceMs(0);
  click(onCd);
  advanceMs(0);
  ASSERT_EQ(tk::TextSelection(text()->lines()->selection()), (tk::TextSelection{4, 6}));
  ASSERT_NE(model().selection, nullptr);
  EXPECT_EQ(model().selection->x, 4);
  EXPECT_EQ(model().selection->y, 6);
}

// ---- goldens ----

class LineLooks : public TextLookTest {
 protected:
  // A focused MULTI Text of a few short lines, in the line editor.
  void showLines(const std::u16string& text) {
    TextCase lines{text, kBorder | kMulti, 10, 10, 200, 90};
    showScene({textModel(lines)});
    focus(kId);
    ASSERT_TRUE(this->text(kId)->usesLines());
  }
  LineEditorController& lines() { return *text(kId)->lines(); }
  std::vector<uint8_t> frame() {
    pump();
    return headless().readRgba();
  }
  // The runs of rows [first, last] in which two frames of the 320 px wide view differ.
  static std::vector<std::pair<int, int>> changedRows(const std::vector<uint8_t>& before,
                                                      const std::vector<uint8_t>& after) {
    constexpr size_t kRow = 320 * 4;
    std::vector<std::pair<int, int>> runs;
    for (size_t y = 0; (y + 1) * kRow <= std::min(before.size(), after.size()); ++y) {
      if (std::equal(after.begin() + y * kRow, after.begin() + (y + 1) * kRow, before.begin() + y * kRow)) continue;
      if (!runs.empty() && runs.back().second + 1 == int(y))
        runs.back().second = int(y);
      else
        runs.emplace_back(int(y), int(y));
    }
    return runs;
  }
};

// From mid line 1 to mid line 3: line 1 and the empty line 2 are filled
// from their end to the widest row's (line 3's), line 3 only up to the
// selection's end.
TEST_P(LineLooks, ASelectionOverThreeLinesFillsTheLineEnds) {
  showLines(u"Selected\r\n\r\nto the third line");
  lines().setSelection(LineSelection(tk::TextSelection{3, 18}));
  expectSettledGolden("text_lines_selection");
}

// An input method reconverting text across a break: the platform counts the
// break as one unit, the editor's range covers the host's two. The caret
// stands where the composition leaves it, so that only the underline
// changes pixels: one band of rows under each line.
TEST_P(LineLooks, AComposingRangeOverABreakIsUnderlinedOnBothLines) {
  showLines(u"Composing runs\r\nover two lines");
  lines().setSelection(LineSelection(tk::TextSelection::collapsed(20)));
  settleBlends();
  const std::vector<uint8_t> plain = frame();
  ASSERT_NE(tk::TextInput::instance().currentClient(), nullptr);
  tk::TextEditingValue value = tk::TextInput::instance().currentClient()->currentTextEditingValue();
  ASSERT_EQ(value.text, u"Composing runs\nover two lines");
  ASSERT_EQ(value.selection, tk::TextSelection::collapsed(19));
  value.composing = {10, 19};
  tk::TextInput::instance().updateEditingValueFromPlatform(value);
  engine_.loop().runUntilIdle();
  settleBlends();
  EXPECT_EQ(lines().value().composing(), (tk::TextRange{10, 20}));
  EXPECT_EQ(lines().text(), u"Composing runs\r\nover two lines");
  const std::vector<std::pair<int, int>> bands = changedRows(plain, frame());
  ASSERT_EQ(bands.size(), 2u) << (bands.empty() ? -1 : bands[0].first);
  EXPECT_GE(bands[1].first - bands[0].second, 10) << "rows " << bands[0].second << ", " << bands[1].first;
  expectSettledGolden("text_lines_composing");
}

// The caret in the middle row, in the shown half of its blink.
TEST_P(LineLooks, TheFocusedCaretShowsInItsLine) {
  showLines(u"Caret on\r\nthe second\r\nline");
  lines().setSelection(LineSelection(tk::TextSelection::collapsed(13)));
  expectSettledGolden("text_lines_caret");
}
KESTREL_IN_EVERY_LOOK(LineLooks);

}  // namespace
}  // namespace kestrel::testing
