// The word selector's context-menu clicks end to end: the test host sends a
// Label with a pop-up menu over loopback; a field stands in the control's
// content the way Text will put it there (a focus node, its own taps, the
// word selector around it); synthetic pointer events go through the
// toolkit's dispatcher and the host reads MenuDetect and Menu/Show.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/controls/control_tessel.h"
#include "kestrel/src/controls/double_tap_detector.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/menus/menu_tessel.h"
#include "kestrel/src/menus/menuitem_tessel.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/theme_records.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "tests/kestrel/src/controls/host_fixture.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/gesture_detector.h"

namespace kestrel {
namespace {

using testing::RecordBytes;
using testing::WireMessage;
using tk::PointerEventType;
using F = testhost::Frame;

constexpr int64_t kLabel = type::kLabel, kFieldId = 5, kMenu = type::kMenu, kItem = type::kMenuItem, kPopupId = 9,
                  kOpenId = 10;

// What the field saw, and whether its control takes secondary presses as
// its own (as a Table does with its rows): then it sends no MenuDetect.
struct Field {
  int taps = 0;
  int secondaryTaps = 0;
  int secondaryPresses = 0;
  bool ownsSecondaryPresses = false;
  std::shared_ptr<FieldSelectionNotifier> selection =
      std::make_shared<FieldSelectionNotifier>(FieldSelection{u"two words", 0, 0});
  tk::FocusNode node{"field"};
};

class FieldState final : public ControlImplOf<LabelSwt, VLabel> {
 public:
  explicit FieldState(Field& field) : field_(field) {}
  bool forwardsMouseDownOf(const tk::PointerEvent& press) override {
    return !(field_.ownsSecondaryPresses && press.buttons == tk::kSecondaryButton);
  }
  tk::WidgetPtr build(tk::BuildContext& context) override {
    DoubleClickWordSelector::Options options;
    options.selection = field_.selection;
    options.focusNode = &field_.node;
    options.onSecondaryPress = [this] { ++field_.secondaryPresses; };
    tk::GestureDetector::Callbacks own;
    own.onTap = [this] { ++field_.taps; };
    own.onSecondaryTap = [this] { ++field_.secondaryTaps; };
    tk::FocusOptions focus;
    focus.focusNode = &field_.node;
    tk::WidgetPtr text = tk::make<tk::GestureDetector>(
        std::move(own), tk::make<tk::SizedBox>(120.0, 24.0, tk::make<tk::Text>(field_.selection->value().text)),
        tk::HitTestBehavior::opaque);
    return wrap(context,
                tk::make<tk::Focus>(std::move(focus), tk::make<DoubleClickWordSelector>(options, std::move(text))));
  }

 private:
  Field& field_;
};

class FieldSwt final : public LabelSwt {
 public:
  FieldSwt(std::shared_ptr<VLabel> model, Field& field) : LabelSwt(std::move(model), nullptr), field_(field) {}
  std::unique_ptr<tk::State> createState() const override { return std::make_unique<FieldState>(field_); }

 private:
  Field& field_;
};

class SecondaryClicks : public testing::HostTest {
 protected:
  ~SecondaryClicks() override { view_.reset(); }  // the tree holds the field's node
  void SetUp() override {
    RecordBytes label;
    testing::rect(label, 10, 10, 120, 24);
    label.field(1165).ref(kPopupId);
    RecordBytes popup;
    popup.field(3264).byte(1);
    popup.field(3265).varint(2).ref(kOpenId);
    popup.field(6208).zigzag(8);
    RecordBytes open;
    open.field(2881).string("Open");
    open.field(3329).byte(1);
    sendModels(
        WireMessage().whole(kLabel, kFieldId, 1, label).whole(kMenu, kPopupId, 1, popup).whole(kItem, kOpenId, 1, open),
        kItem, kOpenId);
    ThemeData theme;
    theme.extensions = buildThemeRecords(ThemeInputs::baseline(false), false);
    auto model = std::dynamic_pointer_cast<VLabel>(modelAt(kLabel, kFieldId));
    ASSERT_TRUE(model);
    view_->setContent(tk::make<Theme>(theme, tk::make<ControlOverlay>(tk::make<tk::Align>(
                                                 tk::Alignment::topLeft(), tk::make<FieldSwt>(model, field)))));
    pump();
    ASSERT_NE(stateOf<MenuImpl>(kPopupId), nullptr) << "the menu is hosted beside the field";
  }

  void pointer(PointerEventType type, tk::Offset at, int64_t buttons = 0) {
    HostTest::pointer(type, at, buttons);
    pump();
  }
  void advanceMs(int ms) {
    HostTest::advanceMs(ms);
    pump();
  }
  std::vector<F> sent(const std::set<int64_t>& channels) {
    barrier();
    return frames(channels);
  }
  void rightClick(tk::Offset at) {
    pointer(PointerEventType::down, at, tk::kSecondaryButton);
    pointer(PointerEventType::up, at);
  }
  void verdict(bool doit) {
    host.send(testhost::frameTo(kLabel, kFieldId, channel::kMenuVerdict, testhost::tagged(TaggedMap{{"doit", doit}})));
    barrier();  // applied once the renderer answers after it
    pump();
    pump();
  }
  size_t shows() { return sent({channel::kMenuShow}).size(); }
  size_t detects() { return sent({channel::kMenuDetectMenuDetect}).size(); }
  void holdControl(bool down) {
    tk::KeyEvent ctrl;
    ctrl.type = down ? tk::KeyEventType::down : tk::KeyEventType::up;
    ctrl.physicalKey = tk::PhysicalKeyboardKey::controlLeft;
    ctrl.logicalKey = tk::LogicalKeyboardKey::controlLeft;
    tk::HardwareKeyboard::instance().handleKeyEvent(ctrl);
  }

