// The TabFolder and its TabItems end to end: the host sends a TabFolder with
// its items and their pages (labels) over the loopback test host, synthetic
// pointer and keys go through the toolkit's dispatchers, and the host hears
// the folder's Selection, DefaultSelection, focus and strip reports.
#include "kestrel/src/families/tabfolder/tabfolder_tessel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/families/tabfolder/tabitem_tessel.h"
#include "kestrel/src/images/cached_text.h"
#include "kestrel/src/input/swt_keys.h"
#include "kestrel/src/tabs/tab_item_context.h"
#include "kestrel/src/theme/records/tabfolder_theme_extension.h"
#include "kestrel/src/theme/records/tabitem_theme_extension.h"
#include "tests/kestrel/src/controls/family_fixture.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/scrolling/scrollable.h"
#include "toolkit/services/focus.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/shortcuts.h"

namespace kestrel::testing {
namespace {

constexpr int64_t kFolderId = 10, kButtonId = 50;
constexpr int64_t kSelection = channel::kSelectionSelection, kDefaultSelection = channel::kSelectionDefaultSelection,
                  kFocusIn = channel::kFocusFocusIn, kFocusOut = channel::kFocusFocusOut,
                  kStrip = channel::kTabFolderStripLaidOut, kMouseDown = channel::kMouseMouseDown,
                  kMouseUp = channel::kMouseMouseUp;
using K = tk::LogicalKeyboardKey;
using P = tk::PhysicalKeyboardKey;

RecordBytes& colorField(RecordBytes& r, int64_t tag, uint32_t argb) {
  // Stored blue first.
  return r.field(tag).byte(1).bytes({static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 8),
                                     static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 24)});
}

// A folder, each of its tabs with a label as its page.
struct Folder {
  int64_t id = kFolderId;
  std::vector<std::string> tabs{"One", "Two", "Three"};
  std::optional<size_t> selection;
  std::optional<bool> enabled = true;
  int64_t style = 0;
  int64_t x = 10, y = 10, width = 300, height = 120;
  std::optional<uint32_t> foreground;

  int64_t itemId(size_t i) const { return id * 10 + 1 + static_cast<int64_t>(i); }
  int64_t pageId(size_t i) const { return id * 100 + 1 + static_cast<int64_t>(i); }
};

RecordBytes itemsField(const Folder& f, RecordBytes& r) {
  r.field(5056).varint(f.tabs.size() + 1);
  for (size_t i = 0; i < f.tabs.size(); ++i) r.ref(f.itemId(i));
  return r;
}

std::vector<SceneModel> folderModels(const Folder& f) {
  std::vector<SceneModel> models;
  SceneModel folder{type::kTabFolder, f.id, {}};
  RecordBytes& r = folder.fields;
  r.field(1025).varint(f.tabs.size() + 1);
  for (size_t i = 0; i < f.tabs.size(); ++i) r.ref(f.pageId(i));
  rect(r, f.x, f.y, f.width, f.height);
  if (f.enabled) r.boxedBoolean(1160, *f.enabled);
  if (f.foreground) colorField(r, 1162, *f.foreground);
  itemsField(f, r);
  if (f.selection) r.field(5057).varint(2).ref(f.itemId(*f.selection));
  if (f.style != 0) r.field(6208).zigzag(f.style);
  models.push_back(std::move(folder));
  for (size_t i = 0; i < f.tabs.size(); ++i) {
    SceneModel item{type::kTabItem, f.itemId(i), {}, false};
    item.fields.field(2881).string(f.tabs[i]).field(5120).ref(f.pageId(i));
    models.push_back(std::move(item));
    SceneModel page{type::kLabel, f.pageId(i), {}, false};
    rect(page.fields, 0, 0, f.width - 8, 24);
    page.fields.field(2945).string("Page of " + f.tabs[i]);
    models.push_back(std::move(page));
  }
  return models;
}

