// The bar's strips through the loopback host: a scrolling strip that
// overflows (the chevron, the controls in their own place, the selected
// tab revealed), a compressing strip (hidden tabs past its end, shortened
// labels, the chevron behind the last tab), and tabs dragged to reorder.
// Their looks on pixels in every look. Regenerate with
//   KESTREL_UPDATE_GOLDENS=1 ctest -R ctab_bar_test
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrel/src/tabs/ctab_bar.h"
#include "tests/kestrel/src/tabs/ctab_bar_scene.h"

namespace kestrel::testing {
namespace {

// Each test describes its folders in a FolderScene, shows them, sends pointer input and then
// checks both where the tabs are drawn and what the host heard. The order matters: config flags
// are set before showFolders, and markHeard comes before the input whose frames are counted, so
// that frames from the first layout don't mix in. Tabs are looked up by item id, not by place, so
// a rectangle can still be asked for after a drag has moved its tab.
class CTabStripTest : public CTabBarScene {
 protected:
  // n tabs with long names in a folder too narrow for them.
  static FolderScene crowded(size_t n, int64_t width = 300) {
    FolderScene scene;
    for (size_t i = 0; i < n; ++i) scene.tabs.push_back({"Properties " + std::to_string(i)});
    scene.selection = 0;
    scene.width = width;
    scene.height = 120;
    return scene;
  }

  // Starts from a fresh ConfigFlags, so the flags not named here have their default values,
  // whatever a test set before. Call it ahead of showFolders, as the tests below do, so the strip
  // is built with these flags from its first frame.
  static void compressing(bool chevronAfterTabs = false) {
    ConfigFlags flags;
    flags.ctabfolder_tab_scroll = false;
    if (chevronAfterTabs) flags.ctabfolder_chevron_after_tabs = true;
    setConfigFlags(flags);
  }

  // The strip's middle height, in view coordinates.
  double stripMiddle() { return folderRect().top + 16; }

  // A tap at x on the strip; the frames the folder sent on showList.
  size_t showListsAfterTapAt(double x) {
    // Marking here makes the count cover this tap alone: two calls in a row give independent
    // numbers. It also moves the mark of a caller who set one earlier.
    markHeard();
    const tk::Offset at{x, stripMiddle()};
    pointer(tk::PointerEventType::hover, at);
    pointer(tk::PointerEventType::down, at, tk::kPrimaryButton);
    pointer(tk::PointerEventType::up, at, 0);
    settle();
    return heardSince({channel::kCTabFolder2ShowList}).size();
  }

  // Presses a tab, drags it past the threshold and drops it at x.
  void dragTab(int64_t itemId, double x) {
    // The start is read once, before the press, because the tab may move as soon as the drag is
    // under way. The first move of 12 px only starts the drag, and the second carries the tab to x
    // at the same height. Each gets its own frame, so the strip has taken up the drag before the
    // tab is dropped. The caller marks what was heard, not this helper.
    const tk::Offset from = tabRect(itemId).center();
    pointer(tk::PointerEventType::hover, from);
    pointer(tk::PointerEventType::down, from, tk::kPrimaryButton);
    pointer(tk::PointerEventType::move, from + tk::Offset{12, 0}, tk::kPrimaryButton);
    pump();
    pointer(tk::PointerEventType::move, {x, from.dy}, tk::kPrimaryButton);
    pump();
    pointer(tk::PointerEventType::up, {x, from.dy}, 0);
    pump();
  }

  std::vector<VEvent> reorders() {
    std::vector<VEvent> events;
    for (const auto& frame : heardSince({channel::kCTabFolderReorderItems})) events.push_back(eventIn(frame));
    return events;
  }

