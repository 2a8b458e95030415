// The geometry table of a text shape, its TextGeometry wire form byte by
// byte, the sender's chain of messages, band tables and reuse of rows.
#include "kestrel/src/families/styledtext/geometry_sender.h"
#include "kestrel/src/families/styledtext/geometry_table.h"
#include "kestrel/src/families/styledtext/geometry_wire.h"
#include "tests/kestrel/src/families/styledtext/styled_runs.h"
#include "tests/kestrel/src/families/styledtext/text_shape_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kestrel {
namespace {

using testing::TextShapeTest;

std::vector<uint8_t> bytesOf(const WidgetWireWriter& w) { return {w.bytes().begin(), w.bytes().end()}; }

std::vector<uint8_t> doubleBytes(double v) {
  std::vector<uint8_t> out(8);
  std::memcpy(out.data(), &v, 8);  // the test hosts are little-endian
  return out;
}

// A long text of distinct lines ("line 0", "line 1", ...).
std::u16string numberedLines(int count, int edited = -1) {
  std::u16string text;
  for (int i = 0; i < count; ++i) {
    if (i) text += u'\n';
    std::string line = "line " + std::to_string(i);
    if (i == edited) line.insert(2, "X");
    text += std::u16string(line.begin(), line.end());
  }
  return text;
}

// Shared setup for the geometry tests. Most of them compute a table from a shape and check its
// rows, or write it to the wire and read the bytes back; the reuse tests compare the reuse counter
// before and after a computation.
class GeometryTest : public TextShapeTest {
 protected:
  // Uniform rows of 17 px: a long text then bands.
  TextShapeConfig uniform(std::u16string text) const {
    TextShapeConfig c = config(std::move(text), style_);
    c.fixedLineHeight = true;
    c.hostLineHeight = 17;
    return c;
  }
  // The counter keeps running, so tests take the difference between two readings and not the value
  // itself.
  static int64_t reused() { return StyledTextCounters::current().geometryRowsReused; }
  // One style object: reuse asks for the very same default style.
  const TextStylePtr style_ = style();
};

// ---- the table ------------------------------------------------------------------

TEST_F(GeometryTest, CompleteTableInHostOffsets) {
  const std::u16string host = u"ab\r\ncd";
  // Letters of unequal advances: the positions are not evenly spaced.
  const TextShapePtr s = shape(config(Delimiters::normalize(host), testing::styleOf("DejaVu Sans", 14)));
  // The table comes out in shown offsets, where the text has 5 units, and the next call moves it
  // to the host's 6. The second row goes from 3..5 to 4..6.
  GeometryTable t = computeGeometryTable(s, -340, 540);
  geometryToDocument(Delimiters::of(host), t);
  EXPECT_EQ(t.length, 6);
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.rows[0].start, 0);
  EXPECT_EQ(t.rows[0].end, 2);
  EXPECT_EQ(t.rows[1].line, 1);
  EXPECT_EQ(t.rows[1].start, 4);
  EXPECT_EQ(t.rows[1].end, 6);
  // Unset in a table of the whole text; a band table sets it to its first line.
  EXPECT_FALSE(t.firstLine);
  for (const GeometryRow& row : t.rows) {
    ASSERT_TRUE(row.charX);
    EXPECT_EQ(row.charX->key, "cx");
    // Two letters have three boundaries, counting both ends of the row.
    ASSERT_EQ(row.charX->values.size(), 3u);
    EXPECT_EQ(row.charX->values.front(), row.x);
    EXPECT_GT(row.charX->values.back(), row.charX->values.front());
  }
  EXPECT_EQ(t.rows[1].y, t.rows[0].height);
  EXPECT_EQ(t.height, roundPx(t.rows[0].height + t.rows[1].height));
}

