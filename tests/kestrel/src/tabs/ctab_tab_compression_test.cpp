// The compressed tab row and the tab labels: tabs with fixed intrinsic
// widths laid out by the row in a headless view (placements, hidden tabs,
// the share-out, the reserve, the clip, the spare width and the overflow
// report after the frame), the chevron drawn behind the last shown tab, the
// left cut of the top-right controls, and labels that shorten themselves by
// whole grapheme clusters to the room they get.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/images/cached_text.h"
#include "kestrel/src/tabs/ctab_tab_compression.h"
#include "kestrel/src/tabs/ctabitem_tessel.h"
#include "tests/kestrel/src/tabs/tabs_fixture.h"
#include "tests/toolkit/widgets/harness.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"

namespace kestrel {
namespace {

// Checks the layout rules of a compressed tab row from the outside: tabs with known smallest and
// natural widths go in, and offsets, sizes, pixels, hit paths and owner callbacks come out. The
// row tests share one fixture, whose harness mounts a row and whose counters take what the row
// reports once a frame is pumped. The spare width is the link between row and chevron: the row's
// layout writes the notifier and the chevron reads its place from it. The label tests first pin
// the pure text functions by tables, then mount real labels. The last test sends a folder through
// the host, with tab scrolling switched off.
constexpr tk::Color kGround = 0xFFFFFFFF, kTab = 0xFF2050A0, kChevron = 0xFFC03020;

// The render objects of type R in the view, in tree order.
template <class R>
std::vector<R*> boxesIn(tk::View& view) {
  std::vector<R*> found;
  // Elements that own no render object are passed over, so that one box is not collected again
  // through a wrapper above it. The tests that count the result, such as the one row that
  // shownRow() expects, depend on this. Returning true lets the walk go on below a match.
  view.rootElement().visitDescendants([&](tk::Element& e) {
    if (e.asRenderObjectElement() != nullptr)
      if (auto* box = dynamic_cast<R*>(e.renderObject())) found.push_back(box);
    return true;
  });
  return found;
}

// A tab of fixed smallest and natural widths, in one colour.
tk::WidgetPtr fixedTab(double minWidth, double maxWidth, double height = 30) {
  // The intrinsics wrapper answers the two widths while the box inside leaves its own width open,
  // so the row alone decides how wide the colour is painted. A pixel test can then tell a tab from
  // the ground.
  return tk::make<LabelIntrinsics>(minWidth, maxWidth, height,
                                   tk::make<tk::SizedBox>(std::nullopt, height, tk::make<tk::ColoredBox>(kTab)));
}

// Mounts rows and records what they tell their owner. The handlers point back at the fixture and
// the spare width is a shared notifier, so a row mounted again in the same test goes on reporting
// into the same record unless heard_ is reset.
class CompressedRowTest : public ::testing::Test {
 protected:
  CompressedRowTest() : harness_({500, 60}) {}

  // Everything the row tells its owner, and when.
  struct Heard {
    // The reports in the order they came, not just the last one, so a repeated report of the same
    // state fails a comparison too.
    std::vector<bool> overflows;
    int rectChanges = 0;
    // Counts rows still marked as needing layout when an overflow report arrives. Anything but 0
    // means that the row spoke from inside its layout, where an owner could not rebuild in answer.
    int toldInLayout = 0;
  };

  RenderCompressedTabRow::Handlers handlers() {
    RenderCompressedTabRow::Handlers h;
    // Looks at the rows at the moment of the call, because the layout mark is gone by the time a
    // test could look for itself.
    h.onOverflow = [this](bool overflowing) {
      heard_.overflows.push_back(overflowing);
      for (const RenderCompressedTabRow* r : boxesIn<RenderCompressedTabRow>(harness_.view()))
        heard_.toldInLayout += r->needsLayout() ? 1 : 0;
    };
    h.onTabRectsChanged = [this] { ++heard_.rectChanges; };
    h.spareWidth = spare_;
    return h;
  }

