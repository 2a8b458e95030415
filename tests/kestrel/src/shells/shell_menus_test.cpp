// A shell's menus end to end: the test host sends a Display whose main
// shell has a menu bar and pop-up menus; the renderer draws them headless
// under the light theme, synthetic keys and pointers act on them, and the
// host reads the menu events that come back.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/menus/menu_tessel.h"
#include "kestrel/src/menus/menuitem_tessel.h"
#include "kestrel/src/shells/shell_tessel.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/theme_records.h"
#include "kestrel/src/tooltips/tooltip_tessel.h"
#include "tests/kestrel/src/display/display_fixture.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/services/focus.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

using F = testhost::Frame;
using testing::RecordBytes;
using testing::WireMessage;

constexpr int64_t kShell = type::kShell, kDisplay = type::kDisplay, kMenu = type::kMenu, kItem = type::kMenuItem;
constexpr int64_t kShellPopups = type::kShellPopups;
constexpr int64_t kMain = 2, kBarId = 20, kFile = 21, kEdit = 22, kFileMenu = 30, kEditMenu = 31, kNew = 32, kUndo = 34;
constexpr int64_t kPopupId = 50, kCut = 51, kWrap = 23;

RecordBytes item(const std::string& text, int64_t style, std::optional<int64_t> submenu = std::nullopt) {
  RecordBytes r;
  r.field(2881).string(text);
  r.field(3329).byte(1);
  if (submenu) r.field(3330).ref(*submenu);
  if (style != 0) r.field(6208).zigzag(style);
  return r;
}

RecordBytes menu(int64_t style, const std::vector<int64_t>& items, std::optional<tk::Offset> shownAt = std::nullopt) {
  RecordBytes r;
  r.field(3264).byte(1);
  r.field(3265).varint(items.size() + 1);
  for (const int64_t id : items) r.ref(id);
  if (shownAt) {
    r.field(3266).byte(1).zigzag(int64_t(shownAt->dx)).zigzag(int64_t(shownAt->dy));
    r.field(3268).byte(1);
  }
  r.field(6208).zigzag(style);
  return r;
}

