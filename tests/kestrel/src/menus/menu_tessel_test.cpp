// Menus end to end: the test host plays the Java host over loopback, the
// renderer shows a Display root, a button with a context menu and a menu
// bar headless under the light theme; synthetic pointer and key events go
// through the toolkit's dispatchers; time is the loop's fake clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/menus/menu_key_trace.h"
#include "kestrel/src/menus/menu_mnemonics.h"
#include "kestrel/src/menus/menu_tessel.h"
#include "kestrel/src/menus/menubar_tessel.h"
#include "kestrel/src/menus/menuitem_tessel.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/theme_records.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "tests/kestrel/src/comm/refresh_frames.h"
#include "tests/kestrel/src/controls/family_fixture.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

using testing::RecordBytes;
using testing::WireMessage;
using tk::PointerEventType;
using F = testhost::Frame;

constexpr int64_t kComposite = type::kComposite, kButton = type::kButton, kMenu = type::kMenu, kItem = type::kMenuItem;
constexpr int64_t kButtonId = 3, kPopupId = 9, kBarId = 20;
// The context menu: Open, a check item, "abc" (radio), a cascade to menu 40.
constexpr int64_t kOpen = 10, kCheck = 11, kAbc = 12, kCascade = 13, kSubmenu = 40, kSubItem = 41;
// The bar: File (menu 30: New, Save) and Edit (menu 31: Undo).
constexpr int64_t kFile = 21, kEdit = 22, kFileMenu = 30, kEditMenu = 31, kNew = 32, kUndo = 34;

// Field 3330 names the submenu by id only, so that menu's record can come later in the same
// message. A zero style, a missing submenu and an unset selection are left out of the record.
RecordBytes item(const std::string& text, int64_t style, std::optional<int64_t> submenu = std::nullopt,
                 bool selected = false) {
  RecordBytes r;
  r.field(2881).string(text);
  r.field(3329).byte(1);
  if (submenu) r.field(3330).ref(*submenu);
  if (selected) r.field(3331).byte(1);
  if (style != 0) r.field(6208).zigzag(style);
  return r;
}

// The list count is written one too high, because 0 stands for an absent list and 1 for an empty
// one. The pop-up's four items are therefore announced as 5.
RecordBytes menu(int64_t style, const std::vector<int64_t>& items) {
  RecordBytes r;
  r.field(3264).byte(1);
  r.field(3265).varint(items.size() + 1);
  for (const int64_t id : items) r.ref(id);
  r.field(6208).zigzag(style);
  return r;
}

// The body a Hide frame carries when a pick closed the menu. Hides caused by Escape or by moving
// along the bar have an empty body, so the tests can tell the two apart.
testhost::Message detail1() { return testhost::Record().zigzag(1860, 1).bytes(); }

