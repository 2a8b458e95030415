// The tab bar through the loopback host: shown entries of single folders and
// view stacks, hover (never while a button is held) and its 250 ms fade, the
// cut to the host's tab height, the pills' insets and accent; the pending
// reorder's arithmetic and each tab's classic sides as tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/tabs/ctab_bar.h"
#include "kestrel/src/tabs/ctab_tab.h"
#include "kestrel/src/theme/records/theme_record.h"
#include "tests/kestrel/src/tabs/ctab_bar_scene.h"

namespace kestrel::testing {
namespace {

// ---------------------------------------------------------------- tables

std::vector<CTabItem> itemsWithIds(const std::vector<int64_t>& ids) {
  std::vector<CTabItem> items;
  for (const int64_t id : ids) {
    // Every call makes new item objects, so two lists built from the same ids share no pointers.
    // Whatever treats such lists as equal has to go by the ids.
    auto item = std::make_shared<VCTabItem>();
    item->id = id;
    items.push_back({false, nullptr, item, false});
  }
  return items;
}

std::vector<int64_t> idsOf(const std::vector<CTabItem>& items) {
  std::vector<int64_t> ids;
  for (const CTabItem& item : items) ids.push_back(item.item->id);
  return ids;
}

// selected and effective are the selected index before and after the move. from and to are tab
// indices, where to is the place the tab has once it has moved, not a gap between tabs.
struct MoveCase {
  int64_t selected, from, to, effective;
  std::vector<int64_t> shown;  // of items 0..4
};

// The selection stays on the same item while the entries shift. In the first case tab 1 goes to
// place 4, the order becomes 0, 2, 3, 4, 1, and item 3, selected at index 3, is now at index 2.
// Moving 4 to 1 shifts the other way, so index 2 becomes 3. An index outside the moved span stays
// as it is, as 4 does for 1 to 3.
TEST(PendingReorder, MovesTheEntriesAndTheSelectedIndexAlong) {
  const std::vector<MoveCase> cases{
      {3, 1, 4, 2, {0, 2, 3, 4, 1}},
      {2, 4, 1, 3, {0, 4, 1, 2, 3}},
      {1, 1, 4, 4, {0, 2, 3, 4, 1}},
      {0, 1, 4, 0, {0, 2, 3, 4, 1}},
      {4, 1, 3, 4, {0, 2, 3, 1, 4}},
      {3, 0, 1, 3, {1, 0, 2, 3, 4}},
      // Out of range: the entries stay, the index still follows the rule.
      {3, 1, 7, 2, {0, 1, 2, 3, 4}},
      {2, 9, 1, 3, {0, 1, 2, 3, 4}},
  };
  // Ids equal the starting indices, so a row's shown list reads directly as which old place stands
  // where. For the in-range rows, effective is the position of the selected number in that list.
  const std::vector<CTabItem> items = itemsWithIds({0, 1, 2, 3, 4});
  for (const MoveCase& c : cases) {
    const auto move = PendingReorder::of(c.from, c.to, items);
    EXPECT_EQ(effectiveSelectedIndex(c.selected, move), c.effective) << c.from << " -> " << c.to;
    EXPECT_EQ(idsOf(applyPendingReorder(items, move)), c.shown) << c.from << " -> " << c.to;
  }
  // Without a pending move both functions hand back their input, so callers need no branch of
  // their own.
  EXPECT_EQ(effectiveSelectedIndex(3, std::nullopt), 3);
  EXPECT_EQ(idsOf(applyPendingReorder(items, std::nullopt)), (std::vector<int64_t>{0, 1, 2, 3, 4}));
}

TEST(PendingReorder, LastsUntilTheHostSendsAnotherItemList) {
  // The move remembers the list it was made against. The lists checked below are built afresh, so
  // the match rests on the ids and their order, not on the item objects, and a rebuild with equal
  // ids keeps the move alive.
  const auto move = PendingReorder::of(0, 2, itemsWithIds({11, 12, 13}));
  EXPECT_TRUE(move.madeAgainst(itemsWithIds({11, 12, 13}))) << "a build that only carries the new selection";
  EXPECT_FALSE(move.madeAgainst(itemsWithIds({12, 13, 11}))) << "the host's reordered list";
  EXPECT_FALSE(move.madeAgainst(itemsWithIds({11, 12, 13, 14}))) << "a tab added";
  EXPECT_FALSE(move.madeAgainst(itemsWithIds({11, 13}))) << "a tab closed";
}

// Of the four updates two change the value: none to 2, and 2 to none. The repeats must not reach
// the listener, as pointer events can report the same tab many times over.
TEST(HoverTracker, TellsOnlyOfRealChanges) {
  HoverTracker<int64_t> tracker;
  int told = 0;
  tracker.hovered.addListener([&] { ++told; });
  tracker.update(2);
  tracker.update(2);
  tracker.update(std::nullopt);
  tracker.update(std::nullopt);
  EXPECT_EQ(told, 2);
  EXPECT_EQ(tracker.hovered.value(), std::nullopt);
}

// The flags are the arguments of tabSides, except that outline stands for whether an outline side
// is passed at all. The sides string is written for tabs at the top; the expectation for bottom
// tabs is derived from it.
struct SidesCase {
  const char* name;
  bool selected, enabled, highlightOn, outline;
  // top, right, bottom, left of top tabs; 'n' none, 'h' hairline, 'b' bar,
  // 'l' highlight line, 'o' outline.
  std::string sides;
};

// The outline replaces sides by state. A selected tab takes it left and right, and on top unless
// the highlight line is there, while its bottom stays the bar. An unselected tab takes it only at
// the bottom. A disabled selected tab has the unselected sides without an outline, but the full
// selected outline with one.
TEST(TabSides, ByStateWithAndWithoutTheFolderOutline) {
  // The four sides differ in colour, so a side that lands in the wrong place fails the comparison
  // instead of passing by chance.
  const tk::BorderSide bar{0xFF0000AA, 1}, hairline{0xFF00AA00, 0}, line{0xFFAA0000, 2}, outline{0xFF555555, 1};
  const TabSideParts parts{bar, hairline, line};
  const auto side = [&](char c) {
    switch (c) {
      case 'h': return hairline;
      case 'b': return bar;
      case 'l': return line;
      case 'o': return outline;
      default: return tk::BorderSide{tk::colors::black, 0, tk::BorderStyle::none};
    }
  };
  const std::vector<SidesCase> cases{
      {"selected, highlighting", true, true, true, false, "lhbh"},
      {"selected", true, true, false, false, "nhbh"},
      {"selected, disabled", true, false, true, false, "nhhn"},
      {"unselected", false, true, true, false, "nhhn"},
      {"outlined selected, highlighting", true, true, true, true, "lobo"},
      {"outlined selected", true, true, false, true, "oobo"},
      {"outlined selected, disabled", true, false, true, true, "oobo"},
      {"outlined unselected", false, true, true, true, "nhon"},
  };
  for (const SidesCase& c : cases) {
    const std::optional<tk::BorderSide> o = c.outline ? std::optional(outline) : std::nullopt;
    const tk::Border top = tabSides(c.selected, c.enabled, c.highlightOn, false, o, parts);
    EXPECT_EQ(top, (tk::Border{side(c.sides[0]), side(c.sides[1]), side(c.sides[2]), side(c.sides[3])})) << c.name;
    const tk::Border bottom = tabSides(c.selected, c.enabled, c.highlightOn, true, o, parts);
    // Bottom tabs are the same border turned over: top and bottom change places, right and left
    // stay. For "lhbh" the highlight line is then at the bottom and the bar at the top, again next
    // to the body.
    EXPECT_EQ(bottom, (tk::Border{top.bottom, top.right, top.top, top.left})) << c.name << ", bottom tabs";
  }
}

// ---------------------------------------------------------------- through the host

// The image record of a PNG whose signature is broken: bytes no decoder takes.
RecordBytes undecodable(RecordBytes image) {
  const std::vector<uint8_t> signature{0x89, 'P', 'N', 'G'};
  const auto at = std::search(image.out.begin(), image.out.end(), signature.begin(), signature.end());
  // One byte is overwritten in place, so the record keeps its length and still parses; just the
  // image data in it is spoiled. A record without the signature comes back unchanged.
  if (at != image.out.end()) *at = 0;
  return image;
}

// Reads the bar back from layout, pixels and the element tree, so the tests judge what is shown
// and not the state behind it. The helpers need a scene already on show, and a settled one where
// colours are compared.
class CTabBarTest : public CTabBarScene {
 protected:
  // The shown tabs' item ids, left to right.
  std::vector<int64_t> shownTabs(const FolderScene& scene) {
    std::vector<std::pair<double, int64_t>> shown;
    for (size_t i = 0; i < scene.tabs.size(); ++i) {
      const tk::Rect box = tabRect(scene.itemId(i));
      // A tab that is not shown has a box of no width, which is how single folders and view stacks
      // are told from full strips.
      if (box.width() > 0) shown.push_back({box.left, scene.itemId(i)});
    }
    // Pairs sort by the left edge first, so the ids come out in visual order even where that
    // differs from the order of the scene's tabs.
    std::sort(shown.begin(), shown.end());
    std::vector<int64_t> ids;
    for (const auto& [left, id] : shown) ids.push_back(id);
    return ids;
  }

