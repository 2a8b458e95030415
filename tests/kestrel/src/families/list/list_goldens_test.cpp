// The List in every look: a focused MULTI list with two selected rows, a
// hovered one and a text cut at the edge; a list whose absent `enabled`
// makes it disabled, with a selected row; a list without items; and a list
// scrolled across its widest item.
#include <gtest/gtest.h>

#include "tests/kestrel/src/families/list/list_fixture.h"

namespace kestrel::testing {
namespace {

class ListGoldens : public ListTest, public ::testing::WithParamInterface<SceneLook> {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    // The scroll bars and the legible host colours read the colour scheme.
    sceneAround = [look = GetParam()](tk::WidgetPtr scene) {
      return tk::make<Theme>(sceneThemeWithScheme(look), std::move(scene));
    };
  }
};

TEST_P(ListGoldens, SelectedHoveredDisabledEmptyAndAcross) {
  const ListShape focused{.x = 8,
                          .y = 8,
                          .width = 148,
                          .height = 122,
                          .items = {"Alpha", "Beta", "Gamma", "Delta", "An item too long for the box", "Zeta"},
                          .selection = Rows{1, 3},
                          .style = swt::kListMulti | swt::kVScroll};
  const ListShape disabled{.x = 164,
                           .y = 8,
                           .width = 148,
                           .height = 74,
                           .enabled = std::nullopt,
                           .items = {"One", "Two", "Three"},
                           .selection = Rows{1},
                           .id = 12};
  const ListShape empty{.x = 164, .y = 90, .width = 148, .height = 40, .id = 13};
  const ListShape across{
      .x = 8,
      .y = 138,
      .width = 304,
      .height = 54,
      .items = {"A row that runs on past the right edge of its list, so the list scrolls across", "Second"},
      .style = swt::kHScroll | swt::kVScroll,
      .id = 14};
  showScene({listModel(focused), listModel(disabled), listModel(empty), listModel(across)}, GetParam());
  shape_ = focused;
  ASSERT_NE(list(), nullptr);
  list()->focusNode().requestFocus();
  pointer(tk::PointerEventType::hover, rowPoint(2));
  settleBlends();
  expectGolden("list_" + GetParam().name());
}

KESTREL_IN_EVERY_LOOK(ListGoldens);

}  // namespace
}  // namespace kestrel::testing
