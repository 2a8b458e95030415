/*
 * Gives each line of the document a text painter, made on demand by painter(), and a height that
 * is an estimate until that painter has measured the line. The line tops are running sums of these
 * heights, so measuring one line moves those below it. performLayout measures the lines around the
 * scroll position while holding the top line still; caret, hit-test, word and paint code then asks
 * painter() for the line it needs. The per-line vectors (painters, heights, measured flags) are
 * indexed by line of the current document and must be resized together. LineEditorViewport feeds
 * the box its configuration through the setters, in an order they rely on.
 */
#include "kestrel/src/editing/line_editor_render.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "toolkit/painting/canvas.h"
#include "toolkit/rendering/layer.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/text/text_segments.h"

namespace kestrel {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Its average advance stands in for the width of a character when an unmeasured line is estimated.
constexpr std::u16string_view kSample = u"The quick brown fox jumps over the lazy dog, 0123456789.";
// What an empty line lays out: an empty text takes Pango's default font,
// not the style's, and so a height of its own; a zero-width space has the
// style's metrics and draws nothing.
constexpr std::u16string_view kEmptyLine = u"\u200B";

double rowTop(const tk::LineMetrics& row) { return row.baseline - row.ascent; }

// The last row whose top is at or above y (0 when none).
std::size_t rowAt(const std::vector<tk::LineMetrics>& rows, double y) {
  // Row 0 is the answer without a test, so a y above the text still gives a valid index. With row
  // tops 0, 20 and 40, y = 39 gives row 1 and y = 40 gives row 2.
  std::size_t found = 0;
  for (std::size_t r = 1; r < rows.size(); ++r)
    if (rowTop(rows[r]) <= y) found = r;
  return found;
}

// Below this much of a device pixel a coordinate counts as whole.
constexpr double kPixelSlack = 1e-6;

}  // namespace

// A null document becomes an empty one, so document_ is never null afterwards. setOffset(nullptr)
// gives the box a scroll position of its own, which layout and the destructor use without a check,
// and resetLines sizes the per-line vectors.
RenderLineEditor::RenderLineEditor(std::shared_ptr<const LineDocument> document, LineEditorLook look)
    : document_(document ? std::move(document) : std::make_shared<const LineDocument>()), look_(std::move(look)) {
  setOffset(nullptr);
  resetLines();
}

// The scroll position can be shared and outlive the box, and its listener holds a bare `this`.
RenderLineEditor::~RenderLineEditor() { offset_->removeListener(offsetListener_); }

void RenderLineEditor::setOffset(std::shared_ptr<tk::ScrollPosition> offset) {
  // A null offset while the box already uses its own position changes nothing. Without that case
  // each widget update that passes no offset would swap in a fresh position and lose the
  // scrolling.
  if (offset_ && (offset == offset_ || (!offset && ownOffset_))) return;
  if (offset_) offset_->removeListener(offsetListener_);
  // Read before the move below, which empties `offset`.
  ownOffset_ = !offset;
  offset_ = offset ? std::move(offset) : std::make_shared<tk::ScrollPosition>();
  offsetListener_ = offset_->addListener([this] { markNeedsLayout(); });
  markNeedsLayout();
}

// ------------------------------------------------------------ line geometry

std::int64_t RenderLineEditor::lineStart(std::int32_t line) const { return document_->lineStart(line); }

// Before the whole break: a "\r\n" line ends before its "\r", so that no
// caret position splits the pair.
std::int64_t RenderLineEditor::lineEnd(std::int32_t line) const {
  if (line + 1 >= document_->lineCount()) return document_->length();
  const std::int64_t next = document_->lineStart(line + 1);
  const std::u16string& text = document_->text();
  if (next >= 2 && text[static_cast<std::size_t>(next - 1)] == u'\n' &&
      text[static_cast<std::size_t>(next - 2)] == u'\r' && next - 2 >= lineStart(line))
    return next - 2;
  return next - 1;
}

std::int32_t RenderLineEditor::lineOf(std::int64_t offset) const { return document_->lineAt(offset); }

std::int32_t RenderLineEditor::lineAtY(double y) {
  if (y <= 0) return 0;
  const std::vector<double>& t = tops();
  const auto count = static_cast<std::ptrdiff_t>(document_->lineCount());
  const auto it = std::upper_bound(t.begin(), t.begin() + count, y);
  return static_cast<std::int32_t>(std::max<std::ptrdiff_t>(0, (it - t.begin()) - 1));
}

// Has one entry more than there are lines, the last being the bottom of the text: heights 20 and
// 30 give 0, 20, 50. It is built on first use after dropTops(), and a later shiftTops() changes it
// in place.
const std::vector<double>& RenderLineEditor::tops() {
  if (!tops_) {
    std::vector<double> t;
    t.reserve(heights_.size() + 1);
    double sum = 0;
    t.push_back(0);
    for (const double h : heights_) t.push_back(sum += h);
    tops_ = std::move(t);
  }
  return *tops_;
}

// ------------------------------------------------------------ line painters

