// The CTabFolder through the loopback host: the local pick and the host's
// echoes, the events and their gate, the chevron's list, the "activation"
// operation, item watching and held draws; the body's strip, outline,
// pages, loose children, pointer tracking and rail drop box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/hover_arbiter.h"
#include "kestrel/src/tabs/ctab_bar.h"
#include "kestrel/src/test_channels/test_harness.h"
#include "kestrel/src/theme/records/ctabfolder_theme_extension.h"
#include "tests/kestrel/src/tabs/tabs_fixture.h"
#include "toolkit/rendering/paragraph.h"

namespace kestrel::testing {
namespace {

// Drives a mounted folder the way the host does and checks what comes back. A FolderScene
// describes the folder, sendFolder mounts it, and changeFolder, changeItem or changeModel alter it
// afterwards. Results are read from the folder's state, from the frames heard since markHeard, or
// from laid-out boxes and pixels, so markHeard has to come right before the action under test.
// Many tests call the callbacks in the tab bar's config directly instead of playing the gesture,
// which checks the folder's side of the strip alone.
constexpr int64_t kFolder = 10;

// The helpers search the element tree anew at each call, because a rebuild replaces the widgets; a
// bar or box fetched before a change may describe the old build.
class CTabFolderTest : public TabsHostTest {
 protected:
  void TearDown() override {
    // Reads the flags from an empty record, so a border flag set by useSwtBorder does not carry
    // over into the next test.
    applyConfigFlags(ConfigFlags::read(testhost::Record().bytes()));
    TabsHostTest::TearDown();
  }

  // The tab bar of the folder's last build; none without a strip.
  const CTabBar* bar() {
    const CTabBar* found = nullptr;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      // Keeps the first bar met. The visitor then returns false, since one strip is all a test
      // looks at.
      if (found == nullptr) found = dynamic_cast<const CTabBar*>(e.widgetPtr().get());
      return found == nullptr;
    });
    return found;
  }
  tk::Rect barRect() {
    tk::Rect rect;
    // Kept apart from the rect, so that the search ends at the first bar even if that bar has no
    // render box and the rect stays empty.
    bool seen = false;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (seen || dynamic_cast<const CTabBar*>(e.widgetPtr().get()) == nullptr) return !seen;
      seen = true;
      if (const auto* box = dynamic_cast<const tk::RenderBox*>(e.renderObject())) {
        // Maps the box's own origin through the transform to the root, which gives view
        // coordinates that can be compared with folderRect and fed to the pointer.
        const tk::Offset at = box->getTransformTo(nullptr).mapPoint({0, 0});
        rect = tk::Rect::fromLTWH(at.dx, at.dy, box->size().width, box->size().height);
      }
      return false;
    });
    return rect;
  }
  // What the folder's last build made: a new one at every rebuild.
  tk::WidgetPtr built() { return folder().keptRebuild()->content; }
  // Gives an empty rect when nothing with this id is mounted, so a missing widget shows up as a
  // failed comparison and not as a crash.
  tk::Rect stateRect(int64_t id) {
    const auto states = statesOf<WidgetSwtState>(id);
    return states.empty() ? tk::Rect{} : boxOf(*states.front());
  }

  // Texts shown outside the tab bar (the chevron's list), by text.
  std::vector<tk::Rect> listed(const std::string& text) {
    // Widens character by character, which is right for plain ASCII texts such as "Tab 0" only.
    const std::u16string wanted(text.begin(), text.end());
    std::vector<tk::Rect> found;
    std::function<void(tk::Element&, bool)> walk = [&](tk::Element& e, bool inBar) {
      // The flag is passed by value: everything below a tab bar inherits it, while the bar's
      // siblings are still searched. Without it the tab's own title in the strip would count as a
      // list entry.
      inBar = inBar || dynamic_cast<const CTabBar*>(e.widgetPtr().get()) != nullptr;
      // A paragraph that has not been laid out has no size to read, so it is passed over.
      if (auto* p = dynamic_cast<tk::RenderParagraph*>(e.renderObject()); p && !inBar && p->hasSize()) {
        if (p->textPainter().text()->toPlainText() == wanted) {
          const tk::Offset at = p->getTransformTo(nullptr).mapPoint({0, 0});
          found.push_back(tk::Rect::fromLTWH(at.dx, at.dy, p->size().width, p->size().height));
        }
      }
      e.visitChildren([&](tk::Element& child) { walk(child, inBar); });
    };
    walk(view_->rootElement(), false);
    return found;
  }

  // The folder's own facts in the test harness's answer to a query of it.
  TaggedValue harnessFacts(int64_t id) {
    // Counts the answers already heard, so that a second query in the same test waits for its own
    // answer and does not read the earlier one.
    const size_t before = frames({test_harness::kQueryResponse}).size();
    host.send(testhost::frameOn(test_harness::kQuery, testhost::tagged(TaggedMap{{"queryId", id}, {"targetId", id}})));
    const auto answers = awaitFrames({test_harness::kQueryResponse}, before + 1);
    // A missing answer gives an empty value, which the caller notices because it is not a map.
    if (answers.size() <= before) return {};
    const TaggedValue answer = TaggedValues::decode(answers.back().body);
    const TaggedValue* render = answer.find("render");
    const TaggedValue* facts = render != nullptr && render->isMap() ? render->find("facts") : nullptr;
    return facts != nullptr ? *facts : TaggedValue();
  }

  void useSwtBorder(bool on) { applyConfigFlags(ConfigFlags::read(testhost::Record().boolean(1124, on).bytes())); }

  // The rails dock the folder; a drop may target it.
  void dockFolder(bool dropping = false) {
    RecordBytes r;
    ints(r, rails::kPlaces, {kFolder, 0});
    refs(r, rails::kStacks, {kFolder});
    // The drop is written only when asked for, so a later dockFolder() without it sends rails that
    // have no drop and thereby ends the one before.
    if (dropping) ints(r, rails::kDrop, {kFolder, 0});
    sendRails(r);
    pump();
  }

  std::vector<VEvent> events(const std::set<int64_t>& channels) {
    std::vector<VEvent> out;
    // Decodes in the order heard, so the tests can check a sequence by index.
    for (const auto& f : heardSince(channels)) out.push_back(eventIn(f));
    return out;
  }
};