class ShellMenus : public testing::DisplayRootTest {
 protected:
  void SetUp() override {
    ShellImpl::registerOps();
    MenuImpl::registerOps();
    useView({400, 300});
    ThemeData theme;
    theme.extensions = buildThemeRecords(ThemeInputs::baseline(false), false);
    ThemeCore::instance().darkModeActive = false;
    auto display = std::make_shared<VDisplay>();
    display->id = kDisplayId;
    view_->setContent(
        tk::make<Theme>(theme, tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{
                                   tk::Positioned::fill(tk::make<tk::ColoredBox>(0xFFFFFFFF)),
                                   tk::make<DisplaySwt>(display, std::make_shared<const tk::ValueKey<int64_t>>(1))})));
    pump();
  }

  // The main shell at the display position (x, y), with the menu bar or without one.
  void sendShell(bool withBar, int64_t x = 0, int64_t y = 0, uint64_t version = 1, bool menuInStatusBar = false) {
    RecordBytes shell;
    shell.field(1154).byte(1).zigzag(x).zigzag(y).zigzag(400).zigzag(300);
    if (withBar) shell.field(1536).ref(kBarId);
    if (menuInStatusBar) shell.field(1540).byte(1);
    RecordBytes display;
    display.field(1795).zigzag(kMain);
    display.field(1797).varint(2).ref(kMain);
    WireMessage m;
    m.whole(kMenu, kBarId, 1, menu(2, {kFile, kEdit, kWrap}))
        .whole(kItem, kWrap, 1, item("Wrap", 0x20))
        .whole(kItem, kFile, 1, item("&File", 0x40, kFileMenu))
        .whole(kItem, kEdit, 1, item("&Edit", 0x40, kEditMenu))
        .whole(kMenu, kFileMenu, 1, menu(4, {kNew}))
        .whole(kItem, kNew, 1, item("New", 0))
        .whole(kMenu, kEditMenu, 1, menu(4, {kUndo}))
        .whole(kItem, kUndo, 1, item("Undo", 0))
        .whole(kShell, kMain, version, shell)
        .holder(kDisplay, kDisplayId, version, display);
    applyOnHost(m, [&] {
      const auto held = std::dynamic_pointer_cast<VShell>(VRegistry::instance().valueAt(WidgetKey::of(kShell, kMain)));
      return held != nullptr && (held->menuBar != nullptr) == withBar &&
             held->menuInStatusBar.value_or(false) == menuInStatusBar && held->bounds && held->bounds->x == x;
    });
  }
  // Sends the models and waits until the registry holds what they say.
  void applyOnHost(const WireMessage& m, const std::function<bool()>& applied) {
    host.send(testhost::frameOn(VRegistry::kWireChannel, m.bytes()));
    ASSERT_TRUE(waitFor(applied));
    pump();
    pump();
  }
  void hostSays(int64_t type, int64_t id, int64_t channel) {
    host.send(testhost::frameTo(type, id, channel, {}));
    barrier();  // applied once the renderer answers after it
    pump();
  }
  void forgetSent() {
    barrier();
    skip_ = frames({channel::kMenuShow, channel::kMenuHide, channel::kArmArm}).size();
  }
  std::vector<F> menuFrames() {
    barrier();
    auto all = frames({channel::kMenuShow, channel::kMenuHide, channel::kArmArm});
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(skip_, all.size())), all.end()};
  }
  void typeKey(tk::LogicalKeyboardKey logical, tk::PhysicalKeyboardKey physical) {
    tk::KeyEvent e;
    e.logicalKey = logical;
    e.physicalKey = physical;
    e.timeStamp = engine_.loop().nowMicros();
    tk::HardwareKeyboard::instance().dispatchKeyEvent(e);
    e.type = tk::KeyEventType::up;
    tk::HardwareKeyboard::instance().dispatchKeyEvent(e);
    engine_.loop().runUntilIdle();
    pump();
  }
  // The dark (text) pixels in a band of the view.
  int darkPixels(int top, int bottom) {
    auto& view = static_cast<tk::HeadlessView&>(*view_);
    view.flushPaint();
    int dark = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = 0; x < 120; ++x) {
        const tk::Color c = view.pixel(x, y);
        if (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 3 * 110) ++dark;
      }
    }
    return dark;
  }
  tk::Rect boxOf(int64_t itemId) {
    const auto states = statesOf<MenuItemImpl>(itemId);
    EXPECT_EQ(states.size(), 1u) << "item " << itemId;
    if (states.empty()) return {};
    const auto* box = dynamic_cast<const tk::RenderBox*>(states[0]->context().renderObject());
    const tk::Offset at = box->getTransformTo(nullptr).mapPoint({0, 0});
    return tk::Rect::fromLTWH(at.dx, at.dy, box->size().width, box->size().height);
  }
  void hover(tk::Offset at) {
    tk::PointerEventData d;
    d.type = tk::PointerEventType::hover;
    d.timeStamp = engine_.loop().nowMicros();
    d.position = at;
    static_cast<tk::HeadlessView&>(*view_).dispatchPointer(d);
    engine_.loop().runUntilIdle();
    pump();
  }
  void alignMenus(const std::u16string& align) {
    applyConfigFlags(ConfigFlags::read(testhost::Record().string(1098, align).bytes()));
  }
  size_t skip_ = 0;
};

TEST_F(ShellMenus, AShellWithAMenuBarDrawsItsTitlesAboveItsClientArea) {
  sendShell(false);
  EXPECT_EQ(darkPixels(0, 28), 0) << "no bar, no titles";
  sendShell(true, 0, 0, 2);
  EXPECT_GT(darkPixels(4, 24), 20) << "the titles File and Edit";
  const auto bars = statesOf<MenuImpl>(kBarId);
  ASSERT_EQ(bars.size(), 1u);
  const auto* strip = dynamic_cast<const tk::RenderBox*>(bars[0]->context().renderObject());
  EXPECT_EQ(strip->size(), (tk::Size{400, 28})) << "the strip's default height across the shell";
}

