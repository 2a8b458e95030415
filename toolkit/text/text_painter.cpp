/*
 * Holds one text with its style options and answers measuring, hit-testing and painting through a
 * Paragraph built on demand. The setters compare first and, on a change, set the current paragraph
 * aside as outdated; layout() then rebuilds it from the outdated one and gives it a width. The
 * queries and paint() go through paragraph(), which throws until layout() has run after the last
 * change.
 */
#include <cmath>

#include "toolkit/foundation/errors.h"
#include "toolkit/text/paragraph.h"

namespace tk {

TextPainter::TextPainter(InlineSpan text, TextDirection direction) : text_(std::move(text)) {
  style_.textDirection = direction;
}

void TextPainter::setText(InlineSpan&& text) {
  // An equal text keeps the finished layout, so setting the same text again costs only the
  // comparison.
  if (text_ && *text_ == text) return;
  text_ = std::move(text);
  markNeedsLayout();
}

void TextPainter::setText(const InlineSpan& text) {
  if (text_ && *text_ == text) return;
  text_ = text;
  markNeedsLayout();
}

void TextPainter::setTextAlign(TextAlign a) {
  if (style_.textAlign == a) return;
  style_.textAlign = a;
  markNeedsLayout();
}

void TextPainter::setTextDirection(TextDirection d) {
  if (style_.textDirection == d) return;
  style_.textDirection = d;
  markNeedsLayout();
}

void TextPainter::setMaxLines(std::optional<int> n) {
  if (style_.maxLines == n) return;
  style_.maxLines = n;
  markNeedsLayout();
}

void TextPainter::setEllipsis(std::optional<std::u16string> e) {
  if (style_.ellipsis == e) return;
  style_.ellipsis = std::move(e);
  markNeedsLayout();
}

void TextPainter::setTextScaleFactor(double f) {
  if (style_.textScaleFactor == f) return;
  style_.textScaleFactor = f;
  markNeedsLayout();
}

void TextPainter::setDefaultStyle(TextStyle s) {
  if (style_.defaultStyle == s) return;
  style_.defaultStyle = std::move(s);
  markNeedsLayout();
}

void TextPainter::layout(double minWidth, double maxWidth) {
  if (!text_) throw StateError("TextPainter.text must be set before layout");
  // NaN is tested by name because every comparison with it is false, so minWidth > maxWidth alone
  // would let it through to std::clamp, which needs ordered bounds.
  if (std::isnan(minWidth) || std::isnan(maxWidth) || minWidth > maxWidth)
    throw ArgumentError("layout needs minWidth <= maxWidth");
  // A changed text or option has already emptied paragraph_, so equal constraints return early
  // only when nothing else changed either. With new constraints alone, the paragraph is kept and
  // just laid out again.
  if (paragraph_ && minWidth == laidOutMin_ && maxWidth == laidOutMax_) return;
  if (!paragraph_) {
    // The outdated paragraph is made anew in place.
    std::unique_ptr<Paragraph> next = std::move(previous_);
    // The constructor takes the buffers out of *next and leaves it empty; the assignment then
    // fills the same object with the result.
    if (next)
      *next = Paragraph(*text_, style_, std::move(*next));
    else
      next = std::make_unique<Paragraph>(*text_, style_);
    // Set only after construction succeeded: if that throws, paragraph_ stays null and
    // needsLayout() stays true.
    paragraph_ = std::move(next);
  }
  laidOutMin_ = minWidth;
  laidOutMax_ = maxWidth;
  // The painter is as wide as its widest line allows within the range; a
  // second layout at that width places aligned lines inside it.
  const double width = std::clamp(std::ceil(paragraph_->maxIntrinsicWidth()), minWidth, maxWidth);
  // With a widest line of 80.3, a range of 0 to 200 gives 81, 0 to 50 gives 50 and the text wraps,
  // and 100 to 200 gives 100. Rounding up keeps the widest line from wrapping for want of a
  // fraction of a pixel.
  paragraph_->layout(width);
  width_ = width;
}

const Paragraph& TextPainter::paragraph() const {
  if (!paragraph_) throw StateError("TextPainter.layout must be called first");
  return *paragraph_;
}

double TextPainter::width() const {
  // Called only for its check: width_ still holds the former layout's value after a change.
  paragraph();
  return width_;
}
double TextPainter::height() const { return paragraph().height(); }
double TextPainter::minIntrinsicWidth() const { return std::ceil(paragraph().minIntrinsicWidth()); }
// Rounded up as in layout(), so passing this value back as maxWidth yields exactly this width,
// provided minWidth is no larger.
double TextPainter::maxIntrinsicWidth() const { return std::ceil(paragraph().maxIntrinsicWidth()); }
double TextPainter::computeDistanceToActualBaseline(TextBaseline b) const {
  return b == TextBaseline::alphabetic ? paragraph().alphabeticBaseline() : paragraph().ideographicBaseline();
}
bool TextPainter::didExceedMaxLines() const { return paragraph().didExceedMaxLines(); }
std::vector<LineMetrics> TextPainter::computeLineMetrics() const { return paragraph().computeLineMetrics(); }
std::vector<TextBox> TextPainter::getBoxesForSelection(TextRange r) const {
  return paragraph().getBoxesForRange(r.start, r.end);
}
std::vector<TextBox> TextPainter::inlinePlaceholderBoxes() const { return paragraph().getBoxesForPlaceholders(); }
TextPosition TextPainter::getPositionForOffset(Offset o) const { return paragraph().getPositionForOffset(o); }
TextRange TextPainter::getWordBoundary(TextPosition p) const { return paragraph().getWordBoundary(p); }
TextRange TextPainter::getLineBoundary(TextPosition p) const { return paragraph().getLineBoundary(p); }
Offset TextPainter::getOffsetForCaret(TextPosition p) const { return paragraph().getCaretOffset(p); }
double TextPainter::getFullHeightForCaret(TextPosition p) const { return paragraph().getCaretHeight(p); }
std::optional<int64_t> TextPainter::getOffsetAfter(int64_t o) const { return paragraph().getOffsetAfter(o); }
std::optional<int64_t> TextPainter::getOffsetBefore(int64_t o) const { return paragraph().getOffsetBefore(o); }
void TextPainter::paint(Canvas& canvas, Offset offset, Color textColor) const {
  paragraph().paint(canvas, offset, textColor);
}

}  // namespace tk