tk::InlineSpan RenderLineEditor::lineSpan(std::int32_t line) const {
  const std::int64_t start = lineStart(line);
  const std::int64_t end = lineEnd(line);
  const std::u16string text =
      document_->text().substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
  const std::int64_t length = end - start;
  if (length == 0) return tk::InlineSpan::textSpan(std::u16string(kEmptyLine), look_.style);
  if (composing_.isValid() && !composing_.isCollapsed()) {
    // The composing range is in document offsets and is cut to this line. For a line at 10 of
    // length 5 and a range 12..20, a = 2 and b = 5; a range that misses the line gives a == b and
    // no underline.
    const std::int64_t a = std::clamp<std::int64_t>(composing_.start - start, 0, length);
    const std::int64_t b = std::clamp<std::int64_t>(composing_.end - start, 0, length);
    if (a < b) {
      tk::TextStyle underlined;
      underlined.decoration = tk::TextDecoration{tk::TextDecoration::underline};
      const auto part = [&text](std::int64_t from, std::int64_t to) {
        return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
      };
      return tk::InlineSpan::textSpan(
          u"", look_.style,
          {tk::InlineSpan::textSpan(part(0, a)), tk::InlineSpan::textSpan(part(a, b), underlined),
           tk::InlineSpan::textSpan(part(b, length))});
    }
  }
  return tk::InlineSpan::textSpan(text, look_.style);
}

// Any call may change heights_ and the tops of later lines, because it lays the line out at the
// current width and records the result. The line's own top stays, so callers may read tops()[line]
// before or after this call. The reference holds until the line's painter is dropped.
tk::TextPainter& RenderLineEditor::painter(std::int32_t line) {
  const auto i = static_cast<std::size_t>(line);
  std::unique_ptr<tk::TextPainter>& slot = painters_[i];
  if (!slot) {
    slot = std::make_unique<tk::TextPainter>(lineSpan(line));
    slot->setTextAlign(look_.textAlign);
    ++layoutsMade_;
    ++live_;
    // A laid-out line counts by its real rows in widestRow(), so the cached value is out of date.
    widestRow_.reset();
  }
  const double width = std::max(0.0, layoutWidth_);
  slot->layout(width, look_.wrap && layoutWidth_ > 0 ? width : kInf);
  if (measured_[i] == 0 || heights_[i] != slot->height()) {
    const double delta = slot->height() - heights_[i];
    heights_[i] = slot->height();
    measured_[i] = 1;
    if (delta != 0) shiftTops(i + 1, delta);
  }
  return *slot;
}

// Only the painter goes; the measured height stays, so dropping a line away from the view moves
// nothing. live_ must follow every slot filled or emptied, since evictPainters() decides by it.
void RenderLineEditor::dropPainter(std::int32_t line) {
  std::unique_ptr<tk::TextPainter>& slot = painters_[static_cast<std::size_t>(line)];
  if (!slot) return;
  slot.reset();
  --live_;
}

void RenderLineEditor::dropAllPainters() {
  if (live_ == 0) return;
  for (auto& p : painters_) p.reset();
  live_ = 0;
}

// One height changed: the tops below it move along (cheaper than a rebuild).
void RenderLineEditor::shiftTops(std::size_t from, double delta) {
  // With no tops built there is nothing to move: the next tops() sums the changed heights itself.
  if (!tops_ || delta == 0) return;
  for (std::size_t i = from; i < tops_->size(); ++i) (*tops_)[i] += delta;
}

// The height of an empty line, which is that of a line of text.
double RenderLineEditor::rowHeight() {
  if (!rowHeight_) {
    tk::TextPainter probe(tk::InlineSpan::textSpan(std::u16string(kEmptyLine), look_.style));
    probe.layout();
    rowHeight_ = probe.height();
  }
  return *rowHeight_;
}

// Average width per UTF-16 unit of the sample in the current style, kept until resetLayout(). It
// serves only estimates, never a caret or a hit test.
double RenderLineEditor::advance() {
  if (!advance_) {
    tk::TextPainter probe(tk::InlineSpan::textSpan(std::u16string(kSample), look_.style));
    probe.layout();
    advance_ = probe.width() / static_cast<double>(kSample.size());
  }
  return *advance_;
}

double RenderLineEditor::estimate(std::int32_t line) {
  // Unwrapped, a line is one row: its length is not looked up.
  if (!look_.wrap || layoutWidth_ <= 0) return rowHeight();
  const auto length = static_cast<double>(lineEnd(line) - lineStart(line));
  if (length == 0) return rowHeight();
  // With rows 20 high, an advance of 8 and a width of 200, a line of 60 units needs 480 / 200 =
  // 2.4, so 3 rows and a height of 60. Word wrapping can need another number of rows, which
  // painter() corrects once the line is laid out.
  return rowHeight() * std::max(1.0, std::ceil(length * advance() / layoutWidth_));
}

void RenderLineEditor::estimateAll() {
  const auto count = static_cast<std::size_t>(document_->lineCount());
  measured_.assign(count, 0);
  // Unwrapped, every line is one row: one fill, no lengths looked up.
  if (!look_.wrap || layoutWidth_ <= 0) {
    heights_.assign(count, rowHeight());
    return;
  }
  heights_.resize(count);
  for (std::size_t i = 0; i < count; ++i) heights_[i] = estimate(static_cast<std::int32_t>(i));
}

