// The block selection of a StyledText: one rectangle over the text, filled
// in the selection colour at opacity 0.6 so the text stays readable.
//
//   shapes.push_back(std::make_shared<BlockSelectionShape>(bounds, selectionColor));
#pragma once

#include <string_view>

#include "kestrel/src/gc/gc_shapes.h"
#include "toolkit/painting/color.h"
#include "toolkit/painting/geometry.h"

namespace kestrel {

class BlockSelectionShape final : public Shape {
 public:
  static constexpr double kOpacity = 0.6;

  BlockSelectionShape(tk::Rect rect, tk::Color color) : rect_(rect), color_(color) {}

  const tk::Rect& rect() const { return rect_; }
  tk::Color color() const { return color_; }

  void draw(tk::Canvas& canvas) const override;
  std::string_view typeName() const override { return "BlockSelectionShape"; }

 private:
  tk::Rect rect_;
  tk::Color color_;
};

}  // namespace kestrel