  // The colour halfway between a tab's content and its left edge: its ground.
  tk::Color groundOf(int64_t itemId) {
    const tk::Rect box = tabRect(itemId);
    return pixel(static_cast<int>(box.left) - 3, static_cast<int>(box.center().dy));
  }

  // The built tab of each item, none for one not shown.
  std::vector<tk::WidgetPtr> builtTabs(const FolderScene& scene) {
    std::vector<tk::WidgetPtr> tabs(scene.tabs.size());
    // Returning true keeps the walk going, so it covers the whole tree. A tab is known by two
    // things together: a repaint boundary whose key is the item's id. Other widgets with an
    // integer key are passed over.
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      const auto* key = dynamic_cast<const tk::ValueKey<int64_t>*>(e.widget().key().get());
      if (key == nullptr || dynamic_cast<const tk::RepaintBoundary*>(&e.widget()) == nullptr) return true;
      for (size_t i = 0; i < scene.tabs.size(); ++i)
        if (key->value() == scene.itemId(i)) tabs[i] = e.widgetPtr();
      return true;
    });
    return tabs;
  }

  std::vector<VEvent> selections() {
    std::vector<VEvent> events;
    for (const auto& frame : folderEvents({channel::kSelectionSelection})) events.push_back(eventIn(frame));
    return events;
  }
};