// A test puts models and view in place with showScene, then acts as the user through the pointer
// and key helpers and as the host through hostSays. What the renderer sent is read back with
// frames(), which does not wait, so a barrier() or awaitFrames() has to come first.
class Menus : public testing::FamilyTest {
 protected:
  void showScene() {
    RecordBytes composite;
    composite.field(1025).varint(2).ref(kButtonId);
    // The composite starts 40 down, right below the bar's strip, and the button sits at 10, 10
    // inside it. In window coordinates the button covers 10 to 90 across and 50 to 70 down, which
    // is why rightClickButton aims at 20, 55.
    testing::rect(composite, 0, 40, 320, 160);
    RecordBytes button;
    testing::rect(button, 10, 10, 80, 20);
    button.field(1165).ref(kPopupId);
    WireMessage m;
    m.whole(kComposite, 1, 1, composite)
        .whole(kButton, kButtonId, 1, button)
        .whole(kMenu, kPopupId, 1, menu(8, {kOpen, kCheck, kAbc, kCascade}))
        .whole(kItem, kOpen, 1, item("&Open", 0))
        .whole(kItem, kCheck, 1, item("Check\tCtrl+K", 0x20))
        .whole(kItem, kAbc, 1, item("abc", 0x10, std::nullopt, true))
        .whole(kItem, kCascade, 1, item("More", 0x40, kSubmenu))
        .whole(kMenu, kSubmenu, 1, menu(4, {kSubItem}))
        .whole(kItem, kSubItem, 1, item("Deep", 0))
        .whole(kMenu, kBarId, 1, menu(2, {kFile, kEdit}))
        .whole(kItem, kFile, 1, item("&File", 0x40, kFileMenu))
        .whole(kItem, kEdit, 1, item("&Edit", 0x40, kEditMenu))
        .whole(kMenu, kFileMenu, 1, menu(4, {kNew, 33}))
        .whole(kItem, kNew, 1, item("New", 0))
        .whole(kItem, 33, 1, item("Save", 0))
        .whole(kMenu, kEditMenu, 1, menu(4, {kUndo}))
        .whole(kItem, kUndo, 1, item("Undo", 0));
    sendModels(m, kItem, kUndo);
    showView(false);
  }
  // Replaces the whole content with a fresh tree under the chosen theme. It looks up the bar and
  // the composite by id, so their models must have arrived before; they stay as they are when the
  // theme is switched.
  void showView(bool dark) {
    ThemeData theme;
    theme.dark = dark;
    theme.extensions = buildThemeRecords(ThemeInputs::baseline(dark), dark);
    ThemeCore::instance().darkModeActive = dark;
    auto display = std::make_shared<VDisplay>();
    display->id = 1;
    tk::RenderFlex::Config column;
    column.crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    view_->setContent(tk::make<Theme>(
        theme, tk::make<ControlOverlay>(tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{
                   tk::Positioned::fill(tk::make<tk::ColoredBox>(dark ? 0xFF1E1E1E : 0xFFFFFFFF)),
                   tk::make<DisplaySwt>(display, tk::make<tk::ValueKey<int64_t>>(1)),
                   tk::make<tk::Column>(
                       std::vector<tk::WidgetPtr>{
                           tk::make<tk::SizedBox>(std::nullopt, 40.0, mapWidgetFromValue(modelAt(kMenu, kBarId))),
                           tk::make<tk::Align>(tk::Alignment::topLeft(), mapWidgetFromValue(modelAt(kComposite, 1)))},
                       column)}))));
    pump();
  }

  // Frames sent so far are left out of frames() from now on.
  void forgetSent() {
    // Without the barrier a frame still on its way would arrive after the count was taken and show
    // up in the next frames() call.
    barrier();
    skip_ = host.received().size();
  }
  // Gives the frames of the wanted channels in the order they were sent, across channels, which
  // lets a test check that a Hide came before a Selection. Nothing is consumed: a second call
  // returns the same frames again, plus those that came since, until forgetSent moves the start.
  std::vector<testhost::Frame> frames(const std::set<int64_t>& channels) {
    std::vector<testhost::Frame> out;
    const auto all = host.received();
    for (size_t i = skip_; i < all.size(); ++i) {
      std::vector<testhost::Frame> entries;
      if (auto batch = testhost::parseBatch(all[i])) {
        entries = *batch;
      } else if (auto frame = testhost::parseFrame(all[i])) {
        entries.push_back(*frame);
      }
      for (auto& f : entries)
        if (channels.count(f.channel)) out.push_back(f);
    }
    return out;
  }
  size_t skip_ = 0;

  void pumpFrames(int n = 1) {
    for (int i = 0; i < n; ++i) pump();
  }
  void pointer(PointerEventType type, tk::Offset at, int64_t buttons = 0) { HostTest::pointer(type, at, buttons); }
  void click(tk::Offset at) {
    pointer(PointerEventType::down, at, tk::kPrimaryButton);
    pointer(PointerEventType::up, at, 0);
  }
  // Sends a press and its release as one event object used twice. The event starts out as a down;
  // for the up only the type changes and the character is dropped. The loop is drained at the end,
  // but no frame is pumped.
  void typeKey(tk::LogicalKeyboardKey logical, tk::PhysicalKeyboardKey physical,
               std::optional<std::u16string> ch = std::nullopt) {
    tk::KeyEvent e;
    e.logicalKey = logical;
    e.physicalKey = physical;
    e.character = ch;
    e.timeStamp = engine_.loop().nowMicros();
    tk::HardwareKeyboard::instance().dispatchKeyEvent(e);
    e.type = tk::KeyEventType::up;
    e.character.reset();
    tk::HardwareKeyboard::instance().dispatchKeyEvent(e);
    engine_.loop().runUntilIdle();
  }
  void letter(char c) {
    // Works for a to z only: c has offset 2 and gives the key two after A in both the logical and
    // the USB HID numbering. An upper-case letter would make the difference negative and wrap to a
    // huge offset.
    const auto offset = static_cast<uint64_t>(c - 'a');
    typeKey(tk::LogicalKeyboardKey{tk::LogicalKeyboardKey::keyA.keyId() + offset},
            tk::PhysicalKeyboardKey{tk::PhysicalKeyboardKey::keyA.usbHidUsage() + offset},
            std::u16string(1, static_cast<char16_t>(c)));
  }

  MenuImpl* popup() { return stateOf<MenuImpl>(kPopupId); }
  // Finds the row's laid-out box and maps its middle to window coordinates, so pointer tests do
  // not depend on row heights or on where the menu was placed. The row must have been built and
  // laid out by an earlier frame.
  tk::Offset centerOf(int64_t itemId) {
    auto* state = stateOf<MenuItemImpl>(itemId);
    EXPECT_NE(state, nullptr) << "item " << itemId << " is not shown";
    if (state == nullptr) return {};
    const auto* box = dynamic_cast<const tk::RenderBox*>(state->context().renderObject());
    return box->getTransformTo(nullptr).mapPoint({box->size().width / 2, box->size().height / 2});
  }
  void rightClickButton() {
    pointer(PointerEventType::down, {20, 55}, tk::kSecondaryButton);
    pointer(PointerEventType::up, {20, 55}, 0);
    pump();
    barrier();
  }
  void hostSays(int64_t type, int64_t id, int64_t channel, const testhost::Message& body = {}) {
    host.send(testhost::frameTo(type, id, channel, body));
    barrier();  // the host's frame has been applied once the renderer answers after it
    pump();
  }
  // The answer goes to the button that reported the right-click, not to the menu it would open.
  void verdict(bool doit) {
    hostSays(kButton, kButtonId, channel::kMenuVerdict, testhost::tagged(TaggedMap{{"doit", doit}}));
  }
  // Right-click, the host lets the menu open and runs its Show listeners.
  void openPopup() {
    forgetSent();
    rightClickButton();
    verdict(true);
    pump();
    barrier();
    ASSERT_EQ(frames({channel::kMenuShow}).size(), 1u);
    hostSays(kMenu, kPopupId, channel::kShown);
    pumpFrames(2);
    ASSERT_TRUE(popup()->isOpen());
  }
};