// Starts every line over from an estimate of the current document, so document_ must be set before
// the call. The painters are dropped first because that is what takes live_ back to 0; clearing
// the vector alone would leave the count behind.
void RenderLineEditor::resetLines() {
  const auto count = static_cast<std::size_t>(document_->lineCount());
  dropAllPainters();
  painters_.clear();
  painters_.resize(count);
  estimateAll();
  dropTops();
  widestRow_.reset();
}

void RenderLineEditor::resetLayout() {
  rowHeight_.reset();
  advance_.reset();
  // performLayout never computes a negative width, so -1 makes it see a change, and wrapped lines
  // are estimated again at the real width.
  layoutWidth_ = -1;
  resetLines();
  markNeedsLayout();
}

void RenderLineEditor::spliceLines(const LineDocument& next) {
  const auto f = static_cast<std::size_t>(next.firstLine());
  const auto r = static_cast<std::size_t>(next.removedLines());
  const auto n = static_cast<std::size_t>(next.insertedLines());
  const std::size_t oldCount = heights_.size();
  // A block that does not fit the old line count, or does not lead to the new one, falls back to a
  // full reset. The first test also keeps the unsigned oldCount - r from wrapping round.
  if (f + r > oldCount || oldCount - r + n != static_cast<std::size_t>(next.lineCount())) {
    resetLines();
    return;
  }
  const auto at = static_cast<std::ptrdiff_t>(f);
  const auto removed = static_cast<std::ptrdiff_t>(r);
  double removedHeight = 0;
  for (std::size_t i = f; i < f + r; ++i) {
    removedHeight += heights_[i];
    // Must come before the vectors change size, while the indices are still those of the old
    // lines. The slots erased or reused below are then already empty and live_ stays right.
    dropPainter(static_cast<std::int32_t>(i));
  }
  // In place: only the lines after the change move.
  const auto resize = [&](auto& v, auto fill) {
    if (n > r) {
      v.insert(v.begin() + at + removed, n - r, fill);
    } else if (r > n) {
      v.erase(v.begin() + at + static_cast<std::ptrdiff_t>(n), v.begin() + at + removed);
    }
  };
  resize(heights_, 0.0);
  resize(measured_, std::uint8_t{0});
  if (n > r) {
    // Painters are held by unique_ptr and cannot be copied in as a fill value, so empty slots are
    // moved in instead.
    std::vector<std::unique_ptr<tk::TextPainter>> fresh(n - r);
    painters_.insert(painters_.begin() + at + removed, std::make_move_iterator(fresh.begin()),
                     std::make_move_iterator(fresh.end()));
  } else if (r > n) {
    painters_.erase(painters_.begin() + at + static_cast<std::ptrdiff_t>(n), painters_.begin() + at + removed);
  }
  double insertedHeight = 0;
  for (std::size_t i = f; i < f + n; ++i) {
    measured_[i] = 0;
    heights_[i] = estimate(static_cast<std::int32_t>(i));
    insertedHeight += heights_[i];
  }
  if (tops_ && n == r) {
    shiftTops(f + n, insertedHeight - removedHeight);
  } else {
    dropTops();
  }
  widestRow_.reset();
}

// ------------------------------------------------------------ configuration

void RenderLineEditor::setDocument(std::shared_ptr<const LineDocument> document) {
  if (!document || document == document_) return;
  // The underlined lines, in the offsets the range was set in.
  dropComposingLines(composing_);
  // Tells the setComposing() that follows not to look up the old range in the new text, where its
  // offsets can fall on other lines.
  composingDropped_ = true;
  std::shared_ptr<const LineDocument> old = std::exchange(document_, std::move(document));
  if (document_->isSuccessorOf(*old)) {
    spliceLines(*document_);
  } else {
    // An unrelated text starts at its left edge; a successor keeps the horizontal position, so
    // typing does not jump the view.
    scrollX_ = 0;
    resetLines();
  }
  markNeedsLayout();
}

void RenderLineEditor::setSelection(std::optional<tk::TextSelection> selection) {
  if (selection == selection_) return;
  selection_ = selection;
  markNeedsPaint();
}

void RenderLineEditor::dropComposingLines(tk::TextRange range) {
  if (!range.isValid() || range.isCollapsed()) return;
  // Clamping keeps a range that reaches past the text from asking for lines that do not exist.
  const std::int64_t length = document_->length();
  const std::int32_t from = lineOf(std::clamp<std::int64_t>(std::min(range.start, range.end), 0, length));
  const std::int32_t to = lineOf(std::clamp<std::int64_t>(std::max(range.start, range.end), 0, length));
  for (std::int32_t i = from; i <= to; ++i) dropPainter(i);
}

void RenderLineEditor::setComposing(tk::TextRange composing) {
  // A new document already dropped the old range's lines in its own offsets.
  const bool dropped = std::exchange(composingDropped_, false);
  if (composing == composing_) return;
  // Painters have the underline built into their span, so the lines that lose it and the lines
  // that gain it must both be made anew.
  if (!dropped) dropComposingLines(composing_);
  dropComposingLines(composing);
  composing_ = composing;
  markNeedsLayout();
}