std::vector<SceneModel> operator+(std::vector<SceneModel> a, const std::vector<SceneModel>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

SceneModel button(int64_t x, int64_t y) {
  SceneModel m{type::kButton, kButtonId, {}};
  rect(m.fields, x, y, 80, 28);
  m.fields.boxedBoolean(1160, true).field(325).string("Button");
  return m;
}

std::vector<std::string> manyTabs(int n) {
  std::vector<std::string> tabs;
  for (int i = 0; i < n; ++i) tabs.push_back("Tab number " + std::to_string(i));
  return tabs;
}

testhost::Frame folderEvent(int64_t channel, testhost::Message body = {}) {
  return {channel, type::kTabFolder, kFolderId, std::move(body)};
}
testhost::Message indexed(int64_t index, std::optional<int64_t> mask = std::nullopt) {
  testhost::Record r;
  r.zigzag(1867, index);
  if (mask) r.zigzag(1878, *mask);
  return r.bytes();
}
// The texts of strip reports (an ASCII text field alone).
std::vector<std::string> stripTexts(const std::vector<testhost::Frame>& frames) {
  std::vector<std::string> texts;
  for (const testhost::Frame& f : frames) {
    size_t at = 0;
    const auto varint = [&] {
      uint64_t v = 0;
      for (int shift = 0; at < f.body.size(); shift += 7) {
        const uint8_t b = f.body[at++];
        v |= uint64_t(b & 0x7F) << shift;
        if ((b & 0x80) == 0) break;
      }
      return v;
    };
    varint();  // the field's key
    const uint64_t length = (varint() - 1) / 2;
    texts.emplace_back(f.body.begin() + static_cast<std::ptrdiff_t>(at),
                       f.body.begin() + static_cast<std::ptrdiff_t>(std::min(f.body.size(), at + length)));
  }
  return texts;
}

tk::Rect globalRect(const tk::RenderBox& box) {
  const tk::Offset at = box.getTransformTo(nullptr).mapPoint({0, 0});
  return tk::Rect::fromLTWH(at.dx, at.dy, box.size().width, box.size().height);
}

class TabFolders : public FamilyTest {
 protected:
  ~TabFolders() override { setConfigFlags(ConfigFlags{}); }

  TabFolderImpl& folder(int64_t id = kFolderId) {
    auto* f = stateOf<TabFolderImpl>(id);
    if (f == nullptr) throw std::runtime_error("no folder " + std::to_string(id));
    return *f;
  }
  tk::Rect tab(size_t i, int64_t id = kFolderId) {
    const tk::RenderBox* box = folder(id).tabBox(static_cast<int64_t>(i));
    if (box == nullptr) throw std::runtime_error("tab " + std::to_string(i) + " is not laid out");
    return globalRect(*box);
  }
  // Where the tab paints: its box with what reaches past it.
  tk::Rect painted(size_t i) {
    const tk::RenderObject* o = folder().tabBox(static_cast<int64_t>(i));
    tk::Rect r = globalRect(static_cast<const tk::RenderBox&>(*o));
    while (o->children().size() == 1) {
      o = o->children().front();
      if (const auto* box = dynamic_cast<const tk::RenderBox*>(o)) r = r.expandToInclude(globalRect(*box));
    }
    return r;
  }
  // The strip's scroll view, the box that shows the row of tabs.
  tk::Rect viewport() {
    const tk::RenderObject* o = folder().tabBox(0)->parent();
    while (o != nullptr && dynamic_cast<const tk::RenderScrollableBox*>(o) == nullptr) o = o->parent();
    if (o == nullptr) throw std::runtime_error("the strip does not scroll");
    return globalRect(static_cast<const tk::RenderBox&>(*o));
  }
  const tk::ScrollPosition& strip() { return *folder().stripController()->position(); }
  // The events addressed to the folder on the channels, since markHeard.
  std::vector<testhost::Frame> folderHeard(const std::set<int64_t>& channels) {
    std::vector<testhost::Frame> out;
    for (auto& f : heardSince(channels))
      if (f.type == type::kTabFolder && f.id == kFolderId) out.push_back(std::move(f));
    return out;
  }
  std::vector<int64_t> channelsOf(const std::vector<testhost::Frame>& frames) {
    std::vector<int64_t> out;
    for (const auto& f : frames) out.push_back(f.channel);
    return out;
  }
  // The frames that follow a layout: the strip's metrics, its arrows, reveals.
  void settle() {
    for (int i = 0; i < 4; ++i) advanceMs(0);
  }
  void showScene(const std::vector<SceneModel>& models, const SceneLook& look = {}) {
    FamilyTest::showScene(models, look);
    settle();
  }
  void change(int64_t type, int64_t id, const RecordBytes& fields) {
    FamilyTest::change(type, id, fields);
    settle();
  }
  void wheel(double dy, tk::Offset at) {
    HostTest::pointer(tk::PointerEventType::scroll, at, 0, dy);
    pump();
  }
  void hold(K logical, P physical) {
    tk::HardwareKeyboard::instance().dispatchKeyEvent({.physicalKey = physical, .logicalKey = logical});
    pump();
  }
  void letGo(K logical, P physical) {
    tk::HardwareKeyboard::instance().dispatchKeyEvent(
        {.type = tk::KeyEventType::up, .physicalKey = physical, .logicalKey = logical});
    pump();
  }
  // The arrow buttons: left and right of the strip's end.
  tk::Offset arrow(int direction) {
    const tk::Rect view = viewport();
    const double side = *folder().stripHeight();
    const double right = view.right + 2 * side;
    return {direction > 0 ? right - side / 2 : right - 1.5 * side, view.top + side / 2};
  }
  // The reports of a strip that stops overflowing: the arrows' frame may
  // still report the narrower viewport, then one empty text ends them.
  static void expectFitsAgain(const std::vector<std::string>& texts) {
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "");
    EXPECT_EQ(std::count(texts.begin(), texts.end(), ""), 1);
    EXPECT_LE(texts.size(), 2u);
  }
  tk::SystemMouseCursor cursor() { return *tk::PointerDispatcher::instance().mouseTracker().cursorOf(0); }
  tk::Color pixel(double x, double y) {
    headless().flushPaint();
    return headless().pixel(static_cast<int>(x), static_cast<int>(y));
  }
};