  // The row at the top left, at most `width` wide and 40 high.
  tk::WidgetPtr row(std::vector<tk::WidgetPtr> tabs, std::int64_t selected, double width, double reserve) {
    // Align loosens the view's fixed size, so the row is free to be narrower than `width`. That is
    // what makes its own width and the spare width worth checking: with tight constraints the row
    // would have to be 500 px wide.
    return tk::make<tk::ColoredBox>(
        kGround, tk::make<tk::Align>(tk::Alignment::topLeft(),
                                     tk::make<tk::ConstrainedBox>(
                                         tk::BoxConstraints{0, width, 0, 40},
                                         tk::make<CompressedTabRow>(std::move(tabs), selected, reserve, handlers()))));
  }

  // Needs exactly one row in the view. The check is an EXPECT because an ASSERT cannot be used in
  // a function that returns a value.
  RenderCompressedTabRow& shownRow() {
    const auto rows = boxesIn<RenderCompressedTabRow>(harness_.view());
    EXPECT_EQ(rows.size(), 1u);
    return *rows.front();
  }
  // Coordinates lose their fraction here, so the tests pick points well inside a colour rather
  // than on an edge.
  tk::Color pixel(double x, double y) { return harness_.view().pixel(static_cast<int>(x), static_cast<int>(y)); }

