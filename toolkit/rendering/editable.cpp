/*
 * Keeps an editable text value, derives the shown string from it, and lays out, measures and
 * paints that string through one text painter. A change of value or options rebuilds the shown
 * string, then the span, and asks for layout; layout fixes the size, the vertical offset and the
 * sideways scroll. Geometry queries turn real offsets into shown ones, ask the painter, and shift
 * the answer by the text origin, or do the reverse for points. The painter is shared state:
 * measuring lays it out at other widths, so the measuring methods put the box's width back once
 * the box has a size.
 */
#include "toolkit/rendering/editable.h"

#include <algorithm>
#include <cmath>

#include "toolkit/rendering/painting_context.h"
#include "toolkit/text/text_segments.h"

namespace tk {

RenderEditable::RenderEditable(TextEditingValue value, EditableOptions options)
    : value_(value.clamped()), options_(std::move(options)) {
  painter_.setTextAlign(options_.textAlign);
  // The order matters: updateSpan() reads the shown text and the cluster boundaries that
  // rebuildShown() fills in.
  rebuildShown();
  updateSpan();
}

void RenderEditable::setValue(TextEditingValue value) {
  value = value.clamped();
  if (value == value_) return;
  // The composing range counts as a layout change because its underline is part of the painter's
  // span. A moved selection leaves the span alone and can alter just the scroll and the painting.
  const bool relayout = value.text != value_.text || value.composing != value_.composing;
  value_ = std::move(value);
  if (relayout) {
    rebuildShown();
    updateSpan();
    markNeedsLayout();
  } else if (hasSize()) {
    // The scroll is worked out from the box's width, so before the first layout there is nothing
    // to adjust; performLayout() does it then.
    keepCaretVisible();
  }
  markNeedsPaint();
}

void RenderEditable::setOptions(EditableOptions options) {
  if (options == options_) return;
  options_ = std::move(options);
  painter_.setTextAlign(options_.textAlign);
  rebuildShown();
  updateSpan();
  markNeedsLayout();
  markNeedsPaint();
}

void RenderEditable::setHasFocus(bool hasFocus) {
  if (hasFocus == hasFocus_) return;
  hasFocus_ = hasFocus;
  // The scroll follows the caret only while focused, so gaining focus may have to bring the caret
  // into view.
  if (hasSize()) keepCaretVisible();
  markNeedsPaint();
}

void RenderEditable::setShowCursor(bool show) {
  if (show == showCursor_) return;
  showCursor_ = show;
  // The caret is not painted without focus, so a blink then changes no pixels; the flag is still
  // stored for when focus returns.
  if (hasFocus_) markNeedsPaint();
}

// ------------------------------------------------------------ shown text

void RenderEditable::rebuildShown() {
  if (!options_.obscureText) {
    boundaries_.clear();
    shown_ = value_.text;
    return;
  }
  boundaries_ = graphemeBoundaries(value_.text);
  shown_.clear();
  // One character is added per gap between neighbouring boundaries: 0, 1, 3 stands for two
  // clusters and shows two obscuring characters.
  for (std::size_t i = 1; i < boundaries_.size(); ++i) shown_ += options_.obscuringCharacter;
}

std::int64_t RenderEditable::toShown(std::int64_t offset) const {
  if (!options_.obscureText) return std::clamp<std::int64_t>(offset, 0, static_cast<std::int64_t>(shown_.size()));
  // The cluster the offset falls in (or ends) counts whole.
  const auto it = std::upper_bound(boundaries_.begin(), boundaries_.end(), offset);
  // With boundaries 0, 1, 3, offset 3 gives two clusters, while offset 2, inside the second, gives
  // one and so maps to that cluster's start. The floor of 0 covers a negative offset.
  const auto clusters = std::max<std::int64_t>(0, (it - boundaries_.begin()) - 1);
  return clusters * static_cast<std::int64_t>(options_.obscuringCharacter.size());
}

std::int64_t RenderEditable::toReal(std::int64_t shownOffset) const {
  if (!options_.obscureText) return std::clamp<std::int64_t>(shownOffset, 0, static_cast<std::int64_t>(shown_.size()));
  // At least 1, as an empty obscuring character would otherwise cause a division by zero below.
  const auto width = std::max<std::int64_t>(1, static_cast<std::int64_t>(options_.obscuringCharacter.size()));
  // Adding half the width rounds to the nearest boundary: with a two-unit character, shown offset
  // 3 gives (3 + 1) / 2 = 2, the third boundary. The clamp keeps the index inside boundaries_.
  const std::int64_t cluster =
      std::clamp<std::int64_t>((shownOffset + width / 2) / width, 0, static_cast<std::int64_t>(boundaries_.size()) - 1);
  return boundaries_[static_cast<std::size_t>(cluster)];
}

void RenderEditable::updateSpan() {
  const TextRange c = value_.composing;
  if (!c.isValid() || c.isCollapsed()) {
    painter_.setText(InlineSpan::textSpan(shown_, options_.style));
    return;
  }
  // The range is converted to shown offsets first, because the cuts below are made in shown_,
  // which may differ in length from the real text.
  const auto start = static_cast<std::size_t>(toShown(c.start)), end = static_cast<std::size_t>(toShown(c.end));
  TextStyle underlined;
  underlined.decoration = TextDecoration{TextDecoration::underline};
  // The outer span has no text and just carries the style for its three parts; the middle part
  // adds the underline. Joined, the parts equal shown_, so offsets are the same as with a single
  // span.
  painter_.setText(InlineSpan::textSpan(
      u"", options_.style,
      {InlineSpan::textSpan(shown_.substr(0, start)),
       InlineSpan::textSpan(shown_.substr(start, end - start), underlined), InlineSpan::textSpan(shown_.substr(end))}));
}

// ---------------------------------------------------------------- layout

void RenderEditable::layoutText(double width) const {
  // Without a finite width the text is laid out from 0 up, so that the painter reports its natural
  // width.
  if (!std::isfinite(width)) {
    painter_.layout(0, kInfinity);
    return;
  }
  const double viewport = std::max(0.0, width - kCaretMargin);
  if (wraps()) {
    painter_.layout(viewport, viewport);
  } else {
    // The minimum width gives alignment the whole viewport to work in, while the open maximum lets
    // a long line run past it. A box 200 wide asks for at least 197.
    painter_.layout(viewport, kInfinity);
  }
}

const TextPainter& RenderEditable::laidOut() const {
  // A new value or option can leave the painter without a layout until the next layout pass.
  // Queries made in between use the box's current width, or the natural width if it has no size
  // yet.
  if (painter_.needsLayout()) layoutText(hasSize() ? size().width : kInfinity);
  return painter_;
}

double RenderEditable::lineHeight() const {
  const std::vector<LineMetrics> lines = laidOut().computeLineMetrics();
  return lines.empty() ? laidOut().height() : lines.front().height;
}

double RenderEditable::shownTextHeight() const {
  if (!options_.maxLines) return std::max(painter_.height(), lineHeight());
  // A given maxLines is reserved in full, however short the text: 3 lines of 20 take 60 even for
  // one word. Without it, the text's own height counts, with one line as the least.
  return *options_.maxLines * lineHeight();
}

Size RenderEditable::sizeFor(const BoxConstraints& constraints) {
  // With no width limit the box takes the text's natural width plus the caret margin. The comma
  // expression runs the unlimited layout first, since maxIntrinsicWidth() is read from it.
  const double width = constraints.hasBoundedWidth()
                           ? constraints.maxWidth
                           : (layoutText(kInfinity), painter_.maxIntrinsicWidth() + kCaretMargin);
  layoutText(constraints.constrainWidth(width));
  double height = shownTextHeight();
  // Filling needs a finite height; in an unbounded one the height of the lines stands.
  if (options_.expands && constraints.hasBoundedHeight()) height = constraints.maxHeight;
  return constraints.constrain({width, height});
}

void RenderEditable::performLayout() {
  setSize(sizeFor(constraints()));
  layoutText(size().width);
  // Several lines are centred by what is really there, not by the room reserved: in a box 100 high
  // with 4 lines of 20 allowed, two lines give a block of 40 and an offset of 30. A block taller
  // than the box starts at 0.
  const double block = multiline() ? std::min(shownTextHeight(), painter_.height()) : lineHeight();
  verticalOffset_ =
      options_.verticalAlign == EditableVerticalAlign::center ? std::max(0.0, (size().height - block) / 2) : 0;
  keepCaretVisible();
}

void RenderEditable::keepCaretVisible() {
  if (multiline()) {
    scroll_ = 0;
    return;
  }
  const double content = laidOut().width();
  const double room = size().width;
  if (content + kCaretMargin <= room) {
    scroll_ = 0;
    return;
  }
  // Unfocused, the text stays where it was (at its start until focused).
  if (hasFocus_ && value_.selection.isValid()) {
    // Worked through with a room of 100, text 147 wide and a 1 px cursor: a caret at 147 sets the
    // scroll to 100 - 1 - 147 = -48. Moving it back to 20 gives 20 - 48 < 0, so the scroll becomes
    // -20.
    const double caretX = laidOut().getOffsetForCaret({toShown(value_.selection.extentOffset)}).dx;
    if (caretX + scroll_ < 0) scroll_ = -caretX;
    if (caretX + scroll_ + options_.cursorWidth > room) scroll_ = room - options_.cursorWidth - caretX;
  }
  // The text was found too wide above, so the lower bound is below zero and the clamp is valid. It
  // also pulls the scroll back after the text shrinks, leaving no gap beyond the caret margin.
  scroll_ = std::clamp(scroll_, room - content - kCaretMargin, 0.0);
}

Size RenderEditable::computeDryLayout(const BoxConstraints& constraints) {
  const Size size = sizeFor(constraints);
  // sizeFor() left the shared painter at the trial width; painting and geometry need it at the
  // box's real one.
  if (hasSize()) layoutText(this->size().width);
  return size;
}

double RenderEditable::computeMinIntrinsicWidth(double) {
  layoutText(kInfinity);
  // Wrapped text can narrow to the painter's minimum, but unwrapped text does not break, so its
  // minimum equals its maximum.
  const double width = (wraps() ? painter_.minIntrinsicWidth() : painter_.maxIntrinsicWidth()) + kCaretMargin;
  if (hasSize()) layoutText(size().width);
  return width;
}

double RenderEditable::computeMaxIntrinsicWidth(double) {
  layoutText(kInfinity);
  const double width = painter_.maxIntrinsicWidth() + kCaretMargin;
  if (hasSize()) layoutText(size().width);
  return width;
}

double RenderEditable::computeMinIntrinsicHeight(double width) {
  layoutText(width);
  const double height = shownTextHeight();
  if (hasSize()) layoutText(size().width);
  return height;
}

double RenderEditable::computeMaxIntrinsicHeight(double width) { return computeMinIntrinsicHeight(width); }

std::optional<double> RenderEditable::computeDistanceToActualBaseline(TextBaseline baseline) {
  // The painter measures from the text's top, which sits verticalOffset_ below the box's.
  return verticalOffset_ + laidOut().computeDistanceToActualBaseline(baseline);
}

// -------------------------------------------------------------- geometry

Offset RenderEditable::textOrigin() const { return {scroll_, verticalOffset_}; }

TextPosition RenderEditable::positionForPoint(Offset local) const {
  const Offset origin = textOrigin();
  // The scroll is 0 or negative, so subtracting the origin moves the point along the text: x = 10
  // at a scroll of -48 asks the painter about x = 58.
  const TextPosition p = laidOut().getPositionForOffset({local.dx - origin.dx, local.dy - origin.dy});
  return {toReal(p.offset), p.affinity};
}

// Where the caret stands, unrounded.
Rect RenderEditable::caretPlace() const {
  const TextSelection& s = value_.selection;
  // An invalid selection places the caret at the start of the text, so there is still a rectangle
  // to return; paint() checks validity itself.
  const TextPosition at{toShown(s.isValid() ? s.extentOffset : 0), s.affinity};
  const Offset caret = laidOut().getOffsetForCaret(at) + textOrigin();
  return Rect::fromLTWH(caret.dx, caret.dy, options_.cursorWidth, laidOut().getFullHeightForCaret(at));
}

Rect RenderEditable::caretRect() const {
  Rect r = caretPlace();
  // On a whole pixel, so that it is crisp, and never into the glyph before it.
  r.right = std::ceil(r.left) + options_.cursorWidth;
  // Both edges use the same rounded left, so the width stays cursorWidth: a left of 10.2 with
  // width 1 spans 11 to 12.
  r.left = std::ceil(r.left);
  return r;
}

TextRange RenderEditable::wordAt(std::int64_t offset) const {
  // An obscured text tells nothing of its words.
  if (options_.obscureText) return {0, static_cast<std::int64_t>(value_.text.size())};
  return wordSegmentAt(value_.text, offset);
}

std::vector<Rect> RenderEditable::selectionRects() const {
  std::vector<Rect> rects;
  const TextSelection& s = value_.selection;
  if (!s.isValid() || s.isCollapsed()) return rects;
  const Offset origin = textOrigin();
  for (const TextBox& box : laidOut().getBoxesForSelection({toShown(s.start()), toShown(s.end())}))
    rects.push_back(box.toRect().shift(origin));
  return rects;
}

TextRange RenderEditable::lineAt(std::int64_t offset) const {
  const TextRange line = laidOut().getLineBoundary({toShown(offset)});
  return {toReal(line.start), toReal(line.end)};
}

namespace {

std::optional<std::size_t> lineIndexAt(const std::vector<LineMetrics>& lines, double y) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const double top = lines[i].baseline - lines[i].ascent;
    if (y < top + lines[i].height) return i;
  }
  return lines.empty() ? std::nullopt : std::optional<std::size_t>(lines.size() - 1);
}

}  // namespace

