// The gestures around a control's context menu end to end: the test host
// sends a field that takes its secondary presses as its own (as a Table
// does: it sends no MenuDetect) and a button, each with a pop-up menu;
// synthetic pointer events go through the toolkit's dispatcher, over the
// open menu's barrier too, and the host reads MenuDetect, Menu/Show and
// Menu/Hide. Time is the loop's fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/controls/control_tessel.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/menus/menu_tessel.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/theme_records.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "tests/kestrel/src/controls/host_fixture.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {
namespace {

using testing::RecordBytes;
using testing::WireMessage;
using tk::PointerEventType;
using F = testhost::Frame;

constexpr int64_t kLabel = type::kLabel, kButton = type::kButton, kMenu = type::kMenu, kItem = type::kMenuItem;
constexpr int64_t kFieldId = 5, kButtonId = 3;
// The menus of the field and the button, and a third one that belongs to no control until a test
// gives it to the button. Each menu's single item has the id after its menu's: 10, 20 and 30.
constexpr int64_t kFieldMenu = 9, kButtonMenu = 19, kOtherMenu = 29;

// What the field's content does with secondary taps of its own.
struct FieldTaps {
  // Read when the field builds, so a change takes effect only after the scene is shown again.
  bool own = false;
  int secondary = 0;
};

// A control that handles its secondary presses itself: no MouseDown, no MenuDetect.
class FieldState final : public ControlImplOf<LabelSwt, VLabel> {
 public:
  explicit FieldState(FieldTaps& taps) : taps_(taps) {}
  // A press with exactly the secondary button is kept from the host; a primary press is still
  // forwarded.
  bool forwardsMouseDownOf(const tk::PointerEvent& press) override { return press.buttons != tk::kSecondaryButton; }
  tk::WidgetPtr build(tk::BuildContext& context) override {
    // The listener has no callbacks. It is there to make the whole 120 by 24 area opaque to hit
    // tests, since an empty box would not take presses by itself.
    tk::WidgetPtr content = tk::make<tk::Listener>(tk::Listener::Callbacks{}, tk::make<tk::SizedBox>(120.0, 24.0),
                                                   tk::HitTestBehavior::opaque);
    if (taps_.own) {
      tk::GestureDetector::Callbacks own;
      own.onSecondaryTap = [this] { ++taps_.secondary; };
      // The detector sits inside what wrap adds, so its secondary tap competes with the one that
      // opens the control's menu.
      content = tk::make<tk::GestureDetector>(std::move(own), std::move(content));
    }
    return wrap(context, std::move(content));
  }

 private:
  FieldTaps& taps_;
};

// A label widget whose state is a FieldState. It hands on a reference to the fixture's FieldTaps,
// so the test and the state share one switch and one counter.
class FieldSwt final : public LabelSwt {
 public:
  FieldSwt(std::shared_ptr<VLabel> model, FieldTaps& taps) : LabelSwt(std::move(model), nullptr), taps_(taps) {}
  std::unique_ptr<tk::State> createState() const override { return std::make_unique<FieldState>(taps_); }