  tk::testing::Harness harness_;
  std::shared_ptr<tk::ValueNotifier<double>> spare_ = std::make_shared<tk::ValueNotifier<double>>(-1.0);
  Heard heard_;
};

// One layout and its outcome. The table fills the fields by position, so their order here must
// match the rows below: inputs up to `reserve`, then the expected places, widths, shown tabs, row
// width, spare width and overflow.
struct RowCase {
  std::string name;
  std::vector<double> mins, maxes;
  std::int64_t selected = 0;
  double width = 0, reserve = 0;
  // What the layout gives.
  std::vector<double> xs, widths;
  std::vector<bool> shown;
  double rowWidth = 0, spare = 0;
  bool overflow = false;
};

TEST_F(CompressedRowTest, PlacesSharesOutAndHidesTabsAsTheWidthAllows) {
  // The shares are whole pixels. Three tabs in 400 px get 133 each, 399 in all, with 1 px spare.
  // Two tabs in 300 px could have 150 each, but that fills the row exactly, so they stay at 149
  // and 2 px are left. With a reserve of 18, four tabs share 330 + 18 = 348 px: 87 each would fill
  // it, so each gets 86.
  const std::vector<RowCase> cases = {
      {"SharedOutShortOfTheWidth",
       {60, 60, 60},
       {150, 150, 150},
       0,
       400,
       0,
       {0, 133, 266},
       {133, 133, 133},
       {true, true, true},
       399,
       1,
       false},
      {"TheStepThatFillsExactlyIsTakenBack",
       {50, 50},
       {200, 200},
       0,
       300,
       0,
       {0, 149},
       {149, 149},
       {true, true},
       298,
       2,
       false},
      {"OnlyTabsThatWantMoreGrow", {50, 50}, {100, 300}, 0, 300, 0, {0, 100}, {100, 199}, {true, true}, 299, 1, false},
      {"TheSelectedTabFirstThenTheOthersInOrder",
       {80, 80, 80, 80},
       {80, 80, 80, 80},
       2,
       200,
       18,
       {0, 200, 80, 280},
       {80, 80, 80, 80},
       {true, false, true, false},
       160,
       40,
       true},
      {"TheReserveKeepsTheRowFromOverflowing",
       {80, 80, 80, 80},
       {150, 150, 150, 150},
       0,
       330,
       18,
       {0, 86, 172, 258},
       {86, 86, 86, 86},
       {true, true, true, true},
       330,
       0,
       false},
      {"ASelectedTabWiderThanTheRowGetsTheRowAlone",
       {100, 300, 100},
       {100, 300, 100},
       1,
       200,
       0,
       {200, 0, 300},
       {100, 200, 100},
       {false, true, false},
       200,
       0,
       true},
      // Minimums that fill the row exactly are kept, not cut by a pixel.
      {"MinimumsThatFitExactlyAreKept",
       {50, 50},
       {200, 200},
       0,
       100,
       0,
       {0, 50},
       {50, 50},
       {true, true},
       100,
       0,
       false},
      {"NaturalWidthsThatFit", {20, 20}, {100, 120}, 1, 400, 0, {0, 100}, {100, 120}, {true, true}, 220, 180, false},
      {"NoTabs", {}, {}, 0, 300, 0, {}, {}, {}, 0, 300, false},
  };
  // Hidden tabs are still placed, one after another from the row's full width on. With 200 px and
  // 80 px tabs, tab 2 is selected and placed first, tab 0 still fits beside it, and tabs 1 and 3
  // wait at 200 and 280. A shown tab's place follows tab order, so tab 0 stands left of the
  // selected one.
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared before the new row is mounted, so that the single report expected below can only
    // come from this case.
    heard_ = {};
    std::vector<tk::WidgetPtr> tabs;
    for (std::size_t i = 0; i < c.mins.size(); ++i) tabs.push_back(fixedTab(c.mins[i], c.maxes[i]));
    // A new row each time: every row reports its first state.
    harness_.show(tk::make<tk::KeyedSubtree>(row(std::move(tabs), c.selected, c.width, c.reserve),
                                             std::make_shared<tk::ValueKey<std::string>>(c.name)));
    RenderCompressedTabRow& r = shownRow();
    ASSERT_EQ(r.tabs().size(), c.mins.size());
    for (std::size_t i = 0; i < c.mins.size(); ++i) {
      SCOPED_TRACE(i);
      // The vertical offset is 0 because the tabs of this table share one height; centring has its
      // own test.
      EXPECT_EQ(r.tabs()[i]->offset(), tk::Offset(c.xs[i], 0));
      EXPECT_EQ(r.tabs()[i]->size().width, c.widths[i]);
      EXPECT_EQ(r.shown(i), c.shown[i]);
    }
    EXPECT_EQ(r.size().width, c.rowWidth);
    EXPECT_EQ(spare_->value(), c.spare);
    // Compares the whole list: a new row must report once, even when its first state is that
    // nothing overflows.
    EXPECT_EQ(heard_.overflows, std::vector<bool>{c.overflow});
    EXPECT_EQ(heard_.toldInLayout, 0) << "told during layout";

    // A frame that moves nothing tells nothing again.
    const Heard before = heard_;
    // Forces a second layout with unchanged input. The row has to compare with what it last told,
    // or its owner would be called after each such frame.
    r.markNeedsLayout();
    harness_.pump();
    EXPECT_EQ(heard_.overflows, before.overflows);
    EXPECT_EQ(heard_.rectChanges, before.rectChanges);
  }
}

TEST_F(CompressedRowTest, PaintsAndHitsOnlyShownTabsAndClipsToItsWidth) {
  // Tabs 0 and 2 shown (0..160), 1 and 3 hidden at 200 and 280.
  std::vector<tk::WidgetPtr> tabs;
  for (int i = 0; i < 4; ++i) tabs.push_back(fixedTab(80, 80));
  // The hidden tabs end at 280 and 360, inside the 500 px view, so they would show up as tab
  // colour in the pixel checks if the row painted them.
  harness_.show(row(std::move(tabs), 2, 200, 18));
  EXPECT_EQ(pixel(150, 20), kTab);
  EXPECT_EQ(pixel(240, 20), kGround);
  EXPECT_EQ(pixel(320, 20), kGround);
  RenderCompressedTabRow& r = shownRow();
  tk::HitTestResult hit;
  // The row sits at the view's origin, so its local points equal view points. The path runs from
  // the deepest box outwards, which puts the row itself last and tab 2 somewhere before it.
  ASSERT_TRUE(r.hitTest(hit, {100, 20}));
  EXPECT_EQ(hit.path().back().target(), static_cast<tk::HitTestTarget*>(&r));
  bool reachedTab2 = false;
  for (const auto& entry : hit.path()) reachedTab2 |= entry.target() == r.tabs()[2];
  EXPECT_TRUE(reachedTab2);
  tk::HitTestResult miss;
  // x 170 lies between the row's end at 160 and the first hidden tab at 200, so nothing may answer
  // there.
  EXPECT_FALSE(r.hitTest(miss, {170, 20}));

  // Four 86 px tabs use the reserve: 344 px in a 330 px row, cut at its end,
  // tabs of their own layers included, frame after frame.
  for (const bool ownLayers : {false, true}) {
    SCOPED_TRACE(ownLayers);
    tabs.clear();
    for (int i = 0; i < 4; ++i)
      tabs.push_back(ownLayers ? tk::make<tk::RepaintBoundary>(fixedTab(80, 150)) : fixedTab(80, 150));
    harness_.show(row(std::move(tabs), 0, 330, 18));
    // The second pass looks at a repaint of the mounted row, where the clip has to hold just as in
    // the first frame.
    for (int frame = 0; frame < 2; ++frame) {
      EXPECT_EQ(pixel(325, 20), kTab);
      // The fourth tab runs from 258 to 344, so x 335 lies inside the tab but behind the row's end
      // at 330. Ground colour here proves the clip, and x 325 proves that the tab is painted up to
      // it.
      EXPECT_EQ(pixel(335, 20), kGround);
      shownRow().markNeedsPaint();
      harness_.pump();
    }
  }
}

TEST_F(CompressedRowTest, CentresTabsOnTheTallestShownOne) {
  // Two 40 px tabs fit in 100 px and the third would need 120. The 20 px tab is centred at (30 -
  // 20) / 2 = 5, and the hidden 36 px tab by the same sum at -3, as it has no say in the row's
  // height.
  harness_.show(row({fixedTab(40, 40, 20), fixedTab(40, 40, 30), fixedTab(40, 40, 36)}, 0, 100, 0));
  RenderCompressedTabRow& r = shownRow();
  // The 36 px tab is hidden: the row is as high as the 30 px one.
  EXPECT_FALSE(r.shown(2));
  EXPECT_EQ(r.size(), tk::Size(80, 30));
  EXPECT_EQ(r.tabs()[0]->offset(), tk::Offset(0, 5));
  EXPECT_EQ(r.tabs()[1]->offset(), tk::Offset(40, 0));
  EXPECT_EQ(r.tabs()[2]->offset(), tk::Offset(100, -3));
}

// The row keeps each tab's smallest width between layouts, and counts only
// the layouts that move a tab: the strip report reuses what it measured.
TEST_F(CompressedRowTest, AHiddenTabTakesItsNewSmallestWidthAndOnlyMovesAreCounted) {
  const auto tabs = [](double last) {
    return std::vector<tk::WidgetPtr>{fixedTab(40, 40), fixedTab(40, 40), fixedTab(40, 40), fixedTab(last, last)};
  };
  harness_.show(row(tabs(40), 0, 100, 0));
  // This reference is used across the next two show() calls. It stays valid because the same
  // widgets in the same places, without a new key, update the mounted row instead of replacing it;
  // the layout count could not be compared otherwise.
  RenderCompressedTabRow& r = shownRow();
  ASSERT_FALSE(r.shown(3));
  EXPECT_EQ(r.tabs()[3]->size().width, 40);
  const std::uint64_t counted = r.layouts();

  // The other shown tab selected: laid out again, nothing moved.
  harness_.show(row(tabs(40), 1, 100, 0));
  EXPECT_EQ(r.tabs()[3]->size().width, 40);
  EXPECT_EQ(r.layouts(), counted) << "a selection that moves no tab";

  // Two 40 px tabs still fill the shown part and the last tab stays hidden, so its own width is
  // all that changes. That counts as a layout too, because a hidden tab's rectangle is part of
  // what is counted.
  harness_.show(row(tabs(55), 0, 100, 0));
  EXPECT_FALSE(r.shown(3));
  EXPECT_EQ(r.tabs()[3]->size().width, 55) << "the hidden tab's new smallest width";
  EXPECT_EQ(r.layouts(), counted + 1);
}

TEST_F(CompressedRowTest, ReportsAChangedOverflowAfterTheFrameOnlyWhileAttached) {
  const auto tabs = [](double width) {
    return std::vector<tk::WidgetPtr>{fixedTab(width, width), fixedTab(width, width)};
  };
  // Two tabs of 80 px need 160 of 200 px and fit; two of 120 px need 240 and do not. The mounted
  // row is kept between the calls, so the second report comes from a change and not from a first
  // state.
  harness_.show(row(tabs(80), 0, 200, 0));
  EXPECT_EQ(heard_.overflows, std::vector<bool>{false});
  harness_.show(row(tabs(120), 0, 200, 0));
  EXPECT_EQ(heard_.overflows, (std::vector<bool>{false, true}));
  EXPECT_EQ(heard_.toldInLayout, 0);

  // A row that overflows in a layout and is gone before the frame ends tells nothing.
  harness_.show(row(tabs(80), 0, 200, 0));
  heard_ = {};
  // A negative reserve shrinks the room to 150 px, less than the 160 px the tabs need, so this
  // layout finds an overflow. Running just the layout leaves the report waiting for the end of the
  // frame.
  shownRow().setOverflowReserve(-50);
  harness_.view().flushLayout();
  // The row leaves the tree before that frame is pumped, so the waiting report must find its row
  // detached and drop out.
  harness_.view().setContent(tk::make<tk::SizedBox>(0.0, 0.0));
  harness_.pump();
  EXPECT_TRUE(boxesIn<RenderCompressedTabRow>(harness_.view()).empty());
  EXPECT_TRUE(heard_.overflows.empty());
}

TEST_F(CompressedRowTest, TheChevronSitsThreePixelsBehindTheLastShownTab) {
  // The padding keeps 18 px free at the right, which leaves the row 282 of the 300 px, and the
  // chevron is pinned into that gap. Both get the same spare_ notifier; without it the chevron
  // would not learn where the tabs end.
  const auto strip = [&](std::vector<tk::WidgetPtr> tabs, int* taps) {
    tk::GestureDetector::Callbacks tap;
    tap.onTap = [taps] { ++*taps; };
    std::vector<tk::WidgetPtr> layers{
        tk::make<tk::Padding>(tk::EdgeInsets{0, 0, 18, 0},
                              tk::make<CompressedTabRow>(std::move(tabs), 0, 0, handlers())),
        tk::make<tk::Positioned>(
            tk::Positioned::Edges{std::nullopt, 0.0, 0.0, 0.0, std::nullopt, std::nullopt},
            tk::make<ChevronAfterTabs>(
                spare_, tk::make<tk::GestureDetector>(
                            tap, tk::make<tk::SizedBox>(18.0, std::nullopt, tk::make<tk::ColoredBox>(kChevron)))))};
    return tk::make<tk::ColoredBox>(
        kGround, tk::make<tk::Align>(tk::Alignment::topLeft(),
                                     tk::make<tk::SizedBox>(300.0, 40.0, tk::make<tk::Stack>(std::move(layers)))));
  };
  int taps = 0;
  // Two 60 px tabs in 282 px: 162 px spare, the chevron moved 159 px left.
  harness_.show(strip({fixedTab(60, 60), fixedTab(60, 60)}, &taps));
  EXPECT_EQ(spare_->value(), 162);
  // Moved left by 162 - 3 = 159 px, the chevron covers 123 to 141 instead of 282 to 300. The four
  // pixels check the gap, both ends of the new place and the empty old place.
  EXPECT_EQ(pixel(121, 20), kGround);
  EXPECT_EQ(pixel(124, 20), kChevron);
  EXPECT_EQ(pixel(140, 20), kChevron);
  EXPECT_EQ(pixel(290, 20), kGround);
  tk::PointerEventData press;
  // Pressed at the place where the chevron is drawn, not where it was laid out, so the hit test
  // has to follow the shift as well.
  press.position = {130, 20};
  press.type = tk::PointerEventType::down;
  press.buttons = tk::kPrimaryButton;
  press.down = true;
  press.pointer = 1;
  harness_.view().dispatchPointer(press);
  press.type = tk::PointerEventType::up;
  press.buttons = 0;
  press.down = false;
  harness_.view().dispatchPointer(press);
  // The count is read after the loop has run dry, so a tap that is delivered later than the
  // release is still seen.
  harness_.loop().runUntilIdle();
  EXPECT_EQ(taps, 1);

  // Tabs that fill the strip leave the chevron at its right edge.
  harness_.show(strip({fixedTab(100, 200), fixedTab(100, 200)}, &taps));
  // The two tabs get 140 px each, since 141 would fill the 282 px exactly. The 2 px left over are
  // less than the 3 px gap, so the chevron must not move at all, least of all to the right.
  EXPECT_LT(spare_->value(), 3);
  EXPECT_EQ(pixel(290, 20), kChevron);
}

TEST_F(CompressedRowTest, CutFromLeftClipsTheLeftPixelsAway) {
  struct Cut {
    double cut;
    tk::Color at10, at40, at95;
  };
  // A negative cut takes nothing away, and one wider than the 100 px box takes everything. With a
  // cut of 30, x 95 still shows the child: had it been moved left instead of clipped, it would end
  // at 70.
  for (const Cut& c : {Cut{-5, kTab, kTab, kTab}, Cut{0, kTab, kTab, kTab}, Cut{30, kGround, kTab, kTab},
                       Cut{150, kGround, kGround, kGround}}) {
    SCOPED_TRACE(c.cut);
    harness_.show(tk::make<tk::ColoredBox>(
        kGround, tk::make<tk::Align>(tk::Alignment::topLeft(),
                                     tk::make<tk::SizedBox>(
                                         100.0, 20.0, tk::make<CutFromLeft>(c.cut, tk::make<tk::ColoredBox>(kTab))))));
    EXPECT_EQ(pixel(10, 10), c.at10);
    EXPECT_EQ(pixel(40, 10), c.at40);
    EXPECT_EQ(pixel(95, 10), c.at95);
  }
}

// ---- labels

TEST(CtabMinimumLabel, KeepsWholeClustersOfTheFirstCharacters) {
  struct Case {
    std::u16string text;
    std::int64_t n;
    std::optional<std::u16string> label;
  };
  // Each cluster is a letter and a combining mark. Counting code units would treat n 6 as half of
  // this text, while counting clusters keeps it whole.
  const std::u16string accents = u"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301";  // six clusters, twelve units
  // From n 4 on, three of the n places go to the dots: n 5 keeps two clusters and n 8 keeps five.
  // At n 4 a single cluster would be left, and it stands without dots. A text of at most n
  // clusters is kept as it is, and n of 0 or less gives no label.
  const std::vector<Case> cases = {
      {u"Properties", 0, std::nullopt},
      {u"Properties", 1, u"P"},
      {u"Properties", 3, u"Pro"},
      {u"Properties", 4, u"P"},
      {u"Properties", 5, u"Pr..."},
      {u"Properties", 8, u"Prope..."},
      {u"Properties", 10, u"Properties"},
      {u"Properties", 25, u"Properties"},
      {u"Properties", -2, std::nullopt},
      {u"\U0001F600bcdefgh", 1, u"\U0001F600"},
      {u"\U0001F600bcdefgh", 5, u"\U0001F600b..."},
      {accents, 6, accents},
      {accents, 5, u"e\u0301e\u0301..."},
      {accents, 3, u"e\u0301e\u0301e\u0301"},
  };
  for (const Case& c : cases) {
    // Narrowing the text to bytes garbles what is not ASCII, which is harmless in a trace that
    // just names the failing case.
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()) + " n " + std::to_string(c.n));
    EXPECT_EQ(ctabMinimumLabel(c.text, c.n), c.label);
  }
}