// ---- selection

TEST_F(CTabFolderTest, AnOldEchoAfterALocalPickRestoresThePickAndItsOwnEchoClearsIt) {
  // The folder holds its local pick until the host repeats it. The host still says 0 after the
  // pick of 2, so 2 is kept and written back into the state; once the host says 2 the wait is
  // over, and its next value, 1, is taken.
  FolderScene scene = tabsScene(3);
  scene.selection = 0;
  sendFolder(scene);
  markHeard();
  tapTab(scene.itemId(2));
  const auto picks = events({channel::kSelectionSelection});
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0].index, 2);
  EXPECT_EQ(picks[0].detail, 0);
  EXPECT_EQ(folder().selectedIndex(), 2);

  changeFolder(scene);  // still selection 0: an echo from before the pick
  EXPECT_EQ(folder().selectedIndex(), 2);
  EXPECT_EQ(folder().state().selection, 2) << "the pick written back";

  // The matching echo has to come before the 1. If the folder were still waiting, the 1 would be
  // treated like the old 0 and the index would stay at 2.
  scene.selection = 2;
  changeFolder(scene);
  scene.selection = 1;
  changeFolder(scene);
  EXPECT_EQ(folder().selectedIndex(), 1) << "the pick's echo ended the wait";
}

TEST_F(CTabFolderTest, TheHostsSelectionOutsideTheItemsKeepsOrClampsTheIndex) {
  struct Case {
    size_t tabsBefore;
    int64_t before;
    size_t tabsAfter;
    std::optional<int64_t> after;
    int64_t expected;
  };
  // Traced in order: 5 is past three tabs, so index 1 stays; index 4 is gone once five tabs become
  // three, so it clamps to the last, 2; -1 and an absent selection both give 0; 2 is a valid index
  // and is taken as it is.
  const std::vector<Case> cases{
      {3, 1, 3, 5, 1}, {5, 4, 3, 5, 2}, {3, 2, 3, -1, 0}, {3, 1, 3, std::nullopt, 0}, {3, 1, 3, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.tabsBefore << " tabs at " << c.before << ", then " << c.tabsAfter);
    FolderScene scene = tabsScene(c.tabsBefore);
    scene.selection = c.before;
    sendFolder(scene);
    ASSERT_EQ(folder().selectedIndex(), c.before);
    // Removes tabs from the end, in the same change that carries the new selection, so the folder
    // has to judge the old index against the new count.
    scene.tabs.resize(c.tabsAfter);
    scene.selection = c.after;
    changeFolder(scene);
    EXPECT_EQ(folder().selectedIndex(), c.expected);
  }
}

// ---- events and their gate

TEST_F(CTabFolderTest, WithEnabledAbsentOnlyTheDropReachesTheHost) {
  // With the field absent the callbacks still run but send nothing to the host. The drop is the
  // exception: it is addressed to the drop target, id 77, and not to the folder.
  FolderScene scene = tabsScene(4);
  scene.enabled.reset();
  scene.selection = 0;
  scene.dropTargetId = 77;
  sendFolder(scene);
  markHeard();
  tapTab(scene.itemId(2));
  ASSERT_NE(bar(), nullptr);
  const CTabBar::Config& config = bar()->config();
  config.onTabClose((*config.items)[1].item);
  config.onTabReorder(0, 3);
  config.onMinimize();
  config.onMaximize();
  config.onTabDragStarted(1);
  // The fractions make the rounding visible: 10.5 becomes 11 and -3.5 becomes -4, where rounding
  // halves upwards would give -3.
  config.onTabDrop(2, scene.itemId(1), {10.5, -3.5});
  // Listens on every channel the calls above could use, Restore included, so that the count of one
  // proves the others silent.
  const auto heard =
      heardSince({channel::kSelectionSelection, channel::kCTabFolder2Close, channel::kCTabFolderItemClosed,
                  channel::kCTabFolderReorderItems, channel::kCTabFolder2Minimize, channel::kCTabFolder2Maximize,
                  channel::kCTabFolder2Restore, channel::kDropDrop});
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].channel, channel::kDropDrop);
  EXPECT_EQ(heard[0].type, type::kDropTarget);
  EXPECT_EQ(heard[0].id, 77);
  const VEvent drop = eventIn(heard[0]);
  EXPECT_EQ(drop.x, 11) << "halves away from zero";
  EXPECT_EQ(drop.y, -4);
  EXPECT_EQ(drop.index, 2);
  EXPECT_EQ(drop.itemId, scene.itemId(1));
  // The gate holds back the local pick as well as its event: neither the tap on tab 2 nor the drag
  // start on tab 1 moved the index.
  EXPECT_EQ(folder().selectedIndex(), 0);
}