void RenderLineEditor::setLook(LineEditorLook look) {
  if (look == look_) return;
  // Only the style, alignment and wrapping enter the painters or the heights. The cursor and
  // selection colours are read while painting, so a change there keeps the whole layout.
  const bool relayout = look.style != look_.style || look.textAlign != look_.textAlign || look.wrap != look_.wrap;
  if (look.wrap != look_.wrap) scrollX_ = 0;
  look_ = std::move(look);
  if (relayout) {
    resetLayout();
  } else {
    markNeedsPaint();
  }
}

void RenderLineEditor::setShowCursor(bool show) {
  if (show == showCursor_) return;
  showCursor_ = show;
  markNeedsPaint();
}

void RenderLineEditor::setHasFocus(bool focus) {
  if (focus == hasFocus_) return;
  hasFocus_ = focus;
  markNeedsPaint();
}

void RenderLineEditor::setDevicePixelRatio(double ratio) {
  if (ratio == devicePixelRatio_) return;
  devicePixelRatio_ = ratio;
  markNeedsPaint();
}

// ------------------------------------------------------------------ layout

tk::Size RenderLineEditor::computeDryLayout(const tk::BoxConstraints& constraints) {
  return constraints.constrain({constraints.maxWidth, rowHeight()});
}

// Lays out the lines within kBand above and below the view at `pixels`. The tops are asked for
// again at each step because painter(i) may just have moved the lines that follow: if lines turn
// out taller than estimated, the loop ends sooner.
void RenderLineEditor::layoutBand(double pixels) {
  const double height = hasSize() ? size().height : 0;
  const std::int32_t count = document_->lineCount();
  for (std::int32_t i = lineAtY(std::max(0.0, pixels - kBand)); i < count; ++i) {
    if (tops()[static_cast<std::size_t>(i)] > pixels + height + kBand) break;
    painter(i);
  }
}

void RenderLineEditor::evictPainters() {
  // The limit is what starts the eviction, not a hard cap: the whole band around the view stays,
  // even if it holds more than kMaxPainters lines. Lines outside it, such as one laid out for a
  // caret off screen, get a new painter when next asked for.
  if (livePainters() <= kMaxPainters) return;
  const double height = size().height;
  const double pixels = offset_->pixels();
  const std::int32_t first = lineAtY(std::max(0.0, pixels - kBand));
  const std::int32_t last = lineAtY(pixels + height + kBand);
  for (std::int32_t i = 0; i < document_->lineCount(); ++i)
    if (i < first || i > last) dropPainter(i);
}

// The width comes first, since the estimates need it, then the size from the height known so far,
// then the lines around the view. The horizontal offset and the eviction follow once the vertical
// position has settled.
void RenderLineEditor::performLayout() {
  const tk::BoxConstraints& c = constraints();
  const double w = c.hasBoundedWidth() ? std::max(0.0, c.maxWidth - kCaretMargin) : 0;
  if (w != layoutWidth_) {
    layoutWidth_ = w;
    // Unwrapped, a line is one row at any width: its painter (laid out again
    // at the new width when asked for) and its height still hold.
    if (look_.wrap) {
      dropAllPainters();
      estimateAll();
      dropTops();
    }
    widestRow_.reset();
  }
  const double width = c.hasBoundedWidth() ? c.maxWidth : 0;
  setSize(c.constrain({width, contentHeight()}));
  // The hand-shake with the scroll position: measured heights above the
  // view correct it so the top line stays put, until it takes the
  // dimensions as they are.
  for (int pass = 0; pass < 3; ++pass) {
    const double p = offset_->pixels();
    const std::int32_t anchor = p <= 0 ? 0 : lineAtY(p);
    const double before = tops()[static_cast<std::size_t>(anchor)];
    layoutBand(p);
    const double shift = tops()[static_cast<std::size_t>(anchor)] - before;
    if (shift != 0 && p > 0) offset_->correctBy(shift);
    maxScrollExtent_ = std::max(0.0, contentHeight() - size().height);
    // Held in a variable so that both calls are made in each pass; inside the && below, a false
    // from one would skip the other.
    const bool viewport = offset_->applyViewportDimension(size().height);
    if (offset_->applyContentDimensions(0, maxScrollExtent_) && viewport) break;
  }
  // Skipped at 0, as maxScrollX() lays out the lines in view and there is nothing to clamp.
  if (scrollX_ > 0) scrollX_ = std::min(scrollX_, maxScrollX());
  evictPainters();
}

// --------------------------------------------------------------- scrolling

double RenderLineEditor::maxScrollX() {
  if (look_.wrap || layoutWidth_ < 0 || !hasSize()) return 0;
  double widest = 0;
  const std::int32_t first = lineAtY(scrollY());
  const std::int32_t last = lineAtY(scrollY() + size().height);
  for (std::int32_t i = first; i <= last; ++i) widest = std::max(widest, painter(i).width());
  if (selection_ && selection_->isValid())
    widest = std::max(
        widest, painter(lineOf(std::clamp<std::int64_t>(selection_->extentOffset, 0, document_->length()))).width());
  return std::max(0.0, widest + kCaretMargin - size().width);
}

void RenderLineEditor::setScrollX(double x) {
  const double clamped = std::clamp(x, 0.0, maxScrollX());
  if (clamped == scrollX_) return;
  scrollX_ = clamped;
  markNeedsPaint();
}