TEST_F(GeometryTest, CompleteUpToTwentyThousandUnits) {
  for (const int64_t length : {kCompleteUnits, kCompleteUnits + 1}) {
    std::u16string text;
    while (static_cast<int64_t>(text.size()) + 10 <= length) text += u"abcdefghi\n";
    // Whole lines of ten units go in while they fit, and the x's fill up the rest, so the length
    // is exactly at the limit or one over it.
    text.resize(static_cast<std::size_t>(length), u'x');
    const GeometryTable t = computeGeometryTable(shape(config(text)), 0, 200);
    // Above the limit, rows outside the band of 0 to 200 carry no positions, so the check for all
    // rows fails.
    const bool all = std::all_of(t.rows.begin(), t.rows.end(), [](const GeometryRow& r) { return r.charX != nullptr; });
    EXPECT_EQ(all, length <= kCompleteUnits) << length;
  }
}

TEST_F(GeometryTest, EmptyTextHasOneBoundary) {
  const GeometryTable t = computeGeometryTable(shape(config(u"")), 0, 200);
  ASSERT_EQ(t.rows.size(), 1u);
  ASSERT_TRUE(t.rows[0].charX);
  EXPECT_EQ(t.rows[0].charX->key, "cx");
  // With no letters, the single position is the row's own x.
  EXPECT_EQ(t.rows[0].charX->values, std::vector<double>{t.rows[0].x});
}

TEST_F(GeometryTest, VerticalIndentJoinsTheFirstRow) {
  TextShapeConfig c = config(u"a\nb");
  c.editingState = editing({}, {{0, lineProps({.verticalIndent = 6})}});
  const GeometryTable t = computeGeometryTable(shape(c), 0, 200);
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.rows[0].vIndent, 6);
  EXPECT_FALSE(t.rows[1].vIndent);
  EXPECT_EQ(t.rows[1].y, t.rows[0].height);
  const GeometryTable plain = computeGeometryTable(shape(config(u"a\nb")), 0, 200);
  // The 6 px make the first row taller, and the row below starts that much lower.
  EXPECT_EQ(t.rows[0].height, plain.rows[0].height + 6);
}

TEST_F(GeometryTest, CharXEntries) {
  struct Case {
    std::vector<double> positions;
    std::string key;
    std::vector<double> values;
  };
  // Evenly spaced positions shrink to the first one and the step, under "cxu". Others go in full
  // under "cx", rounded to hundredths, as 3.456 to 3.46.
  const std::vector<Case> cases = {
      {{0, 7.2, 14.4, 21.6}, "cxu", {0.0, 7.2}},
      {{0, 7, 15}, "cx", {0.0, 7.0, 15.0}},
      {{1.004, 8.204}, "cx", {1.0, 8.2}},  // two positions never go as a step
      {{3.456}, "cx", {3.46}},
  };
  for (const Case& c : cases) {
    const CharXPtr e = charXEntry(c.positions);
    EXPECT_EQ(e->key, c.key);
    ASSERT_EQ(e->values.size(), c.values.size());
    for (std::size_t i = 0; i < c.values.size(); ++i) EXPECT_NEAR(e->values[i], c.values[i], 1e-12);
  }
}

TEST_F(GeometryTest, BandTableOfUniformRows) {
  std::u16string text = u"x";
  for (int i = 1; i < 30; ++i) text += u"\nx";
  // The band ends at 153 = 9 x 17, just where row 9 begins. A row that touches the edge counts,
  // which makes ten rows, 0 to 9.
  const GeometryTable t = computeBandTable(shape(uniform(text)), 0, 153);
  EXPECT_EQ(t.firstLine, 0);
  EXPECT_EQ(t.rowHeight, 17);
  ASSERT_EQ(t.rows.size(), 10u);
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    EXPECT_EQ(t.rows[i].y, 17.0 * static_cast<double>(i));
    // Each line is one letter and a newline, so line i starts at 2 x i.
    EXPECT_EQ(t.rows[i].start, 2 * static_cast<int64_t>(i));
    EXPECT_TRUE(t.rows[i].charX);
  }
  // The height is that of all 30 lines, not of the ten rows in the band.
  EXPECT_EQ(t.height, 30 * 17);
}

// ---- the wire form ------------------------------------------------------------