// Walks the whole handshake twice: right-click, MenuDetect to the host, verdict, Show to the host,
// shown back, and only then an open menu. The second round sends no verdict and shows that silence
// counts as a yes once 400 ms have passed.
TEST_F(Menus, AContextMenuOpensAfterTheHostsVerdictAndShown) {
  for (const bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "the host answers doit" : "the host does not answer");
    forgetSent();
    if (popup() == nullptr) showScene();
    rightClickButton();
    ASSERT_EQ(frames({channel::kMenuDetectMenuDetect}).size(), 1u);
    barrier();
    EXPECT_TRUE(frames({channel::kMenuShow}).empty()) << "no Show before the host's say";
    if (answers) {
      verdict(true);
    } else {
      advanceMs(400);
      engine_.loop().runUntilIdle();
    }
    pump();
    barrier();
    EXPECT_EQ(frames({channel::kMenuShow}), (std::vector<F>{F{channel::kMenuShow, kMenu, kPopupId, {}}}));
    EXPECT_FALSE(popup()->isOpen()) << "the menu waits for shown";
    hostSays(kMenu, kPopupId, channel::kShown);
    pumpFrames(2);
    ASSERT_TRUE(popup()->isOpen());
    // A pick of the check item: Hide with detail 1, then its Selection.
    pointer(PointerEventType::hover, centerOf(kCheck));
    click(centerOf(kCheck));
    pump();
    EXPECT_FALSE(popup()->isOpen());
    barrier();
    EXPECT_EQ(frames({channel::kMenuHide, channel::kSelectionSelection}),
              (std::vector<F>{F{channel::kMenuHide, kMenu, kPopupId, detail1()},
                              F{channel::kSelectionSelection, kItem, kCheck, {}}}));
    advanceMs(1000);
    engine_.loop().runUntilIdle();
  }
}

