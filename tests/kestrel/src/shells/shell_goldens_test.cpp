// The look of a floating shell on pixels, light and dark: the frame with
// its line and shadow, the title bar with its buttons (the close button
// hovered) over a main shell. Regenerate with
//   KESTREL_UPDATE_GOLDENS=1 ctest -R kestrel_shells_test
#include <gtest/gtest.h>

#include "kestrel/src/display/display_tessel.h"
#include "kestrel/src/shells/shell_placement.h"
#include "tests/kestrel/src/controls/family_fixture.h"

namespace kestrel::testing {
namespace {

class ShellLooks : public FamilyTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ShellLooks, MatchTheirGoldens) {
  const bool dark = GetParam();
  constexpr int64_t kShell = type::kShell, kLabel = type::kLabel;
  RecordBytes main;
  rect(main, 0, 0, 320, 200);
  RecordBytes floating;
  floating.field(1025).varint(2).ref(5);
  rect(floating, 40, 30, 220, 120);
  floating.field(1539).string("Notes");
  floating.field(6208).zigzag(ShellStyle::kTitle | ShellStyle::kClose | ShellStyle::kMax | ShellStyle::kResize);
  RecordBytes label;
  rect(label, 10, 10, 150, 20);
  label.field(2945).string("Inside");
  RecordBytes display;
  display.field(1797).varint(3).ref(2).ref(3);
  WireMessage message;
  message.whole(kShell, 2, 1, main).whole(kShell, 3, 1, floating).whole(kLabel, 5, 1, label);
  message.holder(type::kDisplay, 1, 1, display);
  host.send(testhost::frameOn(VRegistry::kWireChannel, message.bytes()));
  ASSERT_TRUE(waitFor([] { return VRegistry::instance().valueAt(WidgetKey::of(type::kLabel, 5)) != nullptr; }));

  ThemeData theme;
  theme.dark = dark;
  theme.extensions = buildThemeRecords(ThemeInputs::baseline(dark), dark);
  ThemeCore::instance().darkModeActive = dark;
  auto model = std::make_shared<VDisplay>();
  model->id = 1;
  view_->setContent(tk::make<Theme>(theme, tk::make<DisplaySwt>(model, nullptr)));
  pump();
  pump();
  // The close button: the last 20 px of the title row, 8 px from its end.
  pointer(tk::PointerEventType::hover, {40 + 1 + 220 - 8 - 10, 30 + 1 + 15});
  for (int i = 0; i < 4; ++i) advanceMs(50);  // the hover fade
  expectGolden(dark ? "shell_dark" : "shell_light");
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, ShellLooks, ::testing::Bool());

}  // namespace
}  // namespace kestrel::testing
