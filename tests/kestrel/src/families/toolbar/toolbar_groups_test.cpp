// The special groups of a tool bar end to end: the host sends a ToolBar
// whose items the bar shows as the Keyword/Debug switch or the "New Test
// Case" split button, taps and keys go through the toolkit's dispatchers,
// and the host hears the items' Selection and OpenMenu. Presses inside the
// main tool bar raise toasts while the host asks for them.
#include "kestrel/src/families/toolbar/toolbar_groups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/dialogs/toast.h"
#include "kestrel/src/families/toolbar/toolbar_layout.h"
#include "kestrel/src/families/toolbar/toolbar_tessel.h"
#include "kestrel/src/families/toolbar/toolitem_tessel.h"
#include "kestrel/src/input/traversal_order.h"
#include "kestrel/src/theme/records/toolitem_theme_extension.h"
#include "kestrel/src/workbench/toolbar_composite.h"
#include "tests/kestrel/src/controls/family_fixture.h"
#include "tests/kestrel/src/families/toolbar/toolbar_fixture.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/services/keyboard_key.h"

namespace kestrel::testing {
namespace {

// barScene numbers its items from 20 upwards, so these two ids stay clear of the items' in every
// scene here.
constexpr int64_t kBarId = 10, kImageId = 90;

using Item = ToolItemFields;

// Bar 10 at (10, 10), 300 x 32, with items 20, 21, ... in order.
std::vector<SceneModel> barScene(const std::vector<Item>& items, int64_t style = 0) {
  // The models are listed with the items first and the bar last; the bar holds only references, so
  // each id written into its list must match the model made in the same round of the loop.
  std::vector<SceneModel> models;
  SceneModel bar{type::kToolBar, kBarId, {}};
  rect(bar.fields, 10, 10, 300, 32);
  // The list starts with its length plus one: six items write 7, followed by six refs.
  bar.fields.field(5568).varint(items.size() + 1);
  for (std::size_t i = 0; i < items.size(); ++i) {
    models.push_back(toolItem(20 + static_cast<int64_t>(i), items[i]));
    bar.fields.ref(20 + static_cast<int64_t>(i));
  }
  // The refs belong directly behind the count, so the next field can start only once the loop is
  // done.
  bar.fields.field(6208).zigzag(style);
  models.push_back(std::move(bar));
  return models;
}

// An image that only has a file name.
RecordBytes namedImage(const std::string& name) {
  RecordBytes r;
  r.field(2752).string(name);
  return r;
}

// The state must be mounted and its render object must be a box, as the cast does not check. The
// result is in global coordinates, so its points can go straight to tap().
tk::Rect rectOf(tk::State& state) { return globalRect(*static_cast<tk::RenderBox*>(state.context().renderObject())); }

// Tests compare whole frames, so a wrong channel, item or body each fails the comparison.
// Selection events are expected with the default empty body.
testhost::Frame eventOf(int64_t channel, int64_t item, testhost::Message body = {}) {
  return {channel, type::kToolItem, item, std::move(body)};
}

// Finds the bar's parts by the type of their widget states, not by position, so a test can tell
// whether an item became a plain item, half of the switch or a split button.
class ToolBarGroups : public FamilyTest {
 protected:
  // The flags and the toast host are not members of the fixture and would outlast a test. Without
  // this reset, pop-ups or a split button setting from one test would carry over into the next.
  ~ToolBarGroups() override {
    setConfigFlags(ConfigFlags{});
    ToastHost::instance().reset();
  }
  template <class S>
  std::vector<S*> statesUnderBar() {
    // A bar that is not shown gives the same empty result as a bar without such states. The tests
    // that expect no switch or split button therefore also check plainItems(), which does tell the
    // two apart.
    std::vector<S*> found;
    auto* bar = stateOf<ToolBarImpl>(kBarId);
    if (bar == nullptr) return found;
    bar->context().visitDescendants([&](tk::Element& e) {
      if (auto* se = e.asStatefulElement())
        if (auto* s = dynamic_cast<S*>(&se->state())) found.push_back(s);
      // The walk goes on after a match, so several split buttons in one bar are all collected.
      return true;
    });
    return found;
  }
  // Callers need exactly one switch in the bar. Fetch it again after a change that may regroup the
  // items, since the state belongs to the widget tree.
  SegmentControlWidgetState& segmentSwitch() {
    const auto found = statesUnderBar<SegmentControlWidgetState>();
    EXPECT_EQ(found.size(), 1u);
    return *found.front();
  }
  SpecialDropdownWidgetState& splitButton() {
    const auto found = statesUnderBar<SpecialDropdownWidgetState>();
    EXPECT_EQ(found.size(), 1u);
    return *found.front();
  }
  // Items shown by the switch or a split button have no ToolItemImpl and are missing here, and so
  // are separators. The ids come in the order of the tree walk, so tests with several ids sort
  // them before comparing.
  std::vector<int64_t> plainItems() {
    std::vector<int64_t> ids;
    for (auto* item : statesUnderBar<ToolItemImpl>()) ids.push_back(item->state().id);
    return ids;
  }
  tk::Rect itemRect(int64_t id) {
    auto* item = stateOf<ToolItemImpl>(id);
    // The failure is recorded without ending the test; a missing item then yields an empty
    // rectangle.
    EXPECT_NE(item, nullptr) << "item " << id << " is shown";
    return item ? rectOf(*item) : tk::Rect{};
  }
  // The switch's two segments, left to right.
  std::pair<tk::Rect, tk::Rect> segments() {
    // The first row with exactly two children counts as the segments. Another two-child row placed
    // earlier in the switch's tree would be taken instead.
    for (tk::RenderFlex* row : renderObjectsUnder<tk::RenderFlex>(segmentSwitch().context()))
      if (row->childCount() == 2) return {globalRect(*row->child(0)), globalRect(*row->child(1))};
    ADD_FAILURE() << "no row of two segments";
    return {};
  }
  // Each call replaces the whole set of flags, so flags(false) also turns the pop-ups off. An
  // empty specialDropdown stands for a host that has said nothing about it.
  void flags(std::optional<bool> specialDropdown, bool popups = false) {
    ConfigFlags f;
    f.use_special_dropdown_button = specialDropdown;
    f.notification_popup = popups;
    setConfigFlags(f);
  }
  // Moving the clock 300 ms after each click spaces out taps in a row and gives what a tap starts
  // time to run before the next check.
  void tap(tk::Offset at) {
    click(at);
    advanceMs(300);
  }
};

// ---- grouping

TEST_F(ToolBarGroups, KeywordAndDebugAnywhereBecomeOneSwitchWhereTheFirstOneWas) {
  // With the split button's flag off the switch must still form: the two groups do not depend on
  // the same setting.
  flags(false);
  // The ids run 20 for A, 21 for debug, 22 for B, 23 for KEYWORD, 24 for the separator and 25 for
  // C. Case and outer spaces must not matter to the match.
  showScene(barScene(
      {{.text = "A"}, {.text = " debug "}, {.text = "B"}, {.text = "KEYWORD"}, {.style = kSeparator}, {.text = "C"}}));
  SegmentControlWidgetState& sw = segmentSwitch();
  // The text decides the roles, not the order: the keyword item is 23 although debug, 21, comes
  // first.
  EXPECT_EQ(sw.widget().keywordItem->id, 23);
  EXPECT_EQ(sw.widget().debugItem->id, 21);
  // Every item after the pair keeps its own widget and its place: C stays
  // behind the separator, where it would move up to Keyword's place if the
  // items after the pair took their widgets one slot early.
  std::vector<int64_t> plain = plainItems();
  std::sort(plain.begin(), plain.end());
  EXPECT_EQ(plain, (std::vector<int64_t>{20, 22, 25}));
  // The separator has no entry in plainItems(), so it is looked up by its render object.
  const auto separators = renderObjectsUnder<RenderToolBarSeparator>(stateOf<ToolBarImpl>(kBarId)->context());
  ASSERT_EQ(separators.size(), 1u);
  const tk::Rect a = itemRect(20), s = rectOf(sw), b = itemRect(22), line = globalRect(*separators.front()),
                 c = itemRect(25);
  // The chain of edges fixes the order A, switch, B, line, C, with half a pixel of slack for
  // rounding. It puts the switch in the place of item 21, not in that of item 23.
  EXPECT_LE(a.right, s.left + 0.5);
  EXPECT_LE(s.right, b.left + 0.5);
  EXPECT_LE(b.right, line.left + 0.5);
  EXPECT_LE(line.right, c.left + 0.5);
}

TEST_F(ToolBarGroups, APairNeedsBothWords) {
  // "Debugger" only begins with the word and a second Keyword does not replace the missing Debug,
  // so all three stay plain.
  showScene(barScene({{.text = "Keyword"}, {.text = "Debugger"}, {.text = "Keyword"}}));
  EXPECT_TRUE(statesUnderBar<SegmentControlWidgetState>().empty());
  EXPECT_EQ(plainItems().size(), 3u);
}

TEST_F(ToolBarGroups, ChangingTheKeywordTextRegroupsTheBar) {
  showScene(barScene({{.text = "Keyword"}, {.text = "Debug"}, {.text = "After"}}));
  ASSERT_EQ(statesUnderBar<SegmentControlWidgetState>().size(), 1u);
  // Only the item changes and no message goes to the bar, so the bar itself has to react to its
  // items' texts. Debug, 21, loses its partner and becomes plain again.
  change(type::kToolItem, 20, RecordBytes().field(2881).string("Search"));
  EXPECT_TRUE(statesUnderBar<SegmentControlWidgetState>().empty());
  std::vector<int64_t> plain = plainItems();
  std::sort(plain.begin(), plain.end());
  EXPECT_EQ(plain, (std::vector<int64_t>{20, 21, 22}));
}

TEST_F(ToolBarGroups, TheNewTestCaseItemIsASplitButtonUnlessTheHostSaysNo) {
  // Item 22 has neither text nor tool tip, so the file name of this image is all that can mark it.
  sceneImages.push_back({kImageId, namedImage("new_24")});
  const std::vector<Item> items{{.text = " create NEW test case "},
                                {.text = "New", .toolTipText = "Create new Test Case"},
                                {.image = kImageId},
                                {.text = "Create new Test Cases"}};
  // Without a word from the host the flag is on.
  showScene(barScene(items));
  // Items 20, 21 and 22 match by text, by tool tip and by image name. Item 23 has one letter too
  // many and stays plain.
  EXPECT_EQ(statesUnderBar<SpecialDropdownWidgetState>().size(), 3u);
  EXPECT_EQ(plainItems(), std::vector<int64_t>{23});
  // The next build after the host turned it off shows plain items.
  flags(false);
  // The new style is only there to get the bar built again, as that build is what reads the
  // changed flag.
  change(type::kToolBar, kBarId, RecordBytes().field(6208).zigzag(0x800000));
  EXPECT_TRUE(statesUnderBar<SpecialDropdownWidgetState>().empty());
  EXPECT_EQ(plainItems().size(), 4u);
}

// ---- the switch

TEST_F(ToolBarGroups, ASegmentTapSendsItsItemsSelectionUnlessDisabled) {
  showScene(barScene({{.text = "Keyword", .enabled = false, .selection = true}, {.text = "Debug"}}));
  const auto [keyword, debug] = segments();
  tap(keyword.center());
  tap(debug.center());
  // The disabled Keyword stays silent, so only Debug's event is there. The list keeps growing over
  // the test, which is why the next check expects this frame again in front of the new one.
  EXPECT_EQ(sent({kSelection}), std::vector<testhost::Frame>{eventOf(kSelection, 21)});
  change(type::kToolItem, 20, RecordBytes().boolean(5635, true));
  tap(segments().first.center());
  EXPECT_EQ(sent({kSelection}), (std::vector<testhost::Frame>{eventOf(kSelection, 21), eventOf(kSelection, 20)}));
  // A tap changes nothing here: the host's answer moves the indicator.
  EXPECT_EQ(segmentSwitch().selectionCount(), 0);
}

TEST_F(ToolBarGroups, TheIndicatorSlidesToTheHostsSelectionWithoutARebuild) {
  showScene(barScene({{.text = "Keyword", .selection = true}, {.text = "Debug"}}));
  // The theme below is a reference into this object, so it has to stay a named local for as long
  // as the colour is compared.
  const ThemeData themeData = sceneTheme({});
  const auto& theme = *themeData.extensions.get<ToolItemThemeExtension>();
  const auto [keyword, debug] = segments();
  const double y = keyword.center().dy;
  // The colours must be equal exactly, so a sample has to hit the bare thumb: a pixel on a letter
  // or a blended edge counts as no thumb.
  const auto thumbAt = [&](double x) {
    return headless().pixel(static_cast<int>(x), static_cast<int>(y)) == theme.segmentThumbColor;
  };
  // The samples lie far enough apart that a thumb half way covers neither. With segments at 0 to
  // 60 and 60 to 120, they are at 15 and 114, while a thumb of one segment's width would then span
  // 30 to 90.
  const double keywordSide = keyword.left + keyword.width() * 0.25, debugSide = debug.left + debug.width() * 0.9;
  EXPECT_TRUE(thumbAt(keywordSide));
  EXPECT_FALSE(thumbAt(debugSide));

  const std::int64_t builds = segmentSwitch().buildCount();
  change(type::kToolItem, 20, RecordBytes().boolean(5638, false));
  change(type::kToolItem, 21, RecordBytes().boolean(5638, true));
  // Each of the two changes is counted, including the first, after which neither item is selected.
  EXPECT_EQ(segmentSwitch().selectionCount(), 2);
  advanceMs(100);
  EXPECT_FALSE(thumbAt(keywordSide)) << "on its way";
  EXPECT_FALSE(thumbAt(debugSide)) << "not there yet";
  // This makes 200 ms in all, by which time the slide has to be over.
  advanceMs(100);
  EXPECT_FALSE(thumbAt(keywordSide));
  EXPECT_TRUE(thumbAt(debugSide));
  EXPECT_EQ(segmentSwitch().buildCount(), builds) << "the switch itself was not built again";
}

// ---- the split button

TEST_F(ToolBarGroups, TheSplitButtonSendsSelectionAndOpenMenuWithItsBox) {
  showScene(barScene({{.text = "First"}, {.text = "Create new Test Case"}}));
  SpecialDropdownWidgetState& split = splitButton();
  const tk::Rect box = rectOf(split);
  // 20 px from the left edge lies in the main part, which sends Selection; 6 px from the right
  // edge lies in the arrow part, which sends OpenMenu.
  tap({box.left + 20, box.center().dy});
  tap({box.right - 6, box.center().dy});
  // The position is relative to the bar, which stands at (10, 10), hence the 10 taken off. A
  // button whose global left edge is 72.4 reports 62.
  const testhost::Message geometry = testhost::Record()
                                         .zigzag(1866, static_cast<int64_t>(std::round(box.height())))
                                         .zigzag(1884, static_cast<int64_t>(std::round(box.width())))
                                         .zigzag(1885, static_cast<int64_t>(std::round(box.left - 10)))
                                         .zigzag(1887, static_cast<int64_t>(std::round(box.top - 10)))
                                         .bytes();
  EXPECT_EQ(sent({kSelection, kOpenMenu}),
            (std::vector<testhost::Frame>{eventOf(kSelection, 21), eventOf(kOpenMenu, 21, geometry)}));
  // Arrow Down on the focused main part opens the menu too.
  TabOnlyFocusNode::keyMove([&] { split.mainNode().requestFocus(); });
  pump();
  key(tk::LogicalKeyboardKey::arrowDown, tk::PhysicalKeyboardKey::arrowDown);
  // One OpenMenu came from the tap on the arrow part, the second from the key.
  EXPECT_EQ(sent({kOpenMenu}).size(), 2u);
}

TEST_F(ToolBarGroups, ADisabledSplitButtonSendsNothingUntilTheBarShowsItEnabled) {
  showScene(barScene({{.text = "Create new Test Case", .enabled = false}}));
  const tk::Rect box = rectOf(splitButton());
  tap({box.left + 20, box.center().dy});
  tap({box.right - 6, box.center().dy});
  EXPECT_TRUE(sent({kSelection, kOpenMenu}).empty());
  // The split button does not listen to its item: the bar hears the change
  // and builds it again.
  change(type::kToolItem, 20, RecordBytes().boolean(5635, true));
  // The tap uses the box measured while the button was disabled, so it relies on enabling leaving
  // the button where it was.
  tap({box.left + 20, box.center().dy});
  EXPECT_EQ(sent({kSelection}), std::vector<testhost::Frame>{eventOf(kSelection, 20)});
}

// ---- toasts

struct ToastCase {
  std::string name;
  Item item;
  std::optional<ToastData> toast;
};

TEST_F(ToolBarGroups, APressInsideTheMainToolBarRaisesAToastTitledWithTheItem) {
  flags(std::nullopt, true);
  sceneImages.push_back({kImageId, namedImage("save")});
  // The scope marks what it encloses as the main tool bar, and the overlay lies around it to show
  // the cards. Both have to be in place before showScene builds the scene.
  sceneAround = [](tk::WidgetPtr scene) { return tk::make<ToastOverlay>(tk::make<MainToolbarScope>(scene)); };
  showScene(barScene({{.text = "&Save", .toolTipText = "Save all (Ctrl+S)"},
                      {.style = kDropDown, .text = "Run"},
                      {.style = kCheck, .text = "Wrap"},
                      {.image = kImageId},
                      {.image = kImageId, .toolTipText = "Open the file\nfrom disk (Ctrl+O)"},
                      {.text = "Keyword"},
                      {.text = "Debug"},
                      {.text = "Create new Test Case"}}));
  // What each press raised; the cards go before the next press, which they
  // would cover in this small view.
  std::vector<std::vector<std::pair<std::u16string, ToastSeverity>>> raised;
  // The titles are copied out before the reset empties the host, so each entry of raised belongs
  // to one press only.
  const auto pressed = [&](tk::Offset at) {
    tap(at);
    std::vector<std::pair<std::u16string, ToastSeverity>> toasts;
    for (const ToastData& t : ToastHost::instance().toasts()) {
      EXPECT_EQ(t.body, u"This is a test notification.");
      toasts.emplace_back(t.title, t.severity);
    }
    raised.push_back(std::move(toasts));
    ToastHost::instance().reset();
  };
  for (const int64_t id : {20, 21, 22, 23, 24}) pressed(itemRect(id).center());
  const auto [keyword, debug] = segments();
  pressed(keyword.center());
  const tk::Rect split = rectOf(splitButton());
  pressed({split.left + 20, split.center().dy});
  pressed({split.right - 6, split.center().dy});
  using Raised = std::vector<std::pair<std::u16string, ToastSeverity>>;
  // The text wins over the tool tip and loses its "&". Without a text the tool tip's first line is
  // used, and with neither the title is "ToolItem". The severity follows the kind: push is info,
  // drop-down is warning, check is success.
  EXPECT_EQ(raised, (std::vector<Raised>{{{u"Save", ToastSeverity::info}},
                                         {{u"Run", ToastSeverity::warning}},
                                         {{u"Wrap", ToastSeverity::success}},
                                         {{u"ToolItem", ToastSeverity::info}},
                                         {{u"Open the file", ToastSeverity::info}},
                                         {},
                                         {},
                                         {}}))
      << "the switch and the split button raise none";
  // Eight presses give seven Selections: the last one hits the split button's arrow part, which
  // sends OpenMenu instead.
  EXPECT_EQ(sent({kSelection}).size(), 7u);
}

TEST_F(ToolBarGroups, APressOutsideTheMainToolBarOrWithoutPopUpsRaisesNone) {
  // Pop-ups are on and the overlay is there; only the MainToolbarScope is left out, so its absence
  // alone must keep the toast away.
  sceneAround = [](tk::WidgetPtr scene) { return tk::make<ToastOverlay>(scene); };
  flags(std::nullopt, true);
  showScene(barScene({{.text = "Save"}}));
  tap(itemRect(20).center());
  EXPECT_TRUE(ToastHost::instance().toasts().empty());
  // The Selection proves that the tap did reach the item, so the empty toast list is not due to a
  // miss.
  EXPECT_EQ(sent({kSelection}).size(), 1u);
}

// ---- goldens

class ToolBarGroupLooks : public ToolBarLookTest {};

TEST_P(ToolBarGroupLooks, TheSwitchAndTheSplitButton) {
  std::vector<SceneModel> models = barScene({{.text = "Run"},
                                             {.text = "Keyword", .selection = true},
                                             {.text = "Debug"},
                                             {.style = kSeparator},
                                             {.text = "Create new Test Case"}});
  // A second bar: Debug selected, and a disabled split button.
  SceneModel second{type::kToolBar, 11, {}};
  rect(second.fields, 10, 60, 300, 32);
  // Three refs, so the count is written as 4. The ids from 30 on keep clear of the first bar's 20
  // to 24.
  second.fields.field(5568).varint(4).ref(30).ref(31).ref(32);
  second.fields.field(6208).zigzag(0);
  // Debug stands before Keyword here, so the picture also covers a pair listed the other way
  // round.
  models.push_back(toolItem(30, {.text = "Debug", .selection = true}));
  models.push_back(toolItem(31, {.text = "Keyword"}));
  models.push_back(toolItem(32, {.text = "Create new Test Case", .enabled = false}));
  models.push_back(std::move(second));
  showScene(models);
  settleBlends();
  expectLookGolden("toolbar_groups");
}

KESTREL_IN_EVERY_LOOK(ToolBarGroupLooks);

}  // namespace
}  // namespace kestrel::testing
