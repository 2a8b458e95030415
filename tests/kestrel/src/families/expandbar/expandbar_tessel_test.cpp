// The ExpandBar end to end: the test host sends a bar with its items, their
// controls and labels over the loopback test host; taps on the headers go
// through the toolkit's dispatcher and the host hears Expand and Collapse;
// geometry is read from the laid-out render boxes, time from the fake clock.
#include "kestrel/src/families/expandbar/expandbar_tessel.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/families/expandbar/expanditem_header.h"
#include "kestrel/src/images/cached_text.h"
#include "kestrel/src/live/widgets.h"
#include "tests/kestrel/src/controls/family_fixture.h"

namespace kestrel::testing {
namespace {

// Ids are a base plus the item's index: item 1 is 21, its control 41, its composite children 62
// and 63, its image 91. Thirty items run from 20 to 49 and so pass kControlBase, which works only
// while those items have no content.
constexpr int64_t kBarId = 10, kItemBase = 20, kControlBase = 40, kChildBase = 60, kImageBase = 90;
constexpr int64_t kExpand = channel::kExpandExpand, kCollapse = channel::kExpandCollapse;
// The bar stands at (10, 10) in the scene.
constexpr double kBarLeft = 10, kBarTop = 10;

// A composite stands for two child labels of 20 and 24 pixels; the layout tests rely on both
// heights.
enum class Content { none, label, composite };

// An unset optional leaves its field out of the record, which is not the same as sending a value:
// expanded = false is written, an unset expanded is not.
struct Item {
  std::string text = "Item";
  std::optional<bool> expanded;
  std::optional<int64_t> height, headerHeight;
  Content content = Content::none;
  int64_t labelHeight = 20;
  std::optional<RecordBytes> image;
};

// The width and height count only while sized is true; otherwise no bounds are sent. A style of 0
// is left out as well.
struct Bar {
  int64_t style = 0;
  bool sized = true;
  int64_t width = 300, height = 180;
  std::optional<int64_t> spacing;
  bool tabStop = false;
  std::vector<Item> items;
};

// The width of 200 is what the size cases expect of content that keeps its own width, so change
// both together.
SceneModel label(int64_t id, int64_t height, const std::string& text) {
  SceneModel m{type::kLabel, id, {}, false};
  rect(m.fields, 0, 0, 200, height);
  m.fields.field(2945).string(text);
  return m;
}

// The bar, its items, their controls (a label, or a composite of two
// labels) and the items' images.
std::vector<SceneModel> scene(const Bar& bar, std::vector<std::pair<int64_t, RecordBytes>>& images) {
  // The bar's record refers to the controls, so their ids are gathered here before the bar is
  // written, while their models wait in extra to be appended last.
  std::vector<SceneModel> models, extra;
  std::vector<int64_t> controls;
  for (size_t i = 0; i < bar.items.size(); ++i) {
    const Item& item = bar.items[i];
    const int64_t control = kControlBase + static_cast<int64_t>(i);
    const int64_t first = kChildBase + 2 * static_cast<int64_t>(i);
    if (item.content == Content::label) {
      extra.push_back(label(control, item.labelHeight, "Content of " + item.text));
      controls.push_back(control);
    } else if (item.content == Content::composite) {
      SceneModel composite{type::kComposite, control, {}, false};
      // A list is written as its length plus one and then the refs, so two children give 3. Fields
      // go in ascending tag order, which puts this one ahead of the bounds.
      composite.fields.field(1025).varint(3).ref(first).ref(first + 1);
      rect(composite.fields, 0, 0, 260, 80);
      extra.push_back(std::move(composite));
      extra.push_back(label(first, 20, "First child"));
      extra.push_back(label(first + 1, 24, "Second child"));
      controls.push_back(control);
    }
  }
  SceneModel model{type::kExpandBar, kBarId, {}};
  RecordBytes& f = model.fields;
  // The same length-plus-one form: one control gives 2, and a bar without controls still writes 1.
  // Items without content add no ref, so positions in this list need not match item indexes.
  f.field(1025).varint(controls.size() + 1);
  for (const int64_t c : controls) f.ref(c);
  // Without bounds the bar's size is left to its parent, which the unsized test needs.
  if (bar.sized) rect(f, static_cast<int64_t>(kBarLeft), static_cast<int64_t>(kBarTop), bar.width, bar.height);
  if (bar.tabStop) f.boolean(1167, true);
  f.field(1920).varint(bar.items.size() + 1);
  for (size_t i = 0; i < bar.items.size(); ++i) f.ref(kItemBase + static_cast<int64_t>(i));
  // A spacing of 0 that is set is still sent; only an unset one is left out.
  if (bar.spacing) f.field(1921).zigzag(*bar.spacing);
  if (bar.style != 0) f.field(6208).zigzag(bar.style);
  models.push_back(std::move(model));

  for (size_t i = 0; i < bar.items.size(); ++i) {
    const Item& item = bar.items[i];
    SceneModel m{type::kExpandItem, kItemBase + static_cast<int64_t>(i), {}, false};
    RecordBytes& r = m.fields;
    // The ref repeats the id formula of the first loop, so both must change together or the item
    // points at a control that does not exist.
    if (item.content != Content::none) r.field(1984).ref(kControlBase + static_cast<int64_t>(i));
    if (item.expanded) r.boolean(1985, *item.expanded);
    if (item.height) r.field(1986).zigzag(*item.height);
    if (item.headerHeight) r.field(1987).zigzag(*item.headerHeight);
    if (item.image) {
      // The pixels travel outside the model list: the item holds only the image id, and the caller
      // must hand the images to the fixture.
      const int64_t image = kImageBase + static_cast<int64_t>(i);
      images.emplace_back(image, *item.image);
      r.field(2880).ref(image);
    }
    r.field(2881).string(item.text);
    models.push_back(std::move(m));
  }
  models.insert(models.end(), extra.begin(), extra.end());
  return models;
}

// A missing object, or one that is not a box, gives an empty rectangle at the origin instead of a
// crash. Only the origin goes through the transform and the size is taken as it is, so the result
// holds for boxes that are moved but not scaled or turned.
tk::Rect globalBox(const tk::RenderObject* object) {
  const auto* box = dynamic_cast<const tk::RenderBox*>(object);
  if (box == nullptr) return {};
  const tk::Offset at = box->getTransformTo(nullptr).mapPoint({0, 0});
  return tk::Rect::fromLTWH(at.dx, at.dy, box->size().width, box->size().height);
}

// The index is zigzag coded because it can be negative: an item the bar no longer holds is
// reported as -1.
testhost::Frame expandEvent(int64_t channel, int64_t index) {
  return {channel, type::kExpandBar, kBarId, testhost::Record().zigzag(1867, index).bytes()};
}

// Finders shared by the behaviour tests and the goldens, whose fixtures have different bases. Each
// fixture supplies its view through sceneView(), and the finders walk the element tree afresh on
// each call.
class ExpandBarScene {
 public:
  virtual ~ExpandBarScene() = default;

