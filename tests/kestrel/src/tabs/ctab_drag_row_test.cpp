// The drag row mounted on its own with plain tabs 100 px wide from x 0:
// the insertion index and the item under a point, drops that reorder or go
// to the host's drop target, drops ignored while a tracker runs, the tint
// and the sliding insertion marker on pixels (fake clock), and the strip
// reports it collects once a frame. Drags are real pointer drags.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/tracker_session.h"
#include "kestrel/src/tabs/ctab_drag_row.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "tests/kestrel/src/chrome/rails_fixture.h"
#include "tests/kestrel/src/controls/host_fixture.h"
#include "toolkit/widgets/basic.h"

namespace kestrel::testing {
namespace {

using tk::PointerEventType;

constexpr int64_t kFolderId = 10, kOtherFolderId = 11, kDropTargetId = 40;
constexpr double kRowY = 16;                // the middle of the strip
constexpr double kOtherRowY = 100 + kRowY;  // the second folder's strip

// One call of onTabDrop. The index is a gap between tabs, 0 to the tab count, while itemId is the
// tab under the point and is empty behind the last tab.
struct Drop {
  int64_t index;
  std::optional<int64_t> itemId;
  tk::Offset point;
};

// One mounted row with a log of what it reported. The callbacks hold a reference to it, so it must
// outlive the widgets; the fixture keeps both rows as members for that.
struct Row {
  std::shared_ptr<VCTabFolder> folder = std::make_shared<VCTabFolder>();
  tk::GlobalKeyPtr key = std::make_shared<const tk::GlobalKey>();
  std::vector<std::pair<int64_t, int64_t>> reorders;
  std::vector<Drop> drops;
  std::vector<int64_t> started;
  int layouts = 0;
  // The answer onStripLayout gives: false says the folder did not take the report.
  bool takeLayouts = true;
};

// Mounts two rows in one view, so a drag can go from one folder to the other. Call show() before
// anything that uses row() or a pointer.
class DragRowTest : public HostTest {
 protected:
  DragRowTest() : HostTest({640, 240}) {}

  void TearDown() override {
    // The session is shared by the whole process. Left on, tracking would make the drops of later
    // tests be ignored.
    TrackerSession::instance().tracking().setValue(false);
    HostTest::TearDown();
  }

  TabDragRow::Config configOf(Row& row, int64_t id, size_t tabs = 5) {
    row.folder->id = id;
    TabDragRow::Config c;
    for (size_t i = 0; i < tabs; ++i) {
      // Hit but without a ground of their own, as the bar's tabs: the tint shows behind them.
      c.tabs.push_back(tk::make<tk::ColoredBox>(tk::colors::transparent, tk::make<tk::SizedBox>(100.0, 32.0)));
      // Ids tell the folder and the place: folder 10 has 1001 to 1005, folder 11 has 1101 to 1105.
      c.itemIds.push_back(id * 100 + 1 + static_cast<int64_t>(i));
    }
    c.folder = row.folder;
    c.onTabReorder = [&row](int64_t from, int64_t to) { row.reorders.push_back({from, to}); };
    c.onTabDrop = [&row](int64_t index, std::optional<int64_t> item, tk::Offset point) {
      row.drops.push_back({index, item, point});
    };
    c.onTabDragStarted = [&row](int64_t index) { row.started.push_back(index); };
    c.onStripLayout = [&row](const std::vector<DrawnTab>&) {
      ++row.layouts;
      return row.takeLayouts;
    };
    // The folders lie at the origin of the view.
    c.dragPointFor = [](tk::Rect, std::optional<tk::Offset> point) { return point; };
    c.folderPointFor = [](tk::Offset global) { return std::optional(global); };
    return c;
  }

  // The row of folder 10, and below it (at y 100) the row of folder 11.
  void show(const std::function<void(TabDragRow::Config&)>& tweak = nullptr) {
    TabDragRow::Config first = configOf(row_, kFolderId);
    // The tweak reaches the first row alone; the second stays a plain source of foreign tabs.
    if (tweak) tweak(first);
    const TabDragRow::Config second = configOf(other_, kOtherFolderId);
    view_->setContent(tk::make<ControlOverlay>(tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{
        tk::make<tk::ColoredBox>(tk::colors::white, tk::make<tk::SizedBox>(640.0, 240.0)),
        tk::make<tk::Positioned>(tk::Positioned::Edges{0.0, 0.0}, tk::make<TabDragRow>(first, row_.key)),
        tk::make<tk::Positioned>(tk::Positioned::Edges{0.0, 100.0}, tk::make<TabDragRow>(second, other_.key))})));
    pump();
  }
  // The state exists once show() has pumped a frame; before that there is nothing to dereference.
  TabDragRowState& row() { return *row_.key->currentStateAs<TabDragRowState>(); }

