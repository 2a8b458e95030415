/*
 * Measures text styles and works out line heights and line tops for a TextShape, laying a line out
 * only where no cheaper source answers. VerticalMetrics probes a style with small paragraphs and
 * keeps the result per engine, and shapelessHeight uses it to tell a line's height from its text
 * and runs alone. lineTops keeps in a cache slot what lineTopsNow builds, which is either an
 * implicit list of equal rows or a running sum, and lineAtTop and textHeight read from it.
 * rowHeight settles on a height at first use, and noteLineHeight reports when a taller row turns
 * up later.
 */
#include "kestrel/src/families/styledtext/line_tops.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <unordered_map>

#include "kestrel/src/families/styledtext/text_shape.h"
#include "kestrel/src/marks/perf_marks.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/text/paragraph.h"

namespace kestrel {

namespace {

constexpr std::size_t kEqualStyles = 511;
constexpr double kUnbounded = std::numeric_limits<double>::infinity();

using MetricsPtr = std::shared_ptr<const VerticalMetrics>;

// The memos of one engine. A null value is the marker of a style that
// failed the test.
struct VerticalMetricsMemo {
  struct ByObject {
    // Weak, so that the memo keeps no style alive and a lookup can tell when the style behind an
    // address has died.
    std::weak_ptr<const tk::TextStyle> style;
    MetricsPtr metrics;
  };
  std::unordered_map<const tk::TextStyle*, ByObject> ofStyle;
  std::unordered_map<tk::TextStyle, MetricsPtr> ofEqualStyle;
  std::size_t sweepAt = 64;

  static VerticalMetricsMemo& current() { return tk::EngineContext::current().get<VerticalMetricsMemo>(); }

