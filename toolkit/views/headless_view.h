// A view without a display: an offscreen surface of a logical size and a
// device pixel ratio whose pixels read back as RGBA or PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/gestures/pointer_event.h"
#include "toolkit/widgets/binding.h"

namespace tk {

class HeadlessView : public View {
 public:
  HeadlessView(Size logicalSize, double devicePixelRatio = 1.0) : View(logicalSize, devicePixelRatio) {}

  // Unpremultiplied RGBA of the whole surface, row by row.
  std::vector<std::uint8_t> readRgba() const;
  // Unpremultiplied ARGB colour of one device pixel (transparent outside).
  Color pixel(int x, int y) const;
  std::vector<std::uint8_t> readPng() const;

  // Hands a synthetic pointer event of this view to the engine's pointer
  // dispatcher, the way a window hands over its real ones.
  void dispatchPointer(PointerEventData data);
};

// PNG encoding of unpremultiplied RGBA rows (libpng). Throws ArgumentError
// when the sizes do not match the data.
std::vector<std::uint8_t> encodePng(int width, int height, const std::vector<std::uint8_t>& rgba);
// Decodes a PNG into unpremultiplied RGBA; throws FormatError on bad input.
std::vector<std::uint8_t> decodePng(const std::vector<std::uint8_t>& png, int& width, int& height);

}  // namespace tk