 protected:
  virtual tk::View& sceneView() = 0;

  // The item states that are built, by item id.
  std::map<int64_t, detail::ExpandItemWidgetState*> itemStates() {
    // The pointers are borrowed from the element tree, so look them up again after a pump that may
    // have removed items. Items are keyed by model id, not by index.
    std::map<int64_t, detail::ExpandItemWidgetState*> found;
    sceneView().rootElement().visitDescendants([&](tk::Element& e) {
      if (auto* se = dynamic_cast<tk::StatefulElement*>(&e)) {
        if (auto* s = dynamic_cast<detail::ExpandItemWidgetState*>(&se->state())) found[s->widget().item->id] = s;
      }
      return true;
    });
    return found;
  }
  // Call this only for an item that is built. A bar with vertical scrolling builds just the items
  // in view, so tests that scroll ask itemStates().contains() first.
  detail::ExpandItemWidgetState& item(int64_t index) {
    auto* s = itemStates()[kItemBase + index];
    EXPECT_NE(s, nullptr) << "item " << index << " is not built";
    return *s;
  }
  // The box covers the header and whatever part of the content is open, so its height less the
  // header's is the height of the content area.
  tk::Rect itemBox(int64_t index) { return globalBox(item(index).context().renderObject()); }
  // The first element below the context whose widget is a W.
  template <class W>
  tk::Element* below(tk::Element& context) {
    tk::Element* found = nullptr;
    context.visitDescendants([&](tk::Element& e) {
      if (dynamic_cast<const W*>(&e.widget()) != nullptr) found = &e;
      // Returning false ends the walk at the first match, so a later one cannot replace it.
      return found == nullptr;
    });
    return found;
  }
  tk::Rect headerBox(int64_t index) {
    tk::Element* header = below<ExpandItemHeader>(item(index).context());
    return header != nullptr ? globalBox(header->renderObject()) : tk::Rect{};
  }
  // The search goes through the header first, so that text inside the item's content is not taken
  // for its title.
  tk::Rect textBox(int64_t index) {
    tk::Element* header = below<ExpandItemHeader>(item(index).context());
    tk::Element* text = header != nullptr ? below<ColorCachedText>(*header) : nullptr;
    return text != nullptr ? globalBox(text->renderObject()) : tk::Rect{};
  }
};

class ExpandBars : public FamilyTest, public ExpandBarScene {
 protected:
  tk::View& sceneView() override { return *view_; }

