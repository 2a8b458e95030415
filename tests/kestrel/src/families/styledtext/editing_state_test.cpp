// The editing-state records: delimiter maps, run lists, repaint equality,
// layout tokens and layout signatures.
#include "kestrel/src/families/styledtext/editing_state.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/embedder/engine.h"

namespace kestrel {
namespace {

// Makes an engine with a fake clock current for the length of a test. The scope refers to the
// engine, so it is declared after it and goes first at teardown. The layout token and signature
// tests run inside it; the delimiter, run list and repaint tests do without.
class EditingStateTest : public ::testing::Test {
 protected:
  tk::Engine engine_{{}, tk::ClockMode::fake};
  tk::Engine::Scope scope_{engine_};
};

// Makes a new object on every call, so two equal styles from here share no address and a test of
// equality by value can't pass on identity.
TextStylePtr styleOf(double size, tk::Color color = 0xFF000000) {
  tk::TextStyle s;
  s.fontSize = size;
  s.color = color;
  return std::make_shared<const tk::TextStyle>(s);
}

// The style may stay null where a test is about offsets alone.
StyleRangePtr run(int64_t start, int64_t end, TextStylePtr style = nullptr) {
  StyleRange r;
  r.start = start;
  r.end = end;
  r.style = std::move(style);
  return std::make_shared<const StyleRange>(r);
}

// Reduces runs to their offsets, because comparing the pointers would ask for the same objects.
std::vector<std::pair<int64_t, int64_t>> spans(const std::vector<StyleRangePtr>& runs) {
  std::vector<std::pair<int64_t, int64_t>> out;
  for (const auto& r : runs) out.emplace_back(r->start, r->end);
  return out;
}

TEST(DelimitersTest, CrLfPairsShowAsOneNewline) {
  const std::u16string host = u"x\r\ny\rz";
  const Delimiters d = Delimiters::of(host);
  EXPECT_EQ(Delimiters::normalize(host), u"x\ny\nz");
  // The pair has its CR at unit 1. The lone CR at host unit 4 is not listed, since replacing one
  // unit by one moves no offsets.
  EXPECT_EQ(d.positions(), std::vector<int64_t>{1});
  EXPECT_EQ(d.toShown(3), 2);     // the y
  EXPECT_EQ(d.toShown(2), 1);     // between CR and LF: at the shown LF
  EXPECT_EQ(d.toShown(5), 4);     // the lone CR keeps its place, less the pair
  EXPECT_EQ(d.toDocument(1), 1);  // the shown LF is the host CR
  EXPECT_EQ(d.toDocument(2), 3);
  // The pair counts only for offsets past its newline, so offset 1 has none before it and offset 2
  // has one.
  EXPECT_EQ(d.before(1), 0);
  EXPECT_EQ(d.before(2), 1);
}

TEST(DelimitersTest, ShownOffsetsSurviveTheRoundTrip) {
  // Covers pairs back to back, pairs between letters, a pair with a lone CR and a lone LF around
  // it, and a text that ends in a pair.
  for (const std::u16string host : {u"\r\n\r\n", u"a\r\n\r\nb\r\nc", u"\r\r\n\n\r", u"ab\r\ncd\r\n"}) {
    const Delimiters d = Delimiters::of(host);
    const auto shownLength = static_cast<int64_t>(Delimiters::normalize(host).size());
    for (int64_t s = 0; s <= shownLength; ++s) {
      const int64_t h = d.toDocument(s);
      // The trip is exact only from shown to document and back. The other way loses a step: in the
      // test above, document offsets 1 and 2 both show as 1.
      EXPECT_EQ(d.toShown(h), s) << "shown " << s;
      // A shown newline maps to the CR of its pair, never to the LF.
      if (h > 0 && h < static_cast<int64_t>(host.size())) {
        EXPECT_FALSE(host[h - 1] == u'\r' && host[h] == u'\n') << "shown " << s;
      }
    }
  }
}

TEST(DelimitersTest, TextsWithoutPairsShareTheEmptyMap) {
  const Delimiters none;
  for (const std::u16string host : {u"", u"abc", u"a\rb"}) {
    const Delimiters d = Delimiters::of(host);
    // Compares addresses, not contents: a text without pairs must point at the one shared empty
    // list. "a\rb" belongs here too, as its lone CR is no pair.
    EXPECT_EQ(&d.positions(), &none.positions()) << std::string(host.begin(), host.end());
    EXPECT_EQ(d.toShown(2), 2);
    EXPECT_EQ(d.toDocument(2), 2);
  }
  EXPECT_EQ(Delimiters::normalize(u"abc"), u"abc");
  EXPECT_EQ(Delimiters::normalize(u"a\rb"), u"a\nb");
}

TEST(DelimitersTest, OnlyACarriageReturnUnitCounts) {
  // U+010D and U+0D0A hold a 0x0D byte without being "\r".
  for (const auto& [host, has] : std::vector<std::pair<std::u16string, bool>>{
           {u"", false}, {u"\u010D\u0D0A\u0D0D", false}, {u"\u010D\r", true}, {u"\r", true}, {u"\u0D0Ax\ry", true}}) {
    // In the last case the 0x0D byte of U+0D0A comes before the real CR, so a search by bytes must
    // carry on after a false hit.
    EXPECT_EQ(Delimiters::hasCarriageReturn(host), has) << host.size();
  }
  EXPECT_EQ(Delimiters::normalize(u"\u010D\u0D0A"), u"\u010D\u0D0A");
}

TEST(RunListTest, RunsCoveredByAnEarlierRunAreDropped) {
  const auto a = run(0, 10), b = run(2, 5);
  const auto kept = dedupeSortedRanges({a, b});
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0], a);