  // The items in the order their tabs are drawn, left to right.
  std::vector<int64_t> drawnOrder(const FolderScene& scene) {
    std::vector<std::pair<double, int64_t>> at;
    // Pairs sort by their first member, so the left edge decides the order and the id only breaks
    // ties. The scene's own order serves just to list the ids; it doesn't change when a tab is
    // dragged.
    for (size_t i = 0; i < scene.tabs.size(); ++i) at.push_back({tabRect(scene.itemId(i)).left, scene.itemId(i)});
    std::sort(at.begin(), at.end());
    std::vector<int64_t> ids;
    for (const auto& [left, id] : at) ids.push_back(id);
    return ids;
  }
};

// ---- scrolling strips

TEST_F(CTabStripTest, AnOverflowingStripShowsTheChevronAndRevealsTheSelectedTab) {
  FolderScene scene = crowded(8);
  showFolders({scene});
  const tk::Rect folder = folderRect();
  // The chevron takes the last 18 px of the folder, the same 18 the limit for the revealed tab
  // uses below, so 9 px from the right edge is its middle.
  EXPECT_EQ(showListsAfterTapAt(folder.right - 9), 1u) << "the chevron at the strip's right end";

  scene.selection = 7;
  changeFolder(scene);
  settle();
  // In a folder 300 px wide the chevron begins 282 px from the left; the check lets the tab end at
  // 283, one pixel more for rounding.
  const tk::Rect last = tabRect(scene.itemId(7));
  EXPECT_LE(last.right, folder.right - 18 + 1) << "revealed up to the chevron";
  EXPECT_GE(last.left, folder.left);
  EXPECT_LT(tabRect(scene.itemId(0)).right, folder.left) << "scrolled out to the left";

  scene.selection = 0;
  changeFolder(scene);
  settle();
  EXPECT_NEAR(tabRect(scene.itemId(0)).left, folder.left + 6, 1) << "back at the start";
}

TEST_F(CTabStripTest, AnOverflowingStripsHiddenBarLeavesTheTabsLowerEdgeToTheTabs) {
  FolderScene scene = crowded(8);
  showFolders({scene});
  markHeard();
  // Below the tab's content, on the strip's last pixel row: where the bar lies.
  const tk::Offset edge{tabRect(scene.itemId(1)).center().dx, folderRect().top + 31};
  // The strip is 32 px high, so row 31 is its last. Tab 0 is the selected one, so a selection
  // event with index 1 can only come from this press reaching tab 1.
  pointer(tk::PointerEventType::hover, edge);
  pointer(tk::PointerEventType::down, edge, tk::kPrimaryButton);
  pointer(tk::PointerEventType::up, edge, 0);
  settle();
  const auto selected = heardSince({channel::kSelectionSelection});
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(eventIn(selected[0]).index, 1);
}

TEST_F(CTabStripTest, AFolderWithoutEnabledStillAsksForItsList) {
  FolderScene scene = crowded(8);
  scene.enabled.reset();
  showFolders({scene});
  EXPECT_EQ(showListsAfterTapAt(folderRect().right - 9), 1u);
}

TEST_F(CTabStripTest, TheWheelScrollsAnOverflowingStripAndTellsTheHostWhereTheTabsAre) {
  FolderScene scene = crowded(8);
  showFolders({scene});
  const double before = tabRect(scene.itemId(0)).left;
  markHeard();
  const tk::Offset over = tabRect(scene.itemId(1)).center();
  pointer(tk::PointerEventType::hover, over);
  // The 0 is the buttons argument, as in a release, and 40 is the scroll distance. A positive
  // distance moves the tabs left.
  pointer(tk::PointerEventType::scroll, over, 0, 40);
  settle();
  EXPECT_NEAR(tabRect(scene.itemId(0)).left, before - 40, 0.5);
  const auto reports = heardSince({channel::kCTabFolderStripLaidOut});
  ASSERT_FALSE(reports.empty());
  const std::u16string text = eventIn(reports.back()).text.value_or(u"");
  EXPECT_EQ(text.substr(0, 3), u"-40") << "the first tab scrolled out to the left";
}

TEST_F(CTabStripTest, AFittingStripHasNoChevron) {
  FolderScene scene = crowded(2, 600);
  showFolders({scene});
  EXPECT_EQ(showListsAfterTapAt(folderRect().right - 9), 0u);
}

// ---- compressing strips

TEST_F(CTabStripTest, ACompressingStripHidesWhatDoesNotFitAndShowsTheChevron) {
  compressing();
  FolderScene scene = crowded(8);
  scene.selection = 5;
  showFolders({scene});
  const tk::Rect folder = folderRect();
  const tk::Rect selected = tabRect(scene.itemId(5));
  EXPECT_GE(selected.left, folder.left);
  EXPECT_LE(selected.right, folder.right) << "the selected tab is always shown";
  // A hidden tab still has a box and can be measured; it is laid out beyond the point where the
  // chevron begins. The test therefore checks its place, not its absence.
  EXPECT_GT(tabRect(scene.itemId(7)).left, folder.right - 18) << "hidden past the row";
  EXPECT_EQ(showListsAfterTapAt(folder.right - 9), 1u);
}

TEST_F(CTabStripTest, TheChevronFollowsTheLastShownTab) {
  compressing(true);
  FolderScene scene = crowded(3, 600);
  scene.showListPopupSeq = 0;
  scene.tabs[0].text = "One";
  scene.tabs[1].text = "Two";
  scene.tabs[2].text = "Three";
  // Not crowded: the host asks for the chevron itself.
  showFolders({scene});
  changeModel(type::kCTabFolder, scene.id, RecordBytes().boolean(528, true));
  settle();
  // Measured after the change has settled. The second tap goes where the other strips have their
  // chevron, which shows that the chevron has moved and not merely been added.
  const double end = tabRect(scene.itemId(2)).right;
  EXPECT_EQ(showListsAfterTapAt(end + 16), 1u) << "just behind the last tab";
  EXPECT_EQ(showListsAfterTapAt(folderRect().right - 9), 0u) << "not at the strip's end";
}

// ---- dragging

TEST_F(CTabStripTest, ADraggedTabShowsItsNewPlaceAtOnceAndTellsTheHost) {
  FolderScene scene = tabsScene(4);
  scene.selection = 3;
  showFolders({scene});
  markHeard();
  // Tab 0 dropped past the middle of tab 1.
  const tk::Rect second = tabRect(scene.itemId(1));
  dragTab(scene.itemId(0), second.right - 2);
  const auto sent = reorders();
  ASSERT_EQ(sent.size(), 1u);
  // index is the old place and detail the final one, counted with the tab already taken out of the
  // row: dropping tab 0 behind tab 1 gives 1, not 2. The event is read before settle, so the
  // drag's own frames must have sent it.
  EXPECT_EQ(sent[0].index, 0);
  EXPECT_EQ(sent[0].detail, 1);
  settle();
  EXPECT_EQ(drawnOrder(scene),
            (std::vector<int64_t>{scene.itemId(1), scene.itemId(0), scene.itemId(2), scene.itemId(3)}));
  EXPECT_EQ(folder().selectedIndex(), 1) << "a drag selects its tab, which the move carries along";
}

TEST_F(CTabStripTest, ADroppedSelectedTabKeepsItsHighlightInItsNewPlace) {
  FolderScene scene = tabsScene(3);
  scene.selection = 0;
  showFolders({scene});
  markHeard();
  dragTab(scene.itemId(0), tabRect(scene.itemId(2)).right - 2);
  const auto sent = reorders();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].detail, 2);
  settle();
  // The scene still says selection 0 and no new record is sent, so the 2 comes from the folder's
  // own state after the drop.
  EXPECT_EQ(folder().selectedIndex(), 2);
  EXPECT_EQ(drawnOrder(scene).back(), scene.itemId(0)) << "the moved order until the host's items arrive";
}

