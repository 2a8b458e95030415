// The resolved styles of a StyledText: default style and its token, palette
// styles, runs from palettes and style indexes, line properties, and the
// identity of what an unchanged model gives again.
#include "kestrel/src/families/styledtext/style_resolution.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kestrel/src/families/styledtext/styledtext_tessel.h"
#include "kestrel/src/images/font_utils.h"
#include "kestrel/src/models/color.h"
#include "kestrel/src/models/font.h"
#include "kestrel/src/models/fontdata.h"
#include "kestrel/src/models/glyphmetrics.h"
#include "kestrel/src/models/lineinfo.h"
#include "kestrel/src/models/styledtextrenderer.h"
#include "kestrel/src/models/stylerange.h"
#include "toolkit/embedder/engine.h"

namespace kestrel {
namespace {

// The text colour that tests pass when the model names none; expectations compare with it to show
// that a style kept the default colour.
constexpr tk::Color kInk = 0xFF202020;

// Splits a packed colour into the separate channels of the model, so tests can write the same
// constant for the input and for the expected result.
std::shared_ptr<VColor> color(tk::Color c) {
  auto v = std::make_shared<VColor>();
  v->alpha = tk::colorAlpha(c);
  v->red = tk::colorRed(c);
  v->green = tk::colorGreen(c);
  v->blue = tk::colorBlue(c);
  return v;
}

// The font holds exactly one data record, which makes it a font "with data" for the default-style
// lookup. In style, 1 gives bold, as the tests below expect.
std::shared_ptr<VFont> font(int64_t height, int64_t style, std::u16string name) {
  auto data = std::make_shared<VFontData>();
  data->height = height;
  data->style = style;
  data->name = std::move(name);
  auto f = std::make_shared<VFont>();
  f->fontData = std::vector<std::shared_ptr<VFontData>>{data};
  return f;
}

// The family list the host fonts give for a name (prefix and fallbacks).
std::optional<std::string> familyOf(std::u16string name) {
  // Only the family is read from the result, so the size 12 and style 0 passed here do not matter.
  // Going through the same conversion keeps the expectations independent of the names a platform
  // uses.
  return FontUtils::textStyleFromVFont(font(12, 0, std::move(name)).get()).fontFamily;
}

// Leaves every attribute but the position unset, so the resolved run takes the default style
// unless the test adds something.
std::shared_ptr<VStyleRange> entry(int64_t start, int64_t length) {
  auto r = std::make_shared<VStyleRange>();
  r->start = start;
  r->length = length;
  return r;
}

// Sets the flag as well as the style, because an underlineStyle without underline draws no
// underline.
std::shared_ptr<VStyleRange> underlined(int64_t start, int64_t length, int64_t underlineStyle) {
  auto r = entry(start, length);
  r->underline = true;
  r->underlineStyle = underlineStyle;
  return r;
}

// Gives each run as start and exclusive end in shown text, whereas the entries above use a start
// and a length in host text.
std::vector<std::pair<int64_t, int64_t>> spans(const TextEditingState& state) {
  std::vector<std::pair<int64_t, int64_t>> out;
  for (const auto& r : state.runs()) out.emplace_back(r->start, r->end);
  return out;
}
using Spans = std::vector<std::pair<int64_t, int64_t>>;

// One StyledText's model and styles, with the revisions its widget state
// would keep: each setter bumps the revision of what it touches.
class StyleResolutionTest : public ::testing::Test {
 protected:
  // The delimiters and the shown text are derived from the stored text in the same step. All three
  // must describe the same string, or host offsets would be mapped to the wrong shown offsets.
  void setText(std::u16string text) {
    model_.text = std::move(text);
    delimiters_ = Delimiters::of(*model_.text);
    shown_ = Delimiters::normalize(*model_.text);
    ++textRevision_;
  }
  void setStyles(std::vector<std::shared_ptr<VStyleRange>> styles) {
    model_.styles = std::move(styles);
    ++stylesRevision_;
  }
  // Until this is called the model has no index at all, inputsFor passes a null pointer, and the
  // palette entries are placed by their own offsets.
  void setStyleIndex(std::vector<int64_t> index) {
    model_.styleIndex = std::move(index);
    ++styleIndexRevision_;
  }
  // Each call bumps the revision, even one that only reads. A change made through a kept reference
  // after a state was built would go without a new revision, so call this again for every later
  // change.
  VStyledTextRenderer& renderer() {
    if (!model_.renderer) model_.renderer = std::make_shared<VStyledTextRenderer>();
    ++rendererRevision_;
    return *model_.renderer;
  }