void RenderLineEditor::setScrollY(double y) {
  if (std::clamp(y, 0.0, maxScrollExtent_) == offset_->pixels()) return;
  offset_->jumpTo(y);
}

// `rect` is in the box's coordinates, scrolling already taken off, so what sticks out is the
// distance to move: at width 300 and scrollX_ 50, a right edge at 320 gives 70.
void RenderLineEditor::revealHorizontally(const tk::Rect& rect) {
  if (look_.wrap || !hasSize()) return;
  double x = scrollX_;
  if (rect.right > size().width) x += rect.right - size().width;
  if (rect.left < 0) x += rect.left;
  // The rectangle may lie further right than the lines maxScrollX() counts, so its own right edge
  // raises the limit.
  const double limit = std::max(maxScrollX(), rect.right + scrollX_ - size().width);
  x = std::clamp(x, 0.0, std::max(0.0, limit));
  if (x == scrollX_) return;
  scrollX_ = x;
  markNeedsPaint();
}

// Returns the vertical position that shows `rect`, in box coordinates, without scrolling there. A
// rectangle lower than a row is widened to one about its centre: with a view of 200 and rows of
// 20, one centred at 195 counts as 185 to 205 and the result is 5 further down. One as tall as the
// view or taller is centred.
double RenderLineEditor::offsetToReveal(const tk::Rect& rect) {
  if (!hasSize()) return scrollY();
  const double height = std::max(rect.height(), rowHeight());
  const double centre = rect.center().dy;
  const double top = centre - height / 2;
  const double bottom = centre + height / 2;
  const double view = size().height;
  double delta = 0;
  if (height >= view) {
    delta = centre - view / 2;
  } else if (bottom > view) {
    delta = bottom - view;
  } else if (top < 0) {
    delta = top;
  }
  const double extent = std::max(0.0, contentHeight() - view);
  return std::clamp(scrollY() + delta, 0.0, extent);
}

// ---------------------------------------------------------------- geometry

std::vector<tk::LineMetrics> RenderLineEditor::rowsOf(std::int32_t line) {
  std::vector<tk::LineMetrics> rows = painter(line).computeLineMetrics();
  // Callers rely on at least one row: they index the result, and positionOnAdjacentRow() steps
  // through lines by its size.
  if (rows.empty()) {
    const double h = rowHeight();
    rows.push_back({.hardBreak = true, .ascent = h * 0.8, .descent = h * 0.2, .height = h, .baseline = h * 0.8});
  }
  return rows;
}

// The box's own origin in global coordinates, when only offsets lie between
// it and the root (pixels cannot be lined up through a scale or rotation).
std::optional<tk::Offset> RenderLineEditor::globalOrigin() const {
  if (!attached()) return std::nullopt;
  const tk::Matrix m = getTransformTo(nullptr);
  if (!m.isTranslationOnly() || !std::isfinite(m.tx) || !std::isfinite(m.ty)) return std::nullopt;
  return tk::Offset{m.tx, m.ty};
}

// The pipeline's raster scale is what the pixels are; the configured ratio
// stands in while there is none.
double RenderLineEditor::pixelRatio() const {
  const tk::PipelineOwner* pipeline = owner();
  if (pipeline != nullptr && pipeline->rasterScale() > 0) return pipeline->rasterScale();
  return devicePixelRatio_ > 0 ? devicePixelRatio_ : 1;
}

// The next whole device pixel right and down (never up or left, where the
// box's own clip would cut what lies at its edge).
tk::Offset RenderLineEditor::toWholePixels(tk::Offset global) const {
  const double r = pixelRatio();
  // At a ratio of 2, 10.3 becomes 20.6, then 21, so 10.5. The slack keeps rounding noise from
  // costing a pixel: 20.0000002 still counts as 20.
  return {std::ceil(global.dx * r - kPixelSlack) / r, std::ceil(global.dy * r - kPixelSlack) / r};
}

// Where the text's top left lies in the box, scrolling included. The global position is what gets
// rounded: with the box at 0.25, a scroll of 10.5 and a ratio of 1, -10.25 becomes -10 and the
// result is -10.25. Caret, hit test and painting share this origin; using the raw scroll offset in
// one of them would set it apart from the others.
tk::Offset RenderLineEditor::paintOrigin() const {
  const tk::Offset scrolled{-scrollX_, -offset_->pixels()};
  const std::optional<tk::Offset> g = globalOrigin();
  if (!g) return scrolled;
  return toWholePixels(*g + scrolled) - *g;
}

// How far the box's layer lies short of whole device pixels: the lines'
// own layer is moved by this much.
tk::Offset RenderLineEditor::layerShift() const {
  const std::optional<tk::Offset> g = globalOrigin();
  return g ? toWholePixels(*g) - *g : tk::Offset();
}

// A painter's position in the document (an empty line's painter holds the
// stand-in, one unit longer than the line).
tk::TextPosition RenderLineEditor::documentPosition(std::int32_t line, tk::TextPosition position) const {
  const std::int64_t length = lineEnd(line) - lineStart(line);
  if (position.offset > length) return {lineStart(line) + length, tk::TextAffinity::downstream};
  return {lineStart(line) + position.offset, position.affinity};
}

