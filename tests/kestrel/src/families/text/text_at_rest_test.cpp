// The Text at rest, drawn with its frame as one render object, against the
// live field it hands over to: the host sends the Texts over the loopback
// test host and the pointer presses them.
#include "kestrel/src/families/text/text_at_rest.h"

#include <gtest/gtest.h>

#include "kestrel/src/families/text/text_tessel.h"
#include "tests/kestrel/src/controls/family_fixture.h"

namespace kestrel::testing {
namespace {

constexpr int64_t kBorder = 0x800;

SceneModel oneLineText(int64_t id, int64_t y, const std::string& text) {
  SceneModel m{type::kText, id, {}};
  rect(m.fields, 10, y, 200, 32);
  m.fields.field(1160).byte(2);
  m.fields.field(5447).string(text);
  m.fields.field(6208).zigzag(kBorder);
  return m;
}

class TextsAtRest : public FamilyTest {};

// The text sits inside the frame's padding: a press at rest puts the caret
// where the same press on the live field does, all along the text.
TEST_F(TextsAtRest, APressAtRestMeetsTheOffsetTheLiveFieldGives) {
  const std::string text = "mmm iii www";
  showScene({oneLineText(11, 10, text), oneLineText(12, 60, text)});
  auto* resting = stateOf<TextImpl>(11);
  auto* live = stateOf<TextImpl>(12);
  live->swtFocusNode()->requestFocus();
  pump();
  advanceMs(0);
  ASSERT_NE(resting->atRestBox(), nullptr);
  ASSERT_TRUE(live->live());
  int inside = 0;
  for (double x = 11; x < 120; x += 2.5) {
    const int64_t atRest = resting->atRestBox()->offsetAt({x, 26});
    click({x, 76});
    advanceMs(2000);  // no double click
    EXPECT_EQ(live->controller().field()->selection(), tk::TextSelection::collapsed(atRest)) << "at x " << x;
    inside += atRest > 0 && atRest < static_cast<int64_t>(text.size()) ? 1 : 0;
  }
  EXPECT_GT(inside, 10);
}

}  // namespace
}  // namespace kestrel::testing
