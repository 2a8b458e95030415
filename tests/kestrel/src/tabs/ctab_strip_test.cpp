// The bar's strips through the loopback host: a scrolling strip that
// overflows (the chevron, the controls in their own place, the selected
// tab revealed), a compressing strip (hidden tabs past its end, shortened
// labels, the chevron behind the last tab), and tabs dragged to reorder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel/src/tabs/ctab_bar.h"
#include "tests/kestrel/src/tabs/ctab_bar_scene.h"

namespace kestrel::testing {
namespace {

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
  EXPECT_EQ(showListsAfterTapAt(folder.right - 9), 1u) << "the chevron at the strip's right end";

  scene.selection = 7;
  changeFolder(scene);
  settle();
  const tk::Rect last = tabRect(scene.itemId(7));
  EXPECT_LE(last.right, folder.right - 18 + 1) << "revealed up to the chevron";
  EXPECT_GE(last.left, folder.left);
  EXPECT_LT(tabRect(scene.itemId(0)).right, folder.left) << "scrolled out to the left";

  scene.selection = 0;
  changeFolder(scene);
  settle();
  EXPECT_NEAR(tabRect(scene.itemId(0)).left, folder.left + 6, 1) << "back at the start";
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
  EXPECT_EQ(folder().selectedIndex(), 2);
  EXPECT_EQ(drawnOrder(scene).back(), scene.itemId(0)) << "the moved order until the host's items arrive";
}

}  // namespace
}  // namespace kestrel::testing