// After a no, two frames pass without a Show, and a key typed then goes to the host, so the
// refused menu leaves no hold behind.
TEST_F(Menus, AVetoOpensNothingAndHoldsNoKeys) {
  showScene();
  rightClickButton();
  verdict(false);
  pumpFrames(2);
  letter('x');
  barrier();
  EXPECT_TRUE(frames({channel::kMenuShow}).empty());
  EXPECT_EQ(frames({channel::kKeyKeyDown}).size(), 1u) << "the key went to the host";
}

TEST_F(Menus, KeysTypedBeforeShownReachTheMenuOnePerFrame) {
  showScene();
  rightClickButton();
  verdict(true);
  pump();
  for (const char c : {'a', 'b', 'c'}) letter(c);
  EXPECT_TRUE(OpenMenus::instance().holding());
  // The menu opens at once; the frame after takes the focus and plays the
  // first of the six held events (three downs, three ups); one per frame follows.
  hostSays(kMenu, kPopupId, channel::kShown);
  pump();
  // This local hides the fixture's frames(), hence this->frames below. Two of the six held events
  // are played before the loop starts and one in each turn, so 2 + 4 = 6 empties the queue. The
  // limit of 20 turns a queue that never empties into a failed check instead of a hang.
  int frames = 0;
  while (OpenMenus::instance().holding() && frames < 20) {
    pump();
    ++frames;
  }
  EXPECT_EQ(frames, 4);
  barrier();
  EXPECT_TRUE(this->frames({channel::kKeyKeyDown, channel::kKeyKeyUp}).empty()) << "no key reached the host";
  // "abc" type-selected its row in the menu.
  EXPECT_EQ(this->frames({channel::kArmArm}), (std::vector<F>{F{channel::kArmArm, kItem, kAbc, {}}}));
  EXPECT_TRUE(stateOf<MenuItemImpl>(kAbc)->focusNode().hasPrimaryFocus());
}

TEST_F(Menus, AHostThatNeverSendsShownGetsTheKeysBackAfterTheBound) {
  showScene();
  rightClickButton();
  verdict(true);
  pump();
  letter('q');
  letter('r');
  barrier();
  EXPECT_TRUE(frames({channel::kKeyKeyDown}).empty());
  // The bound is in microseconds and advanceMs takes milliseconds, hence the division. Stopping 1
  // ms short and then adding that 1 ms pins the release to the bound itself.
  advanceMs(static_cast<int>(OpenMenus::kShownBound / 1000) - 1);
  engine_.loop().runUntilIdle();
  barrier();
  EXPECT_TRUE(frames({channel::kKeyKeyDown}).empty()) << "still waiting just before the bound";
  advanceMs(1);
  engine_.loop().runUntilIdle();
  const auto downs = awaitFrames({channel::kKeyKeyDown}, 2);
  ASSERT_EQ(downs.size(), 2u);
  EXPECT_EQ(frames({channel::kKeyKeyUp}).size(), 2u);
  EXPECT_FALSE(OpenMenus::instance().holding());
  // A late "shown" opens nothing.
  hostSays(kMenu, kPopupId, channel::kShown);
  pumpFrames(2);
  EXPECT_FALSE(popup()->isOpen());
}