TEST_F(CTabFolderTest, ACloseSendsCloseThenItemClosedWithOneRecord) {
  FolderScene scene = tabsScene(3);
  sendFolder(scene);
  markHeard();
  const CTabBar::Config& config = bar()->config();
  config.onTabClose((*config.items)[2].item);
  // An item the folder does not list, as when a tab is removed while its close is on the way. It
  // is still reported, found by id and with index -1.
  auto gone = std::make_shared<VCTabItem>();
  gone->id = 999;
  config.onTabClose(gone);
  const auto heard = heardSince({channel::kCTabFolder2Close, channel::kCTabFolderItemClosed});
  // Two frames for each close, so 0 and 1 belong to the listed tab and 2 and 3 to the unlisted
  // one.
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[0].channel, channel::kCTabFolder2Close);
  EXPECT_EQ(heard[1].channel, channel::kCTabFolderItemClosed);
  EXPECT_EQ(heard[0].body, heard[1].body);
  EXPECT_EQ(heard[0].id, kFolder);
  EXPECT_EQ(eventIn(heard[0]).index, 2);
  EXPECT_EQ(eventIn(heard[0]).itemId, scene.itemId(2));
  EXPECT_EQ(eventIn(heard[2]).index, -1) << "an item no longer listed";
  EXPECT_EQ(eventIn(heard[3]).itemId, 999);
  EXPECT_EQ(folder().tabs().size(), 3u) << "the host removes the tab";
}

TEST_F(CTabFolderTest, AReorderTellsTheHostAndCarriesTheSelectionAlong) {
  struct Case {
    int64_t from, to, selected, expected;
  };
  int64_t id = 30;
  // Moving 0 to 3 shifts the tabs between one place left, so selection 2 becomes 1; moving 3 to 0
  // shifts them right, so 2 becomes 3. In the third case the selected tab itself moves from 1 to
  // 3. A selection outside the moved range, 0 in the fourth, stays. Moving a tab onto itself sends
  // nothing.
  for (const Case& c : std::vector<Case>{{0, 3, 2, 1}, {3, 0, 2, 3}, {1, 3, 1, 3}, {3, 2, 0, 0}, {2, 2, 2, 2}}) {
    SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to << " with " << c.selected << " selected");
    // A folder of its own: the last case's move still waits for its echo.
    FolderScene scene = tabsScene(4, ++id);
    scene.selection = c.selected;
    sendFolder(scene);
    markHeard();
    // No echo follows: the new selection has to come from the folder itself, in its index as well
    // as in its state.
    bar()->config().onTabReorder(c.from, c.to);
    const auto sent = events({channel::kCTabFolderReorderItems});
    ASSERT_EQ(sent.size(), c.from == c.to ? 0u : 1u);
    if (!sent.empty()) {
      EXPECT_EQ(sent[0].index, c.from);
      EXPECT_EQ(sent[0].detail, c.to);
    }
    EXPECT_EQ(folder(id).selectedIndex(), c.expected);
    EXPECT_EQ(folder(id).state().selection, c.expected);
  }
}

TEST_F(CTabFolderTest, MinimizeAndMaximizeFollowTheHostsState) {
  struct Case {
    std::optional<bool> minimized, maximized;
    int64_t onMinimize, onMaximize;
  };
  // An absent state counts as false. When the host says the folder is already minimized or
  // maximized, the same button asks for Restore.
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt, channel::kCTabFolder2Minimize, channel::kCTabFolder2Maximize},
      {true, true, channel::kCTabFolder2Restore, channel::kCTabFolder2Restore},
      {false, false, channel::kCTabFolder2Minimize, channel::kCTabFolder2Maximize}};
  for (const Case& c : cases) {
    FolderScene scene = tabsScene(2);
    scene.minimized = c.minimized;
    scene.maximized = c.maximized;
    sendFolder(scene);
    const std::set<int64_t> channels{channel::kCTabFolder2Minimize, channel::kCTabFolder2Maximize,
                                     channel::kCTabFolder2Restore};
    // Set after the folder is sent and before both presses, so the two frames heard are these
    // presses in this order.
    markHeard();
    bar()->config().onMinimize();
    bar()->config().onMaximize();
    const auto heard = heardSince(channels);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].channel, c.onMinimize);
    EXPECT_EQ(heard[1].channel, c.onMaximize);
  }
}

