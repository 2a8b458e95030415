// The caret layer of a StyledText: paints the shape's carets above the
// text layer, so that the blink repaints only this layer.
//
//   tk::make<tk::CustomPaint>(nullptr, std::make_shared<CaretPainter>(shape, focused && blinkOn), ...);
#pragma once

#include <memory>

#include "toolkit/rendering/proxy_box.h"

namespace kestrel {

class TextShape;

class CaretPainter final : public tk::CustomPainter {
 public:
  CaretPainter(std::shared_ptr<const TextShape> shape, bool caretShown)
      : shape_(std::move(shape)), caretShown_(caretShown) {}

  const std::shared_ptr<const TextShape>& shape() const { return shape_; }
  // The StyledText has focus and the blink phase is on.
  bool caretShown() const { return caretShown_; }

  void paint(tk::Canvas& canvas, tk::Size size) override;
  // Only a blink or another shape object: a text-only change never repaints
  // the carets.
  bool shouldRepaint(const tk::CustomPainter& oldPainter) const override;

 private:
  std::shared_ptr<const TextShape> shape_;
  bool caretShown_;
};

}  // namespace kestrel