TEST(CtabShortenText, ShortensByWholeClustersWithThreeDots) {
  // Ten pixels a code unit.
  const auto measure = [](const std::u16string& t) { return 10.0 * static_cast<double>(t.size()); };
  struct Case {
    std::u16string text;
    double width;
    std::u16string shown;
  };
  // At 99 px "Proper..." takes 90 and one more letter would take 100. At 35 px even "P..." needs
  // 40, so the first cluster stands alone. An emoji is two units: with 55 px, one of them and the
  // dots take 50, and cutting by units could split the pair.
  const std::vector<Case> cases = {
      {u"Properties", 100, u"Properties"},
      {u"Properties", 99, u"Proper..."},
      {u"Properties", 40, u"P..."},
      {u"Properties", 35, u"P"},
      {u"", -1, u""},
      {u"\U0001F600\U0001F600xy", 55, u"\U0001F600..."},
      {u"\U0001F600\U0001F600xyzw", 70, u"\U0001F600\U0001F600..."},
      {u"\U0001F600\U0001F600x", 45, u"\U0001F600"},
      {u"e\u0301x", 25, u"e\u0301"},
  };
  // The first cluster is the least that a text with content is cut to; an empty text stays empty
  // even for a negative width.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(ctabShortenText(c.text, measure, c.width), c.shown);
  }
}