TEST_F(GeometryTest, HundredthsDeltaIsAnEvenVarint) {
  WidgetWireWriter w;
  GeometryRowWriter rows(w);
  // The step from 1000 to 1250 hundredths is 250, zigzag makes it 500, and doubling gives 1000,
  // which is E8 07 as a varint. The low bit stays 0 for hundredths; a 1 announces a raw double.
  EXPECT_EQ(rows.px(1000, 12.5), 1250);  // 12.5 after 10
  EXPECT_EQ(bytesOf(w), (std::vector<uint8_t>{0xE8, 0x07}));
  // 0.1 + 0.2 is not the double nearest to 0.3, so rounding it to hundredths would lose the exact
  // value. 1e13 is a whole number, yet it is turned down for its size.
  EXPECT_EQ(GeometryRowWriter::hundredths(0.1 + 0.2), std::nullopt);
  EXPECT_EQ(GeometryRowWriter::hundredths(1e13), std::nullopt);
  EXPECT_EQ(GeometryRowWriter::hundredths(-0.07), -7);
}

TEST_F(GeometryTest, RawDoubleResetsTheNextDelta) {
  WidgetWireWriter w;
  GeometryRowWriter rows(w);
  rows.write({0, 0, 0, 1.0 / 3, 0, 0, 0, std::nullopt, nullptr});
  rows.write({0, 0, 0, 2, 0, 0, 0, std::nullopt, nullptr});
  // Line, start and length are 0, and the 1 says that x follows as eight raw bytes. One third has
  // no exact hundredths, so the next row's x counts from 0.
  std::vector<uint8_t> expected = {0, 0, 0, 1};
  const std::vector<uint8_t> raw = doubleBytes(1.0 / 3);
  expected.insert(expected.end(), raw.begin(), raw.end());
  // y, width, height, vIndent, no positions; then the second row: x 2
  // against 0 is zigzag(200) x 2 = 800.
  expected.insert(expected.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0x06, 0, 0, 0, 0, 0});
  EXPECT_EQ(bytesOf(w), expected);
}

TEST_F(GeometryTest, RowDeltasAndPositions) {
  WidgetWireWriter w;
  GeometryRowWriter rows(w);
  auto cx = std::make_shared<CharXEntry>(CharXEntry{"cx", {10, 12.5}});
  auto cxu = std::make_shared<CharXEntry>(CharXEntry{"cxu", {0, 7.2}});
  rows.write({0, 0, 2, 10, 0, 2.5, 17, std::nullopt, cx});
  // The second row is predicted from the first: same x and height, y at 0 + 17, and start at the
  // previous end. What matches the prediction costs one zero byte.
  rows.write({1, 3, 4, 10, 17, 9, 17, 6, cxu});
  std::vector<uint8_t> expected = {0,    0,    4,              // line, start, end - start
                                   0xA0, 0x1F,                 // x 10: zigzag(1000) x 2 = 4000
                                   0,                          // y 0 against none
                                   0xE8, 0x07,                 // width 2.5: 1000
                                   0x90, 0x35,                 // height 17: 6800
                                   0,                          // vIndent
                                   1,    2,    0, 0xE8, 0x07,  // "cx": 10 against x, then 12.5 after 10
                                   2,    2,    2,              // line +1, start 3 after end 2, length 1
                                   0,                          // x unchanged
                                   0,                          // y 17 as predicted
                                   0x90, 0x1C,                 // width 9: 3600
                                   0,                          // height unchanged
                                   12,                         // vIndent 6
                                   2};
  // After the tag 2 for "cxu", the start and the step go out as raw doubles with no count, as
  // there are always two. "cx" has the tag 1, a count, and then steps in hundredths.
  const std::vector<uint8_t> zero = doubleBytes(0), step = doubleBytes(7.2);
  expected.insert(expected.end(), zero.begin(), zero.end());
  expected.insert(expected.end(), step.begin(), step.end());
  EXPECT_EQ(bytesOf(w), expected);
}

