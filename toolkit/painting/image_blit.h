// Unscaled images and solid mask fills drawn straight into a canvas's pixels.
#pragma once

#include "toolkit/painting/canvas.h"

namespace tk {

// Draws the image unscaled with source-over straight into the canvas's
// target pixels when the transform puts it on whole device pixels and the
// clip is whole-pixel boxes (the pixels Cairo would give); false, with
// nothing drawn, when Cairo has to draw it.
bool blitImage(Canvas& canvas, const Image& image, Offset topLeft);

// Paints the colour with source-over through the mask placed at device
// (x, y), ignoring the transform, straight into the canvas's target pixels
// when the clip is whole-pixel boxes (the pixels Cairo would give); false,
// with nothing drawn, when Cairo has to draw it.
bool blitMask(Canvas& canvas, const CoverageMask& mask, int deviceX, int deviceY, Color color);

}  // namespace tk
