// The look of a StyledText in every look: a bold keyword, a coloured run,
// double, wavy and link underlines, a strikeout in its own colour, a bullet
// line, a tab-aligned table and a selection, focused with its caret on.
// Regenerate with
//   KESTREL_UPDATE_GOLDENS=1 ctest -R styledtext_test
#include <gtest/gtest.h>

#include "kestrel/src/families/styledtext/styledtext_tessel.h"
#include "tests/kestrel/src/families/styledtext/styledtext_scene.h"

namespace kestrel::testing {
namespace {

using namespace styled;

constexpr int64_t kId = 5;

// The sample's document: the same ranges on the same text.
RecordBytes styleTable(RecordBytes r) {
  const std::string text =
      "Keyword bold, a red run\n"
      "double wavy link\n"
      "struck out in blue\n"
      "a bullet line\n"
      "Name\tSize\tKind\n"
      "notes.txt\t12\ttext";
  r.field(4869).zigzag(0);  // caret
  r.boolean(4872, true);    // editable
  r.field(4877).zigzag(6);  // leftMargin
  palette(r, {Range{.fontStyle = 1}, Range{.foreground = 0xFFC62828}, Range{.underline = true, .underlineStyle = 1},
              Range{.underline = true, .underlineStyle = 3, .underlineColor = 0xFFE53935},
              Range{.underline = true, .underlineStyle = 4}, Range{.strikeout = true, .strikeoutColor = 0xFF1E88E5}});
  renderer(r, 13, 4, {{3, std::nullopt, 24, std::nullopt}}, {u"", u"", u"", u"\u2022"});
  ints(r, 4885, {52, 7});  // "in blue" selected
  styleIndex(r, {{0, 0, 7}, {1, 16, 7}, {2, 24, 6}, {3, 31, 4}, {4, 36, 4}, {5, 41, 10}});
  r.field(4888).varint(3).zigzag(90).zigzag(150);  // tab stops
  r.field(4890).string(text);
  r.field(4891).zigzag(4);  // topMargin
  return r;
}

class StyledTextLooks : public FamilyLookTest {};

TEST_P(StyledTextLooks, MatchTheirGoldens) {
  RecordBytes r;
  rect(r, 10, 10, 300, 130);
  showScene({{type::kStyledText, kId, styleTable(std::move(r))}});
  StyledTextImpl* styled = stateOf<StyledTextImpl>(kId);
  ASSERT_NE(styled, nullptr);
  ASSERT_EQ(styled->paintedShape()->config().editingState->runs().size(), 6u) << "the style index did not apply";
  styled->swtFocusNode()->requestFocus();
  pump();
  expectLookGolden("styledtext");
}

KESTREL_IN_EVERY_LOOK(StyledTextLooks);

}  // namespace
}  // namespace kestrel::testing