class TabLabelTest : public ::testing::Test {
 protected:
  TabLabelTest() : harness_({400, 60}) {
    // The size is set before the copy, so the two styles differ in weight alone. Labels are drawn
    // in one and measured in the bold one.
    drawing_.fontSize = 13;
    measuring_ = drawing_;
    measuring_.fontWeight = tk::FontWeight::w700;
  }

  // The label given exactly `width`; answers the texts it shows.
  std::vector<std::u16string> showAt(tk::WidgetPtr label, double width) {
    // The SizedBox forces the width on the label, whatever it would like to have, so the test
    // decides exactly how much too narrow it is.
    harness_.show(tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::SizedBox>(width, 30.0, std::move(label))));
    std::vector<std::u16string> texts;
    for (RenderCachedText* text : boxesIn<RenderCachedText>(harness_.view())) texts.push_back(text->setup().text);
    return texts;
  }
  bool marked() {
    // Scans for the shortened marker by value, since markers may carry other values.
    for (RenderTabMarker* marker : boxesIn<RenderTabMarker>(harness_.view()))
      if (marker->value() == kCtabShortenedLabelMarker) return true;
    return false;
  }

  tk::testing::Harness harness_;
  tk::TextStyle drawing_, measuring_;
};

TEST_F(TabLabelTest, ShortensOnlyWhenMoreThanHalfAPixelTooWide) {
  const double full = measureTabLabel(u"Properties", measuring_).width;
  ASSERT_GT(full, 30);
  // The ampersand is not part of the shown text, which is why the width is measured and compared
  // without it. The one widget is mounted again at each width.
  const tk::WidgetPtr label = shrinkableTabLabel(u"&Properties", drawing_, measuring_, 4);

  // Missing 0.4 px is within the half pixel that a label tolerates; missing 0.6 px, below, is not.
  // Without that tolerance a rounded tab width could put dots on a label that really fits.
  EXPECT_EQ(showAt(label, full - 0.4), std::vector<std::u16string>{u"Properties"});
  EXPECT_FALSE(marked());

  const std::vector<std::u16string> shortened = showAt(label, full - 0.6);
  ASSERT_EQ(shortened.size(), 1u);
  EXPECT_TRUE(shortened.front().ends_with(u"...")) << std::string(shortened.front().begin(), shortened.front().end());
  EXPECT_TRUE(marked());

  // Not even "P..." fits: the first character alone.
  EXPECT_EQ(showAt(label, 8), std::vector<std::u16string>{u"P"});
  EXPECT_TRUE(marked());
}