// ---- selection

TEST_F(TabFolders, MountingReportsTheSelectionOnceAndAFolderWithoutOneReportsNothing) {
  Folder selected{.selection = 1, .height = 80};
  Folder plain{.id = 20, .y = 100, .height = 80};
  showScene(folderModels(selected) + folderModels(plain));
  EXPECT_EQ(folder().selectedIndex(), 1);
  EXPECT_EQ(folder(20).selectedIndex(), -1);
  // One Selection with the index alone, for the first folder only.
  EXPECT_EQ(sent({kSelection}), (std::vector<testhost::Frame>{folderEvent(kSelection, indexed(1))}));
  // A rebuild reports nothing again.
  change(type::kTabFolder, kFolderId, RecordBytes().boxedBoolean(1160, true));
  EXPECT_EQ(sent({kSelection}).size(), 1u);
}

TEST_F(TabFolders, AHostSelectionShowsAndRevealsTheTabWithoutAnEvent) {
  Folder f{.tabs = manyTabs(8), .selection = 0, .width = 200};
  showScene(folderModels(f));
  markHeard();
  ASSERT_EQ(strip().pixels(), 0);
  change(type::kTabFolder, kFolderId, RecordBytes().field(5057).varint(2).ref(f.itemId(7)));
  EXPECT_EQ(folder().selectedIndex(), 7);
  // The last tab ends at the viewport's end.
  EXPECT_EQ(strip().pixels(), strip().maxScrollExtent());
  EXPECT_NEAR(tab(7).right, viewport().right, 0.5);
  EXPECT_TRUE(folderHeard({kSelection, kDefaultSelection}).empty());
}

TEST_F(TabFolders, APressFocusesAndSelectsAfterTheMouseDownAndTheReleaseAddsNothing) {
  showScene(folderModels({.selection = 0}));
  markHeard();
  hold(K::shiftLeft, P::shiftLeft);
  press(tab(2).center());
  const std::vector<testhost::Frame> pressed = folderHeard({kMouseDown, kMouseUp, kFocusIn, kSelection});
  EXPECT_EQ(channelsOf(pressed), (std::vector<int64_t>{kMouseDown, kFocusIn, kSelection}));
  ASSERT_EQ(pressed.size(), 3u);
  EXPECT_EQ(pressed[1].body, testhost::Message{});
  EXPECT_EQ(pressed[2], folderEvent(kSelection, indexed(2, swt::kButton1 | swt::kShift)));
  EXPECT_EQ(folder().selectedIndex(), 2);
  EXPECT_EQ(folder().focusedTab(), 2);
  // The mirror holds the pick until the host answers.
  ASSERT_TRUE(folder().state().selection && folder().state().selection->size() == 1);
  EXPECT_EQ(folder().state().selection->front()->id, Folder{}.itemId(2));

  markHeard();
  release(tab(2).center());
  letGo(K::shiftLeft, P::shiftLeft);
  EXPECT_EQ(channelsOf(folderHeard({kMouseDown, kMouseUp, kFocusIn, kSelection, kDefaultSelection})),
            (std::vector<int64_t>{kMouseUp}));

  // Focus is reported once: another tab's press selects without FocusIn.
  markHeard();
  click(tab(0).center());
  EXPECT_EQ(folderHeard({kFocusIn, kFocusOut, kSelection}),
            (std::vector<testhost::Frame>{folderEvent(kSelection, indexed(0, swt::kButton1))}));
}