std::optional<std::int64_t> RenderEditable::offsetAbove(std::int64_t offset) const {
  const std::vector<LineMetrics> lines = laidOut().computeLineMetrics();
  const Offset caret = laidOut().getOffsetForCaret({toShown(offset)});
  // Half a pixel down moves the probe off the edge between two lines, so a tiny rounding error
  // cannot choose the line above.
  const auto index = lineIndexAt(lines, caret.dy + 0.5);
  if (!index || *index == 0) return std::nullopt;
  const LineMetrics& target = lines[*index - 1];
  // Aiming at the middle of the target line keeps the hit test away from its edges.
  const double y = target.baseline - target.ascent + target.height / 2;
  return toReal(laidOut().getPositionForOffset({caret.dx, y}).offset);
}

std::optional<std::int64_t> RenderEditable::offsetBelow(std::int64_t offset) const {
  const std::vector<LineMetrics> lines = laidOut().computeLineMetrics();
  const Offset caret = laidOut().getOffsetForCaret({toShown(offset)});
  const auto index = lineIndexAt(lines, caret.dy + 0.5);
  // Adding 1 to the index, rather than taking 1 from the unsigned size, cannot wrap around.
  if (!index || *index + 1 >= lines.size()) return std::nullopt;
  const LineMetrics& target = lines[*index + 1];
  const double y = target.baseline - target.ascent + target.height / 2;
  return toReal(laidOut().getPositionForOffset({caret.dx, y}).offset);
}