TEST_F(TabLabelTest, LabelsAnswerTheirWidthsFromTheBoldForm) {
  const double full = measureTabLabel(u"Properties", measuring_).width;
  // With five characters asked for, three go to the dots, so the smallest label is "Pr...". The
  // ampersand in the middle of the word does not count as a character.
  const double minimum = measureTabLabel(u"Pr...", measuring_).width;
  // Inside a Row the label is not forced to a width, so it keeps its natural one and no shortening
  // mixes into the intrinsic widths read below.
  showAt(tk::make<tk::Row>(std::vector<tk::WidgetPtr>{shrinkableTabLabel(u"Pr&operties", drawing_, measuring_, 5)}),
         400);
  const auto boxes = boxesIn<RenderLabelIntrinsics>(harness_.view());
  ASSERT_EQ(boxes.size(), 1u);
  // Both answers are rounded up to whole pixels; rounded down, a tab of exactly that width could
  // be too narrow for its own label.
  EXPECT_EQ(boxes.front()->getMinIntrinsicWidth(tk::kInfinity), std::ceil(minimum));
  EXPECT_EQ(boxes.front()->getMaxIntrinsicWidth(tk::kInfinity), std::ceil(full));
  EXPECT_FALSE(marked());

  // The scrolling strip's label keeps its bold width and never shortens.
  const std::vector<std::u16string> texts = showAt(tabLabel(u"&Properties", drawing_, measuring_), 20);
  EXPECT_EQ(texts, std::vector<std::u16string>{u"Properties"});
  EXPECT_FALSE(marked());
}