TEST_F(TabFolders, TheSecondReleaseOfADoubleClickSendsDefaultSelectionAndAThirdClickNothing) {
  showScene(folderModels({.selection = 0}));
  click(tab(1).center());
  markHeard();
  press(tab(1).center());
  EXPECT_TRUE(folderHeard({kSelection, kDefaultSelection}).empty());
  release(tab(1).center());
  EXPECT_EQ(folderHeard({kSelection, kDefaultSelection}),
            (std::vector<testhost::Frame>{folderEvent(kDefaultSelection, indexed(1))}));
  markHeard();
  click(tab(1).center());
  EXPECT_TRUE(folderHeard({kSelection, kDefaultSelection}).empty());
  // After the double-click time a click on another tab selects it.
  advanceMs(1000);
  click(tab(2).center());
  EXPECT_EQ(folderHeard({kSelection, kDefaultSelection}),
            (std::vector<testhost::Frame>{folderEvent(kSelection, indexed(2, swt::kButton1))}));
}

// An absent `enabled` reads as disabled, as false does: the folder takes
// no focus on a press and sends no selection.
class DisabledFolders : public TabFolders, public ::testing::WithParamInterface<std::optional<bool>> {};

TEST_P(DisabledFolders, IgnorePressesAndTaps) {
  showScene(folderModels({.selection = 0, .enabled = GetParam()}));
  markHeard();
  click(tab(1).center());
  click(tab(1).center());
  EXPECT_TRUE(folderHeard({kSelection, kDefaultSelection, kFocusIn}).empty());
  EXPECT_EQ(folder().selectedIndex(), 0);
  EXPECT_FALSE(folder().focusedTab());
  pointer(tk::PointerEventType::hover, tab(1).center());
  EXPECT_EQ(cursor(), tk::SystemMouseCursor::arrow);
}

INSTANTIATE_TEST_SUITE_P(Enabled, DisabledFolders, ::testing::Values(std::nullopt, std::optional<bool>(false)),
                         [](const auto& info) { return info.param ? "False" : "Absent"; });

TEST_F(TabFolders, TheActivationKeysTapTheFocusedTab) {
  sceneAround = [](tk::WidgetPtr scene) { return tk::make<tk::TraversalDefaults>(std::move(scene)); };
  showScene(folderModels({.selection = 0}));
  click(tab(0).center());
  advanceMs(1000);
  markHeard();
  // Tab moves focus along the tabs without a focus event.
  key(K::tab, P::tab);
  EXPECT_EQ(folder().focusedTab(), 1);
  key(K::space, P::space);
  EXPECT_EQ(folderHeard({kSelection, kFocusIn, kFocusOut}),
            (std::vector<testhost::Frame>{folderEvent(kSelection, indexed(1, 0))}));
}

// ---- focus

TEST_F(TabFolders, FocusInAndOutAreReportedOnceForTheWholeFolder) {
  sceneAround = [](tk::WidgetPtr scene) { return tk::make<tk::TraversalDefaults>(std::move(scene)); };
  showScene(folderModels({.selection = 0, .height = 100}) + std::vector<SceneModel>{button(10, 150)});
  click(tab(0).center());
  advanceMs(1000);
  markHeard();
  // An arrow moves focus between the tabs: nothing to report.
  key(K::arrowRight, P::arrowRight);
  EXPECT_EQ(folder().focusedTab(), 1);
  EXPECT_TRUE(folderHeard({kFocusIn, kFocusOut}).empty());
  // Leaving the tabs is reported once.
  stateOf<ControlImpl>(kButtonId)->swtFocusNode()->requestFocus();
  pump();
  EXPECT_FALSE(folder().focusedTab());
  EXPECT_EQ(folderHeard({kFocusIn, kFocusOut}), (std::vector<testhost::Frame>{folderEvent(kFocusOut)}));
}

