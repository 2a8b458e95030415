// The CoolBar and its CoolItems end to end: the host sends a bar with its
// items and their controls over the loopback test host, the bar shows them
// placed, wrapped or in one line, taps on items come back as Selection and
// DefaultSelection, and focus entering and leaving the bar as FocusIn and
// FocusOut. Goldens in every look; regenerate with
//   KESTREL_UPDATE_GOLDENS=1 build/release/tests/kestrel/src/families/coolbar/coolbar_test
#include "kestrel/src/families/coolbar/coolbar_tessel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/families/coolbar/coolitem_tessel.h"
#include "tests/kestrel/src/controls/family_fixture.h"

namespace kestrel::testing {
namespace {

constexpr int64_t kBarId = 10, kItemBase = 20, kControlBase = 40, kOutsideId = 70;
constexpr int64_t kSelection = channel::kSelectionSelection, kDefaultSelection = channel::kSelectionDefaultSelection;
constexpr int64_t kFocusIn = channel::kFocusFocusIn, kFocusOut = channel::kFocusFocusOut;
constexpr int64_t kVertical = 0x200;
// The bar's content starts inside its 1-pixel border and 2 pixels of padding.
constexpr double kInset = 3;

struct Box {
  int64_t x = 0, y = 0, width = 0, height = 0;
};
struct Point {
  int64_t x = 0, y = 0;
};

// A control among the bar's children (a Label unless said otherwise).
struct Control {
  int64_t id = 0;
  std::string text;
  std::optional<Box> bounds;
  int64_t type = type::kLabel;
};

struct Item {
  std::string text;
  std::optional<int64_t> control;
  std::optional<Point> size;  // sent by the host for the item itself
};

struct Bar {
  int64_t id = kBarId;
  std::optional<Box> bounds = Box{10, 10, 300, 60};
  int64_t style = 0;
  std::vector<Item> items;
  std::vector<Control> controls;
  std::vector<int64_t> order, wraps;
  std::vector<Point> sizes;
  int64_t itemBase = kItemBase;
};

RecordBytes& box(RecordBytes& r, const Box& b) { return rect(r, b.x, b.y, b.width, b.height); }

RecordBytes& ints(RecordBytes& r, int64_t tag, const std::vector<int64_t>& values) {
  r.field(tag).varint(values.size() + 1);
  for (const int64_t v : values) r.zigzag(v);
  return r;
}

RecordBytes& points(RecordBytes& r, int64_t tag, const std::vector<Point>& values) {
  r.field(tag).varint(values.size() + 1);
  for (const Point& p : values) r.byte(1).zigzag(p.x).zigzag(p.y);
  return r;
}

SceneModel control(const Control& c) {
  SceneModel m{c.type, c.id, {}, false};
  if (c.bounds) box(m.fields, *c.bounds);
  m.fields.boxedBoolean(1160, true);
  if (c.type == type::kLabel) m.fields.field(2945).string(c.text);
  if (c.type == type::kButton) m.fields.field(325).string(c.text);
  if (c.type == type::kText) m.fields.field(5447).string(c.text);
  return m;
}

// The bar, its items and its controls.
std::vector<SceneModel> scene(const Bar& bar) {
  std::vector<SceneModel> models;
  SceneModel m{type::kCoolBar, bar.id, {}};
  RecordBytes& f = m.fields;
  if (!bar.controls.empty()) {
    f.field(1025).varint(bar.controls.size() + 1);
    for (const Control& c : bar.controls) f.ref(c.id);
  }
  if (bar.bounds) box(f, *bar.bounds);
  if (!bar.order.empty()) ints(f, 1280, bar.order);
  if (!bar.sizes.empty()) points(f, 1281, bar.sizes);
  f.field(1282).varint(bar.items.size() + 1);
  for (size_t i = 0; i < bar.items.size(); ++i) f.ref(bar.itemBase + static_cast<int64_t>(i));
  if (!bar.wraps.empty()) ints(f, 1283, bar.wraps);
  if (bar.style != 0) f.field(6208).zigzag(bar.style);
  models.push_back(std::move(m));
  for (size_t i = 0; i < bar.items.size(); ++i) {
    const Item& item = bar.items[i];
    SceneModel im{type::kCoolItem, bar.itemBase + static_cast<int64_t>(i), {}, false};
    if (item.control) im.fields.field(1344).ref(*item.control);
    if (item.size) im.fields.field(1345).byte(1).zigzag(item.size->x).zigzag(item.size->y);
    if (!item.text.empty()) im.fields.field(2881).string(item.text);
    models.push_back(std::move(im));
  }
  for (const Control& c : bar.controls) models.push_back(control(c));
  return models;
}

Bar textItems(std::vector<std::string> texts) {
  Bar bar;
  for (auto& t : texts) bar.items.push_back({std::move(t)});
  return bar;
}

testhost::Frame itemEvent(int64_t channel, int64_t item) { return {channel, type::kCoolItem, item, {}}; }

class CoolBars : public FamilyTest {
 protected:
  // Where a model's state lies in the view, or none when it is not built.
  template <class S>
  std::optional<tk::Rect> rectOf(int64_t id) {
    auto* s = stateOf<S>(id);
    auto* box = s != nullptr ? dynamic_cast<tk::RenderBox*>(s->context().renderObject()) : nullptr;
    if (box == nullptr) return std::nullopt;
    const tk::Offset at = box->getTransformTo(nullptr).mapPoint({0, 0});
    return tk::Rect::fromLTWH(at.dx, at.dy, box->size().width, box->size().height);
  }
  std::optional<tk::Rect> itemRect(int64_t index) { return rectOf<CoolItemImpl>(kItemBase + index); }
  double itemWidth(int64_t index) {
    const auto r = itemRect(index);
    EXPECT_TRUE(r) << "item " << index << " is not shown";
    return r ? r->width() : -1;
  }
  // The shown items grouped into lines: by top for rows, by left for
  // columns, each line in order along it.
  std::vector<std::vector<int64_t>> lines(size_t count, bool vertical) {
    std::map<double, std::vector<std::pair<double, int64_t>>> byLine;
    for (size_t i = 0; i < count; ++i) {
      const auto r = itemRect(static_cast<int64_t>(i));
      if (!r) continue;
      byLine[vertical ? r->left : r->top].push_back({vertical ? r->top : r->left, static_cast<int64_t>(i)});
    }
    std::vector<std::vector<int64_t>> out;
    for (auto& [across, line] : byLine) {
      std::sort(line.begin(), line.end());
      out.emplace_back();
      for (const auto& [along, index] : line) out.back().push_back(index);
    }
    return out;
  }
  std::vector<testhost::Frame> barFocusEvents() {
    std::vector<testhost::Frame> out;
    for (auto& f : sent({kFocusIn, kFocusOut}))
      if (f.type == type::kCoolBar) out.push_back(std::move(f));
    return out;
  }
};

TEST_F(CoolBars, TheItemOrderShowsTheListedItemsAndSkipsInvalidPositions) {
  Bar bar = textItems({"Zero", "One", "Two"});
  bar.order = {2, 0, 7};
  showScene(scene(bar));
  EXPECT_EQ(itemRect(1), std::nullopt);
  EXPECT_EQ(lines(3, false), (std::vector<std::vector<int64_t>>{{2, 0}}));
  // One row from the leading edge inside the bar's frame.
  EXPECT_EQ(itemRect(2)->left, 10 + kInset);
}

struct WrapCase {
  const char* name;
  int64_t style;
  std::vector<int64_t> wraps;
  std::vector<std::vector<int64_t>> lines;
};

class CoolBarWraps : public CoolBars, public ::testing::WithParamInterface<WrapCase> {};

// An index at the start, repeated, decreasing or beyond the items breaks
// no line, so no line is empty.
TEST_P(CoolBarWraps, BreakLinesAtTheUsableWrapIndices) {
  Bar bar = textItems({"Alpha", "Beta", "Gamma", "Delta"});
  bar.bounds = Box{10, 10, 300, 180};
  bar.style = GetParam().style;
  bar.wraps = GetParam().wraps;
  showScene(scene(bar));
  const bool vertical = GetParam().style == kVertical;
  EXPECT_EQ(lines(4, vertical), GetParam().lines);
  // Every line starts at the leading edge.
  for (const auto& line : GetParam().lines) {
    const auto first = itemRect(line.front());
    ASSERT_TRUE(first);
    EXPECT_EQ(vertical ? first->top : first->left, 10 + kInset) << "item " << line.front();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CoolBarWraps,
                         ::testing::Values(WrapCase{"rows", 0, {0, 2, 2, 5}, {{0, 1}, {2, 3}}},
                                           WrapCase{"columns", kVertical, {0, 2, 2, 5}, {{0, 1}, {2, 3}}},
                                           WrapCase{"decreasing", 0, {3, 1}, {{0, 1, 2}, {3}}},
                                           WrapCase{"atTheEnd", 0, {4}, {{0, 1, 2, 3}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A sized bar whose items' controls have host bounds shows every child at
// its bounds, those with items inside them; order and wraps do not apply.
TEST_F(CoolBars, ASizedBarWithPlacedControlsIgnoresOrderAndWraps) {
  Bar bar;
  bar.controls = {{kControlBase, "First", Box{150, 5, 100, 24}},
                  {kControlBase + 1, "Second", Box{10, 5, 120, 24}},
                  {kControlBase + 2, "Loose", Box{10, 32, 80, 20}}};
  bar.items = {{"", kControlBase}, {"", kControlBase + 1}};
  bar.order = {1, 0};
  bar.wraps = {1};
  showScene(scene(bar));
  const tk::Offset origin{10 + kInset, 10 + kInset};
  for (const Control& c : bar.controls) {
    const auto r = rectOf<ControlImpl>(c.id);
    ASSERT_TRUE(r) << c.text;
    EXPECT_EQ(*r,
              tk::Rect::fromLTWH(origin.dx + c.bounds->x, origin.dy + c.bounds->y, c.bounds->width, c.bounds->height))
        << c.text;
  }
  EXPECT_EQ(itemRect(0), rectOf<ControlImpl>(kControlBase));
  EXPECT_EQ(itemRect(1), rectOf<ControlImpl>(kControlBase + 1));

  // The item around its control reports the control's taps.
  click({origin.dx + 160, origin.dy + 15});
  EXPECT_EQ(sent({kSelection}), (std::vector<testhost::Frame>{itemEvent(kSelection, kItemBase)}));
}

TEST_F(CoolBars, TapsSendSelectionAndTheSecondOfADoubleTapDefaultSelection) {
  showScene(scene(textItems({"File", "Edit"})));
  const tk::Rect file = *itemRect(0);
  const tk::Offset at{file.left + 10, file.top + 8};
  click(at);
  click(at);
  click(at);
  // Past the double-click time a tap starts a new chain.
  advanceMs(2000);
  click(at);
  click(at);
  const int64_t item = kItemBase;
  EXPECT_EQ(sent({kSelection, kDefaultSelection}),
            (std::vector<testhost::Frame>{itemEvent(kSelection, item), itemEvent(kDefaultSelection, item),
                                          itemEvent(kSelection, item), itemEvent(kSelection, item),
                                          itemEvent(kDefaultSelection, item)}));
}

// A size copied from itemSizes follows the bar's next itemSizes; a size
// the host sent for the item itself stays.
TEST_F(CoolBars, ItemWidthsFollowTheHostsItemSizesButKeepAnItemsOwnSize) {
  Bar bar = textItems({"A", "B", "C"});
  bar.items[2].size = Point{50, 30};
  bar.sizes = {{80, 30}, {120, 30}, {90, 30}};
  showScene(scene(bar));
  EXPECT_EQ(itemWidth(0), 80);
  EXPECT_EQ(itemWidth(1), 120);
  EXPECT_EQ(itemWidth(2), 50);

  RecordBytes next;
  points(next, 1281, {{140, 30}, {60, 30}, {70, 30}});
  change(type::kCoolBar, kBarId, next);
  EXPECT_EQ(itemWidth(0), 140);
  EXPECT_EQ(itemWidth(1), 60);
  EXPECT_EQ(itemWidth(2), 50);

  // Without an entry the item is as wide as its text again.
  RecordBytes shorter;
  points(shorter, 1281, {{100, 30}});
  change(type::kCoolBar, kBarId, shorter);
  EXPECT_EQ(itemWidth(0), 100);
  EXPECT_LT(itemWidth(1), 60);
  EXPECT_GT(itemWidth(1), 0);
  EXPECT_EQ(itemWidth(2), 50);
}

// Focus moving between the bar's controls tells the host nothing of the
// bar; entering and leaving it, once each.
TEST_F(CoolBars, FocusEnteringAndLeavingTheBarIsReportedOnce) {
  Bar bar;
  bar.controls = {{kControlBase, "one", Box{4, 4, 120, 30}, type::kText},
                  {kControlBase + 1, "two", Box{140, 4, 120, 30}, type::kText}};
  bar.items = {{"", kControlBase}, {"", kControlBase + 1}};
  std::vector<SceneModel> models = scene(bar);
  SceneModel outside = control({kOutsideId, "outside", Box{10, 120, 160, 30}, type::kText});
  outside.top = true;
  models.push_back(std::move(outside));
  showScene(models);
  auto focus = [&](int64_t id) {
    auto* text = stateOf<ControlImpl>(id);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->swtFocusNode(), nullptr);
    text->swtFocusNode()->requestFocus();
    pump();
  };
  focus(kControlBase);
  EXPECT_EQ(barFocusEvents(), (std::vector<testhost::Frame>{{kFocusIn, type::kCoolBar, kBarId, {}}}));
  focus(kControlBase + 1);
  EXPECT_EQ(barFocusEvents().size(), 1u);
  focus(kOutsideId);
  EXPECT_EQ(barFocusEvents(), (std::vector<testhost::Frame>{{kFocusIn, type::kCoolBar, kBarId, {}},
                                                            {kFocusOut, type::kCoolBar, kBarId, {}}}));
}

// Two bars: a sized one with a button and a label at their host bounds,
// and one whose items (a button, a label and a text item, no host bounds)
// wrap onto two lines at the host's item sizes.
class CoolBarGoldens : public FamilyLookTest {
 protected:
  void SetUp() override {
    FamilyLookTest::SetUp();
    // A text item without a record colour takes the scheme's text colour.
    sceneAround = [look = GetParam()](tk::WidgetPtr scene) {
      return tk::make<Theme>(sceneThemeWithScheme(look), std::move(scene));
    };
  }
};

TEST_P(CoolBarGoldens, PlacedAndWrappedBars) {
  Bar placed;
  placed.bounds = Box{10, 10, 300, 44};
  placed.controls = {{kControlBase, "Run", Box{4, 3, 80, 32}, type::kButton},
                     {kControlBase + 1, "Ready to run", Box{96, 9, 140, 20}}};
  placed.items = {{"", kControlBase}, {"", kControlBase + 1}};
  Bar wrapped;
  wrapped.id = kBarId + 1;
  wrapped.itemBase = kItemBase + 10;
  wrapped.bounds = Box{10, 70, 300, 110};
  wrapped.controls = {{kControlBase + 10, "Build", std::nullopt, type::kButton},
                      {kControlBase + 11, "Status: idle", std::nullopt}};
  wrapped.items = {{"", kControlBase + 10}, {"", kControlBase + 11}, {"Tools"}};
  wrapped.sizes = {{100, 36}, {140, 36}, {90, 36}};
  wrapped.wraps = {2};
  std::vector<SceneModel> models = scene(placed);
  for (auto& m : scene(wrapped)) models.push_back(std::move(m));
  showScene(models);
  settleBlends();
  expectLookGolden("coolbar");
}

KESTREL_IN_EVERY_LOOK(CoolBarGoldens);

}  // namespace
}  // namespace kestrel::testing
