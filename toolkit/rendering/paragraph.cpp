/*
 * Lays out and paints styled text as a childless box. The text lives in a TextPainter and the
 * options beside it; applyOptions copies the options over, and layoutText turns constraints into
 * the painter's widths. performLayout fixes the size and notes whether the text exceeds it, which
 * paint uses to decide on a clip.
 */
#include "toolkit/rendering/paragraph.h"

#include "toolkit/rendering/painting_context.h"

namespace tk {

RenderParagraph::RenderParagraph(InlineSpan text, TextOptions options) : options_(std::move(options)) {
  painter_.setText(std::move(text));
  applyOptions();
}

void RenderParagraph::applyOptions() {
  painter_.setTextAlign(options_.textAlign);
  painter_.setTextDirection(options_.textDirection);
  painter_.setMaxLines(options_.maxLines);
  painter_.setEllipsis(options_.ellipsis);
  painter_.setTextScaleFactor(options_.textScaleFactor);
}

void RenderParagraph::set(const InlineSpan& text, const TextOptions& options) {
  // Equal text and options leave the layout and the picture untouched; the text can be
  // dereferenced because the constructor set it.
  if (options == options_ && *painter_.text() == text) return;
  // Copied over the former text and options, whose buffers they reuse.
  options_ = options;
  painter_.setText(text);
  applyOptions();
  markNeedsLayout();
  markNeedsPaint();
}

void RenderParagraph::layoutText(double minWidth, double maxWidth) {
  // An ellipsis needs a finite width to be cut at, so it bounds the line even with soft wrap off.
  // Otherwise lines run on to their natural width.
  const bool wrap = options_.softWrap || options_.ellipsis.has_value();
  painter_.layout(minWidth, wrap ? maxWidth : kInfinity);
}

void RenderParagraph::performLayout() {
  layoutText(constraints().minWidth, constraints().maxWidth);
  const Size textSize = painter_.size();
  setSize(constraints().constrain(textSize));
  // Text 120 wide in a box limited to 100 overflows, and paint then clips it.
  overflowed_ = textSize.width > size().width || textSize.height > size().height;
}

Size RenderParagraph::computeDryLayout(const BoxConstraints& constraints) {
  // A separate painter, so that a trial size does not disturb the layout of painter_.
  TextPainter probe;
  probe.setText(*painter_.text());
  probe.setTextAlign(options_.textAlign);
  probe.setTextDirection(options_.textDirection);
  probe.setMaxLines(options_.maxLines);
  probe.setEllipsis(options_.ellipsis);
  probe.setTextScaleFactor(options_.textScaleFactor);
  probe.layout(constraints.minWidth, options_.softWrap ? constraints.maxWidth : kInfinity);
  return constraints.constrain(probe.size());
}

double RenderParagraph::computeMinIntrinsicWidth(double) {
  layoutText(0, kInfinity);
  return painter_.minIntrinsicWidth();
}

double RenderParagraph::computeMaxIntrinsicWidth(double) {
  layoutText(0, kInfinity);
  return painter_.maxIntrinsicWidth();
}

double RenderParagraph::computeMinIntrinsicHeight(double width) {
  // Minimum and maximum are both the asked width, so wrapped text breaks exactly there.
  layoutText(width, width);
  return painter_.height();
}

double RenderParagraph::computeMaxIntrinsicHeight(double width) { return computeMinIntrinsicHeight(width); }

std::optional<double> RenderParagraph::computeDistanceToActualBaseline(TextBaseline baseline) {
  // Laid out again for the real constraints, since an intrinsic query may have left painter_ at
  // another width.
  layoutText(constraints().minWidth, constraints().maxWidth);
  return painter_.computeDistanceToActualBaseline(baseline);
}

void RenderParagraph::paint(PaintingContext& context, Offset offset) {
  if (painter_.needsLayout()) layoutText(constraints().minWidth, constraints().maxWidth);
  Canvas& canvas = context.canvas();
  if (overflowed_) {
    canvas.save();
    canvas.clipRect(Rect::fromOffsetSize(offset, size()));
    painter_.paint(canvas, offset);
    canvas.restore();
  } else {
    painter_.paint(canvas, offset);
  }
}

}  // namespace tk
