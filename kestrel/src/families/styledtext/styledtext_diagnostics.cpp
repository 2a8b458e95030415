/*
 * Gathers facts about styled text for the test harness: timing and cache counters, and what a
 * widget shows, from carets and selections to styled runs. registerStyledTextDiagnostics hooks
 * both into the harness; a request for render facts names a widget id, which is looked up among
 * the live widgets. styledTextRenderFacts builds its answer from the shape, its editing state and
 * the last paint, using the small helpers for colours, positions and rects. Both kinds of report
 * read the same StyledTextCounters, and taking a perf snapshot resets them, so the order of the
 * two calls matters to the layout figures.
 */
#include "kestrel/src/families/styledtext/styledtext_diagnostics.h"

#include <algorithm>
#include <vector>

#include "kestrel/src/families/styledtext/styledtext_tessel.h"
#include "kestrel/src/families/styledtext/text_shape_caches.h"
#include "kestrel/src/marks/perf_marks.h"
#include "kestrel/src/test_channels/test_harness.h"
#include "toolkit/foundation/utf.h"

namespace kestrel {
namespace {

double millis(int64_t micros) { return static_cast<double>(micros) / 1000.0; }

// An unset colour becomes an empty value, so the key stays in the map and a reader can tell "no
// colour" from a real one.
TaggedValue colorText(const std::optional<tk::Color>& color) {
  return color ? TaggedValue(hex(*color)) : TaggedValue();
}

// Taking off the scroll turns content coordinates into viewport ones: a rect with top 120 under a
// vertical scroll of 100 is reported at y 20. Width and height are unaffected.
TaggedMap rectFacts(const tk::Rect& r, tk::Offset scroll) {
  return TaggedMap{{"x", r.left - scroll.dx}, {"y", r.top - scroll.dy}, {"width", r.width()}, {"height", r.height()}};
}

// {"line", "column"} of an offset clamped into the text.
TaggedMap positionOf(const TextShape& shape, int64_t offset) {
  const std::vector<int64_t>& starts = shape.lineStarts();
  const int64_t o = std::clamp<int64_t>(offset, 0, static_cast<int64_t>(shape.text().size()));
  const auto after = std::upper_bound(starts.begin(), starts.end(), o);
  const int64_t line = after == starts.begin() ? 0 : static_cast<int64_t>(after - starts.begin()) - 1;
  const int64_t start = starts.empty() ? 0 : starts[static_cast<std::size_t>(line)];
  return TaggedMap{{"line", line}, {"column", o - start}};
}

// Flattens the line's span into runs and reports their drawn style along with the attributes of
// the editing state. Offsets in the result count from the start of the line, so runs of 3 and 4
// units become 0 to 3 and 3 to 7.
TaggedValue::List runsOfLine(const TextShape& shape, int64_t line) {
  const std::u16string& lineText = shape.lineText(line);
  const int64_t lineStart = shape.lineStart(line);
  const TextStylePtr& base = shape.config().defaultStyle;
  std::vector<StyledRun> runs;
  // The span is flattened over the shape's default style, or over a plain one when the shape has
  // none.
  TextShape::flattenSpan(shape.buildLineTextSpanFromState(lineText, line), base ? *base : tk::TextStyle{}, runs);
  TaggedValue::List out;
  int64_t start = 0;
  for (const StyledRun& run : runs) {
    const auto end = start + static_cast<int64_t>(run.text.size());
    TaggedMap facts{{"start", start}, {"end", end}};
    for (auto& [key, value] : describeTextStyle(run.style)) facts.set(key, value);
    // The editing state's runs use offsets into the whole text, hence the added lineStart: a run
    // at 3 in a line starting at 20 is looked up at 23. The lookup is made at the first unit and
    // reported for the whole run. It comes after the drawn style because both can supply
    // underlineStyle, underlineColor and strikeoutColor.
    for (auto& [key, value] : debugSwtAttributesAt(shape, lineStart + start)) facts.set(key, value);
    out.push_back(std::move(facts));
    start = end;
  }
  return out;
}

}  // namespace

TaggedMap styledTextPerfSnapshot() {
  StyledTextCounters& c = StyledTextCounters::current();
  const std::vector<int64_t>& painted = TextShape::debugPaintedLines();
  const int64_t linesInLastPaint = painted.size() >= 2 ? painted.back() - painted.front() + 1 : 0;
  TaggedMap snapshot{
      {"paints", c.paints},
      {"paintMs", millis(c.paintMicros)},
      {"lineTopsMs", millis(c.lineTopsMicros)},
      {"linesLaidOut", c.linesLaidOut},
      {"linesFromCache", c.linesFromCache},
      {"lineKeyMisses", c.lineKeyMisses},
      {"lineCaretMisses", c.lineCaretMisses},
      {"textPaintersBuilt", c.textPaintersBuilt},
      {"paintersInLastPaint", c.paintersInLastPaint},
      {"linesInLastPaint", linesInLastPaint},
      {"geometryMs", millis(c.geometryMicros)},
      {"geometryCalls", c.geometryCalls},
      {"geometryRowsReused", c.geometryRowsReused},
      {"rebuildMs", millis(c.rebuildMicros)},
      {"rebuildCalls", c.rebuildCalls},
      {"marksEnabled", perfEnabled()},
  };
  // c refers to the live counters, so the reset must follow the filling of the map. The next
  // snapshot then covers just the work done after this one.
  c.reset();
  return snapshot;
}

void registerStyledTextDiagnostics() {
  test_harness::setStyledTextPerf(&styledTextPerfSnapshot);
  test_harness::addRenderFacts([](int64_t id) -> std::optional<TaggedMap> {
    // The map is searched on every request, so a widget that has left it yields nullopt and is not
    // touched. The cast below relies on this map holding StyledTextImpl objects.
    const LiveMap& live = liveMapOf<StyledTextImpl>();
    const auto it = live.find(id);
    if (it == live.end()) return std::nullopt;
    return static_cast<StyledTextImpl*>(it->second)->debugRenderFacts();
  });
}

// Writes "#" and eight lower-case digits, highest first, filling from the right: the lowest four
// bits land in the last place. 0xFF0066CC gives "#ff0066cc", and leading zeros are kept.
std::u16string hex(tk::Color color) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::u16string out(9, u'0');
  out[0] = u'#';
  for (int i = 0; i < 8; ++i)
    out[static_cast<std::size_t>(8 - i)] = static_cast<char16_t>(kDigits[(color >> (4 * i)) & 0xF]);
  return out;
}