  void frame(int ms = 0) {
    if (ms > 0) advanceMs(ms);
    pump();
  }
  // Presses at the start and moves to the end in one step past the drag
  // threshold: the end is the first place the drag is over.
  void dragOver(tk::Offset from, tk::Offset to) {
    pointer(PointerEventType::down, from, tk::kPrimaryButton);
    pointer(PointerEventType::move, to, tk::kPrimaryButton);
    frame();
  }
  void drag(tk::Offset from, tk::Offset to) {
    dragOver(from, to);
    pointer(PointerEventType::up, to);
    frame();
  }
  // The middle of a tab, for example x 350 for index 3.
  static tk::Offset onTab(int64_t index, double y = kRowY) { return {100.0 * static_cast<double>(index) + 50, y}; }

  static tk::Color highlight() { return baselineRecords().get<CTabFolderThemeExtension>()->tabHighlightColor; }
  static bool near(tk::Color a, tk::Color b, int tolerance = 12) {
    // Compares the four bytes one by one, alpha included. The casts to int let a difference go
    // below zero instead of wrapping round.
    for (int shift = 0; shift < 32; shift += 8) {
      const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
      if (d > tolerance || d < -tolerance) return false;
    }
    return true;
  }
  // The centre of the marker's bar across the strip's middle, none without one.
  std::optional<double> markerAt() {
    // Paints what the last frame left pending, so the pixels read below are current.
    headless().flushPaint();
    double sum = 0;
    int count = 0;
    for (int x = 0; x < 640; ++x) {
      // Adds pixel centres, so the mean is a true position: columns 99 and 100 give (99.5 + 100.5)
      // / 2 = 100, the edge between two tabs.
      if (near(headless().pixel(x, static_cast<int>(kRowY)), highlight())) sum += x + 0.5, ++count;
    }
    if (count == 0) return std::nullopt;
    return sum / count;
  }
  tk::Color pixel(int x, int y) {
    headless().flushPaint();
    return headless().pixel(x, y);
  }