  // The inputs of the model as it stands, with the edits since the last state.
  EditingInputs inputsFor(const TextStylePtr& style, tk::Color textColor, std::span<const StyleIndexEdit> edits = {}) {
    // styleIndex points into model_ and edits is a view of the caller's list, so the inputs are to
    // be used at once, before the next setStyleIndex and while that list is alive.
    return {.model = model_,
            .styleIndex = model_.styleIndex ? &*model_.styleIndex : nullptr,
            .stylesRevision = stylesRevision_,
            .styleIndexRevision = styleIndexRevision_,
            .rendererRevision = rendererRevision_,
            .textRevision = textRevision_,
            .delimiters = delimiters_,
            .shownText = shown_,
            .defaultStyle = style,
            .textColor = textColor,
            .edits = edits};
  }
  // The default style is resolved first by the same styles_ object that then builds the state, so
  // a default run can be compared with stableDefaultStyle() by pointer.
  TextEditingStatePtr editing(tk::Color textColor = kInk) {
    return styles_.editingStateFor(inputsFor(styles_.stableDefaultStyle(model_, textColor), textColor));
  }
  // The style of the only run that one palette entry gives.
  tk::TextStyle styleOfEntry(std::shared_ptr<VStyleRange> r) {
    setText(u"abcdef");
    setStyles({std::move(r)});
    const auto state = editing();
    EXPECT_EQ(state->runs().size(), 1u);
    // An empty state gives a blank style instead of reading past the end, so a failed count above
    // is reported and the test goes on.
    return state->runs().empty() ? tk::TextStyle{} : *state->runs()[0]->style;
  }