TaggedMap describeTextStyle(const tk::TextStyle& style) {
  const uint8_t lines = style.decoration ? style.decoration->lines : tk::TextDecoration::none;
  const bool underline = (lines & tk::TextDecoration::underline) != 0;
  const bool strikeout = (lines & tk::TextDecoration::lineThrough) != 0;
  // A decoration without a colour of its own takes the text colour, so both line colours fall back
  // to the foreground.
  const TaggedValue lineColor = colorText(style.decorationColor ? style.decorationColor : style.color);
  TaggedValue underlineStyle;
  if (underline) {
    const tk::TextDecorationStyle drawn = style.decorationStyle.value_or(tk::TextDecorationStyle::solid);
    // Double is reported as 1, wavy as 3 and any other drawn style as 0; without an underline the
    // value stays empty. Other numbers, such as kLinkUnderline (4), can come only from the editing
    // state's run in debugSwtAttributesAt.
    underlineStyle = drawn == tk::TextDecorationStyle::doubleLine ? 1 : drawn == tk::TextDecorationStyle::wavy ? 3 : 0;
  }
  return TaggedMap{
      {"foreground", colorText(style.color)},
      {"background", colorText(style.backgroundColor)},
      {"bold", static_cast<int>(style.fontWeight.value_or(tk::FontWeight::normal)) >= 600},
      {"italic", style.italic.value_or(false)},
      {"fontSize", style.fontSize ? TaggedValue(*style.fontSize) : TaggedValue()},
      {"fontFamily", style.fontFamily ? TaggedValue(tk::utf8ToUtf16(*style.fontFamily)) : TaggedValue()},
      {"underline", underline},
      {"underlineStyle", underlineStyle},
      {"underlineColor", underline ? lineColor : TaggedValue()},
      {"strikeout", strikeout},
      {"strikeoutColor", strikeout ? lineColor : TaggedValue()},
  };
}