// As the one-line field's caret: on a whole device pixel, never into the
// glyph before it, as tall as its row and no taller.
tk::Rect RenderLineEditor::getLocalRectForCaret(tk::TextPosition position) {
  const std::int64_t offset = std::clamp<std::int64_t>(position.offset, 0, document_->length());
  const std::int32_t line = lineOf(offset);
  // An offset inside a "\r\n" is drawn at the end of its line, before the break.
  const std::int64_t column = std::min(offset, lineEnd(line)) - lineStart(line);
  tk::TextPainter& p = painter(line);
  const tk::TextPosition at{column, position.affinity};
  const tk::Offset caret = p.getOffsetForCaret(at);
  const double boxWidth = hasSize() ? size().width : 0;
  // The caret may go as far as the layout width, the line's own width or the box less its margin,
  // whichever is largest, so it can stand after the last character of an unwrapped line wider than
  // the box.
  const double limit =
      std::max(0.0, std::max(std::max(layoutWidth_, p.width()) + kCaretMargin, boxWidth) - kCaretMargin);
  const double r = pixelRatio();
  const double left = std::ceil(std::clamp(caret.dx, 0.0, limit) * r - kPixelSlack) / r;
  const tk::Offset origin = paintOrigin();
  return tk::Rect::fromLTWH(origin.dx + left, origin.dy + tops()[static_cast<std::size_t>(line)] + caret.dy,
                            kCursorWidth, p.getFullHeightForCaret(at));
}

tk::TextPosition RenderLineEditor::getPositionForPoint(tk::Offset point) {
  const tk::Offset origin = paintOrigin();
  const double x = point.dx - origin.dx;
  const double y = point.dy - origin.dy;
  // Points above the text give its start and points below it its end, rather than a column in the
  // first or last line.
  if (y < 0) return {0, tk::TextAffinity::downstream};
  if (y >= contentHeight()) return {document_->length(), tk::TextAffinity::upstream};
  const std::int32_t line = lineAtY(y);
  return documentPosition(line, painter(line).getPositionForOffset({x, y - tops()[static_cast<std::size_t>(line)]}));
}

// The x is in the line's own coordinates, with neither scrolling nor pixel rounding, which is the
// form positionOnAdjacentRow() takes. A caller can keep it over several moves.
double RenderLineEditor::caretX(tk::TextPosition position) {
  const std::int64_t offset = std::clamp<std::int64_t>(position.offset, 0, document_->length());
  const std::int32_t line = lineOf(offset);
  const std::int64_t column = std::min(offset, lineEnd(line)) - lineStart(line);
  return painter(line).getOffsetForCaret({column, position.affinity}).dx;
}

// Moves by `rows` laid-out rows, negative for up, across as many lines as that takes; past the
// first or last row there is no position. From row 2 of a 3-row line, +2 gives target 4, less 3 is
// row 1 of the next line. From row 0, -1 gives -1, and a previous line of 3 rows makes it 2, its
// last row.
std::optional<tk::TextPosition> RenderLineEditor::positionOnAdjacentRow(tk::TextPosition position, int rows, double x) {
  const std::int64_t offset = std::clamp<std::int64_t>(position.offset, 0, document_->length());
  std::int32_t line = lineOf(offset);
  const std::int64_t column = std::min(offset, lineEnd(line)) - lineStart(line);
  const double y = painter(line).getOffsetForCaret({column, position.affinity}).dy;
  // Half a pixel down puts the caret's top inside its row, so a rounding difference at the row's
  // edge does not pick the row above.
  std::int64_t target = static_cast<std::int64_t>(rowAt(rowsOf(line), y + 0.5)) + rows;
  while (target < 0) {
    if (line == 0) return std::nullopt;
    --line;
    target += static_cast<std::int64_t>(rowsOf(line).size());
  }
  std::vector<tk::LineMetrics> lineRows = rowsOf(line);
  while (target >= static_cast<std::int64_t>(lineRows.size())) {
    if (line + 1 >= document_->lineCount()) return std::nullopt;
    target -= static_cast<std::int64_t>(lineRows.size());
    ++line;
    lineRows = rowsOf(line);
  }
  const tk::LineMetrics& row = lineRows[static_cast<std::size_t>(target)];
  return documentPosition(line, painter(line).getPositionForOffset({x, rowTop(row) + row.height / 2}));
}

tk::TextRange RenderLineEditor::getWordBoundary(tk::TextPosition position) {
  const std::int64_t offset = std::clamp<std::int64_t>(position.offset, 0, document_->length());
  const std::int32_t line = lineOf(offset);
  const std::int64_t start = lineStart(line);
  const std::int64_t end = lineEnd(line);
  if (start == end) {
    // An empty line's word is its break.
    const std::int64_t next = line + 1 < document_->lineCount() ? lineStart(line + 1) : start;
    return {start, next};
  }
  const tk::TextRange word = painter(line).getWordBoundary({std::min(offset, end) - start, position.affinity});
  return {start + word.start, start + word.end};
}