// ----------------------------------------------------------------- paint

void RenderEditable::paint(PaintingContext& context, Offset offset) {
  Canvas& canvas = context.canvas();
  canvas.save();
  // Scrolled text extends past the box's sides, and this cuts it off there.
  canvas.clipRect(Rect::fromOffsetSize(offset, size()));
  if (hasFocus_) {
    // The selection goes under the glyphs and the caret, drawn last, over them.
    for (const Rect& r : selectionRects()) canvas.drawRect(r.shift(offset), Paint::fill(options_.selectionColor));
  }
  const Offset origin = textOrigin();
  laidOut().paint(canvas, {offset.dx + origin.dx, offset.dy + origin.dy}, options_.style.color.value_or(colors::black));
  if (hasFocus_ && showCursor_ && value_.selection.isValid())
    canvas.drawRect(wholePixelCaret().shift(offset), Paint::fill(options_.cursorColor));
  canvas.restore();
}

// The caret on whole device pixels: from the first column at or after its
// place (never into the glyph before it), its ends on the nearest rows, all
// within the pixels the box's clip covers whole. A box at a fraction of a
// pixel (inside a border's padding) would otherwise spread it over two dim
// columns and leave its ends half covered.
Rect RenderEditable::wholePixelCaret() const {
  if (!attached()) return caretRect();
  const Rect caret = caretPlace();
  const Matrix m = getTransformTo(nullptr);
  // Under rotation or scaling the caret's edges do not follow device columns this simply, so the
  // plain rounding is used.
  if (!m.isTranslationOnly() || !std::isfinite(m.tx) || !std::isfinite(m.ty)) return caretRect();
  const double scale = owner()->rasterScale() > 0 ? owner()->rasterScale() : 1;
  // Device pixel edges of the box, the whole ones inside it.
  const double x0 = std::ceil(m.tx * scale), x1 = std::floor((m.tx + size().width) * scale);
  const double y0 = std::ceil(m.ty * scale), y1 = std::floor((m.ty + size().height) * scale);
  const double width = options_.cursorWidth * scale;
  // The box must hold a full caret width and at least one whole row; otherwise the clamps below
  // would get a low bound above their high one.
  if (x1 - x0 < width || y1 <= y0) return caretRect();
  // A hair of slack keeps a caret already on a pixel edge there.
  const double left = std::clamp(std::ceil((m.tx + caret.left) * scale - 1e-6), x0, x1 - width);
  const double top = std::clamp(std::round((m.ty + caret.top) * scale), y0, y1);
  // The low bound is the rounded top, so the bottom cannot end up above it.
  const double bottom = std::clamp(std::round((m.ty + caret.bottom) * scale), top, y1);
  return Rect::fromLTRB(left / scale - m.tx, top / scale - m.ty, (left + width) / scale - m.tx, bottom / scale - m.ty);
}

}  // namespace tk