TEST(CtabSwitches, StripsScrollUnlessTheConfigurationSaysOtherwise) {
  tk::testing::Harness harness;
  struct Case {
    std::optional<bool> scroll, chevronAfterTabs;
    bool scrolls, chevronAfter;
  };
  // An unset scroll flag counts as scrolling. The chevron's place behind the tabs needs both that
  // flag set and scrolling switched off, so the first two cases ask for it in vain.
  for (const Case& c : {Case{std::nullopt, true, true, false}, Case{true, true, true, false},
                        Case{false, std::nullopt, false, false}, Case{false, true, false, true}}) {
    ConfigFlags flags;
    flags.ctabfolder_tab_scroll = c.scroll;
    flags.ctabfolder_chevron_after_tabs = c.chevronAfterTabs;
    setConfigFlags(flags);
    EXPECT_EQ(ctabTabScroll(), c.scrolls);
    EXPECT_EQ(ctabChevronAfterTabs(), c.chevronAfter);
  }
  // The flags outlive this test, so they go back to their defaults for the tests that run after
  // it.
  setConfigFlags(ConfigFlags{});
}

// ---- through the loopback host

class CompressedStripTest : public testing::TabsHostTest {
 protected:
  void TearDown() override {
    // The flags are global and would otherwise leak into the next test.
    setConfigFlags(ConfigFlags{});
    TabsHostTest::TearDown();
  }
};