TEST_F(CTabFolderTest, ADragStartSelectsWithDetailOne) {
  FolderScene scene = tabsScene(3);
  sendFolder(scene);
  markHeard();
  // The event goes out on the same channel as a tap's. The detail tells them apart: 1 for a drag
  // start, 0 for a tap.
  bar()->config().onTabDragStarted(1);
  const auto sent = events({channel::kSelectionSelection});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].index, 1);
  EXPECT_EQ(sent[0].detail, 1);
}

// ---- the chevron's list

TEST_F(CTabFolderTest, TheListOpensOnceAfterTheFrameWhenTheHostRaisesItsSequence) {
  // The sequence at mount, 4, is only the starting point; a value above the last one seen opens
  // the list.
  FolderScene scene = tabsScene(3);
  scene.showListPopupSeq = 4;
  sendFolder(scene);
  EXPECT_FALSE(folder().chevronPopupOpen()) << "a request raised before the mount";

  scene.showListPopupSeq = 5;
  // Sent by hand and not with changeFolder, so the test can look between the arrival of the model
  // and the next frame. The version has to be one above the current one, which is also what the
  // wait below looks for.
  const int64_t version = modelAt(type::kCTabFolder, kFolder)->version + 1;
  host.send(testhost::frameOn(VRegistry::kWireChannel,
                              WireMessage().whole(type::kCTabFolder, kFolder, version, folderFields(scene)).bytes()));
  ASSERT_TRUE(waitFor([&] { return modelAt(type::kCTabFolder, kFolder)->version >= version; }));
  EXPECT_FALSE(folder().chevronPopupOpen()) << "not before the frame";
  pump();
  // The list opens only after a frame has run, so its entries need another one before they can be
  // found and measured.
  pump();
  ASSERT_TRUE(folder().chevronPopupOpen());
  EXPECT_EQ(listed("Tab 0").size(), 1u);
  EXPECT_EQ(listed("Tab 2").size(), 1u) << "none hidden: every tab";

  click({395, 295});  // outside the list
  pump();
  ASSERT_FALSE(folder().chevronPopupOpen());
  // Sends the same 5 again: an unchanged sequence must not reopen a list the user has closed.
  changeFolder(scene);
  EXPECT_FALSE(folder().chevronPopupOpen()) << "once";
  scene.showListPopupSeq = 3;
  changeFolder(scene);
  EXPECT_FALSE(folder().chevronPopupOpen()) << "a lower sequence";
}

TEST_F(CTabFolderTest, TheListShowsTheHiddenTabsAndAPickSelects) {
  FolderScene scene = tabsScene(5);
  // Tabs 2 and 4 are marked hidden, tab 1 is marked as showing and tab 0 says nothing, which
  // counts as showing. Only the hidden ones are listed, whereas with none hidden the list holds
  // every tab.
  scene.tabs[2].showing = false;
  scene.tabs[4].showing = false;
  scene.tabs[1].showing = true;
  scene.showListPopupSeq = 4;
  sendFolder(scene);
  markHeard();
  // The folder was mounted with 4, so it takes this raise to 5 to open the list.
  scene.showListPopupSeq = 5;
  changeFolder(scene);
  ASSERT_TRUE(folder().chevronPopupOpen());
  EXPECT_TRUE(listed("Tab 0").empty());
  EXPECT_TRUE(listed("Tab 1").empty());
  ASSERT_EQ(listed("Tab 2").size(), 1u);
  ASSERT_EQ(listed("Tab 4").size(), 1u);
  EXPECT_LT(listed("Tab 2")[0].top, listed("Tab 4")[0].top);

  // Tab 4 is the second entry of the list, so the expected index 4 shows that a pick reports the
  // tab's index and not its place in the list.
  const tk::Offset at = listed("Tab 4")[0].center();
  pointer(tk::PointerEventType::hover, at);
  pointer(tk::PointerEventType::down, at, tk::kPrimaryButton);
  pointer(tk::PointerEventType::up, at, 0);
  pump();
  EXPECT_FALSE(folder().chevronPopupOpen());
  const auto picks = events({channel::kSelectionSelection});
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0].index, 4);
  EXPECT_EQ(picks[0].detail, 0);
  EXPECT_EQ(folder().selectedIndex(), 4);
}

