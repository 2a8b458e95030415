// Text tests run inside an engine, whose context owns the fonts.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "toolkit/embedder/engine.h"
#include "toolkit/text/paragraph.h"

namespace tk::testing {

// Liberation Sans has Arial's metrics: per 2048 units to the em.
constexpr double em = 2048;
constexpr double ascender = 1854 / em, descender = 434 / em;
constexpr double advH = 1479 / em, advE = 1139 / em, advL = 455 / em, advO = 1139 / em, advSpace = 569 / em,
                 advA = 1139 / em, advB = 1139 / em;

class TextTest : public ::testing::Test {
 protected:
  Engine engine_{{}, ClockMode::fake};
  Engine::Scope scope_{engine_};

  static TextStyle sans(double size) {
    TextStyle s;
    s.fontFamily = "Liberation Sans";
    s.fontSize = size;
    return s;
  }
  // The painter's text painted on a new transparent surface.
  static Surface paintOnSurface(const TextPainter& tp, int width, int height, Offset at) {
    const Surface s = Surface::make(width, height);
    Canvas c(s);
    tp.paint(c, at);
    return s;
  }
  static TextPainter painter(std::u16string text, double size = 20) {
    return TextPainter(InlineSpan::textSpan(std::move(text), sans(size)));
  }
};

}  // namespace tk::testing