TEST_F(CompressedStripTest, TabsThatDoNotFitShareTheStripWithShortenedLabels) {
  // Set before the folder is sent, so the strip is built in its compressed form from the start.
  ConfigFlags flags;
  flags.ctabfolder_tab_scroll = false;
  setConfigFlags(flags);
  testing::FolderScene scene;
  for (int i = 0; i < 4; ++i) scene.tabs.push_back({"Properties of the workspace " + std::to_string(i)});
  scene.selection = 1;
  scene.width = 760;
  useView({800, 300});
  sendFolder(scene);
  pump();

  const auto rows = boxesIn<RenderCompressedTabRow>(*view_);
  // Finding this row at all shows that the flag chose the compressed strip and not the scrolling
  // one.
  ASSERT_EQ(rows.size(), 1u);
  const tk::Rect folder = folderRect();
  for (std::size_t i = 0; i < scene.tabs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(rows.front()->shown(i));
    const tk::Rect tab = tabRect(scene.itemId(i));
    EXPECT_GT(tab.width(), 0);
    // Half a pixel of room allows for fractional tab edges; beyond it a tab would stick out of its
    // folder.
    EXPECT_LE(tab.right, folder.right + 0.5);
  }
  std::size_t shortened = 0;
  for (RenderTabMarker* marker : boxesIn<RenderTabMarker>(*view_))
    shortened += marker->value() == kCtabShortenedLabelMarker ? 1 : 0;
  // The four tabs have labels of the same length, so none may keep its full text while the others
  // give way.
  EXPECT_EQ(shortened, scene.tabs.size());
  for (RenderCachedText* text : boxesIn<RenderCachedText>(*view_)) {
    const std::u16string& shown = text->setup().text;
    // A tab label here ends in a digit or in dots, so leaving out texts that end in " page" cannot
    // hide one that failed to shorten.
    if (shown.starts_with(u"Prop") && !shown.ends_with(u" page")) {
      EXPECT_TRUE(shown.ends_with(u"...")) << std::string(shown.begin(), shown.end());
    }
  }
}

}  // namespace
}  // namespace kestrel
