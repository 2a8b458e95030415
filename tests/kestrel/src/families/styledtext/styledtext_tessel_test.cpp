// The StyledText end to end: the test host sends StyledText models over a
// real socket, the control mounts headless and paints its shape; the shown
// text, the caret, the slab, the repaints, the focus and the blink.
#include "kestrel/src/families/styledtext/styledtext_tessel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/families/styledtext/text_shape_caches.h"
#include "kestrel/src/registry/delivery_gate.h"
#include "kestrel/src/registry/style_index_change.h"
#include "kestrel/src/registry/v_registry.h"
#include "tests/kestrel/src/families/styledtext/styledtext_scene.h"

namespace kestrel::testing {
namespace {

using namespace styled;

// These tests build a StyledText record field by field, mount it with show(), and then check the
// outcome in the shape last painted, in the frames the test host heard, or in the
// StyledTextCounters. Later changes arrive as partial records through change() or as frames sent
// with host.send(), so the incremental path is covered as well as the mount. Counters and heard
// frames accumulate: a test takes a counter's value, or calls markHeard(), before the step it
// measures. Offsets in the records count the host's text, while offsets read from a shape count
// the shown text, where a two-character delimiter has become one.
constexpr int64_t kStyled = type::kStyledText, kId = 5;
constexpr int64_t kFocusIn = channel::kFocusFocusIn, kFocusOut = channel::kFocusFocusOut;

// The static helpers return open records that a test may still add fields to, such as a scroll
// position or a caret, until show() consumes them by move.
class StyledTextTest : public FamilyTest {
 protected:
  // A StyledText's record at (10, 10) of the given size; the test adds the
  // fields that follow the bounds.
  static RecordBytes placed(int64_t width = 240, int64_t height = 120) {
    RecordBytes r;
    rect(r, 10, 10, width, height);
    return r;
  }
  // Returns void because ASSERT_NE can only stand in a void function. A style of 0 is left out of
  // the record instead of being written as a zero.
  void show(RecordBytes r, int64_t style = 0) {
    if (style != 0) r.field(6208).zigzag(style);
    showScene({{kStyled, kId, std::move(r)}});
    ASSERT_NE(styled(), nullptr) << "the StyledText did not mount";
  }
  StyledTextImpl* styled() { return stateOf<StyledTextImpl>(kId); }
  StyledTextCounters& counters() { return StyledTextCounters::current(); }

  static RecordBytes text(const std::string& t) {
    RecordBytes r = placed();
    r.field(4890).string(t);
    return r;
  }
  // Lines "line 0" .. "line n-1" in uniform rows of the host's height.
  static RecordBytes uniformLines(int n, int64_t ascent = 12, int64_t descent = 4, int64_t height = 120) {
    std::string t;
    for (int i = 0; i < n; ++i) {
      // The newline goes before each line but the first, so n lines give n rows with no empty row
      // at the end.
      if (i > 0) t += '\n';
      t.append("line ").append(std::to_string(i));
    }
    RecordBytes r = placed(240, height);
    // Fixed line height lets the shape take its rows from the host's ascent plus descent: 12 + 4
    // gives the default 16 px, and the slab test's 15 + 5 gives 20 px.
    r.boolean(4873, true);  // fixedLineHeight
    renderer(r, ascent, descent);
    r.field(4890).string(t);
    return r;
  }
};

TEST_F(StyledTextTest, HostDelimitersShowAsOneNewlineAndTheCaretFollows) {
  RecordBytes r = placed();
  // In the host's text x is 0, the delimiter 1 and 2, and y is 3. The pair \r\n shrinks to one
  // newline, so host offset 3 becomes shown offset 2.
  r.field(4869).zigzag(3);  // caret before the y
  ints(r, 4885, {5, 0});    // an empty selection range
  r.field(4890).string("x\r\ny\rz");
  show(r);
  const TextShapePtr shape = styled()->paintedShape();
  ASSERT_TRUE(shape);
  EXPECT_EQ(shape->text(), u"x\ny\nz");
  EXPECT_EQ(shape->config().caret.offset, 2);
  EXPECT_EQ(shape->lineCount(), 3);
  const tk::Rect caret = shape->caretRectAt(shape->config().caret.offset);
  EXPECT_DOUBLE_EQ(caret.left, 0);
  EXPECT_NEAR(caret.top, (*shape->lineTops())[1], 0.01) << "the caret stands at the start of line 1";
  EXPECT_FALSE(shape->config().selection) << "a range of length 0 selects nothing";
  EXPECT_TRUE(shape->paintedSelectionRects.empty());
}

// The kind and sequence number at the head of a TextGeometry body.
std::pair<int, int64_t> geometryHead(const testhost::Message& body) {
  // The reader only moves forward, so the kind byte has to be taken before the number. Kind 0 is a
  // whole table and kind 1 a splice.
  WidgetWireReader r(body);
  const int kind = r.u8();
  return {kind, r.zigzag()};
}

TEST_F(StyledTextTest, TheHostGetsTheGeometryTableAndAWholeOneWhenItAsks) {
  constexpr int64_t kGeometry = channel::kTextGeometry, kResend = channel::kResendGeometry;
  // Called before frames are sent straight to the control on its own channels: kResendGeometry
  // here and kTextChange in the next test.
  registerWidgetOps();
  // Must come before show(), because the first table goes out while the control mounts.
  markHeard();
  show(text("ab\r\ncd"));
  std::vector<testhost::Frame> sent = heardSince({kGeometry});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].id, kId);
  EXPECT_EQ(geometryHead(sent[0].body), (std::pair<int, int64_t>{0, 1}));
  // A frame of the same text sends nothing more.
  pump();
  // heardSince() returns what came since markHeard(), not since the last call, so the count stays
  // 1 here and the table asked for below is found at index 1.
  EXPECT_EQ(heardSince({kGeometry}).size(), 1u);
  host.send(testhost::frameTo(kStyled, kId, kResend, {}));
  // The request crosses a socket, so the answer has to be waited for.
  ASSERT_TRUE(waitFor([&] { return heardSince({kGeometry}).size() == 2; }));
  EXPECT_EQ(geometryHead(heardSince({kGeometry})[1].body), (std::pair<int, int64_t>{0, 2}));
}