// Takes an offset into the whole text and reports the first run covering it; with no editing state
// or no such run the map is empty. Optional attributes are set just when present, so that merging
// this map in runsOfLine does not blank out values of the drawn style.
TaggedMap debugSwtAttributesAt(const TextShape& shape, int64_t offset) {
  const TextEditingStatePtr& editing = shape.config().editingState;
  if (!editing) return {};
  const std::vector<StyleRangePtr>& runs = editing->runs();
  const auto found = std::find_if(runs.begin(), runs.end(), [offset](const StyleRangePtr& r) {
    // The end is exclusive: a run from 3 to 7 covers 3 and 6 but not 7, and an empty run covers
    // nothing. Null entries are passed over.
    return r && r->start <= offset && r->end > offset;
  });
  if (found == runs.end()) return {};
  const StyleRange& run = **found;
  TaggedMap out;
  if (run.underlineStyle) out.set("underlineStyle", *run.underlineStyle);
  if (run.underlineColor) out.set("underlineColor", hex(*run.underlineColor));
  if (run.strikeoutColor) out.set("strikeoutColor", hex(*run.strikeoutColor));
  if (run.borderStyle) out.set("borderStyle", *run.borderStyle);
  if (run.borderColor) out.set("borderColor", hex(*run.borderColor));
  if (run.rise != 0) out.set("rise", run.rise);
  return out;
}