// ---- looks

constexpr int64_t kLookWidth = 360, kLookFolderHeight = 64, kLookGap = 6;

class CTabStripLooks : public CTabStripTest, public ::testing::WithParamInterface<SceneLook> {
 protected:
  void SetUp() override {
    CTabStripTest::SetUp();
    // Room for exactly two folders: 2 * 64 + 6 = 134 px high. The base SetUp runs first.
    useView({kLookWidth, 2 * kLookFolderHeight + kLookGap});
  }

  // Place 0 gives id 10 at y 0, place 1 gives id 20 at y 70, which ends at 134, the view's lower
  // edge.
  static FolderScene lookFolder(size_t place, std::vector<std::string> texts, int64_t width = kLookWidth) {
    FolderScene scene;
    scene.id = 10 * static_cast<int64_t>(place + 1);
    for (const std::string& text : texts) scene.tabs.push_back({text});
    scene.selection = 0;
    scene.y = static_cast<int64_t>(place) * (kLookFolderHeight + kLookGap);
    scene.width = width;
    scene.height = kLookFolderHeight;
    return scene;
  }
  static FolderScene withMinMax(FolderScene scene) {
    scene.minimized = false;
    scene.maximized = false;
    return scene;
  }
  // Changes a folder that is already on screen, so it has to come after showFolders.
  void showMinMax(const FolderScene& scene) {
    changeModel(type::kCTabFolder, scene.id, RecordBytes().boolean(517, true).boolean(519, true));
  }