TEST_F(CTabFolderTest, TheChevronsRequestTellsWhereItIsAndTheListOpensBelowIt) {
  FolderScene scene = tabsScene(3);
  // A folder away from the view's origin: an answer given in view coordinates would be off by 7
  // and 5.
  scene.x = 7;
  scene.y = 5;
  scene.enabled.reset();  // the request goes out all the same
  scene.showListPopupSeq = 1;
  sendFolder(scene);
  const ThemeData themeData = sceneTheme({});
  const auto* theme = themeData.extensions.get<CTabFolderThemeExtension>();
  ASSERT_NE(theme, nullptr);
  // A tab's box stands in for the chevron the strip will have.
  WidgetSwtState* chevron = statesOf<WidgetSwtState>(scene.itemId(1)).front();
  const tk::Rect anchor = boxOf(*chevron);
  const tk::Rect box = folderRect();
  markHeard();
  // The position is worked out from the context passed in, relative to the folder's box, and is
  // kept for the list that the host asks for later.
  bar()->config().onShowList(chevron->context(), *theme);
  const auto asked = events({channel::kCTabFolder2ShowList});
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].x, std::llround(anchor.left - box.left));
  EXPECT_EQ(asked[0].y, std::llround(anchor.top - box.top));
  EXPECT_EQ(asked[0].width, std::llround(anchor.width()));
  EXPECT_EQ(asked[0].height, std::llround(anchor.height()));

  // The host answers the request by raising the sequence, and only then does the list open, at the
  // place remembered from the request.
  scene.showListPopupSeq = 2;
  changeFolder(scene);
  ASSERT_TRUE(folder().chevronPopupOpen());
  const auto entry = listed("Tab 0");
  ASSERT_EQ(entry.size(), 1u);
  EXPECT_GE(entry[0].top, anchor.bottom) << "below the chevron";
  // The entry's text may start a little inside the list's edge, hence the tolerance.
  EXPECT_NEAR(entry[0].left, anchor.left, 24) << "from its left edge";
}

// ---- the host's activation

TEST_F(CTabFolderTest, AnActivationBeforeMountReachesTheFolderAndALaterOneIsNotUndone) {
  FolderScene other = tabsScene(2, 20);
  sendFolder(other);
  sendActivation(kFolder, true);  // no folder 10 yet: held
  EXPECT_EQ(ViewRails::activeFolder().value(), kFolder) << "the rails hear it at once";
  sendActivation(20, true);
  EXPECT_EQ(ViewRails::activeFolder().value(), 20);
  EXPECT_EQ(folder(20).state().highlightActive, true);

  FolderScene scene = tabsScene(2);
  sendFolders({scene, other});
  ASSERT_TRUE(waitFor([&] {
    // Pumps inside the wait, because the mount and the replay both need frames to go through.
    pump();
    return !statesOf<CTabFolderImpl>(kFolder).empty() && folder().state().highlightActive == true;
  })) << "replayed at mount";
  // Lets any late work finish first; a wrong call to the rails might otherwise come after the
  // check.
  barrier();
  pump();
  EXPECT_EQ(ViewRails::activeFolder().value(), 20) << "the replay leaves the rails alone";

  sendActivation(kFolder, false);
  EXPECT_EQ(folder().state().highlightActive, false);
  sendActivation(20, false);
  EXPECT_EQ(ViewRails::activeFolder().value(), std::nullopt) << "a mounted folder tells the rails";
}

// ---- item watching and held draws

TEST_F(CTabFolderTest, OnlyCloseDirtyAndControlChangesOfAMountedTabRebuildTheFolder) {
  FolderScene scene = tabsScene(3);
  scene.showDirty = true;
  sendFolder(scene);
  ASSERT_FALSE(statesOf<WidgetSwtState>(scene.itemId(0)).empty()) << "the tab is mounted";
  tk::WidgetPtr before = built();
  changeItem(scene, 0, RecordBytes().field(2881).string("Renamed"));
  EXPECT_EQ(built(), before) << "the tab rebuilds itself";
  changeItem(scene, 0, RecordBytes().boolean(580, true));
  EXPECT_NE(built(), before);
  EXPECT_TRUE(folder().tabs()[0].close);
  // The last change replaced the content, so the comparison needs a fresh starting point.
  before = built();
  changeItem(scene, 1, RecordBytes().boolean(583, true));
  EXPECT_NE(built(), before);
  EXPECT_TRUE(folder().tabs()[1].dirty);
}

TEST_F(CTabFolderTest, AnyChangeOfAnUnmountedTabRebuildsTheFolder) {
  FolderScene scene = tabsScene(2);
  // Without a mounted tab there is no widget that could rebuild itself, so the folder has to react
  // even to the rename that it ignores when the tab is mounted.
  scene.tabHeight = 0;  // no strip: no tab is built
  sendFolder(scene);
  ASSERT_TRUE(statesOf<WidgetSwtState>(scene.itemId(0)).empty());
  const tk::WidgetPtr before = built();
  changeItem(scene, 0, RecordBytes().field(2881).string("Renamed"));
  EXPECT_NE(built(), before);
}

TEST_F(CTabFolderTest, AToolBarChildChangesWithoutRebuildingTheFolder) {
  FolderScene scene = tabsScene(2);
  scene.selection = 0;
  scene.loose.push_back({2, composite(type::kToolBar, 901, {}, 300, 0, 60, 24)});
  scene.loose.push_back({2, label(902, 10, 100, 50, 20, "after")});
  sendFolder(scene);
  tk::WidgetPtr before = built();
  RecordBytes moved;
  // Moves the tool bar by two pixels. The folder's content stays the same object, although the
  // child's bounds are new.
  changeModel(type::kToolBar, 901, rect(moved, 300, 2, 60, 24));
  EXPECT_EQ(built(), before) << "the folder draws its own top-right controls";
  changeModel(type::kLabel, 902, RecordBytes().field(2945).string("changed"));
  EXPECT_NE(built(), before) << "another child the folder does not build";
}

