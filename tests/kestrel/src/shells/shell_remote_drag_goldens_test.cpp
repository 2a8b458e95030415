// The drag image of a drag from another window on pixels, in every look:
// the host's PNG (237) drawn under the pointer where its report (234, an
// over) puts it on a floating shell, above the shell's content.
// Regenerate with
//   KESTREL_UPDATE_GOLDENS=1 ctest -R kestrel_shells_test
#include <gtest/gtest.h>

#include "kestrel/src/display/display_tessel.h"
#include "kestrel/src/shells/shell_placement.h"
#include "kestrel/src/shells/shell_tessel.h"
#include "tests/kestrel/src/controls/family_fixture.h"

namespace kestrel::testing {
namespace {

class RemoteDragLooks : public FamilyLookTest {
 protected:
  void SetUp() override {
    FamilyLookTest::SetUp();
    ShellImpl::registerOps();
  }
};

// A 48 x 24 card: a blue frame of 2 px around a half-clear blue inside.
std::vector<uint8_t> cardPixels() {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 48; ++x) {
      const bool edge = x < 2 || y < 2 || x >= 46 || y >= 22;
      rgba.insert(rgba.end(), {0x30, 0x70, 0xD0, static_cast<uint8_t>(edge ? 0xFF : 0x80)});
    }
  }
  return rgba;
}

TEST_P(RemoteDragLooks, TheHostsDragImageShowsUnderThePointerOverTheShell) {
  constexpr int64_t kShell = type::kShell, kLabel = type::kLabel;
  RecordBytes main;
  rect(main, 0, 0, 320, 200);
  RecordBytes floating;
  floating.field(1025).varint(2).ref(5);
  rect(floating, 40, 30, 220, 120);
  floating.field(1539).string("Notes");
  floating.field(6208).zigzag(ShellStyle::kTitle | ShellStyle::kClose);
  RecordBytes label;
  rect(label, 10, 10, 150, 20);
  label.field(2945).string("Under the image");
  RecordBytes display;
  display.field(1797).varint(3).ref(2).ref(3);
  WireMessage message;
  message.whole(kShell, 2, 1, main).whole(kShell, 3, 1, floating).whole(kLabel, 5, 1, label);
  message.holder(type::kDisplay, 1, 1, display);
  host.send(testhost::frameOn(VRegistry::kWireChannel, message.bytes()));
  ASSERT_TRUE(waitFor([] { return VRegistry::instance().valueAt(WidgetKey::of(type::kLabel, 5)) != nullptr; }));
  const ThemeData theme = sceneTheme(look());
  auto model = std::make_shared<VDisplay>();
  model->id = 1;
  view_->setContent(tk::make<Theme>(theme, tk::make<DisplaySwt>(model, nullptr)));
  pump();
  pump();

  TaggedValue::List segments;
  for (const uint8_t b : tk::encodePng(48, 24, cardPixels())) segments.emplace_back(int64_t{b});
  host.send(testhost::frameTo(
      kShell, 3, channel::kDragDetectDragImage,
      testhost::tagged(TaggedValue(TaggedMap{{"segments", TaggedValue(segments)}, {"width", 48}, {"height", 24}}))));
  host.send(testhost::frameTo(kShell, 3, channel::kDnDRemoteDrag,
                              testhost::Record().zigzag(1860, 1).zigzag(1885, 60).zigzag(1887, 12).fields()));
  ASSERT_TRUE(waitFor([&] { return stateOf<ShellImpl>(3)->remoteDragReceiver().imagePosition().value().has_value(); }));
  pump();
  expectLookGolden("remote_drag");
}

KESTREL_IN_EVERY_LOOK(RemoteDragLooks);

}  // namespace
}  // namespace kestrel::testing