// All four tabs show first, then the change narrows the strip to the selected one. Tapping that
// tab must still send a selection, although it is selected already.
TEST_F(CTabBarTest, ASingleFolderShowsItsSelectedTabAndSelectsItAgain) {
  FolderScene scene = tabsScene(4);
  scene.selection = 2;
  showFolders({scene});
  EXPECT_EQ(shownTabs(scene).size(), 4u);
  changeModel(type::kCTabFolder, scene.id, RecordBytes().boolean(530, true));
  ASSERT_EQ(shownTabs(scene), (std::vector<int64_t>{scene.itemId(2)}));
  EXPECT_NEAR(tabRect(scene.itemId(2)).left, folderRect().left + 6, 1) << "first in the strip";
  // Marks the point from which events count, so that the single event expected below comes from
  // the tap.
  markHeard();
  tapTab(scene.itemId(2));
  const auto events = selections();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].index, 2) << "the folder's selected index, not its place 0";
}

// Moving the selection from tab 0 to tab 1 changes the looks of those two. Tabs 2 to 4 must keep
// the very same widget object, which shows that they were not built again.
TEST_F(CTabBarTest, ASelectionChangeBuildsOnlyTheTabsItTouches) {
  FolderScene scene = tabsScene(5);
  scene.selection = 0;
  showFolders({scene});
  const std::vector<tk::WidgetPtr> before = builtTabs(scene);
  tapTab(scene.itemId(1));
  settle();
  const std::vector<tk::WidgetPtr> after = builtTabs(scene);
  ASSERT_EQ(after.size(), 5u);
  for (size_t i = 0; i < after.size(); ++i) {
    ASSERT_TRUE(after[i]) << i;
    // The comparison works both ways: tabs 0 and 1 must have new widgets, and the rest must have
    // their old ones.
    EXPECT_EQ(before[i] == after[i], i >= 2) << "tab " << i;
  }
}

