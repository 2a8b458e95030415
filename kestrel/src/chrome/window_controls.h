// The caption buttons of a window in the look that csd_os picks: mac
// traffic lights, Windows-style buttons or GNOME-style round buttons. Each
// runs a window function for the window of the surrounding scope; a full
// screen window shows none.
#pragma once

#include <string>

#include "toolkit/painting/color.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

enum class WindowGlyph { minimize, maximize, restore, close };

// "WindowGlyph." and the member's name.
std::string toString(WindowGlyph glyph);

tk::WidgetPtr WindowControls();

// Strokes one caption glyph into the frame inset from the painted area.
class GlyphPainter final : public tk::CustomPainter {
 public:
  GlyphPainter(WindowGlyph glyph, tk::Color color, double strokeWidth, double inset)
      : glyph_(glyph), color_(color), strokeWidth_(strokeWidth), inset_(inset) {}
  void paint(tk::Canvas& canvas, tk::Size size) override;
  bool shouldRepaint(const tk::CustomPainter& oldPainter) const override;
  bool hitTest(tk::Offset) const override { return false; }

 private:
  WindowGlyph glyph_;
  tk::Color color_;
  double strokeWidth_;
  double inset_;
};

}  // namespace kestrel
