// The tree test registry, the tree item text rule and the test anchor.
#include "kestrel/src/test_channels/test_registries.h"

#include <gtest/gtest.h>

#include "kestrel/src/models/models.h"
#include "tests/kestrel/src/comm/engine_fixture.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

using Registries = EngineTest;

// The second registration under "Tree/7" replaces the first, and unregistering takes the handle as
// well as the key. A late goodbye from the older tree therefore must not remove the newer tree's
// entry; just the current handle clears it.
TEST_F(Registries, ANewerTreeKeepsItsHandleWhenTheOlderUnregisters) {
  auto older = std::make_shared<const TestTreeHandle>();
  auto newer = std::make_shared<const TestTreeHandle>();
  registerTestTree("Tree/7", older);
  registerTestTree("Tree/7", newer);
  unregisterTestTree("Tree/7", older);
  EXPECT_EQ(testTree("Tree/7"), newer);
  unregisterTestTree("Tree/7", newer);
  EXPECT_EQ(testTree("Tree/7"), nullptr);
  // Nobody registered this key. There is nothing to check afterwards: the call just has to return.
  unregisterTestTree("Tree/8", newer);
}

struct TextCase {
  std::optional<std::u16string> text;
  std::optional<std::vector<std::optional<std::u16string>>> texts;
  std::u16string expected;
};

class ItemText : public EngineTest, public ::testing::WithParamInterface<TextCase> {};

// An empty text counts as missing, in the item and in its columns alike: text "" with columns
// {none, "", "x"} gives "x". With no text anywhere the result is the empty string.
TEST_P(ItemText, FallsBackToTheFirstColumnWithText) {
  VTreeItem item;
  item.text = GetParam().text;
  item.texts = GetParam().texts;
  EXPECT_EQ(treeItemText(item), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, ItemText,
                         ::testing::Values(TextCase{u"a", {{u"b"}}, u"a"},
                                           TextCase{std::u16string(), {{std::nullopt, u"", u"x"}}, u"x"},
                                           TextCase{std::nullopt, std::nullopt, u""},
                                           TextCase{std::u16string(), {{std::u16string()}}, u""}));

TEST_F(Registries, TagSemanticsReturnsTheVeryElementItWasGiven) {
  VButton button;
  const tk::WidgetPtr built = tk::SizedBox::shrink();
  // Equality here is identity of the pointers, so a wrapper around the element would fail, with or
  // without the extra text.
  EXPECT_EQ(tagSemantics(button, built), built);
  EXPECT_EQ(tagSemantics(button, built, u"ok"), built);
}

}  // namespace
}  // namespace kestrel
