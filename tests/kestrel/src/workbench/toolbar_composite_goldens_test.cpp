// The main tool bar's look in every look: two tool bars with a separator
// between them, a chip, the optional controls and the window controls.
// Regenerate with
//   KESTREL_UPDATE_GOLDENS=1 ctest -R toolbar_composite_test
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/factory/widget_ops.h"
#include "tests/kestrel/src/controls/family_fixture.h"

namespace kestrel::testing {
namespace {

constexpr int64_t kBar = 2, kImage = 70, kPush = 0x8, kSeparator = 0x2, kHand = 21;

// A push button of 48 x 28, the control of a tool bar's separator item.
SceneModel button(int64_t id, const std::string& text) {
  SceneModel m{type::kButton, id, {}, false};
  rect(m.fields, 0, 0, 48, 28);
  m.fields.boxedBoolean(1160, true);
  m.fields.field(325).string(text);
  m.fields.field(6208).zigzag(kPush);
  return m;
}

// A separator item holding the control, as wide as it.
SceneModel controlItem(int64_t id, int64_t control) {
  SceneModel m{type::kToolItem, id, {}, false};
  m.fields.field(5633).ref(control).field(5640).zigzag(48).field(6208).zigzag(kSeparator);
  return m;
}

// A tool bar of 48 x 28 whose one item is the separator holding the control.
SceneModel toolBar(int64_t id, int64_t x, int64_t item, int64_t control) {
  SceneModel m{type::kToolBar, id, {}, false};
  m.fields.field(1025).varint(2).ref(control);
  m.fields.field(5568).varint(2).ref(item);
  rect(m.fields, x, 6, 48, 28);
  return m;
}

class MainToolbarLooks : public FamilyLookTest {};

TEST_P(MainToolbarLooks, SeparatedToolBarsAChipAndWindowControls) {
  registerWidgetOps();
  std::vector<uint8_t> blue;
  for (int i = 0; i < 16 * 16; ++i) blue.insert(blue.end(), {0x30, 0x60, 0xC0, 0xFF});
  sceneImages = {{kImage, pngImage(16, 16, blue)}};
  SceneModel chip{type::kCLabel, 14, {}, false};
  chip.fields.field(454).ref(kImage).field(457).string("Git");
  rect(chip.fields, 114, 8, 50, 24);
  chip.fields.field(1155).byte(1).zigzag(1408).zigzag(kHand).byte(0);  // the cursor, a nested record
  chip.fields.boxedBoolean(1160, true);
  chip.fields.field(1168).string("The repository");
  SceneModel bar{type::kMainToolbar, kBar, {}};
  bar.fields.field(1025).varint(4).ref(11).ref(12).ref(14);
  rect(bar.fields, 0, 0, 320, 40);
  showScene({bar, button(21, "New"), controlItem(31, 21), toolBar(11, 4, 31, 21), button(22, "Save"),
             controlItem(32, 22), toolBar(12, 60, 32, 22), chip});
  expectLookGolden("mtb_main_toolbar");
}

KESTREL_IN_EVERY_LOOK(MainToolbarLooks);

}  // namespace
}  // namespace kestrel::testing
