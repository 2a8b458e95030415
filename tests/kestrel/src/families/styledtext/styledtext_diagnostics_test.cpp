// The StyledText diagnostics as the host's test harness asks for them: the
// counters on the perf channel, taken and reset, and the render facts in
// the answer to a test query.
#include "kestrel/src/families/styledtext/styledtext_diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/families/styledtext/styledtext_tessel.h"
#include "kestrel/src/test_channels/test_harness.h"
#include "tests/kestrel/src/families/styledtext/styledtext_scene.h"
#include "toolkit/services/focus.h"

namespace kestrel::testing {
namespace {

using namespace styled;

constexpr int64_t kStyled = type::kStyledText, kId = 5;

// Lists the keys in the map's own iteration order, which the callers compare as well as the names.
// A value that is no map gives an empty list, so a missing answer fails the comparison instead of
// being read as a map.
std::vector<std::string> keysOf(const TaggedValue& map) {
  std::vector<std::string> keys;
  if (map.isMap())
    for (const auto& [key, value] : map.asMap()) keys.push_back(key);
  return keys;
}

class StyledTextDiagnosticsTest : public FamilyTest {
 protected:
  // Both registrations must precede the first scene and the first request: show relies on the
  // widget operations to mount the text, and ask on the query channel to get an answer.
  StyledTextDiagnosticsTest() {
    registerWidgetOps();
    test_harness::registerTestQueryChannel();
  }

  // A failed ASSERT here returns from this helper only, not from the test that called it.
  void show(RecordBytes r) {
    showScene({{kStyled, kId, std::move(r)}});
    ASSERT_NE(stateOf<StyledTextImpl>(kId), nullptr) << "the StyledText did not mount";
  }
  // The box spans 10 to 250 across and 10 to 130 down, so a click at 30, 30 lands inside it.
  static RecordBytes text(const std::string& t) {
    RecordBytes r;
    rect(r, 10, 10, 240, 120);
    r.field(4890).string(t);
    return r;
  }