  // A run goes when an earlier kept run reaches its end: 3..4 lies within 0..5, and 6..7 within
  // 4..8. 4..8 stays because it ends past 5, and its overlap with 0..5 is not trimmed.
  EXPECT_EQ(spans(dedupeSortedRanges({run(0, 5), run(3, 4), run(4, 8), run(6, 7), run(7, 9)})),
            (std::vector<std::pair<int64_t, int64_t>>{{0, 5}, {4, 8}, {7, 9}}));
  const auto ascending = std::vector<StyleRangePtr>{run(0, 2), run(2, 4)};
  EXPECT_EQ(dedupeSortedRanges(ascending), ascending);
}

TEST(RunListTest, RunsAscendOnlyWhenBisectionCanFindThem) {
  struct Case {
    std::vector<StyleRangePtr> runs;
    bool ascend;
  };
  // Touching runs and gaps are fine. An empty run, an overlap, or a start before the previous
  // start rules bisection out; 2..4 then 1..6 shows that rising ends are not enough.
  const Case cases[] = {
      {{}, true},
      {{run(0, 2), run(2, 4), run(6, 9)}, true},
      {{run(0, 0)}, false},
      {{run(0, 5), run(1, 3)}, false},
      {{run(2, 4), run(1, 6)}, false},
  };
  for (const Case& c : cases) {
    const TextEditingState state(c.runs, {});
    EXPECT_EQ(state.runsAscend(), c.ascend) << ::testing::PrintToString(spans(c.runs));
  }
}