TEST_F(Menus, HoveringACascadeOpensItsSubmenuAndAPickClosesInnerFirst) {
  showScene();
  openPopup();
  forgetSent();
  pointer(PointerEventType::hover, centerOf(kCascade));
  pump();
  barrier();
  EXPECT_EQ(frames({channel::kMenuShow}), (std::vector<F>{F{channel::kMenuShow, kMenu, kSubmenu, {}}}))
      << "at once, no shown awaited";
  ASSERT_TRUE(stateOf<MenuItemImpl>(kCascade)->submenuOpen());
  const tk::Offset deep = centerOf(kSubItem);
  pointer(PointerEventType::hover, deep);
  click(deep);
  pump();
  barrier();
  // The pick closes from the inside out, menu 40 before menu 9, and the Selection follows both
  // Hides. Both carry detail 1, although the click was in the inner menu only.
  EXPECT_EQ(frames({channel::kMenuHide, channel::kSelectionSelection}),
            (std::vector<F>{F{channel::kMenuHide, kMenu, kSubmenu, detail1()},
                            F{channel::kMenuHide, kMenu, kPopupId, detail1()},
                            F{channel::kSelectionSelection, kItem, kSubItem, {}}}));
}

// The look of an open pop-up: a focused row, a check mark, a radio button,
// an accelerator and a cascade row. KESTREL_UPDATE_GOLDENS=1 rewrites them.
TEST_F(Menus, AnOpenMenuLooksItsPart) {
  showScene();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    showView(dark);
    openPopup();
    pointer(PointerEventType::hover, centerOf(kOpen));
    pump();
    advanceMs(200);
    pump();
    expectGolden(dark ? "menu_popup_dark" : "menu_popup_light");
    typeKey(tk::LogicalKeyboardKey::escape, tk::PhysicalKeyboardKey::escape);
    pump();
    ASSERT_FALSE(popup()->isOpen());
    advanceMs(1000);
    pump();
  }
}

TEST_F(Menus, HoveringARowArmsItOnce) {
  showScene();
  openPopup();
  forgetSent();
  const tk::Offset open = centerOf(kOpen);
  pointer(PointerEventType::hover, open);
  // Three pixels right of the centre is still the same row, so this second hover must not send
  // another Arm.
  pointer(PointerEventType::hover, open + tk::Offset{3, 0});
  pump();
  barrier();
  EXPECT_EQ(frames({channel::kArmArm}), (std::vector<F>{F{channel::kArmArm, kItem, kOpen, {}}}));
}

// Activate puts the bar in keyboard mode, and Arrow Down then opens the menu of the first title.
// The single Show seen after the arrow means that Activate by itself opened no menu.
TEST_F(Menus, TheBarFollowsTheKeyboardAfterActivate) {
  showScene();
  hostSays(kMenu, kBarId, channel::kActivate);
  EXPECT_TRUE(OpenMenus::instance().any()) << "keyboard mode";
  typeKey(tk::LogicalKeyboardKey::arrowDown, tk::PhysicalKeyboardKey::arrowDown);
  pump();
  barrier();
  EXPECT_EQ(frames({channel::kMenuShow}), (std::vector<F>{F{channel::kMenuShow, kMenu, kFileMenu, {}}}));
  hostSays(kMenu, kFileMenu, channel::kShown);
  pumpFrames(2);
  barrier();
  EXPECT_EQ(frames({channel::kArmArm}), (std::vector<F>{F{channel::kArmArm, kItem, kNew, {}}}))
      << "the first item has the focus";
  forgetSent();
  typeKey(tk::LogicalKeyboardKey::arrowRight, tk::PhysicalKeyboardKey::arrowRight);
  pump();
  barrier();
  EXPECT_EQ(frames({channel::kMenuHide, channel::kMenuShow}),
            (std::vector<F>{F{channel::kMenuHide, kMenu, kFileMenu, {}}, F{channel::kMenuShow, kMenu, kEditMenu, {}}}));
  EXPECT_TRUE(OpenMenus::instance().any()) << "the bar stays active";
}

