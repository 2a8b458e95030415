#include <gtest/gtest.h>

#include "tests/kestrel/src/chrome/toolbar_controls_fixture.h"

namespace kestrel::testing {
namespace {

// The row in every look: collapsed, then expanded with the scaling control.
class ToolbarLooks : public ToolbarControlsTest, public ::testing::WithParamInterface<SceneLook> {};

TEST_P(ToolbarLooks, CollapsedAndExpandedWithTheScalingControl) {
  configure({.scaling = true});
  show(ToolbarOptionalControlsRow(true), GetParam());
  expectGolden("toolbar_row_collapsed_" + GetParam().name());
  tap(u"Expand controls");
  // The pointer leaves, so that no hover highlight stays.
  pointer(tk::PointerEventType::hover, {239, 33});
  expectGolden("toolbar_row_expanded_" + GetParam().name());
}

KESTREL_IN_EVERY_LOOK(ToolbarLooks);

}  // namespace
}  // namespace kestrel::testing