  void remember(const TextStylePtr& style, MetricsPtr metrics) {
    // Entries of dead styles go when the memo has doubled since the last sweep.
    if (ofStyle.size() >= sweepAt) {
      std::erase_if(ofStyle, [](const auto& e) { return e.second.style.expired(); });
      // If 50 of 64 entries survive, the next sweep waits for 100. The floor of 64 keeps a small
      // memo from being swept at each insertion.
      sweepAt = std::max<std::size_t>(64, ofStyle.size() * 2);
    }
    ofStyle[style.get()] = {style, std::move(metrics)};
  }
};

// One row: its ascent, descent and the paragraph's height.
struct OneRow {
  double ascent = 0, descent = 0, height = 0;
  bool operator==(const OneRow&) const = default;
};

std::optional<OneRow> laidOut(const tk::InlineSpan& span, double* width = nullptr) {
  tk::Paragraph p(span, tk::ParagraphStyle{});
  p.layout(kUnbounded);
  const std::vector<tk::LineMetrics> rows = p.computeLineMetrics();
  // The width is written before the row check, so a caller gets it even when the result is empty.
  if (width) *width = p.maxIntrinsicWidth();
  if (rows.size() != 1) return std::nullopt;
  return OneRow{rows.front().ascent, rows.front().descent, p.height()};
}

tk::InlineSpan parentOf(std::vector<tk::InlineSpan> children) {
  return tk::InlineSpan::textSpan(u"", {}, std::move(children));
}

}  // namespace

// ---- vertical metrics ------------------------------------------------------------

MetricsPtr VerticalMetrics::of(const TextStylePtr& style) {
  if (!style) return nullptr;
  VerticalMetricsMemo& memo = VerticalMetricsMemo::current();
  // A new style can be allocated at the address of a dead one. Comparing the locked pointer
  // rejects such a stale entry, and remember then overwrites it.
  if (const auto it = memo.ofStyle.find(style.get());
      it != memo.ofStyle.end() && it->second.style.lock().get() == style.get())
    return it->second.metrics;
  // A hit may hold null: a style that failed is remembered as well and is not probed again.
  if (const auto it = memo.ofEqualStyle.find(*style); it != memo.ofEqualStyle.end()) {
    MetricsPtr metrics = it->second;
    memo.remember(style, metrics);
    return metrics;
  }
  const std::optional<VerticalMetrics> measured = measure(*style);
  MetricsPtr metrics = measured ? std::make_shared<const VerticalMetrics>(*measured) : nullptr;
  // The memo is emptied as a whole once it holds 512 styles. Metrics already handed out live on
  // through their shared pointers.
  if (memo.ofEqualStyle.size() > kEqualStyles) memo.ofEqualStyle.clear();
  memo.ofEqualStyle.emplace(*style, metrics);
  memo.remember(style, metrics);
  return metrics;
}

std::optional<VerticalMetrics> VerticalMetrics::measure(const tk::TextStyle& style) {
  const std::optional<OneRow> alone = laidOut(tk::InlineSpan::textSpan(u"x", style));
  const std::optional<OneRow> child = laidOut(parentOf({tk::InlineSpan::textSpan(u"x", style)}));
  // The same letter must give the same row as the root span and as a child of an unstyled parent;
  // otherwise the height would depend on how the text is nested.
  if (!alone || !child || !(*alone == *child)) return std::nullopt;
  double sum = 0;
  // The range holds 95 characters, hence the division by 95 below. One character with another
  // ascent, descent or height, for instance from a fallback font, fails the whole style.
  for (char16_t c = 32; c <= 126; ++c) {
    double width = 0;
    const std::optional<OneRow> row =
        laidOut(parentOf({tk::InlineSpan::textSpan(std::u16string(1, c), style)}), &width);
    if (!row || !(*row == *child)) return std::nullopt;
    sum += width;
  }
  const std::optional<OneRow> boxed =
      laidOut(parentOf({tk::InlineSpan::textSpan(u"x", style),
                        tk::InlineSpan::placeholderSpan({8, 0, tk::PlaceholderAlignment::baseline, 0}, style)}));
  if (!boxed || !(*boxed == *child)) return std::nullopt;
  // An empty paragraph has no glyph to set its height, so it is measured apart and may differ from
  // the height of a line with text.
  tk::Paragraph empty(tk::InlineSpan::textSpan(u"", style), tk::ParagraphStyle{});
  empty.layout(kUnbounded);
  return VerticalMetrics{child->ascent, child->descent, child->height, sum / 95, empty.height()};
}

void VerticalMetrics::forgetAll() {
  // find is used instead of get, which serves current() as the accessor that must yield a memo;
  // without an engine there is nothing to forget.
  if (tk::EngineContext* context = tk::EngineContext::currentOrNull())
    if (VerticalMetricsMemo* memo = context->find<VerticalMetricsMemo>()) *memo = VerticalMetricsMemo{};
}

void RowTops::set(std::size_t, double) { throw tk::StateError("line tops are read-only"); }
void RowTops::resize(std::size_t) { throw tk::StateError("line tops are read-only"); }

int64_t columnsOf(const std::u16string& text, int64_t tabWidth) {
  const int64_t n = tabWidth < 1 ? 4 : tabWidth;
  int64_t column = 0;
  // A tab moves to the next multiple of n, other units by one: "ab", a tab and "c" with n = 4 run
  // through 1, 2, 4, 5. Units are UTF-16, so a surrogate pair counts as two columns.
  for (const char16_t unit : text) column = unit == u'\t' ? (column / n + 1) * n : column + 1;
  return column;
}

// ---- the shape's row heights --------------------------------------------------------

double TextShape::rowHeight() const {
  // Once chosen, the value stays even if tallestRow_ grows, so positions computed from it agree
  // with each other. Taller rows are reported through noteLineHeight instead.
  if (!assumedRowHeight_)
    assumedRowHeight_ = std::max(config_.hostLineHeight, std::max(tallestRow_, plainLineHeight()));
  return *assumedRowHeight_;
}

void TextShape::noteLineHeight(double height) const {
  if (!(height > tallestRow_)) return;
  tallestRow_ = height;
  // Half a pixel is tolerated: with 18 assumed, 18.5 passes and 18.6 reports. The flag is set
  // before the callback runs, so a nested call cannot report again.
  if (!rowsOutgrown_ && assumedRowHeight_ && height > *assumedRowHeight_ + 0.5) {
    rowsOutgrown_ = true;
    if (onRowsOutgrown_) onRowsOutgrown_();
  }
}

double TextShape::tallestRowOf(const LineLayout& layout) {
  if (layout.rows.empty()) return layout.height;
  double tallest = 0;
  for (const tk::LineMetrics& row : layout.rows) tallest = std::max(tallest, row.height);
  return tallest;
}

double TextShape::plainLineHeight() const {
  if (!plainLineHeight_) {
    tk::Paragraph p(tk::InlineSpan::textSpan(u" ", *config_.defaultStyle), tk::ParagraphStyle{});
    p.layout(kUnbounded);
    plainLineHeight_ = p.height();
  }
  return *plainLineHeight_;
}

double TextShape::zeroWidth() const {
  if (!zeroWidth_) zeroWidth_ = measureRun(u"0000000000", *config_.defaultStyle) / 10;
  return *zeroWidth_;
}

double TextShape::estimatedWidth(const std::u16string& text) const {
  return static_cast<double>(columnsOf(text, config_.tabs < 1 ? 4 : config_.tabs)) * zeroWidth();
}

// ---- heights without layout ---------------------------------------------------------

std::optional<double> TextShape::shapelessHeight(int64_t line, const std::u16string& lineText) const {
  // A wrapped line can take several rows, and their number is known only after layout.
  if (config_.wordWrap) return std::nullopt;
  const std::shared_ptr<const VerticalMetrics> metrics = VerticalMetrics::of(config_.defaultStyle);
  if (!metrics) return std::nullopt;
  if (lineText.empty()) return metrics->emptyHeight;
  if (!std::all_of(lineText.begin(), lineText.end(), [](char16_t u) { return u == u'\t' || (u >= 32 && u <= 126); }))
    return std::nullopt;
  const std::span<const StyleRangePtr> runs = runsOnLine(line);
  if (runs.empty()) return metrics->height;
  const int64_t s = lineStart(line);
  const int64_t e = s + static_cast<int64_t>(lineText.size());
  for (const StyleRangePtr& run : runs) {
    // Runs that merely touch the line's range [s, e) do not draw on it and cannot change its
    // height.
    if (run->start >= e || run->end <= s) continue;
    if (run->rise != 0 || run->metricsWidth) return std::nullopt;
    if (run->style.get() == config_.defaultStyle.get()) continue;
    const std::shared_ptr<const VerticalMetrics> own = VerticalMetrics::of(run->style);
    // Ascent and descent must match as well as height: two styles of equal height with different
    // baselines would make a mixed row taller than either.
    if (!own || own->ascent != metrics->ascent || own->descent != metrics->descent || own->height != metrics->height)
      return std::nullopt;
  }
  return metrics->height;
}

LineLayoutPtr TextShape::knownLine(int64_t line, const std::u16string& lineText) const {
  const bool memoised = line >= 0 && line <= lineCount();
  if (memoised && lineLayouts_ && line < static_cast<int64_t>(lineLayouts_->size()))
    if (LineLayoutPtr known = (*lineLayouts_)[static_cast<std::size_t>(line)]) return known;
  LineLayoutPtr donated = donatedLine(line, lineText, false);
  // A donated layout is stored in the line's slot, so the next request finds it there without
  // asking for a donor again.
  if (donated && memoised)
    memoHolding(lineLayouts_, static_cast<std::size_t>(line))[static_cast<std::size_t>(line)] = donated;
  return donated;
}

// Looks in the cheapest place first and returns null instead of laying out. lastPeekSource_
// records where the answer came from: 1 the shape's own memo, 2 a donated layout, 3 the engine's
// cache, 4 nowhere.
LineLayoutPtr TextShape::peekLine(int64_t line, const std::u16string& lineText) const {
  const bool memoised = line >= 0 && line <= lineCount();
  if (memoised && lineLayouts_ && line < static_cast<int64_t>(lineLayouts_->size())) {
    if (LineLayoutPtr known = (*lineLayouts_)[static_cast<std::size_t>(line)]) {
      lastPeekSource_ = 1;
      return known;
    }
  }
  if (LineLayoutPtr donated = donatedLine(line, lineText, false)) {
    if (memoised) memoHolding(lineLayouts_, static_cast<std::size_t>(line))[static_cast<std::size_t>(line)] = donated;
    lastPeekSource_ = 2;
    return donated;
  }
  const LinePropsPtr props = linePropsFor(line);
  if (LineLayoutPtr cached = TextShapeCaches::current().findLayout(
          layoutKeyFor(line, lineText, props->align, lineMaxWidth(props->layoutIndent)))) {
    lastPeekSource_ = 3;
    return cached;
  }
  lastPeekSource_ = 4;
  return nullptr;
}

std::optional<double> TextShape::lineHeightWithoutLayout(int64_t line, const std::u16string& lineText) const {
  if (lineLayouts_ && line >= 0 && line < static_cast<int64_t>(lineLayouts_->size()))
    if (const LineLayoutPtr& known = (*lineLayouts_)[static_cast<std::size_t>(line)]) return known->height;
  return shapelessHeight(line, lineText);
}

// ---- line tops ------------------------------------------------------------------------

LineTopsPtr TextShape::lineTops() const {
  // Must come before the slot is read, or tops built from outdated measurements could be returned.
  forgetStaleMeasurements();
  if (lineTopsCache_->tops) return lineTopsCache_->tops;
  LineTopsPtr tops = perfMarkValue("StyledText.lineTops", [this] { return lineTopsNow(); });
  lineTopsCache_->tops = tops;
  return tops;
}

LineTopsPtr TextShape::lineTopsNow() const {
  const auto started = std::chrono::steady_clock::now();
  LineTopsPtr tops;
  if (rowsOfRowHeight()) {
    tops = std::make_shared<const LineTops>(RowTops(lineCount(), rowHeight()));
  } else {
    const std::vector<std::u16string>& all = lines();
    const bool uniform = uniformRowConditions();
    // One entry more than there are lines: entry i is the top of line i, and the last one is the
    // height of the text.
    std::vector<double> list(all.size() + 1);
    for (std::size_t i = 0; i < all.size(); ++i) {
      const auto line = static_cast<int64_t>(i);
      double term = 0;
      if (uniform) {
        term = rowHeight();
      } else {
        std::optional<double> height = lineHeightWithoutLayout(line, all[i]);
        // The fallback for lines whose height cannot be told from memo, text or runs; this is the
        // costly step of the loop.
        if (!height) height = measuredLineNow(line, all[i], false)->height;
        term = advance(*height, line);
      }
      // The indent lies below the line's own top. Two lines of 20, the second with an indent of 5,
      // give 0, 20, 45.
      list[i + 1] = list[i] + static_cast<double>(linePropsFor(line)->vIndent) + term;
    }
    tops = std::make_shared<const LineTops>(std::move(list));
  }
  StyledTextCounters::current().lineTopsMicros +=
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
  return tops;
}

int64_t TextShape::lineAtTop(const LineTops& tops, double y) {
  if (!(y > 0) || tops.size() == 0) return 0;
  std::size_t lo = 0, hi = tops.size() - 1;
  while (lo < hi) {
    // Rounding up is needed because lo = mid must make progress; rounded down, lo 0 and hi 1 would
    // loop forever. For tops 0, 20, 45, y = 20 gives 1, while y = 50 gives 2, the line count and
    // not a line, so callers must allow for it.
    const std::size_t mid = (lo + hi + 1) / 2;
    if (tops[mid] <= y)
      lo = mid;
    else
      hi = mid - 1;
  }
  return static_cast<int64_t>(lo);
}

double TextShape::textHeight() const { return lineTops()->back(); }

}  // namespace kestrel