  // The answer on `answer` to a request on `channel`.
  TaggedValue ask(int64_t channel, int64_t answer, const TaggedMap& request) {
    // Counting the answers before sending keeps an older one from being taken for the new one:
    // with one answer already there, the wait is for a second.
    const size_t before = frames({answer}).size();
    host.send(testhost::frameOn(channel, testhost::tagged(request)));
    const auto answers = awaitFrames({answer}, before + 1);
    // When no new answer came, the result is an empty value, not the last frame of an earlier
    // request.
    if (answers.size() <= before) return {};
    return TaggedValues::decode(answers.back().body);
  }
  TaggedValue perf(int64_t perfId) {
    const TaggedValue answer =
        ask(test_harness::kStyledTextPerf, test_harness::kStyledTextPerfResponse, TaggedMap{{"perfId", perfId}});
    // A missing perfId is compared as an empty value, so it fails the expectation without a null
    // pointer being read.
    EXPECT_EQ(answer.find("perfId") ? *answer.find("perfId") : TaggedValue(), TaggedValue(perfId));
    const TaggedValue* snapshot = answer.find("perf");
    return snapshot ? *snapshot : TaggedValue();
  }
  // Walks from the answer to "render" and on to "facts". If a step is missing the result is an
  // empty value, which is why the tests assert isMap before they look up a fact.
  TaggedValue facts() {
    const TaggedValue answer =
        ask(test_harness::kQuery, test_harness::kQueryResponse, TaggedMap{{"queryId", 7}, {"targetId", kId}});
    const TaggedValue* render = answer.find("render");
    const TaggedValue* own = render ? render->find("facts") : nullptr;
    return own ? *own : TaggedValue();
  }
};

TEST_F(StyledTextDiagnosticsTest, ASecondSnapshotReportsTheCountersReset) {
  show(text("one\ntwo\nthree"));
  // Taking the counters also resets them, so the order of the two perf calls is what the test is
  // about; nothing is changed or repainted by the test in between.
  const TaggedValue first = perf(1);
  EXPECT_EQ(keysOf(first),
            (std::vector<std::string>{"paints", "paintMs", "lineTopsMs", "linesLaidOut", "linesFromCache",
                                      "lineKeyMisses", "lineCaretMisses", "textPaintersBuilt", "paintersInLastPaint",
                                      "linesInLastPaint", "geometryMs", "geometryCalls", "geometryRowsReused",
                                      "rebuildMs", "rebuildCalls", "marksEnabled"}));
  ASSERT_TRUE(first.find("rebuildCalls") && first.find("paints"));
  // These are lower bounds because mounting may build or paint more than once.
  EXPECT_GE(first.find("rebuildCalls")->asInt(), 1);
  EXPECT_GE(first.find("paints")->asInt(), 1);
  EXPECT_EQ(*first.find("linesInLastPaint"), TaggedValue(3)) << "the painted lines 0 to 2";

  const TaggedValue second = perf(2);
  // An ASSERT, since the loop below dereferences what the first snapshot holds under each key of
  // the second.
  ASSERT_EQ(keysOf(second), keysOf(first));
  for (const auto& [key, value] : second.asMap()) {
    // These three describe the last paint or a setting rather than a running total, so a reset
    // must leave them at their first values.
    if (key == "paintersInLastPaint" || key == "linesInLastPaint" || key == "marksEnabled") {
      EXPECT_EQ(value, *first.find(key)) << key << " is kept";
    } else {
      // Either an integer or a floating zero passes, because the snapshot mixes counts with times
      // in milliseconds.
      EXPECT_TRUE(value == TaggedValue(0) || value == TaggedValue(0.0)) << key << " is reset";
    }
  }
}

TEST_F(StyledTextDiagnosticsTest, BeforeTheFirstShapeOnlyTheControlsOwnFactsAndEmptyLists) {
  // Calls the function directly with a state that has no shape, so neither a scene nor a query is
  // involved. The whole map is compared, so a "lines" or "runs" entry appearing this early would
  // fail too.
  const TaggedMap facts = styledTextRenderFacts({.rightToLeft = true, .scroll = {3, 40}});
  // An empty list, which differs from the empty value that stands for a missing fact elsewhere in
  // these tests.
  const TaggedValue empty(TaggedValue::List{});
  EXPECT_EQ(facts, (TaggedMap{{"focused", false},
                              {"direction", u"rtl"},
                              {"backgroundImage", false},
                              {"scroll", TaggedMap{{"x", 3.0}, {"y", 40.0}}},
                              {"carets", empty},
                              {"selections", empty},
                              {"selectionRects", empty},
                              {"lineBackgrounds", empty},
                              {"bullets", empty}}));
}

TEST_F(StyledTextDiagnosticsTest, ColoursAreEightLowerCaseHexDigits) {
  struct Case {
    tk::Color color;
    std::u16string text;
  };
  // The alpha digits come first, and leading zeros must be kept: 0x0A0B0C0D gives #0a0b0c0d, and 0
  // still gives eight digits.
  for (const Case& c :
       std::vector<Case>{{0xFF3399FF, u"#ff3399ff"}, {0x00000000, u"#00000000"}, {0x0A0B0C0D, u"#0a0b0c0d"}})
    EXPECT_EQ(hex(c.color), c.text);
}

TEST_F(StyledTextDiagnosticsTest, TheQueryReportsLinesSelectionsBackgroundsAndRuns) {
  RecordBytes r = text("ab\ncdef");
  renderer(r, 12, 4, {LineInfo{.line = 1, .background = 0xFF00FF00}});
  palette(r, {Range{.fontStyle = 1,
                    .foreground = 0xFFFF0000,
                    .underline = true,
                    .underlineStyle = 3,
                    .underlineColor = 0xFF0000FF}});
  styleIndex(r, {{0, 4, 2}});  // "de"
  ints(r, 4885, {1, 4});       // "b\ncd"
  show(r);
  const TaggedValue f = facts();
  ASSERT_TRUE(f.isMap()) << "no StyledText facts";
  EXPECT_EQ(*f.find("lines"), TaggedValue(TaggedValue::List{u"ab", u"cdef"}));
  EXPECT_EQ(*f.find("lineBackgrounds"),
            TaggedValue(TaggedValue::List{TaggedMap{{"line", 1.0}, {"color", u"#ff00ff00"}}}));
  EXPECT_EQ(*f.find("carets"), TaggedValue(TaggedValue::List{})) << "an unfocused text shows no caret";
  EXPECT_EQ(*f.find("selections"),
            TaggedValue(TaggedValue::List{TaggedMap{{"start", TaggedMap{{"line", 0}, {"column", 1}}},
                                                    {"end", TaggedMap{{"line", 1}, {"column", 2}}}}}));
  // The boxes of the last paint: "b", the line end, "c" and "d" (its own run).
  TaggedValue::List painted;
  // The expected boxes come from the shape that was painted, so the test does not depend on the
  // measures of a font.
  for (const tk::Rect& box : stateOf<StyledTextImpl>(kId)->paintedShape()->paintedSelectionRects)
    painted.push_back(TaggedMap{{"x", box.left}, {"y", box.top}, {"width", box.width()}, {"height", box.height()}});
  // The count keeps the comparison below from passing on two empty lists.
  EXPECT_EQ(painted.size(), 4u);
  EXPECT_EQ(*f.find("selectionRects"), TaggedValue(painted));
  EXPECT_EQ(*f.find("selectionBackground"), TaggedValue(u"#ff3399ff"));

  // Runs are grouped by line, and index 1 is "cdef". The style covers only its middle, which cuts
  // the line into three runs.
  const TaggedValue::List& line1 = f.find("runs")->asList().at(1).asList();
  ASSERT_EQ(line1.size(), 3u) << "c, de, f";
  const TaggedValue& styledRun = line1[1];
  // The run's columns are relative to its line and its end is exclusive: offsets 4 and 6 less the
  // line start 3 give 1 and 3.
  EXPECT_EQ(*styledRun.find("start"), TaggedValue(1));
  EXPECT_EQ(*styledRun.find("end"), TaggedValue(3));
  EXPECT_EQ(*styledRun.find("foreground"), TaggedValue(u"#ffff0000"));
  EXPECT_EQ(*styledRun.find("bold"), TaggedValue(true));
  EXPECT_EQ(*styledRun.find("underline"), TaggedValue(true));
  EXPECT_EQ(*styledRun.find("underlineColor"), TaggedValue(u"#ff0000ff"));
  ASSERT_TRUE(styledRun.find("rise") == nullptr) << "a rise of 0 is not reported";
  EXPECT_EQ(*line1[0].find("bold"), TaggedValue(false));
  // The key is there with a null value when a run has no underline style, unlike a rise of 0,
  // whose key is left out.
  EXPECT_TRUE(line1[0].find("underlineStyle")->isNull());
}

TEST_F(StyledTextDiagnosticsTest, AFocusedTextReportsEachCaretWithItsPlaceAndColour) {
  RecordBytes r = text("ab\ncd");
  r.field(4869).zigzag(4);  // caret before the d
  show(r);
  // The click is there to give the text the focus, without which no caret is reported. The caret
  // is still expected at offset 4, where the record put it.
  click({30, 30});
  pump();
  ASSERT_TRUE(stateOf<StyledTextImpl>(kId)->swtFocusNode()->hasFocus());
  const TaggedValue f = facts();
  ASSERT_TRUE(f.isMap());
  EXPECT_EQ(*f.find("focused"), TaggedValue(true));
  const TaggedValue::List& carets = f.find("carets")->asList();
  ASSERT_EQ(carets.size(), 1u);
  EXPECT_EQ(*carets[0].find("line"), TaggedValue(1));
  EXPECT_EQ(*carets[0].find("column"), TaggedValue(1));
  const TaggedValue& rect = *carets[0].find("rect");
  // The rectangle is taken from the painted shape at the same offset, so the query must agree with
  // the paint whatever the font measures.
  const tk::Rect expected = stateOf<StyledTextImpl>(kId)->paintedShape()->caretRectAt(4);
  EXPECT_EQ(
      rect,
      TaggedValue(TaggedMap{
          {"x", expected.left}, {"y", expected.top}, {"width", expected.width()}, {"height", expected.height()}}));
  EXPECT_GT(expected.left, 0) << "after the c";
  EXPECT_TRUE(carets[0].find("color")->isText());
}

TEST_F(StyledTextDiagnosticsTest, OnlyTheFirstFiveHundredLinesReportTheirRuns) {
  std::string t;
  // The line end goes before each number but the first, so the text has exactly 600 lines and no
  // empty one at the end.
  for (int i = 0; i < 600; ++i) {
    if (i > 0) t.push_back('\n');
    t.append(std::to_string(i));
  }
  show(text(t));
  const TaggedValue f = facts();
  ASSERT_TRUE(f.isMap());
  // The cap applies to the runs alone; the text of the lines is still reported in full.
  EXPECT_EQ(f.find("lines")->asList().size(), 600u);
  EXPECT_EQ(f.find("runs")->asList().size(), 500u);
}

}  // namespace
}  // namespace kestrel::testing