TEST_F(GeometryTest, EditedSingleLineSplice) {
  const GeometryTable before = computeGeometryTable(shape(config(u"abc")), 0, 200);
  const GeometryTable after = computeGeometryTable(shape(config(u"aXYc")), 0, 200);
  const GeometrySplice splice = spliceOf(before.rows, after.rows);
  EXPECT_EQ(splice.first, 0);
  // The edit stays within the only line, so its row is replaced and not added to.
  EXPECT_EQ(splice.removed, 1);
  ASSERT_EQ(splice.rows.size(), 1u);
  EXPECT_EQ(splice.rows[0].end, 4);

  // The one row is more than half the table: it goes whole, length 4.
  GeometryChain chain{std::make_shared<GeometryTable>(before), 1, false};
  WidgetWireWriter w;
  ASSERT_TRUE(writeGeometryMessage(w, 99, 5, chain, std::make_shared<GeometryTable>(after)));
  WidgetWireReader r(w.bytes());
  EXPECT_EQ(r.varint(), 98u * 2 + 1);
  EXPECT_EQ(r.varint(), 99u);
  EXPECT_EQ(r.zigzag(), 5);
  // Kind 0 is a whole table. The sequence number follows, one above the chain's 1, and then the
  // text length.
  EXPECT_EQ(r.u8(), 0);
  EXPECT_EQ(r.zigzag(), 2);
  EXPECT_EQ(r.zigzag(), 4);
  // Writing moves the chain on, so the next message builds on this table.
  EXPECT_EQ(chain.seq, 2);
}

TEST_F(GeometryTest, OneCharacterInALongDocumentIsAOneRowSplice) {
  // This text is far above the limit for complete tables, so only rows near the band carry
  // positions.
  const TextShapePtr before = shape(uniform(numberedLines(30000)));
  const TextShapePtr after = shape(uniform(numberedLines(30000, 15000)));
  const auto table0 = std::make_shared<GeometryTable>(computeGeometryTable(before, -340, 680));
  const auto table1 = std::make_shared<GeometryTable>(computeGeometryTable(after, -340, 680));
  ASSERT_EQ(table1->rows.size(), 30000u);
  EXPECT_FALSE(table1->rows[20000].charX);  // outside the band
  EXPECT_TRUE(table1->rows[3].charX);

  GeometryChain chain{table0, 7, false};
  WidgetWireWriter w;
  ASSERT_TRUE(writeGeometryMessage(w, 99, 5, chain, table1));
  WidgetWireReader r(w.bytes());
  // Skips the three leading values, which the test above checks one by one.
  r.varint(), r.varint(), r.zigzag();
  // Kind 1 is a splice. It names the message it builds on, so a receiver can tell whether it holds
  // the right table.
  EXPECT_EQ(r.u8(), 1);
  EXPECT_EQ(r.zigzag(), 8);  // seq
  EXPECT_EQ(r.zigzag(), 7);  // base
  EXPECT_EQ(r.zigzag(), table1->length);
  EXPECT_EQ(r.float64(), table1->width);
  EXPECT_EQ(r.float64(), table1->height);
  EXPECT_EQ(r.zigzag(), 15000);  // first
  EXPECT_EQ(r.zigzag(), 1);      // removed
  EXPECT_EQ(r.zigzag(), 0);      // line shift
  // The inserted "X" moves all later rows by one unit. The shift is sent once, in place of some
  // 15000 rows.
  EXPECT_EQ(r.zigzag(), 1);      // offset shift
  EXPECT_EQ(r.float64(), 0.0);   // y shift
  // The number of rows that follow: the edited line and nothing else.
  EXPECT_EQ(r.varint(), 1u);

  // The same table again is not sent.
  const std::size_t length = w.length();
  // The copy is another object, so it is the contents that are compared. Nothing is written, and
  // the sequence number stays at 8.
  EXPECT_FALSE(writeGeometryMessage(w, 99, 5, chain, std::make_shared<GeometryTable>(*table1)));
  EXPECT_EQ(w.length(), length);
  EXPECT_EQ(chain.seq, 8);
}