// The places record names this folder, and from then on it shows just its selected tab. Tab 1
// moves left because tab 0 before it gives up its width.
TEST_F(CTabBarTest, AViewStackShowsOnlyItsSelectedTab) {
  FolderScene scene = tabsScene(3);
  scene.selection = 1;
  showFolders({scene});
  const double secondLeft = tabRect(scene.itemId(1)).left;
  RecordBytes rails;
  ints(rails, rails::kPlaces, {scene.id, 0});
  sendRails(rails);
  pump();
  ASSERT_EQ(shownTabs(scene), (std::vector<int64_t>{scene.itemId(1)}));
  EXPECT_LT(tabRect(scene.itemId(1)).left, secondLeft) << "the others take no room";
}

// The press starts on the folder's body, so the pointer comes over the tab with the button already
// down. After the release the same tab must take the hover look, which proves that the held button
// was what kept it away.
TEST_F(CTabBarTest, NoTabTakesTheHoverLookWhileAButtonIsHeld) {
  classicTabs();
  showFolders({tabsScene(3)});
  const FolderScene scene = tabsScene(3);
  // Taken before the pointer enters, as the reference both later comparisons need.
  const tk::Color rest = groundOf(scene.itemId(2));
  const tk::Offset body = folderRect().center();
  pointer(tk::PointerEventType::hover, body);
  pointer(tk::PointerEventType::down, body, tk::kPrimaryButton);
  pointer(tk::PointerEventType::move, tabRect(scene.itemId(2)).center(), tk::kPrimaryButton);
  settle();
  EXPECT_EQ(groundOf(scene.itemId(2)), rest) << "held";
  pointer(tk::PointerEventType::up, tabRect(scene.itemId(2)).center(), 0);
  // A hover one pixel further on gives the tab a pointer event without a button after the release.
  pointer(tk::PointerEventType::hover, tabRect(scene.itemId(2)).center() + tk::Offset{1, 0});
  settle();
  EXPECT_NE(groundOf(scene.itemId(2)), rest) << "released";
}

// Samples the ground at the start, at half time and at the end of the fade, then once more later
// to show that it had really finished.
TEST_F(CTabBarTest, AHoveredTabFadesToItsGroundIn250Ms) {
  classicTabs();
  const FolderScene scene = tabsScene(3);
  showFolders({scene});
  const tk::Color rest = groundOf(scene.itemId(1));
  pointer(tk::PointerEventType::hover, tabRect(scene.itemId(1)).center());
  // settle() would run the fade to its end. This gives the animation its start time and lets at
  // most 1 ms pass, so the first sample still reads as the resting colour.
  startAnimations();
  // The low byte of the colour is enough: one number that moves from the resting value to the
  // hovered one.
  const auto channel = [](tk::Color c) { return static_cast<int>(c & 0xFF); };
  std::vector<int> steps{channel(groundOf(scene.itemId(1)))};
  for (int ms : {125, 125}) {
    advanceMs(ms);
    pump();
    steps.push_back(channel(groundOf(scene.itemId(1))));
  }
  const int hovered = steps.back();
  ASSERT_NE(hovered, channel(rest));
  EXPECT_EQ(steps[0], channel(rest)) << "starts at rest";
  EXPECT_GT(std::abs(steps[1] - channel(rest)), 0) << "moving at 125 ms";
  EXPECT_GT(std::abs(steps[1] - hovered), 0) << "not there at 125 ms";
  // If the fade were longer than 250 ms, the value would still move in these extra 100 ms and
  // differ from the last step.
  advanceMs(100);
  pump();
  EXPECT_EQ(channel(groundOf(scene.itemId(1))), hovered) << "there at 250 ms";
  pointer(tk::PointerEventType::hover, folderRect().center());
  settle();
  EXPECT_EQ(groundOf(scene.itemId(1)), rest) << "back after the exit";
}