  // Settles first, so that pending frames are drawn before the picture is taken. The look's name
  // is part of the file name, which gives each look its own golden; base must differ between
  // tests, or two would share one.
  void expectLookGolden(const std::string& base) {
    settle();
    const std::string name = "ctab_strip_" + base + "_" + GetParam().name();
    expectPngMatchesGolden(headless().readPng(), std::filesystem::path(KESTREL_GOLDEN_DIR) / (name + ".png"), name, 24);
  }
};

TEST_P(CTabStripLooks, ScrollingStrips) {
  ConfigFlags flags;
  flags.ctabfolder_visible_controls = true;
  setConfigFlags(flags);
  // Overflowing, its scroll bar up under the pointer; and one that fits
  // under the floating controls.
  FolderScene crowdedOne = lookFolder(0, {"Properties", "Outline", "Problems", "Console", "Search", "History"});
  crowdedOne.selection = 1;
  FolderScene fitting = lookFolder(1, {"Alpha", "Beta", "Gamma"}, 192);
  showFolders({crowdedOne, fitting}, GetParam());
  showMinMax(crowdedOne);
  showMinMax(fitting);
  settle();
  // Over the fitting folder's controls (the tabs fade under them), then
  // over the crowded strip (its bar shows).
  pointer(tk::PointerEventType::hover, {184, static_cast<double>(fitting.y) + 12});
  settle();
  pointer(tk::PointerEventType::hover, tabRect(crowdedOne.itemId(2)).center());
  expectLookGolden("scrolling");
}

TEST_P(CTabStripLooks, CompressedStrips) {
  compressing(true);
  FolderScene crowdedOne =
      lookFolder(0, {"Properties", "Outline view", "Problems", "Console", "Search results", "History"});
  crowdedOne.selection = 1;
  FolderScene shortened = lookFolder(1, {"Properties of the workbench", "Outline of the document"});
  showFolders({crowdedOne, shortened}, GetParam());
  expectLookGolden("compressed");
}

TEST_P(CTabStripLooks, DropFeedback) {
  FolderScene scene = lookFolder(0, {"Alpha", "Beta", "Gamma", "Delta"});
  showFolders({scene}, GetParam());
  // Tab 0 held over the gap before tab 3.
  const tk::Offset from = tabRect(scene.itemId(0)).center();
  const tk::Rect gamma = tabRect(scene.itemId(2));
  pointer(tk::PointerEventType::hover, from);
  pointer(tk::PointerEventType::down, from, tk::kPrimaryButton);
  pointer(tk::PointerEventType::move, from + tk::Offset{12, 0}, tk::kPrimaryButton);
  pump();
  pointer(tk::PointerEventType::move, {gamma.right + 4, from.dy + 6}, tk::kPrimaryButton);
  pump();
  // Taken while the button is still down, since the release would drop the tab and end the
  // feedback.
  expectLookGolden("drop");
  pointer(tk::PointerEventType::up, {gamma.right + 4, from.dy + 6}, 0);
}

TEST_P(CTabStripLooks, ViewStackHeader) {
  FolderScene scene = lookFolder(0, {"Outline", "Problems"}, 240);
  scene.tabs[0].showClose = true;
  showFolders({scene}, GetParam());
  RecordBytes rails;
  ints(rails, rails::kPlaces, {scene.id, 0});
  sendRails(rails);
  showMinMax(scene);
  // The middle of the 240 px wide folder, at half the strip's height.
  pointer(tk::PointerEventType::hover, {120, static_cast<double>(scene.y) + 16});
  expectLookGolden("view_stack");
}

// Runs each look test once per entry of everyLook(). The look's name becomes the test's suffix, so
// it must be unique and made of letters, digits and underscores, as googletest requires.
INSTANTIATE_TEST_SUITE_P(Looks, CTabStripLooks, ::testing::ValuesIn(everyLook()),
                         [](const auto& info) { return info.param.name(); });

}  // namespace
}  // namespace kestrel::testing