TEST_F(StyledTextTest, AnEditSendsAOneRowSpliceAndACaretMoveNothing) {
  constexpr int64_t kGeometry = channel::kTextGeometry;
  registerWidgetOps();
  std::string lines;
  for (int i = 0; i < 30'000; ++i) {
    if (i > 0) lines += '\n';
    lines.append("line ").append(std::to_string(i));
  }
  RecordBytes r = placed();
  r.field(4890).string(lines);
  markHeard();
  show(r);
  ASSERT_EQ(heardSince({kGeometry}).size(), 1u);
  RecordBytes caret;
  caret.field(4869).zigzag(12);
  change(kStyled, kId, caret);
  EXPECT_EQ(heardSince({kGeometry}).size(), 1u) << "a caret move sent geometry";
  // One character typed on line 3 by the host's TextChange.
  RecordBytes typed;
  typed.field(1863).zigzag(22).field(1877).zigzag(22).field(1879).string("x").endNested();
  host.send(testhost::frameTo(kStyled, kId, channel::kTextChange, typed.out));
  // Pumps on each try, so that the edit gets a frame once it has arrived.
  ASSERT_TRUE(waitFor([&] {
    pump();
    return heardSince({kGeometry}).size() == 2;
  }));
  EXPECT_EQ(geometryHead(heardSince({kGeometry})[1].body).first, 1) << "the edit went as a splice";
}

TEST_F(StyledTextTest, TheModelSelectionServesWhenNoRangeSelects) {
  RecordBytes r = placed();
  // Host offset 4 is the c, which the shown text has at 3. Offset 1 lies before the delimiter and
  // stays 1. The start remains greater than the end, so the direction of the selection survives
  // the mapping.
  r.field(4882).byte(1).zigzag(4).zigzag(1);  // selection (4, 1), reversed
  r.field(4890).string("ab\r\ncd");
  show(r);
  const auto& selection = styled()->paintedShape()->config().selection;
  ASSERT_TRUE(selection);
  EXPECT_EQ(selection->start, 3);
  EXPECT_EQ(selection->end, 1);
  EXPECT_EQ(selection->background, StyledTextImpl::kDefaultSelection);
  EXPECT_FALSE(styled()->paintedShape()->paintedSelectionRects.empty()) << "the selection was painted";
}