  Row row_, other_;
};

// The insertion index counts the tabs whose middle is at or left of the point: 149 is short of tab
// 1's middle at 150 and gives 1, while 150 gives 2. The item goes by the tab's full width instead,
// so both points lie on 1002.
TEST_F(DragRowTest, InsertionIndexItemAndGapFollowTheTabsMiddles) {
  show();
  struct Case {
    double x;
    int64_t index;
    std::optional<int64_t> item;
  };
  for (const Case& c : std::vector<Case>{
           {0, 0, 1001}, {49.9, 0, 1001}, {149, 1, 1002}, {150, 2, 1002}, {480, 5, 1005}, {520, 5, std::nullopt}}) {
    EXPECT_EQ(row().insertIndexAt({c.x, kRowY}), c.index) << c.x;
    EXPECT_EQ(row().itemIdAt({c.x, kRowY}), c.item) << c.x;
  }
  EXPECT_EQ(row().gapLeft(0), 0);
  EXPECT_EQ(row().gapLeft(2), 200);
  EXPECT_EQ(row().gapLeft(5), 500) << "behind the last tab";
  EXPECT_EQ(row().gap(), std::nullopt);
}

// A drop names a gap, a reorder names the final place. Point 360 is past tab 3's middle at 350 and
// so in gap 4; taking tab 1 out first shifts that to place 3. Gaps 1 and 2 both leave tab 1 where
// it is, so nothing is reported.
TEST_F(DragRowTest, DropsWithoutAHostDropTargetReorderOnlyThisFoldersTabs) {
  show();
  struct Case {
    const char* name;
    tk::Offset from, to;
    std::vector<std::pair<int64_t, int64_t>> reorders;
  };
  const std::vector<Case> cases{
      {"3 onto gap 1", onTab(3), {149, kRowY}, {{3, 1}}},
      {"1 onto gap 4", onTab(1), {360, kRowY}, {{1, 3}}},
      {"1 onto its own gap", onTab(1), {120, kRowY}, {}},
      {"1 onto the gap behind it", onTab(1), {160, kRowY}, {}},
      {"a tab of another folder", onTab(2, kOtherRowY), {149, kRowY}, {}},
  };
  for (const Case& c : cases) {
    row_.reorders.clear();
    drag(c.from, c.to);
    EXPECT_EQ(row_.reorders, c.reorders) << c.name;
    EXPECT_EQ(row().gap(), std::nullopt) << c.name << ": cleared by the drop";
  }
  EXPECT_TRUE(row_.drops.empty());
  // A drag is reported as started by the row it began in, even when its drop changes nothing.
  EXPECT_EQ(row_.started, (std::vector<int64_t>{3, 1, 1, 1}));
  EXPECT_EQ(other_.started, (std::vector<int64_t>{2}));
}

// The event carries the point of the press, not the one where the move passed the drag threshold,
// and a whole drag sends it once.
TEST_F(DragRowTest, TheDragDetectCarriesThePressInFolderCoordinates) {
  show();
  markHeard();
  drag({333, 20}, {149, kRowY});
  const auto detects = heardSince({channel::kDragDetectDragDetect});
  ASSERT_EQ(detects.size(), 1u);
  EXPECT_EQ(detects[0].id, kFolderId);
  const VEvent event = eventIn(detects[0]);
  EXPECT_EQ(event.button, 1);
  EXPECT_EQ(event.x, 333);
  EXPECT_EQ(event.y, 20);
}

// With a drop target the row reorders nothing itself, and a tab from another folder counts as
// well. At 480 the point is past the last tab's middle but still on it, hence index 5 with item
// 1005.
TEST_F(DragRowTest, WithAHostDropTargetEveryDropGoesToTheFolder) {
  row_.folder->dropTargetId = kDropTargetId;
  show();
  drag(onTab(3), {149, kRowY});
  drag(onTab(2, kOtherRowY), {480, 20});
  EXPECT_TRUE(row_.reorders.empty());
  ASSERT_EQ(row_.drops.size(), 2u);
  EXPECT_EQ(row_.drops[0].index, 1);
  EXPECT_EQ(row_.drops[0].itemId, 1002) << "the item under the point";
  EXPECT_EQ(row_.drops[0].point, (tk::Offset{149, kRowY}));
  EXPECT_EQ(row_.drops[1].index, 5);
  EXPECT_EQ(row_.drops[1].itemId, 1005);
}

TEST_F(DragRowTest, ADropWhileATrackerRunsIsIgnored) {
  // With the target set, this same drag would be logged as a drop, so an empty log shows that the
  // tracker stopped it.
  row_.folder->dropTargetId = kDropTargetId;
  show();
  TrackerSession::instance().tracking().setValue(true);
  drag(onTab(3), {149, kRowY});
  EXPECT_TRUE(row_.drops.empty());
  EXPECT_EQ(row().gap(), std::nullopt);
}

// Gap 1 is at x 100. At 320 the middles 50, 150 and 250 are passed, so the marker heads for gap 3
// at 300. Steps of 45 and 50 ms look at it halfway and just after the end.
TEST_F(DragRowTest, TheMarkerShowsAtOnceThenSlidesToTheNextGapIn90Ms) {
  show();
  EXPECT_EQ(markerAt(), std::nullopt);
  // A point near the strip's top and away from the gaps used here, so the marker never covers it.
  const tk::Color untinted = pixel(50, 4);
  dragOver(onTab(3), {149, kRowY});
  EXPECT_EQ(row().gap(), 1);
  ASSERT_TRUE(markerAt());
  EXPECT_NEAR(*markerAt(), 100, 1) << "the first gap: in place, no slide";

  pointer(PointerEventType::move, {320, kRowY}, tk::kPrimaryButton);
  frame();
  EXPECT_EQ(row().gap(), 3);
  EXPECT_NEAR(*markerAt(), 100, 1) << "the slide starts where the marker is";
  frame(45);
  // An even slide would be at 200 after half the time; easing out puts it further along.
  const double halfway = *markerAt();
  EXPECT_GT(halfway, 200) << "eased out: well past the middle at half time";
  EXPECT_LT(halfway, 299);
  frame(50);
  EXPECT_NEAR(*markerAt(), 300, 1);
  EXPECT_NE(pixel(50, 4), untinted) << "the strip is tinted";

  pointer(PointerEventType::up, {320, kRowY});
  frame();
  EXPECT_EQ(markerAt(), std::nullopt) << "hidden at once";
  frame(100);
  EXPECT_EQ(pixel(50, 4), untinted) << "the tint faded out";
}

// Without the gap there is neither marker nor tint, yet the drop still reorders 3 to 1 as in a
// normal folder.
TEST_F(DragRowTest, AViewStackShowsNoGapButDropsAlike) {
  show([](TabDragRow::Config& c) { c.showsGap = false; });
  const tk::Color untinted = pixel(50, 4);
  dragOver(onTab(3), {149, kRowY});
  // Gives a tint time to fade in, so its absence is not just a matter of looking too early.
  frame(100);
  EXPECT_EQ(row().gap(), std::nullopt);
  EXPECT_EQ(markerAt(), std::nullopt);
  EXPECT_EQ(pixel(50, 4), untinted);
  pointer(PointerEventType::up, {149, kRowY});
  frame();
  EXPECT_EQ(row_.reorders, (std::vector<std::pair<int64_t, int64_t>>{{3, 1}}));
}

TEST_F(DragRowTest, ReportsOnceAFrameAndAgainWhenTheFolderDidNotTakeIt) {
  show();
  EXPECT_EQ(row_.layouts, 1) << "after the first build's frame";
  // Several requests before a frame are joined into one report, and it is sent when the frame is
  // pumped.
  for (int i = 0; i < 3; ++i) row().scheduleStripReport();
  EXPECT_EQ(row_.layouts, 1) << "only after the frame";
  frame();
  EXPECT_EQ(row_.layouts, 2);
  frame();
  EXPECT_EQ(row_.layouts, 2);

  // A refused report is tried again in the next frame without a new request. Once it is taken the
  // count stays at 4, so the row does not go on reporting.
  row_.takeLayouts = false;
  row().scheduleStripReport();
  frame();
  EXPECT_EQ(row_.layouts, 3);
  row_.takeLayouts = true;
  frame();
  EXPECT_EQ(row_.layouts, 4) << "tried again in the next frame";
  frame();
  EXPECT_EQ(row_.layouts, 4);
}

}  // namespace
}  // namespace kestrel::testing