// The boundary of the row on screen, not of the whole line, when the line is wrapped; the affinity
// settles which row is meant at a wrap. The break is never part of it.
tk::TextRange RenderLineEditor::getLineBoundary(tk::TextPosition position) {
  const std::int64_t offset = std::clamp<std::int64_t>(position.offset, 0, document_->length());
  const std::int32_t line = lineOf(offset);
  const std::int64_t start = lineStart(line);
  const std::int64_t end = lineEnd(line);
  if (start == end) return {start, start};
  const tk::TextRange row = painter(line).getLineBoundary({std::min(offset, end) - start, position.affinity});
  return {start + row.start, std::min(start + row.end, end)};
}

std::int64_t RenderLineEditor::nextWordBoundary(std::int64_t offset) {
  const std::int64_t length = document_->length();
  const std::int64_t q = std::clamp<std::int64_t>(offset, 0, length);
  if (q >= length) return length;
  const std::int32_t line = lineOf(q);
  const std::int64_t start = lineStart(line);
  const std::int64_t end = lineEnd(line);
  // The break is a step of its own: in "ab\r\ncd" the next boundary from 2, or from 3 inside the
  // pair, is 4. previousWordBoundary() goes back from 4 to 2 in the same way.
  if (q >= end) return line + 1 < document_->lineCount() ? lineStart(line + 1) : length;
  const std::u16string_view text(document_->text().data() + start, static_cast<std::size_t>(end - start));
  return start + std::min<std::int64_t>(tk::nextWordEnd(text, q - start), end - start);
}

std::int64_t RenderLineEditor::previousWordBoundary(std::int64_t offset) {
  const std::int64_t q = std::clamp<std::int64_t>(offset, 0, document_->length());
  if (q <= 0) return 0;
  const std::int32_t line = lineOf(q);
  const std::int64_t start = lineStart(line);
  if (q <= start) return line > 0 ? lineEnd(line - 1) : 0;
  const std::int64_t end = lineEnd(line);
  const std::u16string_view text(document_->text().data() + start, static_cast<std::size_t>(end - start));
  return start + tk::previousWordStart(text, std::min(q, end) - start);
}

double RenderLineEditor::widestRow() {
  if (!widestRow_) {
    // Laid-out lines by their rows; the others by an estimate, refined as
    // they get laid out (laying every line out would freeze a long text).
    double widest = 0;
    for (std::int32_t i = 0; i < document_->lineCount(); ++i) {
      const tk::TextPainter* p = painters_[static_cast<std::size_t>(i)].get();
      if (p != nullptr && !p->needsLayout()) {
        widest = std::max(widest, p->paragraph().longestLine());
      } else {
        widest = std::max(widest, static_cast<double>(lineEnd(i) - lineStart(i)) * advance());
      }
    }
    widestRow_ = widest;
  }
  // This walks all lines when the cache is empty, so anything that drops the cache should do so
  // only when a width may have changed.
  return *widestRow_;
}

std::vector<tk::Rect> RenderLineEditor::lineBoxes(std::int32_t k, std::int64_t s, std::int64_t e) {
  std::vector<tk::Rect> out;
  const std::int64_t ls = lineStart(k);
  const std::int64_t le = lineEnd(k);
  const std::int64_t s1 = std::max(s, ls);
  const std::int64_t e1 = std::min(e, le);
  const std::int64_t a = s1 - ls;
  const std::int64_t b = e1 - ls;
  // Nothing of the line is selected. An empty piece still counts when the range goes on past the
  // line's end, because then the break is selected.
  if (b < a || (s1 == e1 && e <= le)) return out;
  tk::TextPainter& p = painter(k);
  const std::vector<tk::LineMetrics> rows = rowsOf(k);
  const double top = tops()[static_cast<std::size_t>(k)];
  const double xmax = look_.wrap ? layoutWidth_ : kInf;
  const double contentBottom = contentHeight();
  const bool lastLine = k + 1 >= document_->lineCount();
  std::vector<std::optional<tk::Rect>> rowBox(rows.size());
  if (a < b) {
    for (const tk::TextBox& box : p.getBoxesForSelection({a, b})) {
      const std::size_t r = rowAt(rows, (box.top + box.bottom) / 2);
      const tk::Rect rect = box.toRect();
      out.push_back(rect);
      // Boxes of one row are merged only to find where its fill begins, at the rightmost edge;
      // each box is still returned as it is.
      rowBox[r] = rowBox[r] ? tk::Rect::fromLTRB(rowBox[r]->left, rowBox[r]->top,
                                                 std::max(rowBox[r]->right, rect.right), rowBox[r]->bottom)
                            : rect;
    }
  }
  const std::size_t rs = rowAt(rows, p.getOffsetForCaret({a}).dy + 0.5);
  const std::size_t re = rowAt(rows, p.getOffsetForCaret({b}).dy + 0.5);
  const double widest = widestRow();
  for (std::size_t r = rs; r <= re; ++r) {
    // The row the selection ends in is filled only when the selection runs
    // past the line's end, and the text's very last row never is.
    if (r == re && (e <= le || (lastLine && re + 1 == rows.size()))) continue;
    double x = 0, y0 = 0, y1 = 0;
    if (rowBox[r]) {
      x = rowBox[r]->right;
      y0 = rowBox[r]->top;
      y1 = rowBox[r]->bottom;
    } else {
      x = p.getOffsetForCaret({a}).dx;
      y0 = rowTop(rows[r]);
      y1 = rows[r].baseline + rows[r].descent;
      out.push_back(tk::Rect::fromLTRB(x, y0, x, y1));
    }
    if (x < widest) out.push_back(tk::Rect::fromLTRB(x, y0, widest, y1));
  }
  for (tk::Rect& rect : out) {
    // The rectangles are still relative to the line here, so the text's top is at -top and its
    // bottom at contentBottom - top. The shift by `top` has to come after the cut.
    rect = tk::Rect::fromLTRB(std::max(rect.left, 0.0), std::max(rect.top, -top), std::min(rect.right, xmax),
                              std::min(rect.bottom, contentBottom - top))
               .translate(0, top);
  }
  return out;
}

