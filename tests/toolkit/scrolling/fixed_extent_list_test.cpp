// The lazy fixed-extent list on real render trees: only the rows meeting the
// viewport are built, found by index from the offset, for a million rows as
// for ten; a scroll builds only the rows coming into view; identical row
// widgets are not rebuilt and elements follow their rows' keys; bad extents
// and unbounded heights stay cheap; hits and pixels follow the offset.
#include "toolkit/scrolling/fixed_extent_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/toolkit/widgets/harness.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/scrolling/scrollbar.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"

namespace tk {
namespace {

using testing::Harness;

constexpr Color kBackground = 0xFFFFFFFF;
constexpr Color kBands[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF};

struct Counts {
  int inits = 0;   // elements made
  int builds = 0;  // row builds
  std::vector<std::int64_t> taps;
};

// A row that counts its states and builds, and its taps.
class CountedRow final : public StatefulWidget {
 public:
  CountedRow(std::int64_t index, Counts* counts, KeyPtr key)
      : StatefulWidget(std::move(key)), index(index), counts(counts) {}
  std::unique_ptr<State> createState() const override;
  const std::int64_t index;
  Counts* const counts;
};

class CountedRowState final : public StateOf<CountedRow> {
 public:
  void initState() override { ++widget().counts->inits; }
  WidgetPtr build(BuildContext&) override {
    ++widget().counts->builds;
    GestureDetector::Callbacks tap;
    tap.onTap = [counts = widget().counts, index = widget().index] { counts->taps.push_back(index); };
    return make<GestureDetector>(tap, make<ColoredBox>(kBands[(widget().index % 5 + 5) % 5]), HitTestBehavior::opaque);
  }
};

std::unique_ptr<State> CountedRow::createState() const { return std::make_unique<CountedRowState>(); }

// The rows of a list: each index's widget is made once and given again
// (identical) until dropped; `shift` rows are inserted above, moving the
// keyed rows down.
struct RowSource {
  Counts counts;
  int calls = 0;
  std::int64_t shift = 0;
  bool keyed = true;
  std::map<std::int64_t, WidgetPtr> made;

  FixedExtentList::ItemBuilder builder() {
    return [this](BuildContext&, std::int64_t index) -> WidgetPtr {
      ++calls;
      const std::int64_t row = index - shift;
      auto& widget = made[row];
      if (!widget) {
        widget = make<CountedRow>(row, &counts, keyed ? std::make_shared<const ValueKey<std::int64_t>>(row) : KeyPtr());
      }
      return widget;
    };
  }
};

void send(PointerEventType type, Offset position, std::int64_t buttons = 0, Offset scroll = {}) {
  static std::int64_t pointer = 0;
  if (type == PointerEventType::down) ++pointer;
  PointerDispatcher::instance().handlePointerEvent(
      PointerEvent::make({.type = type,
                          .pointer = type == PointerEventType::scroll ? 0 : pointer,
                          .kind = PointerDeviceKind::mouse,
                          .device = 1,
                          .position = position,
                          .buttons = buttons,
                          .down = buttons != 0,
                          .scrollDelta = scroll}));
}

class FixedExtentListTest : public ::testing::Test {
 protected:
  Harness h{{100, 200}};
  RowSource rows;
  std::shared_ptr<ScrollController> controller = std::make_shared<ScrollController>();
  GlobalKeyPtr key = std::make_shared<const GlobalKey>();