TEST_F(ShellMenus, TheHostsActivateOnTheBarLeadsToTheFirstDropDownByKeys) {
  sendShell(true);
  forgetSent();
  hostSays(kMenu, kBarId, channel::kActivate);
  EXPECT_TRUE(OpenMenus::instance().any()) << "keyboard mode on the first title";
  typeKey(tk::LogicalKeyboardKey::arrowDown, tk::PhysicalKeyboardKey::arrowDown);
  EXPECT_EQ(menuFrames(), (std::vector<F>{F{channel::kMenuShow, kMenu, kFileMenu, {}}}));
  hostSays(kMenu, kFileMenu, channel::kShown);
  pump();
  pump();
  EXPECT_EQ(menuFrames(),
            (std::vector<F>{F{channel::kMenuShow, kMenu, kFileMenu, {}}, F{channel::kArmArm, kItem, kNew, {}}}))
      << "the first item has the focus";
  const tk::Rect row = boxOf(kNew);
  EXPECT_GE(row.top, 28.0) << "the drop-down opens below the title";
}

TEST_F(ShellMenus, APopupMenuOfTheShellOpensInsideItAtTheHostsPosition) {
  sendShell(false, 100, 50);  // the shell's area starts at display (100, 50)
  RecordBytes popups;
  popups.field(1796).varint(2).ref(kPopupId);
  WireMessage m;
  m.whole(kMenu, kPopupId, 1, menu(8, {kCut}, tk::Offset{160, 120}))
      .whole(kItem, kCut, 1, item("Cut", 0))
      .holder(kShellPopups, kMain, 1, popups);
  forgetSent();
  applyOnHost(m, [] { return VRegistry::instance().valueAt(WidgetKey::of(kMenu, kPopupId)) != nullptr; });
  ASSERT_TRUE(waitFor([&] { return !frames({channel::kMenuShow}).empty(); }));
  EXPECT_EQ(menuFrames(), (std::vector<F>{F{channel::kMenuShow, kMenu, kPopupId, {}}}));
  hostSays(kMenu, kPopupId, channel::kShown);
  pump();
  pump();
  const tk::Rect row = boxOf(kCut);
  EXPECT_NEAR(row.left, 60.0, 2.0) << "display 160 lies at 60 in the shell";
  EXPECT_NEAR(row.top, 74.0, 6.0) << "display 120 lies at 70 in the shell, the row below the panel's inset";
}

// Where the button that shows drops its menu, by the alignment and the
// shell's menuInStatusBar; "bar" is the horizontal bar, which takes the
// host's activate itself.
struct ButtonCase {
  const char16_t* align;
  bool inStatusBar;
  const char* shows;
};

class MenuButtons : public ShellMenus, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(MenuButtons, OneButtonTakesTheHostsActivateAndDropsTheBarItems) {
  const ButtonCase c = GetParam();
  alignMenus(c.align);
  sendShell(true, 0, 0, 1, c.inStatusBar);
  forgetSent();
  hostSays(kMenu, kBarId, channel::kActivate);
  pump();
  const std::string shows = c.shows;
  if (shows == "bar") {
    EXPECT_TRUE(statesOf<MenuItemImpl>(kFile).empty()) << "the titles are the bar's own";
    EXPECT_TRUE(OpenMenus::instance().any()) << "the bar is in keyboard mode";
    return;
  }
  const tk::Rect row = boxOf(kFile);
  EXPECT_EQ(menuFrames(), (std::vector<F>{F{channel::kArmArm, kItem, kFile, {}}})) << "the first row has the focus";
  if (shows == "leading") {
    EXPECT_LT(row.left, 40.0);
    EXPECT_GE(row.top, 28.0) << "below the button";
  } else if (shows == "trailing") {
    EXPECT_GT(row.right, 340.0);
    EXPECT_GE(row.top, 28.0) << "below the button";
  } else {
    EXPECT_LT(row.left, 40.0);
    EXPECT_LT(row.bottom, 272.0) << "above the status bar's button";
  }
  hostSays(kMenu, kBarId, channel::kActivate);
  EXPECT_EQ(statesOf<MenuItemImpl>(kFile).size(), 1u) << "an activate while open does nothing";
}

INSTANTIATE_TEST_SUITE_P(Alignments, MenuButtons,
                         ::testing::Values(ButtonCase{u"hleft", false, "bar"}, ButtonCase{u"hright", false, "bar"},
                                           ButtonCase{u"vleft", false, "leading"},
                                           ButtonCase{u"vright", false, "trailing"},
                                           ButtonCase{u"hleft", true, "status"},
                                           ButtonCase{u"vright", true, "status"}));