// ------------------------------------------------------------------- paint

void RenderLineEditor::paintCaret(tk::Canvas& canvas, tk::Offset offset) {
  if (!hasFocus_ || !showCursor_ || !selection_ || !selection_->isValid() || !selection_->isCollapsed()) return;
  const tk::Rect rect = getLocalRectForCaret({selection_->extentOffset, selection_->affinity}).shift(offset);
  canvas.drawRect(rect, tk::Paint::fill(look_.cursorColor));
}

// The box's layer sits where its parent puts it, between device pixels too,
// and would then be resampled whole: the lines get a layer of their own
// moved onto whole pixels.
void RenderLineEditor::paint(tk::PaintingContext& context, tk::Offset offset) {
  const tk::Offset shift = layerShift();
  if (shift == tk::Offset()) {
    paintContent(context.canvas(), offset);
    return;
  }
  context.pushLayer(
      std::make_shared<tk::OffsetLayer>(shift),
      [this, shift](tk::PaintingContext& inner, tk::Offset at) { paintContent(inner.canvas(), at - shift); }, offset);
}

// `offset` is where the box's (0, 0) lies on the canvas.
void RenderLineEditor::paintContent(tk::Canvas& canvas, tk::Offset offset) {
  canvas.save();
  canvas.clipRect(tk::Rect::fromOffsetSize(offset, size()));
  const std::int32_t count = document_->lineCount();
  const tk::Offset origin = paintOrigin();
  // The negated origin is the scroll position after pixel rounding, so the lines are chosen from
  // the place they are drawn at.
  const std::int32_t first = lineAtY(-origin.dy);
  std::int32_t last = first;
  while (last + 1 < count && tops()[static_cast<std::size_t>(last) + 1] < size().height - origin.dy) ++last;
  const tk::Offset shift = offset + origin;
  if (selection_ && selection_->isValid() && !selection_->isCollapsed() && look_.selectionColor) {
    const std::int64_t length = document_->length();
    const std::int64_t s = std::clamp<std::int64_t>(selection_->start(), 0, length);
    const std::int64_t e = std::clamp<std::int64_t>(selection_->end(), 0, length);
    // Only lines both selected and in view are worked out, so selecting the whole text costs no
    // more than a screenful. The fills come before the glyphs, which would otherwise be covered.
    for (std::int32_t k = std::max(first, lineOf(s)); k <= std::min(last, lineOf(e)); ++k)
      for (const tk::Rect& rect : lineBoxes(k, s, e))
        canvas.drawRect(rect.shift(shift), tk::Paint::fill(*look_.selectionColor));
  }
  const tk::Color ink = look_.style.color.value_or(tk::colors::black);
  for (std::int32_t i = first; i <= last; ++i) {
    tk::TextPainter& p = painter(i);
    p.paint(canvas, {shift.dx, shift.dy + tops()[static_cast<std::size_t>(i)]}, ink);
  }
  // Over the glyphs, as the one-line field's.
  paintCaret(canvas, offset);
  canvas.restore();
}

// ----------------------------------------------------------- for the tests

std::size_t RenderLineEditor::livePainters() const { return live_; }

// Looks without making a painter, unlike painter(), and answers false for a line out of range.
bool RenderLineEditor::hasPainter(std::int32_t line) const {
  return line >= 0 && static_cast<std::size_t>(line) < painters_.size() && painters_[static_cast<std::size_t>(line)];
}

// ------------------------------------------------------------------ widget

std::unique_ptr<tk::RenderObject> LineEditorViewport::createRenderObject(tk::BuildContext& context) const {
  auto box = std::make_unique<RenderLineEditor>(config_.document, config_.look);
  // The constructor takes only the document and the look; the rest arrives by the same path as a
  // later update.
  updateRenderObject(context, *box);
  return box;
}

// The order matters. The look comes before the document, so that new lines are estimated in the
// new style, and the document before the composing range, which is in the new text's offsets and
// relies on setDocument() having dropped the old range's lines.
void LineEditorViewport::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  auto& box = static_cast<RenderLineEditor&>(renderObject);
  box.setLook(config_.look);
  box.setOffset(config_.offset);
  box.setDocument(config_.document);
  box.setSelection(config_.selection);
  box.setComposing(config_.composing);
  box.setShowCursor(config_.showCursor);
  box.setHasFocus(config_.hasFocus);
  box.setDevicePixelRatio(config_.devicePixelRatio);
}

}  // namespace kestrel