// ---- the host's strip requests

TEST_F(CTabFolderTest, ARaisedStripSequenceAsksTheBarForAReport) {
  FolderScene scene = tabsScene(2);
  sendFolder(scene);
  const int64_t before = folder().stripReportRequests()->value();
  // The sequence goes from absent to 3 and yet gives one request: any raise counts once, however
  // large the step.
  changeModel(type::kCTabFolder, kFolder, RecordBytes().field(537).zigzag(3));
  EXPECT_EQ(folder().stripReportRequests()->value(), before + 1);
  changeModel(type::kCTabFolder, kFolder, RecordBytes().field(523).zigzag(1));
  EXPECT_EQ(folder().stripReportRequests()->value(), before + 1) << "a change without the sequence";
  EXPECT_EQ(folder().selectedIndex(), 1);
}

// ---- the facts the test harness reports

TEST_F(CTabFolderTest, TheRenderFactsListEachTabsCloseAndDirtyMarks) {
  struct Case {
    int64_t style;
    std::optional<bool> showDirty;
    bool close0, close1, dirty1;
  };
  // Has to come before the first query, which would otherwise go unanswered.
  test_harness::registerTestQueryChannel();
  // The folder's close style puts the mark on both tabs; without it only tab 1 has one, through
  // its own flag. The dirty mark needs the folder's consent too: in the last case tab 1 is dirty,
  // but the folder's flag is absent, so false is reported.
  for (const Case& c : std::vector<Case>{{tabs::kClose, true, true, true, true},
                                         {0, true, false, true, true},
                                         {0, std::nullopt, false, true, false}}) {
    FolderScene scene = tabsScene(2);
    scene.style = c.style;
    scene.showDirty = c.showDirty;
    scene.tabs[1].showClose = true;
    scene.tabs[1].showDirty = true;
    sendFolder(scene);
    const TaggedValue expected(
        TaggedValue::List{TaggedMap{{"id", scene.itemId(0)}, {"dirty", false}, {"close", c.close0}},
                          TaggedMap{{"id", scene.itemId(1)}, {"dirty", c.dirty1}, {"close", c.close1}}});
    const TaggedValue facts = harnessFacts(kFolder);
    ASSERT_TRUE(facts.isMap()) << "no facts";
    ASSERT_NE(facts.find("tabs"), nullptr);
    // Compares the whole list, so the order of the tabs and any additional key count as well.
    EXPECT_EQ(*facts.find("tabs"), expected);
  }
}

// ---- the body

TEST_F(CTabFolderTest, TheHostsTabHeightSetsTheStripAndItsCut) {
  struct Case {
    std::optional<int64_t> tabHeight;
    bool strip;
    double built, cut;
  };
  // The strip is built at least 32 high and the surplus is cut: a height of 24 is built at 32 with
  // a cut of 8, while 40 is built as it is with no cut. An absent height gives 32 uncut, and 0
  // means no strip at all.
  for (const Case& c :
       std::vector<Case>{{std::nullopt, true, 32, 0}, {24, true, 32, 8}, {40, true, 40, 0}, {0, false, 0, 0}}) {
    SCOPED_TRACE(c.tabHeight ? std::to_string(*c.tabHeight) : "absent");
    FolderScene scene = tabsScene(2);
    scene.tabHeight = c.tabHeight;
    sendFolder(scene);
    ASSERT_EQ(bar() != nullptr, c.strip);
    if (c.strip) {
      EXPECT_EQ(bar()->config().tabHeight, c.built);
      EXPECT_EQ(bar()->config().cutHeight, c.cut);
    } else {
      EXPECT_EQ(stateRect(scene.controlId(0)), folderRect()) << "no border: the page fills the folder";
    }
  }
}

TEST_F(CTabFolderTest, TabsAtTheBottomPutTheStripUnderTheBody) {
  // Goes through both positions, so that the checks mirror each other: the strip touches one edge
  // of the folder and the page keeps the 2 pixel border at the other.
  for (const bool bottom : {false, true}) {
    FolderScene scene = tabsScene(2);
    if (bottom) scene.tabPosition = tabs::kBottom;
    sendFolder(scene);
    const tk::Rect folderBox = folderRect();
    const tk::Rect strip = barRect();
    const tk::Rect page = stateRect(scene.controlId(0));
    if (bottom) {
      EXPECT_EQ(strip.bottom, folderBox.bottom);
      EXPECT_EQ(page.top, folderBox.top + 2) << "the body's border on top";
      EXPECT_LE(page.bottom, strip.top);
    } else {
      EXPECT_EQ(strip.top, folderBox.top);
      EXPECT_GE(page.top, strip.top + 24);
      EXPECT_EQ(page.bottom, folderBox.bottom - 2);
    }
  }
}