TEST_F(ShellMenus, TheHostsOpenMenuOnABarItemOpensItsSubmenuFromTheButton) {
  alignMenus(u"vleft");
  sendShell(true);
  forgetSent();
  hostSays(kItem, kEdit, channel::kOpenMenu);
  pump();
  EXPECT_EQ(statesOf<MenuItemImpl>(kEdit).size(), 1u) << "the button's menu is open";
  const auto sent = menuFrames();
  EXPECT_NE(std::find(sent.begin(), sent.end(), F{channel::kMenuShow, kMenu, kEditMenu, {}}), sent.end())
      << "the Edit row opens its submenu";
}

TEST_F(ShellMenus, TheMenuButtonDrawsItsGlyphAndShowsItsTooltip) {
  alignMenus(u"vleft");
  sendShell(false);
  EXPECT_EQ(darkPixels(0, 60), 0) << "no items, no button";
  sendShell(true, 0, 0, 2);
  const int button = darkPixels(0, 60);
  EXPECT_GT(button, 10) << "the menu glyph";
  hover({14, 14});
  EXPECT_GT(darkPixels(0, 60), button) << "the \"Menu\" tooltip under the pointer";
}

TEST_F(ShellMenus, APickInTheButtonsMenuSendsItsSelectionOnceTheMenuClosedAndNoHide) {
  alignMenus(u"vleft");
  sendShell(true);
  hostSays(kMenu, kBarId, channel::kActivate);
  pump();
  const tk::Rect row = boxOf(kWrap);
  forgetSent();
  tk::PointerEventData d;
  d.position = {row.left + row.width() / 2, row.top + row.height() / 2};
  d.timeStamp = engine_.loop().nowMicros();
  for (const auto type : {tk::PointerEventType::hover, tk::PointerEventType::down, tk::PointerEventType::up}) {
    d.type = type;
    d.buttons = type == tk::PointerEventType::down ? tk::kPrimaryButton : 0;
    d.down = d.buttons != 0;
    d.pointer = 1;
    static_cast<tk::HeadlessView&>(*view_).dispatchPointer(d);
    engine_.loop().runUntilIdle();
  }
  pump();
  pump();
  EXPECT_TRUE(statesOf<MenuItemImpl>(kWrap).empty()) << "the pick closed the menu";
  barrier();
  const auto sent = frames({channel::kMenuHide, channel::kSelectionSelection});
  ASSERT_EQ(sent.size(), 1u) << "no Menu/Hide from this menu";
  EXPECT_EQ(sent[0].channel, channel::kSelectionSelection);
  EXPECT_EQ(sent[0].id, kWrap);
}

TEST_F(ShellMenus, ABalloonOfTheShellShowsAtTheHostsPositionInsideIt) {
  sendShell(false, 100, 50);  // the shell's area starts at display (100, 50)
  RecordBytes tip;
  tip.field(5696).byte(1).zigzag(160).zigzag(120);
  tip.field(5697).string("Saved to disk");
  tip.field(5698).string("Done");
  tip.field(5699).byte(1);
  tip.field(6208).zigzag(ToolTipImpl::kIconInformation | ToolTipImpl::kBalloon);
  RecordBytes popups;
  popups.field(1799).varint(2).ref(60);
  WireMessage m;
  m.whole(type::kToolTip, 60, 1, tip).holder(kShellPopups, kMain, 1, popups);
  applyOnHost(m, [] { return VRegistry::instance().valueAt(WidgetKey::of(type::kToolTip, 60)) != nullptr; });
  ASSERT_EQ(statesOf<ToolTipImpl>(60).size(), 1u) << "the shell shows its balloon";
  for (int i = 0; i < 30; ++i) advanceMs(10), pump();
  auto& view = static_cast<tk::HeadlessView&>(*view_);
  view.flushPaint();
  EXPECT_NE(view.pixel(66, 76), 0xFFFFFFFFu) << "the balloon from display (160, 120), at (60, 70) in the shell";
  EXPECT_EQ(view.pixel(50, 60), 0xFFFFFFFFu) << "nothing above and left of it";
}

}  // namespace
}  // namespace kestrel