// Each image must reach the folder's model, but only one that decodes may be painted. Otherwise
// the selected tab keeps its ordinary ground.
TEST_F(CTabBarTest, TheSelectionImageIsOnlyWhatTheImageServiceDecodes) {
  constexpr uint32_t kRed = 0xFFFF0000;
  std::vector<uint8_t> red;
  for (int i = 0; i < 16 * 16; ++i) red.insert(red.end(), {0xFF, 0x00, 0x00, 0xFF});
  const std::vector<uint8_t> png = tk::encodePng(16, 16, red);
  // The file holds a valid PNG of the same red, so if the path were read, the tab would turn red.
  // A missing file would prove nothing.
  const auto onDisk = std::filesystem::temp_directory_path() / "ctab_bar_selection.png";
  std::ofstream(onDisk, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  struct Case {
    const char* name;
    RecordBytes image;
    bool shown;
  };
  std::vector<Case> cases;
  cases.push_back({"decoded bytes", pngImage(16, 16, red), true});
  cases.push_back({"a file path alone", RecordBytes().field(2752).string(onDisk.string()), false});
  cases.push_back({"bytes that do not decode", undecodable(pngImage(16, 16, red)), false});
  classicTabs();
  FolderScene scene = tabsScene(2);
  showFolders({scene});
  const tk::Color ground = groundOf(scene.itemId(0));
  int64_t imageId = 70;
  for (const Case& c : cases) {
    // The image goes with the change that names it, as the host sends both.
    const int64_t version = modelAt(type::kCTabFolder, scene.id)->version + 1;
    // A new id for each case, 71 to 73, keeps an image shown earlier from standing in for the next
    // one.
    ++imageId;
    WireMessage message;
    message.image(imageId, c.image)
        .change(type::kCTabFolder, scene.id, static_cast<uint64_t>(version), 1, RecordBytes().field(526).ref(imageId));
    host.send(testhost::frameOn(VRegistry::kWireChannel, message.bytes()));
    ASSERT_TRUE(waitFor([&] { return modelAt(type::kCTabFolder, scene.id)->version >= version; })) << c.name;
    // Checked apart from the pixels: without it a change that never brought the image would pass
    // as an image that was not painted.
    ASSERT_TRUE(std::static_pointer_cast<VCTabFolder>(modelAt(type::kCTabFolder, scene.id))->selectionBgImage)
        << c.name << ": held";
    settle();
    const tk::Color selected = groundOf(scene.itemId(0));
    EXPECT_EQ(near(selected, kRed, 8), c.shown) << c.name << std::hex << " " << selected;
    // The ground was taken before any image came, so the second case also shows that the red of
    // the first has gone.
    EXPECT_EQ(selected == ground, !c.shown) << c.name;
    EXPECT_FALSE(near(groundOf(scene.itemId(1)), kRed, 8)) << c.name << ": only on the selected tab";
  }
}

// The uncut strip is 32 high with its content centred at 16. A height of 24 cuts 8, and half of
// that moves the centre to 12; a height of 40 moves it the other way, to 20. At the bottom the
// same numbers count from the folder's lower edge.
TEST_F(CTabBarTest, ACutStripMovesTheContentHalfTheCutAwayFromTheBody) {
  struct Case {
    std::optional<int64_t> tabHeight;
    std::optional<int64_t> position;
    double centre;  // of the content, from the shown strip's outer edge
  };
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt, 16},  {24, std::nullopt, 12}, {40, std::nullopt, 20}, {24, tabs::kBottom, 12},
      {std::nullopt, tabs::kBottom, 16},
  };
  FolderScene scene = tabsScene(2);
  showFolders({scene});
  for (const Case& c : cases) {
    scene.tabHeight = c.tabHeight;
    scene.tabPosition = c.position;
    changeFolder(scene);
    const tk::Rect folder = folderRect(), tab = tabRect(scene.itemId(1));
    // A set position counts as bottom here, which holds because kBottom is the one value the cases
    // use.
    const double centre = c.position ? folder.bottom - tab.center().dy : tab.center().dy - folder.top;
    EXPECT_NEAR(centre, c.centre, 0.5) << c.tabHeight.value_or(-1) << (c.position ? " bottom" : " top");
  }
}

