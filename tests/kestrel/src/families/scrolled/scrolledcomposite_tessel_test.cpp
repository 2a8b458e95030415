// The ScrolledComposite end to end: the host sends a ScrolledComposite with
// its content composite and scroll bars over the loopback test host, the
// wheel scrolls it, and the host hears the Selections of its ScrollBars.
#include "kestrel/src/families/scrolled/scrolledcomposite_tessel.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/families/text/text_tessel.h"
#include "tests/kestrel/src/controls/family_fixture.h"

namespace kestrel::testing {
namespace {

// Shows a ScrolledComposite with content and two bars, moves its view and checks where it ends up
// and what the host hears. scene() turns a Scrolled into the models, so a test names just the
// fields that differ from the defaults. The view can be moved by the host, through an origin
// request or a bar's selection, or by the user's wheel; in these tests only the wheel sends
// Selections back. They come from the ScrollBar ids, not from the composite, and selectionOf
// builds the frames expected. Offsets are read from the controllers, and mirroredOrigin reads the
// state's copy.
constexpr int64_t kScrolledId = 10, kContentId = 11, kVerticalBarId = 31, kHorizontalBarId = 32, kTextId = 40;
constexpr int64_t kLabelBase = 100;
constexpr int64_t kSelection = channel::kSelectionSelection;
// The composite at (10, 10) in the scene, its viewport 200 x 150.
constexpr int64_t kViewWidth = 200, kViewHeight = 150;
// In scene coordinates: the viewport reaches from (10, 10) to (210, 160), so the wheel lands well
// inside it.
constexpr tk::Offset kInView{100, 80};

struct Scrolled {
  int64_t style = swt::kVScroll;
  // An empty optional leaves its field out of the record, which is not the same as sending false
  // or 0.
  std::optional<bool> alwaysShowScrollBars, expandHorizontal, expandVertical;
  std::optional<int64_t> minWidth, minHeight;
  // 600 px in a viewport of 150 leave a vertical range of 450, the end offset that the scroll
  // tests expect.
  int64_t contentWidth = 180, contentHeight = 600;
  // The labels stand 30 px apart from 4, so the last of 20 ends at 4 + 30 * 19 + 24 = 598 and just
  // fits the 600 px content.
  int labels = 20;
  bool text = false;  // a Text below the labels, out of view
};

RecordBytes& pointField(RecordBytes& r, int64_t tag, int64_t x, int64_t y) {
  return r.field(tag).byte(1).zigzag(x).zigzag(y);
}

// Tag 4420 is the bar's selection, the value hostBar changes later to move the view.
SceneModel bar(int64_t id, int64_t selection) {
  SceneModel m{type::kScrollBar, id, {}, false};
  m.fields.field(4418).zigzag(600).field(4420).zigzag(selection);
  return m;
}

// The ScrolledComposite, its content composite of labels 30 apart (and a
// Text), and both scroll bars.
std::vector<SceneModel> scene(const Scrolled& s) {
  std::vector<SceneModel> models;
  SceneModel scrolled{type::kScrolledComposite, kScrolledId, {}};
  RecordBytes& f = scrolled.fields;
  // The list's length is written plus one: 2 announces the single child.
  f.field(1025).varint(2).ref(kContentId);
  rect(f, 10, 10, kViewWidth, kViewHeight);
  f.field(4480).ref(kHorizontalBarId).field(4481).ref(kVerticalBarId);
  if (s.alwaysShowScrollBars) f.boolean(4544, *s.alwaysShowScrollBars);
  f.field(4545).ref(kContentId);
  if (s.expandHorizontal) f.boolean(4546, *s.expandHorizontal);
  if (s.expandVertical) f.boolean(4547, *s.expandVertical);
  // The height goes first because its tag, 4548, is the lower one; the tags here are written in
  // rising order.
  if (s.minHeight) f.field(4548).zigzag(*s.minHeight);
  if (s.minWidth) f.field(4549).zigzag(*s.minWidth);
  f.field(6208).zigzag(s.style);
  models.push_back(std::move(scrolled));

  SceneModel content{type::kComposite, kContentId, {}, false};
  const int64_t children = s.labels + (s.text ? 1 : 0);
  // Has to match the refs that follow, written plus one: 20 labels and a Text are 21 children,
  // written as 22.
  content.fields.field(1025).varint(static_cast<uint64_t>(children) + 1);
  for (int i = 0; i < s.labels; ++i) content.fields.ref(kLabelBase + i);
  if (s.text) content.fields.ref(kTextId);
  rect(content.fields, 0, 0, s.contentWidth, s.contentHeight);
  models.push_back(std::move(content));
  for (int i = 0; i < s.labels; ++i) {
    SceneModel label{type::kLabel, kLabelBase + i, {}, false};
    rect(label.fields, 8, 4 + 30 * i, s.contentWidth - 16, 24);
    label.fields.field(2945).string("Label number " + std::to_string(i) + " of the scrolled content");
    models.push_back(std::move(label));
  }
  if (s.text) {
    SceneModel text{type::kText, kTextId, {}, false};
    // With the default height the field starts at 560, far below the 150 px first in view.
    rect(text.fields, 8, s.contentHeight - 40, 160, 32);
    text.fields.field(1160).byte(2).field(5447).string("below the view");
    models.push_back(std::move(text));
  }
  models.push_back(bar(kVerticalBarId, 0));
  models.push_back(bar(kHorizontalBarId, 0));
  return models;
}

// Builds the frame with its body, so a test also checks the widget type, the bar's id and the
// offset reported.
testhost::Frame selectionOf(int64_t barId, int64_t index) {
  return {kSelection, type::kScrollBar, barId, testhost::Record().zigzag(1860, 0).zigzag(1867, index).bytes()};
}

class ScrolledComposites : public FamilyTest {
 protected:
  ScrolledCompositeImpl& scrolled() {
    auto* s = stateOf<ScrolledCompositeImpl>(kScrolledId);
    EXPECT_NE(s, nullptr);
    return *s;
  }
  double offsetX() { return scrolled().horizontalController()->offset(); }
  double offsetY() { return scrolled().verticalController()->offset(); }
  std::pair<int64_t, int64_t> mirroredOrigin() {
    const auto& origin = scrolled().state().origin;
    // No offset in these tests is negative, so (-1, -1) marks a state that holds no origin.
    return origin ? std::pair{origin->x, origin->y} : std::pair<int64_t, int64_t>{-1, -1};
  }
  void wheel(double dy, tk::Offset at = kInView) {
    HostTest::pointer(tk::PointerEventType::scroll, at, 0, dy);
    pump();
  }
  void requestOrigin(int64_t x, int64_t y, int64_t request) {
    RecordBytes fields;
    // The origin goes out together with a request number, since an origin alone does not move the
    // view. Callers count up from 1 and use a new number for a further jump.
    pointField(fields, 4550, x, y).field(4551).zigzag(request);
    change(type::kScrolledComposite, kScrolledId, fields);
    pump();
  }
  void hostBar(int64_t selection) {
    change(type::kScrollBar, kVerticalBarId, RecordBytes().field(4420).zigzag(selection));
    pump();
  }
};

TEST_F(ScrolledComposites, AnOriginRequestJumpsWithoutAnEventAndAnOriginAloneDoesNot) {
  showScene(scene({}));
  RecordBytes alone;
  pointField(alone, 4550, 0, 60);
  change(type::kScrolledComposite, kScrolledId, alone);
  pump();
  // The origin arrived without a request number, so the view has not moved.
  EXPECT_EQ(offsetY(), 0);

  requestOrigin(0, 120, 1);
  EXPECT_EQ(offsetY(), 120);
  EXPECT_EQ(mirroredOrigin(), (std::pair<int64_t, int64_t>{0, 120}));
  // Beyond the extent the view stops at its end (600 - 150).
  requestOrigin(0, 5000, 2);
  EXPECT_EQ(offsetY(), 450);
  // Covers both jumps: neither the exact nor the clamped one is reported back to the host that
  // asked for it.
  EXPECT_TRUE(sent({kSelection}).empty());
}

TEST_F(ScrolledComposites, TheWheelReportsEachNewWholeOffsetToTheVerticalBar) {
  showScene(scene({}));
  // Starts the wheel from 120. The jump sends no Selection, so the list checked at the end holds
  // the wheel's alone.
  requestOrigin(0, 120, 1);
  wheel(40);
  EXPECT_EQ(offsetY(), 160);
  // The same whole offset again, then beyond the end.
  wheel(0.3);
  // From 160.3, after a step that changed no whole pixel, this runs to the end at 450. Three wheel
  // events therefore give two Selections.
  wheel(10'000);
  EXPECT_EQ(sent({kSelection}),
            (std::vector<testhost::Frame>{selectionOf(kVerticalBarId, 160), selectionOf(kVerticalBarId, 450)}));
  EXPECT_EQ(mirroredOrigin(), (std::pair<int64_t, int64_t>{0, 450}));
}

// The host's bar moves the view until the user scrolls; the registry tells
// the composite of a bar change only while it would move the view.
TEST_F(ScrolledComposites, TheHostBarMovesTheViewOnlyBeforeTheFirstUserScroll) {
  showScene(scene({}));
  hostBar(80);
  EXPECT_EQ(offsetY(), 80);
  EXPECT_FALSE(scrolled().userScrolled());
  ASSERT_TRUE(scrolled().lastChange);
  EXPECT_TRUE(scrolled().lastChange->fromReference);
  EXPECT_TRUE(sent({kSelection}).empty());

  // A change of the composite itself sets fromReference back to false. Without it the flag would
  // still be true from hostBar(80), and the next check could not tell whether the bar's change was
  // passed on.
  change(type::kScrolledComposite, kScrolledId, RecordBytes().boolean(4544, true));
  change(type::kScrollBar, kVerticalBarId, RecordBytes().field(4418).zigzag(700));
  EXPECT_FALSE(scrolled().lastChange->fromReference) << "a bar change that moves nothing was told";

  wheel(40);
  EXPECT_TRUE(scrolled().userScrolled());
  // The user has scrolled by now, so the view stays at 80 + 40 = 120 and the composite is not told
  // of the bar's new value.
  hostBar(300);
  EXPECT_EQ(offsetY(), 120);
  EXPECT_FALSE(scrolled().lastChange->fromReference);
  EXPECT_EQ(sent({kSelection}), (std::vector<testhost::Frame>{selectionOf(kVerticalBarId, 120)}));
}

// A scroll moves the content's kept layer and paints nothing of it again.
TEST_F(ScrolledComposites, AScrollPaintsNothingOfTheContentAgain) {
  showScene(scene({}));
  auto* content = stateOf<CompositeImpl>(kContentId);
  ASSERT_NE(content, nullptr);
  // Walks down the first children from the content's render object to the nearest repaint
  // boundary, whose layer holds what was painted. A null at the end of the chain fails the
  // assertion below.
  const tk::RenderObject* boundary = content->context().renderObject();
  while (boundary != nullptr && !boundary->isRepaintBoundary())
    boundary = boundary->children().empty() ? nullptr : boundary->children().front();
  ASSERT_TRUE(boundary != nullptr && boundary->layer() != nullptr);
  // A copy of the layer pointers, taken before the scroll. Finding the same ones afterwards shows
  // that the layers were kept.
  const std::vector<tk::LayerPtr> painted = boundary->layer()->children();
  ASSERT_FALSE(painted.empty());
  wheel(40);
  // Leaves time for a late repaint to show up before the layers are compared.
  advanceMs(100);
  EXPECT_EQ(offsetY(), 40);
  EXPECT_EQ(boundary->layer()->children(), painted);
}

// With both views a plain wheel is the vertical one's, though the
// horizontal view lies under the pointer; Shift turns it sideways.
TEST_F(ScrolledComposites, APlainWheelScrollsDownAndShiftScrollsSideways) {
  // A content 400 wide in a view of 200 gives the horizontal axis a range of 200, so a sideways
  // scroll of 30 has room.
  showScene(scene({.style = swt::kHScroll | swt::kVScroll, .contentWidth = 400}));
  wheel(40);
  EXPECT_EQ(offsetY(), 40);
  EXPECT_EQ(offsetX(), 0);
  using K = tk::LogicalKeyboardKey;
  using P = tk::PhysicalKeyboardKey;
  tk::HardwareKeyboard& keyboard = tk::HardwareKeyboard::instance();
  keyboard.dispatchKeyEvent({.physicalKey = P::shiftLeft, .logicalKey = K::shiftLeft});
  wheel(30);
  // The keyboard is one shared instance, so Shift has to be let go again or it would stay held for
  // whatever follows.
  keyboard.dispatchKeyEvent({.type = tk::KeyEventType::up, .physicalKey = P::shiftLeft, .logicalKey = K::shiftLeft});
  EXPECT_EQ(offsetX(), 30);
  EXPECT_EQ(offsetY(), 40);
  EXPECT_EQ(sent({kSelection}),
            (std::vector<testhost::Frame>{selectionOf(kVerticalBarId, 40), selectionOf(kHorizontalBarId, 30)}));
}

TEST_F(ScrolledComposites, AFocusedFieldOutOfViewDoesNotScrollTheView) {
  showScene(scene({.text = true}));
  auto* text = stateOf<TextImpl>(kTextId);
  ASSERT_NE(text, nullptr);
  text->swtFocusNode()->requestFocus();
  pump();
  // Gives a delayed or animated reveal the time to run; checking at once could miss it.
  advanceMs(500);
  // Without the focus the checks below would pass for the wrong reason.
  ASSERT_TRUE(text->swtFocusNode()->hasFocus());
  EXPECT_EQ(offsetY(), 0);
  EXPECT_FALSE(scrolled().userScrolled());
  EXPECT_TRUE(sent({kSelection}).empty());
}

// The content's size in a 200 x 150 viewport: stretched where the axis
// expands and the viewport is not below the minimum, else at least the
// minimum.
struct ExpandCase {
  const char* name;
  Scrolled setup;
  tk::Size content;
};

class ExpandRules : public ScrolledComposites, public ::testing::WithParamInterface<ExpandCase> {};

TEST_P(ExpandRules, SizeTheContent) {
  showScene(scene(GetParam().setup));
  advanceMs(0);
  auto* content = stateOf<CompositeImpl>(kContentId);
  ASSERT_NE(content, nullptr);
  const auto* box = dynamic_cast<const tk::RenderBox*>(content->context().renderObject());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->size(), GetParam().content);
  const tk::Size& c = GetParam().content;
  // Ties the scroll range to the size: a content 300 high leaves 150 to scroll, one 50 high leaves
  // 0, not -100.
  EXPECT_EQ(scrolled().verticalController()->position()->maxScrollExtent(), std::max(0.0, c.height - kViewHeight));
}

constexpr int64_t kBoth = swt::kHScroll | swt::kVScroll;

// Without kHScroll the width is the viewport's 200, though the content asks for 180.
// FillsTheHeight has a minimum of 100, below the viewport's 150, so it stretches to 150;
// KeepsTheMinimumHeight has 300, above it, and takes the larger of 50 and 300. MinimumWidthScrolls
// does the same across, with 400 against 120, while its height does not expand and stays 600.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandRules,
    ::testing::Values(
        ExpandCase{"Unexpanded", {.contentHeight = 50, .labels = 1}, {200, 50}},
        ExpandCase{
            "FillsTheHeight", {.expandVertical = true, .minHeight = 100, .contentHeight = 50, .labels = 1}, {200, 150}},
        ExpandCase{"KeepsTheMinimumHeight",
                   {.expandVertical = true, .minHeight = 300, .contentHeight = 50, .labels = 1},
                   {200, 300}},
        ExpandCase{"BothAxes",
                   {.style = kBoth,
                    .expandHorizontal = true,
                    .expandVertical = true,
                    .contentWidth = 120,
                    .contentHeight = 50,
                    .labels = 1},
                   {200, 150}},
        ExpandCase{"MinimumWidthScrolls",
                   {.style = kBoth, .expandHorizontal = true, .minWidth = 400, .contentWidth = 120, .labels = 1},
                   {400, 600}}),
    [](const auto& info) { return std::string(info.param.name); });

// Labels in a composite taller and wider than the view, scrolled by the
// host to the middle: both thumbs show where they stand.
class ScrolledLooks : public ScrolledComposites, public ::testing::WithParamInterface<SceneLook> {};

// The content is 320 x 600, so the ranges are 120 and 450, and the request for (40, 200) lies
// inside both.
TEST_P(ScrolledLooks, LabelsUnderBothBars) {
  showScene(scene({.style = kBoth, .alwaysShowScrollBars = true, .contentWidth = 320, .labels = 20}), GetParam());
  requestOrigin(40, 200, 1);
  settleBlends();
  // Checked before the picture, so that a jump that went wrong shows up as a number and not just
  // as a golden mismatch.
  EXPECT_EQ(offsetX(), 40);
  EXPECT_EQ(offsetY(), 200);
  expectGolden("scrolled_labels_" + GetParam().name());
}

// The look's name ends both the test name and the golden's name, so the two looks are compared
// with separate pictures.
INSTANTIATE_TEST_SUITE_P(Looks, ScrolledLooks, ::testing::Values(SceneLook{false, false}, SceneLook{true, false}),
                         [](const auto& info) { return info.param.name(); });

}  // namespace
}  // namespace kestrel::testing