TEST_F(StyledTextTest, TallContentPaintsASlabThatMovesInQuarterViews) {
  struct Case {
    double content, view, scroll;
    StyledTextImpl::Slab slab;
  };
  // The expected slabs are {top, height}. They fit a height of one and a half views, with the top
  // a quarter view above the scroll rounded down to a quarter view: with a view of 200, 230 rounds
  // to 200 and the top is 150. Scroll 240 gives the same slab, so nothing moves. At 900 the slab
  // starts at 850 and is cut to 150 by the end of the content. A view of 0 paints the whole
  // content.
  for (const Case& c :
       {Case{1000, 200, 230, {150, 300}}, Case{1000, 200, 0, {0, 300}}, Case{1000, 200, 240, {150, 300}},
        Case{1000, 200, 900, {850, 150}}, Case{280, 200, 50, {0, 280}}, Case{1000, 0, 10, {0, 1000}}}) {
    EXPECT_EQ(StyledTextImpl::paintedSlab(c.content, c.view, c.scroll), c.slab)
        << c.content << " in " << c.view << " at " << c.scroll;
  }
  // 50 rows of 20 px in a 200 px view scrolled to 230.
  RecordBytes r = uniformLines(50, 15, 5, 200);
  r.field(4892).zigzag(230);  // topPixel
  show(r);
  EXPECT_EQ(styled()->paintedSlabNow(), (StyledTextImpl::Slab{150, 300}));
}

TEST_F(StyledTextTest, ACaretMoveRepaintsOnlyTheCaretLayer) {
  RecordBytes r = uniformLines(5);
  r.field(4869).zigzag(0);
  show(r);
  // Taken after the mount, whose own paints must not count.
  const int64_t paints = counters().paints;
  RecordBytes move;
  move.field(4869).zigzag(8);
  change(kStyled, kId, move);
  EXPECT_EQ(styled()->paintedShape()->config().caret.offset, 8);
  EXPECT_EQ(counters().paints, paints) << "the text layer painted again for a caret move";
}

TEST_F(StyledTextTest, RecolouringARunRepaintsWithoutLayingOutAgain) {
  RecordBytes r = placed();
  palette(r, {Range{.foreground = 0xFFCC0000}});
  styleIndex(r, {{0, 0, 4}});
  r.field(4890).string("bold text");
  show(r);
  const int64_t paints = counters().paints, misses = counters().lineKeyMisses;
  RecordBytes recolour;
  // This record carries the palette alone. The style index already held still points characters 0
  // to 4 at entry 0, which now has another colour.
  palette(recolour, {Range{.foreground = 0xFF0000CC}});
  change(kStyled, kId, recolour);
  EXPECT_GT(counters().paints, paints) << "a recoloured run repaints";
  EXPECT_EQ(counters().lineKeyMisses, misses) << "a colour change measured the line again";
}

