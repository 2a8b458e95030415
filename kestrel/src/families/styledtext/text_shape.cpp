/*
 * Turns one immutable text configuration into measured and painted lines, working out each part
 * only when it is asked for and keeping it in mutable memos behind const methods. A line's text is
 * cut from the split, the style runs that touch it are clipped into a span, tabs and metric runs
 * in that span become boxes of explicit width, and a painter lays out the result. measuredLineNow
 * looks for a line's layout in the shape's own memo, then in a donated line, and only then in the
 * caches shared between shapes, where lineLayout builds what is lacking. Those caches carry a
 * generation number, and a shape has to drop its own measurements once that number moves on.
 */
#include "kestrel/src/families/styledtext/text_shape.h"
#include "toolkit/foundation/stable_sort.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace kestrel {

namespace {

// Used both for lines that do not wrap and for measuring the natural width of a run.
constexpr double kUnbounded = std::numeric_limits<double>::infinity();
// SWT's line alignment bits.
constexpr int64_t kSwtLeft = 0x4000;
constexpr int64_t kSwtRight = 0x20000;
constexpr int64_t kSwtCenter = 0x1000000;
// A tab width is measured on at most this many spaces and scaled beyond:
// the host's tab width is unbounded.
constexpr int64_t kMeasuredTabSpaces = 64;
// The advance map is emptied when a new style finds more than this many entries, so it holds at
// most 64 styles.
constexpr std::size_t kFixedPitchStyles = 63;

const SharedText& emptyText() {
  static const SharedText empty = std::make_shared<const std::u16string>();
  return empty;
}

// Tabs, control characters and everything beyond ASCII fail this test, so text with any of them is
// measured by a real layout and not by the fixed-pitch shortcut.
bool printableAscii(char16_t u) { return u >= 32 && u <= 126; }

// A width a painter can be laid out at: NaN and negative widths are none.
double layoutWidth(double maxWidth) {
  // NaN is caught first because std::max would not turn it into a usable width; it lays out
  // unbounded, while a negative width becomes 0.
  if (std::isnan(maxWidth)) return kUnbounded;
  return std::max(0.0, maxWidth);
}

std::u16string repeated(std::u16string_view piece, int times) {
  std::u16string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// The probes of the fixed-pitch test: every one must advance alike per unit.
const std::array<std::u16string, 8>& pitchProbes() {
  // Narrow, wide and punctuation glyphs are each repeated so that a small difference per glyph
  // adds up. The spaces stand between two zeros so that they are not trailing spaces, which a
  // row's width may leave out. The last probe mixes glyphs, so that kerning between pairs such as
  // AV shows up as well.
  static const std::array<std::u16string, 8> probes = {
      repeated(u"0", 32),
      repeated(u"i", 32),
      repeated(u"W", 32),
      repeated(u"m", 32),
      repeated(u".", 32),
      repeated(u"_", 32),
      u"0" + std::u16string(30, u' ') + u"0",
      repeated(u"iWm._0 AVTo-y", 4),
  };
  return probes;
}

// The mean advance per unit over the first row. A layout without rows gives 0, which
// measureFixedPitch rejects.
double probeAdvance(const std::u16string& probe, const tk::TextStyle& style) {
  tk::Paragraph p(tk::InlineSpan::textSpan(probe, style), tk::ParagraphStyle{});
  p.layout(kUnbounded);
  const std::vector<tk::LineMetrics> rows = p.computeLineMetrics();
  const double width = rows.empty() ? 0 : rows.front().width;
  return width / static_cast<double>(probe.size());
}

// Returns the advance per unit if every probe agrees with the first one, and nothing otherwise.
// The negated comparisons reject NaN as well as zero and negative advances.
std::optional<double> measureFixedPitch(const tk::TextStyle& style) {
  const auto& probes = pitchProbes();
  const double first = probeAdvance(probes.front(), style);
  if (!(first > 0)) return std::nullopt;
  for (std::size_t i = 1; i < probes.size(); ++i) {
    const double advance = probeAdvance(probes[i], style);
    if (!(advance > 0)) return std::nullopt;
    // The difference is scaled by the probe's length, so the tolerance is 0.01 for the whole
    // probe: at 32 units, two advances may differ by about 0.0003 each. A looser test per unit
    // would let the error grow along a long line.
    if (std::abs(advance - first) * static_cast<double>(probes[i].size()) > 0.01) return std::nullopt;
  }
  return first;
}

LinePainter laidOutPainter(tk::InlineSpan span, tk::TextDirection direction, tk::TextAlign align, double maxWidth) {
  auto painter = std::make_shared<tk::TextPainter>(std::move(span), direction);
  painter->setTextAlign(align);
  painter->layout(0, layoutWidth(maxWidth));
  return painter;
}

// A config with every shared input present.
TextShapeConfig completed(TextShapeConfig c) {
  // The rest of the class dereferences text, defaultStyle and editingState without a null check,
  // which holds only because the constructor passes every config through here.
  if (!c.text) c.text = emptyText();
  if (!c.defaultStyle) c.defaultStyle = std::make_shared<const tk::TextStyle>();
  if (!c.editingState)
    c.editingState =
        std::make_shared<const TextEditingState>(std::vector<StyleRangePtr>{}, std::map<int64_t, LinePropertiesPtr>{});
  return c;
}

// The box takes up horizontal room only. Its zero height keeps a tab from making the row taller.
tk::InlineSpan tabBox(double width, const tk::TextStyle& style) {
  return tk::InlineSpan::placeholderSpan({width, 0, tk::PlaceholderAlignment::baseline, 0}, style);
}

}  // namespace

TextShape::TextShape(TextShapeConfig config) : config_(completed(std::move(config))) {
  // The generation is noted before anything is measured, so that forgetStaleMeasurements can tell
  // whether the shared caches have moved on since.
  cacheGeneration_ = TextShapeCaches::current().generation();
  lineTopsCache_ = std::make_shared<LineTopsCache>();
}

TextShape::~TextShape() = default;

// ---- lines and runs ---------------------------------------------------------

void TextShape::splitLines() const {
  // lineStarts_ doubles as the sign that the split is done; lines_ and longestLine_ are set from
  // the same cache entry, so the three always describe the same split.
  if (lineStarts_) return;
  const LineCacheEntry entry = fillLineCache(config_.text);
  lines_ = entry.lines;
  lineStarts_ = entry.starts;
  longestLine_ = entry.longestLine;
}

const std::vector<std::u16string>& TextShape::lines() const {
  splitLines();
  return *lines_;
}

const std::vector<int64_t>& TextShape::lineStarts() const { return splitStarts().all(); }

const LineStarts& TextShape::splitStarts() const {
  splitLines();
  return *lineStarts_;
}

int64_t TextShape::lineStart(int64_t line) const { return splitStarts()[static_cast<std::size_t>(line)]; }

int64_t TextShape::lineAt(int64_t offset) const { return static_cast<int64_t>(splitStarts().lineAt(offset)); }

// Uses the full list of lines if it has already been made, and otherwise cuts out and remembers
// just this line, so that showing a few lines of a long text does not copy all of it. The line has
// to be a valid index, since nothing here checks it.
const std::u16string& TextShape::lineText(int64_t line) const {
  splitLines();
  if (lines_.made()) return (*lines_)[static_cast<std::size_t>(line)];
  const auto [it, added] = lineTexts_.try_emplace(line);
  if (added) {
    const LineStarts& starts = *lineStarts_;
    const auto i = static_cast<std::size_t>(line);
    const auto from = static_cast<std::size_t>(starts[i]);
    const std::size_t to = i + 1 < starts.size() ? static_cast<std::size_t>(starts[i + 1]) - 1 : text().size();
    it->second = text().substr(from, to - from);
  }
  return it->second;
}

int64_t TextShape::longestLine() const {
  splitLines();
  return longestLine_;
}

std::span<const StyleRangePtr> TextShape::runsOnLine(int64_t line) const {
  const TextEditingState& editing = *config_.editingState;
  // A line outside the text has no runs, so callers may ask for one without checking first.
  if (editing.runCount() == 0 || line < 0 || line >= lineCount()) return {};
  // The range search relies on runs in ascending order; any other order goes through the buckets,
  // which are built once for the whole text.
  if (!editing.runsAscend()) return rangesByLine()[static_cast<std::size_t>(line)];
  const int64_t s = lineStart(line);
  const bool last = line + 1 >= lineCount();
  // The last line has no next start to bound it, so runs that reach past the end of the text still
  // count as overlapping it; the callers clip them to the line.
  const int64_t next = last ? std::numeric_limits<int64_t>::max() : lineStart(line + 1);
  return editing.runsOverlapping(s, next);
}

// Puts every non-empty run into the bucket of each line it touches, keeping the order of the runs
// within a bucket. runsOnLine hands out views into these buckets, so they have to stay in the
// member and not be rebuilt.
const std::vector<std::vector<StyleRangePtr>>& TextShape::rangesByLine() const {
  if (rangesByLine_) return *rangesByLine_;
  const std::vector<int64_t>& starts = lineStarts();
  const std::size_t n = starts.size();
  std::vector<std::vector<StyleRangePtr>> buckets(n);
  std::size_t cursor = 0;
  int64_t previousStart = std::numeric_limits<int64_t>::min();
  for (const StyleRangePtr& run : config_.editingState->runs()) {
    if (run->start >= run->end) continue;
    // The cursor only moves forward while starts ascend, which saves a search per run. A run that
    // starts before the previous one sends it back to the first line, or its earlier lines would
    // be missed.
    if (run->start < previousStart) cursor = 0;
    previousStart = run->start;
    while (cursor + 1 < n && starts[cursor + 1] <= run->start) ++cursor;
    for (std::size_t k = cursor; k < n && starts[k] <= run->end - 1; ++k) buckets[k].push_back(run);
  }
  rangesByLine_ = std::move(buckets);
  return *rangesByLine_;
}

// ---- line properties and tab stops ------------------------------------------

LinePropsPtr TextShape::linePropsFor(int64_t line) const {
  // One line past the last is still memoised; lines further out or negative are built on each
  // call, as they have no slot.
  if (line < 0 || line > lineCount()) return buildLinePropsFor(line);
  auto& memo = memoHolding(linePropsMemo_, static_cast<std::size_t>(line));
  LinePropsPtr& slot = memo[static_cast<std::size_t>(line)];
  if (!slot) slot = buildLinePropsFor(line);
  return slot;
}

LinePropsPtr TextShape::buildLinePropsFor(int64_t line) const {
  const auto& entries = config_.editingState->lineProperties();
  // Lines without an entry of their own, or with a null one, share a single default object instead
  // of each allocating an equal one.
  if (const auto it = entries.find(line); it != entries.end() && it->second) return linePropsOf(it->second.get());
  if (!defaultLineProps_) defaultLineProps_ = linePropsOf(nullptr);
  return defaultLineProps_;
}

LinePropsPtr TextShape::linePropsOf(const LineProperties* entry) const {
  const LineProperties& wide = config_.lineProperties;
  // Each property is resolved by itself: the line's own entry wins, then the value for the whole
  // widget, then the fallback. An entry that sets only the indent therefore still inherits the
  // widget's alignment.
  const auto pick = [&](auto member, auto fallback) {
    if (entry && (entry->*member)) return *(entry->*member);
    if (wide.*member) return *(wide.*member);
    return fallback;
  };
  auto props = std::make_shared<LineProps>();
  props->indent = pick(&LineProperties::indent, int64_t{0});
  props->wrapIndent = pick(&LineProperties::wrapIndent, int64_t{0});
  const int64_t alignment = pick(&LineProperties::alignment, kSwtLeft);
  // The vertical indent and the bullet come from the line's entry alone; values of these in the
  // config's line properties are not consulted.
  props->vIndent = entry ? entry->verticalIndent.value_or(0) : 0;
  if (entry) props->bulletText = entry->bulletText;
  props->align = alignment == kSwtRight    ? tk::TextAlign::right
                 : alignment == kSwtCenter ? tk::TextAlign::center
                                           : tk::TextAlign::left;
  // Justification replaces whichever alignment was chosen above, so it has to come after it.
  if (pick(&LineProperties::justify, false)) props->align = tk::TextAlign::justify;
  // The larger of the two indents narrows the wrap width for all rows of the line, so that neither
  // the first row nor the continuation rows overrun the view.
  props->layoutIndent = std::max(props->indent, props->wrapIndent);
  return props;
}

const std::optional<std::vector<int64_t>>& TextShape::tabStopsFor(int64_t line) const {
  const auto& entries = config_.editingState->lineProperties();
  // An entry whose stop list is present but empty still hides the config's stops; nextTabStop then
  // falls back to the plain tab width.
  if (const auto it = entries.find(line); it != entries.end() && it->second && it->second->tabStops)
    return it->second->tabStops;
  return config_.tabStops;
}

// ---- spans ------------------------------------------------------------------

tk::InlineSpan TextShape::buildLineTextSpanFromState(const std::u16string& lineText, int64_t line) const {
  if (config_.editingState->runCount() != 0 && line >= 0 && line < lineCount()) {
    const int64_t s = lineStart(line);
    const auto length = static_cast<int64_t>(lineText.size());
    const int64_t e = s + length;
    std::vector<RelativeRange> ranges;
    for (const StyleRangePtr& run : runsOnLine(line)) {
      // Runs are found by line, delimiter included, so one may cover only the delimiter and is
      // skipped here. The others are made relative to the line: with the line at 10 and 5 units
      // long, a run from 8 to 12 becomes 0 to 2.
      if (run->start >= e || run->end <= s) continue;
      const int64_t start = std::max<int64_t>(run->start - s, 0), end = std::min(run->end - s, length);
      if (start < end) ranges.push_back({start, end, run->style});
    }
    if (!ranges.empty()) return buildTextSpanFromRelativeRanges(lineText, std::move(ranges));
  }
  return tk::InlineSpan::textSpan(lineText, *config_.defaultStyle);
}

tk::InlineSpan TextShape::buildTextSpanFromRelativeRanges(const std::u16string& lineText,
                                                          std::vector<RelativeRange> ranges) const {
  // The sort has to be stable because, where ranges overlap, the earlier one wins; among ranges
  // with equal starts the order of the runs decides.
  tk::stableSort(ranges, [](const RelativeRange& a, const RelativeRange& b) { return a.start < b.start; });
  const tk::TextStyle& base = *config_.defaultStyle;
  const auto length = static_cast<int64_t>(lineText.size());
  const auto piece = [&lineText](int64_t from, int64_t to) {
    return lineText.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  };
  std::vector<tk::InlineSpan> children;
  int64_t cursor = 0;
  for (const RelativeRange& r : ranges) {
    // Clamping to the cursor cuts off what an earlier range has already covered, so no unit is
    // emitted twice. On a line of 8 units, ranges 0 to 4 and 2 to 6 give the pieces 0 to 4, 4 to
    // 6, and 6 to 8 in the base style.
    const int64_t start = std::clamp(r.start, cursor, length), end = std::clamp(r.end, start, length);
    if (start > cursor) children.push_back(tk::InlineSpan::textSpan(piece(cursor, start), base));
    if (end > start) children.push_back(tk::InlineSpan::textSpan(piece(start, end), r.style ? *r.style : base));
    cursor = std::max(cursor, end);
  }
  if (cursor < length) children.push_back(tk::InlineSpan::textSpan(piece(cursor, length), base));
  return tk::InlineSpan::textSpan(u"", {}, std::move(children));
}

// Walks the tree in text order and merges styles downwards, so each run in the result carries its
// complete style and no longer depends on a parent.
void TextShape::flattenSpan(const tk::InlineSpan& span, const tk::TextStyle& inherited, std::vector<StyledRun>& out) {
  if (span.placeholder) return;
  const tk::TextStyle style = inherited.merge(span.style);
  if (!span.text.empty()) out.push_back({span.text, style});
  for (const tk::InlineSpan& child : span.children) flattenSpan(child, style, out);
}

TabExpandedLine TextShape::expandTabStops(const tk::InlineSpan& span, int64_t line) const {
  std::vector<StyledRun> runs;
  flattenSpan(span, *config_.defaultStyle, runs);
  std::vector<StyleRangePtr> metricRanges;
  for (const StyleRangePtr& r : runsOnLine(line))
    if (r->metricsWidth) metricRanges.push_back(r);
  const bool tabbed = std::any_of(runs.begin(), runs.end(),
                                  [](const StyledRun& r) { return r.text.find(u'\t') != std::u16string::npos; });
  // Most of the work below is needed only for boxes, so a line with neither tabs nor metric runs
  // keeps its span as it is.
  if (!tabbed && metricRanges.empty()) return {span, {}};

  const std::optional<std::vector<int64_t>>& stops = tabStopsFor(line);
  const double tabWidth = tabStopWidth();
  const int64_t lineStart = line >= 0 && line < lineCount() ? this->lineStart(line) : 0;
  TabExpandedLine out;
  std::vector<tk::InlineSpan>& children = out.span.children;
  out.span.style = *config_.defaultStyle;
  double x = 0;
  std::u16string buffer;
  // Text is measured only when a box follows it, because x matters only there; whatever comes
  // after the last box is never measured. The style pointers refer to elements of runs, which must
  // not change while this list is in use.
  std::vector<std::pair<std::u16string, const tk::TextStyle*>> pending;
  const auto flush = [&](const tk::TextStyle& style) {
    if (buffer.empty()) return;
    children.push_back(tk::InlineSpan::textSpan(buffer, style));
    pending.emplace_back(std::move(buffer), &style);
    buffer.clear();
  };
  const auto measurePending = [&] {
    for (const auto& [text, style] : pending) x += measureRun(text, *style);
    pending.clear();
  };
  const auto addBox = [&](double width, const tk::TextStyle& style) {
    children.push_back(tabBox(width, style));
    out.placeholders.push_back(*children.back().placeholder);
  };
  int64_t offset = lineStart;
  for (const StyledRun& run : runs) {
    for (const char16_t unit : run.text) {
      const auto metric = std::find_if(metricRanges.begin(), metricRanges.end(), [offset](const StyleRangePtr& r) {
        return r->start <= offset && offset < r->end;
      });
      if (unit == u'\t') {
        flush(run.style);
        measurePending();
        // The small step past x makes a tab that starts at a stop, or a rounding error short of
        // it, go on to the next one: with a tab width of 32, x = 31.995 leads to 64 and not to a
        // sliver ending at 32.
        const double stop = nextTabStop(stops, x + 0.01, tabWidth);
        // A tab never moves back: with stops that do not grow, x may lie
        // beyond the stop found.
        addBox(std::max(0.0, stop - x), run.style);
        x = std::max(x, stop);
      } else if (metric != metricRanges.end()) {
        flush(run.style);
        measurePending();
        // Every unit in a metric run gets a box of the full width, so 3 units with a width of 10
        // take up 30. A tab inside such a run has been handled above and goes to its tab stop
        // instead.
        const double width = std::max(0.0, *(*metric)->metricsWidth);
        addBox(width, run.style);
        x += width;
      } else {
        buffer += unit;
      }
      // Counts tabs and boxed units as well as plain ones, since the metric runs are looked up by
      // position in the whole text.
      ++offset;
    }
    flush(run.style);
  }
  return out;
}

// Finds the first stop beyond x. Past the last explicit stop, the distance between the last two
// repeats: stops 40 and 100 with x = 120 give 160. With a single stop, the tab width w repeats
// instead.
double TextShape::nextTabStop(const std::optional<std::vector<int64_t>>& stops, double x, double w) {
  if (stops && !stops->empty()) {
    for (const int64_t stop : *stops)
      if (static_cast<double>(stop) > x) return static_cast<double>(stop);
    const auto last = static_cast<double>(stops->back());
    const double interval = stops->size() >= 2 ? last - static_cast<double>((*stops)[stops->size() - 2]) : w;
    if (interval > 0) return last + (std::floor((x - last) / interval) + 1) * interval;
    // Stops that do not grow give no interval to repeat, so the result may lie at or before x, and
    // the caller has to allow for that.
    return last;
  }
  if (!(w > 0)) return x;
  return (std::floor(x / w) + 1) * w;
}

double TextShape::tabStopWidth() const {
  const int64_t n = config_.tabs < 1 ? 4 : config_.tabs;
  if (tabStopWidthMemo_ && tabStopWidthMemo_->tabs == n && tabStopWidthMemo_->style == config_.defaultStyle)
    return tabStopWidthMemo_->width;
  const int64_t measured = std::min(n, kMeasuredTabSpaces);
  const double spaces = measureRun(std::u16string(static_cast<std::size_t>(measured), u' '), *config_.defaultStyle);
  // Beyond the measured limit the width is scaled up: if 64 spaces measure 448, a tab of 200
  // spaces is 448 / 64 * 200 = 1400 wide.
  double width = measured == n ? spaces : spaces / static_cast<double>(measured) * static_cast<double>(n);
  // If the spaces have no measurable width, half the font size stands in for each one: 4 spaces at
  // size 16 give 32. This keeps the width positive for nextTabStop.
  if (!(width > 0)) width = static_cast<double>(n) * config_.defaultStyle->fontSize.value_or(16) * 0.5;
  tabStopWidthMemo_ = TabStopWidthMemo{n, config_.defaultStyle, width};
  return width;
}

double TextShape::measureRun(const std::u16string& text, const tk::TextStyle& style) {
  if (const std::optional<double> fixed = fixedPitchWidth(text, style)) return *fixed;
  tk::Paragraph p(tk::InlineSpan::textSpan(text, style), tk::ParagraphStyle{});
  p.layout(kUnbounded);
  return p.maxIntrinsicWidth();
}

std::optional<double> TextShape::fixedPitchWidth(const std::u16string& text, const tk::TextStyle& style) {
  if (!std::all_of(text.begin(), text.end(), printableAscii)) return std::nullopt;
  const std::optional<double> advance = fixedPitchAdvance(style);
  if (!advance) return std::nullopt;
  return static_cast<double>(text.size()) * *advance;
}

// A style found not to be fixed-pitch is remembered too, as an empty value, so the probes are not
// laid out again for it on every call.
std::optional<double> TextShape::fixedPitchAdvance(const tk::TextStyle& style) {
  auto& advances = TextShapeCaches::current().fixedPitchAdvances();
  if (const auto it = advances.find(style); it != advances.end()) return it->second;
  if (advances.size() > kFixedPitchStyles) advances.clear();
  const std::optional<double> advance = measureFixedPitch(style);
  advances.emplace(style, advance);
  return advance;
}

// ---- painters and layouts ---------------------------------------------------

LinePainter TextShape::measuringPainter(const std::u16string& lineText, int64_t line, tk::TextAlign align,
                                        double maxWidth) const {
  // Always lays out left to right and does not put its painter in the shared cache, so it serves
  // for measurements and not for painting.
  ++StyledTextCounters::current().linesLaidOut;
  TabExpandedLine expanded = expandTabStops(buildLineTextSpanFromState(lineText, line), line);
  return laidOutPainter(std::move(expanded.span), tk::TextDirection::ltr, align, maxWidth);
}

LinePainter TextShape::layoutLine(const std::u16string& lineText, int64_t line, tk::TextAlign align,
                                  double maxWidth) const {
  TextShapeCaches& caches = TextShapeCaches::current();
  // The key holds what the line paints and its direction besides what decides its layout. Lines
  // that differ only in paint can share measurements but must not share a painter.
  const PaintedLineKey key{layoutKeyFor(line, lineText, align, maxWidth),
                           paintTokenFor(line, static_cast<int64_t>(lineText.size())), config_.textDirection};
  if (LinePainter hit = caches.findPaintedLine(key)) return hit;
  ++StyledTextCounters::current().textPaintersBuilt;
  TabExpandedLine expanded = expandTabStops(buildLineTextSpanFromState(lineText, line), line);
  LinePainter painter = laidOutPainter(std::move(expanded.span), config_.textDirection, align, maxWidth);
  caches.cachePaintedLine(key, painter);
  return painter;
}

LineLayoutPtr TextShape::lineLayout(const std::u16string& lineText, int64_t line, tk::TextAlign align, bool wantCarets,
                                    double maxWidth, const LinePainter& laidOut, bool paintParagraph) const {
  TextShapeCaches& caches = TextShapeCaches::current();
  StyledTextCounters& counters = StyledTextCounters::current();
  const LineLayoutKey key = layoutKeyFor(line, lineText, align, maxWidth);
  LineLayoutPtr layout = caches.findLayout(key);
  // A cached layout without caret positions does not satisfy a caller that wants them. It is kept,
  // though, and only the carets are added to the same object below, which every holder of that
  // layout then sees.
  if (layout && (!wantCarets || layout->caretXs)) {
    ++counters.linesFromCache;
  } else {
    ++(layout ? counters.lineCaretMisses : counters.lineKeyMisses);
    // A right-to-left shape measures left to right: its painters would
    // place the rows differently from the measurements other shapes share.
    LinePainter painter;
    if (config_.textDirection == tk::TextDirection::ltr)
      painter = laidOut ? laidOut : paintParagraph ? layoutLine(lineText, line, align, maxWidth) : nullptr;
    if (!painter) painter = measuringPainter(lineText, line, align, maxWidth);
    if (!layout) {
      layout = std::make_shared<LineLayout>();
      layout->width = painter->width();
      layout->height = painter->height();
      layout->rows = painter->computeLineMetrics();
      if (layout->rows.size() >= 2) {
        const auto length = static_cast<int64_t>(lineText.size());
        int64_t b = 0;
        // Records the end of every row but the last, which ends with the text. Each row is probed
        // one unit past the previous end, so that the position lies inside the row and not on the
        // break: for 10 units broken at 4 and 8, the probes at 1 and 5 give the ends 4 and 8.
        for (std::size_t i = 0; i + 1 < layout->rows.size(); ++i) {
          const int64_t at = b + 1 > length ? b : b + 1;
          int64_t e = painter->getLineBoundary({at, tk::TextAffinity::downstream}).end;
          // Each end has to move on by at least one unit, or an odd boundary would make the
          // following rows probe the same place again; the line's length then caps it.
          if (e <= b) e = b + 1;
          e = std::min(e, length);
          layout->rowEnds.push_back(e);
          b = e;
        }
      }
    }
    if (wantCarets) layout->caretXs = caretXsOf(*painter, lineText, line);
  }
  caches.cacheLineLayout(key, layout);
  return layout;
}

LineLayoutPtr TextShape::measuredLineNow(int64_t line, const std::u16string& lineText, bool wantCarets,
                                         const LinePainter& painter, bool paintParagraph) const {
  // This has to come before the memo is read, or a layout measured under an older cache generation
  // could be returned.
  forgetStaleMeasurements();
  const bool memoised = line >= 0 && line <= lineCount();
  if (memoised) {
    auto& memo = memoHolding(lineLayouts_, static_cast<std::size_t>(line));
    const LineLayoutPtr& known = memo[static_cast<std::size_t>(line)];
    if (known && (!wantCarets || known->caretXs)) return known;
  }
  // A layout taken over from a donor spares both the cache lookup and the layout; the result goes
  // into the memo either way, unless the line is outside the memo's range.
  LineLayoutPtr layout = donatedLine(line, lineText, wantCarets);
  if (!layout) {
    const LinePropsPtr props = linePropsFor(line);
    layout = lineLayout(lineText, line, props->align, wantCarets, lineMaxWidth(props->layoutIndent), painter,
                        paintParagraph);
  }
  if (memoised) memoHolding(lineLayouts_, static_cast<std::size_t>(line))[static_cast<std::size_t>(line)] = layout;
  return layout;
}

std::vector<double> TextShape::caretXsOf(const tk::TextPainter& painter, const std::u16string& lineText,
                                         int64_t line) const {
  const auto length = static_cast<int64_t>(lineText.size());
  const auto caretX = [&painter](int64_t offset) {
    return painter.getOffsetForCaret({offset, tk::TextAffinity::downstream}).dx;
  };
  const auto runs = runsOnLine(line);
  // The edge of a unit's own box is used only for text where a unit can be expected to have one.
  // Combining marks and surrogate halves lie above this range, and metric runs put boxes of
  // another width in the text, so in both cases the painter is asked for the caret instead.
  const bool boxes =
      std::all_of(lineText.begin(), lineText.end(), [](char16_t u) { return u == u'\t' || (u >= 32 && u <= 767); }) &&
      std::none_of(runs.begin(), runs.end(), [](const StyleRangePtr& r) { return r->metricsWidth.has_value(); });
  // There is one position more than there are units, for the caret after the last one; an empty
  // line therefore still has one position.
  std::vector<double> xs(static_cast<std::size_t>(length) + 1);
  for (int64_t j = 0; j < length; ++j) {
    const std::optional<double> edge = boxes ? leadingEdgeOf(painter, j, painter.width()) : std::nullopt;
    xs[static_cast<std::size_t>(j)] = edge ? *edge : caretX(j);
  }
  xs[static_cast<std::size_t>(length)] = caretX(length);
  return xs;
}

std::optional<double> TextShape::leadingEdgeOf(const tk::TextPainter& painter, int64_t offset, double width) {
  const std::vector<tk::TextBox> boxes = painter.getBoxesForSelection({offset, offset + 1});
  // A unit without a box, or with one of no width, has no usable edge, and caretXsOf falls back to
  // the painter's caret.
  if (boxes.empty() || !(boxes.front().right - boxes.front().left > 0)) return std::nullopt;
  return std::clamp(boxes.front().left, 0.0, std::max(0.0, width));
}

// ---- row heights --------------------------------------------------------------

bool TextShape::uniformRowConditions() const {
  // Every condition that could make one row differ in height has to be absent; wrapping counts,
  // because it gives a line several rows.
  return config_.fixedLineHeight && !config_.wordWrap && config_.hostLineHeight > 0 && config_.lineSpacing == 0 &&
         !config_.lineSpacings;
}

bool TextShape::rowsOfRowHeight() const {
  if (!rowsOfRowHeight_) {
    const auto& entries = config_.editingState->lineProperties();
    // Vertical indents are the one exception that individual lines can add, so all entries are
    // checked once and the answer is kept. A null entry or an indent of 0 does no harm.
    rowsOfRowHeight_ = uniformRowConditions() && std::none_of(entries.begin(), entries.end(), [](const auto& e) {
                         return e.second && e.second->verticalIndent.value_or(0) != 0;
                       });
  }
  return *rowsOfRowHeight_;
}

double TextShape::baseHeight() const {
  if (config_.hostLineHeight > 0) return config_.hostLineHeight;
  return config_.defaultStyle->fontSize.value_or(16) * 1.2;
}

double TextShape::advance(double measuredHeight, int64_t line) const {
  // With uniform rows the measured height is ignored, so a taller glyph from a fallback font
  // cannot shift the lines below it.
  if (uniformRowConditions()) return rowHeight();
  double spacing = config_.lineSpacing;
  // A spacing for the line replaces the general one and is not added to it; lines beyond the end
  // of the list keep the general one. With a base height of 18, a measured height of 21 and a
  // spacing of 2, the line advances by 23.
  if (config_.lineSpacings && line >= 0 && line < static_cast<int64_t>(config_.lineSpacings->size()))
    spacing = static_cast<double>((*config_.lineSpacings)[static_cast<std::size_t>(line)]);
  return std::max(baseHeight(), measuredHeight) + spacing;
}

double TextShape::lineMaxWidth(int64_t layoutIndent) const {
  if (!config_.wordWrap) return kUnbounded;
  // A view 400 wide with its origin at 10 and an indent of 30 leaves 360 for wrapping. If nothing
  // is left, as before the first real size, the line is laid out unwrapped and not squeezed into
  // zero width.
  const double width = config_.size.width - config_.origin.dx - static_cast<double>(layoutIndent);
  return width > 0 ? width : kUnbounded;
}

void TextShape::forgetStaleMeasurements() const {
  const int64_t generation = TextShapeCaches::current().generation();
  if (generation == cacheGeneration_) return;
  cacheGeneration_ = generation;
  lineLayouts_.reset();
  // A new object takes the place of the old one instead of clearing it, so anyone else who shares
  // the old line tops does not see them change. The donor goes as well, since its lines were
  // measured under the earlier generation.
  lineTopsCache_ = std::make_shared<LineTopsCache>();
  donor_.reset();
}

}  // namespace kestrel
