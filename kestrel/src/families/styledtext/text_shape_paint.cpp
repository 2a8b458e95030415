// Painting of a text shape: the lines within the clip (and 80 pixels beyond
// it), each in layers from the line background up to the selected line
// break. Carets are another layer's (text_shape_carets.cpp).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "kestrel/src/families/styledtext/text_shape.h"
#include "kestrel/src/marks/perf_marks.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/painting/path.h"

namespace kestrel {

namespace {

// Lines this far above and below the clip are painted too, so that a small
// scroll finds them ready.
constexpr double kPaintMargin = 80;
// The gap between a bullet and the text it stands before.
constexpr double kBulletGap = 8;
constexpr double kDotDash = 1.0, kDash = 3.0;
constexpr int64_t kSwtBorderSolid = 1, kSwtBorderDot = 4;

// What the engine's last paint painted, for the diagnostics.
struct PaintFacts {
  std::vector<int64_t> lines;
  std::vector<std::pair<int64_t, double>> rows;
  static PaintFacts& current() { return tk::EngineContext::current().get<PaintFacts>(); }
};

// One selection's part of a line, in line offsets.
struct LineSelection {
  bool delimiter = false;  // the line break is selected too
  int64_t from = 0;
  int64_t to = 0;
  const SelectionInfo* selection = nullptr;
};

// Text spans whose first position is inside one of the ranges (or outside
// all of them, with hide false) become invisible; placeholders count one
// position.
struct Isolation {
  const std::vector<const StyleRange*>& ranges;
  bool hide;

  bool inside(int64_t position) const {
    return std::any_of(ranges.begin(), ranges.end(),
                       [&](const StyleRange* r) { return r->start <= position && position < r->end; });
  }
  void apply(tk::InlineSpan& span, int64_t& position) const {
    if (span.placeholder) {
      ++position;
      return;
    }
    if (!span.text.empty()) {
      if (inside(position) == hide) makeInvisible(span.style);
      position += static_cast<int64_t>(span.text.size());
    }
    for (tk::InlineSpan& child : span.children) apply(child, position);
  }
  static void makeInvisible(tk::TextStyle& style) {
    style.color = tk::colors::transparent;
    style.backgroundColor = tk::colors::transparent;
    style.decoration = tk::TextDecoration{};
  }
};

// Every span in the colour, over a transparent background.
void recolour(tk::InlineSpan& span, tk::Color color) {
  span.style.color = color;
  span.style.backgroundColor = tk::colors::transparent;
  for (tk::InlineSpan& child : span.children) recolour(child, color);
}

bool overlapsLine(const StyleRange& run, int64_t lineStart, int64_t lineEnd) {
  return run.start < lineEnd && run.end > lineStart;
}

// The pixel rows and columns a box covers, so that 1-pixel strokes and dots
// fall on whole pixels instead of smearing over two.
tk::Rect snapped(const tk::Rect& r) {
  return tk::Rect::fromLTRB(std::round(r.left), std::round(r.top), std::round(r.right), std::round(r.bottom));
}

// Every pixel a fill touches, whole: neighbouring fills (the rows of one
// selection, a run and its selected line break) then meet without the pale
// seam of two anti-aliased edges.
tk::Rect outward(const tk::Rect& r) {
  return tk::Rect::fromLTRB(std::floor(r.left), std::floor(r.top), std::ceil(r.right), std::ceil(r.bottom));
}

// One line being painted: its painter and where it goes.
class LinePaint {
 public:
  LinePaint(const TextShape& shape, tk::Canvas& canvas, int64_t line, double top,
            const std::vector<SelectionInfo>& selections)
      : shape_(shape),
        config_(shape.config()),
        canvas_(canvas),
        line_(line),
        text_(shape.lineText(line)),
        start_(shape.lineStart(line)),
        top_(top),
        props_(shape.linePropsFor(line)),
        maxWidth_(shape.lineMaxWidth(props_->layoutIndent)),
        painter_(shape.layoutLine(text_, line, props_->align, maxWidth_)) {
    shape.forgetStaleMeasurements();
    layout_ = shape.measuredLineNow(line, text_, false, painter_);
    if (shape.uniformRowConditions()) shape.noteLineHeight(TextShape::tallestRowOf(*layout_));
    lineHeight_ = shape.advance(layout_->height, line) + static_cast<double>(props_->vIndent);
    selectionsOnLine(selections);
  }

