/*
 * Draws nothing while the caret is hidden or the shape is null; repaints are decided by comparing
 * the shape pointers, not their contents.
 */
#include "kestrel/src/families/styledtext/caret_painter.h"

#include "kestrel/src/families/styledtext/text_shape.h"

namespace kestrel {

void CaretPainter::paint(tk::Canvas& canvas, tk::Size /*size*/) {
  if (caretShown_ && shape_) shape_->drawCarets(canvas);
}

bool CaretPainter::shouldRepaint(const tk::CustomPainter& oldPainter) const {
  const auto* old = dynamic_cast<const CaretPainter*>(&oldPainter);
  return !old || old->caretShown_ != caretShown_ || old->shape_ != shape_;
}

}  // namespace kestrel
