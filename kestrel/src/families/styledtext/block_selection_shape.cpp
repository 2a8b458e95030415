/*
 * The opacity is applied on each draw, so color() returns the colour as given.
 */
#include "kestrel/src/families/styledtext/block_selection_shape.h"

namespace kestrel {

void BlockSelectionShape::draw(tk::Canvas& canvas) const {
  canvas.drawRect(rect_, tk::Paint::fill(tk::colorWithOpacity(color_, kOpacity)));
}

}  // namespace kestrel
