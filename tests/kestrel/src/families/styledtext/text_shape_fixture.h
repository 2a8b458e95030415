// Text shapes painted on real pixels: an engine with its fonts, small style
// and run builders, and a canvas over an image surface.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/src/families/styledtext/text_shape.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/image.h"

namespace kestrel::testing {

// The colour of a pixel of an opaque surface.
inline tk::Color at(const tk::Surface& s, int x, int y) { return s.pixel(x, y) | 0xFF000000u; }
// Dark enough to be ink on light paper.
inline bool inked(tk::Color c) { return tk::colorRed(c) + tk::colorGreen(c) + tk::colorBlue(c) < 3 * 128; }

class TextShapeTest : public ::testing::Test {
 protected:
  static constexpr tk::Color kInk = 0xFF000000;
  static constexpr tk::Color kPaper = 0xFFFFFFFF;

  tk::Engine engine_{{}, tk::ClockMode::fake};
  tk::Engine::Scope scope_{engine_};

  static TextStylePtr style(double size = 14, tk::Color color = kInk) {
    tk::TextStyle s;
    s.fontFamily = "Liberation Sans";
    s.fontSize = size;
    s.fontWeight = tk::FontWeight::normal;
    s.italic = false;
    s.color = color;
    return std::make_shared<const tk::TextStyle>(s);
  }
  template <class F>
  static TextStylePtr styleWith(const TextStylePtr& base, F&& edit) {
    tk::TextStyle s = *base;
    edit(s);
    return std::make_shared<const tk::TextStyle>(s);
  }
  static StyleRangePtr run(StyleRange r) { return std::make_shared<const StyleRange>(std::move(r)); }
  static TextEditingStatePtr editing(std::vector<StyleRangePtr> runs = {},
                                     std::map<int64_t, LinePropertiesPtr> lines = {}) {
    return std::make_shared<const TextEditingState>(std::move(runs), std::move(lines));
  }
  static LinePropertiesPtr lineProps(LineProperties p) { return std::make_shared<const LineProperties>(std::move(p)); }

  // A config of the text in the default style at (0, 0) on 320 x 200.
  static TextShapeConfig config(std::u16string text, TextStylePtr defaultStyle = style()) {
    TextShapeConfig c;
    c.text = std::make_shared<const std::u16string>(std::move(text));
    c.defaultStyle = std::move(defaultStyle);
    c.size = {320, 200};
    c.editingState = editing();
    c.styleToken = 1;
    return c;
  }
  static TextShapePtr shape(TextShapeConfig c) { return std::make_shared<TextShape>(std::move(c)); }

  // A surface of the paper colour with the shape drawn on it, through a clip
  // when one is given.
  static tk::Surface paint(const Shape& s, int width = 320, int height = 200, tk::Color paper = kPaper,
                           std::optional<tk::Rect> clip = std::nullopt) {
    tk::Surface surface = tk::Surface::make(width, height);
    tk::Canvas canvas(surface);
    canvas.drawColor(paper);
    if (clip) canvas.clipRect(*clip);
    s.draw(canvas);
    surface.flush();
    return surface;
  }
};

}  // namespace kestrel::testing
