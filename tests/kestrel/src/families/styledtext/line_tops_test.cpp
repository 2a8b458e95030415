// Vertical metrics of styles, heights without layout, row heights that
// outgrow their assumption, and the line tops of a shape.
#include "kestrel/src/families/styledtext/line_tops.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kestrel/src/families/styledtext/text_shape.h"
#include "tests/kestrel/src/families/styledtext/styled_runs.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"

namespace kestrel {
namespace {

using namespace kestrel::testing;

// Members are built in the order written: the engine, then its scope, and only then base_, whose
// style is made inside that scope. They are destroyed in reverse, so the fixture lets go of its
// style while the engine is still in scope.
class LineTopsTest : public ::testing::Test {
 protected:
  tk::Engine engine_{{}, tk::ClockMode::fake};
  tk::Engine::Scope scope_{engine_};
  const TextStylePtr base_ = sansOf(12);

  // edit runs last, so a test can replace any field set here, as the outgrown-row test does with
  // defaultStyle.
  TextShapePtr shapeOf(std::u16string text, const std::function<void(TextShapeConfig&)>& edit = {}) const {
    TextShapeConfig c;
    c.text = std::make_shared<const std::u16string>(std::move(text));
    c.defaultStyle = base_;
    c.size = {400, 300};
    if (edit) edit(c);
    return std::make_shared<TextShape>(std::move(c));
  }
  static void uniform(TextShapeConfig& c) {
    c.fixedLineHeight = true;
    c.hostLineHeight = 17;
  }
  // Compared with absolute counts such as 0 and 2, so the tests rely on the count starting from
  // zero in each of them.
  static int64_t laidOut() { return StyledTextCounters::current().linesLaidOut; }
};

TEST_F(LineTopsTest, UniformRowsGiveImplicitTopsWithoutLayingAnythingOut) {
  std::u16string text;
  for (int i = 0; i < 100000; ++i) text += u"some printable line\n";
  // Without its last newline the text has 100000 lines rather than an empty one more. The tops
  // hold one entry per line and a final one for the bottom of the text, hence 100001.
  text.pop_back();
  const TextShapePtr shape = shapeOf(std::move(text), uniform);
  const LineTopsPtr tops = shape->lineTops();
  ASSERT_NE(tops->rowTops(), nullptr);
  ASSERT_EQ(tops->size(), 100001u);
  EXPECT_DOUBLE_EQ((*tops)[100000], 100000 * shape->rowHeight());
  EXPECT_DOUBLE_EQ(shape->textHeight(), 100000 * shape->rowHeight());
  EXPECT_EQ(laidOut(), 0);
  RowTops rows(3, 17);
  EXPECT_THROW(
      {
        try {
          // The inner handler checks the message and throws again, since EXPECT_THROW itself looks
          // only at the type.
          rows.set(1, 4);
        } catch (const tk::StateError& e) {
          EXPECT_STREQ(e.what(), "line tops are read-only");
          throw;
        }
      },
      tk::StateError);
  EXPECT_THROW(rows.resize(2), tk::StateError);
}

TEST_F(LineTopsTest, AVerticalIndentKeepsUniformRowsButStoresTheTops) {
  auto indented = std::make_shared<LineProperties>();
  indented->verticalIndent = 6;
  const TextShapePtr shape = shapeOf(u"a\nb\nc", [&](TextShapeConfig& c) {
    uniform(c);
    c.editingState = std::make_shared<const TextEditingState>(std::vector<StyleRangePtr>{},
                                                              std::map<int64_t, LinePropertiesPtr>{{1, indented}});
  });
  const LineTopsPtr tops = shape->lineTops();
  EXPECT_EQ(tops->rowTops(), nullptr);
  const double h = shape->rowHeight();
  EXPECT_DOUBLE_EQ((*tops)[1], h);
  EXPECT_DOUBLE_EQ((*tops)[2], 2 * h + 6);
  EXPECT_DOUBLE_EQ((*tops)[3], 3 * h + 6);
  EXPECT_EQ(laidOut(), 0);
}

TEST_F(LineTopsTest, PrintableLinesInAMeasurableStyleHaveHeightsWithoutLayout) {
  const std::shared_ptr<const VerticalMetrics> metrics = VerticalMetrics::of(base_);
  ASSERT_NE(metrics, nullptr);
  EXPECT_GT(metrics->averageAdvance, 0);
  const TextStylePtr bold = sansOf(12, 0xFF000000, tk::FontWeight::bold);
  const TextStylePtr big = sansOf(30);
  // The lines start at 0, 12, 13, 23 and 32, so offset 19 falls inside "bold here" and offset 29
  // inside "big here". A run over part of a line is enough to decide whether the line has a height
  // of its own.
  const TextShapePtr shape = shapeOf(u"plain\t text\n\nbold here\nbig here\ncaf\u00e9", [&](TextShapeConfig& c) {
    c.editingState = std::make_shared<const TextEditingState>(
        std::vector<StyleRangePtr>{run(19, 23, bold), run(29, 32, big)}, std::map<int64_t, LinePropertiesPtr>{});
  });
  const auto height = [&](int64_t line) { return shape->shapelessHeight(line, shape->lines()[line]); };
  EXPECT_EQ(height(0), metrics->height);
  EXPECT_EQ(height(1), metrics->emptyHeight);
  EXPECT_EQ(height(2), metrics->height);  // bold keeps the row's metrics
  EXPECT_EQ(height(3), std::nullopt);     // a larger size does not
  EXPECT_EQ(height(4), std::nullopt);     // an accented letter needs its layout
  // The tops lay out only the lines without a height of their own.
  shape->lineTops();
  EXPECT_EQ(laidOut(), 2);
  // Under word wrap even plain letters give no height, because the number of rows depends on the
  // width.
  EXPECT_EQ(shapeOf(u"wrapped", [](TextShapeConfig& c) { c.wordWrap = true; })->shapelessHeight(0, u"wrapped"),
            std::nullopt);
}

TEST_F(LineTopsTest, MetricsAreMemoisedByObjectAndByValueUntilTheFontsChange) {
  const std::shared_ptr<const VerticalMetrics> first = VerticalMetrics::of(base_);
  EXPECT_EQ(VerticalMetrics::of(base_), first);
  EXPECT_EQ(VerticalMetrics::of(sansOf(12)), first);  // an equal style
  dropLineCaches();
  const std::shared_ptr<const VerticalMetrics> again = VerticalMetrics::of(base_);
  // first still holds the old object, so the new one cannot reuse its address and the pointers
  // have to differ.
  EXPECT_NE(again, first);
  EXPECT_EQ(*again, *first);
}

TEST_F(LineTopsTest, ARowTallerThanAssumedIsReportedOnce) {
  const TextShapePtr shape = shapeOf(u"a", [](TextShapeConfig& c) {
    uniform(c);
    c.defaultStyle = sansOf(10);  // plain rows lower than the host's 17
  });
  int calls = 0;
  shape->setOnRowsOutgrown([&calls] { ++calls; });
  ASSERT_DOUBLE_EQ(shape->rowHeight(), 17);
  const struct {
    double row, tallest;
    bool outgrown;
    int calls;
  } steps[] = {{17.4, 17.4, false, 0}, {17.6, 17.6, true, 1}, {18.0, 18.0, true, 1}, {16, 18.0, true, 1}};
  // The steps build on each other in one shape. A row 0.4 over the assumed 17 is tolerated and one
  // 0.6 over is reported; 18.0 then raises the tallest row without a second call, and 16 lowers
  // nothing.
  for (const auto& s : steps) {
    shape->noteLineHeight(s.row);
    EXPECT_DOUBLE_EQ(shape->tallestRow(), s.tallest) << s.row;
    EXPECT_EQ(shape->rowsOutgrown(), s.outgrown) << s.row;
    EXPECT_EQ(calls, s.calls) << s.row;
  }
  EXPECT_DOUBLE_EQ(shape->rowHeight(), 17);  // the assumption stands for this shape
}

TEST_F(LineTopsTest, TheTallestRowCarriesToTheNextShape) {
  const TextShapePtr first = shapeOf(u"a", uniform);
  // The result is not used: the call makes the shape give out its assumed height before the taller
  // row is noted.
  first->rowHeight();
  first->noteLineHeight(20);
  const TextShapePtr next = shapeOf(u"b", uniform);
  next->inheritMeasurementsFrom(first);
  EXPECT_DOUBLE_EQ(next->rowHeight(), 20);
}

TEST_F(LineTopsTest, LineAtTop) {
  const LineTops tops(std::vector<double>{0, 10, 25, 40});
  const struct {
    double y;
    int64_t line;
  } cases[] = {{-5, 0}, {0, 0}, {9.9, 0}, {10, 1}, {24, 1}, {25, 2}, {39.9, 2}, {40, 3}, {100, 3}};
  for (const auto& c : cases) EXPECT_EQ(TextShape::lineAtTop(tops, c.y), c.line) << c.y;
  const LineTops rows(RowTops(1000, 20));
  EXPECT_EQ(TextShape::lineAtTop(rows, 420), 21);
  EXPECT_EQ(TextShape::lineAtTop(rows, 419.9), 20);
}

TEST_F(LineTopsTest, ColumnsAndEstimatedWidths) {
  const struct {
    std::u16string text;
    int64_t tabs, columns;
  } cases[] = {{u"\tab\t", 4, 8}, {u"abc", 4, 3}, {u"abcd\t", 4, 8}, {u"a\tb", 8, 9}, {u"\t", 0, 4}};
  // A tab moves to the next multiple of the tab width: with 4, the first case goes 0, 4, 6, 8. A
  // tab already on a stop moves a whole width, so "abcd" and a tab make 8. A tab width of 0 counts
  // as 4.
  for (const auto& c : cases) EXPECT_EQ(columnsOf(c.text, c.tabs), c.columns);
  const TextShapePtr shape = shapeOf(u"");
  EXPECT_DOUBLE_EQ(shape->estimatedWidth(u"\tab\t"), 8 * shape->zeroWidth());
  EXPECT_NEAR(shape->zeroWidth(), TextShape::measureRun(u"0", *base_), 0.01);
}

TEST_F(LineTopsTest, SpacedLinesAdvanceByTheirLayout) {
  const TextShapePtr shape = shapeOf(u"one\ntwo", [](TextShapeConfig& c) {
    c.hostLineHeight = 17;
    c.lineSpacings = {{3, 5}};
  });
  const LineTopsPtr tops = shape->lineTops();
  const double h = std::max(17.0, *shape->shapelessHeight(0, u"one"));
  EXPECT_DOUBLE_EQ((*tops)[1], h + 3);
  EXPECT_DOUBLE_EQ((*tops)[2], 2 * h + 8);
  EXPECT_EQ(shape->lineTops(), tops);  // kept in the shape
}

}  // namespace
}  // namespace kestrel