  void paint() {
    drawLineBackground();
    const double x = textX();
    drawBullet();
    const double y = top_ + static_cast<double>(props_->vIndent);
    const double width = config_.size.width;
    const bool twoRows = layout_->rows.size() >= 2;
    // Row clips fall on whole pixels, so that no pixel row is shared by two
    // passes: a descender crossing its row's bottom by a fraction would
    // otherwise show again, shifted, under the wrapped rows.
    if (shape_.uniformRowConditions() && twoRows) {
      paintRows(x, tk::Rect::fromLTRB(0, std::floor(top_), width, std::ceil(top_ + lineHeight_)));
    } else if (props_->wrapIndent == props_->indent || !twoRows) {
      paintRows(x, std::nullopt);
    } else {
      // Wrapped rows start at the wrap indent: the paragraph twice, each
      // pass clipped to its rows.
      const double firstBottom = std::ceil(y + layout_->rows.front().height);
      const double bottom = std::ceil(std::max(top_ + lineHeight_, y + painter_->height()));
      paintRows(x, tk::Rect::fromLTRB(0, std::floor(top_), width, firstBottom));
      paintRows(x + static_cast<double>(props_->wrapIndent - props_->indent),
                tk::Rect::fromLTRB(0, firstBottom, width, bottom));
    }
    for (const LineSelection& s : selections_)
      if (s.delimiter) drawSelectedDelimiter(*s.selection, x, y);
  }

 private:
  void selectionsOnLine(const std::vector<SelectionInfo>& selections) {
    const int64_t n = static_cast<int64_t>(shape_.text().size());
    const int64_t end = start_ + static_cast<int64_t>(text_.size());
    for (const SelectionInfo& s : selections) {
      const int64_t lo = std::clamp(std::min(s.start, s.end), int64_t{0}, n);
      const int64_t hi = std::clamp(std::max(s.start, s.end), int64_t{0}, n);
      if (lo > end || hi < start_) continue;
      selections_.push_back({hi > end, std::max(lo, start_) - start_, std::min(hi, end) - start_, &s});
    }
  }

  void drawLineBackground() {
    if (!config_.editingState) return;
    const auto& entries = config_.editingState->lineProperties();
    const auto it = entries.find(line_);
    if (it == entries.end() || !it->second || !it->second->background) return;
    canvas_.drawRect(outward(tk::Rect::fromLTRB(0, top_, config_.size.width, top_ + lineHeight_)),
                     tk::Paint::fill(*it->second->background));
  }

  double textX() const {
    double x = static_cast<double>(props_->indent) + config_.origin.dx;
    const double w = painter_->width();
    if (std::isfinite(maxWidth_) && maxWidth_ > w) {
      if (props_->align == tk::TextAlign::right) x += maxWidth_ - w;
      if (props_->align == tk::TextAlign::center) x += (maxWidth_ - w) / 2;
    }
    return x;
  }

  void drawBullet() {
    if (!props_->bulletText || props_->bulletText->empty()) return;
    tk::TextPainter bullet(tk::InlineSpan::textSpan(*props_->bulletText, *config_.defaultStyle), config_.textDirection);
    bullet.layout();
    const double gap = std::max(static_cast<double>(props_->indent) - bullet.width() - kBulletGap, 0.0);
    bullet.paint(canvas_, {config_.origin.dx + gap, top_ + static_cast<double>(props_->vIndent)}, inkColor());
  }

  void paintRows(double x, const std::optional<tk::Rect>& clip) {
    canvas_.save();
    if (clip) canvas_.clipRect(*clip, tk::ClipOp::intersect, false);
    const tk::Offset offset{x, top_ + static_cast<double>(props_->vIndent)};
    const TextShape::Decorations& d = shape_.decorations();
    if (d.backgrounds) drawRangeBackgrounds(offset);
    paintLineWithRises(*painter_, offset);
    if (d.borders) drawRangeBorders(offset);
    if (d.separateStrikeouts) drawSeparateStrikeouts(offset);
    for (const LineSelection& s : selections_)
      if (s.from < s.to) drawSelectedRun(s, offset, clip);
    canvas_.restore();
  }

  // The runs of the line that overlap it, with their range clipped to it.
  template <class F>
  void forEachRun(F&& visit) const {
    const int64_t length = static_cast<int64_t>(text_.size());
    const int64_t end = start_ + length;
    for (const StyleRangePtr& run : shape_.runsOnLine(line_)) {
      if (!run || !overlapsLine(*run, start_, end)) continue;
      const int64_t from = std::max(run->start - start_, int64_t{0});
      const int64_t to = std::min(run->end - start_, length);
      if (from < to) visit(*run, from, to);
    }
  }

  std::vector<tk::TextBox> boxes(const tk::TextPainter& painter, int64_t from, int64_t to) const {
    return painter.getBoxesForSelection({from, to});
  }