TEST_F(GeometryTest, EmptySpliceStillSentWhenTheExtentsChange) {
  GeometryTable a;
  a.length = 3;
  a.width = 10;
  a.rows.push_back({0, 0, 3, 0, 0, 10, 17, std::nullopt, nullptr});
  GeometryTable b = a;
  // The rows are the same, so the splice between the tables is empty. Only the width differs, and
  // the host would not learn of it if empty splices were always dropped.
  b.width = 12;
  GeometryChain chain{std::make_shared<GeometryTable>(a), 1, false};
  WidgetWireWriter w;
  EXPECT_TRUE(writeGeometryMessage(w, 99, 5, chain, std::make_shared<GeometryTable>(b)));
}

// ---- the sender ---------------------------------------------------------------

struct Sent {
  int kind = -1;
  int64_t seq = 0;
};

// Reads just the kind (0 for a whole table, 1 for a splice) and the sequence number, after
// skipping the three leading values.
Sent headOf(const std::vector<uint8_t>& bytes) {
  WidgetWireReader r(bytes);
  r.varint(), r.varint(), r.zigzag();
  Sent s;
  s.kind = r.u8();
  s.seq = r.zigzag();
  return s;
}

TEST_F(GeometryTest, SenderChain) {
  TextShapePtr current = shape(config(u"one\ntwo"));
  std::vector<std::vector<uint8_t>> sent;
  // Captures the shape by reference, so assigning to current later changes what both senders see.
  const auto view = [&] { return GeometrySender::View{current, 0, {}, true}; };
  const auto send = [&](const WidgetWireWriter& w) { sent.push_back(bytesOf(w)); };
  // Stands in for the model that outlives a sender. The first sender leaves its chain under this
  // object, and the next one picks it up there.
  auto model = std::make_shared<int>(1);
  {
    GeometrySender sender(99, 5, view, send);
    sender.pushOwed();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(headOf(sent[0]).kind, 0);
    EXPECT_EQ(headOf(sent[0]).seq, 1);
    sender.pushOwed();  // same tops, same band
    EXPECT_EQ(sent.size(), 1u);
    sender.resend();
    // A resend goes out whole even though nothing changed, and it takes the next sequence number.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(headOf(sent[1]).kind, 0);
    EXPECT_EQ(headOf(sent[1]).seq, 2);
    sender.dispose(model);
  }
  GeometrySender next(99, 5, view, send);
  // Adopting has to come before the first push, or the new sender would start a chain of its own
  // and send the whole table again.
  next.adopt(model);
  next.pushOwed();  // the host already holds this table
  EXPECT_EQ(sent.size(), 2u);
  current = shape(config(u"one\ntwo\nthree\nfour\nfive"));
  next.pushOwed();
  ASSERT_EQ(sent.size(), 3u);
  // The numbers run on across the two senders: 1 and 2 from the first, 3 from the second.
  EXPECT_EQ(headOf(sent[2]).seq, 3);
}

TEST_F(GeometryTest, BandMovesInUnits) {
  const TextShapePtr s = shape(uniform(u"x"));
  const auto [top, bottom] = GeometrySender::bandOf(*s, 0);
  EXPECT_EQ(top, -340);
  EXPECT_EQ(bottom, 680);  // the canvas is 200 high
  // Both ends of the band lie on multiples of 340, so a scroll of 100 leaves it where it is and
  // needs no new table, while a scroll of 340 moves it.
  EXPECT_EQ(GeometrySender::bandOf(*s, 100), GeometrySender::bandOf(*s, 0));
  EXPECT_NE(GeometrySender::bandOf(*s, 340), GeometrySender::bandOf(*s, 0));
}

// ---- reuse ------------------------------------------------------------------------

TEST_F(GeometryTest, SecondTableReusesUnchangedRowsOutsideTheBand) {
  const TextShapePtr s = shape(uniform(numberedLines(30000)));
  const GeometryTable first = computeGeometryTable(s, 0, 340);
  const int64_t before = reused();
  const GeometryTable second = computeGeometryTable(s, 3400, 3740);
  const auto in = [](const GeometryRow& r, double top, double bottom) {
    // Touching the band's edge counts as being in it, as it does for the tables.
    return r.y + r.height >= top && r.y <= bottom;
  };
  int64_t expected = 0;
  // Rows in the new band are computed for their positions, and rows of the old band are not taken
  // over either. All the others are the same line in the same place.
  for (const GeometryRow& r : second.rows) expected += !in(r, 0, 340) && !in(r, 3400, 3740);
  EXPECT_GT(expected, 29000);
  EXPECT_EQ(reused() - before, expected);
  ASSERT_EQ(first.rows.size(), second.rows.size());
  EXPECT_EQ(first.rows[20000].width, second.rows[20000].width);
}