TEST_F(TabFolders, AnArrowKeyDoesNotBringFocusInFromOutside) {
  // A focusable box below the folder, outside any control.
  tk::FocusNode outside("outside");
  sceneAround = [&outside](tk::WidgetPtr scene) {
    tk::FocusOptions focus;
    focus.focusNode = &outside;
    tk::WidgetPtr box = tk::make<tk::Padding>(tk::EdgeInsets{10, 160, 0, 0},
                                              tk::make<tk::Focus>(focus, tk::make<tk::SizedBox>(80.0, 28.0)));
    return tk::make<tk::TraversalDefaults>(
        tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{std::move(scene), std::move(box)}));
  };
  showScene(folderModels({.selection = 0, .height = 100}));
  outside.requestFocus();
  pump();
  markHeard();
  key(K::arrowUp, P::arrowUp);
  EXPECT_FALSE(folder().focusedTab());
  EXPECT_TRUE(outside.hasFocus());
  EXPECT_TRUE(folderHeard({kFocusIn, kFocusOut}).empty());
  // The tabs are what lies above: a move without the arrow key enters them.
  outside.focusInDirection(tk::TraversalDirection::up);
  pump();
  EXPECT_TRUE(folder().focusedTab());
  EXPECT_EQ(folderHeard({kFocusIn, kFocusOut}), (std::vector<testhost::Frame>{folderEvent(kFocusIn)}));
  // The scene lets go of the node before the node goes.
  view_->setContent(tk::SizedBox::shrink());
  pump();
}

// ---- the strip