  void drawRangeBackgrounds(tk::Offset offset) {
    const double lineBottom = top_ + lineHeight_ - offset.dy;
    forEachRun([&](const StyleRange& run, int64_t from, int64_t to) {
      if (!run.style || !run.style->backgroundColor) return;
      const tk::Paint paint = tk::Paint::fill(*run.style->backgroundColor);
      for (const tk::TextBox& box : boxes(*painter_, from, to)) {
        double top = box.top, bottom = box.bottom;
        const double middle = (box.top + box.bottom) / 2;
        for (std::size_t k = 0; k < layout_->rows.size(); ++k) {
          const tk::LineMetrics& row = layout_->rows[k];
          const double rowTop = k == 0 ? 0 : row.baseline - row.ascent;
          double rowBottom = row.baseline + row.descent;
          // The last row's background also fills the line spacing below it.
          if (k + 1 == layout_->rows.size()) rowBottom = std::max(rowBottom, lineBottom);
          if (middle >= rowTop && middle <= rowBottom) {
            top = rowTop;
            bottom = rowBottom;
            break;
          }
        }
        canvas_.drawRect(outward(tk::Rect::fromLTRB(box.left, top, box.right, bottom).shift(offset)), paint);
      }
    });
  }

  // The risen runs of the line (only looked for when some run rises).
  std::vector<const StyleRange*> risenRanges() const {
    std::vector<const StyleRange*> risen;
    if (!shape_.decorations().rises) return risen;
    forEachRun([&](const StyleRange& run, int64_t, int64_t) {
      if (run.rise != 0) risen.push_back(&run);
    });
    return risen;
  }

  void paintLineWithRises(const tk::TextPainter& painter, tk::Offset offset) {
    const std::vector<const StyleRange*> risen = risenRanges();
    if (risen.empty() || !painter.text()) {
      painter.paint(canvas_, offset, inkColor());
      return;
    }
    paintSpan(isolate(*painter.text(), risen, true), painter, offset);
    for (const StyleRange* range : risen)
      paintSpan(isolate(*painter.text(), {range}, false), painter,
                {offset.dx, offset.dy - static_cast<double>(range->rise)});
  }

  tk::InlineSpan isolate(const tk::InlineSpan& span, const std::vector<const StyleRange*>& ranges, bool hide) const {
    tk::InlineSpan copy = span;
    int64_t position = start_;
    Isolation{ranges, hide}.apply(copy, position);
    return copy;
  }

  // A paragraph of a copy of the line's span, laid out as the line's own
  // painter was; it lives for this one paint.
  tk::TextPainter layoutLike(tk::InlineSpan span, const tk::TextPainter& painter) const {
    tk::TextPainter copy(std::move(span), config_.textDirection);
    copy.setTextAlign(props_->align);
    const double width = painter.width();
    copy.layout(width, width);
    return copy;
  }

  void paintSpan(tk::InlineSpan span, const tk::TextPainter& painter, tk::Offset offset) {
    layoutLike(std::move(span), painter).paint(canvas_, offset, inkColor());
  }

  void drawRangeBorders(tk::Offset offset) {
    forEachRun([&](const StyleRange& run, int64_t from, int64_t to) {
      if (!run.borderStyle) return;
      const tk::Color color = run.borderColor                 ? *run.borderColor
                              : run.style && run.style->color ? *run.style->color
                              : config_.defaultStyle->color   ? *config_.defaultStyle->color
                                                              : tk::colors::black;
      const tk::Paint paint = tk::Paint::stroke(color, 1.0);
      for (const tk::TextBox& box : boxes(*painter_, from, to)) {
        const tk::Rect r = snapped(box.toRect().shift(offset));
        if (*run.borderStyle == kSwtBorderSolid)
          canvas_.drawRect(r.deflate(0.5), paint);
        else
          strokeDashed(r, paint, *run.borderStyle == kSwtBorderDot ? kDotDash : kDash);
      }
    });
  }

  // Dashes of length d with gaps of d along each edge: top and bottom left
  // to right, then left and right top to bottom. The lines run through the
  // middle of the edge pixels.
  void strokeDashed(const tk::Rect& r, const tk::Paint& paint, double d) {
    tk::Path path;
    const auto edge = [&](tk::Offset from, tk::Offset direction, double length) {
      for (double t = 0; t < length; t += 2 * d) {
        const double e = std::min(t + d, length);
        path.moveTo(from.dx + direction.dx * t, from.dy + direction.dy * t);
        path.lineTo(from.dx + direction.dx * e, from.dy + direction.dy * e);
      }
    };
    edge({r.left, r.top + 0.5}, {1, 0}, r.width());
    edge({r.left, r.bottom - 0.5}, {1, 0}, r.width());
    edge({r.left + 0.5, r.top}, {0, 1}, r.height());
    edge({r.right - 0.5, r.top}, {0, 1}, r.height());
    canvas_.drawPath(path, paint);
  }