TEST_F(GeometryTest, DonorReuseSkipsTheEditedLine) {
  const TextShapePtr before = shape(uniform(numberedLines(30000)));
  // Run for its effect, not its result: it leaves a table on the older shape, and without that
  // there would be nothing to inherit.
  computeGeometryTable(before, 0, 340);
  const TextShapePtr after = shape(uniform(numberedLines(30000, 15000)));
  after->inheritMeasurementsFrom(before);
  // The two shapes share no objects for their lines, so reuse rests on this hand-over and on
  // comparing the two texts.
  inheritGeometryFrom(after, before);
  const int64_t start = reused();
  const GeometryTable t = computeGeometryTable(after, 0, 340);
  int64_t inBand = 0;
  for (const GeometryRow& r : t.rows) inBand += r.y + r.height >= 0 && r.y <= 340;
  // Every row outside the band but the edited one.
  EXPECT_EQ(reused() - start, 30000 - inBand - 1);
}

TEST_F(GeometryTest, NothingReusedForAnotherCanvasWidthOrStyle) {
  const TextShapePtr before = shape(uniform(numberedLines(30000)));
  computeGeometryTable(before, 0, 340);
  TextShapeConfig wider = uniform(numberedLines(30000, 15000));
  wider.size.width = 400;
  TextShapeConfig restyled = uniform(numberedLines(30000, 15000));
  restyled.defaultStyle = style();  // equal, but another object
  for (const TextShapeConfig& c : {wider, restyled}) {
    const TextShapePtr after = shape(c);
    inheritGeometryFrom(after, before);
    const int64_t start = reused();
    computeGeometryTable(after, 0, 340);
    // Not even the lines that are equal in both texts may be taken over: another canvas width or
    // another default style object rules out the whole table.
    EXPECT_EQ(reused(), start);
  }
}

TEST_F(GeometryTest, Fingerprints) {
  // The empty text has a fixed fingerprint, as it has no units to sample.
  EXPECT_EQ(textFingerprint(u""), 0);
  // Length 8 samples units 2, 4, 6 and 7: unit 1 is not sampled.
  EXPECT_EQ(textFingerprint(u"abcdefgh"), textFingerprint(u"aXcdefgh"));
  ChangedTexts changed;
  changed.fingerprints.insert(textFingerprint(u"abcdefgh"));
  changed.texts.insert(u"abcdefgh");
  // The fingerprint is a quick first test, and the set of texts decides. "aXcdefgh" has a matching
  // fingerprint but is not in the set, so it doesn't count as changed.
  EXPECT_TRUE(changed.contains(u"abcdefgh"));
  EXPECT_FALSE(changed.contains(u"aXcdefgh"));
}

TEST_F(GeometryTest, WrappedLineGivesOneRowPerVisualRow) {
  TextShapeConfig c = config(u"aaaa bbbb cccc dddd eeee");
  c.wordWrap = true;
  c.size = {60, 200};
  const GeometryTable t = computeGeometryTable(shape(c), 0, 200);
  ASSERT_GE(t.rows.size(), 3u);
  int64_t start = 0;
  double y = 0;
  for (const GeometryRow& r : t.rows) {
    EXPECT_EQ(r.line, 0);
    // Rows join without gaps: the blank at a wrap point belongs to one of the two rows, so each
    // row starts where the one before ended.
    EXPECT_EQ(r.start, start);
    // The heights are summed unrounded and rounded at the comparison, so rounding errors don't
    // pile up down the rows.
    EXPECT_EQ(r.y, roundPx(y));
    ASSERT_TRUE(r.charX);
    // A "cxu" entry holds two values however long the row is, so the count of boundaries is
    // checked for "cx" alone.
    if (r.charX->key == "cx") {
      EXPECT_EQ(static_cast<int64_t>(r.charX->values.size()), r.end - r.start + 1);
    }
    start = r.end;
    y += r.height;
  }
  // Five words of four letters and four blanks make 24 units, so the rows cover the whole text.
  EXPECT_EQ(start, 24);
  EXPECT_EQ(t.height, roundPx(y));
}