TEST_F(Menus, ATitlesMnemonicOpensItAndEscapeReturnsTheFocus) {
  showScene();
  tk::FocusNode before("before");
  tk::FocusManager::instance().rootScope().adoptChild(before);
  before.requestFocus();
  hostSays(kMenu, kBarId, channel::kActivate);
  EXPECT_FALSE(before.hasPrimaryFocus()) << "the bar took the focus";
  // With the bar active a plain letter works as a mnemonic: e matches the marked letter of &Edit.
  letter('e');
  pump();
  barrier();
  EXPECT_EQ(frames({channel::kMenuShow}), (std::vector<F>{F{channel::kMenuShow, kMenu, kEditMenu, {}}}));
  hostSays(kMenu, kEditMenu, channel::kShown);
  pumpFrames(2);
  typeKey(tk::LogicalKeyboardKey::escape, tk::PhysicalKeyboardKey::escape);  // back to the bar
  pump();
  EXPECT_TRUE(OpenMenus::instance().any());
  typeKey(tk::LogicalKeyboardKey::escape, tk::PhysicalKeyboardKey::escape);  // out of the bar
  pumpFrames(2);
  EXPECT_FALSE(OpenMenus::instance().any());
  EXPECT_TRUE(before.hasPrimaryFocus()) << "the focus went back";
  barrier();
  // Two Escapes give one Hide: the first closes the Edit menu, the second only leaves the bar.
  EXPECT_EQ(frames({channel::kMenuHide}), (std::vector<F>{F{channel::kMenuHide, kMenu, kEditMenu, {}}}));
  // The node is a local, so it leaves the focus tree before it goes out of scope.
  before.detach();
}

// Here no right-click comes first: the renderer reports the key as MenuKey and holds what follows
// for kKeyboardTriggerHold at most. The empty KeyDown list covers the context-menu key as well as
// the k.
TEST_F(Menus, TheContextMenuKeyHoldsKeysForAShortWhile) {
  showScene();
  typeKey(tk::LogicalKeyboardKey::contextMenu, tk::PhysicalKeyboardKey::contextMenu);
  letter('k');
  barrier();
  EXPECT_EQ(frames({channel::kMenuKey}).size(), 1u);
  EXPECT_TRUE(frames({channel::kKeyKeyDown}).empty()) << "held while the host may open a menu";
  advanceMs(static_cast<int>(OpenMenus::kKeyboardTriggerHold / 1000));
  engine_.loop().runUntilIdle();
  EXPECT_EQ(awaitFrames({channel::kKeyKeyDown}, 1).size(), 1u) << "no menu came: the key went to the host";
}

// Id 77 belongs to no model in the scene, so only the registered handlers can react. The newest
// one gets the first Activate, the older one takes over once it is removed, and the third Activate
// finds nobody and is dropped.
TEST_F(Menus, TheNewestActivatorOfABarGetsTheHostsActivate) {
  showScene();
  std::vector<std::string> heard;
  LatestHandlers& activators = LatestHandlers::activators();
  const uint64_t first = activators.add(77, [&] { heard.push_back("first"); });
  const uint64_t second = activators.add(77, [&] { heard.push_back("second"); });
  hostSays(kMenu, 77, channel::kActivate);
  activators.remove(77, second);
  hostSays(kMenu, 77, channel::kActivate);
  activators.remove(77, first);
  hostSays(kMenu, 77, channel::kActivate);
  EXPECT_EQ(heard, (std::vector<std::string>{"second", "first"}));
}

TEST_F(Menus, TheKeyTraceFormatsNothingUntilEnabled) {
  showScene();
  // The flag is set inside the callable, so it shows whether log() ran it at all. This half has to
  // come before enable().
  bool ran = false;
  MenuKeyTrace::log([&] {
    ran = true;
    return std::string();
  });
  EXPECT_FALSE(ran) << "off: the message is not even made";
  MenuKeyTrace::enable();
  MenuKeyTrace::log([&] {
    ran = true;
    return std::string("probe");
  });
  EXPECT_TRUE(ran);
  tk::KeyEvent e;
  e.logicalKey = tk::LogicalKeyboardKey::arrowDown;
  EXPECT_EQ(MenuKeyTrace::key(e), "down Arrow Down");
  e.type = tk::KeyEventType::up;
  e.logicalKey = tk::LogicalKeyboardKey::keyA;
  EXPECT_EQ(MenuKeyTrace::key(e), "up A");
}

// ---- type-select and radio groups, on their own ----