  void drawSeparateStrikeouts(tk::Offset offset) {
    forEachRun([&](const StyleRange& run, int64_t from, int64_t to) {
      if (!run.separateStrikeout) return;
      const tk::Color color = run.strikeoutColor              ? *run.strikeoutColor
                              : run.style && run.style->color ? *run.style->color
                                                              : tk::colors::black;
      const tk::Paint paint = tk::Paint::stroke(color, 1.0);
      for (const tk::TextBox& box : boxes(*painter_, from, to)) {
        const tk::Rect r = box.toRect().shift(offset);
        const double y = std::floor(r.center().dy) + 0.5;
        canvas_.drawLine({r.left, y}, {r.right, y}, paint);
      }
    });
  }

  void drawSelectedRun(const LineSelection& s, tk::Offset offset, const std::optional<tk::Rect>& clip) {
    const std::vector<tk::TextBox> selected = boxes(*painter_, s.from, s.to);
    if (selected.empty() || !painter_->text()) return;
    const tk::Paint background = tk::Paint::fill(s.selection->background);
    tk::Path area;
    for (const tk::TextBox& box : selected) {
      const tk::Rect r = box.toRect().shift(offset);
      canvas_.drawRect(outward(r), background);
      area.addRect(outward(r));
      if (!clip || r.overlaps(*clip)) shape_.paintedSelectionRects.push_back(r);
    }
    tk::InlineSpan span = *painter_->text();
    recolour(span, s.selection->foreground);
    const tk::TextPainter recoloured = layoutLike(std::move(span), *painter_);
    canvas_.save();
    canvas_.clipPath(area, true);
    paintLineWithRises(recoloured, offset);
    canvas_.restore();
  }

  void drawSelectedDelimiter(const SelectionInfo& selection, double x, double y) {
    const double left = x + painter_->width();
    const double right = config_.fullSelection ? std::max(left, config_.size.width)
                                               : left + TextShape::measureRun(u" ", *config_.defaultStyle);
    const tk::Rect r = tk::Rect::fromLTRB(left, y, right, y + shape_.advance(painter_->height()));
    shape_.paintedSelectionRects.push_back(r);
    canvas_.drawRect(outward(r), tk::Paint::fill(selection.background));
  }

  // The colour of runs without one of their own.
  tk::Color inkColor() const { return config_.defaultStyle->color.value_or(tk::colors::black); }

  const TextShape& shape_;
  const TextShapeConfig& config_;
  tk::Canvas& canvas_;
  const int64_t line_;
  const std::u16string& text_;
  const int64_t start_;
  const double top_;
  const LinePropsPtr props_;
  const double maxWidth_;
  const LinePainter painter_;
  LineLayoutPtr layout_;  // its rows are the painter's
  double lineHeight_ = 0;
  std::vector<LineSelection> selections_;
};

}  // namespace

const std::vector<int64_t>& TextShape::debugPaintedLines() { return PaintFacts::current().lines; }
const std::vector<std::pair<int64_t, double>>& TextShape::debugPaintedRows() { return PaintFacts::current().rows; }

std::vector<SelectionInfo> TextShape::allSelections() const {
  if (!config_.selections.empty()) return config_.selections;
  if (config_.selection) return {*config_.selection};
  return {};
}

const TextShape::Decorations& TextShape::decorations() const { return config_.editingState->decorations(); }

void TextShape::draw(tk::Canvas& canvas) const {
  perfMarkDetail("StyledText.paint", [&] { drawNow(canvas); });
}

void TextShape::drawNow(tk::Canvas& canvas) const {
  const auto started = std::chrono::steady_clock::now();
  StyledTextCounters& counters = StyledTextCounters::current();
  const int64_t paintersBefore = counters.textPaintersBuilt;

  const tk::Rect clip = canvas.getLocalClipBounds();
  const LineTopsPtr tops = lineTops();
  const int64_t count = lineCount();
  const double originY = config_.origin.dy;
  std::vector<SelectionInfo> selections = allSelections();
  std::erase_if(selections, [](const SelectionInfo& s) { return s.start == s.end; });
  paintedSelectionRects.clear();

  std::vector<std::pair<int64_t, double>> rows;
  const int64_t first = lineAtTop(*tops, clip.top - kPaintMargin - originY);
  int64_t last = -1;
  for (int64_t i = first; i < count && static_cast<std::size_t>(i) < tops->size(); ++i) {
    const double top = (*tops)[static_cast<std::size_t>(i)] + originY;
    if (top > clip.bottom + kPaintMargin) break;
    LinePaint line(*this, canvas, i, top, selections);
    rows.emplace_back(i, top);
    line.paint();
    last = i;
  }

  counters.paintersInLastPaint = counters.textPaintersBuilt - paintersBefore;
  ++counters.paints;
  counters.paintMicros +=
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
  PaintFacts& facts = PaintFacts::current();
  facts.lines = last >= first ? std::vector<int64_t>{first, last} : std::vector<int64_t>{};
  facts.rows = std::move(rows);
}

}  // namespace kestrel