  // The images are handed over before the scene is shown, because the items' records refer to them
  // by id.
  void show(const Bar& bar) {
    std::vector<std::pair<int64_t, RecordBytes>> images;
    const auto models = scene(bar, images);
    sceneImages = images;
    showScene(models);
  }
  ExpandBarImpl& bar() {
    auto* s = stateOf<ExpandBarImpl>(kBarId);
    EXPECT_NE(s, nullptr);
    return *s;
  }
  std::shared_ptr<VExpandItem> itemModel(int64_t index) {
    return std::dynamic_pointer_cast<VExpandItem>(modelAt(type::kExpandItem, kItemBase + index));
  }
  // A control that is not built gives an empty rectangle, so check isEmpty() where a comparison of
  // two boxes could pass by accident.
  tk::Rect controlBox(int64_t id) {
    auto* s = stateOf<ControlImpl>(id);
    return s != nullptr ? globalBox(s->context().renderObject()) : tk::Rect{};
  }
  // The model's live widget alone at the view's top-left corner, at that
  // width or its own.
  void showAlone(const std::shared_ptr<VWidget>& model, std::optional<double> width) {
    // This replaces the whole scene, so the theme is supplied again. Align lets its child be
    // smaller than the view, and a SizedBox without a width leaves the model to choose its own.
    view_->setContent(tk::make<Theme>(
        sceneTheme({}), tk::make<tk::Align>(tk::Alignment::topLeft(),
                                            tk::make<tk::SizedBox>(width, std::nullopt, mapWidgetFromValue(model)))));
    pump();
  }
  // The header is looked up at the time of the tap, so the tap still lands after items above have
  // opened and pushed it down.
  void tapHeader(int64_t index) { click(headerBox(index).center()); }
  // The record carries only the expanded field, as a host does when it changes one property.
  void hostExpands(int64_t index, bool expanded) {
    change(type::kExpandItem, kItemBase + index, RecordBytes().boolean(1985, expanded));
  }
  // A positive dy scrolls towards the last item. The tests pass 10,000 either way, far more than
  // the bar can scroll, to stop exactly at an end.
  void wheel(double dy, tk::Offset at) {
    HostTest::pointer(tk::PointerEventType::scroll, at, 0, dy);
    pump();
  }
};

// Three natural headers of 40 pixels take 120 of the bar's 180, so none of them is out of view.
Bar threeClosed() { return {.items = {{.text = "One"}, {.text = "Two"}, {.text = "Three"}}}; }

TEST_F(ExpandBars, TapsOpenAndCloseTheItemAndReportItsIndex) {
  Bar b = threeClosed();
  b.items[1].content = Content::label;
  show(b);
  EXPECT_EQ(item(1).openness(), 0);
  tapHeader(1);
  EXPECT_TRUE(item(1).expanded());
  EXPECT_EQ(itemModel(1)->expanded, true) << "the mirror takes the new state at once";
  // The step of zero gives the animation its first frame, from which the following 100 ms are
  // counted.
  advanceMs(0);
  advanceMs(100);
  EXPECT_NEAR(item(1).openness(), 0.5, 0.1) << "halfway through 200 ms, on the ease-in-out curve";
  EXPECT_NEAR(item(1).chevronTurns(), 0.25, 0.05);
  // That makes 250 ms in all, past the end of the 200 ms run, so the values are exact from here
  // on.
  advanceMs(150);
  EXPECT_EQ(item(1).openness(), 1);
  // The chevron makes half a turn while the openness goes from 0 to 1, hence 0.25 turns at the
  // halfway point.
  EXPECT_EQ(item(1).chevronTurns(), 0.5);
  EXPECT_EQ(itemBox(1).height(), headerBox(1).height() + 20 + 16) << "the label and its 8-pixel padding";

  tapHeader(1);
  EXPECT_FALSE(item(1).expanded());
  EXPECT_EQ(itemModel(1)->expanded, false);
  settleBlends();
  EXPECT_EQ(item(1).openness(), 0);
  EXPECT_EQ(itemBox(1).height(), headerBox(1).height());
  // The events carry the position in the bar, counted from 0, and not the item's id: the item with
  // id 21 is reported as 1.
  EXPECT_EQ(sent({kExpand, kCollapse}),
            (std::vector<testhost::Frame>{expandEvent(kExpand, 1), expandEvent(kCollapse, 1)}));
}

TEST_F(ExpandBars, ATapDuringTheAnimationTurnsItBackFromWhereItIs) {
  show(threeClosed());
  tapHeader(0);
  advanceMs(0);
  advanceMs(100);
  const double halfway = item(0).openness();
  tapHeader(0);
  advanceMs(0);
  // Some 100 ms of opening were made, so 50 ms back is still under way, and the 60 ms that follow
  // bring it to 110 and past the end. A way back of the full 200 ms would not reach 0 by then.
  advanceMs(50);
  EXPECT_LT(item(0).openness(), halfway);
  EXPECT_GT(item(0).openness(), 0);
  advanceMs(60);
  EXPECT_EQ(item(0).openness(), 0) << "the way back takes the part of the run that was made";
  EXPECT_EQ(sent({kExpand, kCollapse}),
            (std::vector<testhost::Frame>{expandEvent(kExpand, 0), expandEvent(kCollapse, 0)}));
}

// The host drops the last item, and the tap lands on its header before the
// bar has rebuilt: the item is reported at index -1.
TEST_F(ExpandBars, AnItemTheBarNoLongerHoldsIsReportedAtIndexMinusOne) {
  show(threeClosed());
  // The point is taken while the third header is still laid out, since the item is gone from the
  // model afterwards.
  const tk::Offset at = headerBox(2).center();
  // The change needs a version of its own, as the wait below tells by that number when the bar's
  // model has taken it.
  const uint64_t version = ++versions_[kBarId];
  const RecordBytes twoItems = RecordBytes().field(1920).varint(3).ref(kItemBase).ref(kItemBase + 1);
  // The frame is sent directly and nothing is pumped after it, so the model changes while the old
  // header is still on screen.
  host.send(testhost::frameOn(VRegistry::kWireChannel,
                              WireMessage().change(type::kExpandBar, kBarId, version, 1, twoItems).bytes()));
  ASSERT_TRUE(waitFor([&] { return modelAt(type::kExpandBar, kBarId)->version >= static_cast<int64_t>(version); }));
  // Press and release go in without a pump in between; a pump would rebuild the bar and take away
  // the header under test.
  HostTest::pointer(tk::PointerEventType::down, at, tk::kPrimaryButton);
  HostTest::pointer(tk::PointerEventType::up, at, 0);
  EXPECT_EQ(sent({kExpand}), (std::vector<testhost::Frame>{expandEvent(kExpand, -1)}));
  // Only now does the bar rebuild from its two remaining items.
  pump();
  EXPECT_EQ(itemStates().size(), 2u);
}

TEST_F(ExpandBars, AHostChangeAnimatesWithoutAnEventAndAnItemMountedOpenIsOpenAtOnce) {
  Bar b = threeClosed();
  b.items[2].expanded = true;
  b.items[2].content = Content::label;
  show(b);
  EXPECT_EQ(item(2).openness(), 1) << "no animation for an item that starts open";
  EXPECT_EQ(itemBox(2).height(), headerBox(2).height() + 36);

  hostExpands(0, true);
  EXPECT_TRUE(item(0).expanded());
  advanceMs(0);
  advanceMs(100);
  // A value strictly between 0 and 1 shows that the host's change is animated and does not jump.
  EXPECT_GT(item(0).openness(), 0);
  EXPECT_LT(item(0).openness(), 1);
  settleBlends();
  EXPECT_EQ(item(0).openness(), 1);
  hostExpands(0, false);
  settleBlends();
  EXPECT_EQ(item(0).openness(), 0);
  // Neither the item mounted open nor the host's two changes may be echoed back as if the user had
  // made them.
  EXPECT_TRUE(sent({kExpand, kCollapse}).empty());
}

// A suite of one scene per case: the fixture shows one scene per test.
template <class P>
class ExpandBarsWith : public ExpandBars, public ::testing::WithParamInterface<P> {};

// Without a height the content gets 12 pixels beside it and 8 above and
// below; with one the content area is exactly that high, 1 pixel in from
// the sides and the bottom. A header height makes the header that high,
// its row centred without padding above and below.
struct SizeCase {
  // The contentHeight is that of the whole area below the header, padding included: 20 for the
  // label plus 16 gives 36. The top is the gap between the header and the content.
  const char* name;
  std::optional<int64_t> height, headerHeight;
  double headerBoxHeight, contentHeight, side, top;
  bool stretched;  // else the content keeps its own width, at the left
};
using HeaderAndContent = ExpandBarsWith<SizeCase>;

TEST_P(HeaderAndContent, HeightsAndPaddings) {
  const SizeCase& c = GetParam();
  show({.items = {{.text = "Sized",
                   .expanded = true,
                   .height = c.height,
                   .headerHeight = c.headerHeight,
                   .content = Content::label}}});
  // The item has no spacing around it, so header, item and content can be compared directly by
  // their edges.
  const tk::Rect header = headerBox(0), box = itemBox(0), content = controlBox(kControlBase);
  EXPECT_EQ(header.height(), c.headerBoxHeight);
  EXPECT_EQ(box.height() - header.height(), c.contentHeight);
  EXPECT_EQ(content.left - box.left, c.side);
  if (c.stretched) {
    EXPECT_EQ(box.right - content.right, c.side);
  } else {
    EXPECT_EQ(content.width(), 200);
  }
  EXPECT_EQ(content.top - header.bottom, c.top);
  const tk::Rect text = textBox(0);
  // The row is centred when the gaps above and below the text agree; the tolerance of 1 allows for
  // an odd pixel that cannot be halved.
  EXPECT_NEAR(text.top - header.top, header.bottom - text.bottom, 1);
}

// Natural headers: the 24-pixel chevron with 8 pixels above and below.
INSTANTIATE_TEST_SUITE_P(Cases, HeaderAndContent,
                         ::testing::Values(SizeCase{"natural", std::nullopt, std::nullopt, 40, 20 + 16, 12, 8, true},
                                           SizeCase{"height120", 120, std::nullopt, 40, 120, 1, 0, false},
                                           SizeCase{"headerHeight40", std::nullopt, 40, 40, 20 + 16, 12, 8, true},
                                           SizeCase{"headerHeight30", 50, 30, 30, 50, 1, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExpandBars, ACompositeShowsItsChildrenOneAboveTheOtherWithAnEightPixelGap) {
  show({.items = {{.text = "Children", .expanded = true, .content = Content::composite}}});
  EXPECT_EQ(stateOf<CompositeImpl>(kControlBase), nullptr) << "the composite itself is not built";
  const tk::Rect first = controlBox(kChildBase), second = controlBox(kChildBase + 1);
  // A label that was not built would give an empty box, so both are checked before their edges are
  // compared.
  ASSERT_FALSE(first.isEmpty());
  ASSERT_FALSE(second.isEmpty());
  EXPECT_EQ(second.top - first.bottom, 8);
  EXPECT_EQ(first.left, second.left);
  // With no spacing the item is 300 wide and the child 276, so neither the label's own 200 nor the
  // composite's 260 decides the width.
  EXPECT_EQ(first.width(), itemBox(0).width() - 24) << "stretched to the item, less the padding";
  // The two labels, the gap and the padding make 68; the composite's own height of 80 plays no
  // part.
  EXPECT_EQ(itemBox(0).height() - headerBox(0).height(), 20 + 8 + 24 + 16);
}

struct SpacingCase {
  int64_t style;
  std::optional<int64_t> spacing;
};
using Spacing = ExpandBarsWith<SpacingCase>;

TEST_P(Spacing, StandsAroundAndBetweenTheItems) {
  Bar b = threeClosed();
  b.style = GetParam().style;
  b.spacing = GetParam().spacing;
  show(b);
  // With a spacing of 4 the first item stands at (14, 14) and is 292 wide; an unset spacing must
  // behave like 0. Both layouts, with and without vertical scrolling, have to agree.
  const double s = static_cast<double>(b.spacing.value_or(0));
  EXPECT_EQ(itemBox(0).left, kBarLeft + s);
  EXPECT_EQ(itemBox(0).top, kBarTop + s);
  EXPECT_EQ(itemBox(0).width(), 300 - 2 * s);
  EXPECT_EQ(itemBox(1).top - itemBox(0).bottom, s);
  EXPECT_EQ(itemBox(2).top - itemBox(1).bottom, s);
}

INSTANTIATE_TEST_SUITE_P(Cases, Spacing,
                         ::testing::Values(SpacingCase{0, std::nullopt}, SpacingCase{0, 4},
                                           SpacingCase{swt::kVScroll, std::nullopt}, SpacingCase{swt::kVScroll, 4}),
                         [](const auto& info) {
                           // The names must be unique within the suite, so they combine style and
                           // spacing, as in columnSpacing4.
                           return std::string(info.param.style != 0 ? "vScroll" : "column") +
                                  (info.param.spacing ? "Spacing4" : "NoSpacing");
                         });

// These items have no content, which keeps their ids clear of the control ids.
Bar thirtyItems(int64_t style) {
  Bar b{.style = style};
  for (int i = 0; i < 30; ++i) b.items.push_back({.text = "Item " + std::to_string(i)});
  return b;
}

TEST_F(ExpandBars, ASizedBarWithVScrollBuildsOnlyTheItemsInView) {
  show(thirtyItems(swt::kVScroll));
  // 180 pixels show five items of 40 (the fifth in part).
  EXPECT_EQ(itemStates().size(), 5u);
  EXPECT_TRUE(itemStates().contains(kItemBase));
  wheel(10'000, {100, 100});
  advanceMs(0);
  const auto shown = itemStates();
  // At the end of the scroll the view begins in the middle of item 25, so items 25 to 29 are
  // visible; the limit leaves room for one more.
  EXPECT_LE(shown.size(), 6u);
  EXPECT_TRUE(shown.contains(kItemBase + 29)) << "the wheel reaches the last item";
  EXPECT_FALSE(shown.contains(kItemBase));
  EXPECT_EQ(itemBox(29).bottom, kBarTop + 180);
  // Thirty headers of 40 are 1200 high, less the 180 in view: the offset stops at 1020.
  EXPECT_EQ(bar().scrollController()->offset(), 30 * 40 - 180);
}

TEST_F(ExpandBars, WithoutVScrollTheBarBuildsEveryItemAndStillScrolls) {
  show(thirtyItems(0));
  // Without the style the items out of view are built too, unlike the five of the test above.
  EXPECT_EQ(itemStates().size(), 30u);
  wheel(10'000, {100, 100});
  advanceMs(0);
  EXPECT_EQ(itemBox(29).bottom, kBarTop + 180);
}

TEST_F(ExpandBars, AnItemScrolledOutAndBackKeepsTheStateTheUserGaveIt) {
  Bar b{.style = swt::kVScroll};
  // Twelve items make 480 pixels, or 516 with the first one open, enough to scroll that one fully
  // out of the 180 in view.
  for (int i = 0; i < 12; ++i) b.items.push_back({.text = "Item " + std::to_string(i), .content = Content::label});
  show(b);
  tapHeader(0);
  settleBlends();
  wheel(10'000, {100, 100});
  advanceMs(0);
  // The case means something only if the item was really taken down; otherwise its old state would
  // simply still be there.
  ASSERT_FALSE(itemStates().contains(kItemBase));
  wheel(-10'000, {100, 100});
  advanceMs(0);
  EXPECT_TRUE(item(0).expanded());
  // The rebuilt item starts from the expanded value kept in its model and is open at once, without
  // a second animation.
  EXPECT_EQ(item(0).openness(), 1);
}

// A composite places a control without bounds at 0 x 0; a parent that
// leaves the size open (here the view's top-left corner) gets the content's.
TEST_F(ExpandBars, AnUnsizedBarTakesTheSizeOfItsContent) {
  Bar b = threeClosed();
  b.sized = false;
  b.spacing = 2;
  show(b);
  // The scene is shown first so that the host's models exist, and then the bar's model is mounted
  // alone.
  showAlone(modelAt(type::kExpandBar, kBarId), std::nullopt);
  const tk::Rect box = globalBox(bar().context().renderObject());
  // Three headers of 40 and four strips of spacing, above, between and below, make 128.
  EXPECT_EQ(box.height(), 3 * 40 + 4 * 2);
  EXPECT_LT(box.width(), 200) << "as wide as its widest header";
  EXPECT_EQ(itemBox(0).width(), box.width() - 4);
}

// Only raster data or a host render shows in a header; an image given by
// name or as SVG text alone does not.
struct ImageCase {
  // The textLeft is measured from the item's left edge: 6 without an image, and 28 with one of 16
  // pixels, which adds its width and another gap of 6.
  const char* name;
  std::optional<RecordBytes> image;
  double textLeft;
};
using HeaderImages = ExpandBarsWith<ImageCase>;

TEST_P(HeaderImages, ShowOnlyFromPixels) {
  show({.items = {{.text = "Image", .image = GetParam().image}}});
  EXPECT_EQ(textBox(0).left - itemBox(0).left, GetParam().textLeft);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderImages,
    ::testing::Values(
        ImageCase{"noImage", std::nullopt, 6},
        ImageCase{"pixels16", pngImage(16, 16, std::vector<uint8_t>(16 * 16 * 4, 0xC0)), 6 + 16 + 6},
        ImageCase{"byName",
                  RecordBytes().field(2752).string("save_edit.png").field(2753).zigzag(16).field(2757).zigzag(16), 6},
        ImageCase{"svgText", RecordBytes().field(2756).string("<svg xmlns='http://www.w3.org/2000/svg'/>"), 6}),
    [](const auto& info) { return std::string(info.param.name); });

struct FocusCase {
  bool tabStop, items, focusable;
};
using SurfaceFocus = ExpandBarsWith<FocusCase>;

TEST_P(SurfaceFocus, OnlyWithTabStopAndItems) {
  // Bar{} has bounds but no items, so only the missing items can keep it from taking the focus.
  Bar b = GetParam().items ? threeClosed() : Bar{};
  b.tabStop = GetParam().tabStop;
  show(b);
  EXPECT_EQ(bar().surfaceFocusNode().canRequestFocus(), GetParam().focusable);
}

INSTANTIATE_TEST_SUITE_P(Cases, SurfaceFocus,
                         ::testing::Values(FocusCase{true, true, true}, FocusCase{true, false, false},
                                           FocusCase{false, true, false}),
                         [](const auto& info) {
                           return std::string(info.param.tabStop ? "tabStop" : "noTabStop") +
                                  (info.param.items ? "Items" : "NoItems");
                         });

TEST_F(ExpandBars, AnItemBuiltAloneIsOpenWithoutChevronOrTaps) {
  Bar b = threeClosed();
  b.items[0].content = Content::label;
  b.items[0].height = 50;
  show(b);
  // The item's model is mounted directly, without the bar around it, so it is built by
  // ExpandItemImpl and no ExpandItemWidgetState exists. It shows open although its expanded field
  // was never set.
  showAlone(itemModel(0), 240.0);
  auto* alone = stateOf<ExpandItemImpl>(kItemBase);
  ASSERT_NE(alone, nullptr);
  EXPECT_TRUE(itemStates().empty());
  const tk::Rect box = globalBox(alone->context().renderObject());
  tk::Element* header = below<ExpandItemHeader>(alone->context());
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(dynamic_cast<const ExpandItemHeader&>(header->widget()).trailing, nullptr);
  const tk::Rect top = globalBox(header->renderObject()), content = controlBox(kControlBase);
  EXPECT_EQ(box.height(), top.height() + 50 + 2) << "the content 50 high, in the 1-pixel border";
  // The border and the natural side padding add up to 13. Inside a bar an item with a height gets
  // 1 at the side and 0 above instead.
  EXPECT_EQ(content.left - box.left, 1 + 12);
  EXPECT_EQ(content.top - top.bottom, 8);
  click(top.center());
  EXPECT_TRUE(sent({kExpand, kCollapse}).empty());
}

// ---- goldens

class ExpandBarLooks : public FamilyLookTest, public ExpandBarScene {
 protected:
  tk::View& sceneView() override { return *view_; }
  void show() {
    const std::vector<uint8_t> square = [] {
      std::vector<uint8_t> rgba(16 * 16 * 4);
      // Four bytes make one pixel, and the last is set to 0xFF so that the square is fully opaque.
      for (size_t p = 0; p < rgba.size(); p += 4)
        rgba[p] = 0x20, rgba[p + 1] = 0x90, rgba[p + 2] = 0xE0, rgba[p + 3] = 0xFF;
      return rgba;
    }();
    Bar b{
        .style = swt::kVScroll,
        .spacing = 4,
        .items = {{.text = "Open item", .expanded = true, .content = Content::label, .image = pngImage(16, 16, square)},
                  {.text = "Closed item", .content = Content::label},
                  {.text = "Hovered item", .content = Content::label}}};
    std::vector<std::pair<int64_t, RecordBytes>> images;
    const auto models = scene(b, images);
    sceneImages = images;
    showScene(models);
  }
};

TEST_P(ExpandBarLooks, OpenClosedAndHovered) {
  show();
  const tk::Element* header = below<ExpandItemHeader>(item(2).context());
  ASSERT_NE(header, nullptr);
  pointer(tk::PointerEventType::hover, globalBox(header->renderObject()).center());
  // Confirms that the pointer reached the header before the picture is taken, so a golden without
  // the hover look is not recorded unnoticed.
  EXPECT_TRUE(item(2).hovered());
  settleBlends();
  expectLookGolden("expandbar_states");
}

TEST_P(ExpandBarLooks, HalfwayThroughAnOpening) {
  show();
  const tk::Element* header = below<ExpandItemHeader>(item(1).context());
  ASSERT_NE(header, nullptr);
  // The centre is taken before the click, while the item is still closed.
  const tk::Offset at = globalBox(header->renderObject()).center();
  click(at);
  // Away from the header, so that only the opening shows.
  pointer(tk::PointerEventType::hover, {315, 195});
  // The pointer now rests outside the bar, which ends at (310, 190).
  advanceMs(0);
  // The blends are not settled here, because that would run the opening to its end; the fake clock
  // stops it at the same point in each look.
  advanceMs(100);
  EXPECT_NEAR(item(1).openness(), 0.5, 0.1);
  expectLookGolden("expandbar_opening");
}

KESTREL_IN_EVERY_LOOK(ExpandBarLooks);

}  // namespace
}  // namespace kestrel::testing