// The inset is 4 less half the cut, rounded down: a cut of 3 leaves 2.5 and so 2, a cut of 6
// leaves 1. It has to hold above and below the pill alike.
TEST_F(CTabBarTest, PillsKeepTheirInsetInACutStrip) {
  struct Case {
    int64_t cut, inset;
  };
  const std::vector<Case> cases{{0, 4}, {1, 3}, {2, 3}, {3, 2}, {4, 2}, {6, 1}};
  FolderScene scene = tabsScene(2);
  showFolders({scene});
  const tk::Color ground = pixel(static_cast<int>(folderRect().right) - 4, 8);
  for (const Case& c : cases) {
    scene.tabHeight = 32 - c.cut;
    changeFolder(scene);
    settle();
    const int x = static_cast<int>(tabRect(scene.itemId(0)).center().dx);
    const int shown = static_cast<int>(32 - c.cut);
    // Counts ground rows from y 0 down to the first row of the pill, which relies on the folder
    // starting at the top of the view.
    int top = 0;
    while (top < shown && near(pixel(x, top), ground, 4)) ++top;
    EXPECT_EQ(top, c.inset) << "cut " << c.cut;
    // The strip's last row is its line, and the inset below the pill includes it. With a cut of 4,
    // shown is 28 and the inset 2, so the pill ends at row 25, row 26 is ground and row 27 the
    // line.
    const int pillBottom = shown - 1 - c.inset;
    EXPECT_FALSE(near(pixel(x, pillBottom), ground, 4)) << "cut " << c.cut;
    // Under the pill: the strip's ground, then its line towards the body.
    for (int y = pillBottom + 1; y < shown - 1; ++y) EXPECT_TRUE(near(pixel(x, y), ground, 4)) << "cut " << c.cut;
  }
}

// The accent is lost in one combination: highlighting switched on and the folder not the active
// one. Unset flags keep it, and so does an inactive folder whose highlighting is off.
TEST_F(CTabBarTest, TheSelectedPillIsAccentedUnlessAnInactiveFolderHighlights) {
  struct Case {
    std::optional<bool> highlightEnabled, active;
    bool accented;
  };
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt, true}, {true, true, true}, {true, false, false}, {false, false, true}};
  FolderScene scene = tabsScene(2);
  showFolders({scene});
  const ThemeData theme = barTheme({});
  const tk::Color surface = theme.scheme.surface();
  for (const Case& c : cases) {
    scene.highlightEnabled = c.highlightEnabled;
    scene.highlightActive = c.active;
    changeFolder(scene);
    settle();
    const int x = static_cast<int>(tabRect(scene.itemId(0)).center().dx);
    const tk::Color ink = c.accented ? theme.scheme.primary() : theme.scheme.onSurface();
    const tk::Color fill = tk::colorWithOpacity(ink, c.accented ? 0.16 : 0.08);
    const tk::Color border = tk::colorWithOpacity(ink, c.accented ? 0.45 : 0.22);
    // Row 4 is the first row of an uncut pill, so it shows the border. Both colours are
    // translucent, hence the order: the fill over the surface, then the border over that.
    EXPECT_TRUE(near(pixel(x, 4), theme_record::over(border, theme_record::over(fill, surface)), 6))
        << std::hex << pixel(x, 4) << " highlight " << c.highlightEnabled.value_or(false);
  }
}

}  // namespace
}  // namespace kestrel::testing

namespace kestrel::testing {
namespace {

// The pill follows a tap to another tab, drawn there hovered (the pointer
// stays on it) and gone from the tab it left.
TEST_F(CTabBarTest, ThePillMovesToTheTappedTab) {
  FolderScene scene = tabsScene(3);
  scene.selection = 0;
  showFolders({scene});
  const ThemeData theme = barTheme({});
  const tk::Color surface = theme.scheme.surface(), primary = theme.scheme.primary();
  tapTab(scene.itemId(1));
  settle();
  // Samples the pill's border row at the middle of a tab, where a tab without a pill shows the
  // strip's surface.
  const auto at = [&](size_t i) { return pixel(static_cast<int>(tabRect(scene.itemId(i)).center().dx), 4); };
  // The hovered pill has a stronger fill, 0.26 instead of the 0.16 at rest, under the same border.
  const tk::Color hoveredBorder = theme_record::over(tk::colorWithOpacity(primary, 0.45),
                                                     theme_record::over(tk::colorWithOpacity(primary, 0.26), surface));
  EXPECT_TRUE(near(at(1), hoveredBorder, 6)) << std::hex << at(1);
  EXPECT_TRUE(near(at(0), surface, 6)) << std::hex << at(0);
}

}  // namespace
}  // namespace kestrel::testing