 private:
  FieldTaps& taps_;
};

// The body of a menu record that refers to one item by id; the item itself is sent as a record of
// its own.
RecordBytes popupOf(int64_t item) {
  RecordBytes r;
  r.field(3264).byte(1);
  r.field(3265).varint(2).ref(item);
  r.field(6208).zigzag(8);
  return r;
}

RecordBytes itemText(const char* text) {
  RecordBytes r;
  r.field(2881).string(text);
  r.field(3329).byte(1);
  return r;
}

class ContextMenuGestures : public testing::HostTest {
 protected:
  // The order matters: the models must be there before the scene can look them up, and the scene
  // must be laid out before originOf can measure it.
  void SetUp() override {
    RecordBytes field;
    testing::rect(field, 10, 10, 120, 24);
    field.field(1165).ref(kFieldMenu);
    RecordBytes button;
    testing::rect(button, 10, 10, 80, 20);
    button.field(1165).ref(kButtonMenu);
    sendModels(WireMessage()
                   .whole(kLabel, kFieldId, 1, field)
                   .whole(kButton, kButtonId, 1, button)
                   .whole(kMenu, kFieldMenu, 1, popupOf(10))
                   .whole(kItem, 10, 1, itemText("Open"))
                   .whole(kMenu, kButtonMenu, 1, popupOf(20))
                   .whole(kItem, 20, 1, itemText("Copy"))
                   .whole(kMenu, kOtherMenu, 1, popupOf(30))
                   .whole(kItem, 30, 1, itemText("Paste")),
               kItem, 30);
    showScene();
    field_ = originOf(kFieldId) + tk::Offset{30, 12};
    // The button's expected mouse and MenuDetect frames carry this same offset, 20 and 10, so the
    // two must change together.
    button_ = originOf(kButtonId) + tk::Offset{20, 10};
  }
  // Replaces the whole content. It can be called again after taps has changed, so that the field
  // builds anew.
  void showScene() {
    ThemeData theme;
    theme.extensions = buildThemeRecords(ThemeInputs::baseline(false), false);
    auto label = std::dynamic_pointer_cast<VLabel>(modelAt(kLabel, kFieldId));
    ASSERT_TRUE(label);
    tk::RenderFlex::Config column;
    column.mainAxisSize = tk::MainAxisSize::min;
    column.crossAxisAlignment = tk::CrossAxisAlignment::start;
    // The column places the field, a gap of 40 and then the button, so the positions on screen do
    // not follow from the rectangles in the models, which both start at 10, 10.
    view_->setContent(tk::make<Theme>(
        theme, tk::make<ControlOverlay>(tk::make<tk::Align>(
                   tk::Alignment::topLeft(),
                   tk::make<tk::Column>(std::vector<tk::WidgetPtr>{tk::make<FieldSwt>(label, taps),
                                                                   tk::make<tk::SizedBox>(std::nullopt, 40.0),
                                                                   mapWidgetFromValue(modelAt(kButton, kButtonId))},
                                        column)))));
    pump();
  }

  // Maps the control's own zero point through the transform up to the root, which gives its top
  // left corner in the coordinates that pointer events use. A control that is not mounted fails
  // the test and gives the zero offset.
  tk::Offset originOf(int64_t id) {
    auto* state = stateOf<ControlImpl>(id);
    EXPECT_NE(state, nullptr);
    if (state == nullptr) return {};
    const auto* box = dynamic_cast<const tk::RenderBox*>(state->context().renderObject());
    return box->getTransformTo(nullptr).mapPoint({});
  }
  // Hides the base class's method and adds a frame after each event, so a menu that opens or
  // closes is in place before the next event is sent.
  void pointer(PointerEventType type, tk::Offset at, int64_t buttons = 0) {
    HostTest::pointer(type, at, buttons);
    pump();
  }
  void rightClick(tk::Offset at, tk::Offset releasedAt) {
    pointer(PointerEventType::down, at, tk::kSecondaryButton);
    pointer(PointerEventType::move, releasedAt, tk::kSecondaryButton);
    // The release is sent with no buttons held, as the default argument gives.
    pointer(PointerEventType::up, releasedAt);
  }
  void hostSays(int64_t type, int64_t id, int64_t channel, const testhost::Message& body = {}) {
    host.send(testhost::frameTo(type, id, channel, body));
    barrier();  // applied once the renderer answers after it
    pump();
    pump();
  }
  // Frames sent so far are left out of sent() from now on.
  void forgetSent() {
    barrier();
    // This must count the same channels as sent() does, because skip_ is an index into that
    // filtered list.
    skip_ = frames({channel::kMenuShow, channel::kMenuHide, channel::kMenuDetectMenuDetect, channel::kMouseMouseDown})
                .size();
  }
  // Waits for the host to have everything sent so far and returns only the frames since
  // forgetSent, in the order they arrived.
  std::vector<F> sent() {
    barrier();
    auto all =
        frames({channel::kMenuShow, channel::kMenuHide, channel::kMenuDetectMenuDetect, channel::kMouseMouseDown});
    return std::vector<F>(all.begin() + static_cast<std::ptrdiff_t>(skip_), all.end());
  }
  // Null when the menu is not hosted in the widget tree.
  MenuImpl* menu(int64_t id) { return stateOf<MenuImpl>(id); }
  // The host lets a shown menu open.
  void shown(int64_t menuId) {
    // Menu/Show is only a request: the menu counts as open once the host has answered on this
    // channel. Tests that expect an open menu call this after the gesture.
    hostSays(kMenu, menuId, channel::kShown);
    ASSERT_NE(menu(menuId), nullptr);
    ASSERT_TRUE(menu(menuId)->isOpen());
  }
  // Runs the whole exchange for an ordinary control: the right click makes the button ask the
  // host, the verdict with doit true lets its menu be requested, and shown() then opens it.
  void openButtonMenu() {
    rightClick(button_, button_);
    hostSays(kButton, kButtonId, channel::kMenuVerdict, testhost::tagged(TaggedMap{{"doit", true}}));
    shown(kButtonMenu);
  }
  void closeAllMenus() {
    pointer(PointerEventType::down, {390, 290}, tk::kPrimaryButton);  // on the barrier, clear of every control
    pointer(PointerEventType::up, {390, 290});
    // The clock moves only when told to, so this second lets timed work of the closing finish
    // before the next gesture.
    HostTest::advanceMs(1000);
    pump();
  }