TEST(RepaintEqualityTest, EqualValuesPaintAlikeAndColoursDoNot) {
  const auto bold = [] {
    tk::TextStyle s;
    s.fontWeight = tk::FontWeight::bold;
    return std::make_shared<const tk::TextStyle>(s);
  };
  // The two runs hold separate style objects, so the equality below has to look at the style's
  // values.
  const StyleRange a = *run(0, 4, bold()), b = *run(0, 4, bold());
  EXPECT_TRUE(a.paintsSameAs(b));
  EXPECT_FALSE(a.paintsSameAs(*run(0, 4, styleOf(12))));
  StyleRange underlined = b;
  underlined.underlineColor = 0xFFFF0000;
  EXPECT_FALSE(a.paintsSameAs(underlined));

  LineProperties tabs;
  tabs.tabStops = std::vector<int64_t>{8, 16};
  LineProperties otherTabs = tabs;
  EXPECT_TRUE(tabs.paintsSameAs(otherTabs));
  // The same number of stops with one moved, so comparing the counts would not tell them apart.
  otherTabs.tabStops = std::vector<int64_t>{8, 24};
  EXPECT_FALSE(tabs.paintsSameAs(otherTabs));

  const auto line = [](LineProperties p) { return std::make_shared<const LineProperties>(std::move(p)); };
  const TextEditingState one({run(0, 4, bold())}, {{2, line(tabs)}});
  EXPECT_TRUE(one.paintsSameAs(TextEditingState({run(0, 4, bold())}, {{2, line(tabs)}})));
  // This state and the two after it change one thing each: the line that carries the properties,
  // the properties themselves, and the end of the run.
  EXPECT_FALSE(one.paintsSameAs(TextEditingState({run(0, 4, bold())}, {{3, line(tabs)}})));
  EXPECT_FALSE(one.paintsSameAs(TextEditingState({run(0, 4, bold())}, {{2, line(otherTabs)}})));
  EXPECT_FALSE(one.paintsSameAs(TextEditingState({run(0, 3, bold())}, {{2, line(tabs)}})));
}

TEST_F(EditingStateTest, LayoutTokensFollowLayoutNotPaint) {
  const auto base = [] {
    tk::TextStyle s;
    s.fontFamily = "Inter";
    s.fontSize = 12;
    return s;
  };
  const auto token = [](tk::TextStyle s) { return layoutTokenOf(std::make_shared<const tk::TextStyle>(s)); };
  // Every call wraps a new style object, so equal tokens below come from equal values and not from
  // a remembered pointer.
  const int64_t t = token(base());
  EXPECT_EQ(token(base()), t);

  tk::TextStyle painted = base();
  painted.color = 0xFFFF0000;
  painted.backgroundColor = 0xFF00FF00;
  painted.decoration = tk::TextDecoration{tk::TextDecoration::underline};
  // The base sets neither weight nor slant, so spelling out the plain values must give the token
  // of leaving them unset.
  painted.fontWeight = tk::FontWeight::normal;
  painted.italic = false;
  EXPECT_EQ(token(painted), t);

  const auto changed = [&](auto edit) {
    tk::TextStyle s = base();
    edit(s);
    return token(s);
  };
  EXPECT_NE(changed([](auto& s) { s.fontSize = 13; }), t);
  EXPECT_NE(changed([](auto& s) { s.fontWeight = tk::FontWeight::bold; }), t);
  EXPECT_NE(changed([](auto& s) { s.italic = true; }), t);
  // A fallback family may supply glyphs with other advances, so the whole family list counts for
  // layout.
  EXPECT_NE(changed([](auto& s) { s.fontFamily = "Inter,Liberation Sans"; }), t);
  EXPECT_NE(changed([](auto& s) { s.letterSpacing = 1; }), t);
  EXPECT_NE(changed([](auto& s) { s.height = 1.5; }), t);
}

TEST_F(EditingStateTest, ALayoutTokenIsNeverThatOfADeadStyle) {
  // Styles allocated apart from their count, made and dropped in turn,
  // reuse one address; each must get its own token, not the memo of the
  // dead one before it.
  const auto apart = [](double size) { return TextStylePtr(std::make_unique<const tk::TextStyle>(*styleOf(size))); };
  // Going through unique_ptr puts the style and its reference count in separate blocks. With
  // make_shared, a weak pointer would keep the style's storage from being freed, and no address
  // would come round again.
  const int64_t small = layoutTokenOf(apart(10)), large = layoutTokenOf(apart(20));
  ASSERT_NE(small, large);
  for (int i = 0; i < 200; ++i) {
    const double size = i % 2 == 0 ? 10 : 20;
    // Neighbouring turns differ in size, so a memo found by address alone would hand back the
    // token of the other size.
    EXPECT_EQ(layoutTokenOf(apart(size)), size == 10 ? small : large) << i;
  }
}