  Field field;
  const tk::Offset inField{40, 20};
};

TEST_F(SecondaryClicks, APressThatAsksForAMenuIsClaimedFromTheFieldsOwnTaps) {
  struct Case {
    const char* name;
    int64_t buttons;
    bool control;
    bool claimed;
    int taps;  // of the field's own primary tap
  };
  // Control-click is the secondary click of macOS only: here Control keeps its meaning.
  const Case cases[] = {
      {"primary", tk::kPrimaryButton, false, false, 1},
      {"primary with Control held", tk::kPrimaryButton, true, false, 1},
      {"middle", tk::kMiddleButton, false, false, 0},
      {"primary and secondary together", tk::kPrimaryButton | tk::kSecondaryButton, false, false, 0},
      {"secondary", tk::kSecondaryButton, false, true, 0},
  };
  field.ownsSecondaryPresses = true;  // no MenuDetect gate stays behind between cases
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int taps = field.taps, presses = field.secondaryPresses;
    advanceMs(1000);
    if (c.control) holdControl(true);
    pointer(PointerEventType::down, inField, c.buttons);
    pointer(PointerEventType::up, inField);
    if (c.control) holdControl(false);
    advanceMs(1000);
    EXPECT_EQ(field.secondaryPresses - presses, c.claimed ? 1 : 0);
    EXPECT_EQ(field.taps - taps, c.taps);
    EXPECT_EQ(field.secondaryTaps, 0) << "a secondary press is the claim's";
    EXPECT_EQ(shows(), c.claimed ? 1u : 0u);
  }
}

TEST_F(SecondaryClicks, ASecondaryPressFocusesTheFieldAndItsClickOpensTheMenuAtTheRelease) {
  field.ownsSecondaryPresses = true;
  ASSERT_FALSE(field.node.hasFocus());
  pointer(PointerEventType::down, inField, tk::kSecondaryButton);
  EXPECT_EQ(field.secondaryPresses, 1);
  pump();
  EXPECT_TRUE(field.node.hasFocus());
  EXPECT_EQ(shows(), 0u) << "the menu waits for the release";
  const tk::Offset releasedAt{60, 25};
  pointer(PointerEventType::move, releasedAt, tk::kSecondaryButton);
  pointer(PointerEventType::up, releasedAt);
  EXPECT_EQ(detects(), 0u);
  EXPECT_EQ(sent({channel::kMenuShow}), (std::vector<F>{F{channel::kMenuShow, kMenu, kPopupId, {}}}));

  host.send(testhost::frameTo(kMenu, kPopupId, channel::kShown, {}));
  barrier();
  pump();
  pump();
  auto* menu = stateOf<MenuImpl>(kPopupId);
  ASSERT_TRUE(menu != nullptr && menu->isOpen());
  auto* item = stateOf<MenuItemImpl>(kOpenId);
  ASSERT_NE(item, nullptr);
  const auto* box = dynamic_cast<const tk::RenderBox*>(item->context().renderObject());
  ASSERT_NE(box, nullptr);
  const tk::Offset corner = box->getTransformTo(nullptr).mapPoint({});
  EXPECT_NEAR(corner.dx, releasedAt.dx, 16);
  EXPECT_NEAR(corner.dy, releasedAt.dy, 16);
  EXPECT_EQ(field.secondaryTaps, 0);
}

TEST_F(SecondaryClicks, ACancelledSecondaryPressOpensNothing) {
  field.ownsSecondaryPresses = true;
  pointer(PointerEventType::down, inField, tk::kSecondaryButton);
  pointer(PointerEventType::cancel, inField);
  advanceMs(1000);
  EXPECT_EQ(field.secondaryPresses, 1);
  EXPECT_EQ(shows(), 0u);
}

TEST_F(SecondaryClicks, AControlThatDetectsTheMenuItselfOpensItOnceOnTheHostsSay) {
  rightClick(inField);
  ASSERT_EQ(detects(), 1u);
  EXPECT_EQ(field.secondaryPresses, 1);
  EXPECT_EQ(shows(), 0u) << "the field leaves the menu to the control's own detection";
  verdict(false);
  advanceMs(1000);
  EXPECT_EQ(shows(), 0u) << "a veto opens nothing";

  rightClick(inField);
  ASSERT_EQ(detects(), 2u);
  verdict(true);
  advanceMs(1000);
  EXPECT_EQ(sent({channel::kMenuShow}), (std::vector<F>{F{channel::kMenuShow, kMenu, kPopupId, {}}}));
}

}  // namespace
}  // namespace kestrel