  WidgetPtr list(std::int64_t count, double extent = 20, FixedExtentListSettings settings = {}) {
    return make<FixedExtentList>(count, extent, rows.builder(), controller, key, settings);
  }
  FixedExtentListState& state() { return *key->currentStateAs<FixedExtentListState>(); }
  std::pair<std::int64_t, std::int64_t> shown() { return state().shownRows(); }
  Size size() { return static_cast<RenderBox*>(key->currentRenderObject())->size(); }
  void jump(double offset) {
    controller->jumpTo(offset);
    h.pump();
  }
};

TEST_F(FixedExtentListTest, BuildsOnlyTheRowsMeetingTheViewportOfAMillion) {
  struct Case {
    double offset;
    double cache;
    std::int64_t first, end;
  };
  const std::vector<Case> cases{
      {0, 0, 0, 10},
      {10'000'000, 0, 500'000, 500'010},
      {10'000'010, 0, 500'000, 500'011},          // a row half out at each edge
      {10'000'000, 30, 499'998, 500'012},         // the cache extent above and below
      {20'000'000 - 200, 0, 999'990, 1'000'000},  // the end
      {30'000'000, 0, 999'990, 1'000'000},        // clamped to the end
  };
  for (const Case& c : cases) {
    h.show(list(1'000'000, 20, {.cacheExtent = c.cache}));
    jump(c.offset);
    const int calls = rows.calls, builds = rows.counts.builds;
    h.show(list(1'000'000, 20, {.cacheExtent = c.cache}));
    EXPECT_EQ(shown(), std::make_pair(c.first, c.end)) << c.offset << " cache " << c.cache;
    EXPECT_EQ(rows.calls - calls, c.end - c.first) << "a new list asks for the shown rows only, at " << c.offset;
    EXPECT_EQ(rows.counts.builds, builds) << "and rebuilds none of them, at " << c.offset;
    EXPECT_EQ(controller->position()->maxScrollExtent(), 20'000'000 - 200);
    EXPECT_EQ(controller->position()->viewportDimension(), 200);
  }
}

TEST_F(FixedExtentListTest, ScrollingByOneRowBuildsOneRowAndKeepsTheOthers) {
  for (const bool keyed : {true, false}) {
    rows = RowSource{};
    rows.keyed = keyed;
    h.show(list(1000));
    jump(400);
    std::vector<Element*> before;
    for (std::int64_t i = 20; i < 30; ++i) before.push_back(state().rowElement(i));
    const int calls = rows.calls, inits = rows.counts.inits, builds = rows.counts.builds;

    jump(420);
    EXPECT_EQ(shown(), std::make_pair(std::int64_t{21}, std::int64_t{31}));
    EXPECT_EQ(rows.calls - calls, 1) << "keyed " << keyed;
    EXPECT_EQ(rows.counts.inits - inits, 1);
    EXPECT_EQ(rows.counts.builds - builds, 1);
    EXPECT_EQ(state().rowElement(20), nullptr) << "the row gone above is dropped";
    for (std::int64_t i = 21; i < 30; ++i) EXPECT_EQ(state().rowElement(i), before[i - 20]) << i;

    // Back again: the row that scrolled away is a new element.
    jump(400);
    EXPECT_EQ(rows.counts.inits - inits, 2);
  }
}

TEST_F(FixedExtentListTest, IdenticalRowsAreNotRebuiltAndElementsFollowTheirKeys) {
  h.show(list(100));
  const int inits = rows.counts.inits, builds = rows.counts.builds;
  ASSERT_EQ(inits, 10);

  // More rows below the view: the shown rows are asked again, and stay.
  h.show(list(150));
  EXPECT_EQ(rows.calls, 20);
  EXPECT_EQ(rows.counts.inits, inits);
  EXPECT_EQ(rows.counts.builds, builds);
  EXPECT_EQ(controller->position()->maxScrollExtent(), 150 * 20 - 200);

  // Two rows inserted above: the rows that moved keep their elements.
  Element* third = state().rowElement(2);
  rows.shift = 2;
  h.show(list(152));
  EXPECT_EQ(state().rowElement(4), third);
  EXPECT_EQ(rows.counts.inits, inits + 2) << "only the inserted rows are new";
  EXPECT_EQ(rows.counts.builds, builds + 2);

  // One row asked again by its owner, with a new widget.
  rows.made.erase(5);
  const int calls = rows.calls;
  state().rebuildRow(7);
  state().rebuildRow(3);
  h.pump();
  EXPECT_EQ(rows.calls - calls, 2);
  EXPECT_EQ(rows.counts.builds, builds + 3) << "row 7 (row 5 shifted) alone rebuilt";
  EXPECT_EQ(rows.counts.inits, inits + 2) << "same key, same element";
}

TEST_F(FixedExtentListTest, BadExtentsBuildNothingAndUnboundedHeightsStayWithinTheWindow) {
  for (const double extent : {std::nan(""), 0.0, -20.0, std::numeric_limits<double>::infinity()}) {
    h.show(list(1000, extent));
    EXPECT_EQ(rows.calls, 0) << extent;
    EXPECT_EQ(size(), (Size{100, 200})) << extent;
    EXPECT_EQ(controller->position()->maxScrollExtent(), 0) << extent;
  }
  h.show(list(-5));
  EXPECT_EQ(rows.calls, 0) << "a negative count is none";

  // Laid out unbounded, or in a box a million rows high: the list takes the
  // height, and builds no more rows than the window (or the limit) can show.
  RenderFlex::Config loose;
  loose.crossAxisAlignment = CrossAxisAlignment::stretch;
  loose.mainAxisSize = MainAxisSize::min;
  struct Case {
    std::string what;
    std::function<WidgetPtr(WidgetPtr)> around;
    std::optional<double> limit;
    std::int64_t end;
  };
  const std::vector<Case> cases{
      {"unbounded", [&](WidgetPtr l) { return make<Column>(std::vector<WidgetPtr>{l}, loose); }, std::nullopt, 10},
      {"unbounded, limit 50", [&](WidgetPtr l) { return make<Column>(std::vector<WidgetPtr>{l}, loose); }, 50.0, 3},
      {"a tall box",
       [](WidgetPtr l) { return make<ScrollView>(Axis::vertical, make<SizedBox>(std::nullopt, 20'000'000.0, l)); },
       std::nullopt, 10},
  };
  for (const Case& c : cases) {
    rows = RowSource{};
    h.show(make<ColoredBox>(kBackground, c.around(list(1'000'000, 20, {.maxBuildExtent = c.limit}))));
    EXPECT_EQ(size(), (Size{100, 20'000'000})) << c.what;
    EXPECT_EQ(shown(), std::make_pair(std::int64_t{0}, c.end)) << c.what;
    EXPECT_EQ(rows.calls, c.end) << c.what;
    EXPECT_EQ(controller->position()->maxScrollExtent(), 0) << c.what << ": the list does not scroll itself";
    EXPECT_EQ(h.view().pixel(50, 30), kBands[1]) << c.what;
  }
}

TEST_F(FixedExtentListTest, HitsAndTheWheelFollowTheOffset) {
  h.show(list(1000));
  jump(30);
  // y 15 is y 45 of the rows: row 2.
  send(PointerEventType::down, {50, 15}, kPrimaryButton);
  send(PointerEventType::up, {50, 15});
  h.pump();
  send(PointerEventType::scroll, {50, 100}, 0, {0, 100});
  h.loop().runUntilIdle();
  h.pump();
  EXPECT_EQ(controller->offset(), 130);
  send(PointerEventType::down, {99, 199}, kPrimaryButton);
  send(PointerEventType::up, {99, 199});
  h.pump();
  EXPECT_EQ(rows.counts.taps, (std::vector<std::int64_t>{2, 16})) << "(130 + 199) / 20 is row 16";
}

TEST_F(FixedExtentListTest, AJumpAfterTheFirstFrameIsClampedToTheRealExtent) {
  // An owner that scrolls to a row once the list is laid out asks before
  // the first frame, so its callback runs before the position's listeners
  // hear of the extents.
  h.binding().addPostFrameCallback([this](Micros) { controller->jumpTo(5000); });
  h.show(list(1000));
  h.pump();
  EXPECT_EQ(controller->offset(), 5000);
  EXPECT_EQ(shown(), std::make_pair(std::int64_t{250}, std::int64_t{260}));
}

TEST_F(FixedExtentListTest, AScrollBarAboveFollowsTheListItControls) {
  // Given no controller, the list takes the bar's: 40 rows of 20 in 200 give
  // a 50 px thumb, at the top, then at the end.
  ScrollbarSettings settings;
  settings.thumbVisibility = true;
  settings.idleColor = settings.hoverColor = settings.dragColor = 0xFF000000;
  h.show(make<RawScrollbar>(make<FixedExtentList>(40, 20.0, rows.builder(), nullptr, key), nullptr, settings));
  h.pump();
  EXPECT_EQ(h.view().pixel(96, 45), 0xFF000000);
  EXPECT_EQ(h.view().pixel(96, 55), kBands[2]);
  state().position()->jumpTo(600);
  h.pump();
  EXPECT_EQ(shown(), std::make_pair(std::int64_t{30}, std::int64_t{40}));
  EXPECT_EQ(h.view().pixel(96, 145), kBands[(600 + 145) / 20 % 5]);
  EXPECT_EQ(h.view().pixel(96, 155), 0xFF000000);
}

TEST_F(FixedExtentListTest, PaintsTheShownRowsAtTheirPlaces) {
  // Three rows of 20 in a 100 x 200 view, scrolled by nothing, then a longer
  // list scrolled half a row: bands across the whole width, then background.
  h.show(make<ColoredBox>(kBackground, list(3)));
  EXPECT_EQ(h.view().pixel(0, 5), kBands[0]);
  EXPECT_EQ(h.view().pixel(99, 25), kBands[1]);
  EXPECT_EQ(h.view().pixel(50, 59), kBands[2]);
  EXPECT_EQ(h.view().pixel(50, 60), kBackground);
  EXPECT_EQ(h.view().pixel(50, 199), kBackground);

  h.show(make<ColoredBox>(kBackground, list(12)));
  jump(10);
  EXPECT_EQ(h.view().pixel(50, 0), kBands[0]) << "row 0 shows its last 10 px";
  EXPECT_EQ(h.view().pixel(50, 9), kBands[0]);
  EXPECT_EQ(h.view().pixel(50, 10), kBands[1]);
  EXPECT_EQ(h.view().pixel(50, 199), kBands[10 % 5]) << "row 10 spans 190..210";
  EXPECT_EQ(shown(), std::make_pair(std::int64_t{0}, std::int64_t{11}));
  jump(1000);
  EXPECT_EQ(controller->offset(), 40) << "clamped to 12 rows less the view";
  EXPECT_EQ(h.view().pixel(50, 199), kBands[11 % 5]);
}

}  // namespace
}  // namespace tk