TEST(TypeSelect, ChoosesByLabelOverUtf16) {
  struct Step {
    std::u16string character;
    tk::Micros at;
    std::optional<size_t> chosen;
  };
  struct Case {
    const char* name;
    std::vector<std::u16string> labels;
    std::vector<Step> steps;
  };
  const std::vector<std::u16string> files = {u"&Open", u"Open &Recent", u"&Save\tCtrl+S"};
  // Letters typed at most a second apart build one prefix. In the second pass o, p, e and n stay
  // on index 0 and r moves to index 1, Open Recent. At a gap of 1,000,000 microseconds the p still
  // extends; at 1,000,001 the s starts afresh and finds Save at 2. A letter past all labels picks
  // the last one, a letter before them picks nothing.
  const Case cases[] = {
      {"a first letter", files, {{u"o", 0, 0}}},
      {"two letters within a second", files, {{u"o", 0, 0}, {u"p", 500'000, 0}}},
      {"the second pass", files, {{u"o", 0, 0}, {u"p", 1, 0}, {u"e", 2, 0}, {u"n", 3, 0}, {u"r", 4, 1}}},
      {"a gap of more than a second", files, {{u"o", 0, 0}, {u"s", 1'000'001, 2}}},
      {"exactly a second still extends", files, {{u"o", 0, 0}, {u"p", 1'000'000, 0}}},
      {"before every label", files, {{u"a", 0, std::nullopt}}},
      {"after every label", files, {{u"z", 0, 2}}},
      {"the first of equal labels", {u"Copy", u"C&opy"}, {{u"c", 0, 0}}},
      {"upper case folds", {u"\u00C9t\u00E9", u"Hiver"}, {{u"\u00E9", 0, 0}}},
      {"a surrogate pair", {u"\U0001F600 smile", u"plain"}, {{u"\U0001F600", 0, 0}}},
      {"Greek capitals fold", {u"\u0391\u03BB\u03C6\u03B1", u"\u0392\u03AE\u03C4\u03B1"}, {{u"\u03B2", 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TypeSelect select;
    for (const Step& s : c.steps) EXPECT_EQ(select.next(s.character, s.at, c.labels), s.chosen);
  }
}

// Callbacks are keyed by the item's address. Selecting b tells the others false and does not call
// b itself. Registering a again replaces its callback but keeps its place, so A0 still comes
// before c0.
TEST(MenuRadioGroup, ASelectedItemClearsTheOthersOfTheTree) {
  MenuState group;
  VMenuItem a, b, c;
  std::vector<std::string> log;
  group.registerRadioCallback(&a, [&](bool v) { log.push_back(std::string("a") + (v ? "1" : "0")); });
  group.registerRadioCallback(&b, [&](bool v) { log.push_back(std::string("b") + (v ? "1" : "0")); });
  group.registerRadioCallback(&c, [&](bool v) { log.push_back(std::string("c") + (v ? "1" : "0")); });
  group.registerRadioCallback(&a, [&](bool v) { log.push_back(std::string("A") + (v ? "1" : "0")); });
  group.notifyRadioSelected(&b);
  EXPECT_EQ(log, (std::vector<std::string>{"A0", "c0"})) << "in registration order, the replaced callback in place";
}

// Of six items the separator 1 leads, 4 repeats 3 and 6 trails, so those three go; 3 stays because
// it has a row on either side. Style 2 is what marks an item as a separator.
TEST(MenuSeparators, RedundantOnesAreDropped) {
  auto make = [](int64_t id, bool separator) {
    auto m = std::make_shared<VMenuItem>();
    m->id = id;
    if (separator) m->style = 2;
    return m;
  };
  const std::vector<std::shared_ptr<VMenuItem>> items = {make(1, true), make(2, false), make(3, true),
                                                         make(4, true), make(5, false), make(6, true)};
  std::vector<int64_t> ids;
  for (const auto& m : withoutRedundantSeparators(items)) ids.push_back(m->id);
  EXPECT_EQ(ids, (std::vector<int64_t>{2, 3, 5}));
}

}  // namespace
}  // namespace kestrel