TEST_F(TabFolders, TheStripReportsWhileItCanScrollAndOnceWhenItFitsAgain) {
  Folder f{.tabs = manyTabs(6), .width = 200};
  showScene(folderModels(f));
  ASSERT_TRUE(folder().stripOverflows());
  // Once the arrows take their room the viewport is narrower.
  const std::vector<std::string> mounted = stripTexts(folderHeard({kStrip}));
  ASSERT_FALSE(mounted.empty());
  const std::string width = std::to_string(std::llround(strip().viewportDimension()));
  EXPECT_EQ(mounted.back(), "0," + width);
  for (const std::string& text : mounted) EXPECT_EQ(text.substr(0, 2), "0,");
  markHeard();
  const tk::Offset over = tab(0).center();
  wheel(40, over);
  wheel(0.3, over);  // 40.3: the same whole pixel
  wheel(10'000, over);
  const std::string end = std::to_string(std::llround(strip().maxScrollExtent()));
  EXPECT_EQ(stripTexts(folderHeard({kStrip})), (std::vector<std::string>{"40," + width, end + "," + width}));
  // Fewer tabs fit: one empty text, then nothing.
  markHeard();
  RecordBytes fewer;
  fewer.field(5056).varint(3).ref(f.itemId(0)).ref(f.itemId(1));
  change(type::kTabFolder, kFolderId, fewer);
  change(type::kTabFolder, kFolderId, RecordBytes().boxedBoolean(1160, true));
  EXPECT_FALSE(folder().stripOverflows());
  expectFitsAgain(stripTexts(folderHeard({kStrip})));
}

TEST_F(TabFolders, AStripThatFitsSendsNoReportAndAStripNearlyFittingDropsItsArrows) {
  Folder f{.tabs = {"One", "Two"}, .width = 300};
  showScene(folderModels(f));
  EXPECT_FALSE(folder().stripOverflows());
  EXPECT_TRUE(sent({kStrip}).empty());
  const double content = tab(1).right - tab(0).left;

  // Narrower than the tabs by a few pixels: arrows, a report.
  RecordBytes narrow;
  rect(narrow, f.x, f.y, static_cast<int64_t>(content) - 6, f.height);
  change(type::kTabFolder, kFolderId, narrow);
  ASSERT_TRUE(folder().stripOverflows());
  ASSERT_TRUE(folder().stripHeight());
  EXPECT_FALSE(sent({kStrip}).empty());
  // Wider than the tabs, though narrower than tabs and arrows: no arrows.
  markHeard();
  RecordBytes wide;
  rect(wide, f.x, f.y, static_cast<int64_t>(content) + 4, f.height);
  change(type::kTabFolder, kFolderId, wide);
  EXPECT_FALSE(folder().stripOverflows());
  expectFitsAgain(stripTexts(folderHeard({kStrip})));
}

TEST_F(TabFolders, TheArrowsStepFromTabStartToTabStart) {
  Folder f{.tabs = manyTabs(6), .width = 220};
  showScene(folderModels(f));
  ASSERT_TRUE(folder().stripOverflows());
  std::vector<double> starts;
  for (size_t i = 0; i < f.tabs.size(); ++i) starts.push_back(tab(i).left - tab(0).left);

  // At 0 the left arrow is inert.
  pointer(tk::PointerEventType::hover, arrow(-1));
  EXPECT_EQ(cursor(), tk::SystemMouseCursor::arrow);
  click(arrow(-1));
  EXPECT_EQ(strip().pixels(), 0);
  pointer(tk::PointerEventType::hover, arrow(1));
  EXPECT_EQ(cursor(), tk::SystemMouseCursor::hand);

  // Between two starts the right arrow goes to the next one.
  folder().stripController()->jumpTo(starts[1] + 10);
  pump();
  click(arrow(1));
  EXPECT_EQ(strip().pixels(), starts[2]);
  // The left arrow goes back to the start before.
  advanceMs(1000);
  click(arrow(-1));
  EXPECT_EQ(strip().pixels(), starts[1]);
  // Past the last start the strip goes to its end.
  folder().stripController()->jumpTo(starts.back() - 1);
  pump();
  advanceMs(1000);
  click(arrow(1));
  EXPECT_EQ(strip().pixels(), std::min(starts.back(), strip().maxScrollExtent()));
  advanceMs(1000);
  click(arrow(1));
  EXPECT_EQ(strip().pixels(), strip().maxScrollExtent());
}

// The selected tab reaches past the strip's edge towards the pages and
// covers the strip's edge line there: down with the tabs at the top, up
// with them at the bottom.
class Overhangs : public TabFolders, public ::testing::WithParamInterface<bool> {};

TEST_P(Overhangs, CoverTheStripsEdgeUnderTheSelectedTab) {
  const bool bottom = GetParam();
  showScene(folderModels({.selection = 1, .style = bottom ? TabFolderImpl::kBottom : 0}));
  const tk::Rect row = tab(0);
  const tk::Rect selected = painted(1);
  const TabFolderThemeExtension theme = *Theme::maybeOf(folder().context())->extensions.get<TabFolderThemeExtension>();
  // The strip lies above or below the pages.
  EXPECT_EQ(row.top > 60, bottom);
  const double edge = bottom ? row.top - 0.5 : row.bottom + 0.5;
  EXPECT_EQ(bottom ? selected.top < row.top : selected.bottom > row.bottom, true);
  EXPECT_EQ(pixel(tab(1).center().dx, edge), theme.tabSelectedBorderColor);
  EXPECT_NE(pixel(tab(0).center().dx, edge), theme.tabSelectedBorderColor);
  EXPECT_EQ(painted(0), row);
}

INSTANTIATE_TEST_SUITE_P(Strips, Overhangs, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AtTheBottom" : "AtTheTop"; });

TEST_F(TabFolders, AFolderWithoutItemsIsAnEmptyBoxOfItsBounds) {
  showScene(folderModels({.tabs = {}, .width = 120, .height = 40}));
  const auto* box = dynamic_cast<const tk::RenderBox*>(folder().context().renderObject());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->size(), (tk::Size{120, 40}));
}

// ---- the labels

TEST_F(TabFolders, LabelsTakeTheirColourFromTheTabsState) {
  ConfigFlags flags;
  flags.use_swt_font_colors = true;
  setConfigFlags(flags);
  constexpr uint32_t kInk = 0xFF7A1010;
  showScene(folderModels({.selection = 1, .height = 60, .foreground = kInk}) +
            folderModels({.id = 20, .selection = 0, .enabled = false, .y = 80, .height = 60}));
  const TabItemThemeExtension theme = *Theme::maybeOf(folder().context())->extensions.get<TabItemThemeExtension>();
  const auto color = [&](int64_t item) {
    tk::Color found = 0;
    stateOf<TabItemImpl>(item)->context().visitDescendants([&](tk::Element& e) {
      if (auto* text = dynamic_cast<RenderCachedText*>(e.renderObject())) found = text->style().color.value_or(0);
      return found == 0;
    });
    return found;
  };
  const Folder shown;
  EXPECT_EQ(color(shown.itemId(0)), kInk);
  EXPECT_EQ(color(shown.itemId(1)), theme.selectedTextColor);
  EXPECT_EQ(color(Folder{.id = 20}.itemId(0)), theme.disabledTextColor);
  EXPECT_EQ(color(Folder{.id = 20}.itemId(1)), theme.disabledTextColor);
}

// A label outside any folder reads as enabled and unselected; an image
// takes 16 x 16 and 3 pixels before the text, loaded or not.
TEST_F(TabFolders, ALabelOutsideAFolderIsEnabledAndUnselected) {
  std::vector<uint8_t> red(24 * 24 * 4, 0xFF);
  sceneImages = {{90, pngImage(24, 24, red)}};
  SceneModel plain{type::kTabItem, 81, {}, false};
  plain.fields.field(2881).string("Plain");
  SceneModel pictured{type::kTabItem, 82, {}, false};
  pictured.fields.field(2880).ref(90).field(2881).string("Pictured");
  FamilyTest::showScene({plain, pictured});
  const ThemeData theme = sceneTheme({});
  tk::RenderFlex::Config column;
  column.crossAxisAlignment = tk::CrossAxisAlignment::start;
  view_->setContent(tk::make<Theme>(
      theme, tk::make<tk::Align>(
                 tk::Alignment::topLeft(),
                 tk::make<tk::Column>(std::vector<tk::WidgetPtr>{mapWidgetFromValue(modelAt(type::kTabItem, 81)),
                                                                 mapWidgetFromValue(modelAt(type::kTabItem, 82))},
                                      column))));
  pump();
  const TabItemThemeExtension record = *theme.extensions.get<TabItemThemeExtension>();
  const auto textOf = [&](int64_t item) {
    RenderCachedText* found = nullptr;
    stateOf<TabItemImpl>(item)->context().visitDescendants([&](tk::Element& e) {
      if (auto* text = dynamic_cast<RenderCachedText*>(e.renderObject())) found = text;
      return found == nullptr;
    });
    if (found == nullptr) throw std::runtime_error("no label text");
    return found;
  };
  EXPECT_EQ(textOf(81)->style().color, record.textColor);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame == 0 ? "first frame" : "loaded");
    const tk::Rect row = globalRect(*static_cast<tk::RenderBox*>(stateOf<TabItemImpl>(82)->context().renderObject()));
    EXPECT_EQ(globalRect(*textOf(82)).left - row.left, 16 + 3);
    EXPECT_GE(row.height(), 17);
    settle();
  }
}