TEST_F(CTabFolderTest, TheOutlineNeedsTheConfigurationAndTheHostsBorder) {
  struct Case {
    bool flag;
    std::optional<bool> borderVisible;
    int64_t style;
    bool outline;
  };
  // The configuration flag is needed in every case. With it on, the host's borderVisible decides
  // if present, even against the style, as the last two cases show; if absent, the border style
  // decides.
  for (const Case& c : std::vector<Case>{{false, true, tabs::kBorder, false},
                                         {true, std::nullopt, tabs::kBorder, true},
                                         {true, std::nullopt, 0, false},
                                         {true, false, tabs::kBorder, false},
                                         {true, true, 0, true}}) {
    SCOPED_TRACE(::testing::Message() << c.flag << " " << c.borderVisible.value_or(false) << " " << c.style);
    // Set before the folder is sent, so that the build under test already reads the flag.
    useSwtBorder(c.flag);
    FolderScene scene = tabsScene(2);
    scene.borderVisible = c.borderVisible;
    scene.style = c.style;
    sendFolder(scene);
    EXPECT_EQ(bar()->config().outlineSide.has_value(), c.outline);
  }
}

TEST_F(CTabFolderTest, AnActiveOutlinedFolderFramesItsBodyInTheSelectedTabsColour) {
  useSwtBorder(true);
  const ThemeData theme = sceneTheme({});
  const auto* record = theme.extensions.get<CTabFolderThemeExtension>();
  ASSERT_NE(record, nullptr);
  for (const bool active : {false, true}) {
    FolderScene scene = tabsScene(2);
    scene.borderVisible = true;
    scene.highlightEnabled = true;
    scene.highlightActive = active;
    scene.selection = 0;
    scene.tabs[0].controlW = 100;  // a small page: the ground shows beside it
    scene.tabs[0].controlH = 40;
    sendFolder(scene);
    const tk::Rect page = stateRect(scene.controlId(0));
    const tk::Rect box = folderRect();
    // One row serves all three samples. It crosses the folder's left border, the ground beside the
    // small page and the right border.
    const int midY = static_cast<int>((page.top + box.bottom) / 2);
    // The inactive frame has the same colour as the ground, so it is the active case that tells a
    // frame from a plain fill.
    const tk::Color frame = active ? record->tabSelectedBackgroundColor : record->tabBarBackgroundColor;
    // Samples the inner of the two border pixels on each side, left + 1 here and right - 2 below.
    EXPECT_TRUE(near(pixel(static_cast<int>(box.left) + 1, midY), frame)) << "the frame, active " << active;
    EXPECT_TRUE(near(pixel(static_cast<int>(box.right) - 2, midY), frame));
    EXPECT_TRUE(near(pixel(static_cast<int>(page.right) + 20, midY), record->tabBarBackgroundColor))
        << "the fill stays the folder's ground";
  }
}

TEST_F(CTabFolderTest, ChildrenBeforeTheSelectedTabsControlLieOverTheFolder) {
  FolderScene scene = tabsScene(2);
  // Moves the folder off the view's origin, so the children's bounds are seen to be relative to
  // the folder.
  scene.x = 20;
  scene.y = 10;
  scene.selection = 0;
  // The leading number places the child among the tab controls: 0 puts it before the first, 1
  // between the first and the second.
  scene.loose.push_back({0, label(901, 5, 50, 40, 20, "before")});
  scene.loose.push_back({1, label(902, 60, 50, 40, 20, "after")});
  scene.loose.push_back({0, composite(type::kToolBar, 903, {}, 100, 0, 40, 20)});
  sendFolder(scene);
  const tk::Offset origin = folderRect().topLeft();
  EXPECT_EQ(stateRect(901), tk::Rect::fromLTWH(origin.dx + 5, origin.dy + 50, 40, 20)) << "at its host bounds";
  EXPECT_TRUE(statesOf<WidgetSwtState>(902).empty()) << "after the selected tab's control";
  EXPECT_TRUE(statesOf<WidgetSwtState>(903).empty()) << "a tool bar is never a loose child";
  EXPECT_EQ(statesOf<WidgetSwtState>(scene.controlId(0)).size(), 1u) << "a tab control only as its page";
  // With the second tab selected, child 902 now comes before the selected tab's control and so
  // appears.
  scene.selection = 1;
  changeFolder(scene);
  EXPECT_EQ(stateRect(902), tk::Rect::fromLTWH(origin.dx + 60, origin.dy + 50, 40, 20));
}

TEST_F(CTabFolderTest, EveryPageStaysBuiltAndATabControlTakesItsHostSize) {
  FolderScene scene = tabsScene(3);
  scene.tabs[1].controlW = 300;
  scene.tabs[1].controlH = 200;
  scene.tabs[1].controlX = 50;  // never used
  scene.selection = 1;
  sendFolder(scene);
  const tk::Rect box = folderRect();
  const tk::Rect sized = stateRect(scene.controlId(1));
  EXPECT_EQ(sized.width(), 300);
  EXPECT_EQ(sized.height(), 200);
  EXPECT_EQ(sized.left, box.left + 2) << "at the body's top left";
  const tk::Rect filling = stateRect(scene.controlId(0));
  // The folder's width less 2 pixels of border on each side.
  EXPECT_EQ(filling.width(), box.width() - 4) << "no bounds: the body area";
  EXPECT_EQ(filling.bottom, box.bottom - 2);
  EXPECT_EQ(statesOf<WidgetSwtState>(scene.controlId(2)).size(), 1u) << "built though not shown";
}