TaggedMap styledTextRenderFacts(const StyledTextFactsInput& input) {
  const tk::Offset scroll = input.scroll;
  // The list keys start out empty so that they exist even without a shape, focus or selection.
  // Keys such as "lines", "layout" and "runs" appear only once there is a shape.
  TaggedMap facts{
      {"focused", input.focused},
      {"direction", input.rightToLeft ? u"rtl" : u"ltr"},
      {"backgroundImage", input.backgroundImage},
      {"scroll", TaggedMap{{"x", scroll.dx}, {"y", scroll.dy}}},
      {"carets", TaggedValue::List{}},
      {"selections", TaggedValue::List{}},
      {"selectionRects", TaggedValue::List{}},
      {"lineBackgrounds", TaggedValue::List{}},
      {"bullets", TaggedValue::List{}},
  };
  if (!input.shape) return facts;
  const TextShape& shape = *input.shape;

  TaggedValue::List lines;
  for (const std::u16string& line : shape.lines()) lines.push_back(line);
  facts.set("lines", std::move(lines));

  TaggedValue::List backgrounds, bullets;
  if (const TextEditingStatePtr& editing = shape.config().editingState) {
    // One line's properties may feed both lists, since background and bullet are checked
    // independently.
    for (const auto& [line, props] : editing->lineProperties()) {
      if (!props) continue;
      if (props->background)
        backgrounds.push_back(TaggedMap{{"line", static_cast<double>(line)}, {"color", hex(*props->background)}});
      if (props->bulletText)
        bullets.push_back(TaggedMap{{"line", static_cast<double>(line)}, {"text", *props->bulletText}});
    }
  }
  facts.set("lineBackgrounds", std::move(backgrounds));

  if (input.focused) {
    // The caret's width and height are the shape's own, so its rects are
    // measured on the shape itself.
    TaggedValue::List carets;
    for (const int64_t offset : shape.allCarets()) {
      TaggedMap caret = positionOf(shape, offset);
      caret.set("rect", rectFacts(shape.caretRectAt(offset), scroll));
      caret.set("color", hex(shape.config().caret.color));
      carets.push_back(std::move(caret));
    }
    facts.set("carets", std::move(carets));
  }

  if (input.widgetCaret)
    facts.set("widgetCaret", TaggedMap{{"width", input.widgetCaret->width}, {"height", input.widgetCaret->height}});

  // These counters are not kept per shape: they hold the totals since the last reset, and reading
  // them here leaves them running.
  const StyledTextCounters& c = StyledTextCounters::current();
  const auto d = [](int64_t v) { return static_cast<double>(v); };
  facts.set("layout", TaggedMap{
                          {"laidOut", d(c.linesLaidOut)},
                          {"cached", d(c.linesFromCache)},
                          {"painters", d(c.textPaintersBuilt)},
                          {"paintersLastDraw", d(c.paintersInLastPaint)},
                          {"draws", d(c.paints)},
                          {"geometryMs", millis(c.geometryMicros)},
                          {"lineTopsMs", millis(c.lineTopsMicros)},
                          {"drawMs", millis(c.paintMicros)},
                          {"drawCalls", d(c.paints)},
                          {"geometryCalls", d(c.geometryCalls)},
                          {"rebuildCalls", d(c.rebuildCalls)},
                          {"rebuildMs", millis(c.rebuildMicros)},
                      });

  // Painted lines and rows are static on TextShape, so they are not asked of this particular
  // shape. The tops are moved into the viewport by the vertical scroll.
  TaggedValue::List paintedLines, paintedRows;
  for (const int64_t line : TextShape::debugPaintedLines()) paintedLines.push_back(d(line));
  for (const auto& [line, top] : TextShape::debugPaintedRows())
    paintedRows.push_back(TaggedMap{{"line", line}, {"y", top - scroll.dy}});
  facts.set("paintedLines", std::move(paintedLines));
  facts.set("paintedRowY", std::move(paintedRows));
  facts.set("bullets", std::move(bullets));

  if (input.blockSelection) {
    const tk::Rect& r = *input.blockSelection;
    // Written out as it comes, without taking off the scroll as rectFacts does.
    facts.set("blockSelection", TaggedMap{{"x", r.left}, {"y", r.top}, {"width", r.width()}, {"height", r.height()}});
  }

  std::vector<SelectionInfo> selected = shape.allSelections();
  // A collapsed selection is just a caret. If nothing else remains, the empty lists set at the top
  // stand and the two selection colour keys are left out.
  std::erase_if(selected, [](const SelectionInfo& s) { return s.start == s.end; });
  if (!selected.empty()) {
    TaggedValue::List selections, rects;
    // A selection may run backwards, so its ends are put in order: one from 9 to 4 is reported as
    // starting at 4 and ending at 9.
    for (const SelectionInfo& s : selected)
      selections.push_back(TaggedMap{{"start", positionOf(shape, std::min(s.start, s.end))},
                                     {"end", positionOf(shape, std::max(s.start, s.end))}});
    // The rects are those recorded by painting, not measured anew; without paint data the list
    // stays empty although selections are reported.
    if (input.painted)
      for (const tk::Rect& r : input.painted->paintedSelectionRects) rects.push_back(rectFacts(r, scroll));
    facts.set("selections", std::move(selections));
    facts.set("selectionRects", std::move(rects));
    // The colours are taken from the first selection alone; front() is valid here because the list
    // was found not to be empty.
    facts.set("selectionBackground", hex(selected.front().background));
    facts.set("selectionForeground", hex(selected.front().foreground));
  }

  TaggedValue::List runs;
  // Caps the costly part: each line's span is built and flattened, and the editing runs are
  // searched again for every run in it. Lines from kFactsRunLines on get no entry in "runs",
  // though "lines" still lists them.
  const int64_t runLines = std::min(shape.lineCount(), kFactsRunLines);
  for (int64_t line = 0; line < runLines; ++line) runs.push_back(runsOfLine(shape, line));
  facts.set("runs", std::move(runs));
  return facts;
}

}  // namespace kestrel