// ---- goldens

// Three folders: enabled with the selected tab focused, disabled, and one
// whose strip overflows, scrolled so that both arrows can be tapped.
class TabFolderLooks : public TabFolders, public ::testing::WithParamInterface<SceneLook> {
 protected:
  void showFolders(int64_t style) {
    const std::vector<std::string> tabs{"General", "&Colors", "Fonts"};
    showScene(folderModels({.tabs = tabs, .selection = 1, .style = style, .x = 8, .y = 6, .width = 304, .height = 58}) +
                  folderModels({.id = 20,
                                .tabs = tabs,
                                .selection = 0,
                                .enabled = false,
                                .style = style,
                                .x = 8,
                                .y = 70,
                                .width = 304,
                                .height = 58}) +
                  folderModels({.id = 30,
                                .tabs = manyTabs(6),
                                .selection = 0,
                                .style = style,
                                .x = 8,
                                .y = 134,
                                .width = 220,
                                .height = 58}),
              GetParam());
    click(tab(1).center());
    ASSERT_TRUE(folder(30).stripOverflows());
    wheel(30, tab(0, 30).center());
    // The pointer rests away from the folders.
    pointer(tk::PointerEventType::hover, {300, 190});
    settleBlends();
  }
};

TEST_P(TabFolderLooks, TabsAtTheTop) {
  showFolders(0);
  expectGolden("tabfolder_top_" + GetParam().name());
}

TEST_P(TabFolderLooks, TabsAtTheBottom) {
  showFolders(TabFolderImpl::kBottom);
  expectGolden("tabfolder_bottom_" + GetParam().name());
}

KESTREL_IN_EVERY_LOOK(TabFolderLooks);

}  // namespace
}  // namespace kestrel::testing