TEST_F(GeometryTest, BandFarBelowTheTextHoldsNoRows) {
  // A row number worked out from 1e300 fits in no integer type, so it has to be limited to the row
  // count before it is converted.
  const GeometryTable t = computeBandTable(shape(uniform(u"x\ny")), 1e300, 2e300);
  EXPECT_TRUE(t.rows.empty());
  // The height stays that of the whole text, 2 x 17, even when the band holds no rows.
  EXPECT_EQ(t.height, 34);
}

// The marks of a donor reuse between two shapes of one text.
std::vector<int64_t> marksOf(const GeometryReuse& reuse) {
  // Turns the flag per line into a list of line numbers, so that a failure prints the lines and
  // not 30000 flags.
  std::vector<int64_t> out;
  for (std::size_t i = 0; i < reuse.changed.size(); ++i)
    if (reuse.changed[i]) out.push_back(static_cast<int64_t>(i));
  return out;
}

TEST_F(GeometryTest, RestyledRunsAndLinePropertiesMarkTheirLines) {
  const std::u16string text = numberedLines(30000);
  const TextShapePtr probe = shape(uniform(text));
  // Both shapes of a case have the probe's text, so its line starts hold for them as well.
  const auto startOf = [&](int64_t line) { return probe->lineStarts()[static_cast<std::size_t>(line)]; };
  const TextStylePtr bold = styleWith(style_, [](tk::TextStyle& s) { s.fontWeight = tk::FontWeight::bold; });
  const auto runOver = [&](int64_t from, int64_t to, const TextStylePtr& s) {
    // The - 1 leaves out the newline, so a run ends with its last line and doesn't reach the next
    // one.
    return run({.start = startOf(from), .end = startOf(to + 1) - 1, .style = s});
  };
  struct Case {
    TextEditingStatePtr before, after;
    std::vector<int64_t> marks;
  };
  const std::vector<Case> cases = {
      {editing({runOver(20000, 20000, style_)}), editing({runOver(20000, 20000, bold)}), {20000}},
      {editing({runOver(100, 101, bold)}), editing({runOver(100, 100, bold)}), {100, 101}},
      {editing(), editing({}, {{500, lineProps({.verticalIndent = 4})}}), {500}},
      {editing({}, {{600, lineProps({.tabStops = std::vector<int64_t>{8}})}}), editing(), {600}},
  };
  for (const Case& k : cases) {
    TextShapeConfig a = uniform(text), b = uniform(text);
    a.editingState = k.before;
    b.editingState = k.after;
    const TextShapePtr before = shape(a), after = shape(b);
    computeGeometryTable(before, 0, 340);
    inheritGeometryFrom(after, before);
    // Asks for the reuse without computing a table, so the marks can be read before any row is
    // taken over.
    const std::optional<GeometryReuse> reuse = geometryReuse(after);
    ASSERT_TRUE(reuse);
    EXPECT_EQ(reuse->older, before);
    EXPECT_EQ(marksOf(*reuse), k.marks);
  }
}

TEST_F(GeometryTest, LostChangeLogMeansNoReuse) {
  const TextShapePtr s = shape(uniform(numberedLines(30000)));
  computeGeometryTable(s, 0, 340);
  dropLineCaches();  // moves the log base past every position and the generation on
  // The shape's own earlier table is refused too: with the log gone, there is no telling which
  // lines were laid out anew since then.
  EXPECT_FALSE(geometryReuse(s));
  // A position before the log's base can't be answered, and the result is empty, which differs
  // from a set with no changes in it.
  const std::optional<ChangedTexts> since = layoutTextsChangedSince(TextShapeCaches::current().logBase() - 1);
  EXPECT_FALSE(since);
}

}  // namespace
}  // namespace kestrel