TEST_F(StyledTextTest, AHundredThousandUniformRowsLayOutOnlyWhatIsPainted) {
  RecordBytes r = uniformLines(100'000);
  // Reset before show(), since the mount is the work being measured.
  counters().reset();
  show(r);
  const TextShapePtr shape = styled()->paintedShape();
  ASSERT_EQ(shape->lineCount(), 100'000);
  EXPECT_DOUBLE_EQ(shape->textHeight(), 100'000 * shape->rowHeight());
  // 120 px of 16 px rows and 80 px below are painted, and the geometry
  // table measures a band of 40 host rows around the view: nothing like
  // the whole text.
  EXPECT_GT(counters().textPaintersBuilt, 0);
  // The painted 200 px hold about 13 rows of 16 px and the band adds 40, so 100 leaves room for
  // rows counted in both ways yet would catch work that grows with the text.
  EXPECT_LT(counters().linesLaidOut + counters().textPaintersBuilt, 100);
}

TEST_F(StyledTextTest, ARowTallerThanAssumedRebuildsTheShapeOnce) {
  RecordBytes r = placed();
  r.boolean(4873, true);  // fixedLineHeight
  palette(r, {Range{.fontHeight = 24}});
  renderer(r, 8, 2);  // rows of 10 px, lower than the text
  // "small" and its newline take 6 characters, so the run from 6 of length 3 covers exactly BIG.
  styleIndex(r, {{0, 6, 3}});
  r.field(4890).string("small\nBIG\nsmall");
  show(r);
  // Holding this pointer keeps the first shape alive, so a new shape cannot turn up at the same
  // address and the comparison below means something.
  const TextShapePtr first = styled()->paintedShape();
  const int64_t rebuilds = counters().rebuildCalls;
  // Several frames are pumped to show that the refit settles: one rebuild in all, not one per
  // frame.
  for (int i = 0; i < 3; ++i) pump();
  const TextShapePtr refit = styled()->paintedShape();
  ASSERT_NE(refit, first) << "the shape was not made again after the frame";
  EXPECT_EQ(counters().rebuildCalls, rebuilds + 1);
  EXPECT_GT(refit->rowHeight(), first->assumedRowHeight().value_or(0) + 0.5);
  EXPECT_FALSE(refit->rowsOutgrown());
}

TEST_F(StyledTextTest, MarginStripsStopShortOfAShownBar) {
  constexpr int64_t kVScroll = 0x200;
  ConfigFlags flags;
  flags.use_swt_colors = true;  // the host's margin colour is painted
  // Set before show(), so that the frame read back below is painted with the flag on.
  setConfigFlags(flags);
  RecordBytes r = placed();
  r.field(4877).zigzag(10);    // leftMargin
  color(r, 4879, 0xFFFF0000);  // marginColor
  r.field(4881).zigzag(10);    // rightMargin
  r.field(4890).string("text");
  show(r, kVScroll);
  const std::vector<uint8_t> rgba = headless().readRgba();
  const auto red = [&](int x, int y) {
    // The surface is 320 pixels wide with 4 bytes per pixel, in rows from the top.
    const std::size_t i = (static_cast<std::size_t>(y) * 320 + x) * 4;
    return rgba[i] > 200 && rgba[i + 1] < 60 && rgba[i + 2] < 60;
  };
  // The control spans x 10 to 250: the left strip 10..20, the right one
  // 232..242, 8 px short of the edge where the vertical bar goes.
  EXPECT_TRUE(red(15, 60));
  EXPECT_TRUE(red(237, 60));
  // 246 falls in the 8 px left for the bar, and 100 in the text area between the strips.
  EXPECT_FALSE(red(246, 60));
  EXPECT_FALSE(red(100, 60));
}

TEST_F(StyledTextTest, AClickFocusesTheTextWhoseCaretBlinks) {
  show(text("click me"));
  markHeard();
  click({30, 30});
  EXPECT_EQ(heardSince({kFocusIn}).size(), 1u);
  ASSERT_TRUE(styled()->caretOn());
  advanceMs(560);
  EXPECT_FALSE(styled()->caretOn()) << "the caret blinks off after 560 ms";
  advanceMs(560);
  EXPECT_TRUE(styled()->caretOn());
  // A host caret move shows the caret at once.
  advanceMs(560);
  // The caret has to be off at this point, or the check after the move would pass without the move
  // having done anything.
  ASSERT_FALSE(styled()->caretOn());
  RecordBytes move;
  move.field(4869).zigzag(3);
  change(kStyled, kId, move);
  EXPECT_TRUE(styled()->caretOn());
  tk::FocusManager::instance().primaryFocus()->unfocus();
  pump();
  EXPECT_EQ(heardSince({kFocusOut}).size(), 1u);
}

TEST_F(StyledTextTest, AStyleIndexDeltaAppliesToTheIndexHeldAndAMisfitAsksAgain) {
  RecordBytes r = placed();
  palette(r, {Range{.fontStyle = 1}, Range{.fontStyle = 2}});
  // With its head of 0 the index held is now [0, 0, 0, 2]: four elements, so position 4 in the
  // delta below is its end.
  styleIndex(r, {{0, 0, 2}});
  r.field(4890).string("abcdef");
  show(r);
  ASSERT_EQ(styled()->paintedShape()->config().editingState->runs().size(), 1u);
  // The delta replaces nothing and appends (1, 3, 2): [0, 0, 0, 2, 1, 3, 2].
  const std::vector<int64_t> result{0, 0, 0, 2, 1, 3, 2};
  RecordBytes delta;
  // The checksum covers the whole resulting list, not the part inserted.
  styleDelta(delta, intListChecksum(result), 0, 4, 0, {{1, 3, 2}});
  change(kStyled, kId, delta);
  const auto& runs = styled()->paintedShape()->config().editingState->runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1]->start, 3);
  EXPECT_EQ(runs[1]->end, 5);

  markHeard();
  const int64_t recoveries = DeliveryGate::current().recoveries();
  RecordBytes misfit;
  // Position 4 lies within the seven elements now held, so it is the checksum that does not match.
  // The delta is dropped whole rather than applied in part.
  styleDelta(misfit, 12345, 0, 4, 0, {{1, 3, 2}});
  change(kStyled, kId, misfit);
  const auto refresh = heardSince({VRegistry::kRefreshChannel});
  ASSERT_EQ(refresh.size(), 1u) << "a delta that does not fit asks for the widget again";
  EXPECT_EQ(DeliveryGate::current().recoveries(), recoveries + 1);
  EXPECT_EQ(styled()->paintedShape()->config().editingState->runs().size(), 2u) << "the runs held stay";
}

}  // namespace
}  // namespace kestrel::testing