TEST_F(EditingStateTest, LayoutSignatureIgnoresColoursAndIsMemoisedPerStyle) {
  const TextStylePtr defaultStyle = styleOf(12);
  // Builds a new state for each question, so no memo on a state carries over and equal results
  // mean that the signature itself is equal.
  const auto signature = [&](std::vector<StyleRangePtr> runs, std::map<int64_t, LinePropertiesPtr> lines = {}) {
    return TextEditingState(std::move(runs), std::move(lines)).layoutSignatureFor(defaultStyle);
  };
  const int64_t plain = signature({run(0, 5, defaultStyle)});
  // Runs in the default's layout only repaint.
  EXPECT_EQ(signature({run(0, 5, styleOf(12, 0xFFFF0000))}), plain);
  // Cutting a run in two does not count either, as long as both parts lay out like the default.
  EXPECT_EQ(signature({run(0, 3, defaultStyle), run(3, 5, styleOf(12, 0xFF00FF00))}), plain);
  const int64_t big = signature({run(1, 3, styleOf(20))});
  EXPECT_NE(big, plain);
  EXPECT_EQ(signature({run(1, 3, styleOf(20, 0xFF0000FF))}), big);
  // The same style one unit further on affects other text, so the offsets are part of the
  // signature.
  EXPECT_NE(signature({run(2, 4, styleOf(20))}), big);

  StyleRange risen = *run(0, 5, defaultStyle);
  risen.rise = 3;
  EXPECT_NE(signature({std::make_shared<const StyleRange>(risen)}), plain);

  LineProperties bullet;
  bullet.bulletText = u"*";
  LineProperties coloured;
  coloured.background = 0xFFFFFF00;
  const auto line = [](LineProperties p) { return std::make_shared<const LineProperties>(std::move(p)); };
  // The baseline is a line with empty properties, so the next three checks differ from it only in
  // colour, in bullet or in line number.
  const int64_t withLine = signature({}, {{0, line(LineProperties{})}});
  EXPECT_EQ(signature({}, {{0, line(coloured)}}), withLine);
  EXPECT_NE(signature({}, {{0, line(bullet)}}), withLine);
  EXPECT_NE(signature({}, {{1, line(LineProperties{})}}), withLine);

  // The memo is for the identical default style; an unset default counts too.
  const TextEditingState state({run(1, 3, styleOf(20))}, {});
  const int64_t first = state.layoutSignatureFor(nullptr);
  // Null is a legitimate default here, so a null pointer can't stand for "nothing memoised yet".
  EXPECT_EQ(state.layoutSignatureFor(nullptr), first);
  EXPECT_NE(state.layoutSignatureFor(styleOf(20)), first);
  // By now the state has answered for two other defaults, and it must still give the value that a
  // separate state with the same run gave above.
  EXPECT_EQ(state.layoutSignatureFor(defaultStyle), big);
}