// Tabs without a control share one empty page: while one of them is shown
// no control is in sight, and every control stays built.
TEST_F(CTabFolderTest, ATabWithoutAControlShowsNoControlAndTheControlsStayBuilt) {
  FolderScene scene = tabsScene(4);
  scene.tabs[1].control = false;
  scene.tabs[3].control = false;
  scene.selection = 0;
  sendFolder(scene);
  // Gives null unless the control is mounted exactly once, so a page built twice fails like one
  // not built.
  const auto state = [&](size_t i) -> WidgetSwtState* {
    const auto states = statesOf<WidgetSwtState>(scene.controlId(i));
    return states.size() == 1 ? states.front() : nullptr;
  };
  // In sight: no pointer-ignoring page above the control.
  const auto inSight = [&](size_t i) {
    WidgetSwtState* s = state(i);
    if (s == nullptr) return false;
    bool hidden = false;
    s->context().visitAncestors([&](tk::Element& e) {
      const auto* ignore = dynamic_cast<const tk::IgnorePointer*>(e.widgetPtr().get());
      hidden = ignore != nullptr && ignore->ignoring();
      // Stops at the first ignoring ancestor; going on would let an outer one that does not ignore
      // reset the answer.
      return !hidden;
    });
    return !hidden;
  };
  WidgetSwtState* const first = state(0);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(inSight(0));
  EXPECT_FALSE(inSight(2));
  const struct {
    size_t tap;
    std::optional<size_t> shown;
  } steps[] = {{1, std::nullopt}, {2, 2}, {3, std::nullopt}, {0, 0}};
  // Alternates between tabs with and without a control: 1 and 3 must hide both controls, while 2
  // and 0 must each bring back their own.
  for (const auto& step : steps) {
    tapTab(scene.itemId(step.tap));
    EXPECT_EQ(folder().selectedIndex(), static_cast<int64_t>(step.tap));
    // An empty optional equals no index, so for the tabs without a control both comparisons expect
    // the control out of sight.
    for (const size_t control : {size_t{0}, size_t{2}})
      EXPECT_EQ(inSight(control), step.shown == control) << "control " << control << " after tab " << step.tap;
  }
  // The same state object as at the start: a control that had been dropped and built again would
  // have a new one.
  EXPECT_EQ(state(0), first) << "the first tab's control stayed built";
}

// ---- view stacks

TEST_F(CTabFolderTest, AViewStackTracksThePointerUnlessAButtonIsHeld) {
  FolderScene scene = tabsScene(2);
  // Smaller than the view, which leaves room for a point outside the folder.
  scene.width = 300;
  scene.height = 200;
  sendFolder(scene);
  EXPECT_FALSE(bar()->config().isViewStack);
  dockFolder();
  ASSERT_TRUE(bar()->config().isViewStack) << "rebuilt when the rails dock it";
  const tk::Offset inside = folderRect().center();
  const tk::Offset outside{380, 280};
  pointer(tk::PointerEventType::hover, inside);
  pump();
  EXPECT_TRUE(folder().folderHovered()->value());
  pointer(tk::PointerEventType::hover, outside);
  pump();
  EXPECT_FALSE(folder().folderHovered()->value());
  // The press starts outside and moves in with the button held, as in a drag from elsewhere, and
  // must not count as hovering.
  pointer(tk::PointerEventType::down, outside, tk::kPrimaryButton);
  pointer(tk::PointerEventType::move, inside, tk::kPrimaryButton);
  pump();
  EXPECT_FALSE(folder().folderHovered()->value()) << "a drag passing over";
  // Releases the button, so that no press is left open when the test ends.
  pointer(tk::PointerEventType::up, inside, 0);
  pump();
}

TEST_F(CTabFolderTest, ARailDropOnAViewStackFillsItWithoutTakingThePointer) {
  FolderScene scene = tabsScene(2);
  scene.selection = 0;
  sendFolder(scene);
  dockFolder();
  const tk::Offset center = folderRect().center();
  // Taken while docked but without a drop, so the later difference can only come from the drop
  // box.
  const tk::Color before = pixel(static_cast<int>(center.dx), static_cast<int>(center.dy));
  dockFolder(true);
  EXPECT_FALSE(near(pixel(static_cast<int>(center.dx), static_cast<int>(center.dy)), before, 2));
  markHeard();
  tapTab(scene.itemId(0));  // a view stack shows its selected tab alone
  // Tab 0 was already selected and its tap still sends an event, so one event proves that the tap
  // got past the drop box.
  EXPECT_EQ(events({channel::kSelectionSelection}).size(), 1u) << "the tabs still take taps";
  // Rails sent without a drop take the box away again, and the pixel returns to its first colour.
  dockFolder();
  EXPECT_TRUE(near(pixel(static_cast<int>(center.dx), static_cast<int>(center.dy)), before, 2));
}

}  // namespace
}  // namespace kestrel::testing