  // The engine and its scope come before styles_, which therefore lives wholly inside the scope;
  // style tokens are kept per engine.
  tk::Engine engine_{{}, tk::ClockMode::fake};
  tk::Engine::Scope scope_{engine_};
  VStyledText model_;
  StyledTextStyles styles_;
  Delimiters delimiters_;
  std::u16string shown_;
  uint64_t stylesRevision_ = 0, styleIndexRevision_ = 0, rendererRevision_ = 0, textRevision_ = 0;
};

TEST_F(StyleResolutionTest, DefaultStyleComesFromTheFirstFontWithData) {
  tk::TextStyle plain = StyledTextStyles::defaultTextStyle(model_, kInk);
  EXPECT_EQ(plain.fontSize, 12.0);
  EXPECT_EQ(plain.color, kInk);
  EXPECT_EQ(plain.fontFamily, std::nullopt);

  // A font without data counts as none.
  model_.font = std::make_shared<VFont>();
  model_.font->fontData = std::vector<std::shared_ptr<VFontData>>{};
  // With the empty font passed over, the renderer's regular font is next in line and gives both
  // the family and the size 10.
  renderer().regularFont = font(10, 0, u"Liberation Mono");
  const tk::TextStyle regular = StyledTextStyles::defaultTextStyle(model_, kInk);
  EXPECT_EQ(regular.fontFamily, familyOf(u"Liberation Mono"));
  EXPECT_EQ(regular.fontSize, 10.0);
  EXPECT_EQ(regular.color, kInk);

  // The regular font is still set, so this also shows that a font with data on the model itself
  // goes before it.
  model_.font = font(14, 1, u"Liberation Sans");
  const tk::TextStyle own = StyledTextStyles::defaultTextStyle(model_, kInk);
  EXPECT_EQ(own.fontFamily, familyOf(u"Liberation Sans"));
  EXPECT_EQ(own.fontWeight, tk::FontWeight::bold);
}

TEST_F(StyleResolutionTest, AnEqualDefaultStyleKeepsItsObjectAndToken) {
  const TextStylePtr first = styles_.stableDefaultStyle(model_, kInk);
  const int64_t token = styles_.styleToken();
  // Equality here is of pointers: the model is resolved again, but an equal result hands back the
  // object already kept.
  EXPECT_EQ(styles_.stableDefaultStyle(model_, kInk), first);
  EXPECT_EQ(styles_.styleToken(), token);

  const TextStylePtr red = styles_.stableDefaultStyle(model_, 0xFFFF0000);
  EXPECT_NE(red, first);
  EXPECT_NE(styles_.styleToken(), token);
  // Tokens are by value and per engine: a style seen before, or by another
  // StyledText, has its token again.
  styles_.stableDefaultStyle(model_, kInk);
  EXPECT_EQ(styles_.styleToken(), token);
  StyledTextStyles other;
  other.stableDefaultStyle(model_, kInk);
  EXPECT_EQ(other.styleToken(), token);

  // After more than 255 styles the table starts again, with new tokens.
  for (tk::Color c = 1; c <= 300; ++c) other.stableDefaultStyle(model_, 0xFF000000 | c);
  // The loop made 300 distinct styles, none of them kInk: its colours end at 0xFF00012C, well
  // below 0xFF202020. This call thus meets the style for the first time since the table was
  // restarted.
  other.stableDefaultStyle(model_, kInk);
  EXPECT_NE(other.styleToken(), token);
}

TEST_F(StyleResolutionTest, SelectionColoursComeFromTheModel) {
  // With nothing set, the background falls back to a fixed blue, while the foreground stays empty,
  // so a caller can tell that no colour was chosen.
  EXPECT_EQ(StyledTextStyles::selectionColor(model_), 0xFF3399FFu);
  EXPECT_EQ(StyledTextStyles::selectionForeground(model_), std::nullopt);
  model_.selectionBackground = color(0xFF112233);
  model_.selectionForeground = color(0xFF445566);
  EXPECT_EQ(StyledTextStyles::selectionColor(model_), 0xFF112233u);
  EXPECT_EQ(StyledTextStyles::selectionForeground(model_), 0xFF445566u);
}

TEST_F(StyleResolutionTest, WithoutAPaletteTheTextIsOneDefaultRun) {
  // Empty text gives no run, not one of zero length, both with no palette and with an empty one.
  setText(u"");
  EXPECT_TRUE(editing()->runs().empty());
  setStyles({});
  EXPECT_TRUE(editing()->runs().empty());

  setText(u"ab\r\ncd");
  const auto state = editing();
  // The host text has 6 units, but the pair of line end characters shows as one, so the single run
  // ends at 5.
  EXPECT_EQ(spans(*state), (Spans{{0, 5}}));
  EXPECT_EQ(state->runs()[0]->style, styles_.stableDefaultStyle(model_, kInk));
}

TEST_F(StyleResolutionTest, EqualEntriesShareOneStyleObject) {
  // In host text "cd" starts at 4 and "gh" at 10. One pair lies before the first and two before
  // the second, so they show at 3 and 8.
  setText(u"ab\r\ncdef\r\ngh");
  auto a = entry(0, 2), b = entry(4, 2), c = entry(10, 2);
  a->foreground = b->foreground = color(0xFF00AA00);
  c->foreground = color(0xFF0000AA);
  setStyles({a, b, c});
  const auto state = editing();
  // Host offsets past a pair show one unit earlier each.
  EXPECT_EQ(spans(*state), (Spans{{0, 2}, {3, 5}, {8, 10}}));
  // a and b are separate entries with equal attributes, yet their runs hold the same style object;
  // only the colour of c makes a second one.
  EXPECT_EQ(state->runs()[0]->style, state->runs()[1]->style);
  EXPECT_NE(state->runs()[0]->style, state->runs()[2]->style);
  EXPECT_EQ(state->runs()[0]->style->color, 0xFF00AA00u);
}

TEST_F(StyleResolutionTest, TheStyleIndexPlacesPaletteEntries) {
  setText(u"abcdefghij");
  auto bold = entry(0, 0);
  bold->fontStyle = 1;
  // The entries have zero length on purpose: with a style index the places come from the index,
  // and the palette gives only the look.
  setStyles({entry(0, 0), bold, nullptr});
  // Element 0 is not read; then (palette index, start, length). Indexes
  // outside the palette and missing entries are skipped.
  setStyleIndex({0, 1, 0, 2, 7, 2, 1, -1, 3, 1, 2, 4, 1, 0, 6, 3});
  // Of the triples, (1, 0, 2) gives bold over 0 to 2 and (0, 6, 3) plain over 6 to 9. Palette
  // indexes 7 and -1 are out of range, and 2 names the null entry, so those three give no run.
  const auto state = editing();
  EXPECT_EQ(spans(*state), (Spans{{0, 2}, {6, 9}}));
  EXPECT_EQ(state->runs()[0]->style->fontWeight, tk::FontWeight::bold);
  EXPECT_EQ(state->runs()[1]->style->fontWeight, tk::FontWeight::normal);

  // An index too short to hold a triple leaves the entries' own offsets.
  auto own = entry(3, 4);
  setStyles({own});
  // After element 0 only two values remain, one short of a triple, so the entry's own start 3 and
  // length 4 give 3 to 7.
  setStyleIndex({0, 0, 1});
  EXPECT_EQ(spans(*editing()), (Spans{{3, 7}}));
}

TEST_F(StyleResolutionTest, RunsOutOfOrderAreSortedAndCoveredOnesDropped) {
  setText(u"0123456789ab");
  auto a = entry(0, 10), b = entry(2, 3), c = entry(10, 2);
  b->fontStyle = 2;
  // The palette order is 10, 2, 0. Once sorted, b covers 2 to 5 inside a's 0 to 10 and goes,
  // together with its font style. c starts exactly where a ends, which is no overlap, so it stays.
  setStyles({c, b, a});
  const auto state = editing();
  EXPECT_EQ(spans(*state), (Spans{{0, 10}, {10, 12}}));
  EXPECT_TRUE(state->runsAscend());
}

TEST_F(StyleResolutionTest, OffsetsFromTheHostAreHeldToTheText) {
  setText(u"abc");
  // Adding start and length of the first entry would overflow, so the length has to be limited to
  // the text instead; it ends at 3. The second starts past the end and the third has a negative
  // length, so neither leaves a run.
  setStyles({entry(1, INT64_MAX), entry(INT64_MAX - 1, 10), entry(2, -5)});
  EXPECT_EQ(spans(*editing()), (Spans{{1, 3}}));

  // A style count beyond the palette covers the palette, no more.
  setStyles({entry(0, 1), entry(1, 1)});
  renderer().styleCount = INT64_MAX;
  EXPECT_EQ(spans(*editing()), (Spans{{0, 1}, {1, 2}}));
  // A count below the palette size cuts it short: only the first entry is used.
  renderer().styleCount = 1;
  EXPECT_EQ(spans(*editing()), (Spans{{0, 1}}));
}

TEST_F(StyleResolutionTest, DecorationsFollowTheUnderlineAndStrikeout) {
  struct Case {
    const char* name;
    std::shared_ptr<VStyleRange> range;
    uint8_t lines;
    tk::TextDecorationStyle style;
  };
  // Each range covers 0 to 3 of the text that styleOfEntry sets, so one run is expected per case.
  auto struck = entry(0, 3);
  struck->strikeout = true;
  struck->underlineStyle = 1;  // not underlined: the strikeout stays plain
  // One text style has a single decoration style for all its lines, so the strikeout takes on the
  // wavy look of the underline.
  auto both = underlined(0, 3, 2);
  both->strikeout = true;
  const Case cases[] = {
      {"single", underlined(0, 3, 0), tk::TextDecoration::underline, tk::TextDecorationStyle::solid},
      {"double", underlined(0, 3, 1), tk::TextDecoration::underline, tk::TextDecorationStyle::doubleLine},
      {"error", underlined(0, 3, 2), tk::TextDecoration::underline, tk::TextDecorationStyle::wavy},
      {"squiggle", underlined(0, 3, 3), tk::TextDecoration::underline, tk::TextDecorationStyle::wavy},
      {"strikeout", struck, tk::TextDecoration::lineThrough, tk::TextDecorationStyle::solid},
      {"both", both, tk::TextDecoration::underline | tk::TextDecoration::lineThrough, tk::TextDecorationStyle::wavy},
  };
  // No case names an underline or strikeout colour, so the decoration is expected in the text
  // colour.
  for (const Case& c : cases) {
    const tk::TextStyle s = styleOfEntry(c.range);
    EXPECT_EQ(s.decoration->lines, c.lines) << c.name;
    EXPECT_EQ(s.decorationStyle, c.style) << c.name;
    EXPECT_EQ(s.decorationColor, kInk) << c.name;
  }
}

TEST_F(StyleResolutionTest, ALinkUnderlineWithoutForegroundIsLinkBlue) {
  // Underline style 4 marks a link. It recolours the text itself, and the decoration follows the
  // text; style 0 below leaves the text in kInk.
  const tk::TextStyle link = styleOfEntry(underlined(0, 3, 4));
  EXPECT_EQ(link.color, 0xFF0066CCu);
  EXPECT_EQ(link.decorationColor, 0xFF0066CCu);
  EXPECT_EQ(styleOfEntry(underlined(0, 3, 0)).color, kInk);
  // A foreground of the entry's own goes before the link colour.
  auto own = underlined(0, 3, 4);
  own->foreground = color(0xFF880000);
  EXPECT_EQ(styleOfEntry(own).color, 0xFF880000u);
}

TEST_F(StyleResolutionTest, ADifferentStrikeoutColourIsPaintedSeparately) {
  // A text style has one decoration colour, so a red underline and a blue strikeout cannot share
  // it. The underline stays in the style, and the strikeout is left to separateStrikeout and
  // strikeoutColor on the run.
  auto redBlue = underlined(0, 3, 0);
  redBlue->underlineColor = color(0xFFFF0000);
  redBlue->strikeout = true;
  redBlue->strikeoutColor = color(0xFF0000FF);
  setText(u"abc");
  setStyles({redBlue});
  // The run is copied, so the checks do not depend on how long the state returned by editing()
  // lives.
  const StyleRange separate = *editing()->runs()[0];
  EXPECT_TRUE(separate.separateStrikeout);
  EXPECT_EQ(separate.style->decoration->lines, tk::TextDecoration::underline);
  EXPECT_EQ(separate.style->decorationColor, 0xFFFF0000u);
  EXPECT_EQ(separate.underlineColor, 0xFFFF0000u);
  EXPECT_EQ(separate.strikeoutColor, 0xFF0000FFu);

  // With equal colours one decoration can hold both lines, and no separate strikeout is needed.
  auto redRed = underlined(0, 3, 0);
  redRed->underlineColor = color(0xFFFF0000);
  redRed->strikeout = true;
  redRed->strikeoutColor = color(0xFFFF0000);
  setStyles({redRed});
  const StyleRange joined = *editing()->runs()[0];
  EXPECT_FALSE(joined.separateStrikeout);
  EXPECT_EQ(joined.style->decoration->lines, tk::TextDecoration::underline | tk::TextDecoration::lineThrough);
}

TEST_F(StyleResolutionTest, FontsAndPaintAttributesOfAnEntry) {
  // The model's font differs from the entry's in family and size, so the checks show which of the
  // two was used.
  model_.font = font(11, 0, u"Liberation Sans");
  auto r = entry(0, 3);
  // The entry asks for italic here and its font for bold; the run has to end up with both, neither
  // replacing the other.
  r->fontStyle = 2;
  r->font = font(16, 1, u"Liberation Mono");
  r->background = color(0xFFEEEEEE);
  r->borderStyle = 0;
  r->rise = 4;
  r->metrics = std::make_shared<VGlyphMetrics>();
  r->metrics->width = 30;
  setText(u"abc");
  setStyles({r});
  const StyleRange run = *editing()->runs()[0];
  EXPECT_EQ(run.style->fontFamily, familyOf(u"Liberation Mono"));
  EXPECT_EQ(run.style->fontSize, 16.0);
  EXPECT_EQ(run.style->fontWeight, tk::FontWeight::bold);
  EXPECT_EQ(run.style->italic, true);
  EXPECT_EQ(run.style->backgroundColor, 0xFFEEEEEEu);
  EXPECT_EQ(run.borderStyle, std::nullopt);  // 0 is no border
  EXPECT_EQ(run.underlineStyle, std::nullopt);
  EXPECT_EQ(run.rise, 4);
  EXPECT_EQ(run.metricsWidth, 30.0);

  // Without a font of its own an entry takes the default's family and size.
  setStyles({entry(0, 3)});
  const tk::TextStyle plain = *editing()->runs()[0]->style;
  EXPECT_EQ(plain.fontFamily, familyOf(u"Liberation Sans"));
  EXPECT_EQ(plain.fontSize, StyledTextStyles::defaultTextStyle(model_, kInk).fontSize);
  // The bold of the earlier entry must not linger in a run built from the new palette.
  EXPECT_EQ(plain.fontWeight, tk::FontWeight::normal);
}

TEST_F(StyleResolutionTest, AnUnchangedModelGivesTheIdenticalState) {
  setText(u"abcdef");
  setStyles({entry(0, 2), entry(2, 2), entry(4, 2)});
  const auto first = editing();
  // No setter ran in between, so all revisions are the same and the very same state object comes
  // back.
  EXPECT_EQ(editing(), first);

  // New revisions of equal content: a new state sharing every run.
  setText(u"abcdef");
  setStyles({entry(0, 2), entry(2, 2), entry(4, 2)});
  const auto again = editing();
  EXPECT_NE(again, first);
  // The runs are compared as pointers, so this holds only if each run object was taken over from
  // the earlier state.
  EXPECT_EQ(again->runs(), first->runs());
  EXPECT_TRUE(again->paintsSameAs(*first));

  // Only the unchanged leading stretch is shared.
  setStyles({entry(0, 2), entry(2, 3), entry(5, 1)});
  // The second entry now ends at 5 instead of 4, so sharing stops at run 1, though its unchanged
  // look still uses the same style object.
  const auto moved = editing();
  EXPECT_EQ(moved->runs()[0], again->runs()[0]);
  EXPECT_NE(moved->runs()[1], again->runs()[1]);
  EXPECT_EQ(moved->runs()[0]->style, moved->runs()[1]->style);
  EXPECT_FALSE(moved->paintsSameAs(*again));
}

// Text edits and a style-index delta, told as edits, make the new state
// from the last one: it equals the state built afresh from the edited text
// and index, and keeps the run objects before the first edit.
TEST_F(StyleResolutionTest, AStateMadeByEditsIsTheStateOfTheEditedIndex) {
  using Kind = StyleIndexEdit::Kind;
  // An edit holds where it starts, how much it removes and how much it adds. Text edits count text
  // units; index edits count elements of the style index. Each edit's place refers to what the
  // edits before it left.
  struct Case {
    const char* name;
    std::vector<int64_t> index;  // runs of 4 units from 0, 5, 10, ...
    std::vector<StyleIndexEdit> edits;
    std::vector<int64_t> inserted;  // of the delta
  };
  // After the leading element, which is not read, the triples alternate between palette entries 0
  // (plain) and 1 (bold), so neighbouring runs can be told apart.
  const std::vector<int64_t> fiveRuns{7, 0, 0, 4, 1, 5, 4, 0, 10, 4, 1, 15, 4, 0, 20, 4};
  // The second run overlaps the first.
  const std::vector<int64_t> overlapping{7, 0, 0, 7, 1, 5, 4, 0, 10, 4};
  // For an index edit the last number must equal the size of the inserted list, and a case can
  // hold just one such edit, as there is one list. At 13 the triple (0, 20, 4) becomes (1, 20, 2)
  // and (0, 22, 2), splitting the last run. At 4 the new run 2 to 3 lies inside the run 0 to 4.
  const Case cases[] = {
      {"insertion inside a run", fiveRuns, {{Kind::text, 12, 0, 3}}, {}},
      {"insertion at a run's start", fiveRuns, {{Kind::text, 10, 0, 2}}, {}},
      {"insertion at a run's end", fiveRuns, {{Kind::text, 14, 0, 1}}, {}},
      {"deletion across runs", fiveRuns, {{Kind::text, 3, 4, 0}}, {}},
      {"a run deleted whole", fiveRuns, {{Kind::text, 4, 7, 0}}, {}},
      {"runs replaced", fiveRuns, {{Kind::text, 6, 12, 5}}, {}},
      {"a run left covered", overlapping, {{Kind::text, 6, 4, 0}}, {}},
      {"edits in turn", fiveRuns, {{Kind::text, 2, 0, 1}, {Kind::text, 20, 3, 0}, {Kind::text, 0, 1, 5}}, {}},
      {"a delta after an edit", fiveRuns, {{Kind::text, 12, 0, 3}, {Kind::index, 7, 1, 1}}, {1}},
      {"a delta splitting a run", fiveRuns, {{Kind::index, 13, 3, 6}}, {1, 20, 2, 0, 22, 2}},
      {"a delta that does not ascend", fiveRuns, {{Kind::index, 4, 0, 3}}, {1, 2, 1}},
  };
  for (const Case& c : cases) {
    // A new object per case, so that no state from the case before can serve as the starting
    // point.
    StyledTextStyles styles;
    const auto bold = entry(0, 0);
    bold->fontStyle = 1;
    std::u16string text = u"aaaa bbbb cccc dddd eeee";
    setText(text);
    setStyles({entry(0, 0), bold});
    std::vector<int64_t> index = c.index;
    setStyleIndex(index);
    const TextStylePtr style = styles.stableDefaultStyle(model_, kInk);
    const auto inputs = [&](std::span<const StyleIndexEdit> edits) { return inputsFor(style, kInk, edits); };
    // This state has to be built before the model changes: the edits describe the way from here to
    // the edited model.
    const TextEditingStatePtr first = styles.editingStateFor(inputs({}));
    for (const StyleIndexEdit& e : c.edits) {
      if (e.kind == Kind::text) {
        // Only the lengths matter for the runs, so the inserted text is simply filled with one
        // letter.
        text.replace(static_cast<std::size_t>(e.at), static_cast<std::size_t>(e.removed),
                     std::u16string(static_cast<std::size_t>(e.added), u'x'));
        // A text edit also moves the triples, so the index is spliced in step and the fresh build
        // below starts from the right places.
        index = spliceStyleIndex(index, e.at, e.removed, e.added);
      } else {
        // A delta changes the index alone. For {7, 1, 1} with {1}, element 7 is the palette index
        // of the third triple, so that run turns from plain to bold and keeps its place.
        index.erase(index.begin() + e.at, index.begin() + e.at + e.removed);
        index.insert(index.begin() + e.at, c.inserted.begin(), c.inserted.end());
      }
    }
    // Set once after all edits, so the revisions advance by one step however many edits the case
    // has.
    setText(text);
    setStyleIndex(index);
    const TextEditingStatePtr edited = styles.editingStateFor(inputs(c.edits));
    // This object has no earlier state and is told of no edits, so it has to read the whole index.
    // Its result is the reference for the edited state.
    StyledTextStyles fresh;
    fresh.stableDefaultStyle(model_, kInk);
    const TextEditingStatePtr built = fresh.editingStateFor(inputs({}));
    EXPECT_EQ(spans(*edited), spans(*built)) << c.name;
    EXPECT_TRUE(edited->paintsSameAs(*built)) << c.name;
    // For an index edit, (at - 1) / 3 is the triple and its run starts at 5 times that: element 13
    // is in triple 4, at offset 20. This holds for fiveRuns only.
    const int64_t editedAt =
        c.edits.front().kind == Kind::text ? c.edits.front().at : 5 * ((c.edits.front().at - 1) / 3);
    // Runs ending at or before the first edit must be the same objects, so an insertion at 14
    // keeps the run 10 to 14. Only the first edit is looked at: in a new case, a later edit must
    // not touch a run that ends before it.
    for (std::size_t k = 0; k < first->runCount() && first->runs()[k]->end <= editedAt; ++k)
      EXPECT_EQ(edited->runs()[k], first->runs()[k]) << c.name << ": run " << k << " was made again";
  }
}

TEST_F(StyleResolutionTest, ANewTextColourRecolours) {
  setText(u"abc");
  setStyles({entry(0, 3)});
  const auto dark = editing(0xFF000000);
  // No revision changed between the two calls, so the text colour alone has to prevent the reuse
  // of the dark state.
  const auto light = editing(0xFFFFFFFF);
  EXPECT_NE(light, dark);
  EXPECT_EQ(light->runs()[0]->style->color, 0xFFFFFFFFu);
  EXPECT_FALSE(light->paintsSameAs(*dark));
  EXPECT_EQ(editing(0xFF000000)->runs()[0]->style->color, 0xFF000000u);
}

TEST_F(StyleResolutionTest, LinePropertiesComeFromTheRendererLines) {
  setText(u"a\nb\nc");
  auto flagged = std::make_shared<VLineInfo>();
  // An attribute that depends on a flag counts only if the flag is set: wrapIndent has the value
  // 30 but must come out empty.
  flagged->flags = 0x2 | 0x4 | 0x40;
  flagged->alignment = 0x20000;
  flagged->indent = 12;
  flagged->wrapIndent = 30;  // flag 0x80 not set
  flagged->tabStops = std::vector<int64_t>{40, 80};
  auto plain = std::make_shared<VLineInfo>();
  plain->background = color(0xFFFFFF00);
  plain->justify = true;  // flag 0x8 not set
  // All writes through r come before editing(), so the one revision bump made here covers them.
  VStyledTextRenderer& r = renderer();
  r.lines = std::vector<std::shared_ptr<VLineInfo>>{flagged, nullptr, plain};
  r.bulletTexts = std::vector<std::optional<std::u16string>>{u"1.", u"2."};
  const auto state = editing();

  // The null line has no entry, even though the bullet list holds "2." for it, so only the keys 0
  // and 2 exist.
  ASSERT_EQ(state->lineProperties().size(), 2u);
  const LineProperties& first = *state->lineProperties().at(0);
  EXPECT_EQ(first.alignment, 0x20000);
  EXPECT_EQ(first.indent, 12);
  EXPECT_EQ(first.wrapIndent, std::nullopt);
  EXPECT_EQ(first.tabStops, (std::vector<int64_t>{40, 80}));
  EXPECT_EQ(first.bulletText, u"1.");
  const LineProperties& third = *state->lineProperties().at(2);
  // The background comes through although this test sets no flags on the line.
  EXPECT_EQ(third.background, 0xFFFFFF00u);
  EXPECT_EQ(third.justify, std::nullopt);
  EXPECT_EQ(third.bulletText, std::nullopt);  // the bullet list ends before
}

}  // namespace
}  // namespace kestrel