// A state made by splicing another keeps that state's run objects before the
// splice and its runs after it, moved, and answers every question as a state
// of the same runs built afresh does.
TEST_F(EditingStateTest, ASplicedStateAnswersAsAStateOfItsRunsDoes) {
  const TextStylePtr base = styleOf(12), big = styleOf(20);
  tk::TextStyle marked = *big;
  marked.backgroundColor = 0xFFFFFF00;
  const TextStylePtr background = std::make_shared<const tk::TextStyle>(marked);
  std::vector<StyleRangePtr> runs;
  // Ten runs of five units with gaps of five between them. Layout alternates between sizes 12 and
  // 20, and run 8 is the only one with a background.
  for (int64_t k = 0; k < 10; ++k) runs.push_back(run(10 * k, 10 * k + 5, k == 8 ? background : k % 2 ? big : base));
  const auto state = std::make_shared<const TextEditingState>(runs, std::map<int64_t, LinePropertiesPtr>{});
  // A fresh state of the runs a state holds, as new objects.
  const auto afresh = [](const TextEditingState& s) {
    std::vector<StyleRangePtr> copies;
    // Copying the run objects leaves the new state nothing to take over, so its answers are worked
    // out from the runs alone.
    for (const StyleRangePtr& r : s.runs()) copies.push_back(std::make_shared<const StyleRange>(*r));
    return std::make_shared<const TextEditingState>(std::move(copies), std::map<int64_t, LinePropertiesPtr>{});
  };
  const auto expectAlike = [&](const TextEditingState& s, const std::string& what) {
    const auto fresh = afresh(s);
    EXPECT_EQ(s.layoutSignatureFor(base), fresh->layoutSignatureFor(base)) << what;
    EXPECT_EQ(s.runsAscend(), fresh->runsAscend()) << what;
    EXPECT_EQ(s.decorations(), fresh->decorations()) << what;
    EXPECT_TRUE(s.paintsSameAs(*fresh)) << what;
    for (std::size_t k = 0; k < s.runCount(); ++k) EXPECT_EQ(s.runObject(k), s.runs()[k]) << what;
    // The windows are 12 units wide and go from -1 to 104, so they start before the first run,
    // cross runs and gaps, and end past the last run.
    for (int64_t from = -1; from < 110; from += 7) {
      const auto mine = s.runsOverlapping(from, from + 12), theirs = fresh->runsOverlapping(from, from + 12);
      EXPECT_EQ(spans({mine.begin(), mine.end()}), spans({theirs.begin(), theirs.end()})) << what << " from " << from;
    }
  };

  // Before any signature: the splice takes it from its source later.
  const auto unmoved = state->spliced(3, {run(31, 34, big)}, 4, 0);
  expectAlike(*unmoved, "unmoved");
  EXPECT_EQ(unmoved->runs()[2], runs[2]);
  EXPECT_EQ(unmoved->runs()[4], runs[4]) << "unmoved runs after the splice are the same objects";

  // After it: carried on at once; moved runs after the splice.
  state->layoutSignatureFor(base);
  // Runs 3 up to but not including 5 give way to one run, and the rest move by 7: run 5 goes from
  // 50..55 to 57..62. That leaves 10 - 2 + 1 = 9 runs.
  const auto moved = state->spliced(3, {run(31, 37, base)}, 5, 7);
  EXPECT_EQ(spans(moved->runs()),
            (std::vector<std::pair<int64_t, int64_t>>{
                {0, 5}, {10, 15}, {20, 25}, {31, 37}, {57, 62}, {67, 72}, {77, 82}, {87, 92}, {97, 102}}));
  EXPECT_EQ(moved->runs()[1], runs[1]);
  expectAlike(*moved, "moved");

  // Splices on splices, past the stretches one state keeps.
  TextEditingStatePtr many = state;
  for (int64_t k = 0; k < 40; ++k) {
    // Goes round positions 0, 3 and 6, so new splices keep landing before, on and after earlier
    // ones.
    const std::size_t at = static_cast<std::size_t>(k * 3 % 9);
    const StyleRange& old = *many->runs()[at];
    // Puts in an equal run as a new object, so after forty splices the state still has to paint
    // like the one it started from.
    many = many->spliced(at, {run(old.start, old.end, old.style)}, at + 1, 0);
  }
  expectAlike(*many, "many");
  EXPECT_TRUE(many->paintsSameAs(*state));
  // Taking the background run out leaves no background to paint.
  EXPECT_TRUE(state->decorations().backgrounds);
  EXPECT_FALSE(state->spliced(8, {}, 9, 0)->decorations().backgrounds);
}

}  // namespace
}  // namespace kestrel