  // The frame expected when a menu asks to be shown; it has no body.
  static F show(int64_t id) { return F{channel::kMenuShow, kMenu, id, {}}; }
  static F hide(int64_t id) { return F{channel::kMenuHide, kMenu, id, {}}; }

  FieldTaps taps;
  tk::Offset field_, button_;
  size_t skip_ = 0;
};

TEST_F(ContextMenuGestures, ASecondaryTapOpensTheMenuOfAControlThatAsksNoHost) {
  forgetSent();
  // The pointer moves by 4 and 2 before the release, so a small movement must still count as a
  // tap.
  rightClick(field_, field_ + tk::Offset{4, 2});
  EXPECT_EQ(sent(), std::vector<F>{show(kFieldMenu)}) << "no MouseDown, no MenuDetect: the tap opens it";
  shown(kFieldMenu);
  closeAllMenus();

  // Control+click stays an ordinary click: it opens nothing.
  forgetSent();
  pointer(PointerEventType::down, field_, tk::kPrimaryButton);
  pointer(PointerEventType::up, field_);
  const std::vector<F> got = sent();
  // Only Menu/Show is ruled out. The list may hold a MouseDown, because the field forwards primary
  // presses.
  EXPECT_TRUE(std::none_of(got.begin(), got.end(), [](const F& f) { return f.channel == channel::kMenuShow; }));
}

TEST_F(ContextMenuGestures, ASecondaryPressOverAnOpenMenuClosesItAndItsReleaseNearByOpensTheMenuBelow) {
  struct Case {
    const char* name;
    tk::Offset travel;
    bool opens;
  };
  // The release may lie up to some distance from the press: 18 still opens the menu and 20 does
  // not. The last case moves diagonally, with 12 and 16 giving the square root of 144 + 256, which
  // is 20, so the straight distance counts and not each axis alone.
  for (const Case& c : {Case{"released where pressed", {0, 0}, true}, Case{"released 18 px away", {18, 0}, true},
                        Case{"released 20 px away", {12, 16}, false}}) {
    SCOPED_TRACE(c.name);
    // Every round needs the button's menu open and no other. The rounds that open the field's menu
    // close it at their end; in the last round the press has already closed the only one.
    openButtonMenu();
    forgetSent();
    pointer(PointerEventType::down, field_, tk::kSecondaryButton);
    EXPECT_FALSE(menu(kButtonMenu)->isOpen()) << "the press closes the open menu";
    pointer(PointerEventType::move, field_ + c.travel, tk::kSecondaryButton);
    pointer(PointerEventType::up, field_ + c.travel);
    // The old menu's hide must come before the new menu's show, and the comparison checks this
    // order.
    std::vector<F> want{hide(kButtonMenu)};
    if (c.opens) want.push_back(show(kFieldMenu));
    EXPECT_EQ(sent(), want);
    if (c.opens) {
      shown(kFieldMenu);
      closeAllMenus();
    }
  }
}

TEST_F(ContextMenuGestures, APressThatClosesAMenuTapsNothingBelow) {
  taps.own = true;  // the field's content takes secondary taps, which win over the menu's
  // Builds the field again, now with its own tap detector.
  showScene();
  rightClick(field_, field_);
  ASSERT_EQ(taps.secondary, 1) << "with no menu open the content's tap wins";
  openButtonMenu();
  forgetSent();
  // The same click as before, but the open menu's barrier is now above the field. The counter
  // stays at 1 while the field's menu is still requested, so that request does not come from a
  // tap.
  rightClick(field_, field_);
  EXPECT_EQ(taps.secondary, 1) << "the press closed a menu: no tap";
  EXPECT_EQ(sent(), (std::vector<F>{hide(kButtonMenu), show(kFieldMenu)})) << "its release still opens the field's";
}

TEST_F(ContextMenuGestures, APressOverAnOpenMenuReachesAnOrdinaryControlOnlyWithTheSecondaryButton) {
  rightClick(field_, field_);
  shown(kFieldMenu);
  forgetSent();
  pointer(PointerEventType::down, button_, tk::kPrimaryButton);  // only closes the menu
  pointer(PointerEventType::up, button_);
  // The only frame is the hide: with the primary button the press is used up by closing the menu,
  // and the button sends no MouseDown.
  EXPECT_EQ(sent(), std::vector<F>{hide(kFieldMenu)});

  rightClick(field_, field_);
  shown(kFieldMenu);
  forgetSent();
  rightClick(button_, button_);
  testhost::Record detect;
  detect.zigzag(1885, 20).zigzag(1887, 10);
  // The button sees the press while the menu is still open; the menu closes after it.
  EXPECT_EQ(sent(),
            (std::vector<F>{F{channel::kMouseMouseDown, kButton, kButtonId, mouse(3, 1, 0, 20, 10)},
                            F{channel::kMenuDetectMenuDetect, kButton, kButtonId, detect.bytes()}, hide(kFieldMenu)}));
  // Up to here the button has only asked. Its menu is requested after this verdict, so closing the
  // field's menu over it must not have requested it already.
  hostSays(kButton, kButtonId, channel::kMenuVerdict, testhost::tagged(TaggedMap{{"doit", true}}));
  EXPECT_EQ(sent().back(), show(kButtonMenu)) << "the button's own detection opens it, once";
  shown(kButtonMenu);
}

TEST_F(ContextMenuGestures, AMenuTheHostReplacesWhileItIsOpenStaysUntilItCloses) {
  openButtonMenu();
  RecordBytes replaced;
  replaced.field(1165).ref(kOtherMenu);
  host.send(
      testhost::frameOn(VRegistry::kWireChannel, WireMessage().change(kButton, kButtonId, 3, 1, replaced).bytes()));
  // The change comes in through the host connection, so the test waits until the registry's model
  // names the new menu before it draws frames.
  ASSERT_TRUE(waitFor([&] {
    const auto button = std::dynamic_pointer_cast<VControl>(modelAt(kButton, kButtonId));
    return button && button->menu && button->menu->id == kOtherMenu;
  }));
  pump();
  pump();
  // For a while both menus are hosted. Dropping the old one with the change would make an open
  // menu vanish without its Menu/Hide.
  ASSERT_NE(menu(kButtonMenu), nullptr) << "the open menu is still hosted";
  EXPECT_TRUE(menu(kButtonMenu)->isOpen());
  EXPECT_NE(menu(kOtherMenu), nullptr) << "beside the new one";

  forgetSent();
  pointer(PointerEventType::down, {390, 290}, tk::kPrimaryButton);
  pointer(PointerEventType::up, {390, 290});
  EXPECT_EQ(sent(), std::vector<F>{hide(kButtonMenu)});
  pump();  // gone one frame after it closed
  // Once closed, the replaced menu has no control left that refers to it and is taken out of the
  // tree.
  EXPECT_EQ(menu(kButtonMenu), nullptr);

  forgetSent();
  rightClick(button_, button_);
  hostSays(kButton, kButtonId, channel::kMenuVerdict, testhost::tagged(TaggedMap{{"doit", true}}));
  // Only the last frame is compared, since the click also sends the button's MouseDown and
  // MenuDetect.
  EXPECT_EQ(sent().back(), show(kOtherMenu)) << "the next gesture opens the new menu";
}

}  // namespace
}  // namespace kestrel
