// A MULTI Text with bounds edits in the line editor: the host's texts and
// selections reach it, its edits go through the same pipeline as the
// field's (Modify, the modify gate, undo), end to end over the test host.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kestrel::testing
