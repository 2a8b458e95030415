// Scales, sliders and progress bars end to end on the fake clock.
#include <gtest/gtest.h>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/families/values/progressbar_tessel.h"
#include "kestrel/src/families/values/scale_tessel.h"
#include "kestrel/src/families/values/slider_tessel.h"
#include "kestrel/src/theme/settings/scale_theme_settings.h"
#include "tests/kestrel/src/controls/family_fixture.h"

namespace kestrel::testing {
namespace {

using namespace wire_type;
constexpr int64_t kSelection = channel::kSelectionSelection, kDefaultSelection = channel::kSelectionDefaultSelection,
                  kButton1 = 0x80000;

struct Range {
  std::optional<int64_t> minimum, maximum, selection, thumb;
  int64_t x = 10, y = 10, w = 200, h = 40;
  std::optional<bool> enabled;
  int64_t style = 0;
};

SceneModel scale(int64_t id, const Range& r) {
  SceneModel m{kScale, id, {}};
  rect(m.fields, r.x, r.y, r.w, r.h);
  if (r.enabled) m.fields.field(1160).byte(*r.enabled ? 2 : 1);
  if (r.maximum) m.fields.field(4352).zigzag(*r.maximum);
  if (r.minimum) m.fields.field(4353).zigzag(*r.minimum);
  if (r.selection) m.fields.field(4354).zigzag(*r.selection);
  if (r.style) m.fields.field(6208).zigzag(r.style);
  return m;
}

SceneModel slider(int64_t id, const Range& r) {
  SceneModel m{kSlider, id, {}};
  rect(m.fields, r.x, r.y, r.w, r.h);
  if (r.maximum) m.fields.field(4673).zigzag(*r.maximum);
  if (r.minimum) m.fields.field(4674).zigzag(*r.minimum);
  if (r.selection) m.fields.field(4676).zigzag(*r.selection);
  if (r.thumb) m.fields.field(4677).zigzag(*r.thumb);
  return m;
}

SceneModel progress(int64_t id, const Range& r) {
  SceneModel m{kProgressBar, id, {}};
  rect(m.fields, r.x, r.y, r.w, r.h);
  if (r.enabled) m.fields.field(1160).byte(*r.enabled ? 2 : 1);
  if (r.maximum) m.fields.field(3968).zigzag(*r.maximum);
  if (r.minimum) m.fields.field(3969).zigzag(*r.minimum);
  if (r.selection) m.fields.field(3970).zigzag(*r.selection);
  if (r.style) m.fields.field(6208).zigzag(r.style);
  return m;
}

testhost::Message indexAndMask(int64_t index, int64_t mask) {
  return testhost::Record().zigzag(1867, index).zigzag(1878, mask).bytes();
}
testhost::Message detailAndIndex(int64_t detail, int64_t index) {
  return testhost::Record().zigzag(1860, detail).zigzag(1867, index).bytes();
}

// The x of a value on a Scale at x 10 and 200 wide: its track runs 12 in from each end.
double scaleX(double value) { return 10 + 12 + value / 100 * (200 - 24); }

TEST_F(FamilyTest, AScaleDraggedSendsEachWholeValueAndSettlesWithoutAnEcho) {
  showScene({scale(11, {.minimum = 0, .maximum = 100, .selection = 10})});
  press({scaleX(10), 30});
  for (const double v : {11.0, 11.4, 12.0, 13.0}) moveTo({scaleX(v), 30});
  release({scaleX(13), 30});
  EXPECT_EQ(bodies(sent({kSelection})),
            (std::vector<testhost::Message>{indexAndMask(11, kButton1), indexAndMask(12, kButton1),
                                            indexAndMask(13, kButton1)}));
  ScaleImpl* s = stateOf<ScaleImpl>(11);
  advanceMs(999);
  EXPECT_EQ(s->shownValue(), 13);
  advanceMs(1);
  EXPECT_EQ(s->shownValue(), 10);
}

TEST_F(FamilyTest, AScaleKeepsItsValueUntilTheHostReportsTheLastOneSent) {
  showScene({scale(11, {.minimum = 0, .maximum = 100, .selection = 10})});
  press({scaleX(10), 30});
  for (const double v : {11.0, 12.0, 13.0}) moveTo({scaleX(v), 30});
  release({scaleX(13), 30});
  ScaleImpl* s = stateOf<ScaleImpl>(11);
  change(kScale, 11, RecordBytes().field(4354).zigzag(11));
  EXPECT_EQ(s->shownValue(), 13);
  EXPECT_EQ(s->unconfirmed(), (std::vector<int64_t>{12, 13}));
  change(kScale, 11, RecordBytes().field(4354).zigzag(50));
  EXPECT_TRUE(s->unconfirmed().empty());
  EXPECT_EQ(s->shownValue(), 50);
}

// The thumb's hover look blends in over 150 ms on the loop's clock.
TEST_F(FamilyTest, AScaleThumbBlendsIntoItsHoverLook) {
  showScene({scale(11, {.minimum = 0, .maximum = 100, .selection = 50})});
  const tk::Color resting = headless().pixel(110, 27);
  pointer(tk::PointerEventType::hover, {40, 45});
  EXPECT_EQ(headless().pixel(110, 27), resting);
  advanceMs(75);
  const tk::Color halfway = headless().pixel(110, 27);
  advanceMs(100);
  const tk::Color hovered = headless().pixel(110, 27);
  EXPECT_NE(halfway, resting);
  EXPECT_NE(halfway, hovered);
  EXPECT_NE(hovered, resting);
  // The larger hover thumb covers what the resting one left to the ground.
  EXPECT_NE(headless().pixel(110, 23), headless().pixel(110, 15));
}

TEST_F(FamilyTest, APressOnAScaleThatChangesNothingSendsTheModelValueOnce) {
  // One Scale at rest; one whose maximum equals its minimum.
  showScene({scale(11, {.minimum = 0, .maximum = 100, .selection = 10}),
             scale(12, {.minimum = 5, .maximum = 5, .selection = 5, .y = 60})});
  click({scaleX(10) + 5, 30});
  click({100, 80});
  // A press outside the band around the track moves nothing and sends nothing.
  click({100, 12});
  EXPECT_EQ(bodies(sent({kSelection})),
            (std::vector<testhost::Message>{indexAndMask(10, kButton1), indexAndMask(5, kButton1)}));
  const auto theme = buildThemeRecords(ThemeInputs::baseline(false), false);
  EXPECT_TRUE(getScaleTicks(*theme.get<ScaleThemeExtension>(), 5, 5).empty());
  EXPECT_EQ(getScaleTicks(*theme.get<ScaleThemeExtension>(), 0, 100).size(), 11u);
}

// A vertical Scale shows its minimum at the bottom unless the host asks
// for it at the top.
class VerticalScales : public FamilyTest, public ::testing::WithParamInterface<bool> {};

TEST_P(VerticalScales, PutTheirMinimumWhereTheHostAsks) {
  const bool atTop = GetParam();
  applyConfigFlags(ConfigFlags::read(testhost::Record().boolean(1130, atTop).bytes()));
  showScene({scale(11, {.minimum = 0, .maximum = 100, .selection = 50, .w = 40, .h = 120, .style = 0x200})});
  press({30, 10 + 12 + 2});
  release({30, 10 + 12 + 2});
  const auto events = sent({kSelection});
  ASSERT_FALSE(events.empty());
  const int64_t near = atTop ? 2 : 98;
  EXPECT_EQ(events[0].body, indexAndMask(near, kButton1));
}

INSTANTIATE_TEST_SUITE_P(Hosts, VerticalScales, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "minimumAtTop" : "minimumAtBottom"; });

// A Slider at x 10, 200 wide, range 0 to 100 with a thumb of 10: 20 pixels
// of thumb and 180 of travel, so a value v starts at 10 + 2 v.
TEST_F(FamilyTest, ASliderHeldOnItsTrackPagesThenRepeats) {
  showScene({slider(11, {.minimum = 0, .maximum = 100, .selection = 0, .thumb = 10, .h = 24})});
  press({160, 20});
  auto pages = [&] { return sent({kSelection}).size(); };
  EXPECT_EQ(pages(), 1u);
  advanceMs(199);
  EXPECT_EQ(pages(), 1u);
  advanceMs(1);
  EXPECT_EQ(pages(), 2u);
  for (size_t n = 3; n <= 7; ++n) {
    advanceMs(50);
    EXPECT_EQ(pages(), n);
  }
  // The thumb covers the pointer now: no more pages.
  advanceMs(200);
  release({160, 20});
  std::vector<testhost::Message> expected;
  for (int64_t v = 10; v <= 70; v += 10) expected.push_back(detailAndIndex(slider_detail::kPageDown, v));
  EXPECT_EQ(bodies(sent({kSelection})), expected);
  EXPECT_TRUE(sent({kDefaultSelection}).empty());
}

TEST_F(FamilyTest, ASliderThumbDragEndsWithOneDefaultSelection) {
  showScene({slider(11, {.minimum = 0, .maximum = 100, .selection = 0, .thumb = 10, .h = 24}),
             // A track shorter than the least thumb still takes presses safely.
             slider(12, {.minimum = 0, .maximum = 100, .selection = 0, .thumb = 10, .y = 60, .w = 10, .h = 24})});
  press({20, 20});
  moveTo({38, 20});
  moveTo({56, 20});
  release({56, 20});
  EXPECT_EQ(bodies(sent({kSelection})), (std::vector<testhost::Message>{detailAndIndex(1, 9), detailAndIndex(1, 18)}));
  EXPECT_EQ(bodies(sent({kDefaultSelection})),
            (std::vector<testhost::Message>{testhost::Record().zigzag(1867, 18).bytes()}));
  click({15, 70});
  press({12, 70});
  moveTo({19, 70});
  release({19, 70});
  for (const auto& f : sent({kSelection, kDefaultSelection})) EXPECT_NE(f.id, 12);
}

TEST_F(FamilyTest, AProgressBarFillsItsShareOfTheTrack) {
  showScene({progress(11, {.minimum = 0, .maximum = 100, .selection = 25, .h = 20}),
             progress(12, {.minimum = 0, .maximum = 100, .selection = 150, .y = 40, .h = 20}),
             progress(13, {.minimum = 7, .maximum = 7, .selection = 7, .y = 70, .h = 20}),
             progress(14, {.y = 100, .h = 20, .style = 0x2})});
  EXPECT_DOUBLE_EQ(stateOf<ProgressBarImpl>(11)->fraction(), 0.25);
  EXPECT_DOUBLE_EQ(stateOf<ProgressBarImpl>(12)->fraction(), 1.0);
  EXPECT_DOUBLE_EQ(stateOf<ProgressBarImpl>(13)->fraction(), 0.0);
  const tk::Color bar = headless().pixel(20, 20);
  EXPECT_EQ(headless().pixel(50, 20), bar);
  EXPECT_NE(headless().pixel(70, 20), bar);
  EXPECT_EQ(headless().pixel(200, 50), bar);
  EXPECT_TRUE(stateOf<ProgressBarImpl>(14)->animating());
  // The model holds the defaults it was drawn with.
  EXPECT_EQ(stateOf<ProgressBarImpl>(14)->state().maximum, 100);
  change(kProgressBar, 14, RecordBytes().field(6208).zigzag(0));
  EXPECT_FALSE(stateOf<ProgressBarImpl>(14)->animating());
}

// An indeterminate bar runs its keyframes once a second, the two sets in
// turn: where its segment shows at chosen times, and how it fades out.
TEST_F(FamilyTest, AnIndeterminateBarMovesThroughItsKeyframes) {
  // A full and an empty bar above give the segment's and the track's
  // colours; the track's inside runs from x 11 to 209 at y 100 to 120.
  showScene({progress(11, {.minimum = 0, .maximum = 100, .selection = 100, .h = 20}),
             progress(13, {.minimum = 0, .maximum = 100, .selection = 0, .y = 40, .h = 20}),
             progress(12, {.y = 100, .h = 20, .style = 0x2})});
  const tk::Color bar = headless().pixel(100, 20), track = headless().pixel(100, 50);
  ASSERT_NE(bar, track);
  // The first and last x of the row through the middle in the segment's colour.
  const auto shown = [&]() -> std::pair<int, int> {
    int first = -1, last = -1;
    for (int x = 11; x < 209; ++x) {
      if (headless().pixel(x, 110) != bar) continue;
      if (first < 0) first = x;
      last = x;
    }
    return {first, last};
  };
  int now = 0;
  const auto at = [&](int ms) {
    advanceMs(ms - now);
    now = ms;
  };
  // A run starts on the frame after the one that asked for it (the one that
  // showed the bar, or that ended the run before): each run is given that
  // frame when it is due, one a second.
  int started = -1;
  const auto inRun = [&](int run, int ms) {
    if (run != started) {
      at(run * 1000);
      advanceMs(0);
      started = run;
    }
    at(run * 1000 + ms);
  };
  const struct {
    int run, ms;         // into the run
    double left, right;  // of the segment, in shares of the track
  } keys[] = {
      {0, 250, 0.35, 0.85},  // first set: moves right and shrinks
      {0, 500, 0.70, 1.0},   // halfway, held at the end
      {1, 100, 0.12, 0.40},  // second set: starts small
      {1, 250, 0.30, 0.70},  // and grows as it goes
      {2, 250, 0.35, 0.85},  // the first set again
  };
  for (const auto& k : keys) {
    inRun(k.run, k.ms);
    const auto [first, last] = shown();
    EXPECT_NEAR(first, 11 + k.left * 198, 1) << "run " << k.run << ", " << k.ms << " ms";
    EXPECT_NEAR(last + 1, 11 + k.right * 198, 1) << "run " << k.run << ", " << k.ms << " ms";
  }
  // The first set has left the track by two thirds of its run.
  inRun(2, 700);
  EXPECT_EQ(shown(), (std::pair{-1, -1}));
  for (int x = 11; x < 209; x += 9) EXPECT_EQ(headless().pixel(x, 110), track) << x;
  // The second set fades over its last 15 %: at 90 % it is a third gone,
  // in the last 4 % of the track.
  inRun(3, 900);
  EXPECT_EQ(shown(), (std::pair{-1, -1}));
  const tk::Color faded = headless().pixel(205, 110);
  for (const auto channel : {tk::colorRed, tk::colorGreen, tk::colorBlue}) {
    const double share = (double(channel(faded)) - channel(track)) / (double(channel(bar)) - channel(track));
    if (channel(bar) != channel(track)) {
      EXPECT_NEAR(share, 2.0 / 3, 0.05);
    }
  }
  EXPECT_EQ(headless().pixel(198, 110), track);
}

}  // namespace
}  // namespace kestrel::testing
